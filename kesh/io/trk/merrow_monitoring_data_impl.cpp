#include "kesh/io/trk/merrow_monitoring_data.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <type_traits>

#include "kesh/log.h"
#include "kesh/log_manager.h"
#include "kesh/throttle.h"
#include "kesh/timing/clocks.h"

namespace kesh::trk {

// ---------------------------------------------------------------------------
// Writing

namespace detail {

namespace {

// 10^0 to 10^22: each exact in a double.
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// |v| scaled by 10^k (|k| <= 22) with one rounding.
double scaled(double a, int k) { return k >= 0 ? a * exact_powers_of_ten[k] : a / exact_powers_of_ten[-k]; }

// The six significant digits of a (finite, positive) and the decimal exponent
// of the first, rounded as "%.6g" rounds; false when the value is out of the
// range the quick way covers or lies too near a rounding tie to tell with one
// rounding of error (the exact formatter decides those).
bool six_digits(double a, std::uint32_t& digits, int& exponent) {
    if (!(a >= 1e-16 && a < 1e22)) return false;
    // The binary exponent gives the decimal one or one less: log10(2^b) is
    // b * 0.30103 and a lies in [2^b, 2^(b+1)).
    std::uint64_t bits = 0;
    std::memcpy(&bits, &a, sizeof bits);
    const int binary = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
    int e = binary >= 0 ? binary * 78913 / 262144 : -((-binary * 78913 + 262143) / 262144);
    for (int tries = 0; tries < 3; ++tries) {
        const int k = 5 - e;
        if (k > 22 || k < -22) return false;
        // One rounding: an error of at most 2^-53 of m, under 1.2e-10.
        const double m = scaled(a, k);
        if (m >= 1000000.0) {
            ++e;
            continue;
        }
        const auto whole = static_cast<std::uint32_t>(m);  // m < 10^6
        const double fraction = m - static_cast<double>(whole);
        if (fraction > 0.5 - 1e-7 && fraction < 0.5 + 1e-7) return false;
        const std::uint32_t rounded = fraction > 0.5 ? whole + 1 : whole;
        if (rounded < 100000) {
            --e;
            continue;
        }
        if (rounded == 1000000) {
            digits = 100000;  // 999999.5 and over: the next power of ten
            exponent = e + 1;
            return true;
        }
        digits = rounded;
        exponent = e;
        return true;
    }
    return false;
}

}  // namespace

char* write_double(char* p, double v) {
    if (!std::isfinite(v)) v = 0.0;
    if (v == 0.0) {
        if (std::signbit(v)) *p++ = '-';
        *p++ = '0';
        return p;
    }
    std::uint32_t digits = 0;
    int exponent = 0;
    if (!six_digits(std::fabs(v), digits, exponent)) {
        // The exact conversion: "%.6g" in the C locale, without the formatting call.
        return std::to_chars(p, p + max_double_text, v, std::chars_format::general, 6).ptr;
    }
    if (v < 0) *p++ = '-';
    char d[6];
    for (int i = 5; i >= 0; --i) {
        d[i] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    int significant = 6;  // trailing zeros are not written
    while (significant > 1 && d[significant - 1] == '0') --significant;
    if (exponent >= -4 && exponent < 6) {
        if (exponent >= 0) {
            const int whole = exponent + 1;
            for (int i = 0; i < whole; ++i) *p++ = d[i];
            if (significant > whole) {
                *p++ = '.';
                for (int i = whole; i < significant; ++i) *p++ = d[i];
            }
        } else {
            *p++ = '0';
            *p++ = '.';
            for (int i = -1; i > exponent; --i) *p++ = '0';
            for (int i = 0; i < significant; ++i) *p++ = d[i];
        }
        return p;
    }
    *p++ = d[0];
    if (significant > 1) {
        *p++ = '.';
        for (int i = 1; i < significant; ++i) *p++ = d[i];
    }
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    const int x = exponent < 0 ? -exponent : exponent;
    if (x >= 100) *p++ = static_cast<char>('0' + x / 100);
    *p++ = static_cast<char>('0' + x / 10 % 10);
    *p++ = static_cast<char>('0' + x % 10);
    return p;
}

void append_double(std::string& out, double v) {
    char buf[max_double_text];
    out.append(buf, write_double(buf, v));
}

void append_line_text(std::string& out, std::string_view text) {
    if (text.size() > max_text_length) text = text.substr(0, max_text_length);
    const std::size_t at = out.size();
    out.append(text);
    for (auto c = out.begin() + static_cast<std::ptrdiff_t>(at); c != out.end(); ++c)
        if (*c == '\n' || *c == '\r') *c = ' ';
}

}  // namespace detail

namespace {

template <typename T>
void append_int(std::string& out, T v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void open_tag(std::string& out, std::string_view tag) {
    out.push_back('<');
    out.append(tag);
    out.append(">\n");
}

void close_tag(std::string& out, std::string_view tag) {
    out.append("\n</");
    out.append(tag);
    out.append(">\n");
}

template <typename T>
void element(std::string& out, std::string_view tag, const T& v) {
    open_tag(out, tag);
    if constexpr (std::is_same_v<T, double>) {
        detail::append_double(out, v);
    } else if constexpr (std::is_same_v<T, bool>) {
        out.push_back(v ? '1' : '0');
    } else if constexpr (std::is_integral_v<T>) {
        append_int(out, v);
    } else {
        detail::append_line_text(out, v);
    }
    close_tag(out, tag);
}

void append_group(std::string& out, const search_filter_data& f) {
    out.append("<sfd>\n");
    element(out, TAG_SFD_NAME, std::string_view(f.name));
    element(out, TAG_SFD_FILTER, std::string_view(f.filter));
    out.append("</sfd>\n");
}

void append_column(std::string& out, const table_column_info& c) {
    out.append("<tci>\n");
    element(out, TAG_TCI_NAME, std::string_view(c.name));
    element(out, TAG_TCI_ID, c.id);
    element(out, TAG_TCI_WIDTH, c.width);
    out.append("</tci>\n");
}

}  // namespace

std::string bounded_text(std::string_view text) {
    return std::string(text.substr(0, std::min(text.size(), max_text_length)));
}

namespace {

// Writes a record's fields into a buffer on the stack, their tags as
// constants, and hands it to the string at each text and at the end: the
// transmitter writes every device every cycle.
class record_writer {
public:
    explicit record_writer(std::string& out) : out_(out) {}
    ~record_writer() { flush(); }
    record_writer(const record_writer&) = delete;
    record_writer& operator=(const record_writer&) = delete;

