#pragma once

// Watches FIFOs for a reader: while it lives, a thread opens each of them
// that is a FIFO for writing without waiting, again and again. Such an open succeeds only while
// something has the FIFO open for reading, which would wait there for a
// writer for ever; the watch counts it and closes again at once, so that the
// reader sees the end of the file and goes on (a test then fails on the
// count instead of hanging).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace kesh::test {

class fifo_watch {
public:
    explicit fifo_watch(std::vector<std::string> paths) : paths_(std::move(paths)) {
        thread_ = std::thread([this] {
            while (!done_.load()) {
                for (const std::string& p : paths_) {
                    // Only a FIFO: the name may have come to name a new file, or a device.
                    struct stat st {};
                    if (::stat(p.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) continue;
                    const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd < 0) continue;
                    if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) readers_.fetch_add(1);
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~fifo_watch() {
        done_.store(true);
        thread_.join();
    }
    fifo_watch(const fifo_watch&) = delete;
    fifo_watch& operator=(const fifo_watch&) = delete;

    // How many times a FIFO was found open for reading.
    int readers() const { return readers_.load(); }

private:
    std::vector<std::string> paths_;
    std::atomic<bool> done_{false};
    std::atomic<int> readers_{0};
    std::thread thread_;
};

}  // namespace kesh::test
