#include <unistd.h>

#include "app/single_instance.h"
#include "kesh/platform/x11/x_message_box.h"
#include "kesh/system/system_tools.h"
#include "kesh/threading/thread.h"

namespace kesh {

std::string single_instance_lock_name() {
    return std::string(single_instance_mutex_name) + "-uid-" + std::to_string(static_cast<unsigned long>(::getuid()));
}

void show_refusal_box(const std::string& text, const std::string& caption) {
    (void)x11::show_error_box(text, caption);
}

bool ensure_single_instance(const std::string& lock_name, const refusal_box& box) {
    if (create_single_instance_mutex(lock_name.c_str())) return true;
    // Nothing may be logged here: the log manager would make its folder and file.
    show_message_box(another_instance_text, another_instance_caption);
    if (box) box(another_instance_text, another_instance_caption);
    return false;
}

}  // namespace kesh
