#include "kesh/io/trk/device_table.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <iterator>
#include <string>

namespace kesh::trk {

namespace {

constexpr std::size_t min_index_size = 16;
// How many records on a merge asks for the device it will come to (a
// transmitter sends its devices in ascending ids, the order they were added).
constexpr std::size_t prefetch_distance = 8;

// Capacity a text of `n` bytes takes when assigned to a string holding
// `capacity` (the library keeps short texts inside the string and at least
// doubles a buffer that grows).
std::size_t capacity_after_assign(std::size_t capacity, std::size_t n) {
    if (n <= capacity) return capacity;
    return std::max(n, 2 * capacity);
}


// Fibonacci hashing: consecutive ids spread over the whole index.
inline std::size_t hash_of(int id, unsigned shift) {
    return static_cast<std::size_t>((static_cast<std::uint32_t>(id) * 2654435769u) >> shift);
}

}  // namespace

std::uint64_t device_table::next_id_version() {
    // One counter for every table: a stamp names one state of one table's ids
    // and labels, and a copy carries the stamp of the state it copied.
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

device_table::device_table(const std::map<int, strell_monitoring_data>& devices) { *this = devices; }

device_table& device_table::operator=(const std::map<int, strell_monitoring_data>& devices) {
    assign(devices, device_limits{std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max()});
    return *this;
}

merge_refusals device_table::assign(const std::map<int, strell_monitoring_data>& devices,
                                    const device_limits& limits) {
    merge_refusals refused;
    id_version_ = next_id_version();
    heard_labels_.clear();
    marks_.clear();
    entries_.truncate(0);
    order_.clear();
    pending_.clear();
    const std::size_t taken = std::min(devices.size(), limits.max_devices);
    entries_.reserve(taken);
    order_.reserve(taken);
    std::size_t text_bytes = 0;
    for (const auto& [id, d] : devices) {
        if (entries_.size() >= limits.max_devices) {
            ++refused.devices;
            continue;
        }
        value_type& entry = entries_.emplace_back(id, d);
        fit_texts(entry.second);
        const std::size_t texts = texts_of(entry.second);
        if (text_bytes + texts > limits.max_text_bytes) {
            entries_.pop_back();
            ++refused.devices;
            continue;
        }
        text_bytes += texts;
        order_.push_back(order_entry{id, static_cast<std::int32_t>(entries_.size() - 1)});
    }
    text_bytes_ = text_bytes;
    cursor_ = 0;
    stale_put_out_at_ = nothing_stale;
    stalest_held_ = nothing_stale;
    rebuild_index();
    return refused;
}

void device_table::clear() {
    id_version_ = next_id_version();
    record_store().swap(entries_);
    std::vector<std::uint32_t>().swap(marks_);
    text_bytes_ = 0;
    index_storage().swap(index_);
    index_storage().swap(spare_index_.slots_);
    index_shift_ = 32;
    order_storage().swap(order_);
    order_storage().swap(pending_);
    order_storage().swap(merged_);
    cursor_ = 0;
    stale_put_out_at_ = nothing_stale;
    stalest_held_ = nothing_stale;
    heard_labels_.clear();
}

void device_table::reserve(size_type n) {
    entries_.reserve(n);
    order_.reserve(n);
}

std::size_t device_table::index_slots_for(std::size_t n) {
    std::size_t size = min_index_size;
    while (size < n * 2) size *= 2;
    return size;
}

void device_table::rebuild_index() const {
    const std::size_t size = index_slots_for(entries_.size());
    unsigned bits = 4;
    while ((std::size_t{1} << bits) < size) ++bits;
    if (entries_.empty()) {
        index_storage().swap(index_);
        index_storage().swap(spare_index_.slots_);
        index_shift_ = 32;
        return;
    }
    // Storage serves an index of `size` slots when it is not smaller, nor
    // far larger (left by a much larger population). Room made beforehand
    // takes the place of storage that does not serve, which goes with the
    // room below.
    const auto serves = [size](std::size_t slots) { return slots >= size && slots <= 4 * size; };
    if (!serves(index_.capacity()) && serves(spare_index_.slots())) index_.swap(spare_index_.slots_);
    if (index_.capacity() > 4 * size) {
        index_storage(size, slot{0, -1}).swap(index_);
    } else {
        index_.assign(size, slot{0, -1});
    }
    if (!serves(spare_index_.slots())) index_storage().swap(spare_index_.slots_);
    index_shift_ = 32 - bits;
    // From the id order's pairs, which lie side by side, rather than from the
    // records, a cache line or more apart: a table that grows is indexed
    // again under its owner's lock.
    assert(order_.size() + pending_.size() == entries_.size());
    const std::size_t mask = index_.size() - 1;
    for (const order_storage* part : {&order_, &pending_}) {
        for (const order_entry& o : *part) {
            std::size_t h = hash_of(o.id, index_shift_);
            while (index_[h].position >= 0) h = (h + 1) & mask;
            index_[h] = slot{o.id, o.record};
        }
    }
}

device_table::size_type device_table::index_room_wanted(size_type more) const {
    // The index grows when the devices pass half its size.
    if (index_.empty() || (entries_.size() + more) * 2 <= index_.size()) return 0;
    const size_type next = index_.size() * 2;
    return spare_index_.slots() >= next ? 0 : next;
}

device_table::index_room device_table::make_index_room(size_type slots) {
    index_room room;
    room.slots_.assign(slots, slot{0, -1});  // every page touched here
    return room;
}

void device_table::give_index_room(index_room room) {
    if (room.slots() > spare_index_.slots()) spare_index_ = std::move(room);
}

void device_table::index_insert(int id, std::int32_t pos) const {
    // The entry is in entries_ already: a rebuild places it too.
    if (index_.empty() || entries_.size() * 2 > index_.size()) {
        rebuild_index();
        return;
    }
    const std::size_t mask = index_.size() - 1;
    std::size_t h = hash_of(id, index_shift_);
    while (index_[h].position >= 0) h = (h + 1) & mask;
    index_[h] = slot{id, pos};
}

std::ptrdiff_t device_table::position(int id) const {
    if (index_.empty()) return -1;
    const std::size_t mask = index_.size() - 1;
    for (std::size_t h = hash_of(id, index_shift_);; h = (h + 1) & mask) {
        const slot& s = index_[h];
        if (s.position < 0) return -1;
        if (s.id == id) return s.position;
    }
}

std::size_t device_table::insert_new(int id) {
    id_version_ = next_id_version();
    entries_.emplace_back(id, strell_monitoring_data{});
    const std::size_t pos = entries_.size() - 1;
    const order_entry place{id, static_cast<std::int32_t>(pos)};
    if (pending_.empty() && (order_.empty() || order_.back().id < id)) {
        order_.push_back(place);
    } else {
        pending_.push_back(place);
    }
    text_bytes_ += texts_of(entries_[pos].second);
    index_insert(id, static_cast<std::int32_t>(pos));
    return pos;
}

void device_table::sort_pending() const {
    // The devices come in datagrams of ascending ids: pending_ is mostly a
    // few ascending runs, merged run by run; many short runs (ids in no
    // order at all) are sorted.
    const auto by_id = [](const order_entry& a, const order_entry& b) { return a.id < b.id; };
    std::vector<std::size_t> runs;  // where each run begins
    for (std::size_t i = 0; i < pending_.size(); ++i)
        if (i == 0 || pending_[i].id < pending_[i - 1].id) runs.push_back(i);
    if (runs.size() <= 1) return;
    if (runs.size() > 64) {
        std::sort(pending_.begin(), pending_.end(), by_id);
        return;
    }
    runs.push_back(pending_.size());
    while (runs.size() > 2) {
        std::size_t k = 0;
        for (std::size_t r = 0; r + 2 < runs.size(); r += 2) {
            std::inplace_merge(pending_.begin() + static_cast<std::ptrdiff_t>(runs[r]),
                               pending_.begin() + static_cast<std::ptrdiff_t>(runs[r + 1]),
                               pending_.begin() + static_cast<std::ptrdiff_t>(runs[r + 2]), by_id);
            runs[k++] = runs[r];
        }
        if (runs.size() % 2 == 0) runs[k++] = runs[runs.size() - 2];  // an odd run left over
        runs[k++] = runs.back();
        runs.resize(k);
    }
}

void device_table::ensure_sorted() const {
    if (pending_.empty()) return;
    // Under the caller's lock: a sort of the new ids and one pass over the
    // pairs, whatever the records.
    sort_pending();
    merged_.resize(order_.size() + pending_.size());
    std::merge(order_.begin(), order_.end(), pending_.begin(), pending_.end(), merged_.begin(),
               [](const order_entry& a, const order_entry& b) { return a.id < b.id; });
    order_.swap(merged_);
    pending_.clear();
}

std::size_t device_table::order_place(int id) const {
    return static_cast<std::size_t>(
        std::lower_bound(order_.begin(), order_.end(), id, [](const order_entry& e, int v) { return e.id < v; }) -
        order_.begin());
}

strell_monitoring_data& device_table::operator[](int id) { return *try_emplace(id).first; }

std::pair<strell_monitoring_data*, bool> device_table::try_emplace(int id) {
    id_version_ = next_id_version();
    const std::ptrdiff_t p = position(id);
    if (p >= 0) return {&entries_[static_cast<std::size_t>(p)].second, false};
    return {&entries_[insert_new(id)].second, true};
}

strell_monitoring_data* device_table::get(int id) {
    id_version_ = next_id_version();
    const std::ptrdiff_t p = position(id);
    return p >= 0 ? &entries_[static_cast<std::size_t>(p)].second : nullptr;
}

const strell_monitoring_data* device_table::get(int id) const {
    const std::ptrdiff_t p = position(id);
    return p >= 0 ? &entries_[static_cast<std::size_t>(p)].second : nullptr;
}

device_table::iterator device_table::find(int id) {
    id_version_ = next_id_version();
    ensure_sorted();
    const std::ptrdiff_t p = position(id);
    return iterator(&entries_, order_.data(), static_cast<std::ptrdiff_t>(p >= 0 ? order_place(id) : order_.size()));
}

device_table::const_iterator device_table::find(int id) const {
    ensure_sorted();
    const std::ptrdiff_t p = position(id);
    return const_iterator(&entries_, order_.data(),
                          static_cast<std::ptrdiff_t>(p >= 0 ? order_place(id) : order_.size()));
}

device_table::iterator device_table::begin() {
    id_version_ = next_id_version();
    ensure_sorted();
    return iterator(&entries_, order_.data(), 0);
}
device_table::iterator device_table::end() {
    id_version_ = next_id_version();
    ensure_sorted();
    return iterator(&entries_, order_.data(), static_cast<std::ptrdiff_t>(order_.size()));
}
device_table::const_iterator device_table::begin() const {
    ensure_sorted();
    return const_iterator(&entries_, order_.data(), 0);
}
device_table::const_iterator device_table::end() const {
    ensure_sorted();
    return const_iterator(&entries_, order_.data(), static_cast<std::ptrdiff_t>(order_.size()));
}

device_table::size_type device_table::erase(int id) {
    const std::ptrdiff_t p = position(id);
    if (p < 0) return 0;
    id_version_ = next_id_version();
    if (!heard_labels_.empty()) heard_labels_.erase(id);
    ensure_sorted();
    // The last record takes the place of the one that goes; swapping hands
    // each text buffer over with its text, so the one that goes takes its own
    // buffers with it.
    const std::size_t at = static_cast<std::size_t>(p);
    const std::size_t last = entries_.size() - 1;
    text_bytes_ -= std::min(text_bytes_, texts_of(entries_[at].second));
    order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(order_place(id)));
    if (last < marks_.size()) {
        marks_[at] = marks_[last];
        marks_.pop_back();
    } else if (at < marks_.size()) {
        marks_[at] = 0;  // the last record, which takes the place, had none
    }
    if (at != last) {
        std::swap(entries_[at], entries_[last]);
        order_[order_place(entries_[at].first)].record = static_cast<std::int32_t>(at);
    }
    entries_.pop_back();
    shrink_if_sparse();
    rebuild_index();
    cursor_ = 0;
    return 1;
}

std::map<int, strell_monitoring_data> device_table::to_map() const {
    ensure_sorted();
    std::map<int, strell_monitoring_data> out;
    for (const order_entry& o : order_)
        out.emplace_hint(out.end(), o.id, entries_[static_cast<std::size_t>(o.record)].second);
    return out;
}

void device_table::begin_refill() {
    id_version_ = next_id_version();
    refill_ = 0;
    refill_ids_changed_ = false;
    marks_.clear();
    // The copy writes its id order as it goes.
    pending_.clear();
    order_.resize(entries_.size());
}

void device_table::end_refill() {
    if (refill_ != entries_.size()) {
        for (std::size_t i = refill_; i < entries_.size(); ++i)
            text_bytes_ -= std::min(text_bytes_, texts_of(entries_[i].second));
        entries_.truncate(refill_);
        order_.resize(refill_);
        shrink_if_sparse();
        refill_ids_changed_ = true;
    }
    // Slices come in ascending ids, so the records are in id order; the
    // index is made again only when the ids differ from the copy before.
    if (refill_ids_changed_) {
        bool sorted = true;
        for (std::size_t i = 1; i < order_.size() && sorted; ++i) sorted = order_[i - 1].id < order_[i].id;
        if (!sorted) order_.swap(pending_);  // ordered at the next use
        cursor_ = 0;
        rebuild_index();
    }
    refill_ = 0;
    refill_ids_changed_ = false;
}

device_table::size_type device_table::lower_bound_position(int id) const {
    ensure_sorted();
    return order_place(id);
}

bool device_table::set_local_label(int id, const std::string& label) {
    strell_monitoring_data* d = get(id);
    if (d == nullptr) return false;
    // The label heard is kept from the first edit on: typing again does not
    // make a typed label the one heard.
    heard_labels_.try_emplace(id, d->user_data.value);
    const std::size_t before = texts_of(*d);
    d->user_data.assign(label);
    text_bytes_ = text_bytes_ - std::min(text_bytes_, before) + texts_of(*d);
    return true;
}

bool device_table::keeps_typed_label(int id, const std::string& incoming) {
    const auto it = heard_labels_.find(id);
    if (it == heard_labels_.end()) return false;
    if (it->second == incoming) return true;
    heard_labels_.erase(it);
    return false;
}

std::size_t device_table::merge_one(const strell_monitoring_data& incoming) {
    const int id = incoming.id.value;
    std::size_t pos;
    // A transmitter sends its devices in ascending ids: mostly the next one.
    if (cursor_ < entries_.size() && entries_[cursor_].first == id) {
        pos = cursor_;
    } else {
        const std::ptrdiff_t p = position(id);
        if (p >= 0) {
            pos = static_cast<std::size_t>(p);
        } else {
            if (!heard_labels_.empty()) heard_labels_.erase(id);
            pos = insert_new(id);
        }
    }
    // A label typed here stays while the network repeats the one it heard.
    // (The copy only then: a record is some 200 bytes.)
    if (incoming.user_data.changed && !heard_labels_.empty() && keeps_typed_label(id, incoming.user_data.value))
        [[unlikely]] {
        strell_monitoring_data without_label = incoming;
        without_label.user_data.changed = false;
        merge_at(pos, without_label);
    } else {
        merge_at(pos, incoming);
    }
    return pos;
}

void device_table::merge_at(std::size_t pos, const strell_monitoring_data& r) {
    // The devices a few records on, which a transmitter sends next.
    if (pos + prefetch_distance < entries_.size()) {
        __builtin_prefetch(&entries_[pos + prefetch_distance]);
        __builtin_prefetch(&entries_[pos + prefetch_distance].second.receive_time);
    }
    strell_monitoring_data& d = entries_[pos].second;
    if (r.user_data.changed && d.user_data.value != r.user_data.value) id_version_ = next_id_version();
    // The texts' buffers change only with a text: a record without one
    // leaves their bytes (and the cache lines they lie on) alone.
    const bool texts = r.user_data.changed || r.filter_group_name.changed;
    const std::size_t before = texts ? texts_of(d) : 0;
    d.merge_changed(r);
    if (d.receive_time.value < stalest_held_) stalest_held_ = d.receive_time.value;
    if (texts) {
        fit_texts(d);
        text_bytes_ = text_bytes_ - std::min(text_bytes_, before) + texts_of(d);
    }
    cursor_ = pos + 1;
}

void device_table::merge(const std::vector<strell_monitoring_data>& records) {
    for (const auto& r : records) merge_one(r);
}

bool device_table::mark_pass(int id, std::uint32_t pass) {
    const std::ptrdiff_t p = position(id);
    return p >= 0 && !set_mark(static_cast<std::size_t>(p), pass);
}

std::size_t device_table::put_out_stale(std::span<const strell_monitoring_data> records,
                                       std::int64_t stale_before) {
    if (stale_before == nothing_stale) return 0;
    // Nothing held can have gone stale since the last look (a flood that
    // keeps the table full of fresh devices costs no pass), or devices were
    // put out too recently (one that keeps it full of devices going stale a
    // few at a time costs one pass per interval at most).
    if (stale_before <= stalest_held_) return 0;
    if (stale_put_out_at_ != nothing_stale && stale_before - stale_put_out_at_ < stale_scan_interval) return 0;
    std::vector<int> named;
    named.reserve(records.size());
    for (const auto& r : records) named.push_back(r.id.value);
    std::sort(named.begin(), named.end());
    std::int64_t stalest = std::numeric_limits<std::int64_t>::max();
    const size_type gone = erase_if([&](const value_type& e) {
        const std::int64_t heard = e.second.receive_time.value;
        if (heard < stale_before && !std::binary_search(named.begin(), named.end(), e.first)) return true;
        stalest = std::min(stalest, heard);
        return false;
    });
    stalest_held_ = entries_.empty() ? nothing_stale : stalest;
    if (gone > 0) stale_put_out_at_ = stale_before;
    return gone;
}

merge_refusals device_table::merge(std::span<strell_monitoring_data> records, const device_limits& limits,
                                   std::int64_t stale_before, std::vector<std::size_t>* added, std::uint32_t pass,
                                   bool* heard_again) {
    merge_refusals refused;
    bool again = false;
    for (std::size_t k = 0; k < records.size(); ++k) {
        strell_monitoring_data& r = records[k];
        const int id = r.id.value;
        const bool next_in_order = cursor_ < entries_.size() && entries_[cursor_].first == id;
        if (next_in_order && r.carries_nothing_but_its_id()) {
            // A device that did not change, the next one held (most records of
            // a cycle): only the time it was heard moves, and its mark.
            const std::size_t pos = cursor_;
            if (pos + prefetch_distance < entries_.size()) {
                __builtin_prefetch(&entries_[pos + prefetch_distance]);
                __builtin_prefetch(&entries_[pos + prefetch_distance].second.receive_time);
            }
            strell_monitoring_data& d = entries_[pos].second;
            if (r.receive_time.changed) {
                d.receive_time.assign(r.receive_time.value);
                if (d.receive_time.value < stalest_held_) stalest_held_ = d.receive_time.value;
            }
            cursor_ = pos + 1;
            if (pass != 0 && set_mark(pos, pass)) again = true;
            continue;
        }
        const std::ptrdiff_t p = next_in_order ? static_cast<std::ptrdiff_t>(cursor_) : position(id);
        if (p < 0) {
            // A new device: its texts as the record gives them, or the defaults.
            // (Both default texts are short: they live inside their strings.)
            const std::size_t inside = std::string().capacity();
            const std::size_t texts = capacity_after_assign(inside, r.user_data.changed ? r.user_data.value.size() : 0) +
                                      capacity_after_assign(inside, r.filter_group_name.changed
                                                                        ? r.filter_group_name.value.size()
                                                                        : 0);
            auto no_room = [&] {
                return entries_.size() >= limits.max_devices || text_bytes_ + texts > limits.max_text_bytes;
            };
            if (no_room()) refused.replaced += put_out_stale(records, stale_before);
            if (no_room()) {
                ++refused.devices;
                continue;
            }
            if (added != nullptr) added->push_back(k);
        } else {
            // A held device: a text that needs a larger buffer than the bound
            // leaves room for keeps the text it has.
            const strell_monitoring_data& d = entries_[static_cast<std::size_t>(p)].second;
            std::size_t growth = 0;
            auto check = [&](changed_value<std::string>& in, const std::string& held) {
                if (!in.changed) return;
                const std::size_t grown = capacity_after_assign(held.capacity(), in.value.size()) - held.capacity();
                if (text_bytes_ + growth + grown > limits.max_text_bytes) {
                    in.changed = false;
                    ++refused.texts;
                } else {
                    growth += grown;
                }
            };
            check(r.user_data, d.user_data.value);
            check(r.filter_group_name, d.filter_group_name.value);
        }
        const std::size_t pos = merge_one(r);
        if (pass != 0 && set_mark(pos, pass)) again = true;
    }
    if (heard_again != nullptr) *heard_again = again;
    return refused;
}

void device_table::recount_text_bytes() const {
    std::size_t total = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        fit_texts(entries_[i].second);
        total += texts_of(entries_[i].second);
    }
    text_bytes_ = total;
}