    template <std::size_t N>
    void put(const char (&text)[N]) {
        std::memcpy(p_, text, N - 1);
        p_ += N - 1;
    }
    template <typename T>
    void put_int(T v) {
        p_ = std::to_chars(p_, p_ + 24, v).ptr;
    }
    void put_double(double v) { p_ = detail::write_double(p_, v); }
    void put_text(const std::string& text) {
        flush();
        detail::append_line_text(out_, text);
    }

private:
    void flush() {
        out_.append(buffer_, p_);
        p_ = buffer_;
    }
    std::string& out_;
    // Every field but the texts fits with room to spare (each under 50 bytes).
    char buffer_[1024];
    char* p_ = buffer_;
};

// The text of append_record, with `before` and `after` around it.
template <std::size_t B, std::size_t A>
void write_record(std::string& out, const strell_monitoring_data& d, const char (&before)[B], const char (&after)[A]) {
    record_writer w(out);
    w.put(before);
    w.put("<cmd>\n<cmd_ci>\n");
    w.put_int(d.id.value);
    w.put("\n</cmd_ci>\n");
    if (d.user_data.changed) {
        w.put("<cmd_ud>\n");
        w.put_text(d.user_data.value);
        w.put("\n</cmd_ud>\n");
    }
    if (d.camera_count.changed) {
        w.put("<cmd_nr>\n");
        w.put_int(d.camera_count.value);
        w.put("\n</cmd_nr>\n");
    }
    if (d.moving_light_count.changed) {
        w.put("<ml_c>\n");
        w.put_int(d.moving_light_count.value);
        w.put("\n</ml_c>\n");
    }
    if (d.residual.changed) {
        w.put("<cmd_mr>\n");
        w.put_double(d.residual.value);
        w.put("\n</cmd_mr>\n");
    }
    if (d.signal_strength.changed) {
        w.put("<cmd_v>\n");
        w.put_double(d.signal_strength.value);
        w.put("\n</cmd_v>\n");
    }
    if (d.last_seen.changed) {
        w.put("<cmd_lts>\n");
        w.put_int(d.last_seen.value);
        w.put("\n</cmd_lts>\n");
    }
    if (d.filter_group_name.changed) {
        w.put("<cmd_fgn>\n");
        w.put_text(d.filter_group_name.value);
        w.put("\n</cmd_fgn>\n");
    }
    if (d.smoothness.changed) {
        w.put("<cmd_kfs>\n");
        w.put_double(d.smoothness.value);
        w.put("\n</cmd_kfs>\n");
    }
    if (d.extrapolation.changed) {
        w.put("<cmd_kfe>\n");
        w.put_double(d.extrapolation.value);
        w.put("\n</cmd_kfe>\n");
    }
    if (d.longevity.changed) {
        w.put("<cmd_kfl>\n");
        w.put_double(d.longevity.value);
        w.put("\n</cmd_kfl>\n");
    }
    w.put("</cmd>\n");
    w.put(after);
}

}  // namespace

void append_record(std::string& out, const strell_monitoring_data& d) { write_record(out, d, "", ""); }

void append_device_element(std::string& out, const strell_monitoring_data& d) {
    write_record(out, d, "<mmi_cmd>\n", "\n</mmi_cmd>\n");
}

std::ostream& operator<<(std::ostream& os, const strell_monitoring_data& d) {
    std::string s;
    append_record(s, d);
    return os.write(s.data(), static_cast<std::streamsize>(s.size()));
}

std::ostream& operator<<(std::ostream& os, const search_filter_data& f) {
    std::string s;
    append_group(s, f);
    return os.write(s.data(), static_cast<std::streamsize>(s.size()));
}

std::ostream& operator<<(std::ostream& os, const table_column_info& c) {
    std::string s;
    append_column(s, c);
    return os.write(s.data(), static_cast<std::streamsize>(s.size()));
}

namespace {
template <typename R, typename F>
std::string wrap(const std::string& tag, const R& r, F append) {
    std::string s;
    open_tag(s, tag);
    append(s, r);
    close_tag(s, tag);
    return s;
}
}  // namespace

std::string write_tag(const std::string& tag, const strell_monitoring_data& d) {
    return wrap(tag, d, [](std::string& s, const strell_monitoring_data& r) { append_record(s, r); });
}
std::string write_tag(const std::string& tag, const search_filter_data& f) {
    return wrap(tag, f, append_group);
}
std::string write_tag(const std::string& tag, const table_column_info& c) {
    return wrap(tag, c, append_column);
}

// ---------------------------------------------------------------------------
// Records

void strell_monitoring_data::merge_changed(const strell_monitoring_data& in) {
    if (in.id.changed) id.assign(in.id.value);
    if (in.user_data.changed) user_data.assign(in.user_data.value);
    if (in.moving_light_count.changed) moving_light_count.assign(in.moving_light_count.value);
    if (in.camera_count.changed) camera_count.assign(in.camera_count.value);
    if (in.residual.changed) residual.assign(in.residual.value);
    if (in.signal_strength.changed) signal_strength.assign(in.signal_strength.value);
    if (in.filter_group_name.changed) filter_group_name.assign(in.filter_group_name.value);
    if (in.smoothness.changed) smoothness.assign(in.smoothness.value);
    if (in.extrapolation.changed) extrapolation.assign(in.extrapolation.value);
    if (in.longevity.changed) longevity.assign(in.longevity.value);
    if (in.last_seen.changed) last_seen.assign(in.last_seen.value);
    if (in.receive_time.changed) receive_time.assign(in.receive_time.value);
}

void strell_monitoring_data::set_all_changed(bool c) {
    id.changed = c;
    user_data.changed = c;
    moving_light_count.changed = c;
    camera_count.changed = c;
    residual.changed = c;
    signal_strength.changed = c;
    filter_group_name.changed = c;
    smoothness.changed = c;
    extrapolation.changed = c;
    longevity.changed = c;
    last_seen.changed = c;
    receive_time.changed = c;
}

bool strell_monitoring_data::carries_every_field() const {
    return user_data.changed && moving_light_count.changed && camera_count.changed && residual.changed &&
           signal_strength.changed && filter_group_name.changed && smoothness.changed && extrapolation.changed &&
           longevity.changed && last_seen.changed;
}

strell_monitoring_data& merge_device(std::map<int, strell_monitoring_data>& devices,
                                     const strell_monitoring_data& incoming) {
    auto it = devices.try_emplace(incoming.id.value).first;
    it->second.merge_changed(incoming);
    return it->second;
}

void merge_devices(std::map<int, strell_monitoring_data>& devices,
                   const std::vector<strell_monitoring_data>& records) {
    auto hint = devices.begin();
    for (const auto& r : records) {
        auto it = devices.try_emplace(hint, r.id.value);
        it->second.merge_changed(r);
        hint = std::next(it);
    }
}

search_filter_data::search_filter_data(std::string group_name, const std::string& filter_text)
    : name(std::move(group_name)) {
    set_filter(filter_text);
}

void search_filter_data::set_filter(const std::string& text) {
    filter = text;
    parse_filter(text);
}

namespace {

struct blank_table {
    bool blank[256] = {};
    constexpr blank_table() {
        for (unsigned char c : {' ', '\n', '\r', '\t', '\f', '\v'}) blank[c] = true;
    }
};
constexpr blank_table blanks;

inline bool is_blank(char c) { return blanks.blank[static_cast<unsigned char>(c)]; }

// Decimal digits to int, saturating at the int range.
int saturated_decimal(std::string_view digits) {
    long long v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    }
    return static_cast<int>(v);
}

}  // namespace

void search_filter_data::parse_filter(const std::string& text) {
    intervals.clear();
    labels.clear();
    std::string_view rest(text);
    while (!rest.empty()) {
        std::size_t comma = rest.find(',');
        std::string_view entry = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        while (!entry.empty() && is_blank(entry.front())) entry.remove_prefix(1);
        while (!entry.empty() && is_blank(entry.back())) entry.remove_suffix(1);
        if (entry.empty()) continue;
        std::size_t dashes = 0;
        bool digits_only = true;
        for (char c : entry) {
            if (c == '-') {
                ++dashes;
            } else if (c < '0' || c > '9') {
                digits_only = false;
            }
        }
        if (digits_only && dashes <= 1 && entry.front() != '-' && entry.back() != '-') {
            std::size_t dash = entry.find('-');
            std::string_view a = entry.substr(0, dash);
            std::string_view b = dash == std::string_view::npos ? a : entry.substr(dash + 1);
            intervals.emplace_back(saturated_decimal(a), saturated_decimal(b));
        } else {
            labels.emplace_back(entry);
        }
    }
}

bool search_filter_data::passes(const strell_monitoring_data& device) const {
    if (intervals.empty()) return true;
    int id = device.id.value;
    for (const auto& [first, last] : intervals)
        if (first <= id && id <= last) return true;
    for (const auto& label : labels)
        if (device.user_data.value.find(label) != std::string::npos) return true;
    return false;
}

std::map<int, table_column_info> default_columns() {
    static const char* const names[] = {"Strell ID",           "Label",           "Moving Light Count",
                                        "Camera Count",        "Residual (mm)",   "Signal Strength (%)",
                                        "Filter Group Name",   "Smoothness",      "Extrapolation (s)",
                                        "Longevity (ms)",      "Last Seen"};
    std::map<int, table_column_info> columns;
    for (int i = 0; i < 11; ++i) columns[i] = table_column_info{names[i], i, default_column_width};
    return columns;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

constexpr const char* xml_utils_source = "kesh/xml_utils";
constexpr int xml_utils_close_line = 122;

// Where the failed checks of a read go: the collector of the read running on
// this thread, or, outside such a read, the assertion handler.
thread_local read_reports* t_reports = nullptr;

class collecting_reports {
public:
    explicit collecting_reports(read_reports& r) : previous_(t_reports) { t_reports = &r; }
    ~collecting_reports() { t_reports = previous_; }
    collecting_reports(const collecting_reports&) = delete;
    collecting_reports& operator=(const collecting_reports&) = delete;

private:
    read_reports* previous_;
};

[[gnu::noinline]] void report_check(const char* condition, const char* file, int line) {
    if (read_reports* r = t_reports) {
        ++r->count;
        if (r->first.size() < r->keep) r->first.push_back({condition, file, line});
        return;
    }
    assert_handler(false, condition, file, line);
}

// What a read passes over without a failed check, counted for the read
// running on this thread.
void note_token_skipped() {
    if (read_reports* r = t_reports) ++r->tokens_skipped;
}
void note_text_cut() {
    if (read_reports* r = t_reports) ++r->texts_cut;
}

// A text read from a line keeps no carriage return: the writers put line
// breaks out as blanks, and a text read must write back the same.
void flatten_line_breaks(std::string& text) {
    for (char& c : text)
        if (c == '\r') c = ' ';
}

// Characters of a text, read from memory.
struct view_source {
    std::string_view s;
    std::size_t p = 0;

    using pos_type = std::size_t;
    int peek() const { return p < s.size() ? static_cast<unsigned char>(s[p]) : -1; }
    void bump() { ++p; }
    pos_type tell() const { return p; }
    void seek(pos_type q) { p = q; }
    void skip_blanks() {
        while (p < s.size() && is_blank(s[p])) ++p;
    }
    [[gnu::always_inline]] std::string_view token() {
        skip_blanks();
        std::size_t b = p;
        const std::size_t n = s.size();
        while (p < n && !is_blank(s[p])) ++p;
        return s.substr(b, p - b);
    }
    // Takes the next token when it is exactly `t`; otherwise takes nothing.
    [[gnu::always_inline]] bool take_token(std::string_view t) {
        std::size_t q = p;
        const std::size_t n = s.size();
        while (q < n && is_blank(s[q])) ++q;
        if (n - q < t.size()) return false;
        if (std::memcmp(s.data() + q, t.data(), t.size()) != 0) return false;
        if (q + t.size() < n && !is_blank(s[q + t.size()])) return false;
        p = q + t.size();
        return true;
    }
    void skip_line() {
        const void* nl = p < s.size() ? std::memchr(s.data() + p, '\n', s.size() - p) : nullptr;
        p = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - s.data()) + 1 : s.size();
    }
    // One line without its "\n" and one trailing "\r"; false at the end.
    bool line(std::string& out) {
        if (p >= s.size()) return false;
        std::size_t b = p;
        const void* nl = std::memchr(s.data() + p, '\n', s.size() - p);
        p = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - s.data()) : s.size();
        std::string_view l = s.substr(b, p - b);
        if (p < s.size()) ++p;
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        if (l.size() > max_text_length) note_text_cut();
        out.assign(l.substr(0, std::min(l.size(), max_text_length)));
        flatten_line_breaks(out);
        return true;
    }
};

// Longest token kept in full by the stream reader: far longer than any tag.
// A longer run of non-blanks is read past and kept as its first bytes, which
// compare unequal to every tag, so that a huge line costs no memory.
constexpr std::size_t max_token_length = 256;

// Characters of an input stream, read from its buffer without copying the
// rest of the stream.
struct stream_source {
    std::streambuf* sb;
    std::string buf;

