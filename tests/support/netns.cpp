/*
 * Moves the process into a new network namespace and makes multicast work on its loopback.
 * enter_isolated_netns takes the steps in order: check for a single thread, unshare, check that lo
 * is alone, then bring lo up and add the route. netns_entered, guarded by netns_mutex, is set
 * after the last step, so calls after a success return at once.
 */
#include "netns.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace kesh::test {
namespace {

std::mutex netns_mutex;
bool netns_entered = false;

// Counts the entries of /proc/self/task, one per thread, without "." and "..". The -1 for an
// unreadable folder also fails the caller's test for exactly 1.
int count_threads() {
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return -1;
    int n = 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] != '.') ++n;
    }
    closedir(dir);
    return n;
}

void set_reason(std::string* why, const std::string& text) {
    if (why != nullptr) *why = text;
}

std::string errno_text(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// True when "lo" is the only interface the namespace has.
bool only_loopback_present() {
    struct if_nameindex* list = if_nameindex();
    if (list == nullptr) return false;
    bool only_lo = true;
    for (struct if_nameindex* i = list; i->if_index != 0 && i->if_name != nullptr; ++i) {
        if (std::strcmp(i->if_name, "lo") != 0) only_lo = false;
    }
    if_freenameindex(list);
    return only_lo;
}

bool bring_loopback_up(std::string* why) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        set_reason(why, errno_text("socket"));
        return false;
    }
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first, because SIOCSIFFLAGS replaces the whole set.
    bool ok = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    if (ok) {
        ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP | IFF_RUNNING | IFF_MULTICAST);
        ok = ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    }
    if (!ok) {
        // The reason is built before close, which may overwrite errno.
        set_reason(why, errno_text("bringing lo up"));
        ::close(fd);
        return false;
    }

    // Route the multicast range to lo, so that joins on "any interface" and
    // sends without a chosen interface find a device.
    rtentry route{};
    auto* dst = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
    dst->sin_family = AF_INET;
    dst->sin_addr.s_addr = htonl(0xE0000000u);  // 224.0.0.0
    auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
    mask->sin_family = AF_INET;
    mask->sin_addr.s_addr = htonl(0xF0000000u);  // /4
    auto* gw = reinterpret_cast<sockaddr_in*>(&route.rt_gateway);
    gw->sin_family = AF_INET;
    char dev[] = "lo";
    route.rt_dev = dev;
    route.rt_flags = RTF_UP;
    // A route that is already there (EEXIST) serves as well and counts as success.
    if (ioctl(fd, SIOCADDRT, &route) != 0 && errno != EEXIST) {
        set_reason(why, errno_text("adding the multicast route"));
        ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

}  // namespace

bool enter_isolated_netns(std::string* why) {
    std::lock_guard<std::mutex> lock(netns_mutex);
    if (netns_entered) return true;

    // Threads already running would stay on the host's network.
    const int threads = count_threads();
    if (threads != 1) {
        set_reason(why, "the process already runs " + std::to_string(threads) + " threads");
        return false;
    }
    // unshare moves only the calling thread; threads it starts later inherit the new namespace.
    if (unshare(CLONE_NEWNET) != 0) {
        set_reason(why, errno_text("unshare(CLONE_NEWNET)"));
        return false;
    }
    if (!only_loopback_present()) {
        set_reason(why, "the new namespace holds other interfaces than lo");
        return false;
    }
    if (!bring_loopback_up(why)) return false;
    netns_entered = true;
    return true;
}

bool in_isolated_netns() {
    std::lock_guard<std::mutex> lock(netns_mutex);
    return netns_entered;
}

}  // namespace kesh::test
