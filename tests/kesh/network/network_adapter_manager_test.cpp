/*
 * Checks how a list of network adapters is built from what a reader reports and how records are
 * found in it, along with the IPv4 and MAC text helpers it relies on. Most list tests hand fixed
 * system adapters to a manager through a reader lambda, call refresh(), then compare the records
 * and their order. Lookups fill a record owned by the caller and return false when nothing
 * matches. The singleton test swaps the process-wide reader and skips itself if the shared list
 * was filled earlier, and the last test reads the machine's real interfaces.
 */
#include "kesh/network/network_adapter_manager.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "log_capture.h"

namespace ks = kesh::socket;
using kesh::Socket::Adapter;
using kesh::test::network_log_capture;

namespace {

// Puts the description in braces for adapter_name, so "Wired" becomes "{Wired}" and the two texts
// stay distinguishable in a lookup. When mac is omitted the hardware address stays empty.
ks::system_adapter make_system(const std::string& description, std::vector<std::pair<std::string, std::string>> addrs,
                               std::vector<std::uint8_t> mac = {}) {
    ks::system_adapter a;
    a.description = description;
    a.adapter_name = "{" + description + "}";
    a.hardware_address = std::move(mac);
    a.addresses = std::move(addrs);
    return a;
}

// A manager filled from a fixture.
struct fixture_manager {
    // nullopt stands for a system read that failed, while an empty vector is a read that worked
    // and found no adapter. The refresh() is needed because constructing a manager does not fill
    // its list.
    explicit fixture_manager(std::optional<std::vector<ks::system_adapter>> system)
        : manager([system] { return system; }) {
        manager.refresh();
    }
    // Keep this declared before manager: members are built in declaration order and destroyed in
    // reverse, so the capture is in place first and outlives the manager.
    network_log_capture log;  // the list writes a debug record per address
    ks::network_adapter_manager manager;
};

// Reduces records to their addresses in list order, so one comparison checks content, count and
// order together.
std::vector<std::string> ips(const std::vector<Adapter>& list) {
    std::vector<std::string> out;
    for (const Adapter& a : list) out.push_back(a.ip);
    return out;
}

// The network-order number inet_pton gives, turned to host order.
std::optional<std::uint32_t> pton(const std::string& text) {
    in_addr a{};
    // inet_pton is stricter than is_ipv4: it refuses forms such as "1.2.3.4." and "1..2.3.4".
    // These give nullopt, and the caller then skips the comparison.
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
    return ntohl(a.s_addr);
}

}  // namespace

TEST(ipv4_text, is_ipv4_and_conversion_cases) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"", false},         {"0.0.0.0", false},   {"1.2.3", false},       {"256.1.1.1", false},
        {"1.2.3.x", false},  {" 1.2.3.4", false},  {"1.2.3.4.5", false},   {"1.2.3.-4", false},
        {"1.2.3.4", true},   {"01.2.3.4", true},   {"1.2.3.4.", true},     {"1..2.3.4", true},
        {"255.255.255.255", true}, {"192.168.1.5", true}, {"10.0.0.1", true}, {"1.2.3.99999999999", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ks::is_ipv4(c.text), c.valid) << '"' << c.text << '"';
        const std::uint32_t n = ks::ipv4_to_uint(c.text);
        if (!c.valid) {
            EXPECT_EQ(n, 0u) << c.text;
            continue;
        }
        // Wherever inet_pton takes the text too, both agree on the number.
        if (auto expected = pton(c.text)) {
            EXPECT_EQ(n, *expected) << c.text;
        }
    }
    EXPECT_EQ(ks::ipv4_to_uint("192.168.1.5"), 0xC0A80105u);
    EXPECT_EQ(ks::ipv4_to_uint("127.0.0.1"), 2130706433u);
    for (const char* text : {"192.168.1.5", "0.0.0.1", "255.255.255.255", "10.200.3.40"}) {
        EXPECT_EQ(ks::uint_to_ipv4(*pton(text)), text);
    }
}

TEST(adapter_record, derived_fields_and_mac_text) {
    const Adapter a = ks::make_adapter("Ethernet", "{id}", "00:11:22:33:44:55\n", "192.168.1.5", "255.255.255.0");
    EXPECT_EQ(a.broadcast, "192.168.1.255");
    EXPECT_EQ(a.network, ks::ipv4_to_uint("192.168.1.0"));

    const Adapter lo = ks::make_loopback_adapter();
    EXPECT_EQ(lo.name, "localhost");
    EXPECT_EQ(lo.ip, "127.0.0.1");
    EXPECT_EQ(lo.mask, "255.255.255.255");
    // With a mask of all ones there are no host bits, so broadcast and network both equal the
    // address itself.
    EXPECT_EQ(lo.broadcast, "127.0.0.1");
    EXPECT_EQ(lo.network, 2130706433u);
    EXPECT_TRUE(lo.adapter_name.empty() && lo.mac.empty());

    // Eight bytes go in but six come out, in lower case, two digits each, with a closing newline.
    // No bytes at all give an empty text without the newline.
    EXPECT_EQ(ks::format_mac({0x00, 0x1A, 0xff, 0x03, 0x04, 0x05, 0x06, 0x07}), "00:1a:ff:03:04:05\n");
    EXPECT_EQ(ks::format_mac({}), "");
}

