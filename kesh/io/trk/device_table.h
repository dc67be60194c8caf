#pragma once

// The device map of the monitoring interface: devices by id, in ascending id
// order, used like a std::map<int, device> (operator[], find, count, erase,
// iteration with [id, device]).
//
// The records lie in the order they came, with a hash index from id to record
// beside it, so that finding a device (the receiver does it for
// every record of every datagram) neither walks tree nodes nor touches other
// records; records of ascending ids, as a transmitter sends them, are found
// by looking at the record after the last one found. The id order is a third
// array of (id, record) pairs: a device of a larger id than every other is
// appended to it, one inserted out of id order waits in a short list that is
// sorted and merged in the next time a caller asks for the id order (begin,
// end, find, at_position and the slices). Ordering never moves a record: the
// cost of devices that come back out of order (after a Remove Selection, a
// receiver that starts in the middle of a cycle) is a sort of their ids and
// one pass over the pairs, not a sort of the whole table.
//
// The records lie in chunks that never move: a table that grows moves none
// of the records it holds (moving 100,000 of them, 24 MB, would take tens of
// milliseconds under the receiver's lock).
//
// Like std::map it has no lock of its own. References stay valid until the
// next erasure (inserting and asking for the id order move no record);
// iterators until the next insertion or erasure.
//
// The table counts the bytes its texts (label and filter group name) hold,
// by their capacity, so that a receiver can bound what outside stations make
// it keep (merge with device_limits). The count follows every change made
// through the table's own operations; a text changed through a reference
// (operator[], get, find, iteration, visit_slice) is counted again at the
// next recount_text_bytes, erase_if or assignment.

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <new>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kesh/io/trk/mapped_allocator.h"
#include "kesh/io/trk/merrow_monitoring_data.h"

namespace kesh::trk {

// Bounds of what a merge may make the table hold.
struct device_limits {
    std::size_t max_devices = 0;     // devices held at most
    std::size_t max_text_bytes = 0;  // bytes of texts (text_bytes) at most
};

// What a bounded merge did not take.
struct merge_refusals {
    std::size_t devices = 0;  // records of new devices, not inserted
    std::size_t texts = 0;    // texts of held devices that would pass the byte bound, not assigned
    std::size_t replaced = 0; // stale devices put out to make room for new ones (not a refusal)
    bool any() const { return devices > 0 || texts > 0; }
};

// No held device counts as stale (a bounded merge then puts none out).
inline constexpr std::int64_t nothing_stale = std::numeric_limits<std::int64_t>::min();

class device_table {
public:
    using key_type = int;
    using mapped_type = strell_monitoring_data;
    // The key must not be changed through an iterator.
    using value_type = std::pair<int, strell_monitoring_data>;
    using size_type = std::size_t;

    // The records, in chunks of a fixed number that never move once made: a
    // table that grows (a receiver filling up, devices that come back) adds
    // a chunk instead of moving every record it holds while the caller
    // holds its lock. Chunks come from mapped_allocator: the storage of a
    // large population goes back to the system when it goes.
    class record_store {
    public:
        static constexpr unsigned chunk_bits = 11;
        static constexpr std::size_t chunk_records = std::size_t{1} << chunk_bits;
        static constexpr std::size_t chunk_mask = chunk_records - 1;

        record_store() = default;
        record_store(const record_store& other) {
            for (std::size_t i = 0; i < other.size_; ++i) emplace_back(other[i]);
        }
        record_store(record_store&& other) noexcept { swap(other); }
        record_store& operator=(record_store other) noexcept {
            swap(other);
            return *this;
        }
        ~record_store() {
            truncate(0);
            release_chunks(0);
        }