    using pos_type = std::streampos;
    static constexpr int eof = std::char_traits<char>::eof();
    int peek() const {
        int c = sb->sgetc();
        return c == eof ? -1 : static_cast<unsigned char>(c);
    }
    void bump() { sb->sbumpc(); }
    pos_type tell() const { return sb->pubseekoff(0, std::ios_base::cur, std::ios_base::in); }
    void seek(pos_type q) { sb->pubseekpos(q, std::ios_base::in); }
    void skip_blanks() {
        int c;
        while ((c = peek()) != -1 && is_blank(static_cast<char>(c))) bump();
    }
    std::string_view token() {
        skip_blanks();
        buf.clear();
        int c;
        while ((c = peek()) != -1 && !is_blank(static_cast<char>(c))) {
            if (buf.size() < max_token_length) buf.push_back(static_cast<char>(c));
            bump();
        }
        return buf;
    }
    bool take_token(std::string_view t) {
        auto q = tell();
        if (token() == t) return true;
        seek(q);
        return false;
    }
    void skip_line() {
        int c;
        while ((c = peek()) != -1) {
            bump();
            if (c == '\n') break;
        }
    }
    bool line(std::string& out) {
        int c = peek();
        if (c == -1) return false;
        out.clear();
        while ((c = peek()) != -1) {
            bump();
            if (c == '\n') break;
            if (out.size() <= max_text_length) out.push_back(static_cast<char>(c));
        }
        if (!out.empty() && out.back() == '\r') out.pop_back();
        if (out.size() > max_text_length) {
            out.resize(max_text_length);
            note_text_cut();
        }
        flatten_line_breaks(out);
        return true;
    }
};

// The text of a decimal number without its sign: where it ends, the value of
// its digits (exact for up to 15 of them), how many digits it has, how many
// of them follow the point, and whether an exponent follows them.
struct decimal_text {
    const char* end = nullptr;
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fraction = 0;
    bool exponent = false;
};

inline decimal_text scan_decimal(const char* q, const char* const end) {
    auto digit = [end](const char* c) { return c < end && static_cast<unsigned>(*c - '0') < 10u; };
    // One pass: the mantissa of short decimals is gathered on the way.
    decimal_text dec;
    while (digit(q)) {
        dec.mantissa = dec.mantissa * 10 + static_cast<std::uint64_t>(*q++ - '0');
        ++dec.digits;
    }
    if (q < end && *q == '.') {
        ++q;
        while (digit(q)) {
            dec.mantissa = dec.mantissa * 10 + static_cast<std::uint64_t>(*q++ - '0');
            ++dec.digits;
            ++dec.fraction;
        }
    }
    if (dec.digits > 0 && q < end && (*q == 'e' || *q == 'E')) {
        const char* e = q + 1;
        if (e < end && (*e == '-' || *e == '+')) ++e;
        if (digit(e)) {
            while (digit(e)) ++e;
            q = e;
            dec.exponent = true;
        }
    }
    dec.end = q;
    return dec;
}

// Reads a number as formatted extraction would (leading blanks skipped, the
// number may be followed directly by other text), but strictly: the value
// must fit its type and be finite; otherwise false and nothing is stored.
// The same directly on a text in memory.
template <typename T>
bool read_number(view_source& src, T& out) {
    src.skip_blanks();
    const char* const begin = src.s.data() + src.p;
    const char* const end = src.s.data() + src.s.size();
    const char* q = begin;
    const bool negative = q < end && *q == '-';
    if (q < end && (*q == '-' || *q == '+')) ++q;
    const char* const first_digit = q;
    auto digit = [end](const char* c) { return c < end && static_cast<unsigned>(*c - '0') < 10u; };
    if constexpr (std::is_floating_point_v<T>) {
        const decimal_text dec = scan_decimal(q, end);
        q = dec.end;
        src.p = static_cast<std::size_t>(q - src.s.data());
        if (dec.digits == 0) return false;
        if (!dec.exponent && dec.digits <= 15) {
            // The mantissa and the power of ten are exact doubles, so one
            // division gives the correctly rounded value, as from_chars does.
            constexpr double pow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12,
                                        1e13, 1e14, 1e15};
            double v = static_cast<double>(dec.mantissa);
            if (dec.fraction > 0) v /= pow10[dec.fraction];
            out = negative ? -v : v;
            return true;
        }
    } else {
        while (digit(q)) ++q;
        src.p = static_cast<std::size_t>(q - src.s.data());
        if (q == first_digit) return false;
        if constexpr (std::is_unsigned_v<T>) {
            if (negative) return false;
        }
    }
    T v{};
    auto r = std::from_chars(negative ? begin : first_digit, q, v);
    if (r.ec != std::errc() || r.ptr != q) return false;
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(v)) return false;
    }
    out = v;
    return true;
}

