// Drives the tag-format readers with arbitrary bytes: the handler-style
// xml_tag_reader (known, nested, self-registering and unknown elements,
// escaped strings) and the token-style read_tag for each value type.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_quiet_log.h"
#include "kesh/math/vector.h"
#include "kesh/xml_utils.h"

namespace {

// The variables the handlers fill are declared outside the block, so they outlive the reader and
// its destructor.
void drive_handlers(const std::string& text) {
    std::istringstream in(text);
    int n = 0;
    double d = 0;
    bool b = false;
    std::string s;
    std::vector<int> list;
    std::string inner;
    int inner_n = 0;
    int levels = 0;
    {
        kesh::xml_tag_reader reader(in);
        // A std::function rather than a plain lambda, because the handler has to name itself. Each
        // call registers it again for an "r" inside the current one; the 100,000th call registers
        // nothing, which bounds the self-registration.
        std::function<void()> nested = [&] {
            if (++levels < 100000) reader.add_handler("r", nested);
        };
        reader.add_int_handler("n", n)
            .add_double_handler("d", d)
            .add_bool_handler("b", b)
            .add_string_handler("s", s)
            .add_list_handler("lv", list)
            .add_handler("child", [&] { reader.add_string_handler("s", inner).add_int_handler("n", inner_n); })
            .add_handler("r", nested);
        reader.read_element();
        // A second pass over whatever is left, through the destructor.
        in.clear();
        reader.add_int_handler("n", n).add_string_handler("s", s);
    }
}

void drive_tokens(const std::string& text) {
    std::istringstream in(text);
    std::string token;
    for (int steps = 0; steps < 4096 && in >> token; ++steps) {
        // Three characters at least mean that a name stands between the brackets, so tag[0] below
        // exists: "<>" is skipped, "<a>" gives "a".
        if (token.size() < 3 || token.front() != '<' || token.back() != '>' || token[1] == '/') continue;
        const std::string tag = token.substr(1, token.size() - 2);
        // The first letter picks the value type, so the input itself chooses the reader: 'a' is
        // 97, 97 % 5 is 2, a bool. Remainder 4 goes to the default, as does a negative one where
        // char is signed.
        switch (tag[0] % 5) {
            case 0: {
                int v = 0;
                kesh::read_tag(in, tag, v);
                break;
            }
            case 1: {
                double v = 0;
                kesh::read_tag(in, tag, v);
                break;
            }
            case 2: {
                bool v = false;
                kesh::read_tag(in, tag, v);
                break;
            }
            case 3: {
                kesh::math::vector<2, int> v;
                kesh::read_tag(in, tag, v);
                break;
            }
            default: {
                unsigned v = 0;
                kesh::read_tag(in, tag, v);
                break;
            }
        }
        // A failed read_tag would otherwise leave the stream failed and end the loop at the first
        // bad value.
        in.clear();
    }
}

}  // namespace

// Both drivers build their own stream from the same text, so neither sees what the other consumed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kesh::fuzz::use_quiet_log();
    const std::string text(reinterpret_cast<const char*>(data), size);
    drive_handlers(text);
    drive_tokens(text);
    return 0;
}