        std::size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        std::size_t capacity() const { return chunks_.size() * chunk_records; }
        std::size_t chunk_count() const { return chunks_.size(); }
        value_type& operator[](std::size_t i) { return chunks_[i >> chunk_bits][i & chunk_mask]; }
        const value_type& operator[](std::size_t i) const { return chunks_[i >> chunk_bits][i & chunk_mask]; }
        value_type& back() { return (*this)[size_ - 1]; }
        template <typename... Args>
        value_type& emplace_back(Args&&... args) {
            if (size_ == capacity()) add_chunk();
            value_type* p = &(*this)[size_];
            ::new (static_cast<void*>(p)) value_type(std::forward<Args>(args)...);
            ++size_;
            return *p;
        }
        void pop_back() {
            (*this)[size_ - 1].~value_type();
            --size_;
        }
        void truncate(std::size_t n) {
            while (size_ > n) pop_back();
        }
        // Room for n records, made now.
        void reserve(std::size_t n) {
            while (capacity() < n) add_chunk();
        }
        // Gives back the chunks past the first `keep` (those holding records stay).
        void release_chunks(std::size_t keep) {
            keep = std::max(keep, (size_ + chunk_mask) >> chunk_bits);
            while (chunks_.size() > keep) {
                mapped_allocator<value_type>().deallocate(chunks_.back(), chunk_records);
                chunks_.pop_back();
            }
        }
        // The records from n on go, and so do the chunks past the first
        // `keep` (those holding records kept stay): the records in the chunks
        // that stay are destroyed here, the chunks past them are handed to
        // `to` with their records, which `to` destroys and gives back when it
        // goes (what it held before goes now).
        void split_off(std::size_t n, std::size_t keep, record_store& to) {
            keep = std::max(keep, (n + chunk_mask) >> chunk_bits);
            record_store part;
            if (keep < chunks_.size()) {
                const std::size_t boundary = keep << chunk_bits;
                part.chunks_.assign(chunks_.begin() + static_cast<std::ptrdiff_t>(keep), chunks_.end());
                part.size_ = size_ > boundary ? size_ - boundary : 0;
                chunks_.resize(keep);
                size_ -= part.size_;
            }
            truncate(n);
            to.swap(part);
        }
        void swap(record_store& other) noexcept {
            chunks_.swap(other.chunks_);
            std::swap(size_, other.size_);
        }

    private:
        void add_chunk() {
            chunks_.reserve(chunks_.size() + 1);
            chunks_.push_back(mapped_allocator<value_type>().allocate(chunk_records));
        }
        std::vector<value_type*> chunks_;
        std::size_t size_ = 0;
    };

    // A device in the id order: its id and the position of its record.
    struct order_entry {
        int id;
        std::int32_t record;
    };

    // Walks the devices in ascending ids (random access).
    template <bool Const>
    class basic_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = device_table::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;

        using store_pointer = std::conditional_t<Const, const record_store*, record_store*>;

        basic_iterator() = default;
        basic_iterator(store_pointer records, const order_entry* order, difference_type i)
            : records_(records), order_(order), i_(i) {}
        template <bool C = Const, typename = std::enable_if_t<C>>
        basic_iterator(const basic_iterator<false>& other)  // NOLINT: a mutable iterator converts
            : records_(other.records_), order_(other.order_), i_(other.i_) {}

        reference operator*() const { return (*records_)[static_cast<std::size_t>(order_[i_].record)]; }
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const {
            return (*records_)[static_cast<std::size_t>(order_[i_ + n].record)];
        }
        basic_iterator& operator++() { ++i_; return *this; }
        basic_iterator operator++(int) { basic_iterator t = *this; ++i_; return t; }
        basic_iterator& operator--() { --i_; return *this; }
        basic_iterator operator--(int) { basic_iterator t = *this; --i_; return t; }
        basic_iterator& operator+=(difference_type n) { i_ += n; return *this; }
        basic_iterator& operator-=(difference_type n) { i_ -= n; return *this; }
        friend basic_iterator operator+(basic_iterator a, difference_type n) { return a += n; }
        friend basic_iterator operator+(difference_type n, basic_iterator a) { return a += n; }
        friend basic_iterator operator-(basic_iterator a, difference_type n) { return a -= n; }
        friend difference_type operator-(const basic_iterator& a, const basic_iterator& b) { return a.i_ - b.i_; }
        friend bool operator==(const basic_iterator& a, const basic_iterator& b) { return a.i_ == b.i_; }
        friend auto operator<=>(const basic_iterator& a, const basic_iterator& b) { return a.i_ <=> b.i_; }

    private:
        friend class basic_iterator<true>;
        store_pointer records_ = nullptr;
        const order_entry* order_ = nullptr;
        difference_type i_ = 0;
    };
    using iterator = basic_iterator<false>;
    using const_iterator = basic_iterator<true>;

    device_table() = default;
    device_table(const std::map<int, strell_monitoring_data>& devices);  // NOLINT: a map converts
    device_table& operator=(const std::map<int, strell_monitoring_data>& devices);
    // The same within the limits: the devices are taken in id order, and one
    // that finds the table holding max_devices devices already, or whose
    // texts would take text_bytes past max_text_bytes, is left out and
    // counted as a merge counts a new device it refuses (refusals.devices).
    merge_refusals assign(const std::map<int, strell_monitoring_data>& devices, const device_limits& limits);

