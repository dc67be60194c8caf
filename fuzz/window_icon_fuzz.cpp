// Reads arbitrary bytes as an icon file: the directory, bitmap entries and
// PNG entries. Whatever comes back must be a whole picture within the size
// limit.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_quiet_log.h"
#include "kesh/gl/glx/window_icon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kesh::fuzz::use_quiet_log();
    for (int wanted : {16, 32, 256}) {
        int w = 0, h = 0;
        std::vector<std::uint32_t> argb;
        if (kesh::gl::decode_icon(data, size, wanted, w, h, argb)) {
            if (w <= 0 || h <= 0 || w > kesh::gl::max_icon_side || h > kesh::gl::max_icon_side ||
                argb.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
                std::abort();
        }
    }
    return 0;
}
