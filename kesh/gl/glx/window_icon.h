#pragma once
// Window icons from icon files (".ico"): a directory of entries, each a
// 32-bit bitmap (BGRA rows from the bottom, then a 1-bit mask) or a PNG
// picture. The reader takes only those two kinds and checks every offset and
// size against the file; anything else in the file is skipped.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kesh::gl {

// Largest side of an icon entry the reader takes.
inline constexpr int max_icon_side = 256;

// Picks the entry whose side is `size` (else the smallest larger one, else
// the largest) among the entries that decode, and gives its pixels as
// 0xAARRGGBB values, rows from the top. False when no entry decodes.
bool decode_icon(const std::uint8_t* bytes, std::size_t length, int size, int& width, int& height,
                 std::vector<std::uint32_t>& argb);

// The same from a file (at most 4 MiB are read). False, without a report,
// when the file is missing; a file that gives no picture is logged.
bool load_icon_file(const std::string& path, int size, int& width, int& height, std::vector<std::uint32_t>& argb);

}  // namespace kesh::gl
