#pragma once

// The program runs once per user: the first copy holds a lock for its whole
// life; a later copy tells the user and leaves before it creates anything (no
// log folder, no log file, no window).

#include <string>

namespace kesh {

inline constexpr const char* another_instance_text =
    "Another instance of Zamo Fieldlink is already running, please close/kill it first.";
inline constexpr const char* another_instance_caption = "Zamo Fieldlink";

// The lock's name: the program's fixed name (single_instance_mutex_name)
// followed by the user id, as a per-session lock is one per user here.
std::string single_instance_lock_name();

// Takes the lock of that name for the rest of the process. When another copy
// holds it, shows the refusal (caption and text on standard error, and the
// message box hook when one is set) and returns false; main then returns 0.
bool ensure_single_instance(const std::string& lock_name = single_instance_lock_name());

}  // namespace kesh