    size_type size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear();
    void reserve(size_type n);

    size_type count(int id) const { return position(id) >= 0 ? 1 : 0; }
    bool contains(int id) const { return position(id) >= 0; }
    // The device of the id, inserted as a default record when missing.
    strell_monitoring_data& operator[](int id);
    // Same, with whether it was inserted.
    std::pair<strell_monitoring_data*, bool> try_emplace(int id);
    // The device of the id or null.
    strell_monitoring_data* get(int id);
    const strell_monitoring_data* get(int id) const;

    iterator find(int id);
    const_iterator find(int id) const;
    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;

    // Removes the device of the id; returns how many were removed (0 or 1).
    size_type erase(int id);
    // Removes every device for which pred(const value_type&) holds; returns
    // how many were removed. One pass, the order kept. With `released`, the
    // records removed and the storage the table gives back with them go
    // there instead of being freed here (see released_storage).
    class released_storage;
    template <typename Pred>
    size_type erase_if(Pred pred, released_storage* released = nullptr);
    // The same, deciding by the id alone (pred(int)): the ids are read from
    // the id order, so the records that go are never read (a removal of most
    // of a large table does not walk tens of megabytes of records to learn
    // their ids).
    template <typename Pred>
    size_type erase_ids_if(Pred pred, released_storage* released = nullptr);

    // The devices as a map (the stored state holds one).
    std::map<int, strell_monitoring_data> to_map() const;

    // A label typed on this station for a held device (a receiver's Label
    // cell): it stays until the label the network gives the device changes.
    // A record carrying the label last heard (a whole record of a round,
    // which every device gets once a second) leaves the typed one; a record
    // with another label replaces it, however it comes. The label is
    // assigned as an edit (its changed flag set, so a transmitter sends it).
    // False when the id is not held.
    bool set_local_label(int id, const std::string& label);
    // Whether the device shows a label typed here that the network has not
    // replaced.
    bool has_local_label(int id) const { return heard_labels_.count(id) != 0; }

    // Merges the records (receive loop): each is merged into the device of
    // its id, which is inserted when missing.
    void merge(const std::vector<strell_monitoring_data>& records);
    // The same within the limits: a record of a device not held is refused
    // when the table holds max_devices devices already or when its texts
    // would take text_bytes past max_text_bytes; a held device takes every
    // field, except a text that would take text_bytes past the bound (its
    // changed flag is cleared in `records`, and the device keeps its text).
    //
    // Stale devices make room first: when a new device finds the table at a
    // bound, every held device last heard (receive_time) before
    // `stale_before` goes, the stalest with them, except those the records
    // name (they are being heard now), and the new device takes a place they
    // left. Devices heard since are never put out. A stale device goes the
    // way an expiry sweep takes it (the id version moves). Looking for stale
    // devices costs a pass over the table, so it is done at most once per
    // stale_scan_interval of the receive_time clock after a look that put
    // devices out, and not while the stalest device held at the last look
    // cannot have gone stale yet.
    //
    // With `added`, the positions in `records` of those that added a device
    // (one not held before) are appended to it.
    //
    // With a `pass` other than 0, each merged device is marked with it (the
    // receiver numbers the cycles of the stations it hears), and the merge
    // returns in `heard_again` whether a merged device carried that mark
    // already (it was heard before in the same pass).
    merge_refusals merge(std::span<strell_monitoring_data> records, const device_limits& limits,
                         std::int64_t stale_before = nothing_stale, std::vector<std::size_t>* added = nullptr,
                         std::uint32_t pass = 0, bool* heard_again = nullptr);
    // Marks the held device of the id with `pass` (not 0); whether it was
    // held and did not carry that mark before. A device starts unmarked, and
    // so does every device of a table assigned, cleared or refilled.
    bool mark_pass(int id, std::uint32_t pass);
    // Least time between two looks for stale devices (receive_time units,
    // milliseconds in the receiver).
    static constexpr std::int64_t stale_scan_interval = 100;

