#pragma once

// Records of the monitoring core: the tracked device ("Strell" unit), the
// filter groups that select which devices the panel shows, and the panel's
// table columns, with their element text in the tag format.
//
// A device record travels in two forms with the same text: inside the stored
// state ("mmi" element of the configuration file) and inside device datagrams,
// where each record is one "mmi_cmd" element.
//
// Hardening of the readers (applies to streams and datagrams alike):
//  - a value that does not parse is never stored (no device 0 or INT_MAX from
//    "abc" or 99999999999, no NaN or infinity);
//  - a record ends at the first token that cannot belong to it ("<cmd>",
//    "<mmi_cmd>", "</mmi_cmd>", any "mmi" tag), so a record whose "</cmd>" is
//    missing never swallows the fields of the next one;
//  - texts are read as one line, one trailing "\r" dropped, and bounded to
//    max_text_length bytes. Writers put line breaks out as blanks, so a text
//    can never inject elements into the stored file or a datagram;
//  - failed checks of one read are collected (read_reports) rather than each
//    logged on its own: a malformed datagram gives at most one record, and
//    that at most once per window for the process; a stored state gives its
//    first few reports and one summary. A stored state keeps at most
//    max_state_filter_groups groups and max_state_columns columns.

#include <cstdint>
#include <istream>
#include <ostream>
#include <type_traits>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kesh::trk {

// Element tags.
inline constexpr const char* TAG_STRELL_MONITORING_DATA = "cmd";
inline constexpr const char* TAG_CMD_ID = "cmd_ci";
inline constexpr const char* TAG_CMD_USER_DATA = "cmd_ud";
inline constexpr const char* TAG_CMD_MOVING_LIGHT_COUNT = "ml_c";
inline constexpr const char* TAG_CMD_CAMERA_COUNT = "cmd_nr";
inline constexpr const char* TAG_CMD_RESIDUAL = "cmd_mr";
inline constexpr const char* TAG_CMD_SIGNAL = "cmd_v";
inline constexpr const char* TAG_CMD_FILTER_GROUP_NAME = "cmd_fgn";
inline constexpr const char* TAG_CMD_SMOOTHNESS = "cmd_kfs";
inline constexpr const char* TAG_CMD_EXTRAPOLATION = "cmd_kfe";
inline constexpr const char* TAG_CMD_LONGEVITY = "cmd_kfl";
inline constexpr const char* TAG_CMD_LAST_SEEN = "cmd_lts";

inline constexpr const char* TAG_SEARCH_FILTER_DATA = "sfd";
inline constexpr const char* TAG_SFD_NAME = "sfdn";
inline constexpr const char* TAG_SFD_FILTER = "sfdf";

inline constexpr const char* TAG_TABLE_COLUMN_INFO = "tci";
inline constexpr const char* TAG_TCI_NAME = "tcin";
inline constexpr const char* TAG_TCI_ID = "tcid";
inline constexpr const char* TAG_TCI_WIDTH = "tciw";

inline constexpr const char* TAG_MERROW_MONITORING_INTERFACE = "mmi";
inline constexpr const char* TAG_MMI_ACTIVE = "mmi_active";
inline constexpr const char* TAG_MMI_CURRENT_FILTER = "mmi_cfd";
inline constexpr const char* TAG_MMI_TRANSMISSION_MODE = "mmi_tm";
inline constexpr const char* TAG_MMI_ADD_MODE = "mmi_acm";
inline constexpr const char* TAG_MMI_NETWORK_ADAPTER = "mmi_ni";
inline constexpr const char* TAG_MMI_SYNC_PERIOD = "mmi_sf";
inline constexpr const char* TAG_MMI_CAMERA_MIN_COUNT = "mmi_cmc";
inline constexpr const char* TAG_MMI_MAX_RESIDUAL = "mmi_mr";
inline constexpr const char* TAG_MMI_TABLE_SIZE = "mmi_ts";
inline constexpr const char* TAG_MMI_DEVICES = "mmi_cmd";
inline constexpr const char* TAG_MMI_COLUMNS = "mmi_tci_v2";
inline constexpr const char* TAG_MMI_FILTERS = "mmi_fd";

// Source name used in the reports of the record readers.
inline constexpr const char* monitoring_source_file = "kesh/io/trk/merrow_monitoring_interface_impl";

// Most bytes one UDP datagram over IPv4 can carry.
inline constexpr std::size_t max_datagram_payload = 65507;

// Longest text (label, filter group name, filter text, column name) kept by
// the readers and written by the writers: what one datagram can carry. A
// device element longer than a packed datagram travels alone; one that would
// not fit even a datagram of its own has its texts shortened when it is sent
// (device_element_for_datagram).
inline constexpr std::size_t max_text_length = max_datagram_payload;

