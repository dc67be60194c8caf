#pragma once

// The program runs once per user: the first copy holds a lock for its whole
// life; a later copy tells the user and leaves before it creates anything (no
// log folder, no log file, no window).

#include <functional>
#include <string>

namespace kesh {

inline constexpr const char* another_instance_text =
    "Another instance of Zamo Fieldlink is already running, please close/kill it first.";
inline constexpr const char* another_instance_caption = "Zamo Fieldlink";

// The lock's name: the program's fixed name (single_instance_mutex_name)
// followed by the user id, as a per-session lock is one per user here.
std::string single_instance_lock_name();

// Shows the refusal to the user on the screen (text, caption) and returns
// when it was read.
using refusal_box = std::function<void(const std::string& text, const std::string& caption)>;

// The program's refusal box: a plain X message box (nothing of the program
// exists yet), or nothing without a display.
void show_refusal_box(const std::string& text, const std::string& caption);

// Takes the lock of that name (a file in the user's runtime folder, the same
// in every network namespace) for the rest of the process. When another copy
// holds it, shows the refusal (caption and text on standard error, the
// message box hook when one is set, then `box` when given) and returns false;
// main then returns 0.
bool ensure_single_instance(const std::string& lock_name = single_instance_lock_name(), const refusal_box& box = {});

}  // namespace kesh