template <typename T, typename Src>
bool read_number(Src& src, T& out) {
    src.skip_blanks();
    std::array<char, 128> buf;
    std::size_t n = 0;
    auto take = [&] {
        if (n < buf.size()) buf[n++] = static_cast<char>(src.peek());
        src.bump();
    };
    auto is_digit = [](int c) { return c >= '0' && c <= '9'; };
    bool negative = false;
    if (src.peek() == '-' || src.peek() == '+') {
        negative = src.peek() == '-';
        src.bump();
    }
    if (negative) buf[n++] = '-';
    std::size_t digits = 0;
    while (is_digit(src.peek())) {
        take();
        ++digits;
    }
    if constexpr (std::is_floating_point_v<T>) {
        if (src.peek() == '.') {
            take();
            while (is_digit(src.peek())) {
                take();
                ++digits;
            }
        }
        if (digits > 0 && (src.peek() == 'e' || src.peek() == 'E')) {
            auto mark = src.tell();
            std::size_t mark_n = n;
            take();
            if (src.peek() == '-' || src.peek() == '+') take();
            if (is_digit(src.peek())) {
                while (is_digit(src.peek())) take();
            } else {
                src.seek(mark);
                n = mark_n;
            }
        }
    } else if constexpr (std::is_unsigned_v<T>) {
        if (negative) return false;
    }
    if (digits == 0 || n >= buf.size()) return false;
    T v{};
    auto r = std::from_chars(buf.data(), buf.data() + n, v);
    if (r.ec != std::errc() || r.ptr != buf.data() + n) return false;
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(v)) return false;
    }
    out = v;
    return true;
}

// A token that cannot stand inside a record: the record ends before it.
bool ends_record(std::string_view tok, std::string_view own_open) {
    return tok == own_open || tok.starts_with("<mmi") || tok.starts_with("</mmi") || tok == "<cmd>" ||
           tok == "<sfd>" || tok == "<tci>";
}

// Reads the closing token of an element; a mismatch is reported and the token
// is left unread, so that an opening tag standing there is still seen.
template <typename Src>
[[gnu::always_inline]] inline void expect_close(Src& src, std::string_view close, const char* condition,
                                                const char* file, int line) {
    if (src.take_token(close)) [[likely]]
        return;
    report_check(condition, file, line);
}

template <typename Src>
[[gnu::always_inline]] inline void expect_value_close(Src& src, std::string_view close) {
    expect_close(src, close, "get_close_tag( tag) == closing_tag", xml_utils_source, xml_utils_close_line);
}

// A value that does not parse leaves its element without a readable closing
// token: reported like a closing tag that does not match.
void report_unreadable_value() {
    report_check("get_close_tag( tag) == closing_tag", xml_utils_source, xml_utils_close_line);
}

enum class body_status { not_found, complete, incomplete, failed };

struct string_field {
    std::string_view open;
    std::string_view close;
    const char* condition;
    int line;
};

// Reads a one-line text element whose opening tag was consumed.
template <typename Src>
bool read_text_element(Src& src, const string_field& f, std::string& out) {
    src.skip_line();
    auto is_close = [&](std::string_view line) {
        while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
        while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
        return line == f.close;
    };
    if constexpr (std::is_same_v<Src, view_source>) {
        // Straight from the text into the field, without a temporary.
        auto p = src.tell();
        if (p >= src.s.size()) {
            report_check(f.condition, monitoring_source_file, f.line);
            return false;
        }
        src.skip_line();
        std::string_view line = src.s.substr(p, src.tell() - p);
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (is_close(line)) {  // the value line is missing
            out.clear();
            return true;
        }
        if (line.size() > max_text_length) note_text_cut();
        out.assign(line.substr(0, std::min(line.size(), max_text_length)));
        flatten_line_breaks(out);
    } else {
        std::string value;
        if (!src.line(value)) {
            report_check(f.condition, monitoring_source_file, f.line);
            return false;
        }
        if (is_close(value)) {
            out.clear();
            return true;
        }
        out = std::move(value);
    }
    expect_close(src, f.close, f.condition, monitoring_source_file, f.line);
    return true;
}

enum class field {
    none,
    id,
    user_data,
    moving_light_count,
    camera_count,
    residual,
    signal,
    filter_group_name,
    smoothness,
    extrapolation,
    longevity,
    last_seen,
};

// Equality with a literal, inlined to a few loads for short literals.
template <std::size_t N>
[[gnu::always_inline]] inline bool eq(std::string_view t, const char (&lit)[N]) {
    return t.size() == N - 1 && std::memcmp(t.data(), lit, N - 1) == 0;
}

// Back to the blank record of a datagram: defaults, every flag clear. The
// texts are only assigned when they differ, which they rarely do.
void reset_blank(strell_monitoring_data& d) {
    d.id = {-1, false};
    if (!eq(d.user_data.value, "Label")) d.user_data.value.assign("Label");
    d.user_data.changed = false;
    d.moving_light_count = {0, false};
    d.camera_count = {0, false};
    d.residual = {0.0, false};
    d.signal_strength = {0.0, false};
    d.filter_group_name.value.clear();
    d.filter_group_name.changed = false;
    d.smoothness = {0.0, false};
    d.extrapolation = {0.0, false};
    d.longevity = {0.0, false};
    d.last_seen = {20000, false};
    d.receive_time = {0, false};
}

inline bool is_cmd_prefix(std::string_view tok) {
    return tok[0] == '<' && tok[1] == 'c' && tok[2] == 'm' && tok[3] == 'd' && tok[4] == '_';
}

// The field of an opening tag token (field::none for any other token).
field field_of(std::string_view tok) {
    switch (tok.size()) {
    case 6:
        return eq(tok, "<ml_c>") ? field::moving_light_count : field::none;
    case 7:
        return eq(tok, "<cmd_v>") ? field::signal : field::none;
    case 8:
        if (!is_cmd_prefix(tok) || tok[7] != '>') return field::none;
        switch (tok[5]) {
        case 'c': return tok[6] == 'i' ? field::id : field::none;
        case 'u': return tok[6] == 'd' ? field::user_data : field::none;
        case 'n': return tok[6] == 'r' ? field::camera_count : field::none;
        case 'm': return tok[6] == 'r' ? field::residual : field::none;
        default: return field::none;
        }
    case 9:
        if (!is_cmd_prefix(tok) || tok[8] != '>') return field::none;
        if (tok[5] == 'l' && tok[6] == 't' && tok[7] == 's') return field::last_seen;
        if (tok[5] == 'f' && tok[6] == 'g' && tok[7] == 'n') return field::filter_group_name;
        if (tok[5] == 'k' && tok[6] == 'f') {
            switch (tok[7]) {
            case 's': return field::smoothness;
            case 'e': return field::extrapolation;
            case 'l': return field::longevity;
            default: return field::none;
            }
        }
        return field::none;
    default:
        return field::none;
    }
}

