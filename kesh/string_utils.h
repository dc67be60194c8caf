#pragma once

// Byte-string tools: paths, splitting, printf-style formatting, Windows-1252
// conversion, system error texts, regular-expression checks and Base64.
//
// Strings are Windows-1252 byte strings unless a function says otherwise.
// Paths accept both "/" and "\\" as separators; joined paths use "/".

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace kesh {

// Result of the Base64 decoder and of the folder-creation functions:
// code 0 is success (the folder functions also use 1 already there and
// 2 failed); message is empty on success.
struct crypto_result {
    std::int32_t code = 0;
    std::string message;

    bool ok() const { return code == 0; }
};

// ---- paths ----

// base without trailing separators, "/", name, suffix; name + suffix when
// base is empty.
std::string join_path(const std::string& base, const std::string& name, const std::string& suffix = "");
// Every "/" and "\\" at the end removed ("C:/data//" gives "C:/data").
std::string remove_trailing_separators(const std::string& path);
// Position of the last "/" or "\\"; -1 when there is none.
std::int64_t find_last_path_separator(const std::string& path);
// The text before the last separator; the whole path when there is none.
std::string get_directory_part(const std::string& path);
// The text after the last separator, without its extension unless
// keep_extension is set.
std::string file_name_of_path(const std::string& path, bool keep_extension = false);
// The text before the last "."; the whole text when there is none.
std::string remove_extension(const std::string& name);
// Every "/" turned into "\\" (to_backslash) or every "\\" into "/".
std::string convert_path_separators(const std::string& path, bool to_backslash);
// Components of a path: "/a/b" gives "/", "a", "b"; empty components dropped.
std::vector<std::string> split_path(const std::string& path);

// ---- text ----

// Pieces between delimiters, never empty ones; with keep_delimiter each
// piece keeps the delimiter that closed it.
std::vector<std::string> split_string(const std::string& text, char delimiter, bool keep_delimiter = false);
void split_string_impl(const std::string& text, char delimiter, bool keep_delimiter,
                       std::vector<std::string>& pieces);

// Text files written on Windows may end their lines in CR LF. These read one
// line (up to "\n") and drop one trailing "\r" from it; false at the end of
// the input, as std::getline.
bool read_text_line(std::istream& in, std::string& line);
std::string drop_trailing_cr(const std::string& line);

// ASCII letters lowered ("C" locale); other bytes unchanged.
std::string to_lower(const std::string& text);

// Text from elsewhere made safe to print on a terminal or to write as one
// line: control bytes (below 0x20, and 0x7f) become \xNN, and a backslash
// becomes \\, so that the output reads back unambiguously. Every other byte
// is kept: the texts are Windows-1252, where 0x80 to 0x9f are characters
// (0x80 is the euro sign).
std::string escape_control_characters(std::string_view text);

// printf-style formatting into a string.
std::string format_string(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format_string_v(const char* format, va_list args);

// The characters printf's "%.*f" writes for `value` with `decimals` digits
// after the point (0 to 17; both round the exact value, a tie to even),
// written at `out` up to `end` without a closing null; answers where they
// end, or `out` when they do not fit (fixed_text_room always holds them).
// Up to 4 decimals and below 2^52 in units of the last decimal (NaN,
// infinities and larger values aside), the digits are made of whole numbers,
// without the general conversion.
inline constexpr std::size_t fixed_text_room = 330;
char* write_fixed(char* out, char* end, double value, int decimals);

// ---- code pages ----

// Unicode code point of a Windows-1252 byte; the five unassigned bytes and
// every other value map to themselves.
std::uint32_t cp1252_to_unicode(std::uint32_t byte_value);
// Windows-1252 byte of a code point; '?' when the code page has none.
char unicode_to_cp1252(std::uint32_t code_point);

// Windows-1252 <-> wide text (one code point per wchar_t).
std::wstring ansi_to_wide(const std::string& text);
std::string wide_to_ansi(const std::wstring& text);

// Windows-1252 <-> UTF-8, for the X11 boundary (titles, clipboard, typed
// characters). Invalid UTF-8 sequences and code points without a
// Windows-1252 byte become `replacement` ('?' by default; 0 drops them).
std::string cp1252_to_utf8(std::string_view text);
std::string utf8_to_cp1252(std::string_view text, char replacement = '?');

// ---- system errors ----

// "err=<code> (0x<CODE>) " followed by the system's text for the error
// (errno value), without a final line feed.
std::string win32_error_text(int error_code);
// The same for the current errno.
std::string last_error_text();

// ---- regular expressions ----

// True when the pattern is empty or the whole text matches it (ECMAScript
// grammar). A pattern that does not compile is reported through
// assert_handler with "Exception in validate_regex() - " and the library's
// description, and the text is refused (false).
bool validate_regex(const std::string& text, const std::string& pattern);

// ---- Base64 (OpenSSL BIO) ----

// Decodes Base64 (also the URL-safe alphabet, padding optional). With
// has_lines the input may be broken into lines. On failure the code is not
// 0 and output holds what could be decoded; empty input leaves output as it
// is and succeeds.
crypto_result base64_decode_buffer(const std::string& input, std::string& output, bool has_lines);
crypto_result base64_decode_buffer(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output,
                                   bool has_lines);
// Decoded bytes of line-broken Base64 text; empty or partial on failure.
std::string base64_decode(const std::string& text);
// The record for a crypto-library error code, with its library text.
crypto_result crypto_result_from_error(unsigned long code);

// The text the decoder hands to the Base64 filter: "-"/"_" mapped to
// "+"/"/", "=" padding added for a count of alphabet characters that leaves
// 2 or 3 over, trailing whitespace kept at the very end.
std::string base64_normalize(const std::string& input);

}  // namespace kesh