    // Bytes held by the texts of the devices (capacity of the label and the
    // filter group name).
    std::size_t text_bytes() const { return text_bytes_; }
    // Counts them again from the devices. Moving records (erase_if)
    // hands the texts' buffers from one record to another: a short text that
    // took over a long one's buffer is given a buffer of its size here, so
    // that the buffers of devices that went do not live on in others.
    void recount_text_bytes() const;
    // Gives back storage that a much larger population left behind.
    void shrink_if_sparse();
    // Bytes of the table's own storage: the records and the index (with a
    // room given for it), not the texts' buffers.
    std::size_t capacity_bytes() const {
        return entries_.capacity() * sizeof(value_type) +
               (index_.capacity() + spare_index_.slots_.capacity()) * sizeof(slot) +
               (order_.capacity() + pending_.capacity() + merged_.capacity()) * sizeof(order_entry) +
               marks_.capacity() * sizeof(std::uint32_t);
    }

    // The index is made anew, twice as large, each time the table doubles.
    // Its new storage is memory touched for the first time, which some
    // machines are slow to give (milliseconds for the index of 100,000
    // devices), and it is made under the owner's lock. An owner that adds
    // many devices (a receiver filling up) makes it beforehand, outside the
    // lock:
    //   slots = table.index_room_wanted(more);                // under the lock
    //   room = device_table::make_index_room(slots);          // outside it
    //   table.give_index_room(std::move(room));               // under it
    // The table keeps the room for the growth that needs it; a copy of the
    // table does not take it along.
    class index_room;
    // The slots of the index the table makes when it next grows, if that
    // can come within `more` new devices and no room for it was given; else 0.
    size_type index_room_wanted(size_type more) const;
    static index_room make_index_room(size_type slots);
    void give_index_room(index_room room);

    // Copies made in slices, each under a short hold of the caller's lock,
    // into a table whose buffers are reused from one copy to the next:
    //   out.begin_refill();
    //   first = from.copy_slice(first, n, out, pred);  // repeated
    //   out.end_refill();
    // copy_slice copies the entries from position `first` on (in id order)
    // for which pred(value) holds, looking at `n` of them at most, and
    // returns the position after the last one looked at.
    void begin_refill();
    template <typename Pred>
    size_type copy_slice(size_type first, size_type n, device_table& out, Pred pred) const;
    void end_refill();

    // The entry at a position of the id order.
    const value_type& at_position(size_type pos) const {
        ensure_sorted();
        return entries_[static_cast<size_type>(order_[pos].record)];
    }
    // The id at a position of the id order, without reading its record (a
    // reader of many ids walks the order's pairs side by side).
    int id_at_position(size_type pos) const {
        ensure_sorted();
        return order_[pos].id;
    }
    // Position of the first device whose id is not less than `id`.
    size_type lower_bound_position(int id) const;
    // Calls f(value_type&) for the entries from position `first` on (in id
    // order), at most `n` of them; returns the position after the last one.
    template <typename F>
    size_type visit_slice(size_type first, size_type n, F f);
    // The same for reading (f(const value_type&)); leaves the id version.
    template <typename F>
    size_type visit_slice(size_type first, size_type n, F f) const;

    bool operator==(const device_table& other) const;

    // Rises whenever the set of ids or a device's label may have changed: an
    // insertion, an erasure, a merge that changes a label, and every access
    // that hands out a device for writing (operator[], get, find, begin, end,
    // visit_slice and the like without const). A reader that keeps what it
    // derived from the ids and labels (a panel's rows) reads them again only
    // when it moved. Merges that change other fields leave it.
    std::uint64_t id_version() const { return id_version_; }

private:
    static std::uint64_t next_id_version();
    struct slot {
        int id;
        std::int32_t position;  // -1: empty
    };

    std::ptrdiff_t position(int id) const;
    std::size_t insert_new(int id);
    // Brings the devices inserted out of id order into order_.
    void ensure_sorted() const;
    void sort_pending() const;
    // erase_if's work once the id order is complete: removes the records
    // at the places for which gone(place) holds.
    template <typename Gone>
    size_type erase_records(Gone gone, released_storage* released);
    // The place in order_ of a held id (order_ complete).
    std::size_t order_place(int id) const;
    void rebuild_index() const;
    void index_insert(int id, std::int32_t position) const;

