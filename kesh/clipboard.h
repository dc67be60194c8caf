#pragma once
// The process-wide clipboard: keeps the last data copied or pasted and
// exchanges plain text with the desktop's clipboard (the X CLIPBOARD
// selection; Windows-1252 inside the program, UTF-8 on the X side).

#include <memory>
#include <string>

namespace kesh {

class xml_stream;

// Data put on or taken from the clipboard. Copies share the content.
struct clipboard_data {
    int id = 0;
    std::string type;                      // "text_type" for text data
    std::shared_ptr<xml_stream> content;   // for text: a "text_value" node holding the text

    // New text data with the next id of the clipboard data counter.
    static clipboard_data make_text(const std::string& text);
    // The text of text data; empty for anything else.
    static std::string get_text(const clipboard_data& data);
};

inline constexpr const char* clipboard_text_type = "text_type";

class clipboard {
public:
    // Created on the first call.
    static clipboard* instance();

    clipboard(const clipboard&) = delete;
    clipboard& operator=(const clipboard&) = delete;
    ~clipboard();

    // Keeps a copy of the data and offers its text to other programs (an
    // empty text or non-text data leaves the desktop clipboard empty).
    void copy(const clipboard_data& data);
    // Replaces `data` by text data of the desktop clipboard's text when it
    // holds some; otherwise leaves it unchanged. Waits a bounded time for the
    // clipboard's owner to answer. Returns `data`.
    clipboard_data& paste(clipboard_data& data);

    // The data last copied or pasted.
    clipboard_data& get_data() { return data_; }
    // The id of the private format "KESH_CLIPBOARD_FORMAT" (0 without a display).
    unsigned long format_id() const { return format_id_; }

    // How long paste waits for the owner of the selection (milliseconds).
    void set_paste_timeout_ms(int ms) { paste_timeout_ms_ = ms; }
    int paste_timeout_ms() const { return paste_timeout_ms_; }

    // The X selection used, "CLIPBOARD" unless changed (tests running side by
    // side on one display give each process a selection of its own).
    void set_selection_name(const std::string& name);

    // True when the clipboard reaches a display.
    bool connected() const;

private:
    clipboard();

    struct x_link;
    clipboard_data data_;
    unsigned long format_id_ = 0;
    int paste_timeout_ms_ = 1000;
    std::unique_ptr<x_link> link_;
};

}  // namespace kesh
