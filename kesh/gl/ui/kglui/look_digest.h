#pragma once

// The digest of what an item draws, for frames on demand (see
// kglui_interface::frame_needed): the interface hashes every item's own
// fields, and each class adds the state of its own that its drawing shows
// (item::add_look), next to the code that draws it.

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "kesh/gl/ui/kglui/kglui_program.h"  // colour4d
#include "kesh/math/vector.h"

namespace kesh::gl {
class texture;
}

namespace kesh::kglui {

// Order matters: the same words in another order give another digest. The
// words go round four lanes, each of which folds its word in with one
// multiplication, so that the lanes' chains run side by side; value() merges
// them. A text up to 16 bytes long is taken as its length and two words
// that hold every byte of it (no call, no loop); a longer one by its hash.
class look_hasher {
public:
    void add(std::uint64_t v) {
        // Each lane takes every fourth word: the lanes move round one place
        // and the one that comes last takes the word.
        const std::uint64_t taken = std::rotl((a_ ^ v) * 0x9e3779b97f4a7c15ull, 29);
        a_ = b_;
        b_ = c_;
        c_ = d_;
        d_ = taken;
        ++count_;
    }
    void add(int v) { add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(v))); }
    void add(bool v) { add(std::uint64_t{v ? 0x51u : 0x17u}); }
    void add(double v) { add(std::bit_cast<std::uint64_t>(v)); }
    void add(float v) { add(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v))); }
    void add(const std::string& s) { add(std::string_view(s)); }
    void add(std::string_view s) {
        const std::size_t n = s.size();
        const char* p = s.data();
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        if (n > 16) {
            first = static_cast<std::uint64_t>(std::hash<std::string_view>{}(s));
        } else if (n >= 8) {
            // Two words that overlap: with the length, every byte counts.
            std::memcpy(&first, p, 8);
            std::memcpy(&last, p + n - 8, 8);
        } else if (n >= 4) {
            std::uint32_t lo = 0;
            std::uint32_t hi = 0;
            std::memcpy(&lo, p, 4);
            std::memcpy(&hi, p + n - 4, 4);
            first = lo | (static_cast<std::uint64_t>(hi) << 32);
        } else if (n > 0) {
            const auto byte = [p](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])); };
            first = byte(0) | (byte(n / 2) << 8) | (byte(n - 1) << 16);
        }
        add(static_cast<std::uint64_t>(n));
        add(first);
        add(last);
    }
    void add(const void* p) { add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p))); }
    // Two 32-bit numbers as one word.
    void add(int first, int second) {
        add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(first)) << 32 |
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(second)));
    }
    void add(const math::vector2i& v) { add(v.x(), v.y()); }
    void add(const math::vector2d& v) {
        add(v.x());
        add(v.y());
    }
    void add(const colour4d& c) {
        for (double x : c) add(x);
    }
    // A picture by its pixels' identity, validity and size (kglui_interface_frames_impl.cpp).
    void add(const gl::texture* t);
    std::uint64_t value() const {
        std::uint64_t h = std::rotl(a_, 1) + std::rotl(b_, 7) + std::rotl(c_, 12) + std::rotl(d_, 18) + count_;
        // The final mix of MurmurHash3: every bit of the lanes reaches every bit.
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ull;
        h ^= h >> 33;
        return h;
    }

private:
    std::uint64_t a_ = 0x9e3779b97f4a7c15ull;
    std::uint64_t b_ = 0xc2b2ae3d27d4eb4full;
    std::uint64_t c_ = 0x165667b19e3779f9ull;
    std::uint64_t d_ = 0xcbf29ce484222325ull;
    std::uint64_t count_ = 0;
};

}  // namespace kesh::kglui
