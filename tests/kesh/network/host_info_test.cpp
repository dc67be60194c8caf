#include "kesh/network/host_info.h"

#include <gtest/gtest.h>

#include "log_capture.h"
#include "support/netns.h"

namespace ks = kesh::socket;

TEST(host_info, dotted_texts_are_taken_unchanged_and_names_looked_up) {
    // A failing name look-up may ask a name server: only inside the namespace.
    KESH_REQUIRE_NETNS();
    kesh::test::network_log_capture log;
    const struct {
        const char* host;
        const char* address;
    } cases[] = {
        {"192.168.1.5", "192.168.1.5"},
        {"999.1.1.1", "999.1.1.1"},  // digits and three dots: not checked further
        {"localhost", "127.0.0.1"},
        {"127.1", "127.0.0.1"},  // too few dots: looked up
        {"no-such-station.invalid", "-1"},
        {"", "-1"},
    };
    for (const auto& c : cases) {
        ks::host_info h;
        h.resolve(c.host);
        EXPECT_EQ(h.address(), c.address) << '"' << c.host << '"';
    }
    ks::host_info fresh;
    EXPECT_EQ(fresh.address(), "-1");
    EXPECT_EQ(fresh.name(), "network.host_info");
}
