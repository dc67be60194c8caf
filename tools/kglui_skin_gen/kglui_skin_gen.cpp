// Writes the toolkit's skin pictures, the program icon and the logo into a
// folder (the build runs it for the "skin" folder beside the program).
//
//   kglui_skin_gen <folder>
//
// Exits with 0 when every file was written, 1 otherwise.

#include <cstdio>
#include <string>

#include "kesh/gl/ui/kglui/skin_art.h"

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]).empty()) {
        std::fprintf(stderr, "usage: %s <folder>\n", argc > 0 ? argv[0] : "kglui_skin_gen");
        return 2;
    }
    const int expected = kesh::kglui::skin_artwork_file_count();
    const int written = kesh::kglui::write_skin_artwork(argv[1]);
    if (written != expected) {
        std::fprintf(stderr, "kglui_skin_gen: wrote %d of %d files into %s\n", written, expected, argv[1]);
        return 1;
    }
    return 0;
}
