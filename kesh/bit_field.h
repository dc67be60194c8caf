#pragma once

// Accessor for single bits of a 32-bit mask that validates the bit index.

#include <cstdint>

namespace kesh {

class bit_field {
public:
    using type = std::uint32_t;

    constexpr bit_field() = default;
    constexpr explicit bit_field(type mask) : mask_(mask) {}

    // Bit `bit` of the mask; an index of 32 or more reports
    // "bit_field::get_bit_value : invalid bit index" and answers false.
    bool get_bit_value(std::uint8_t bit) const;
    // Sets or clears bit `bit`; an invalid index is reported and changes nothing.
    void set_bit_value(std::uint8_t bit, bool value);

    // The same check on a mask given by the caller.
    static bool get_bit_value(type mask, std::uint8_t bit) { return bit_field(mask).get_bit_value(bit); }

    constexpr type get_mask() const { return mask_; }
    constexpr void set_mask(type mask) { mask_ = mask; }

private:
    type mask_ = 0;
};

}  // namespace kesh