// Cuts a text to max_text_length bytes; what the panel should apply to a
// label the user typed before assigning it.
std::string bounded_text(std::string_view text);

// Failed checks met by one read of outside input (a device datagram, a
// stored state). The readers count every failed check here and keep the
// first `keep` of them; what is logged is up to the caller of the reader
// (see report_malformed_datagram and log_state_reports).
struct read_reports {
    struct failed_check {
        std::string condition;
        std::string file;
        int line = 0;
        bool operator==(const failed_check&) const = default;
    };
    std::size_t keep = 5;                // checks kept, the first ones
    std::size_t count = 0;               // checks failed
    std::vector<failed_check> first;     // the first `keep` of them, in order
    std::size_t values_read = 0;         // stored state: items read and kept
    std::size_t groups_ignored = 0;      // stored state: groups beyond the bound
    std::size_t columns_ignored = 0;     // stored state: new columns beyond the bound
    // What else a read did not take in as it stood (a stored state is then
    // not held whole in memory, and writing it back would lose it):
    std::size_t tokens_skipped = 0;      // tokens no item takes (unknown tags, stray words)
    std::size_t texts_cut = 0;           // text lines longer than max_text_length, cut
    std::size_t records_dropped = 0;     // stored state: devices without a readable id,
                                         // columns with a negative id, groups without "<sfd>"
    std::size_t ids_repeated = 0;        // stored state: devices and columns whose id came
                                         // earlier in the same state (the later one is kept)
    std::size_t values_refused = 0;      // stored state: values read but out of range, replaced
    std::size_t records_cut = 0;         // datagram: records with an id that ended before their
                                         // "</cmd>" (cut short), dropped

    // The assertion report text ("KESH_ASSERT\nFile: ...") of a kept check,
    // with an optional message.
    static std::string report_text(const failed_check& check, const char* message = nullptr);
};

// A value with a flag telling whether it was assigned a different value since
// the flag was last cleared.
template <typename T>
struct changed_value {
    T value{};
    bool changed = true;

    changed_value() = default;
    changed_value(T v, bool c = true) : value(std::move(v)), changed(c) {}

    // Stores the value and sets the flag when it differs from the stored one;
    // an equal value changes nothing. Returns whether the value changed.
    bool assign(const T& v) {
        if (!differs(value, v)) return false;
        value = v;
        changed = true;
        return true;
    }

    // Doubles differ when one compares less or greater than the other, so a
    // NaN neither replaces nor is replaced.
    static bool differs(const T& a, const T& b) {
        if constexpr (std::is_floating_point_v<T>) {
            return a < b || a > b;
        } else {
            return !(a == b);
        }
    }

    bool operator==(const changed_value&) const = default;
};

// Stream forms of a field: the value alone. Extraction marks the field
// changed, also when the value read equals the one it held.
template <typename T>
std::ostream& operator<<(std::ostream& os, const changed_value<T>& v) {
    return os << v.value;
}
template <typename T>
std::istream& operator>>(std::istream& is, changed_value<T>& v) {
    T read{};
    if (is >> read) {
        v.value = std::move(read);
        v.changed = true;
    }
    return is;
}

// One tracked device. Every field carries its changed flag.
struct strell_monitoring_data {
    changed_value<int> id{-1};
    changed_value<std::string> user_data{"Label"};
    changed_value<int> moving_light_count{0};
    changed_value<int> camera_count{0};
    changed_value<double> residual{0.0};            // metres
    changed_value<double> signal_strength{0.0};     // fraction 0..1
    changed_value<std::string> filter_group_name{""};
    changed_value<double> smoothness{0.0};
    changed_value<double> extrapolation{0.0};       // seconds
    changed_value<double> longevity{0.0};           // milliseconds
    changed_value<std::int64_t> last_seen{20000};   // milliseconds; 20000+ = not seen
    changed_value<std::int64_t> receive_time{0};    // local clock, never written

    // Every field at its default with every changed flag set.
    strell_monitoring_data() = default;

    // Assigns each field whose flag is set in `incoming` (all twelve fields).
    void merge_changed(const strell_monitoring_data& incoming);

    // Sets or clears every changed flag.
    void set_all_changed(bool changed);

    // True when every field a record sends (all but id and receive_time) is
    // flagged: a received record of this kind holds the whole device.
    bool carries_every_field() const;
    // True when no field but id and receive_time is flagged: a received
    // record of a device that did not change.
    bool carries_nothing_but_its_id() const {
        return !(user_data.changed || moving_light_count.changed || camera_count.changed || residual.changed ||
                 signal_strength.changed || filter_group_name.changed || smoothness.changed ||
                 extrapolation.changed || longevity.changed || last_seen.changed);
    }

