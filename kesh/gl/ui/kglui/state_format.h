#pragma once

// The shared pieces of the widgets' state elements (write_state and
// read_state of every item class).
//
// Text form: whitespace-separated tokens; an element is "<name>", its
// content and "</name>"; tags carry no attributes and nothing is escaped.
// Values are written inline ("<tag> value </tag> "), as a block
// ("<tag>\nvalue\n</tag>\n") or as a line string (written like a block, read
// as one line). The writers never touch the stream's format flags or
// precision.
//
// Every reader runs the same skeleton (see element_reader): the opening tag
// or nothing is read (the stream is set back); then tags in any order, each
// value followed by its closing token (a mismatch is reported and reading
// goes on); unknown tokens are passed over one by one; the loop ends at the
// element's closing tag or when the stream leaves its good state.
//
// Hostile text is bounded: containers nested deeper than
// max_state_nesting are skipped whole (one report per read), every loop
// stops at the end of the stream, one read makes at most
// max_state_reports reports, lines lose their trailing carriage returns,
// and sizes, positions and font sizes are clamped when stored.

#include <array>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "kesh/gl/ui/kglui/kglui_program.h"  // colour4d
#include "kesh/math/vector.h"

namespace kesh {
class time;
}

namespace kesh::kglui::state {

using vector2i = math::vector2i;
using vector2d = math::vector2d;

// Containers deeper than this below the outermost element are skipped.
inline constexpr int max_state_nesting = 64;
// Reports one read makes at most (one more says that the rest were dropped).
inline constexpr int max_state_reports = 32;
// Sizes and positions read are kept within +- this many pixels, so that
// layout sums cannot overflow.
inline constexpr int max_state_extent = 1 << 20;
// Largest font size a font is made for.
inline constexpr int max_state_font_size = 256;
// Margin and spacing read are kept within 0..this.
inline constexpr int max_state_spacing = 1 << 16;

// ---- Writing ---------------------------------------------------------------

void write_value(std::ostream& out, int value);
void write_value(std::ostream& out, unsigned value);
void write_value(std::ostream& out, bool value);
// A value that is infinite or not a number is written as 0.
void write_value(std::ostream& out, double value);
void write_value(std::ostream& out, float value);
void write_value(std::ostream& out, const vector2i& value);
void write_value(std::ostream& out, const vector2d& value);
void write_value(std::ostream& out, const colour4d& value);
void write_value(std::ostream& out, const std::string& value);

// "<tag> " value " </tag> "
template <typename T>
void write_inline(std::ostream& out, std::string_view tag, const T& value) {
    out << '<' << tag << "> ";
    write_value(out, value);
    out << " </" << tag << "> ";
}

// "<tag>\n" value "\n</tag>\n" (block strings and line strings)
void write_block(std::ostream& out, std::string_view tag, const std::string& value);

// "<tag> " time element " </tag> "
void write_time_tag(std::ostream& out, std::string_view tag, const kesh::time& value);

// ---- Reading ---------------------------------------------------------------

// "</tag>"
std::string closing_tag(std::string_view tag);

// Reports a failed check of the current read through the assertion handler
// (ERROR, empty module), at most max_state_reports times per outermost read.
// Returns the condition.
bool report(bool condition, const std::string& condition_text);
// Reports `token == "</tag>"` when the token is not the closing tag.
bool check_closing(const std::string& token, std::string_view tag);

// Keeps the per-read bookkeeping (report budget, nesting depth) while any
// reader of one tree runs; the outermost scope starts it afresh.
class read_scope {
public:
    read_scope();
    ~read_scope();
    read_scope(const read_scope&) = delete;
    read_scope& operator=(const read_scope&) = delete;
};

// Container nesting of the current read (the container reader counts).
class nesting_scope {
public:
    nesting_scope();
    ~nesting_scope();
    nesting_scope(const nesting_scope&) = delete;
    nesting_scope& operator=(const nesting_scope&) = delete;
    // Whether a child container one level further down would be too deep.
    static bool child_too_deep();
    // Reports once per read that deeper children were skipped.
    static void report_skipped_depth();
};

// One element being read: the skeleton's loop over tokens.
class element_reader {
public:
    // `element` is the bare name ("item").
    element_reader(std::istream& in, std::string_view element);

