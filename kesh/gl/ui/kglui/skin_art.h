#pragma once
// The toolkit's own artwork: every picture the skin registers, the program
// icon and the logo, drawn procedurally (flat shapes with smooth edges) in a
// dark look with one warm accent colour. The build writes them into the
// "skin" folder beside the program with the kglui_skin_gen tool.
//
// Sizes follow the widgets: a picture is drawn at 4 pixels a toolkit unit
// (the skin's picture scale), so the 64 × 64 glyphs measure 16 × 16 units,
// the three-slice button 32 × 16, the title-bar buttons 20 × 20.

#include <cstdint>
#include <string>
#include <vector>

#include "kesh/picture.h"

namespace kesh::kglui {

inline constexpr const char* skin_logo_file_name = "zamo_logo_white_100x44.png";
inline constexpr const char* skin_icon_file_name = "zamo.ico";

// Pixel sizes of the program icon's entries.
inline constexpr int skin_icon_sizes[] = {16, 32, 48, 256};

// The picture the artwork gives a skin file name (top row first, straight
// alpha). A name the artwork does not know gets a plain rounded square.
picture_rgba draw_skin_picture(const std::string& file_name);
// The logo (100 × 44, white on transparent) and the icon picture of one size.
picture_rgba draw_skin_logo();
picture_rgba draw_skin_icon(int size);

// PNG coding of an RGBA picture stored top row first (8 bits a channel).
bool encode_png_rgba(const picture_rgba& pic, std::vector<std::uint8_t>& out);
bool save_png_rgba(const std::string& path, const picture_rgba& pic);
// An icon file: 32-bit entries for the small sizes, a PNG entry for 256.
bool encode_icon(const std::vector<picture_rgba>& sizes, std::vector<std::uint8_t>& out);

// Writes every file of the skin's picture table, the logo and the icon into
// the folder (made when missing). Returns the number of files written; a
// failure is logged and the others are still written.
int write_skin_artwork(const std::string& folder);
// Number of files write_skin_artwork writes when nothing fails.
int skin_artwork_file_count();

}  // namespace kesh::kglui
