#pragma once

// The shared log capture, with counts as sizes for the network tests' unsigned comparisons.

#include <cstddef>
#include <string>

#include "support/log_capture.h"

namespace kesh::test {

class network_log_capture : public log_capture {
public:
    std::size_t count(const std::string& text) const { return find(text).size(); }
};

}  // namespace kesh::test
