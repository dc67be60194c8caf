#pragma once

// Tag format: every record the system stores or sends is a sequence of
// elements written as
//
//   "<" tag ">" "\n" value "\n" "</" tag ">" "\n"
//
// Tags carry no attributes; names compare byte for byte. Values are written
// with the stream's defaults (doubles in general notation, 6 significant
// digits; bools as 1/0; strings unchanged, no escaping). A double that is not
// finite is written as 0 so that the reader never meets a token it cannot
// read.
//
// Two reading styles:
//  - token style: the caller reads a token, recognises the opening tag
//    itself and calls read_tag, which reads the value and checks the closing
//    tag (one whitespace-delimited token);
//  - handler style: xml_tag_reader is given one handler per expected child
//    tag and walks the text tag by tag, skipping what it does not know.

#include <cmath>
#include <cstdint>
#include <functional>
#include <istream>
#include <list>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "kesh/math/vector.h"

namespace kesh {

std::string get_open_tag(const std::string& tag);
std::string get_close_tag(const std::string& tag);

namespace xml_detail {

template <typename T>
void write_value(std::ostream& out, const T& value) {
    out << value;
}
inline void write_value(std::ostream& out, double value) {
    out << (std::isfinite(value) ? value : 0.0);
}
inline void write_value(std::ostream& out, float value) {
    out << (std::isfinite(value) ? value : 0.0f);
}
inline void write_value(std::ostream& out, bool value) {
    out << (value ? '1' : '0');
}

}  // namespace xml_detail

// Appends the element text of `value` under `tag` to the stream, with the
// stream's own settings.
template <typename T>
std::ostream& write_tag_to_stream(std::ostream& out, const std::string& tag, const T& value) {
    out << '<' << tag << ">\n";
    xml_detail::write_value(out, value);
    out << "\n</" << tag << ">\n";
    return out;
}

// The element text of `value` under `tag`, written with a fresh stream.
template <typename T>
std::string write_tag(const std::string& tag, const T& value) {
    std::ostringstream out;
    write_tag_to_stream(out, tag, value);
    return out.str();
}

// Reads one whitespace-delimited token and reports through assert_handler
// when it is not the closing tag of `tag`. Returns whether it matched. The
// token stays consumed either way. Readers of their own value types use it
// after reading the value.
bool read_close_tag(std::istream& in, const std::string& tag);

// Reads one element whose opening tag the caller has already consumed: the
// value by formatted extraction (leading whitespace skipped; a bool accepts
// only 0 or 1), then the closing tag as one token. A wrong closing tag is
// reported once and reading goes on; a value that cannot be read leaves the
// stream failed.
template <typename T>
std::istream& read_tag(std::istream& in, const std::string& tag, T& value) {
    in >> value;
    read_close_tag(in, tag);
    return in;
}

// Handler-style reader over a borrowed stream.
//
// Handlers are used once: reading an element moves the whole handler map out
// of the reader, so that a handler may register the handlers of its own
// children, which are then read at once. Child elements without a handler are
// skipped with everything they contain. A reader destroyed with handlers
// still registered reads the element with them first.
class xml_tag_reader {
public:
    using handler = std::function<void()>;

    // Handler-driven nesting deeper than this is skipped instead of read, so
    // that hostile input cannot exhaust the stack.
    static constexpr int max_depth = 256;

    explicit xml_tag_reader(std::istream& stream) : stream_(stream) {}
    ~xml_tag_reader();

    xml_tag_reader(const xml_tag_reader&) = delete;
    xml_tag_reader& operator=(const xml_tag_reader&) = delete;

    xml_tag_reader& add_int_handler(const std::string& tag, int& place);
    xml_tag_reader& add_int64_handler(const std::string& tag, std::int64_t& place);
    xml_tag_reader& add_double_handler(const std::string& tag, double& place);
    // Reads an int; true when it is greater than 0.
    xml_tag_reader& add_bool_handler(const std::string& tag, bool& place);
    // Reads the escaped text up to the next "<" (see read_escaped_string).
    xml_tag_reader& add_string_handler(const std::string& tag, std::string& place);
    // Appends one int per element; a list is written as one element per value.
    xml_tag_reader& add_list_handler(const std::string& tag, std::vector<int>& place);
    xml_tag_reader& add_list_handler(const std::string& tag, std::list<int>& place);
    // Any other handler; registering a tag again replaces its handler.
    xml_tag_reader& add_handler(const std::string& tag, handler h);

    // Reads child elements with the registered handlers until a closing tag
    // (left unconsumed) or the end of the input.
    void read_element();
    // read_element and clear the handlers, when there are any.
    void read_element_and_reset();

    // The text between the next "<" and the following ">", consuming both
    // and everything before. Fails the stream when either is missing.
    std::string read_tag();
    void skip_tag();

    // Reads every character up to the next "<" (not consumed) or the end of
    // the input, undoing "&lt;", "&amp;" and "&#xA;" in one pass; any other
    // "&" stays as it is.
    void read_escaped_string(std::string& target);

    bool has_handlers() const { return !handlers_.empty(); }
    std::istream& stream() { return stream_; }

private:
    // Walks over the rest of an element whose opening tag has been read,
    // without reading any value, and stops before its closing tag.
    void skip_element();

    std::istream& stream_;
    std::map<std::string, handler> handlers_;
    int depth_ = 0;
};

// Text of a value as written inside an element: escapes "<", "&" and the
// newline ("&lt;", "&amp;", "&#xA;"); every other byte is unchanged.
std::string escape_xml_text(const std::string& text);

}  // namespace kesh
