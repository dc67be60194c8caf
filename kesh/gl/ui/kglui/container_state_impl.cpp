// The container's state element. Placeholder bodies until the state format is built.

#include <istream>
#include <ostream>

#include "kesh/gl/ui/kglui/container.h"

namespace kesh::kglui {

void container::read_state(std::istream&) {}

void container::write_state(std::ostream&) const {}

}  // namespace kesh::kglui