void device_table::shrink_if_sparse() {
    // A quarter in use of a buffer worth keeping an eye on: half of it is
    // given back, so that a table that swings around one size does not
    // reallocate on every swing.
    constexpr std::size_t small_bytes = 1u << 20;
    const auto shrink = [](auto& v) {
        using vector = std::remove_reference_t<decltype(v)>;
        using element = typename vector::value_type;
        if (v.capacity() * sizeof(element) <= small_bytes) return;
        if (v.size() >= v.capacity() / 4) return;
        vector smaller;
        smaller.reserve(std::max(v.size() * 2, small_bytes / sizeof(element)));
        std::move(v.begin(), v.end(), std::back_inserter(smaller));
        v.swap(smaller);
    };
    // Chunks of records past twice what the records need go.
    entries_.release_chunks(chunks_kept_for(entries_.size()));
    shrink(order_);
    shrink(pending_);
    shrink(marks_);
    if (merged_.capacity() > order_.capacity()) order_storage().swap(merged_);
}

bool device_table::operator==(const device_table& other) const {
    return size() == other.size() && std::equal(begin(), end(), other.begin());
}

void merge_devices(device_table& devices, const std::vector<strell_monitoring_data>& records) {
    devices.merge(records);
}

strell_monitoring_data& merge_device(device_table& devices, const strell_monitoring_data& incoming) {
    strell_monitoring_data& d = devices[incoming.id.value];
    d.merge_changed(incoming);
    return d;
}

}  // namespace kesh::trk
