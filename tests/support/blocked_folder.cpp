/*
 * Sets up a folder where writing fails, with a child process holding a private mount. The
 * constructor forks and waits for one byte on the ready pipe; on 'y' it takes the path through the
 * child's /proc root and, for the full kind, uses up the space. The child meanwhile blocks on the
 * release pipe, which keeps its namespace alive until the destructor closes the other end. On any
 * other answer the constructor ends the child and tries plain permissions where these can work.
 */
#include "support/blocked_folder.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kesh::test {

namespace {

// write may take only part of the bytes, so the loop continues with the rest; a result of zero
// counts as failure and cannot loop forever.
bool write_whole(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

blocked_folder::blocked_folder(const std::string& folder, kind how, const std::string& file_name,
                               const std::string& content)
    : folder_(folder) {
    // Built before the fork, so the child has no string to allocate.
    const std::string file = folder + "/" + file_name;
    int ready_pipe[2] = {-1, -1};
    int release_pipe[2] = {-1, -1};
    if (::pipe2(ready_pipe, O_CLOEXEC) != 0 || ::pipe2(release_pipe, O_CLOEXEC) != 0) {
        why_ = "no pipe";
        return;
    }
    const char* options = how == kind::full ? "size=64k" : "size=1m";
    // The child calls nothing but system calls: the parent may have threads.
    const pid_t pid = fork_child();
    if (pid == 0) {
        ::close(ready_pipe[0]);
        ::close(release_pipe[1]);
        char answer = 'n';
        // The mounts are made private before the tmpfs is added; under shared propagation it could
        // otherwise appear outside the child's namespace too.
        if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) == 0) {
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0 && write_whole(fd, content.data(), content.size()) && ::close(fd) == 0 &&
                (how != kind::read_only ||
                 ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0))
                answer = 'y';
        }
        (void)!::write(ready_pipe[1], &answer, 1);
        char wait = 0;
        // Nothing is ever written to this pipe: read returns 0 once the parent closes its end or
        // dies.
        while (::read(release_pipe[0], &wait, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(ready_pipe[1]);
    ::close(release_pipe[0]);
    release_fd_ = release_pipe[1];
    // Stays 'n' if the child dies without answering, since the read then meets the end of the
    // pipe.
    char answer = 'n';
    if (pid > 0) {
        holder_ = child_process(pid);
        while (::read(ready_pipe[0], &answer, 1) < 0 && errno == EINTR) {
        }
    }
    ::close(ready_pipe[0]);
    if (answer == 'y') {
        path_ = "/proc/" + std::to_string(pid) + "/root" + folder;
        if (how == kind::full) {
            // Filler up to the last byte the file system has.
            const std::string filler_path = path_ + "/filler";
            const int fd = ::open(filler_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            const std::vector<char> chunk(4096, 'f');
            while (fd >= 0 && ::write(fd, chunk.data(), chunk.size()) > 0) {
            }
            // Halving from 512 down to 1 fills the remainder that was too small for a whole
            // 4096-byte chunk.
            for (std::size_t n = 512; fd >= 0 && n > 0; n /= 2)
                while (::write(fd, chunk.data(), n) > 0) {
                }
            if (fd >= 0) ::close(fd);
        }
        return;
    }
    // No mount namespace here.
    if (::close(release_fd_) == 0) release_fd_ = -1;
    holder_.kill_and_reap();
    if (how == kind::full) {
        why_ = "no private mount namespace for a small file system";
        return;
    }
    if (::geteuid() == 0) {
        why_ = "no private mount namespace, and root writes into any folder";
        return;
    }
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || !write_whole(fd, content.data(), content.size()) || ::close(fd) != 0 ||
        ::chmod(folder.c_str(), 0555) != 0) {
        why_ = "the folder could not be made read-only";
        return;
    }
    chmodded_ = true;
    path_ = folder;
}

blocked_folder::~blocked_folder() {
    if (chmodded_) ::chmod(folder_.c_str(), 0755);
    // Must come before the wait: the child ends only when this pipe closes, and would otherwise be
    // killed after ten seconds.
    if (release_fd_ >= 0) ::close(release_fd_);
    if (holder_) holder_.wait(std::chrono::seconds(10));
}

}  // namespace kesh::test