    static std::size_t texts_of(const strell_monitoring_data& d) {
        return d.user_data.value.capacity() + d.filter_group_name.value.capacity();
    }
    // A text well below its buffer gets a buffer of its size, so that a long
    // text once held does not stay behind a short one.
    static void fit_texts(strell_monitoring_data& d) {
        for (std::string* s : {&d.user_data.value, &d.filter_group_name.value})
            if (s->capacity() > 64 && s->size() < s->capacity() / 2) s->shrink_to_fit();
    }
    std::size_t merge_one(const strell_monitoring_data& r);
    // The record merged into the device at `pos`.
    void merge_at(std::size_t pos, const strell_monitoring_data& r);
    // Whether a record's label leaves the label typed for the device (it is
    // the one last heard); a new label forgets the typed one.
    bool keeps_typed_label(int id, const std::string& incoming);
    // Puts out the stale devices the records do not name, when a look is
    // due; returns how many went.
    std::size_t put_out_stale(std::span<const strell_monitoring_data> records, std::int64_t stale_before);
    // The pass mark of the record at `pos` set; whether it was set before.
    bool set_mark(std::size_t pos, std::uint32_t pass) {
        if (pos >= marks_.size()) marks_.resize(entries_.size(), 0);
        const bool had = marks_[pos] == pass;
        marks_[pos] = pass;
        return had;
    }

    using index_storage = std::vector<slot, mapped_allocator<slot>>;
    using order_storage = std::vector<order_entry, mapped_allocator<order_entry>>;

public:
    class index_room {
    public:
        index_room() = default;
        index_room(const index_room&) {}  // a copy of a table makes its own
        index_room& operator=(const index_room&) { return *this; }
        index_room(index_room&&) noexcept = default;
        index_room& operator=(index_room&&) noexcept = default;
        size_type slots() const { return slots_.capacity(); }

    private:
        friend class device_table;
        index_storage slots_;
    };

    // What a removal gave up: the records removed and the storage they lay
    // in, and an index the table no longer needs. Freeing them takes time
    // (for 100,000 devices, milliseconds of unmapping and of the records'
    // texts), which an owner that removes under its lock spends once it let
    // go of the lock, or on another thread; it is all freed when this goes.
    class released_storage {
    public:
        bool empty() const { return records_.chunk_count() == 0 && index_.capacity() == 0 && spare_.capacity() == 0; }
        // Frees it now.
        void clear() {
            record_store().swap(records_);
            index_storage().swap(index_);
            index_storage().swap(spare_);
        }

    private:
        friend class device_table;
        record_store records_;
        index_storage index_;
        index_storage spare_;
    };

private:
    // Slots of the index of a table of n records.
    static std::size_t index_slots_for(std::size_t n);
    // Chunks of records kept for n records (twice what they need: a table
    // that swings around one size does not map chunks on every swing).
    static std::size_t chunks_kept_for(std::size_t n) {
        return std::max<std::size_t>(1, 2 * ((n + record_store::chunk_mask) >> record_store::chunk_bits));
    }

    mutable record_store entries_;  // the records, in the order they came
    mutable index_storage index_;  // open addressing, size a power of two
    mutable index_room spare_index_;  // storage for the next larger index
    mutable unsigned index_shift_ = 32;  // 32 - log2(index_.size())
    mutable order_storage order_;    // ascending ids (without pending_)
    mutable order_storage pending_;  // inserted out of id order since the last ordering
    mutable order_storage merged_;   // room for merging pending_ into order_
    std::uint64_t id_version_ = 0;
    std::size_t cursor_ = 0;  // record after the last device found by merge
    std::size_t refill_ = 0;  // entries written by the copy going on
    bool refill_ids_changed_ = false;
    mutable std::size_t text_bytes_ = 0;  // follows the records (recounted when sorting moves them)
    // The pass mark of each record, by the record's place in entries_ (a
    // record past its end carries none): beside the records rather than in
    // them, so that a receiver's look at the marks of a datagram's devices
    // reads a few bytes side by side.
    std::vector<std::uint32_t> marks_;
    // Looks for stale devices: the stale_before of the last look that put
    // devices out, and the receive_time of the stalest device held after the
    // last look (lowered by merges of older records; forgotten when the
    // table is assigned or cleared).
    std::int64_t stale_put_out_at_ = nothing_stale;
    std::int64_t stalest_held_ = nothing_stale;
    // For the devices whose label was typed here: the label last heard from
    // the network (set_local_label). Empty on most stations.
    std::unordered_map<int, std::string> heard_labels_;
};

template <typename Pred>
device_table::size_type device_table::erase_if(Pred pred, released_storage* released) {
    ensure_sorted();
    return erase_records([&](std::size_t i) { return pred(static_cast<const value_type&>(entries_[i])); }, released);
}

