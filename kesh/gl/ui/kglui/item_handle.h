#pragma once

// How the toolkit refers to a widget it does not own.
//
// Who holds a widget. An item belongs to the container it was added to
// (container.h), a top container, a stacked window and the tooltip to the
// interface, a part made by a widget (an editor, a drop-down, a scroll bar)
// to that widget: the owner deletes it, and may keep plain pointers to
// what it owns (its children, its parts), since it knows when they go.
// Nothing else owns an item. Whatever else refers to one holds an
// item_handle: the interface's focused, hovered and drop-target items, its
// pop-up, open menu, centred windows and tooltip parts, a drag's source, a
// pop-up's opener, a page's owner, the poster of a queued event. A callback
// that captures an item is made by that item with item::connected or
// item::guarded (item.h), which hold a handle on it.
//
// What a handle guarantees. It never keeps its item alive. It reads like the
// pointer while the item exists, and null from the moment the item's
// destruction begins; once null it stays null (a new item at the same
// address is another item). So a holder asks the handle when it needs the
// item, and nobody has to tell holders that an item went.
//
// When it goes null. `delete` on an item, which is how owners delete them,
// ends the item's life before any destructor runs (item::operator delete):
// while the derived class's destructor and then ~item take the item apart,
// every handle on it and every callback guarded by it already find it gone,
// and no destructor has to do anything for that. An item destroyed without
// delete (one on the stack, or made by std::make_shared) ends its life when
// ~item starts.
//
// What still has to happen when an item goes is done by ~item through
// kglui_interface::forget_item: the focus it held moves to its parent, the
// interface's own lists drop it. The dying item's own clean-up recognises
// handles on itself with refers_to, since they already read null.

#include <memory>
#include <type_traits>

namespace kesh::kglui {

class item;
class container;

// A weak reference to an item of class T (item or a class built on it).
template <typename T>
class basic_item_handle {
public:
    basic_item_handle() = default;
    // A handle on `target`; null makes an empty handle. Defined in item.h.
    explicit basic_item_handle(const T* target);
    // A handle on a derived class converts to one on its base.
    template <typename U>
        requires std::is_convertible_v<U*, T*>
    basic_item_handle(const basic_item_handle<U>& other) : target_(other.target_), life_(other.life_) {}
    // Points the handle at another item, or at none.
    basic_item_handle& operator=(T* target) { return *this = basic_item_handle(target); }

    // The item while it exists, else null.
    T* get() const { return life_.expired() ? nullptr : target_; }
    bool alive() const { return get() != nullptr; }
    // Made on no item (a handle on an item that went is not empty).
    bool empty() const { return target_ == nullptr; }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    // Whether the handle was made on `candidate`, even when that item's life
    // has ended: for the clean-up of an item being destroyed, whose handles
    // already read null. Another item at the same address is not the one.
    // Defined in item.h.
    bool refers_to(const item* candidate) const;

private:
    template <typename>
    friend class basic_item_handle;

    T* target_ = nullptr;
    std::weak_ptr<const int> life_;
};

using item_handle = basic_item_handle<item>;
using container_handle = basic_item_handle<container>;

}  // namespace kesh::kglui
