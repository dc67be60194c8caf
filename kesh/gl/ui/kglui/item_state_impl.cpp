// The item's state element. Placeholder bodies until the state format is built.

#include <istream>
#include <ostream>

#include "kesh/gl/ui/kglui/item.h"

namespace kesh::kglui {

void item::read_state(std::istream&) {}

void item::write_state(std::ostream&) const {}

}  // namespace kesh::kglui