TEST(adapter_list, system_order_then_loopback) {
    fixture_manager f({{
        make_system("Wired", {{"10.0.0.5", "255.0.0.0"}, {"10.1.0.7", "255.255.0.0"}}, {1, 2, 3, 4, 5, 6}),
        make_system("Wireless", {{"192.168.1.5", "255.255.255.0"}}),
    }});
    const std::vector<Adapter> list = f.manager.get_adapters();
    // The reader's order is kept, adapter by adapter and address by address, and the loopback
    // record is appended last because no address here is 127.0.0.1.
    EXPECT_EQ(ips(list), (std::vector<std::string>{"10.0.0.5", "10.1.0.7", "192.168.1.5", "127.0.0.1"}));
    EXPECT_EQ(list[0].name, "Wired");
    EXPECT_EQ(list[1].name, "Wired") << "two addresses of one adapter give two records of the same name";
    EXPECT_EQ(list[0].mac, "01:02:03:04:05:06\n");
    EXPECT_EQ(list[3], ks::make_loopback_adapter());

    Adapter out;
    ASSERT_TRUE(f.manager.get_default_adapter(out));
    EXPECT_EQ(out.ip, "10.0.0.5");
    ASSERT_TRUE(f.manager.find_by_network(ks::ipv4_to_uint("192.168.1.0"), out));
    EXPECT_EQ(out.ip, "192.168.1.5");
    EXPECT_EQ(out.name, "Wireless");
}

TEST(adapter_list, loopback_only_when_missing_and_default_rule) {
    // An address text containing 127.0.0.1 prevents the extra record.
    fixture_manager with_lo({{make_system("Loop", {{"127.0.0.1", "255.0.0.0"}}),
                              make_system("Wired", {{"192.168.1.5", "255.255.255.0"}})}});
    EXPECT_EQ(ips(with_lo.manager.get_adapters()), (std::vector<std::string>{"127.0.0.1", "192.168.1.5"}));
    Adapter out;
    ASSERT_TRUE(with_lo.manager.get_default_adapter(out));
    EXPECT_EQ(out.ip, "192.168.1.5") << "a non-loopback address wins over an earlier loopback one";

    // A single unconfigured address: kept, but the default is the loopback.
    fixture_manager unconfigured({{make_system("Down", {{"0.0.0.0", "0.0.0.0"}})}});
    EXPECT_EQ(ips(unconfigured.manager.get_adapters()), (std::vector<std::string>{"0.0.0.0", "127.0.0.1"}));
    ASSERT_TRUE(unconfigured.manager.get_default_adapter(out));
    EXPECT_EQ(out.ip, "127.0.0.1");
    EXPECT_EQ(out.name, "localhost");

    // No adapters at all still leaves a usable loopback record.
    fixture_manager none(std::optional<std::vector<ks::system_adapter>>(std::vector<ks::system_adapter>{}));
    EXPECT_EQ(ips(none.manager.get_adapters()), (std::vector<std::string>{"127.0.0.1"}));
}

TEST(adapter_list, the_default_is_chosen_by_interface_name_whatever_the_order_they_were_made_in) {
    // eth0 (the show network) made again after eth1: it comes last in the
    // system's order, and is still the default. An interface's first address
    // stands for it; loopback only when nothing else has an address.
    auto system = [](std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> list) {
        std::vector<ks::system_adapter> out;
        for (auto& [name, addresses] : list) {
            ks::system_adapter a = make_system(name, addresses);
            a.adapter_name = name;
            // Gives eth1 a different MTU, so the checks below show that the value belongs to the
            // record found and not to a neighbour or a default.
            a.mtu = name == "eth1" ? 576 : 1500;
            out.push_back(a);
        }
        return out;
    };
    const std::vector<std::pair<std::string, std::string>> eth0 = {{"10.61.1.1", "255.255.255.0"},
                                                                   {"10.61.9.1", "255.255.255.0"}};
    const std::vector<std::pair<std::string, std::string>> eth1 = {{"10.62.1.1", "255.255.255.0"}};
    // Runs the same checks with eth0 listed first and last; picking the first usable record would
    // pass one round and fail the other.
    for (bool eth0_first : {true, false}) {
        fixture_manager f(eth0_first ? system({{"eth0", eth0}, {"eth1", eth1}}) : system({{"eth1", eth1}, {"eth0", eth0}}));
        Adapter out;
        ASSERT_TRUE(f.manager.get_default_adapter(out));
        EXPECT_EQ(out.adapter_name, "eth0") << eth0_first;
        EXPECT_EQ(out.ip, "10.61.1.1") << eth0_first;
        EXPECT_EQ(out.mtu, 1500);
        ASSERT_TRUE(f.manager.find_by_interface("eth1", out));
        EXPECT_EQ(out.ip, "10.62.1.1");
        EXPECT_EQ(out.mtu, 576) << "the MTU comes with the adapter";
    }
    // eth0 without an address: eth1 stands in, and eth0 has nothing to find.
    fixture_manager without({{make_system("eth0", {{"0.0.0.0", "0.0.0.0"}}), make_system("eth1", eth1)}});
    Adapter out;
    out.name = "caller's";
    EXPECT_FALSE(without.manager.find_by_interface("{eth0}", out));
    // The appended loopback record has an empty adapter_name, yet an empty search text must not
    // return it.
    EXPECT_FALSE(without.manager.find_by_interface("", out));
    EXPECT_EQ(out.name, "caller's");
    ASSERT_TRUE(without.manager.get_default_adapter(out));
    EXPECT_EQ(out.ip, "10.62.1.1");
}

