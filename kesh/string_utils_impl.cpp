#include "kesh/string_utils.h"

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <regex>

#include "kesh/log.h"

namespace kesh {

// ---- paths ----

std::string join_path(const std::string& base, const std::string& name, const std::string& suffix) {
    if (base.empty()) return name + suffix;
    return remove_trailing_separators(base) + "/" + name + suffix;
}

std::string remove_trailing_separators(const std::string& path) {
    std::size_t end = path.size();
    while (end > 0 && (path[end - 1] == '/' || path[end - 1] == '\\')) --end;
    return path.substr(0, end);
}

std::int64_t find_last_path_separator(const std::string& path) {
    const std::size_t pos = path.find_last_of("/\\");
    return pos == std::string::npos ? -1 : static_cast<std::int64_t>(pos);
}

std::string get_directory_part(const std::string& path) {
    const std::int64_t pos = find_last_path_separator(path);
    return pos < 0 ? path : path.substr(0, static_cast<std::size_t>(pos));
}

std::string file_name_of_path(const std::string& path, bool keep_extension) {
    // The file name is taken first, so a dot in a folder name does not count.
    const std::int64_t pos = find_last_path_separator(path);
    const std::string name = pos < 0 ? path : path.substr(static_cast<std::size_t>(pos) + 1);
    return keep_extension ? name : remove_extension(name);
}

std::string remove_extension(const std::string& name) {
    const std::size_t pos = name.rfind('.');
    return pos == std::string::npos ? name : name.substr(0, pos);
}

std::string convert_path_separators(const std::string& path, bool to_backslash) {
    std::string out = path;
    for (char& c : out) {
        if (to_backslash && c == '/') c = '\\';
        if (!to_backslash && c == '\\') c = '/';
    }
    return out;
}

std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> components;
    if (path.empty()) return components;
    const std::string normal = convert_path_separators(path, false);
    if (normal[0] == '/') components.emplace_back("/");
    for (auto& piece : split_string(normal, '/', false)) components.push_back(std::move(piece));
    return components;
}

// ---- text ----

void split_string_impl(const std::string& text, char delimiter, bool keep_delimiter,
                       std::vector<std::string>& pieces) {
    std::string current;
    for (char c : text) {
        if (c != delimiter) {
            current += c;
            continue;
        }
        if (keep_delimiter) current += c;
        if (!current.empty()) pieces.push_back(std::move(current));
        current.clear();
    }
    if (!current.empty()) pieces.push_back(std::move(current));
}

std::vector<std::string> split_string(const std::string& text, char delimiter, bool keep_delimiter) {
    std::vector<std::string> pieces;
    split_string_impl(text, delimiter, keep_delimiter, pieces);
    return pieces;
}