    bool operator==(const strell_monitoring_data&) const = default;
};

// Writes the "cmd" record: the id always, then each flagged field.
std::ostream& operator<<(std::ostream& os, const strell_monitoring_data& d);
// Reads one "cmd" record when one starts at the stream's position; otherwise
// leaves the stream where it was. Every field read is marked changed. A value
// that does not parse sets the stream's failbit and is not stored.
std::istream& operator>>(std::istream& is, strell_monitoring_data& d);

// Appends the record text (same bytes as operator<<).
void append_record(std::string& out, const strell_monitoring_data& d);
// Appends the record as an "mmi_cmd" element, the form of datagrams and of the
// device list of the stored state.
void append_device_element(std::string& out, const strell_monitoring_data& d);

// Reads every device record of a datagram: each "mmi_cmd" element is read
// into a record that starts at the defaults with every flag clear, so only the
// fields the text carries end up marked. Records without a readable "cmd_ci"
// are dropped, and so are records that end before their "</cmd>" (cut short:
// the field being read when the text ended may be cut too), counted in
// read_reports::records_cut; after a record that fails to read, reading
// resumes at the next "<mmi_cmd>". `out` holds the records read (its records are
// reused as they are overwritten).
// Returns the number of records read. The failed checks of the datagram are
// logged as one record through report_malformed_datagram.
std::size_t parse_device_datagram(std::string_view bytes, std::vector<strell_monitoring_data>& out);
// The same, collecting the failed checks in `reports` without logging them.
std::size_t parse_device_datagram(std::string_view bytes, std::vector<strell_monitoring_data>& out,
                                  read_reports& reports);
// The same into `out` from position `first` on, returning the count n read:
// the records from `first` on are reused as they are overwritten (those
// before it are left alone), and `out` is never made shorter (records past
// first + n keep whatever they held). Several datagrams are read one after
// the other into one vector this way.
std::size_t parse_device_records(std::string_view bytes, std::vector<strell_monitoring_data>& out,
                                 std::size_t first, read_reports& reports);

// Window of the malformed-datagram report, shared by the whole process.
inline constexpr std::int64_t malformed_datagram_window_ms = 5000;
// Logs the failed checks of one datagram (nothing when there are none) as
// one ERROR record: the assertion report of the first check, with the message
// "device datagram with <n> failed checks, the first one reported", at most
// once per malformed_datagram_window_ms for the process, with the throttle
// note and the number of datagram reports suppressed since the last one.
// Returns whether a record was added. The _at form takes the clock reading.
bool report_malformed_datagram(const read_reports& reports);
bool report_malformed_datagram_at(std::int64_t now_ms, const read_reports& reports);

// Appends the "mmi_cmd" element of a device as the transmitter sends it: the
// element of append_device_element when that fits one datagram
// (max_datagram_payload); otherwise the label and then the filter group name
// are shortened until it does. Returns whether a text was shortened.
bool append_datagram_element(std::string& out, const strell_monitoring_data& d);

// Finds the device of the record's id (inserting a default record when there
// is none) and merges the record into it. Returns the stored record.
strell_monitoring_data& merge_device(std::map<int, strell_monitoring_data>& devices,
                                     const strell_monitoring_data& incoming);

// The same for a batch of records (fastest when their ids ascend, as in a
// transmitter's datagrams).
void merge_devices(std::map<int, strell_monitoring_data>& devices,
                   const std::vector<strell_monitoring_data>& records);

// One filter group: a name and the filter text, from which the id intervals
// and the label entries are derived.
struct search_filter_data {
    std::string name = "Name";
    std::string filter = "0-999";
    std::vector<std::pair<int, int>> intervals{{0, 999}};
    std::vector<std::string> labels;

    search_filter_data() = default;
    search_filter_data(std::string group_name, const std::string& filter_text);

    // Stores the text and parses it.
    void set_filter(const std::string& text);
    // Rebuilds intervals and labels from the text: comma-separated entries,
    // trimmed; an entry of digits with at most one inner "-" is an interval
    // (values beyond the int range saturate), any other entry a label.
    void parse_filter(const std::string& text);

    // A group without intervals passes every device; otherwise a device passes
    // when its id lies in an interval (ends included) or its label contains one
    // of the label entries (case-sensitive).
    bool passes(const strell_monitoring_data& device) const;

    bool operator==(const search_filter_data&) const = default;
};

std::ostream& operator<<(std::ostream& os, const search_filter_data& f);
std::istream& operator>>(std::istream& is, search_filter_data& f);

// One column of the monitoring table.
struct table_column_info {
    std::string name;
    int id = -1;
    int width = 120;

    bool operator==(const table_column_info&) const = default;
};

