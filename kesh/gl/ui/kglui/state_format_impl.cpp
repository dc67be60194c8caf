// The shared pieces of the widgets' state elements.

#include "kesh/gl/ui/kglui/state_format.h"

#include <cmath>
#include <limits>

#include "kesh/gl/ui/kglui/kglui_math.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/log.h"
#include "kesh/timing/time.h"
#include "kesh/xml_utils.h"

namespace kesh::kglui::state {

namespace {

// Handed to the assertion handler with each report, so a failed check carries this name whichever
// widget's reader ran it.
constexpr const char* source_name = "kesh/gl/ui/kglui/state_format";

// Bookkeeping of the read in progress on this thread.
struct read_context {
    // Number of live read_scope objects on this thread; zero means no element is being read.
    int scopes = 0;
    // Failed checks since the outermost scope began, including those that were dropped.
    int reports = 0;
    int nesting = 0;
    bool depth_reported = false;
};

// One per thread, so reads running on different threads neither share a report budget nor disturb
// each other's nesting count.
thread_local read_context context;

// Reads a line of the stream, without its line feed and all its trailing
// carriage returns (kesh::read_text_line drops one). False at the end of the
// stream.
bool read_text_line(std::istream& in, std::string& line) {
    // A last line without a line feed still counts as a line; false comes only when nothing is
    // left to extract.
    if (!std::getline(in, line)) return false;
    while (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace

// ---- Writing ---------------------------------------------------------------

void write_value(std::ostream& out, int value) { out << value; }
void write_value(std::ostream& out, unsigned value) { out << value; }
// Written as a digit whatever the stream's boolalpha flag says, because the reader parses a bool
// as an integer.
void write_value(std::ostream& out, bool value) { out << (value ? '1' : '0'); }
// Stream extraction does not accept the text of an infinity or a NaN: it would fail the stream and
// end the read of the whole element, so 0 goes out instead.
void write_value(std::ostream& out, double value) { out << (std::isfinite(value) ? value : 0.0); }
void write_value(std::ostream& out, float value) { out << (std::isfinite(value) ? value : 0.0f); }
void write_value(std::ostream& out, const vector2i& value) { out << value.x() << ' ' << value.y(); }

void write_value(std::ostream& out, const vector2d& value) {
    write_value(out, value.x());
    out << ' ';
    write_value(out, value.y());
}

// Channels are separated by single blanks and pass through the double writer, so a non-finite
// channel also becomes 0.
void write_value(std::ostream& out, const colour4d& value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (i != 0) out << ' ';
        write_value(out, value[i]);
    }
}

void write_value(std::ostream& out, const std::string& value) { out << value; }

void write_block(std::ostream& out, std::string_view tag, const std::string& value) {
    out << '<' << tag << ">\n";
    // A value line that reads as the closing tag (carriage returns are
    // dropped from line ends) would end the value early and let the rest of
    // it be read as tags: such a line takes one blank after it.
    const std::string closing = closing_tag(tag);
    std::string::size_type start = 0;
    while (true) {
        // The value is handled line by line; one that ends in a line feed gets a final empty line
        // here, so "a\n" comes back as "a\n".
        const std::string::size_type end = value.find('\n', start);
        const std::string::size_type stop = end == std::string::npos ? value.size() : end;
        std::string::size_type last = stop;
        while (last > start && value[last - 1] == '\r') --last;
        // The line goes out with its carriage returns; only the comparison below ignores them.
        out.write(value.data() + start, static_cast<std::streamsize>(stop - start));
        // With the tag "text", the value line "</text>" is written as "</text> ", which read_block
        // no longer takes for the end. The blank stays in the value when it is read back.
        if (last - start == closing.size() && value.compare(start, closing.size(), closing) == 0) out << ' ';
        if (end == std::string::npos) break;
        out << '\n';
        start = end + 1;
    }
    out << "\n</" << tag << ">\n";
}

void write_time_tag(std::ostream& out, std::string_view tag, const kesh::time& value) {
    out << '<' << tag << "> ";
    write_time(out, value);
    out << " </" << tag << "> ";
}

// ---- Reports and scopes ----------------------------------------------------

std::string closing_tag(std::string_view tag) { return get_close_tag(std::string(tag)); }

bool report(bool condition, const std::string& condition_text) {
    if (condition) return true;
    // Outside any read (a direct call) every report goes out.
    if (context.scopes > 0) {
        ++context.reports;
        // With a limit of 32, failures 1 to 32 are reported in full, the 33rd carries the notice
        // that the rest are dropped, and from the 34th on only false is returned.
        if (context.reports > max_state_reports + 1) return false;
        if (context.reports == max_state_reports + 1) {
            assert_handler(false, condition_text.c_str(), source_name, __LINE__,
                           "widget state: further reports of this read are dropped");
            return false;
        }
    }
    assert_handler(false, condition_text.c_str(), source_name, __LINE__);
    return false;
}

// The condition text names the expected tag, for example token == "</item>", but not the token
// that came instead.
bool check_closing(const std::string& token, std::string_view tag) {
    const std::string closing = closing_tag(tag);
    if (token == closing) return true;
    return report(false, "token == \"" + closing + "\"");
}

read_scope::read_scope() {
    // Every element_reader holds a scope, so a child's reader created while its parent's is alive
    // only raises the count. Resetting there would give each child a fresh budget and lose the
    // nesting depth.
    if (context.scopes++ == 0) {
        context.reports = 0;
        context.nesting = 0;
        context.depth_reported = false;
    }
}

read_scope::~read_scope() { --context.scopes; }

nesting_scope::nesting_scope() { ++context.nesting; }
nesting_scope::~nesting_scope() { --context.nesting; }

// With 63 nesting scopes alive a child container is still accepted; with 64 it is too deep.
bool nesting_scope::child_too_deep() { return context.nesting >= max_state_nesting; }

void nesting_scope::report_skipped_depth() {
    if (context.depth_reported) return;
    // Set even if the report budget is spent; the report itself counts against that budget.
    context.depth_reported = true;
    report(false, "depth < " + std::to_string(max_state_nesting));
}

// ---- Element reader --------------------------------------------------------

element_reader::element_reader(std::istream& in, std::string_view element)
    : in_(in), element_(element), closing_(closing_tag(element)) {}

bool element_reader::open(std::string_view alternative) {
    std::streampos& start = start_;
    start = std::streampos(-1);
    // Taken before the white space in front of the token, so setting back restores that too. It
    // stays -1 when the stream is not good or cannot tell its position, and then no seek is tried.
    if (in_.good()) start = in_.tellg();
    if (!(in_ >> token_)) return false;
    // The two extra characters are the angle brackets: "item" matches only the six characters
    // "<item>".
    const bool own = token_.size() == element_.size() + 2 && token_.front() == '<' && token_.back() == '>' &&
                     token_.compare(1, element_.size(), element_) == 0;
    const bool other = !alternative.empty() && token_.size() == alternative.size() + 2 && token_.front() == '<' &&
                       token_.back() == '>' && token_.compare(1, alternative.size(), alternative) == 0;
    if (own || other) {
        // The closing tag watched by next() and finish() remains that of the reader's own element,
        // even when the alternative was opened.
        alternative_read_ = !own;
        return true;
    }
    if (start != std::streampos(-1)) {
        // Reading the last token may have set the end-of-file flag. Only that flag is dropped; a
        // failed or bad stream stays so.
        in_.clear(in_.rdstate() & ~std::ios::eofbit);
        in_.seekg(start);
    }
    token_.clear();
    return false;
}

void element_reader::rewind() {
    if (start_ == std::streampos(-1)) return;
    in_.clear(in_.rdstate() & ~std::ios::eofbit);
    in_.seekg(start_);
    token_.clear();
}

bool element_reader::next() {
    // Checking the current token first keeps a further call from reading past the element's end
    // into its parent's content.
    if (!in_.good() || token_ == closing_) return false;
    if (!(in_ >> token_)) return false;
    return token_ != closing_;
}

void element_reader::expect_closing(std::string_view tag) {
    // A failed extraction can leave the string untouched, so without clearing, an old token could
    // pass for the one just read.
    token_.clear();
    in_ >> token_;
    check_closing(token_, tag);
}

void element_reader::read(std::string_view tag, int& value) {
    // Text that is not a number sets the fail flag; the closing token then cannot be read either,
    // the mismatch is reported and next() ends the loop.
    in_ >> value;
    expect_closing(tag);
}

void element_reader::read(std::string_view tag, unsigned& value) {
    in_ >> value;
    expect_closing(tag);
}

void element_reader::read(std::string_view tag, bool& value) {
    int number = 0;
    if (in_ >> number) {
        if (number == 0 || number == 1) {
            value = number == 1;
        } else {
            // A number such as 2 leaves the value unchanged and stops the element's loop like
            // unparsable text does.
            in_.setstate(std::ios::failbit);
        }
    }
    expect_closing(tag);
}

void element_reader::read(std::string_view tag, double& value) {
    in_ >> value;
    expect_closing(tag);
}

void element_reader::read(std::string_view tag, float& value) {
    in_ >> value;
    expect_closing(tag);
}

void element_reader::read(std::string_view tag, vector2i& value) {
    in_ >> value.x() >> value.y();
    expect_closing(tag);
}

void element_reader::read(std::string_view tag, vector2d& value) {
    in_ >> value.x() >> value.y();
    expect_closing(tag);
}

void element_reader::read(std::string_view tag, colour4d& value) {
    // Too few channels make the extraction fail at the closing tag, and the remaining channels are
    // then not read.
    for (double& channel : value) in_ >> channel;
    expect_closing(tag);
}

void element_reader::read(std::string_view tag, std::string& value) {
    in_ >> value;
    expect_closing(tag);
}

void element_reader::read_time(std::string_view tag, kesh::time& value) {
    kesh::read_time(in_, value);
    expect_closing(tag);
}

void element_reader::read_block(std::string_view tag, std::string& value) {
    const std::string closing = closing_tag(tag);
    // The line feed that ends the opening tag's line.
    if (in_.peek() == '\r') in_.get();
    if (in_.peek() == '\n') in_.get();
    std::string text;
    std::string line;
    // Tells the first line from later ones even if it is empty: the lines "" and "a" must give
    // "\na", which a test for empty text would lose.
    bool first = true;
    while (read_text_line(in_, line)) {
        if (line == closing) {
            value = std::move(text);
            // read_block has already consumed the closing tag as a line, so it is recorded here
            // instead of calling expect_closing.
            token_ = closing;
            return;
        }
        if (!first) text += '\n';
        text += line;
        first = false;
    }
    // No closing line: the rest of the stream is the value.
    value = std::move(text);
}

void element_reader::read_line(std::string_view tag, std::string& value) {
    const std::string closing = closing_tag(tag);
    std::string line;
    while (read_text_line(in_, line)) {
        // Also passes over the empty rest of the opening tag's own line.
        if (line.empty()) continue;
        if (line == closing) {
            value.clear();
            token_ = closing;
            return;
        }
        value = std::move(line);
        // Only one line is taken; a second line of text would show up here as a mismatch.
        expect_closing(tag);
        return;
    }
}

// If the stream ended early, the current token is some other one or empty, which is what gets
// reported.
void element_reader::finish() { check_closing(token_, element_); }

// ---- Helpers ---------------------------------------------------------------

void skip_element(std::istream& in, const std::string& opening) {
    std::string closing = opening;
    // "<item>" becomes "</item>". An empty opening has no position 1 to insert at; it matches no
    // token, so the stream is read to its end.
    if (closing.size() >= 1) closing.insert(1, 1, '/');
    int level = 1;
    std::string token;
    // For "<a> <a> </a> </a>" with the first tag already read, the level goes 1, 2, 1, 0. Other
    // tags do not count, and a loop instead of recursion keeps deep input off the call stack.
    while (level > 0 && in >> token) {
        if (token == opening) {
            ++level;
        } else if (token == closing) {
            --level;
        }
    }
}

int clamp_extent(int value) { return clamp_to_range(value, -max_state_extent, max_state_extent); }
// A negative size becomes 0, unlike clamp_extent, which keeps negative positions down to its lower
// bound.
int clamp_size(int value) { return clamp_to_range(value, 0, max_state_extent); }
vector2i clamp_size(const vector2i& value) { return vector2i{clamp_size(value.x()), clamp_size(value.y())}; }
vector2i clamp_position(const vector2i& value) { return vector2i{clamp_extent(value.x()), clamp_extent(value.y())}; }

int clamp_font_size(unsigned value) {
    // The minimum is taken while still unsigned: 4294967295 gives 256, whereas converting first
    // could give a negative size.
    return static_cast<int>(std::min<unsigned>(value, static_cast<unsigned>(max_state_font_size)));
}

int clamp_spacing(int value) { return clamp_to_range(value, 0, max_state_spacing); }
int clamp_precision(int value) { return clamp_to_range(value, 0, slider::max_printed_decimals); }
// Unlike clamp_precision, lets -1 through as a value of its own; anything lower becomes -1.
int clamp_edit_precision(int value) { return clamp_to_range(value, -1, slider::max_printed_decimals); }

}  // namespace kesh::kglui::state