bool read_text_line(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

std::string drop_trailing_cr(const std::string& line) {
    if (!line.empty() && line.back() == '\r') return line.substr(0, line.size() - 1);
    return line;
}

std::string escape_control_characters(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '\\') {
            out += "\\\\";
        } else if (b < 0x20 || b == 0x7f) {
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string to_lower(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string format_string_v(const char* format, va_list args) {
    if (format == nullptr) return {};
    char small[128] = {};
    // vsnprintf consumes the argument list; the second pass needs its own copy.
    va_list first;
    va_copy(first, args);
    int req_size = std::vsnprintf(small, sizeof(small), format, first);
    va_end(first);
    if (req_size < 0) req_size = -1;
    if (req_size < static_cast<int>(sizeof(small))) return std::string(small);

    std::vector<char> large(static_cast<std::size_t>(req_size) + 1, '\0');
    va_list second;
    va_copy(second, args);
    const int req_size2 = std::vsnprintf(large.data(), large.size(), format, second);
    va_end(second);
    assert_handler(req_size2 <= req_size, "req_size2 <= req_size", "kesh/string_utils", __LINE__, nullptr);
    return std::string(large.data());
}

namespace {

// write_fixed for `decimals` (scale = 10^decimals) when the value in units
// of the last decimal lies below 2^52; null, having written nothing, when it
// does not (or is NaN).
template <int decimals, std::uint64_t scale>
char* write_fixed_units(char* out, char* end, double value) {
    const double magnitude = std::fabs(value);
    const double p = magnitude * static_cast<double>(scale);
    if (!(p < 4503599627370496.0)) return nullptr;
    // The exact value times 10^decimals is p + error (fma gives the
    // product's rounding error exactly). Below 2^52 p's fraction and a half
    // are exact, and p rounds to a whole number as the exact product does,
    // except at a half, where the error (or, without one, evenness) decides.
    auto q = static_cast<std::uint64_t>(p);
    const double fraction = p - static_cast<double>(q);
    if (fraction > 0.5) {
        ++q;
    } else if (fraction == 0.5) {
        const double error = std::fma(magnitude, static_cast<double>(scale), -p);
        if (error > 0.0 || (error == 0.0 && (q & 1) != 0)) ++q;
    }
    std::uint64_t integral = q / scale;
    std::uint64_t decimal = q % scale;
    // Sign, up to 16 digits, the point and the decimals.
    char digits[24];
    char* const last = digits + sizeof digits;
    char* at = last;
    for (int k = 0; k < decimals; ++k) {
        *--at = static_cast<char>('0' + decimal % 10);
        decimal /= 10;
    }
    if (decimals > 0) *--at = '.';
    do {
        *--at = static_cast<char>('0' + integral % 10);
        integral /= 10;
    } while (integral != 0);
    if (std::signbit(value)) *--at = '-';
    const auto length = static_cast<std::size_t>(last - at);
    if (static_cast<std::size_t>(end - out) < length) return out;
    std::memcpy(out, at, length);
    return out + length;
}

}  // namespace

char* write_fixed(char* out, char* end, double value, int decimals) {
    // Each count of decimals with its own constant scale.
    char* written = nullptr;
    switch (decimals) {
        case 0: written = write_fixed_units<0, 1>(out, end, value); break;
        case 1: written = write_fixed_units<1, 10>(out, end, value); break;
        case 2: written = write_fixed_units<2, 100>(out, end, value); break;
        case 3: written = write_fixed_units<3, 1000>(out, end, value); break;
        case 4: written = write_fixed_units<4, 10000>(out, end, value); break;
        default: break;
    }
    if (written != nullptr) return written;
    if (decimals < 0) decimals = 0;
    const std::to_chars_result result = std::to_chars(out, end, value, std::chars_format::fixed, decimals);
    return result.ec == std::errc{} ? result.ptr : out;
}

std::string format_string(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = format_string_v(format, args);
    va_end(args);
    return text;
}

// ---- code pages ----

namespace {

// U+20AC ... for 0x80..0x9F; 0 marks the five unassigned bytes.
constexpr std::uint16_t cp1252_high[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::uint32_t cp1252_to_unicode(std::uint32_t byte_value) {
    if (byte_value >= 0x80 && byte_value <= 0x9F) {
        const std::uint16_t mapped = cp1252_high[byte_value - 0x80];
        return mapped != 0 ? mapped : byte_value;
    }
    return byte_value;
}

namespace {

// Windows-1252 byte of a code point, or -1 when the code page has none.
int cp1252_byte(std::uint32_t code_point) {
    if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) return static_cast<int>(code_point);
    for (std::uint32_t i = 0; i < 32; ++i) {
        const std::uint32_t mapped = cp1252_high[i] != 0 ? cp1252_high[i] : 0x80 + i;
        if (mapped == code_point) return static_cast<int>(0x80 + i);
    }
    return -1;
}

}  // namespace

char unicode_to_cp1252(std::uint32_t code_point) {
    const int byte = cp1252_byte(code_point);
    return byte < 0 ? '?' : static_cast<char>(byte);
}

std::wstring ansi_to_wide(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    for (unsigned char c : text) out += static_cast<wchar_t>(cp1252_to_unicode(c));
    return out;
}

std::string wide_to_ansi(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t cp = static_cast<std::uint32_t>(text[i]);
        // A UTF-16 surrogate pair (as a 16-bit wchar_t would hold it) is one
        // character, which Windows-1252 cannot show.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
            const std::uint32_t low = static_cast<std::uint32_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) ++i;
            out += '?';
            continue;
        }
        out += unicode_to_cp1252(cp);
    }
    return out;
}

std::string cp1252_to_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) append_utf8(out, cp1252_to_unicode(c));
    return out;
}