// The record in exactly the form the transmitters write it, read without
// tokens: "\n<cmd>\n", elements of an opening tag line, one value line and a
// closing tag line, "</cmd>\n", then "\n</mmi_cmd>" and a line break or the
// end. Anything else (other spacing, a value the plain number forms do not
// cover, a text with a carriage return or one that looks like a tag, a
// record without id) makes it give up, leaving the source where it was, so
// that the general reader reads the record, with its checks and reports.
namespace canonical {

inline bool int_value(std::string_view v, std::int64_t max_digits, std::int64_t& out) {
    std::size_t i = 0;
    const bool negative = !v.empty() && v[0] == '-';
    if (negative) ++i;
    const std::size_t digits = v.size() - i;
    if (digits == 0 || digits > static_cast<std::size_t>(max_digits)) return false;
    std::int64_t x = 0;
    for (; i < v.size(); ++i) {
        const unsigned c = static_cast<unsigned>(v[i] - '0');
        if (c > 9) return false;
        x = x * 10 + static_cast<std::int64_t>(c);
    }
    out = negative ? -x : x;
    return true;
}

// The same value as read_number's short-decimal path gives.
inline bool double_value(std::string_view v, double& out) {
    std::size_t i = 0;
    const bool negative = !v.empty() && v[0] == '-';
    if (negative) ++i;
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fraction = 0;
    bool point = false;
    for (; i < v.size(); ++i) {
        const char c = v[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        const unsigned d = static_cast<unsigned>(c - '0');
        if (d > 9) return false;
        mantissa = mantissa * 10 + d;
        ++digits;
        if (point) ++fraction;
    }
    if (digits == 0 || digits > 15) return false;
    constexpr double pow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    double x = static_cast<double>(mantissa);
    if (fraction > 0) x /= pow10[fraction];
    out = negative ? -x : x;
    return true;
}

inline bool text_value(std::string_view v, std::string& out) {
    if (v.size() > max_text_length || std::memchr(v.data(), '\r', v.size()) != nullptr) return false;
    std::size_t i = 0;
    while (i < v.size() && is_blank(v[i])) ++i;
    if (i < v.size() && v[i] == '<') return false;  // perhaps a closing tag: the general reader decides
    out.assign(v.data(), v.size());
    return true;
}

// Byte comparisons of a few bytes, without calls.
[[gnu::always_inline]] inline bool same_bytes(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

[[gnu::always_inline]] inline const char* find_line_end(const char* p, const char* e) {
    // Values are mostly a few characters: a short look first.
    const char* q = p;
    for (const char* stop = e - q > 24 ? q + 24 : e; q < stop; ++q)
        if (*q == '\n') return q;
    if (q == e) return nullptr;
    return static_cast<const char*>(std::memchr(q, '\n', static_cast<std::size_t>(e - q)));
}

// A short text (4 to 16 bytes) compared with two overlapping loads; the
// caller makes sure that n bytes can be read at p.
[[gnu::always_inline]] inline bool same_short(const char* p, const char* lit, std::size_t n) {
    if (n >= 8) {
        std::uint64_t a, b, c, d;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, lit, 8);
        std::memcpy(&c, p + n - 8, 8);
        std::memcpy(&d, lit + n - 8, 8);
        return ((a ^ b) | (c ^ d)) == 0;
    }
    std::uint32_t a, b, c, d;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, lit, 4);
    std::memcpy(&c, p + n - 4, 4);
    std::memcpy(&d, lit + n - 4, 4);
    return ((a ^ b) | (c ^ d)) == 0;
}

// The fields in the order the writer puts them, with their tag lines.
struct written_field {
    field f;
    char open[16];   // "<tag>\n"
    char close[16];  // "</tag>\n"
    std::uint8_t open_size;
    std::uint8_t close_size;
};
constexpr written_field written_order[] = {
    {field::id, "<cmd_ci>\n", "</cmd_ci>\n", 9, 10},
    {field::user_data, "<cmd_ud>\n", "</cmd_ud>\n", 9, 10},
    {field::camera_count, "<cmd_nr>\n", "</cmd_nr>\n", 9, 10},
    {field::moving_light_count, "<ml_c>\n", "</ml_c>\n", 7, 8},
    {field::residual, "<cmd_mr>\n", "</cmd_mr>\n", 9, 10},
    {field::signal, "<cmd_v>\n", "</cmd_v>\n", 8, 9},
    {field::last_seen, "<cmd_lts>\n", "</cmd_lts>\n", 10, 11},
    {field::filter_group_name, "<cmd_fgn>\n", "</cmd_fgn>\n", 10, 11},
    {field::smoothness, "<cmd_kfs>\n", "</cmd_kfs>\n", 10, 11},
    {field::extrapolation, "<cmd_kfe>\n", "</cmd_kfe>\n", 10, 11},
    {field::longevity, "<cmd_kfl>\n", "</cmd_kfl>\n", 10, 11},
};
constexpr std::size_t written_fields = sizeof written_order / sizeof written_order[0];

// Reads the opening line of a field ("<tag>\n") at p, moving p past it;
// the field, and its closing line in `close`, or field::none when the text
// holds no field's opening there. `next_written`: the field the writer would
// put next (in written_order), moved on past the field read.
inline field read_field_open(const char*& p, const char* const e, std::size_t& next_written,
                             std::string_view& close) {
    // Mostly the next field in the writer's order (every field in a full
    // record); otherwise the tag is looked up.
    for (std::size_t k = next_written; k < written_fields && k < next_written + 2; ++k) {
        const written_field& w = written_order[k];
        if (static_cast<std::size_t>(e - p) >= w.open_size && same_short(p, w.open, w.open_size)) {
            close = std::string_view(w.close, w.close_size);
            p += w.open_size;
            next_written = k + 1;
            return w.f;
        }
    }
    // "<tag>\n": the longest tag has nine characters with its brackets.
    if (p == e || *p != '<') return field::none;
    const char* gt = p + 1;
    while (gt < e && gt < p + 9 && *gt != '>') ++gt;
    if (gt >= e || *gt != '>') return field::none;
    const field f = field_of(std::string_view(p, static_cast<std::size_t>(gt - p + 1)));
    if (f == field::none || gt + 1 >= e || gt[1] != '\n') return field::none;
    for (std::size_t k = 0; k < written_fields; ++k) {
        if (written_order[k].f != f) continue;
        close = std::string_view(written_order[k].close, written_order[k].close_size);
        next_written = k + 1;
    }
    p = gt + 2;
    return f;
}

// Stores the value of field f, read from its line, in d and marks it; false
// when the value cannot be read (d may then hold part of a text).
inline bool store_field_value(field f, std::string_view value, strell_monitoring_data& d) {
    auto whole = [value]<class T>(changed_value<T>& slot, std::int64_t max_digits) {
        std::int64_t i = 0;
        if (!int_value(value, max_digits, i)) return false;
        slot = {static_cast<T>(i), true};
        return true;
    };
    auto real = [value](changed_value<double>& slot) {
        double x = 0;
        if (!double_value(value, x)) return false;
        slot = {x, true};
        return true;
    };
    auto text = [value](changed_value<std::string>& slot) {
        if (!text_value(value, slot.value)) return false;
        slot.changed = true;
        return true;
    };
    switch (f) {
    case field::id: return whole(d.id, 9);
    case field::moving_light_count: return whole(d.moving_light_count, 9);
    case field::camera_count: return whole(d.camera_count, 9);
    case field::last_seen: return whole(d.last_seen, 18);
    case field::residual: return real(d.residual);
    case field::signal: return real(d.signal_strength);
    case field::smoothness: return real(d.smoothness);
    case field::extrapolation: return real(d.extrapolation);
    case field::longevity: return real(d.longevity);
    case field::user_data: return text(d.user_data);
    case field::filter_group_name: return text(d.filter_group_name);
    case field::none: return false;
    }
    return false;
}

inline bool read_record(view_source& src, strell_monitoring_data& d) {
    const char* p = src.s.data() + src.p;
    const char* const e = src.s.data() + src.s.size();
    auto literal = [&p, e]<std::size_t N>(const char (&l)[N]) {
        if (static_cast<std::size_t>(e - p) < N - 1 || !same_bytes(p, l, N - 1)) return false;
        p += N - 1;
        return true;
    };
    if (!literal("\n<cmd>\n")) return false;
    bool has_id = false;
    std::size_t next_written = 0;  // the field the writer would put next
    for (;;) {
        if (literal("</cmd>\n")) break;
        std::string_view close;
        const field f = read_field_open(p, e, next_written, close);
        if (f == field::none) return false;
        const char* nl = find_line_end(p, e);
        if (nl == nullptr) return false;
        const std::string_view value(p, static_cast<std::size_t>(nl - p));
        p = nl + 1;
        // "</tag>\n"
        if (static_cast<std::size_t>(e - p) < close.size() || !same_short(p, close.data(), close.size())) return false;
        p += close.size();
        if (!store_field_value(f, value, d)) return false;
        if (f == field::id) has_id = true;
    }
    if (!has_id || !literal("\n</mmi_cmd>")) return false;
    if (p < e) {
        if (*p != '\n') return false;
        ++p;
    }
    src.p = static_cast<std::size_t>(p - src.s.data());
    return true;
}

// The record of a device that did not change, as a transmitter writes it
// (the id alone): "<mmi_cmd>\n<cmd>\n<cmd_ci>\n", the id,
// "\n</cmd_ci>\n</cmd>\n\n</mmi_cmd>", then a line break or the end. Read
// whole, with the id read_record would give, or not at all (the source left
// where it was).
inline bool read_id_record(view_source& src, int& id) {
    static constexpr char head[] = "<mmi_cmd>\n<cmd>\n<cmd_ci>\n";
    static constexpr char tail[] = "\n</cmd_ci>\n</cmd>\n\n</mmi_cmd>";
    constexpr std::size_t head_size = sizeof head - 1;
    constexpr std::size_t tail_size = sizeof tail - 1;
    const char* p = src.s.data() + src.p;
    const char* const e = src.s.data() + src.s.size();
    if (static_cast<std::size_t>(e - p) < head_size + 1 + tail_size || std::memcmp(p, head, head_size) != 0)
        return false;
    const char* const value = p + head_size;
    const char* q = value;
    if (*q == '-') ++q;
    const char* const digits_end = std::min(e, q + 10);  // nine digits at most, or the tail can't match
    while (q < digits_end && static_cast<unsigned>(*q - '0') <= 9) ++q;
    if (static_cast<std::size_t>(e - q) < tail_size || std::memcmp(q, tail, tail_size) != 0) return false;
    std::int64_t x = 0;
    if (!int_value(std::string_view(value, static_cast<std::size_t>(q - value)), 9, x)) return false;
    q += tail_size;
    if (q < e) {
        if (*q != '\n') return false;
        ++q;
    }
    src.p = static_cast<std::size_t>(q - src.s.data());
    id = static_cast<int>(x);
    return true;
}

}  // namespace canonical

