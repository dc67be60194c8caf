#ifndef KESH_IO_TRK_RECENT_DATAGRAMS_H
#define KESH_IO_TRK_RECENT_DATAGRAMS_H

// The datagrams the receiver took in the last moments, by a digest of their
// bytes, to tell a plain copy of one of them (a switch that sends every frame
// twice, two bridged paths) from what a station sends: a copy carries nothing
// new and must not count as the sender's next cycle.
//
// Bytes alone cannot tell: a station whose devices do not change sends the
// same datagrams every cycle. A copy comes in the moment after the datagram
// it copies, the same bytes of the next cycle a send period later, so a
// datagram counts as a copy when the same bytes were taken less than
// copy_window_ms before. (A receiver running a period behind may take the
// same bytes of two cycles within that: the second is then not merged, which
// changes nothing but the time the device was last heard, by a few
// milliseconds.)
//
// Sync thread only. Times are the receiver's clock (milliseconds).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace kesh::trk {

class recent_datagrams {
public:
    // A tenth of the default send period.
    static constexpr std::int64_t copy_window_ms = 5;

    static std::uint64_t digest(std::string_view bytes) {
        return std::hash<std::string_view>{}(bytes) ^ (static_cast<std::uint64_t>(bytes.size()) << 48);
    }

    // Whether a datagram of this digest, taken at `now`, is a plain copy of
    // one taken before; when it is not, it is remembered for the window.
    bool is_copy(std::uint64_t d, std::int64_t now) {
        while (!order_.empty() && now - order_.front().second >= copy_window_ms) {
            auto it = taken_.find(order_.front().first);
            if (it != taken_.end() && it->second == order_.front().second) taken_.erase(it);
            order_.pop_front();
        }
        if (taken_.count(d) != 0) {
            ++copies_;
            return true;
        }
        taken_.emplace(d, now);
        order_.emplace_back(d, now);
        return false;
    }

    // Plain copies met so far.
    std::uint64_t copies() const { return copies_; }

private:
    std::unordered_map<std::uint64_t, std::int64_t> taken_;          // digest, when taken
    std::deque<std::pair<std::uint64_t, std::int64_t>> order_;       // the same, oldest first
    std::uint64_t copies_ = 0;
};

}  // namespace kesh::trk

#endif
