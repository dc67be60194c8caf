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
#include <cstring>
#include <deque>
#include <string_view>
#include <utility>
#include <vector>

namespace kesh::trk {

class recent_datagrams {
public:
    // A tenth of the default send period.
    static constexpr std::int64_t copy_window_ms = 5;

    // Every datagram taken is digested: four lanes of eight bytes each, every
    // word mixed in by a full 64 by 64-bit multiplication whose two halves
    // are folded together, so that the lanes run side by side (a datagram
    // of 1,400 bytes in a few hundred cycles).
    static std::uint64_t digest(std::string_view bytes) {
        constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
        auto mix = [](std::uint64_t h, std::uint64_t w) {
            const unsigned __int128 m = static_cast<unsigned __int128>(h ^ w) * (k | 1);
            return static_cast<std::uint64_t>(m) ^ static_cast<std::uint64_t>(m >> 64);
        };
        auto word = [](const char* p) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            return w;
        };
        std::uint64_t a = k, b = k + 1, c = k + 2, d = k + 3;  // the lanes, in registers
        const char* p = bytes.data();
        std::size_t n = bytes.size();
        for (; n >= 32; p += 32, n -= 32) {
            a = mix(a, word(p));
            b = mix(b, word(p + 8));
            c = mix(c, word(p + 16));
            d = mix(d, word(p + 24));
        }
        for (; n >= 8; p += 8, n -= 8) a = mix(a, word(p));
        std::uint64_t rest = 0;
        std::memcpy(&rest, p, n);
        std::uint64_t h = mix(mix(b, rest), static_cast<std::uint64_t>(bytes.size()));
        h = mix(h, a);
        h = mix(h, c);
        h = mix(h, d);
        return h;
    }

    // Whether a datagram of this digest, taken at `now`, is a plain copy of
    // one taken before; when it is not, it is remembered for the window.
    bool is_copy(std::uint64_t d, std::int64_t now) {
        const std::uint64_t key = d != 0 ? d : 1;  // 0 marks a free slot
        while (!order_.empty() && now - order_.front().second >= copy_window_ms) {
            erase(order_.front().first);
            order_.pop_front();
        }
        if (contains(key)) {
            ++copies_;
            return true;
        }
        insert(key);
        order_.emplace_back(key, now);
        return false;
    }

    // Plain copies met so far.
    std::uint64_t copies() const { return copies_; }

private:
    // The digests of the window in a flat table (open addressing, linear
    // probing, a power of two slots at least twice as many as the digests):
    // every datagram is looked up and most are inserted and erased once,
    // without a node allocated for each.
    static constexpr std::size_t min_slots = 64;

    std::size_t home(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    bool contains(std::uint64_t key) const {
        if (slots_.empty()) return false;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t h = home(key); slots_[h] != 0; h = (h + 1) & mask)
            if (slots_[h] == key) return true;
        return false;
    }
    void place(std::uint64_t key) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t h = home(key);
        while (slots_[h] != 0) h = (h + 1) & mask;
        slots_[h] = key;
    }
    void insert(std::uint64_t key) {
        if ((count_ + 1) * 2 > slots_.size()) {
            std::vector<std::uint64_t> old(slots_.empty() ? min_slots : slots_.size() * 2, 0);
            old.swap(slots_);
            shift_ = 64;
            for (std::size_t n = slots_.size(); n > 1; n >>= 1) --shift_;
            for (std::uint64_t k : old)
                if (k != 0) place(k);
        }
        place(key);
        ++count_;
    }
    // Takes the key out; the keys after it in its run move back into the
    // hole where their probe passes it, so that no lookup stops short.
    void erase(std::uint64_t key) {
        if (slots_.empty()) return;
        const std::size_t mask = slots_.size() - 1;
        std::size_t hole = home(key);
        for (; slots_[hole] != key; hole = (hole + 1) & mask)
            if (slots_[hole] == 0) return;
        for (std::size_t j = (hole + 1) & mask; slots_[j] != 0; j = (j + 1) & mask) {
            const std::size_t from_home = (j - home(slots_[j])) & mask;
            if (from_home >= ((j - hole) & mask)) {
                slots_[hole] = slots_[j];
                hole = j;
            }
        }
        slots_[hole] = 0;
        --count_;
    }

    std::vector<std::uint64_t> slots_;  // digests; 0: free
    unsigned shift_ = 64;
    std::size_t count_ = 0;
    std::deque<std::pair<std::uint64_t, std::int64_t>> order_;  // digest and when taken, oldest first
    std::uint64_t copies_ = 0;
};

}  // namespace kesh::trk

#endif
