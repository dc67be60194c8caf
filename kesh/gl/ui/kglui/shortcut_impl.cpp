/*
 * Fills a shortcut from its parts, moving the three strings into their fields, and leaves the
 * readable form to shortcut_text, which gets only the key and its modifiers.
 */
#include "kesh/gl/ui/kglui/shortcut.h"

#include <utility>

#include "kesh/system/key_utils.h"

namespace kesh::kglui {

shortcut::shortcut(int key, bool ctrl, bool alt, bool shift, int action, int kind, std::string text, std::string name,
                   std::string context, bool value)
    : key(key),
      ctrl(ctrl),
      alt(alt),
      shift(shift),
      action(action),
      kind(kind),
      text(std::move(text)),
      name(std::move(name)),
      context(std::move(context)),
      value(value) {}

std::string shortcut::get_text() const {
    return shortcut_text(key, ctrl, alt, shift);
}

}  // namespace kesh::kglui
