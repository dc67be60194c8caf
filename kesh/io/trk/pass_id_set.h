#ifndef KESH_IO_TRK_PASS_ID_SET_H
#define KESH_IO_TRK_PASS_ID_SET_H

// The device ids heard in one pass of the receiver (one station's cycle):
// a flat set of ids that the receiver fills with every datagram and empties
// at every cycle's end, both under the monitoring mutex.
//
// Emptying costs nothing: each slot carries the number of the pass that
// filled it, and a new pass makes every slot free at once. Growing moves
// 8-byte slots, not one allocated node per id, so that the first cycle of
// 100,000 devices does not hold the mutex for milliseconds while it grows
// (and reserve lets it grow before the mutex is taken), and a cycle
// allocates nothing once the set has its size.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kesh::trk {

class pass_id_set {
public:
    // The number of the first pass (never 0, which marks a free slot); the
    // numbers go round after 2^32 passes, hours of a flood that ends a pass
    // with every datagram.
    explicit pass_id_set(std::uint32_t first_pass = 1) : pass_(first_pass == 0 ? 1 : first_pass) {}

    // Adds the id; false when the set held it already.
    bool insert(int id) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t h = home(id);; h = (h + 1) & mask) {
            slot& s = slots_[h];
            if (s.pass != pass_) {
                s = slot{id, pass_};
                ++count_;
                return true;
            }
            if (s.id == id) return false;
        }
    }

    // Room for n ids without growing: made before the mutex is taken, the
    // inserts under it do not grow the set.
    void reserve(std::size_t n) {
        while (n * 2 > slots_.size()) grow();
    }

    bool contains(int id) const {
        if (slots_.empty()) return false;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t h = home(id);; h = (h + 1) & mask) {
            const slot& s = slots_[h];
            if (s.pass != pass_) return false;
            if (s.id == id) return true;
        }
    }

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Slots held, free ones included.
    std::size_t capacity() const { return slots_.size(); }

    // Empties the set. A set far larger than the pass that ended needed is
    // made smaller (a population that went keeps no megabytes behind).
    void clear() {
        if (slots_.size() > min_shrunk_slots && count_ * 16 < slots_.size()) {
            std::size_t size = min_shrunk_slots;
            while (size < count_ * 4) size *= 2;
            make_slots(size);
            next_pass();
        } else {
            next_pass();
        }
        count_ = 0;
    }

private:
    struct slot {
        int id = 0;
        std::uint32_t pass = 0;  // the pass that filled it (0: none)
    };
    static constexpr std::size_t min_slots = 64;
    static constexpr std::size_t min_shrunk_slots = 4096;

    // Fibonacci hashing: consecutive ids spread over the whole set.
    std::size_t home(int id) const {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)) *
                                         0x9E3779B97F4A7C15ull) >> shift_);
    }

    void next_pass() {
        if (++pass_ != 0) return;
        // The numbers went round: a slot of a pass long gone must not count
        // as filled by the new one.
        for (slot& s : slots_) s.pass = 0;
        pass_ = 1;
    }

    // Free slots, `size` of them (a power of two), in place of those held.
    void make_slots(std::size_t size) {
        std::vector<slot>(size).swap(slots_);
        shift_ = 64;
        for (std::size_t s = size; s > 1; s >>= 1) --shift_;
        count_ = 0;
    }

    void grow() {
        std::vector<slot> old;
        old.swap(slots_);
        make_slots(old.empty() ? min_slots : old.size() * 2);
        for (const slot& s : old)
            if (s.pass == pass_) insert(s.id);
    }

    std::vector<slot> slots_;
    unsigned shift_ = 64;
    std::uint32_t pass_;
    std::size_t count_ = 0;
};

}  // namespace kesh::trk

#endif
