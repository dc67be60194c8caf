#pragma once

// The shared log capture, with counts as sizes for the network tests' unsigned comparisons.
// Every throttled report of the process starts over with the capture, so that what earlier
// tests reported does not hide a record from this one.

#include <cstddef>
#include <string>

#include "kesh/throttle.h"
#include "support/log_capture.h"

namespace kesh::test {

class network_log_capture : public log_capture {
public:
    network_log_capture() { reset_throttled_reports(); }
    std::size_t count(const std::string& text) const { return find(text).size(); }
};

}  // namespace kesh::test