TEST(adapter_list, lookups_that_find_nothing_leave_the_output) {
    fixture_manager f({{make_system("Wired", {{"192.168.1.5", "255.255.255.0"}})}});
    Adapter out;
    out.name = "caller's";
    // Zero is also what ipv4_to_uint returns for invalid text, so a caller passing on a failed
    // conversion gets no match.
    EXPECT_FALSE(f.manager.find_by_network(0, out));
    EXPECT_FALSE(f.manager.find_by_network(ks::ipv4_to_uint("10.0.0.0"), out));
    EXPECT_EQ(out.name, "caller's");

    ks::network_adapter_manager empty([] { return std::optional<std::vector<ks::system_adapter>>(); });
    // Not refreshed: the list is empty, so there is no default.
    EXPECT_FALSE(empty.get_default_adapter(out));
    EXPECT_EQ(out.name, "caller's");
}

TEST(adapter_list, failed_read_leaves_loopback_and_reports) {
    fixture_manager f(std::nullopt);
    EXPECT_EQ(f.manager.get_adapters(), std::vector<Adapter>{ks::make_loopback_adapter()});
    Adapter out;
    ASSERT_TRUE(f.manager.get_default_adapter(out));
    EXPECT_EQ(out.network, 2130706433u);
    const auto reports = f.log.find(
        "Socket::Adapters Error - GetAdaptersInfo() Failed - Could not get Network Inferfaces Informations");
    // A failed read is logged once as an error, yet the list still ends up with the loopback
    // record and a default.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, kesh::log_level_error);
    EXPECT_EQ(reports[0].module, "global");
}

TEST(adapter_list, many_adapters_are_all_listed) {
    // More adapters than any fixed-size system buffer would hold.
    std::vector<ks::system_adapter> system;
    for (int i = 0; i < 600; ++i) {
        // Dividing and taking the remainder by 250 keeps every part below 256 and gives each
        // adapter its own network. For i = 599 this yields 2 and 99, hence 10.2.99.1.
        system.push_back(make_system("Adapter number " + std::to_string(i) + " with a long description text",
                                     {{"10." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ".1",
                                       "255.255.255.0"}}));
    }
    fixture_manager f(system);
    const auto list = f.manager.get_adapters();
    // 600 adapters with one address each, plus the appended loopback record.
    ASSERT_EQ(list.size(), 601u);
    EXPECT_EQ(list[599].ip, "10.2.99.1");
    Adapter out;
    ASSERT_TRUE(f.manager.find_by_network(ks::ipv4_to_uint("10.2.99.0"), out));
    EXPECT_EQ(out.name, "Adapter number 599 with a long description text");
}

TEST(adapter_list, instance_reads_once_through_the_replaceable_reader) {
    network_log_capture log;
    int reads = 0;
    // Must be set before instance() is called, since the list is read on first use. The lambda
    // refers to the local counter, so it has to be replaced before the test returns.
    ks::set_adapter_reader([&reads] {
        ++reads;
        return std::optional<std::vector<ks::system_adapter>>(
            std::vector<ks::system_adapter>{make_system("Fixture", {{"172.16.0.9", "255.255.0.0"}})});
    });
    ks::network_adapter_manager& m = ks::network_adapter_manager::instance();
    EXPECT_EQ(&m, &ks::network_adapter_manager::instance());
    ks::set_adapter_reader({});
    if (reads == 0) GTEST_SKIP() << "the process-wide list was filled before this test";
    // instance() was called twice above, but only the first call may invoke the reader.
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(ips(m.get_adapters()), (std::vector<std::string>{"172.16.0.9", "127.0.0.1"}));
}

TEST(adapter_list, system_reader_lists_no_loopback_interface) {
    // Reads the real interfaces; whatever they are, none is a loopback one.
    const auto system = ks::read_system_adapters();
    ASSERT_TRUE(system.has_value());
    for (const ks::system_adapter& a : *system) {
        EXPECT_NE(a.adapter_name, "lo");
        for (const auto& [ip, mask] : a.addresses) {
            EXPECT_TRUE(ks::is_ipv4(ip) || ip == "0.0.0.0") << ip;
            EXPECT_FALSE(ip.starts_with("127.")) << ip;
        }
    }
}
