#pragma once

// Runs a test inside a network namespace of its own, where only the loopback
// interface exists. Everything the test sends stays inside that namespace:
// the real multicast group ("236.10.10.11") and the real ports can be used.
//
// Call it first thing in a test, before any thread is started in the process
// (threads started earlier stay in the host's network namespace). ctest runs
// each test as its own process, so each test gets a fresh namespace; inside
// one process the first successful call enters the namespace and later calls
// return true without making another one.
//
//   TEST(udp, exchange) {
//       KESH_REQUIRE_NETNS();
//       ...
//   }
//
// In the namespace "lo" is up with its multicast flag set, and the multicast
// range 224.0.0.0/4 is routed to "lo", so a group can be joined on any
// interface (or on 127.0.0.1) and datagrams sent to it loop back.

#include <string>

namespace kesh::test {

// Enters a fresh network namespace with only loopback up. Returns false, with
// the reason in `why`, when no namespace can be made (no privilege, other
// threads already running, ...); the process is then still on the host's
// network and the test must not open sockets that send.
bool enter_isolated_netns(std::string* why = nullptr);

// True once this process has entered its own namespace.
bool in_isolated_netns();

}  // namespace kesh::test

// Skips the current test unless it runs in its own network namespace.
#define KESH_REQUIRE_NETNS()                                                   \
    do {                                                                       \
        std::string kesh_netns_why_;                                           \
        if (!::kesh::test::enter_isolated_netns(&kesh_netns_why_))             \
            GTEST_SKIP() << "no isolated network namespace: " << kesh_netns_why_; \
    } while (0)