// The least width of a column: its separator stays apart from the one
// before it, where the pointer can take it, and a few characters of its
// title show. A stored width below it is read as this width; one of 0 or
// less, or past the largest, falls back to the default width.
inline constexpr int min_column_width = 40;
inline constexpr int max_column_width = 10000;
inline constexpr int default_column_width = 120;

std::ostream& operator<<(std::ostream& os, const table_column_info& c);
std::istream& operator>>(std::istream& is, table_column_info& c);

// The eleven columns the table starts with, each 120 pixels wide.
std::map<int, table_column_info> default_columns();

// Element text of a whole value: opening tag, newline, value text, newline,
// closing tag, newline (the nested records have an empty line before their
// closing tag, since their own text ends with a newline).
std::string write_tag(const std::string& tag, const strell_monitoring_data& d);
std::string write_tag(const std::string& tag, const search_filter_data& f);
std::string write_tag(const std::string& tag, const table_column_info& c);

// Reads the value of an element whose opening tag was consumed, then its
// closing token; a mismatch is reported and the token left unread.
std::istream& read_tag(std::istream& is, const std::string& tag, strell_monitoring_data& d);
std::istream& read_tag(std::istream& is, const std::string& tag, search_filter_data& f);
std::istream& read_tag(std::istream& is, const std::string& tag, table_column_info& c);

// What the monitoring interface does on the network: send this station's
// devices or take those of other stations. The stored state ("mmi_tm") holds
// the number.
enum class monitoring_mode : int { transmitter = 0, receiver = 1 };

// Settings and lists of the monitoring interface as the "mmi" element stores
// them. A default value holds what the reader takes for an absent item.
struct monitoring_state {
    bool active = false;
    int current_filter = 0;
    monitoring_mode mode = monitoring_mode::receiver;
    int add_mode = 0;
    unsigned network_id = 0;
    double send_period = 50.0;
    double camera_min_count = 3.0;
    double max_residual = 0.015;
    int table_width = 0;   // 0 x 0: absent (the interface keeps its size)
    int table_height = 0;
    std::map<int, strell_monitoring_data> devices;
    std::map<int, table_column_info> columns;
    std::vector<search_filter_data> filter_groups;

    bool operator==(const monitoring_state&) const = default;
};

// Table sizes read from the stored state outside 1..max_table_extent are
// ignored.
inline constexpr int max_table_extent = 100000;
inline constexpr double default_send_period = 50.0;
// Most filter groups and columns one stored state can give; further groups,
// and columns of further ids, are read past and ignored (counted in the
// read_reports and reported once).
inline constexpr std::size_t max_state_filter_groups = 1000;
inline constexpr std::size_t max_state_columns = 100;

// Writes the "mmi" element: the settings, every device with every field
// (flags of the written copy set), the columns in id order, the groups in list
// order.
void write_state(std::ostream& os, const monitoring_state& st);
std::string state_text(const monitoring_state& st);

enum class state_read_result {
    not_state,   // no "<mmi>" at the stream's position: nothing read, position kept
    complete,    // read through "</mmi>"
    incomplete,  // the text ended before "</mmi>" (reported); what was read is in `st`
};

// Reads an "mmi" element into `st`. Every item except the columns starts at
// its absent value; `st.columns` is the base that "mmi_tci_v2" elements
// replace column by column. Values that do not parse are skipped and reading
// goes on with the next element. Read settings are validated: a send period
// that is not a positive finite number becomes 50, thresholds that are not
// finite take their defaults, an out-of-range table size reads as absent and
// an out-of-range column width as 120. Devices without an id and columns with
// a negative id are dropped. The failed checks are logged by
// log_state_reports.
state_read_result read_state(std::istream& is, monitoring_state& st);
// The same, collecting the failed checks (and the items read and ignored) in
// `reports` without logging them.
state_read_result read_state(std::istream& is, monitoring_state& st, read_reports& reports);
// Logs what reading a stored state met: each kept failed check as its
// assertion report, then, when more checks failed or groups or columns were
// ignored, one ERROR record that says so.
void log_state_reports(const read_reports& reports);

namespace detail {
// Text of a double as the tag format writes it: the text of "%.6g" in the C
// locale (6 significant digits, general notation); not finite values are
// written as 0.
void append_double(std::string& out, double v);
// The same text written at `p`, which has room for max_double_text bytes;
// returns its end. Most values are written from one scaled product; the few
// that lie too near a rounding tie, or far out of the usual range, go through
// the exact conversion (the transmitter writes every value of every device
// each cycle).
inline constexpr std::size_t max_double_text = 32;
char* write_double(char* p, double v);
// A text with every line break written as a blank, bounded in length.
void append_line_text(std::string& out, std::string_view text);
}  // namespace detail

}  // namespace kesh::trk