std::string utf8_to_cp1252(std::string_view text, char replacement) {
    std::string out;
    out.reserve(text.size());
    const auto bad = [&out, replacement] {
        if (replacement != 0) out += replacement;
    };
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = 0;
        std::size_t extra = 0;
        std::uint32_t minimum = 0;
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F;
            extra = 1;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F;
            extra = 2;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07;
            extra = 3;
            minimum = 0x10000;
        } else {
            bad();
            ++i;
            continue;
        }
        std::size_t j = 1;
        for (; j <= extra && i + j < n; ++j) {
            const unsigned char c = static_cast<unsigned char>(text[i + j]);
            if ((c & 0xC0) != 0x80) break;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (j <= extra) {  // truncated or broken sequence
            bad();
            i += j;
            continue;
        }
        i += extra + 1;
        const int byte = (cp < minimum || cp > 0x10FFFF) ? -1 : cp1252_byte(cp);
        if (byte < 0)
            bad();
        else
            out += static_cast<char>(byte);
    }
    return out;
}

// ---- system errors ----

std::string win32_error_text(int error_code) {
    char buffer[256] = {};
    // GNU strerror_r may return a static text instead of filling the buffer.
    const char* text = strerror_r(error_code, buffer, sizeof(buffer));
    std::string result = format_string("err=%d (0x%X) ", error_code, static_cast<unsigned>(error_code));
    if (text != nullptr) result += text;
    if (!result.empty() && result.back() == '\n') result.pop_back();
    return result;
}

std::string last_error_text() {
    return win32_error_text(errno);
}

// ---- regular expressions ----

namespace {

// The standard library's default matcher recurses once per character of the
// text, so a long text (a large paste into a checked field) overflows the
// stack. Its polynomial matcher walks the text in a loop and gives the same
// answer to regex_match; only patterns with back-references need the
// recursive one.
std::regex compile_for_match(const std::string& pattern) {
#if defined(__GLIBCXX__)
    try {
        return std::regex(pattern, std::regex::ECMAScript | std::regex_constants::__polynomial);
    } catch (const std::regex_error& e) {
        if (e.code() != std::regex_constants::error_complexity) throw;
    }
#endif
    return std::regex(pattern, std::regex::ECMAScript);
}

}  // namespace

bool validate_regex(const std::string& text, const std::string& pattern) {
    if (pattern.empty()) return true;
    try {
        const std::regex expression = compile_for_match(pattern);
        return std::regex_match(text, expression);
    } catch (const std::exception& e) {
        const std::string message = std::string("Exception in validate_regex() - ") + e.what();
        assert_handler(false, "regex pattern is valid", "kesh/string_utils", __LINE__, message.c_str());
        return false;
    }
}

// ---- Base64 ----

namespace {

bool is_base64_alphabet(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '-' || c == '_';
}

bool is_space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Our own failure code for input that the filter would silently cut short.
constexpr std::int32_t base64_invalid_input = -1;

crypto_result invalid_input(const char* what) {
    return crypto_result{base64_invalid_input, std::string("base64_decode_buffer : ") + what};
}

}  // namespace

std::string base64_normalize(const std::string& input) {
    std::size_t end = input.size();
    while (end > 0 && is_space(static_cast<unsigned char>(input[end - 1]))) --end;
    std::string out;
    out.reserve(input.size() + 2);
    std::size_t symbols = 0;  // alphabet characters and "=", not line breaks
    for (std::size_t i = 0; i < end; ++i) {
        char c = input[i];
        if (c == '-') c = '+';
        if (c == '_') c = '/';
        if (is_base64_alphabet(static_cast<unsigned char>(c)) || c == '=') ++symbols;
        out += c;
    }
    if (symbols % 4 == 2) out += "==";
    if (symbols % 4 == 3) out += "=";
    out.append(input, end, std::string::npos);
    return out;
}

