#pragma once

// The toolkit's question box (type 20): a title, a text, an optional content
// item and up to four buttons. It is made on the heap and handed to
// kglui_interface::set_focus, which opens it; choosing a button (by click or
// by its key) sends the button's action event, then the result event, and
// closes the box, which the interface deletes on its next frame.

#include <array>
#include <memory>
#include <string>

#include "kesh/gl/ui/kglui/message_box_button.h"
#include "kesh/gl/ui/kglui/widget.h"

namespace kesh::kglui {

class message_box : public widget {
public:
    // Two buttons; `content` (may be null) is owned by the box.
    message_box(const std::string& title, const std::string& text, int id, const vector2i& position, bool modal,
                const message_box_button& button_1, const message_box_button& button_2, item* content = nullptr);
    // One button; slots 2 to 4 stay empty.
    message_box(const std::string& title, const std::string& text, int id, const vector2i& position, bool modal,
                const message_box_button& button_1, item* content = nullptr);
    // Deletes the content while it is still one of the box's children.
    ~message_box() override;

    int get_type() const override { return item_type_message_box; }
    // The container's keys first; then, on a key press, the first button
    // whose key matches (slot order) is chosen.
    bool on_key(int key, int* key_action) override;
    bool is_window_open() const override { return active_; }
    bool dims_background() const override { return modal_; }

    // Choose button 1 ... 4; the event that triggered the choice is ignored.
    virtual void on_button_1(const event& e);
    virtual void on_button_2(const event& e);
    virtual void on_button_3(const event& e);
    virtual void on_button_4(const event& e);

    bool is_active() const { return active_; }
    item* get_content() const { return content_; }
    const message_box_button& get_button_spec(int slot) const { return buttons_[static_cast<std::size_t>(slot)]; }

    std::string title_;
    std::string text_;
    bool modal_ = false;
    item* content_ = nullptr;  // owned while it is a child
    std::array<message_box_button, 4> buttons_;
    bool active_ = true;

private:
    void build(const std::array<message_box_button, 4>& specs);
    void choose(int slot);
};

}  // namespace kesh::kglui
