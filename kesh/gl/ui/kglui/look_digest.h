#pragma once

// The digest of what an item draws, for frames on demand (see
// kglui_interface::frame_needed): the interface hashes every item's own
// fields, and each class adds the state of its own that its drawing shows
// (item::add_look), next to the code that draws it.

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kesh/gl/ui/kglui/kglui_program.h"  // colour4d
#include "kesh/math/vector.h"

namespace kesh::gl {
class texture;
}

namespace kesh::kglui {

class look_hasher {
public:
    void add(std::uint64_t v) {
        // A 64-bit mix of each word into the running value (order matters).
        h_ ^= v + 0x9e3779b97f4a7c15ull + (h_ << 6) + (h_ >> 2);
        h_ *= 0xff51afd7ed558ccdull;
        h_ ^= h_ >> 33;
    }
    void add(int v) { add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(v))); }
    void add(bool v) { add(std::uint64_t{v ? 0x51u : 0x17u}); }
    void add(double v) { add(std::bit_cast<std::uint64_t>(v)); }
    void add(float v) { add(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v))); }
    void add(const std::string& s) {
        add(static_cast<std::uint64_t>(std::hash<std::string_view>{}(s)));
        add(static_cast<std::uint64_t>(s.size()));
    }
    void add(const void* p) { add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p))); }
    void add(const math::vector2i& v) {
        add(v.x());
        add(v.y());
    }
    void add(const math::vector2d& v) {
        add(v.x());
        add(v.y());
    }
    void add(const colour4d& c) {
        for (double x : c) add(x);
    }
    // A picture by its pixels' identity, validity and size (kglui_interface_frames_impl.cpp).
    void add(const gl::texture* t);
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 0xcbf29ce484222325ull;
};

}  // namespace kesh::kglui
