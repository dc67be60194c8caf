#include "kesh/xml_utils.h"

#include <limits>

#include "kesh/log.h"

namespace kesh {

namespace {

// Formatted extraction of a number that saturates instead of failing: a value
// beyond the type's range is stored as the nearest limit (as extraction
// already does) and the stream goes on, so one overlong number does not cost
// the rest of the record. The limit written back reads again: the largest
// double written with 16 significant digits lies just above the largest
// double, and reads back as it.
template <typename T>
void read_saturating(std::istream& in, T& place) {
    T value{};
    in >> value;
    // Extraction stores the limit and fails on overflow; any other failure
    // (no number at all) stores 0 and leaves the stream failed.
    const bool overflow = value == std::numeric_limits<T>::max() || value == std::numeric_limits<T>::lowest();
    if (in.fail() && !in.bad() && overflow) in.clear(in.rdstate() & ~std::ios::failbit);
    place = value;
}

}  // namespace

std::string get_open_tag(const std::string& tag) {
    return "<" + tag + ">";
}

std::string get_close_tag(const std::string& tag) {
    return "</" + tag + ">";
}

bool read_close_tag(std::istream& in, const std::string& tag) {
    std::string closing_tag;
    in >> closing_tag;
    return assert_handler(get_close_tag(tag) == closing_tag, "get_close_tag( tag) == closing_tag", "kesh/xml_utils",
                          122, nullptr);
}

std::string escape_xml_text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '&': out += "&amp;"; break;
            case '\n': out += "&#xA;"; break;
            default: out += c; break;
        }
    }
    return out;
}

xml_tag_reader::~xml_tag_reader() {
    try {
        read_element_and_reset();
    } catch (...) {
        // A destructor must not throw; a handler that failed leaves the
        // stream where it stopped.
    }
    handlers_.clear();
}

xml_tag_reader& xml_tag_reader::add_handler(const std::string& tag, handler h) {
    handlers_[tag] = std::move(h);
    return *this;
}

xml_tag_reader& xml_tag_reader::add_int_handler(const std::string& tag, int& place) {
    return add_handler(tag, [this, &place] { read_saturating(stream_, place); });
}

xml_tag_reader& xml_tag_reader::add_int64_handler(const std::string& tag, std::int64_t& place) {
    return add_handler(tag, [this, &place] { read_saturating(stream_, place); });
}

xml_tag_reader& xml_tag_reader::add_double_handler(const std::string& tag, double& place) {
    return add_handler(tag, [this, &place] { read_saturating(stream_, place); });
}

xml_tag_reader& xml_tag_reader::add_bool_handler(const std::string& tag, bool& place) {
    return add_handler(tag, [this, &place] {
        int value = 0;
        if (!(stream_ >> value)) value = 0;
        place = value > 0;
    });
}

xml_tag_reader& xml_tag_reader::add_string_handler(const std::string& tag, std::string& place) {
    return add_handler(tag, [this, &place] { read_escaped_string(place); });
}

xml_tag_reader& xml_tag_reader::add_list_handler(const std::string& tag, std::vector<int>& place) {
    return add_handler(tag, [this, &place] {
        int value = 0;
        if (stream_ >> value) place.push_back(value);
    });
}

xml_tag_reader& xml_tag_reader::add_list_handler(const std::string& tag, std::list<int>& place) {
    return add_handler(tag, [this, &place] {
        int value = 0;
        if (stream_ >> value) place.push_back(value);
    });
}

std::string xml_tag_reader::read_tag() {
    std::string text;
    stream_.ignore(std::numeric_limits<std::streamsize>::max(), '<');
    std::getline(stream_, text, '>');
    // getline that meets the end of the input before ">" has not read a tag.
    if (stream_.eof()) stream_.setstate(std::ios::failbit);
    return text;
}

void xml_tag_reader::skip_tag() {
    stream_.ignore(std::numeric_limits<std::streamsize>::max(), '<');
    stream_.ignore(std::numeric_limits<std::streamsize>::max(), '>');
    if (stream_.eof()) stream_.setstate(std::ios::failbit);
}

void xml_tag_reader::skip_element() {
    // Equivalent to reading the element with no handlers, but without one
    // level of recursion per nested element: every opening tag goes one level
    // down, every closing tag one level up, and the closing tag at the
    // starting level is left in the stream.
    std::size_t level = 0;
    for (;;) {
        const std::streampos position = stream_.tellg();
        const std::string tag = read_tag();
        if (stream_.fail()) return;
        if (!tag.empty() && tag[0] == '/') {
            if (level == 0) {
                stream_.seekg(position);
                return;
            }
            --level;
        } else {
            ++level;
        }
    }
}

void xml_tag_reader::read_element() {
    if (depth_ >= max_depth) {
        handlers_.clear();
        skip_element();
        return;
    }
    ++depth_;

    std::streampos position = stream_.tellg();
    std::string tag = read_tag();

    std::map<std::string, handler> local = std::move(handlers_);
    handlers_.clear();

    bool at_closing_tag = false;
    while (!stream_.fail()) {
        if (!tag.empty() && tag[0] == '/') {
            at_closing_tag = true;
            break;
        }
        const auto found = local.find(tag);
        if (found != local.end()) {
            found->second();
        } else {
            skip_element();
        }
        read_element_and_reset();
        skip_tag();

        position = stream_.tellg();
        tag = read_tag();
    }
    if (at_closing_tag) stream_.seekg(position);

    --depth_;
}

void xml_tag_reader::read_element_and_reset() {
    if (handlers_.empty()) return;
    read_element();
    handlers_.clear();
}

void xml_tag_reader::read_escaped_string(std::string& target) {
    target.clear();
    std::streambuf* buffer = stream_.rdbuf();
    if (!stream_.good() || buffer == nullptr) {
        if (stream_.good()) stream_.setstate(std::ios::failbit);
        return;
    }
    using traits = std::char_traits<char>;

    // Tries to take `form` character by character; on a mismatch the stream
    // goes back to where it was.
    const auto take = [&](const char* form) {
        const std::streampos start = stream_.tellg();
        for (const char* p = form; *p; ++p) {
            const traits::int_type c = buffer->sgetc();
            if (traits::eq_int_type(c, traits::eof()) || traits::to_char_type(c) != *p) {
                stream_.clear();
                stream_.seekg(start);
                return false;
            }
            buffer->sbumpc();
        }
        return true;
    };

    for (;;) {
        const traits::int_type c = buffer->sgetc();
        if (traits::eq_int_type(c, traits::eof())) {
            stream_.setstate(std::ios::eofbit);
            return;
        }
        const char ch = traits::to_char_type(c);
        if (ch == '<') return;
        if (ch != '&') {
            target += ch;
            buffer->sbumpc();
            continue;
        }
        if (take("&lt;")) {
            target += '<';
        } else if (take("&amp;")) {
            target += '&';
        } else if (take("&#xA;")) {
            target += '\n';
        } else {
            buffer->sbumpc();
            target += '&';
        }
    }
}

}  // namespace kesh