struct record_outcome {
    body_status status = body_status::not_found;
    bool has_id = false;
};

// Reads the value and the closing tag of field f (not field::none), whose
// opening tag was just read, into d and marks it; false (reported) when the
// value cannot be read.
template <typename Src>
bool read_field_value(Src& src, field f, strell_monitoring_data& d) {
    static constexpr string_field ud{"<cmd_ud>", "</cmd_ud>", "token == get_close_tag( TAG_CMD_USER_DATA )", 1838};
    static constexpr string_field fgn{"<cmd_fgn>", "</cmd_fgn>",
                                  "token == get_close_tag( TAG_CMD_FILTER_GROUP_NAME )", 1868};
    auto number = [&](auto& place, std::string_view close) -> bool {
        auto v = place.value;
        if (!read_number(src, v)) {
            report_unreadable_value();
            return false;
        }
        place.value = v;
        place.changed = true;
        expect_value_close(src, close);
        return true;
    };
    auto text = [&src](const string_field& element, changed_value<std::string>& place) {
        if (!read_text_element(src, element, place.value)) return false;
        place.changed = true;
        return true;
    };
    switch (f) {
    case field::id: return number(d.id, "</cmd_ci>");
    case field::user_data: return text(ud, d.user_data);
    case field::camera_count: return number(d.camera_count, "</cmd_nr>");
    case field::moving_light_count: return number(d.moving_light_count, "</ml_c>");
    case field::residual: return number(d.residual, "</cmd_mr>");
    case field::signal: return number(d.signal_strength, "</cmd_v>");
    case field::last_seen: return number(d.last_seen, "</cmd_lts>");
    case field::filter_group_name: return text(fgn, d.filter_group_name);
    case field::smoothness: return number(d.smoothness, "</cmd_kfs>");
    case field::extrapolation: return number(d.extrapolation, "</cmd_kfe>");
    case field::longevity: return number(d.longevity, "</cmd_kfl>");
    case field::none: break;
    }
    return true;
}

template <typename Src>
record_outcome read_record(Src& src, strell_monitoring_data& d) {
    record_outcome res;
    auto start = src.tell();
    if (!eq(src.token(), "<cmd>")) {
        src.seek(start);
        return res;
    }
    for (;;) {
        auto p = src.tell();
        std::string_view tok = src.token();
        if (tok.empty()) {
            res.status = body_status::incomplete;
            break;
        }
        if (eq(tok, "</cmd>")) {
            res.status = body_status::complete;
            return res;
        }
        if (tok.size() < 5 || tok[0] != '<') {
            note_token_skipped();
            continue;
        }
        const field f = field_of(tok);
        if (f == field::none) {
            if (ends_record(tok, "<cmd>")) {
                src.seek(p);
                res.status = body_status::incomplete;
                report_check("token == get_close_tag( TAG_STRELL_MONITORING_DATA )",
                               monitoring_source_file, 1884);
                return res;
            }
            note_token_skipped();
            continue;
        }
        const bool ok = read_field_value(src, f, d);
        if (f == field::id) res.has_id = res.has_id || ok;
        if (!ok) {
            // The record is abandoned before its "</cmd>".
            res.status = body_status::failed;
            break;
        }
    }
    report_check("token == get_close_tag( TAG_STRELL_MONITORING_DATA )", monitoring_source_file, 1884);
    return res;
}


template <typename Src>
body_status read_group(Src& src, search_filter_data& f) {
    auto start = src.tell();
    if (src.token() != "<sfd>") {
        src.seek(start);
        return body_status::not_found;
    }
    static constexpr string_field name{"<sfdn>", "</sfdn>", "token == get_close_tag( TAG_SFD_NAME )", 1931};
    static constexpr string_field filter{"<sfdf>", "</sfdf>", "token == get_close_tag( TAG_SFD_FILTER )", 1941};
    for (;;) {
        auto p = src.tell();
        std::string_view tok = src.token();
        if (tok.empty()) break;
        if (tok == "</sfd>") return body_status::complete;
        bool ok = true;
        if (tok == "<sfdn>") {
            ok = read_text_element(src, name, f.name);
        } else if (tok == "<sfdf>") {
            std::string text;
            ok = read_text_element(src, filter, text);
            if (ok) f.set_filter(text);
        } else if (ends_record(tok, "<sfd>")) {
            src.seek(p);
            break;
        } else {
            note_token_skipped();
        }
        if (!ok) {
            report_check("token == get_close_tag( TAG_SEARCH_FILTER_DATA )", monitoring_source_file, 1945);
            return body_status::failed;
        }
    }
    report_check("token == get_close_tag( TAG_SEARCH_FILTER_DATA )", monitoring_source_file, 1945);
    return body_status::incomplete;
}

template <typename Src>
body_status read_column(Src& src, table_column_info& c) {
    auto start = src.tell();
    if (src.token() != "<tci>") {
        src.seek(start);
        return body_status::not_found;
    }
    static constexpr string_field name{"<tcin>", "</tcin>", "token == get_close_tag( TAG_TCI_NAME )", 1744};
    for (;;) {
        auto p = src.tell();
        std::string_view tok = src.token();
        if (tok.empty()) break;
        if (tok == "</tci>") return body_status::complete;
        bool ok = true;
        if (tok == "<tcin>") {
            ok = read_text_element(src, name, c.name);
        } else if (tok == "<tcid>" || tok == "<tciw>") {
            int& field = tok == "<tcid>" ? c.id : c.width;
            std::string_view close = tok == "<tcid>" ? "</tcid>" : "</tciw>";
            int v = 0;
            ok = read_number(src, v);
            if (ok) {
                field = v;
                expect_value_close(src, close);
            } else {
                report_unreadable_value();
            }
        } else if (ends_record(tok, "<tci>")) {
            src.seek(p);
            break;
        } else {
            note_token_skipped();
        }
        if (!ok) {
            report_check("token == get_close_tag( TAG_TABLE_COLUMN_INFO )", monitoring_source_file, 1756);
            return body_status::failed;
        }
    }
    report_check("token == get_close_tag( TAG_TABLE_COLUMN_INFO )", monitoring_source_file, 1756);
    return body_status::incomplete;
}

// Marks the stream the way formatted extraction would after a read.
void finish_stream(std::istream& is, body_status st, const stream_source& src) {
    if (st == body_status::failed) is.setstate(std::ios_base::failbit);
    if (src.peek() == -1) {
        is.setstate(st == body_status::incomplete ? (std::ios_base::eofbit | std::ios_base::failbit)
                                                  : std::ios_base::eofbit);
    }
}

}  // namespace

std::istream& operator>>(std::istream& is, strell_monitoring_data& d) {
    if (!is.good() || !is.rdbuf()) return is;
    stream_source src{is.rdbuf(), {}};
    record_outcome r = read_record(src, d);
    if (r.status != body_status::not_found) finish_stream(is, r.status, src);
    return is;
}

std::istream& operator>>(std::istream& is, search_filter_data& f) {
    if (!is.good() || !is.rdbuf()) return is;
    stream_source src{is.rdbuf(), {}};
    body_status st = read_group(src, f);
    if (st != body_status::not_found) finish_stream(is, st, src);
    return is;
}

std::istream& operator>>(std::istream& is, table_column_info& c) {
    if (!is.good() || !is.rdbuf()) return is;
    stream_source src{is.rdbuf(), {}};
    body_status st = read_column(src, c);
    if (st != body_status::not_found) finish_stream(is, st, src);
    return is;
}

