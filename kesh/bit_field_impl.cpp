/*
 * Checks the index before every shift, since shifting a 32-bit value by 32 or more is undefined in
 * C++. A failed check is logged by assert_handler, whose false result makes the method return
 * early.
 */
#include "kesh/bit_field.h"

#include "kesh/log.h"

namespace kesh {

bool bit_field::get_bit_value(std::uint8_t bit) const {
    if (!assert_handler(bit < (int)sizeof(type) * 8, "bit < (int)sizeof( type ) * 8", "kesh/bit_field", __LINE__,
                        "bit_field::get_bit_value : invalid bit index"))
        return false;
    return ((mask_ >> bit) & 1u) != 0;
}

void bit_field::set_bit_value(std::uint8_t bit, bool value) {
    if (!assert_handler(bit < (int)sizeof(type) * 8, "bit < (int)sizeof( type ) * 8", "kesh/bit_field", __LINE__,
                        "bit_field::set_bit_value : invalid bit index"))
        return;
    // Bit 3 gives the value 8: setting it turns mask 5 into 13, clearing it turns 13 back into 5.
    if (value)
        mask_ |= (type(1) << bit);
    else
        mask_ &= ~(type(1) << bit);
}

}  // namespace kesh
