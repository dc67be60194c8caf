/*
 * Text helpers are held to exact results here: paths, splitting, escaping, formatting, code page
 * conversion, error texts, regex checks and Base64. Most tests compare literal inputs with literal
 * outputs. Where literals would not be enough, another implementation is the reference: snprintf
 * for write_fixed, and OpenSSL's encoder for the Base64 decoder. The helpers encode, break_lines
 * and sample_bytes build the decoder's input, and an assert_recorder counts the asserts raised by
 * a bad pattern.
 */
#include "kesh/string_utils.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>

#include <openssl/evp.h>

#include "kesh/assert_recorder.h"

namespace kesh {
namespace {

TEST(string_utils_test, path_helpers) {
    // A slash is added only when the folder is not empty and does not end in a separator of either
    // kind; separators already there are kept as they are.
    EXPECT_EQ(join_path("C:\\logs\\", "log", ".txt"), "C:\\logs/log.txt");
    EXPECT_EQ(join_path("./logs/", "log", ".txt"), "./logs/log.txt");
    EXPECT_EQ(join_path("", "log", ".txt"), "log.txt");
    EXPECT_EQ(join_path("a", "b"), "a/b");

    EXPECT_EQ(remove_trailing_separators("C:/data//"), "C:/data");
    EXPECT_EQ(remove_trailing_separators("a\\/\\"), "a");
    // A path made only of separators ends up empty, so a root folder does not survive this call.
    EXPECT_EQ(remove_trailing_separators("//"), "");

    // The index is that of the last separator of either kind, here the backslash at 3 after the
    // slash at 1; -1 means there is none.
    EXPECT_EQ(find_last_path_separator("a/b\\c.png"), 3);
    EXPECT_EQ(find_last_path_separator("a\\b/c"), 3);
    EXPECT_EQ(find_last_path_separator(""), -1);
    EXPECT_EQ(find_last_path_separator("c.png"), -1);

    EXPECT_EQ(get_directory_part("a/b\\c.png"), "a/b");
    // Without a separator the whole input comes back, not an empty folder.
    EXPECT_EQ(get_directory_part("c.png"), "c.png");

    EXPECT_EQ(file_name_of_path("skin/buttons/ok.png"), "ok");
    EXPECT_EQ(file_name_of_path("skin/buttons/ok.png", true), "ok.png");
    EXPECT_EQ(file_name_of_path("my.skins/readme"), "readme");  // the folder's dot does not count
    EXPECT_EQ(file_name_of_path("ok.png"), "ok");

    EXPECT_EQ(remove_extension("archive.tar.gz"), "archive.tar");
    // Everything from the last dot on is cut, even when that dot is the first character.
    EXPECT_EQ(remove_extension(".hidden"), "");
    EXPECT_EQ(remove_extension("none"), "none");

    EXPECT_EQ(convert_path_separators("a/b\\c", true), "a\\b\\c");
    EXPECT_EQ(convert_path_separators("a/b\\c", false), "a/b/c");
}

TEST(string_utils_test, split_path_drops_empty_components) {
    using list = std::vector<std::string>;
    EXPECT_EQ(split_path(""), list{});
    // A leading separator becomes a component of its own, written as a slash whichever kind it
    // was. A leading run counts once, so the two backslashes before server give one slash.
    EXPECT_EQ(split_path("/a/b"), (list{"/", "a", "b"}));
    EXPECT_EQ(split_path("a\\b\\"), (list{"a", "b"}));
    EXPECT_EQ(split_path("a//b"), (list{"a", "b"}));
    EXPECT_EQ(split_path("\\\\server\\share"), (list{"/", "server", "share"}));
}

TEST(string_utils_test, split_string_never_yields_empty_pieces) {
    using list = std::vector<std::string>;
    EXPECT_EQ(split_string("a,b,", ',', false), (list{"a", "b"}));
    EXPECT_EQ(split_string("a,,b", ',', false), (list{"a", "b"}));
    EXPECT_EQ(split_string("", ',', false), list{});
    EXPECT_EQ(split_string(",,,", ',', false), list{});
    // With the last argument true each piece keeps its separator at the end. A lone comma is then
    // a piece that is not empty, so two commas give two pieces where false gives none.
    EXPECT_EQ(split_string("a,b", ',', true), (list{"a,", "b"}));
    EXPECT_EQ(split_string(",,", ',', true), (list{",", ","}));
}

TEST(string_utils_test, escape_control_characters_leaves_no_terminal_control) {
    // The backslash is doubled so that a literal \x1b in the input cannot be confused with an
    // escaped control byte. The case with a NUL passes its length, since a string built from the
    // bare literal would end at the NUL.
    const std::pair<std::string, std::string> cases[] = {
        {"Unit 7", "Unit 7"},
        {"", ""},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},          // window title
        {"a\x1b[2Jb", "a\\x1b[2Jb"},                           // clear screen
        {"line\nnext\r\t", "line\\x0anext\\x0d\\x09"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"caf\xe9 \xc3\xa9 \xa0", "caf\xe9 \xc3\xa9 \xa0"},  // Windows-1252 and UTF-8 letters stay
        // Windows-1252 characters at 0x80 to 0x9f stay: euro, quotes, dash, trade mark.
        {"5 \x80, \x91quoted\x92 \x96 \x99", "5 \x80, \x91quoted\x92 \x96 \x99"},
        {"back\\slash", "back\\\\slash"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(escape_control_characters(in), want) << in;
    for (int b = 0; b < 256; ++b) {
        const std::string out = escape_control_characters(std::string(1, static_cast<char>(b)));
        for (const char c : out) {
            // Where char is signed, bytes from 0x80 up are negative and would wrongly count as
            // below 0x20.
            const auto u = static_cast<unsigned char>(c);
            EXPECT_FALSE(u < 0x20 || u == 0x7f) << b;
        }
        // Only the controls change.
        if (b >= 0x20 && b != 0x7f && b != '\\') {
            EXPECT_EQ(out, std::string(1, static_cast<char>(b))) << b;
        }
    }
}

TEST(string_utils_test, to_lower_changes_only_ascii_letters) {
    // In Windows-1252 these two bytes are the upper and lower case of one letter, and both must
    // stay as they are.
    EXPECT_EQ(to_lower("AbC-Z\xC4\xE4"), "abc-z\xC4\xE4");
}

TEST(string_utils_test, format_string_short_and_long_results) {
    EXPECT_EQ(format_string("%d-%s", 42, "x"), "42-x");
    // With its closing NUL, a text of 127 characters just fills 128 bytes and one of 128 does not
    // fit, so the pair tests both sides of that size.
    const std::string s127(127, 'a');
    const std::string s128(128, 'b');
    EXPECT_EQ(format_string("%s", s127.c_str()), s127);
    EXPECT_EQ(format_string("%s", s128.c_str()), s128);
    // The second pass of a long result must see the arguments again, not a
    // used-up list.
    const std::string long_text = format_string("%s|%d|%s|%.2f", s128.c_str(), 7, "tail", 2.5);
    EXPECT_EQ(long_text, s128 + "|7|tail|2.50");
    const std::string big(100000, 'c');
    EXPECT_EQ(format_string("<%s>", big.c_str()), "<" + big + ">");
}

// write_fixed writes what printf's "%.*f" does: exact halves (0.125, 2.5)
// go to the even digit, values just off a half (0.005 is a little more, 1.005
// a little less) go the way their exact value lies, negative values keep
// their sign down to "-0.00", and the values past the whole-number range
// (large ones, NaN, infinities, many decimals) still match.
TEST(string_utils_test, write_fixed_writes_what_printf_does) {
    // The reference text. The longest value below, max() with six decimals, takes 309 digits, a
    // point, six decimals and a NUL, 317 bytes in all; a smaller fixed_text_room would make
    // snprintf cut it short.
    const auto printf_text = [](double v, int decimals) {
        char buffer[fixed_text_room];
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
        return std::string(buffer);
    };
    // write_fixed returns the end of what it wrote, so the string is built from the two pointers
    // and needs no closing NUL.
    const auto fixed_text = [](double v, int decimals) {
        char buffer[fixed_text_room];
        return std::string(buffer, write_fixed(buffer, buffer + sizeof buffer, v, decimals));
    };
    // Some values carry into the whole part: 0.99999 with two decimals becomes 1.00.
    // 4503599627370495.5 is the last double with a fraction, as from 2 to the power of 52 on,
    // doubles are whole numbers.
    const std::vector<double> values = {0.0, -0.0, 0.125, 0.375, 2.5, 3.5, -2.5, 0.5, 1.5, 0.005, 1.005, 0.045,
                                        -0.001, -0.004, 999.995, 0.99999, 9.5, 99.5, 5000.0, 5099.0, 0.0001 * 199,
                                        1e-300, 5e-324, 4503599627370495.5, 4503599627370496.0, 450359962737049.5,
                                        45035996273704.95, 1e15, 1e17, 1e300, -1e300, std::numeric_limits<double>::max(),
                                        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::quiet_NaN()};
    for (const double v : values) {
        for (int decimals = 0; decimals <= 6; ++decimals) {
            // Comparing texts rather than numbers lets NaN match itself and tells -0.0 from 0.0.
            EXPECT_EQ(fixed_text(v, decimals), printf_text(v, decimals)) << v << " with " << decimals;
        }
    }
    // Every half and near-half of a few units in the last place, and
    // values of every magnitude from random bits.
    std::mt19937_64 random(54);
    int compared = 0;
    for (int decimals = 0; decimals <= 4; ++decimals) {
        const double unit = std::pow(10.0, -decimals);
        for (int k = 0; k < 20000; ++k) {
            // A whole number plus one half, scaled to the last decimal, lies at or next to a
            // rounding tie: with two decimals, 12 gives about 0.125. The neighbouring doubles on
            // both sides must round by their own exact value, and the negated one checks the sign.
            const double half = (static_cast<double>(random() % 2000000) + 0.5) * unit;
            for (const double v : {half, std::nextafter(half, 0.0), std::nextafter(half, 1e300), -half}) {
                // ASSERT stops at the first difference; EXPECT could print hundreds of thousands
                // of them.
                ASSERT_EQ(fixed_text(v, decimals), printf_text(v, decimals)) << v << " with " << decimals;
                ++compared;
            }
            double any = 0.0;
            // Any bit pattern is a valid input, so this also reaches subnormals, infinities and
            // NaN. memcpy is the well-defined way to read the bits as a double.
            const std::uint64_t bits = random();
            std::memcpy(&any, &bits, sizeof any);
            ASSERT_EQ(fixed_text(any, decimals), printf_text(any, decimals)) << any << " with " << decimals;
        }
    }
    EXPECT_GT(compared, 0);
    // Too little room writes nothing.
    char small[3];
    // 12.50 needs five characters and there are three; getting the start pointer back means that
    // nothing was written.
    EXPECT_EQ(write_fixed(small, small + sizeof small, 12.5, 2), small);
}

TEST(string_utils_test, text_lines_drop_one_trailing_carriage_return) {
    std::istringstream in("one\r\ntwo\r\r\nthree\n\r\nlast");
    std::vector<std::string> lines;
    std::string line;
    while (read_text_line(in, line)) lines.push_back(line);
    // Only one carriage return goes per line, so the second line keeps its other one. A line
    // holding just a carriage return becomes empty but still counts, and the last line is returned
    // without a newline after it.
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two\r", "three", "", "last"}));
    EXPECT_EQ(drop_trailing_cr("x\r"), "x");
    EXPECT_EQ(drop_trailing_cr("x"), "x");
}

// Bytes such as 0x81 and 0x9D have no character in Windows-1252 and map to themselves. A value
// above 0xFF, such as 0x300, also passes through unchanged.
TEST(string_utils_test, cp1252_code_points) {
    struct {
        std::uint32_t byte;
        std::uint32_t code_point;
    } cases[] = {
        {0x41, 0x41},     {0x80, 0x20AC}, {0x81, 0x81},     {0x8A, 0x0160}, {0x8D, 0x8D},   {0x8F, 0x8F},
        {0x90, 0x90},     {0x93, 0x201C}, {0x99, 0x2122},   {0x9D, 0x9D},   {0x9F, 0x0178}, {0xA0, 0xA0},
        {0xE9, 0xE9},     {0xFF, 0xFF},   {0x300, 0x300},
    };
    for (const auto& c : cases) EXPECT_EQ(cp1252_to_unicode(c.byte), c.code_point) << std::hex << c.byte;
}

TEST(string_utils_test, code_page_round_trips) {
    std::string all;
    // Starts at 1, so NUL is not covered. The round trip holds only if each byte gets a code point
    // of its own and both directions agree on the undefined ones.
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(wide_to_ansi(ansi_to_wide(all)), all);
    EXPECT_EQ(utf8_to_cp1252(cp1252_to_utf8(all)), all);

    EXPECT_EQ(cp1252_to_utf8("\x80 \xE9"), "\xE2\x82\xAC \xC3\xA9");
    EXPECT_EQ(ansi_to_wide("\x80"), std::wstring(1, wchar_t(0x20AC)));
    EXPECT_EQ(wide_to_ansi(std::wstring(1, wchar_t(0x4E2D))), "?");  // no Windows-1252 byte
}

TEST(string_utils_test, utf8_to_cp1252_replaces_what_it_cannot_show) {
    // One question mark stands for a whole bad or unmappable sequence, whatever its length in
    // bytes. A byte that breaks a sequence is not swallowed: the parenthesis after 0xC3 is still
    // written.
    struct {
        const char* utf8;
        const char* cp1252;
    } cases[] = {
        {"\xE4\xB8\xAD", "?"},          // CJK
        {"\xF0\x9F\x98\x80x", "?x"},    // emoji
        {"\xC3", "?"},                  // cut short
        {"\xC3(", "?("},                // broken continuation
        {"\xC0\x80", "?"},              // overlong NUL
        {"\xFF", "?"},
        {"\xE2\x82\xAC", "\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_to_cp1252(c.utf8), c.cp1252);
}

TEST(string_utils_test, utf8_and_cp1252_convert_both_ways) {
    struct text_case {
        std::string utf8;
        std::string cp1252;
    };
    const text_case round_trips[] = {
        {"plain a\r\nb", "plain a\r\nb"},
        {"caf\xC3\xA9 \xC3\xBF", "caf\xE9 \xFF"},
        {"\xE2\x82\xAC \xE2\x80\x9C\xE2\x80\x9D \xC5\x92 \xE2\x84\xA2", "\x80 \x93\x94 \x8C \x99"},
        {"\xC2\x81", "\x81"},  // a byte the code page leaves undefined stands for itself
        {"", ""},
    };
    for (const auto& c : round_trips) {
        EXPECT_EQ(utf8_to_cp1252(c.utf8), c.cp1252);
        EXPECT_EQ(cp1252_to_utf8(c.cp1252), c.utf8);
    }
    // Characters the code page lacks, and broken sequences.
    EXPECT_EQ(utf8_to_cp1252("a\xE4\xB8\xAD" "b"), "a?b");
    // A replacement of 0 drops the character instead of writing a NUL. The literal is split
    // because b is a hex digit and would otherwise join the escape before it.
    EXPECT_EQ(utf8_to_cp1252("a\xE4\xB8\xAD" "b", 0), "ab");
    EXPECT_EQ(utf8_to_cp1252("\xF0\x9F\x98\x80"), "?");
    EXPECT_EQ(utf8_to_cp1252("x\xC3"), "x?");
    EXPECT_EQ(utf8_to_cp1252("\xFFy"), "?y");
    // Two good bytes of a three-byte sequence count as one broken character, and the z that cuts
    // them short is kept.
    EXPECT_EQ(utf8_to_cp1252("\xE2\x82z"), "?z");
}

TEST(string_utils_test, error_texts_keep_the_prefix_layout) {
    // rfind from position 0 matches only at the start, so this is a prefix check. The number
    // appears in decimal and then in upper-case hex without leading zeros.
    EXPECT_EQ(win32_error_text(5).rfind("err=5 (0x5) ", 0), 0u);
    // Comparing lengths shows that a message follows the prefix without fixing its wording.
    EXPECT_GT(win32_error_text(ENOENT).size(), std::string("err=2 (0x2) ").size());
    EXPECT_EQ(win32_error_text(255).rfind("err=255 (0xFF) ", 0), 0u);
    EXPECT_NE(win32_error_text(5).back(), '\n');
    // Set directly before the call, because many library functions may change errno.
    errno = EACCES;
    EXPECT_EQ(last_error_text(), win32_error_text(EACCES));
}

TEST(string_utils_test, validate_regex_matches_whole_text_and_reports_bad_patterns) {
    test::assert_recorder asserts;
    // An empty pattern accepts any text. A text that merely does not match gives false without an
    // assert, which is why the count stays 0 below.
    EXPECT_TRUE(validate_regex("anything at all", ""));
    EXPECT_TRUE(validate_regex("123", "[0-9]+"));
    EXPECT_FALSE(validate_regex("12a", "[0-9]+"));
    EXPECT_FALSE(validate_regex("x123", "[0-9]+"));  // whole text, not a search
    EXPECT_EQ(asserts.count(), 0);

    // Back-references still work.
    EXPECT_TRUE(validate_regex("abab", "(ab)\\1"));
    EXPECT_FALSE(validate_regex("abba", "(ab)\\1"));
    EXPECT_TRUE(validate_regex("x1y", "(?=.*[0-9])[a-z0-9]+"));
    EXPECT_EQ(asserts.count(), 0);

    // Starts as true so that a call that throws, and so never assigns, also fails the next check.
    bool result = true;
    EXPECT_NO_THROW(result = validate_regex("abc", "(abc"));
    EXPECT_FALSE(result);
    EXPECT_EQ(asserts.count("Msg: Exception in validate_regex() - "), 1);
}

TEST(string_utils_test, validate_regex_of_a_long_text_does_not_exhaust_the_stack) {
    // A large paste into a checked field: the match must not recurse once per
    // character.
    const std::string digits(300000, '7');
    EXPECT_TRUE(validate_regex(digits, "[0-9]+"));
    // A repeated group with a choice inside is harder than a repeated character class, since each
    // of the 300000 rounds has alternatives to remember.
    EXPECT_TRUE(validate_regex(digits, "(7|8)*"));
    // The mismatch comes at the very last character, so the failing path is tried at full length
    // too.
    EXPECT_FALSE(validate_regex(digits + "x", "[0-9]+"));
}

// ---- Base64 ----

std::string encode(const std::string& bytes) {
    // Every three bytes, or part of three, become four characters, and one more is for the NUL
    // that EVP_EncodeBlock writes: 4 bytes need 8 + 1. The returned length leaves the NUL out, and
    // the resize drops it.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Puts eol after every piece, the last one included; an empty text stays empty. The width must not
// be 0, or the loop would never advance.
std::string break_lines(const std::string& text, std::size_t width, const char* eol) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += width) out += text.substr(i, width) + eol;
    return out;
}

// Repeatable bytes that look mixed: 7, 138, 13 and so on. As 131 is odd, any 256 in a row hold
// every byte value once, including NUL and those above 0x7F.
std::string sample_bytes(std::size_t n) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i) bytes += static_cast<char>((i * 131 + 7) & 0xFF);
    return bytes;
}

TEST(string_utils_test, base64_normalize_pads_and_maps_the_url_alphabet) {
    // Padding fills the text up to a multiple of four: 10 characters get two signs, 11 get one, 12
    // none. It goes before any closing line breaks, not after them.
    EXPECT_EQ(base64_normalize("0123456789"), "0123456789==");
    EXPECT_EQ(base64_normalize("0123456789a"), "0123456789a=");
    EXPECT_EQ(base64_normalize("0123456789ab"), "0123456789ab");
    EXPECT_EQ(base64_normalize("a-b_"), "a+b/");
    EXPECT_EQ(base64_normalize("QUJD\nRA\n\n"), "QUJD\nRA==\n\n");
    // Inner line breaks are not counted as characters of the text.
    EXPECT_EQ(base64_normalize("QUJD\nREVG\n"), "QUJD\nREVG\n");
}

TEST(string_utils_test, base64_decodes_large_and_line_broken_input) {
    // Sizes 1, 2 and 3 give two, one and no padding signs. 767 and 768 bytes both encode to 1024
    // characters, with and without padding, and the larger ones need many times that.
    for (std::size_t size : {1u, 2u, 3u, 767u, 768u, 1024u, 1025u, 3000u, 4096u, 5000u, 20000u}) {
        const std::string bytes = sample_bytes(size);
        const std::string text = encode(bytes);
        // Text without line breaks must decode the same whether or not breaks are allowed.
        for (bool lines : {false, true}) {
            std::string out;
            const crypto_result r = base64_decode_buffer(text, out, lines);
            EXPECT_EQ(r.code, 0) << size << " " << r.message;
            EXPECT_EQ(out, bytes) << size;
        }
        for (const char* eol : {"\n", "\r\n"}) {
            std::string out;
            const crypto_result r = base64_decode_buffer(break_lines(text, 64, eol), out, true);
            EXPECT_EQ(r.code, 0) << size << " " << r.message;
            EXPECT_EQ(out, bytes) << size;
        }
        EXPECT_EQ(base64_decode(break_lines(text, 76, "\n")), bytes) << size;
    }
}

TEST(string_utils_test, base64_accepts_missing_padding_and_url_alphabet) {
    EXPECT_EQ(base64_decode("QQ"), "A");
    EXPECT_EQ(base64_decode("QUI"), "AB");
    EXPECT_EQ(base64_decode("QUJD"), "ABC");
    EXPECT_EQ(base64_decode("QUJD\nRA\n"), "ABCD");
    // Padding that is only partly there is completed like missing padding.
    for (const char* text : {"QQ=", "QQ=\n", "QUJDRA=\n"}) {
        std::string out;
        const crypto_result r = base64_decode_buffer(text, out, true);
        EXPECT_EQ(r.code, 0) << text << " " << r.message;
        // The inputs of 3 and 4 characters hold one byte of data; the one of 8 holds four.
        EXPECT_EQ(out, std::string(text).size() < 6 ? "A" : "ABCD") << text;
    }
    EXPECT_EQ(base64_decode("-_-_"), base64_decode("+/+/"));
    // Makes sure the comparison above was not between two empty results: four characters carry
    // three bytes.
    EXPECT_EQ(base64_decode("+/+/").size(), 3u);
}

TEST(string_utils_test, base64_failures_are_visible) {
    // A single Q holds only 6 bits, less than a byte, so no padding can complete it. Data after
    // padding and padding beyond a full group are refused, and a line break fails when lines is
    // false.
    struct {
        const char* input;
        bool lines;
    } cases[] = {
        {"!!!!", true}, {"QQ=Q", true}, {"Q", true}, {"QUJD\nRA==", false}, {"QQ===", true}, {"QU JD", false},
        {"QUJD=", true}, {"Q=", true}, {"QUJD==", true},
    };
    for (const auto& c : cases) {
        std::string out;
        const crypto_result r = base64_decode_buffer(c.input, out, c.lines);
        EXPECT_NE(r.code, 0) << c.input;
        EXPECT_FALSE(r.message.empty()) << c.input;
        EXPECT_FALSE(r.ok());
    }
    // Empty input is a success that leaves the output as it was, so a caller cannot count on it
    // being cleared.
    std::string untouched = "keep";
    EXPECT_EQ(base64_decode_buffer("", untouched, true).code, 0);
    EXPECT_EQ(untouched, "keep");
}

TEST(string_utils_test, crypto_result_from_error_carries_the_library_text) {
    // The code is passed on unchanged. OpenSSL begins its error strings with this word, and only
    // that start is checked because the rest can differ between its releases.
    const crypto_result r = crypto_result_from_error(0x0680008EUL);
    EXPECT_EQ(r.code, 0x0680008E);
    EXPECT_EQ(r.message.rfind("error:", 0), 0u) << r.message;
}

}  // namespace
}  // namespace kesh