crypto_result crypto_result_from_error(unsigned long code) {
    char buffer[256] = {};
    ERR_error_string_n(code, buffer, sizeof(buffer));
    return crypto_result{static_cast<std::int32_t>(code), std::string(buffer)};
}

crypto_result base64_decode_buffer(const std::string& input, std::string& output, bool has_lines) {
    if (input.empty()) return {};

    // The filter skips what it does not understand and stops early without
    // an error, so the input is checked here: alphabet, "=" only at the end,
    // whitespace only where lines may break.
    std::size_t data = 0;
    std::size_t padding = 0;
    for (unsigned char c : input) {
        if (is_base64_alphabet(c)) {
            if (padding != 0) return invalid_input("data after padding");
            ++data;
        } else if (c == '=') {
            ++padding;
        } else if (is_space(c)) {
            continue;
        } else {
            return invalid_input("invalid character");
        }
    }
    // Judged as the filter will see it: base64_normalize completes the
    // padding of a count that leaves 2 or 3 over ("QQ=" becomes "QQ==").
    const std::size_t symbols = data + padding;
    if (symbols % 4 == 2) padding += 2;
    if (symbols % 4 == 3) padding += 1;
    if (padding > 2 || (data + padding) % 4 != 0 || (padding != 0 && data % 4 + padding != 4))
        return invalid_input("invalid length");
    const std::size_t expected = data / 4 * 3 + (data % 4 == 2 ? 1 : data % 4 == 3 ? 2 : 0);

    // Line breaks are taken out here and the filter decodes one line: in its
    // line mode it cuts long lines short and waits for a final line break.
    std::string text = base64_normalize(input);
    std::size_t end = text.size();
    while (end > 0 && is_space(static_cast<unsigned char>(text[end - 1]))) --end;
    text.resize(end);
    if (has_lines) {
        std::erase_if(text, [](char c) { return is_space(static_cast<unsigned char>(c)); });
    } else {
        for (char c : text)
            if (is_space(static_cast<unsigned char>(c))) return invalid_input("line break in single-line input");
    }
    if (text.empty()) {
        output.clear();
        return {};
    }

    // The memory source takes an int length (a negative one means strlen).
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return invalid_input("input too long");

    ERR_clear_error();
    BIO* source = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    if (source == nullptr) return crypto_result_from_error(ERR_get_error());
    BIO_set_mem_eof_return(source, 0);
    BIO* filter = BIO_new(BIO_f_base64());
    if (filter == nullptr) {
        BIO_free(source);
        return crypto_result_from_error(ERR_get_error());
    }
    BIO_set_flags(filter, BIO_FLAGS_BASE64_NO_NL);
    BIO* chain = BIO_push(filter, source);

    std::string decoded;
    decoded.reserve(expected + 4096);
    bool read_error = false;
    for (;;) {
        // Every read is bounded by the free space it writes into.
        const std::size_t before = decoded.size();
        const std::size_t chunk = before == 0 ? 1024 : 4096;
        decoded.resize(before + chunk);
        const int n = BIO_read(chain, decoded.data() + before, static_cast<int>(chunk));
        if (n <= 0) {
            decoded.resize(before);
            if (n < 0 && !BIO_should_retry(chain)) read_error = true;
            break;
        }
        decoded.resize(before + static_cast<std::size_t>(n));
    }
    BIO_free_all(chain);

    output = std::move(decoded);
    if (read_error) {
        const unsigned long code = ERR_get_error();
        if (code != 0) return crypto_result_from_error(code);
        return invalid_input("decoding failed");
    }
    if (output.size() != expected) return invalid_input("decoding stopped early");
    return {};
}

crypto_result base64_decode_buffer(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output,
                                   bool has_lines) {
    std::string out(output.begin(), output.end());
    const crypto_result result =
        base64_decode_buffer(std::string(input.begin(), input.end()), out, has_lines);
    output.assign(out.begin(), out.end());
    return result;
}

std::string base64_decode(const std::string& text) {
    std::string out;
    base64_decode_buffer(text, out, true);
    return out;
}

}  // namespace kesh
