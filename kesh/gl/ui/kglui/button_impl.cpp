#include "kesh/gl/ui/kglui/button.h"

namespace kesh::kglui {

button::button(const std::string& name, int id) : item(name, id) {
    skin_type_ = 1;
}

button::button(const button& other) = default;

button::~button() = default;

void button::on_click() {
    notify(0);
}

}  // namespace kesh::kglui
