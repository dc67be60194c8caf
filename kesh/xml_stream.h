#pragma once

// A small element node held by shared pointer: a tag and its text value.
// The clipboard keeps a text as a node with the tag "text_value".

#include <memory>
#include <string>
#include <vector>

namespace kesh {

class xml_stream {
public:
    // Reports an empty tag through assert_handler; the node is made anyway.
    explicit xml_stream(const std::string& tag);
    ~xml_stream();

    static std::shared_ptr<xml_stream> create(const std::string& tag, const std::string& value);

    const std::string& get_tag() const { return tag; }
    const std::string& get_value() const { return value; }

    bool valid = true;
    std::vector<std::shared_ptr<xml_stream>> children;
    std::string text_before;
    std::string text_after;
    std::string tag;
    std::string value;
};

}  // namespace kesh