template <typename Pred>
device_table::size_type device_table::erase_ids_if(Pred pred, released_storage* released) {
    ensure_sorted();
    std::vector<std::uint8_t> gone(entries_.size());
    for (const order_entry& o : order_) gone[static_cast<std::size_t>(o.record)] = pred(o.id) ? 1 : 0;
    return erase_records([&gone](std::size_t i) { return gone[i] != 0; }, released);
}

template <typename Gone>
device_table::size_type device_table::erase_records(Gone gone, released_storage* released) {
    // One pass that keeps the order of the records among themselves; where
    // each record went, for the id order (-1: erased).
    std::vector<std::int32_t> moved_to(entries_.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (gone(i)) {
            moved_to[i] = -1;
            continue;
        }
        if (kept != i) {
            entries_[kept] = std::move(entries_[i]);
            if (i < marks_.size()) marks_[kept] = marks_[i];
        }
        moved_to[i] = static_cast<std::int32_t>(kept);
        ++kept;
    }
    const size_type removed = entries_.size() - kept;
    if (removed == 0) return 0;
    id_version_ = next_id_version();
    if (released != nullptr) {
        entries_.split_off(kept, chunks_kept_for(kept), released->records_);
        // An index far larger than the records kept need is made anew below.
        if (index_.capacity() > 4 * index_slots_for(kept)) {
            index_storage().swap(released->index_);
            index_.swap(released->index_);
        }
        if (kept == 0) {
            index_storage().swap(released->spare_);
            spare_index_.slots_.swap(released->spare_);
        }
    } else {
        entries_.truncate(kept);
    }
    if (marks_.size() > kept) marks_.resize(kept);
    std::size_t k = 0;
    for (const order_entry& o : order_) {
        const std::int32_t to = moved_to[static_cast<std::size_t>(o.record)];
        if (to >= 0) order_[k++] = order_entry{o.id, to};
    }
    order_.resize(k);
    shrink_if_sparse();
    recount_text_bytes();
    rebuild_index();
    cursor_ = 0;
    if (!heard_labels_.empty())
        std::erase_if(heard_labels_, [this](const auto& e) { return position(e.first) < 0; });
    return removed;
}

template <typename Pred>
device_table::size_type device_table::copy_slice(size_type first, size_type n, device_table& out, Pred pred) const {
    ensure_sorted();
    const size_type end = first + n < entries_.size() ? first + n : entries_.size();
    size_type i = first;
    for (; i < end; ++i) {
        const value_type& e = entries_[static_cast<size_type>(order_[i].record)];
        if (!pred(e)) continue;
        // The copy's records come in ascending ids: its id order is the
        // order of its records.
        const order_entry place{e.first, static_cast<std::int32_t>(out.refill_)};
        if (out.refill_ < out.entries_.size()) {
            value_type& to = out.entries_[out.refill_];
            if (to.first != e.first) out.refill_ids_changed_ = true;
            out.text_bytes_ -= std::min(out.text_bytes_, texts_of(to.second));
            to = e;  // the texts reuse their buffers, unless much too large
            fit_texts(to.second);
            out.text_bytes_ += texts_of(to.second);
            out.order_[out.refill_] = place;
        } else {
            out.refill_ids_changed_ = true;
            out.entries_.emplace_back(e);
            out.text_bytes_ += texts_of(out.entries_.back().second);
            out.order_.push_back(place);
        }
        ++out.refill_;
    }
    return i;
}

template <typename F>
device_table::size_type device_table::visit_slice(size_type first, size_type n, F f) {
    ensure_sorted();
    id_version_ = next_id_version();
    const size_type end = first + n < entries_.size() ? first + n : entries_.size();
    size_type i = first;
    for (; i < end; ++i) f(entries_[static_cast<size_type>(order_[i].record)]);
    return i;
}

template <typename F>
device_table::size_type device_table::visit_slice(size_type first, size_type n, F f) const {
    ensure_sorted();
    const size_type end = first + n < entries_.size() ? first + n : entries_.size();
    size_type i = first;
    for (; i < end; ++i) f(static_cast<const value_type&>(entries_[static_cast<size_type>(order_[i].record)]));
    return i;
}

// erase_if as for a std::map.
template <typename Pred>
device_table::size_type erase_if(device_table& table, Pred pred) {
    return table.erase_if(pred);
}

// Merges the records into the map (the same as device_table::merge).
void merge_devices(device_table& devices, const std::vector<strell_monitoring_data>& records);
strell_monitoring_data& merge_device(device_table& devices, const strell_monitoring_data& incoming);

}  // namespace kesh::trk
