#pragma once

// What tests and benchmarks reach inside a monitoring interface beyond its
// public calls: the sockets (to look at them, or to close one under a running
// loop), the sync thread's handle, and the running flag (a panel shown as
// running with no sync thread started).

#include <atomic>
#include <thread>

#include "kesh/io/trk/merrow_monitoring_interface.h"
#include "kesh/network/socket.h"

namespace kesh::trk {

struct merrow_monitoring_interface_access {
    static kesh::socket::socket_udp& data_socket(merrow_monitoring_interface& m) { return m.data_socket_; }
    static kesh::socket::socket_udp& request_socket(merrow_monitoring_interface& m) { return m.request_socket_; }
    static std::thread& sync_thread(merrow_monitoring_interface& m) { return m.sync_thread_; }
    static std::atomic<bool>& running(merrow_monitoring_interface& m) { return m.running_; }
};

}  // namespace kesh::trk