namespace {
template <typename R>
std::istream& read_nested(std::istream& is, const std::string& tag, R& r) {
    is >> r;
    if (!is.good() || !is.rdbuf()) {
        if (!is.fail()) report_check("get_close_tag( tag) == closing_tag", xml_utils_source,
                                       xml_utils_close_line);
        return is;
    }
    stream_source src{is.rdbuf(), {}};
    expect_value_close(src, "</" + tag + ">");
    if (src.peek() == -1) is.setstate(std::ios_base::eofbit);
    return is;
}
}  // namespace

std::istream& read_tag(std::istream& is, const std::string& tag, strell_monitoring_data& d) {
    return read_nested(is, tag, d);
}
std::istream& read_tag(std::istream& is, const std::string& tag, search_filter_data& f) {
    return read_nested(is, tag, f);
}
std::istream& read_tag(std::istream& is, const std::string& tag, table_column_info& c) {
    return read_nested(is, tag, c);
}

std::size_t parse_device_datagram(std::string_view bytes, std::vector<strell_monitoring_data>& out) {
    read_reports reports;
    reports.keep = 1;
    const std::size_t n = parse_device_datagram(bytes, out, reports);
    if (reports.count > 0) [[unlikely]]
        report_malformed_datagram(reports);
    return n;
}

namespace {
// Whether the record being read has its "</cmd>" ahead, before the next
// "<mmi_cmd>".
bool record_closed(const view_source& src) {
    const std::string_view rest = src.s.substr(std::min(src.p, src.s.size()));
    const std::size_t close = rest.find("</cmd>");
    return close != std::string_view::npos && close < rest.find("<mmi_cmd>");
}
}  // namespace

std::size_t parse_device_datagram(std::string_view bytes, std::vector<strell_monitoring_data>& out,
                                  read_reports& reports) {
    const std::size_t n = parse_device_records(bytes, out, 0, reports);
    out.resize(n);
    return n;
}

std::size_t parse_device_records(std::string_view bytes, std::vector<strell_monitoring_data>& out,
                                 std::size_t first, read_reports& reports) {
    collecting_reports collect(reports);
    // The records already in `out` are reused as they are overwritten, so
    // that a receiver taking datagrams of similar sizes allocates nothing.
    view_source src{bytes, 0};
    static const strell_monitoring_data blank = [] {
        strell_monitoring_data d;
        d.set_all_changed(false);
        return d;
    }();
    std::size_t n = first;
    for (;;) {
        // Most records of a cycle are the ids of devices that did not change.
        if (int id = 0; canonical::read_id_record(src, id)) {
            if (n == out.size()) {
                out.push_back(blank);
            } else {
                reset_blank(out[n]);
            }
            out[n].id = {id, true};
            ++n;
            continue;
        }
        std::string_view tok = src.token();
        if (tok.empty()) break;
        if (!eq(tok, "<mmi_cmd>")) continue;
        if (n == out.size()) {
            out.push_back(blank);
        } else {
            reset_blank(out[n]);
        }
        strell_monitoring_data& rec = out[n];
        if (canonical::read_record(src, rec)) {
            ++n;
            continue;
        }
        reset_blank(rec);
        record_outcome r = read_record(src, rec);
        if (r.status != body_status::failed) expect_value_close(src, "</mmi_cmd>");
        if (!r.has_id) continue;
        // A record cut short (its "</cmd>" never came) would carry a field
        // cut with it, a value nobody sent: it is dropped and counted. (A
        // record abandoned at a value it could not read is kept with what
        // came before that value when its "</cmd>" is there.)
        if (r.status == body_status::incomplete || (r.status == body_status::failed && !record_closed(src))) {
            ++reports.records_cut;
            continue;
        }
        ++n;
    }
    return n - first;
}

namespace {
// One last-report time for the whole process: a flood of malformed datagrams
// from any station gives at most one record per window.
throttled_report malformed_datagram_report;
}  // namespace

std::string read_reports::report_text(const failed_check& check, const char* message) {
    return "KESH_ASSERT\n" + format_assert_report(check.condition.c_str(), check.file.c_str(), check.line, message);
}

bool report_malformed_datagram(const read_reports& reports) {
    return report_malformed_datagram_at(time_get_time(), reports);
}

bool report_malformed_datagram_at(std::int64_t now_ms, const read_reports& reports) {
    if (reports.count == 0) return false;
    if (!malformed_datagram_report.should_report(now_ms, malformed_datagram_window_ms)) return false;
    const std::uint64_t suppressed = malformed_datagram_report.take_suppressed();
    const std::string message = "device datagram with " + std::to_string(reports.count) +
                                (reports.count == 1 ? " failed check" : " failed checks") +
                                ", the first one reported";
    read_reports::failed_check first = reports.first.empty() ? read_reports::failed_check{"", "", 0}
                                                             : reports.first.front();
    log_manager::instance()->add_message(read_reports::report_text(first, message.c_str()) +
                                             throttled_report_note + suppressed_reports_line(suppressed),
                                         log_level_error, "");
    return true;
}

bool append_datagram_element(std::string& out, const strell_monitoring_data& d) {
    const std::size_t start = out.size();
    append_device_element(out, d);
    const std::size_t size = out.size() - start;
    if (size <= max_datagram_payload) [[likely]]
        return false;
    // Only the two texts can make an element this long: cut the label first,
    // then the group name, by what is too much.
    strell_monitoring_data cut = d;
    std::size_t excess = size - max_datagram_payload;
    for (std::string* text : {&cut.user_data.value, &cut.filter_group_name.value}) {
        if (excess == 0) break;
        const std::size_t written = std::min(text->size(), max_text_length);
        const std::size_t take = std::min(excess, written);
        text->resize(written - take);
        excess -= take;
    }
    out.resize(start);
    append_device_element(out, cut);
    return true;
}

// ---------------------------------------------------------------------------
// Stored state

void write_state(std::ostream& os, const monitoring_state& st) {
    std::string s = state_text(st);
    os.write(s.data(), static_cast<std::streamsize>(s.size()));
}

std::string state_text(const monitoring_state& st) {
    std::string out;
    out.append("<mmi>\n");
    element(out, TAG_MMI_ACTIVE, st.active);
    element(out, TAG_MMI_CURRENT_FILTER, st.current_filter);
    element(out, TAG_MMI_TRANSMISSION_MODE, static_cast<int>(st.mode));
    element(out, TAG_MMI_ADD_MODE, st.add_mode);
    element(out, TAG_MMI_NETWORK_ADAPTER, st.network_id);
    element(out, TAG_MMI_SYNC_PERIOD, st.send_period);
    element(out, TAG_MMI_CAMERA_MIN_COUNT, st.camera_min_count);
    element(out, TAG_MMI_MAX_RESIDUAL, st.max_residual);
    open_tag(out, TAG_MMI_TABLE_SIZE);
    append_int(out, st.table_width);
    out.push_back(' ');
    append_int(out, st.table_height);
    close_tag(out, TAG_MMI_TABLE_SIZE);
    for (const auto& [id, device] : st.devices) {
        strell_monitoring_data all = device;
        all.set_all_changed(true);
        append_device_element(out, all);
    }
    for (const auto& [id, column] : st.columns) {
        open_tag(out, TAG_MMI_COLUMNS);
        append_column(out, column);
        close_tag(out, TAG_MMI_COLUMNS);
    }
    for (const auto& group : st.filter_groups) {
        open_tag(out, TAG_MMI_FILTERS);
        append_group(out, group);
        close_tag(out, TAG_MMI_FILTERS);
    }
    out.append("</mmi>\n");
    return out;
}

