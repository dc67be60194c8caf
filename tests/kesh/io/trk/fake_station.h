#pragma once

// A station on the monitoring group written with plain sockets, so that the
// tests of the monitoring interface do not check the product against itself.
// Use only inside an isolated network namespace (KESH_REQUIRE_NETNS).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace kesh::trk::test {

inline constexpr const char* group_address = "236.10.10.11";
inline constexpr int data_port = 61061;
inline constexpr int request_port = 61062;

class fake_station {
public:
    fake_station() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        in_addr lo{};
        inet_pton(AF_INET, "127.0.0.1", &lo);
        setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &lo, sizeof lo);
        int big = 8 * 1024 * 1024;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big);
    }
    ~fake_station() {
        if (fd_ >= 0) ::close(fd_);
    }
    fake_station(const fake_station&) = delete;
    fake_station& operator=(const fake_station&) = delete;

    // Binds to the port on any address and joins the group on loopback.
    bool listen(int port) {
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
        ip_mreq m{};
        inet_pton(AF_INET, group_address, &m.imr_multiaddr);
        inet_pton(AF_INET, "127.0.0.1", &m.imr_interface);
        return setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
    }

    // Sends one datagram to the group on the port.
    bool send(const std::string& bytes, int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, group_address, &a.sin_addr);
        return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
               static_cast<ssize_t>(bytes.size());
    }

    // The next datagram, or nothing when none comes within the time.
    std::optional<std::string> receive(std::chrono::milliseconds wait) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return std::nullopt;
        std::string buf(65536, '\0');
        ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
        if (n < 0) return std::nullopt;
        buf.resize(static_cast<std::size_t>(n));
        return buf;
    }

    // Empties the queue.
    void drain() {
        while (receive(std::chrono::milliseconds(0))) {
        }
    }

    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// Waits until the condition holds, at most `limit`; returns the condition.
inline bool wait_for(const std::function<bool()>& condition,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Number of times the text occurs in the bytes.
inline int occurrences(const std::string& bytes, const std::string& text) {
    int n = 0;
    for (std::size_t p = bytes.find(text); p != std::string::npos; p = bytes.find(text, p + text.size())) ++n;
    return n;
}

// A device element written by hand: the id and, optionally, a label.
inline std::string hand_written_element(int id, const std::string& label = "") {
    std::string s = "<mmi_cmd>\n<cmd>\n<cmd_ci>\n" + std::to_string(id) + "\n</cmd_ci>\n";
    if (!label.empty()) s += "<cmd_ud>\n" + label + "\n</cmd_ud>\n";
    return s + "</cmd>\n\n</mmi_cmd>\n";
}

// A whole device element written by hand: every field a record carries.
inline std::string whole_element(int id, const std::string& label) {
    auto field = [](const char* tag, const std::string& value) {
        return std::string("<") + tag + ">\n" + value + "\n</" + tag + ">\n";
    };
    return "<mmi_cmd>\n<cmd>\n" + field("cmd_ci", std::to_string(id)) + field("cmd_ud", label) +
           field("cmd_nr", "4") + field("ml_c", "2") + field("cmd_mr", "0.001") + field("cmd_v", "0.5") +
           field("cmd_lts", "10") + field("cmd_fgn", "Stage") + field("cmd_kfs", "0.5") + field("cmd_kfe", "0.02") +
           field("cmd_kfl", "1000") + "</cmd>\n\n</mmi_cmd>\n";
}

}  // namespace kesh::trk::test
