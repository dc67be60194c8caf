// Drawing an item. Placeholder body until the frame drawing is built.

#include "kesh/gl/ui/kglui/item.h"

namespace kesh::kglui {

void item::draw(const vector2i&, float) {}

}  // namespace kesh::kglui
