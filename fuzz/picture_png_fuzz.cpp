// Loads arbitrary bytes as a PNG file. The bytes go through an in-memory file
// (memfd) so that the loader reads them by path as it does real files; the
// loader's reports go to the quiet log of the fuzz targets.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_quiet_log.h"
#include "kesh/picture.h"

namespace {

struct harness {
    harness() {
        fd = memfd_create("picture_png_fuzz", 0);
        if (fd >= 0) path = "/proc/self/fd/" + std::to_string(fd);
    }
    int fd = -1;
    std::string path;
};

harness& get_harness() {
    static harness* h = new harness();
    return *h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kesh::fuzz::use_quiet_log();
    harness& h = get_harness();
    if (h.fd < 0) return 0;
    if (ftruncate(h.fd, 0) != 0) return 0;
    size_t written = 0;
    while (written < size) {
        const ssize_t n = pwrite(h.fd, data + written, size - written, static_cast<off_t>(written));
        if (n <= 0) return 0;
        written += static_cast<size_t>(n);
    }

    kesh::picture_rgba pic;
    const bool flip = size > 0 && (data[size - 1] & 1) != 0;
    const bool ok = kesh::load_png(h.path, pic, flip);
    if (ok) {
        // A loaded picture is whole: every byte of its block can be read.
        if (pic.empty() || pic.total_size() != pic.width() * pic.height() * 4) std::abort();
        unsigned sum = 0;
        for (int i = 0; i < pic.total_size(); ++i) sum += pic.data()[i];
        (void)sum;
    } else if (!pic.empty()) {
        std::abort();  // a failed load leaves the picture empty
    }
    return 0;
}
