/*
 * Builds tag-and-value nodes: create sends the tag through the constructor's empty check, then
 * fills in the value.
 */
#include "kesh/xml_stream.h"

#include "kesh/log.h"

namespace kesh {

xml_stream::xml_stream(const std::string& tag_) : tag(tag_) {
    assert_handler(!tag.empty(), "!tag.empty()", "kesh/xml_stream", 250, "xml_stream::xml_stream : invalid tag");
}

xml_stream::~xml_stream() {
    children.clear();
    text_before.clear();
    text_after.clear();
}

std::shared_ptr<xml_stream> xml_stream::create(const std::string& tag, const std::string& value) {
    auto node = std::make_shared<xml_stream>(tag);
    // Copied unchanged, with no escaping: "a<b" is held as those three characters.
    node->value = value;
    return node;
}

}  // namespace kesh
