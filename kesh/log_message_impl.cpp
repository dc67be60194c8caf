#include "kesh/log_message.h"

#include <sstream>

#include "kesh/xml_utils.h"

namespace kesh {

std::string log_level_to_string(log_level level) {
    switch (level) {
        case log_level_info: return "INFO";
        case log_level_warning: return "WARNING";
        case log_level_error: return "ERROR";
        case log_level_debug: return "DEBUG";
        case log_level_android: return "ANDROID";
        case log_level_verbose: return "VERBOSE";
        default: return std::string();
    }
}

std::string log_message::to_xml() const {
    std::ostringstream out;
    write_tag_to_stream(out, "id", id);
    std::ostringstream t;
    time.write(t);
    write_tag_to_stream(out, "time", t.str());
    write_tag_to_stream(out, "module", escape_xml_text(module));
    write_tag_to_stream(out, "level", level);
    write_tag_to_stream(out, "message", escape_xml_text(message));
    write_tag_to_stream(out, "server_name", escape_xml_text(server_name));
    return out.str();
}

log_message log_message::from_xml(const std::string& text) {
    log_message m;
    std::istringstream in(text);
    xml_tag_reader reader(in);
    reader.add_int64_handler("id", m.id);
    reader.add_handler("time", [&in, &m] {
        date_time t;
        t.read(in);
        if (in) {
            m.time = t;
        } else {
            in.clear();
        }
    });
    reader.add_handler("level", [&in, &m] {
        int value = 0;
        if (in >> value) {
            m.level = value;
        } else {
            in.clear();
        }
    });
    reader.add_string_handler("module", m.module);
    reader.add_string_handler("message", m.message);
    reader.add_string_handler("server_name", m.server_name);
    reader.read_element_and_reset();
    return m;
}

std::string format_log_line(const log_message& message) {
    std::string line;
    line.reserve(48 + message.module.size() + message.server_name.size() + message.message.size());
    line += message.time.date_to_string();
    line += " - ";
    line += message.time.time_to_string();
    line += " - ";
    if (!message.server_name.empty()) {
        line += message.server_name;
        line += " - ";
    }
    line += '[';
    line += message.module;
    line += "] - ";
    line += log_level_to_string(message.level);
    line += " : ";
    line += message.message;
    return line;
}

}  // namespace kesh