namespace {

// The parts of a stored state: each reads the element whose opening tag was
// just read, stores it in `st` and counts it in `reports`.
template <typename Src>
void read_state_device(Src& src, monitoring_state& st, read_reports& reports) {
    strell_monitoring_data rec;
    record_outcome r = read_record(src, rec);
    if (r.status != body_status::failed) expect_value_close(src, "</mmi_cmd>");
    if (r.has_id) {
        auto [it, added] = st.devices.try_emplace(rec.id.value);
        if (!added) ++reports.ids_repeated;
        it->second = std::move(rec);
        ++reports.values_read;
    } else {
        ++reports.records_dropped;
    }
}

// `columns_read`: the ids of the columns this state gave so far.
template <typename Src>
void read_state_column(Src& src, monitoring_state& st, read_reports& reports, std::vector<int>& columns_read) {
    table_column_info c{"", -1, default_column_width};
    body_status s = read_column(src, c);
    if (s != body_status::failed) expect_value_close(src, "</mmi_tci_v2>");
    if (s == body_status::not_found || c.id < 0) {
        ++reports.records_dropped;
        return;
    }
    if (c.width <= 0 || c.width > max_column_width) {
        c.width = default_column_width;
        ++reports.values_refused;
    } else if (c.width < min_column_width) {
        c.width = min_column_width;  // narrowed further before columns kept a least width
    }
    if (st.columns.size() >= max_state_columns && st.columns.count(c.id) == 0) {
        ++reports.columns_ignored;
        return;
    }
    if (std::find(columns_read.begin(), columns_read.end(), c.id) != columns_read.end()) {
        ++reports.ids_repeated;
    } else {
        columns_read.push_back(c.id);
    }
    st.columns[c.id] = std::move(c);
    ++reports.values_read;
}

template <typename Src>
void read_state_group(Src& src, monitoring_state& st, read_reports& reports) {
    search_filter_data g("Name", "0-999");
    body_status s = read_group(src, g);
    if (s != body_status::failed) expect_value_close(src, "</mmi_fd>");
    if (s == body_status::not_found) {
        ++reports.records_dropped;
        return;
    }
    if (st.filter_groups.size() >= max_state_filter_groups) {
        ++reports.groups_ignored;
        return;
    }
    st.filter_groups.push_back(std::move(g));
    ++reports.values_read;
}

template <typename Src>
void read_state_active(Src& src, monitoring_state& st, read_reports& reports) {
    int v = 0;
    auto p = src.tell();
    if (read_number(src, v) && (v == 0 || v == 1)) {
        st.active = v == 1;
        ++reports.values_read;
        expect_value_close(src, "</mmi_active>");
    } else {
        src.seek(p);
        report_unreadable_value();
    }
}

// One of the state's single values, `tok` its opening tag; false for a tag
// that names none.
template <typename Src>
bool read_state_setting(Src& src, std::string_view tok, monitoring_state& st, read_reports& reports) {
    auto scalar = [&](auto& place, std::string_view close) {
        auto v = place;
        if (!read_number(src, v)) {  // skipped; the loop goes on with what follows
            report_unreadable_value();
            return;
        }
        place = v;
        ++reports.values_read;
        expect_value_close(src, close);
    };
    if (tok == "<mmi_cfd>") {
        scalar(st.current_filter, "</mmi_cfd>");
    } else if (tok == "<mmi_tm>") {
        // Any number is taken as it was written; every one but the
        // transmitter's receives.
        int mode = static_cast<int>(st.mode);
        scalar(mode, "</mmi_tm>");
        st.mode = static_cast<monitoring_mode>(mode);
    } else if (tok == "<mmi_acm>") {
        scalar(st.add_mode, "</mmi_acm>");
    } else if (tok == "<mmi_ni>") {
        scalar(st.network_id, "</mmi_ni>");
    } else if (tok == "<mmi_sf>") {
        scalar(st.send_period, "</mmi_sf>");
    } else if (tok == "<mmi_cmc>") {
        scalar(st.camera_min_count, "</mmi_cmc>");
    } else if (tok == "<mmi_mr>") {
        scalar(st.max_residual, "</mmi_mr>");
    } else if (tok == "<mmi_ts>") {
        int w = 0, h = 0;
        if (read_number(src, w) && read_number(src, h)) {
            st.table_width = w;
            st.table_height = h;
            ++reports.values_read;
            expect_value_close(src, "</mmi_ts>");
        } else {
            report_unreadable_value();
        }
    } else {
        return false;
    }
    return true;
}

template <typename Src>
state_read_result read_state_from(Src& src, monitoring_state& st, read_reports& reports) {
    auto start = src.tell();
    if (src.token() != "<mmi>") {
        src.seek(start);
        return state_read_result::not_state;
    }
    std::map<int, table_column_info> columns = std::move(st.columns);
    st = monitoring_state{};
    st.columns = std::move(columns);

    std::vector<int> columns_read;  // ids of the columns this state gave so far
    for (;;) {
        std::string_view tok = src.token();
        if (tok.empty()) {
            report_check("token == get_close_tag( TAG_MERROW_MONITORING_INTERFACE )",
                           monitoring_source_file, 2119);
            return state_read_result::incomplete;
        }
        if (tok == "</mmi>") break;
        if (tok.size() < 5 || tok[0] != '<') {
            ++reports.tokens_skipped;
            continue;
        }
        if (tok == "<mmi_cmd>") {
            read_state_device(src, st, reports);
        } else if (tok == "<mmi_tci_v2>") {
            read_state_column(src, st, reports, columns_read);
        } else if (tok == "<mmi_fd>") {
            read_state_group(src, st, reports);
        } else if (tok == "<mmi_active>") {
            read_state_active(src, st, reports);
        } else if (!read_state_setting(src, tok, st, reports)) {
            ++reports.tokens_skipped;
        }
    }
    return state_read_result::complete;
}

// Values out of range take their defaults; each that was stored otherwise
// is counted as refused (a size of 0 x 0 is the writer's "absent").
void validate(monitoring_state& st, read_reports& reports) {
    if (!std::isfinite(st.send_period) || st.send_period <= 0.0) {
        st.send_period = default_send_period;
        ++reports.values_refused;
    }
    if (!std::isfinite(st.camera_min_count)) st.camera_min_count = 3.0;
    if (!std::isfinite(st.max_residual)) st.max_residual = 0.015;
    if (st.table_width <= 0 || st.table_height <= 0 || st.table_width > max_table_extent ||
        st.table_height > max_table_extent) {
        if (st.table_width != 0 || st.table_height != 0) ++reports.values_refused;
        st.table_width = 0;
        st.table_height = 0;
    }
}

}  // namespace

state_read_result read_state(std::istream& is, monitoring_state& st) {
    read_reports reports;
    const state_read_result r = read_state(is, st, reports);
    log_state_reports(reports);
    return r;
}

state_read_result read_state(std::istream& is, monitoring_state& st, read_reports& reports) {
    if (!is.good() || !is.rdbuf()) return state_read_result::not_state;
    collecting_reports collect(reports);
    stream_source src{is.rdbuf(), {}};
    state_read_result r = read_state_from(src, st, reports);
    if (r == state_read_result::not_state) return r;
    validate(st, reports);
    if (r == state_read_result::incomplete) is.setstate(std::ios_base::eofbit | std::ios_base::failbit);
    else if (src.peek() == -1) is.setstate(std::ios_base::eofbit);
    return r;
}

void log_state_reports(const read_reports& reports) {
    for (const auto& check : reports.first) log_manager::instance()->add_message(read_reports::report_text(check),
                                                                               log_level_error, "");
    const std::size_t unreported = reports.count > reports.first.size() ? reports.count - reports.first.size() : 0;
    if (unreported == 0 && reports.groups_ignored == 0 && reports.columns_ignored == 0) return;
    // The sentences that apply, one per line; a read without a failed check
    // says nothing of checks and is a warning only (what was left out is
    // bounded by design, nothing was unreadable).
    std::vector<std::string> lines;
    if (reports.count > 0) {
        std::string first = "the stored state was read with " + std::to_string(reports.count) +
                            (reports.count == 1 ? " failed check" : " failed checks");
        if (unreported > 0) first += ", " + std::to_string(unreported) + " of them not reported one by one";
        lines.push_back(first + ".");
    }
    if (reports.groups_ignored > 0)
        lines.push_back(std::to_string(reports.groups_ignored) + " filter groups beyond the first " +
                        std::to_string(max_state_filter_groups) + " were ignored.");
    if (reports.columns_ignored > 0)
        lines.push_back(std::to_string(reports.columns_ignored) + " columns beyond " +
                        std::to_string(max_state_columns) + " were ignored.");
    std::string text = "Merrow Monitoring : ";
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\n") + lines[i];
    log_manager::instance()->add_message(text, reports.count > 0 ? log_level_error : log_level_warning, "");
}

}  // namespace kesh::trk