    // Steps 1 and 2: reads the opening tag; on any other token (or none) the
    // stream is set back and false is answered. `alternative` is a second
    // element name the reader accepts; alternative_read() tells which came.
    bool open(std::string_view alternative = {});
    bool alternative_read() const { return alternative_read_; }
    // Sets the stream back to where open() found the opening tag (a reader
    // that hands an alternative element to its base class).
    void rewind();

    // The loop: false once the stream is not good or the closing tag is
    // the current token; otherwise reads the next token and answers whether
    // one came (that is not the closing tag).
    bool next();
    const std::string& token() const { return token_; }
    std::istream& stream() { return in_; }

    // Value of the current tag, then its closing token (reported when it is
    // another). A bool other than 0 or 1 fails the stream.
    void read(std::string_view tag, int& value);
    void read(std::string_view tag, unsigned& value);
    void read(std::string_view tag, bool& value);
    void read(std::string_view tag, double& value);
    void read(std::string_view tag, float& value);
    void read(std::string_view tag, vector2i& value);
    void read(std::string_view tag, vector2d& value);
    void read(std::string_view tag, colour4d& value);
    // One token.
    void read(std::string_view tag, std::string& value);
    void read_time(std::string_view tag, kesh::time& value);
    // The lines up to the line that is exactly the closing tag.
    void read_block(std::string_view tag, std::string& value);
    // The first line that is not empty; when it is the closing tag the value
    // is empty and no further token is read.
    void read_line(std::string_view tag, std::string& value);
    // Reads one token into the current token and reports when it is not the
    // closing tag of `tag` (wrappers, groups).
    void expect_closing(std::string_view tag);

    // Step 5 of the class readers: reports when the current token is not the
    // element's closing tag.
    void finish();

private:
    std::istream& in_;
    std::string element_;
    std::string closing_;
    std::string token_;
    std::streampos start_{-1};
    bool alternative_read_ = false;
    read_scope scope_;
};

// The value and range every slider writes after its item element:
// "value", "min_value" and "max_value", inline.
template <typename T>
void write_range(std::ostream& out, const T& value, const T& min_value, const T& max_value) {
    write_inline(out, "value", value);
    write_inline(out, "min_value", min_value);
    write_inline(out, "max_value", max_value);
}

// Reads the element that `token` opens when it is one of those written by
// write_range; false (nothing read) for any other token.
template <typename T>
bool read_range(element_reader& r, const std::string& token, T& value, T& min_value,
                T& max_value) {
    if (token == "<value>") {
        r.read("value", value);
    } else if (token == "<min_value>") {
        r.read("min_value", min_value);
    } else if (token == "<max_value>") {
        r.read("max_value", max_value);
    } else {
        return false;
    }
    return true;
}

// Reads tokens until the closing tag of `opening` at the outer level has been
// read (the opening tag itself already read), counting nested copies of the
// opening tag. Stops at the end of the stream.
void skip_element(std::istream& in, const std::string& opening);

// Clamps of stored values.
int clamp_extent(int value);            // -max_state_extent .. max_state_extent
int clamp_size(int value);              // 0 .. max_state_extent
vector2i clamp_size(const vector2i& value);
vector2i clamp_position(const vector2i& value);
int clamp_font_size(unsigned value);    // 0 .. max_state_font_size
int clamp_spacing(int value);           // 0 .. max_state_spacing
int clamp_precision(int value);         // 0 .. 20
int clamp_edit_precision(int value);    // -1 .. 20

}  // namespace kesh::kglui::state
