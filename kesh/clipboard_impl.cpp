/*
 * Keeps the program's own clipboard data and links it to an X selection through one worker thread.
 * The public methods pack their X work into closures, which x_link::call queues, announces through
 * a pipe and waits for with a time limit. The worker alternates between X events and these
 * closures, so the selection state it owns needs no lock. Without a display the link is dropped,
 * and copy still keeps its data while paste returns its argument unchanged.
 */
#include "kesh/clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "kesh/platform/x11/x_display.h"
#include "kesh/string_utils.h"
#include "kesh/system/signal_stack.h"
#include "kesh/xml_stream.h"

namespace kesh {

namespace {

// Shared by make_text and the clipboard's constructor; fetch_add returns the value before the
// increment, so ids start at 0.
std::atomic<int> data_counter{0};

constexpr const char* text_tag = "text_value";

}  // namespace

clipboard_data clipboard_data::make_text(const std::string& text) {
    clipboard_data data;
    data.id = data_counter.fetch_add(1);
    data.type = clipboard_text_type;
    data.content = xml_stream::create(text_tag, text);
    return data;
}

// The type, the content pointer and the node's tag all have to match, so data with a missing or
// foreign node yields an empty string.
std::string clipboard_data::get_text(const clipboard_data& data) {
    if (data.type == clipboard_text_type && data.content && data.content->get_tag() == text_tag) {
        return data.content->get_value();
    }
    return {};
}

// The X side: a private connection, a hidden window that owns the CLIPBOARD
// selection, and a thread that answers other programs' requests for it.
// Every X call is made on that thread.
struct clipboard::x_link {
    Display* dpy = nullptr;
    Window window = 0;
    Atom clipboard_atom = 0, targets = 0, utf8 = 0, text = 0, property = 0, incr = 0;
    // Pipe that interrupts the worker's poll: [0] is read by the worker, [1] is written by call
    // and close. The bytes carry no meaning.
    int wake[2] = {-1, -1};
    std::thread worker;
    std::atomic<bool> running{false};

    // Guards only the queue; closures run after it is released.
    std::mutex tasks_mutex;
    std::deque<std::function<void()>> tasks;

    // Owned by the worker thread.
    bool owner = false;
    std::optional<std::string> served;  // UTF-8; no value: the clipboard is empty

    bool open() {
        x11::init_threads();
        // A requestor that goes away before the answer makes the answer fail
        // with BadWindow; Xlib's default handler would end the process.
        x11::install_error_handler();
        dpy = x11::open_display();
        if (dpy == nullptr) return false;
        window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), -10, -10, 1, 1, 0, 0, 0);
        clipboard_atom = XInternAtom(dpy, "CLIPBOARD", False);
        targets = XInternAtom(dpy, "TARGETS", False);
        utf8 = XInternAtom(dpy, "UTF8_STRING", False);
        text = XInternAtom(dpy, "TEXT", False);
        property = XInternAtom(dpy, "KESH_CLIPBOARD_TRANSFER", False);
        incr = XInternAtom(dpy, "INCR", False);
        XFlush(dpy);
        // Non-blocking, so that the worker can drain the pipe until it is empty without getting
        // stuck, and a writer never waits on a full one. A full pipe already holds bytes that wake
        // the worker.
        if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
            XCloseDisplay(dpy);
            dpy = nullptr;
            return false;
        }
        // Set before the thread starts, because run leaves its loop as soon as it reads false. The
        // window, atoms and pipe are ready by now too.
        running = true;
        worker = std::thread([this] {
            install_thread_signal_stack();
            run();
        });
        return true;
    }

    void close() {
        // The exchange makes a second call, or a call after a failed open, do nothing. The flag
        // has to fall before the byte is written so that the woken worker sees it, and the join
        // comes before the window and display it uses are destroyed.
        if (!running.exchange(false)) return;
        char c = 0;
        [[maybe_unused]] auto n = write(wake[1], &c, 1);
        worker.join();
        XDestroyWindow(dpy, window);
        XCloseDisplay(dpy);
        ::close(wake[0]);
        ::close(wake[1]);
        dpy = nullptr;
    }

    // Runs `fn` on the worker thread and waits for it.
    template <typename T>
    std::optional<T> call(std::function<T()> fn, std::chrono::milliseconds limit) {
        // A packaged_task can't be copied but std::function requires it, hence the shared_ptr. It
        // also keeps the task alive when the caller gives up at the limit: the closure stays
        // queued and may run later, so it must capture by value, not refer to the caller's locals.
        // Calling this from the worker itself would wait for a task that can't start.
        auto task = std::make_shared<std::packaged_task<T()>>(std::move(fn));
        auto result = task->get_future();
        {
            std::lock_guard lock(tasks_mutex);
            tasks.push_back([task] { (*task)(); });
        }
        char c = 1;
        [[maybe_unused]] auto n = write(wake[1], &c, 1);
        if (result.wait_for(limit) != std::future_status::ready) return std::nullopt;
        return result.get();
    }

    void run() {
        while (running) {
            pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {wake[0], POLLIN, 0}};
            // Events that Xlib has already read into its own queue no longer make the socket
            // readable, so poll is used only when that queue is empty.
            if (XPending(dpy) == 0) poll(fds, 2, 200);
            char buffer[64];
            // Drained before the queue is taken: a closure pushed after the swap writes its byte
            // later and so wakes the next poll.
            while (read(wake[0], buffer, sizeof(buffer)) > 0) {
            }
            while (XPending(dpy) > 0) {
                XEvent ev;
                XNextEvent(dpy, &ev);
                handle(ev);
            }
            std::deque<std::function<void()>> now;
            {
                std::lock_guard lock(tasks_mutex);
                // Swapping lets the closures run without the lock, so other threads can queue more
                // while a slow paste is in progress.
                now.swap(tasks);
            }
            for (auto& task : now) task();
        }
    }

    void handle(const XEvent& ev) {
        // Another program has taken the selection, so the text is no longer ours to serve. A clear
        // for a selection used under an earlier name is ignored.
        if (ev.type == SelectionClear && ev.xselectionclear.selection == clipboard_atom) {
            owner = false;
            served.reset();
        } else if (ev.type == SelectionRequest) {
            answer(ev.xselectionrequest);
        }
    }

    void answer(const XSelectionRequestEvent& request) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        // None tells the requestor that it was refused. It is replaced only once data has been
        // stored, and the reply goes out in either case so that the requestor isn't left waiting.
        reply.xselection.property = None;
        // Older clients may send no property; by X convention the target atom then serves as its
        // name.
        Atom target_property = request.property != None ? request.property : request.target;
        bool ours = owner && request.selection == clipboard_atom;
        if (ours && request.target == targets) {
            Atom list[4] = {targets, utf8, XA_STRING, text};
            // With nothing to serve, only TARGETS itself is listed, which tells the requestor that
            // no text format is on offer.
            int count = served ? 4 : 1;
            XChangeProperty(dpy, request.requestor, target_property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(list), count);
            reply.xselection.property = target_property;
        } else if (ours && served && (request.target == utf8 || request.target == text || request.target == XA_STRING)) {
            std::string bytes = *served;
            Atom type = utf8;
            if (request.target == XA_STRING) {
                // Latin-1: the Windows-1252 bytes with the extra characters replaced.
                std::string cp1252 = kesh::utf8_to_cp1252(bytes);
                // Windows-1252 has printable characters at 0x80 to 0x9F where Latin-1 has control
                // codes: the euro sign, 0x80, becomes '?', while 0xE9 is the same letter in both
                // and stays.
                for (char& c : cp1252) {
                    auto b = static_cast<unsigned char>(c);
                    if (b >= 0x80 && b <= 0x9F) c = '?';
                }
                bytes = cp1252;
                type = XA_STRING;
            }
            // Xlib gives request sizes in four-byte units, and 100 bytes are held back for the
            // request's own fields: 65535 units allow 262040 bytes of text. The extended size is 0
            // where the server lacks it. A longer text is refused.
            long max_bytes = XExtendedMaxRequestSize(dpy) > 0 ? XExtendedMaxRequestSize(dpy) * 4 - 100
                                                               : XMaxRequestSize(dpy) * 4 - 100;
            if (static_cast<long>(bytes.size()) <= max_bytes) {
                XChangeProperty(dpy, request.requestor, target_property, type, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
                reply.xselection.property = target_property;
            }
        }
        XSendEvent(dpy, request.requestor, False, NoEventMask, &reply);
        XFlush(dpy);
    }

    // Worker side of copy.
    void take_ownership(std::optional<std::string> utf8_text) {
        // The selection is taken even without a text, so that what another program offered before
        // doesn't remain on the desktop.
        served = std::move(utf8_text);
        XSetSelectionOwner(dpy, clipboard_atom, window, CurrentTime);
        // XSetSelectionOwner returns no useful result, so the owner is read back to learn whether
        // the request took effect.
        owner = XGetSelectionOwner(dpy, clipboard_atom) == window;
        XFlush(dpy);
    }

    // Worker side of paste: the selection's text in UTF-8, if any.
    std::optional<std::string> fetch(std::chrono::milliseconds timeout) {
        Window current = XGetSelectionOwner(dpy, clipboard_atom);
        if (current == None) return std::nullopt;
        // Our own text is returned directly, with no conversion through the server.
        if (current == window) return owner ? served : std::nullopt;
        // One deadline covers both targets: if UTF-8 is refused after 300 of 1000 ms, the plain
        // string has 700 ms left. A refusal moves on to the next target, but silence until the
        // deadline ends the whole fetch.
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (Atom target : {utf8, XA_STRING}) {
            XDeleteProperty(dpy, window, property);
            XConvertSelection(dpy, clipboard_atom, target, property, window, CurrentTime);
            XFlush(dpy);
            std::optional<bool> answered;  // true: converted, false: refused
            while (!answered) {
                while (!answered && XPending(dpy) > 0) {
                    XEvent ev;
                    XNextEvent(dpy, &ev);
                    if (ev.type == SelectionNotify && ev.xselection.requestor == window &&
                        ev.xselection.selection == clipboard_atom) {
                        answered = ev.xselection.property != None;
                    } else {
                        // Requests from other programs are still answered while this one waits for
                        // its own.
                        handle(ev);
                    }
                }
                if (answered) break;
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                  std::chrono::steady_clock::now());
                if (left.count() <= 0 || !running) return std::nullopt;  // the owner never answered
                pollfd fd = {ConnectionNumber(dpy), POLLIN, 0};
                // Waits at most 50 ms at a time, so that a close during a paste is noticed soon.
                poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
            }
            if (!*answered) continue;
            Atom type = None;
            int format = 0;
            unsigned long items = 0, remaining = 0;
            unsigned char* bytes = nullptr;
            std::optional<std::string> result;
            // The length counts 32-bit units, so 0x1FFFFFFF asks for up to 2,147,483,644 bytes in
            // one read. An INCR reply announces a transfer in pieces, which isn't followed; it
            // yields no result and the next target is tried.
            if (XGetWindowProperty(dpy, window, property, 0, 0x1FFFFFFF, True, AnyPropertyType, &type, &format,
                                   &items, &remaining, &bytes) == Success &&
                format == 8 && type != incr && bytes != nullptr) {
                std::string value(reinterpret_cast<char*>(bytes), items);
                if (type == XA_STRING) {
                    // Latin-1 to UTF-8.
                    value = kesh::cp1252_to_utf8(value);
                }
                result = value;
            }
            if (bytes) XFree(bytes);
            XDeleteProperty(dpy, window, property);
            XFlush(dpy);
            if (result) return result;
        }
        return std::nullopt;
    }
};

namespace {
std::mutex instance_mutex;
std::atomic<bool> instance_created{false};
std::unique_ptr<clipboard> instance_ptr;
}  // namespace

clipboard* clipboard::instance() {
    // The acquire load pairs with the release store below: a thread that sees true also sees the
    // finished pointer and can skip the mutex. The pointer is tested again under the lock, as
    // several threads may get past this line on first use.
    if (instance_created.load(std::memory_order_acquire)) return instance_ptr.get();
    std::lock_guard lock(instance_mutex);
    if (!instance_ptr) instance_ptr.reset(new clipboard());
    instance_created.store(true, std::memory_order_release);
    return instance_ptr.get();
}

clipboard::clipboard() : link_(std::make_unique<x_link>()) {
    data_.id = data_counter.fetch_add(1);
    if (link_->open()) {
        format_id_ = XInternAtom(link_->dpy, "KESH_CLIPBOARD_FORMAT", False);
    } else {
        link_.reset();
    }
}

clipboard::~clipboard() {
    if (link_) link_->close();
}

bool clipboard::connected() const { return link_ != nullptr; }

void clipboard::set_selection_name(const std::string& name) {
    if (!link_) return;
    x_link* link = link_.get();
    // Runs on the worker because it alone reads the atom and the ownership state. Text offered
    // under the old name is forgotten and has to be copied again.
    link->call<bool>(
        [link, name] {
            link->clipboard_atom = XInternAtom(link->dpy, name.c_str(), False);
            link->owner = false;
            link->served.reset();
            return true;
        },
        std::chrono::milliseconds(5000));
}

void clipboard::copy(const clipboard_data& data) {
    // Stored before the link is checked, so get_data works without a display. The content node is
    // shared with the caller's data.
    data_ = data;
    if (!link_) return;
    std::optional<std::string> offered;
    if (data_.type == clipboard_text_type) {
        std::string text = clipboard_data::get_text(data_);
        if (!text.empty()) offered = kesh::cp1252_to_utf8(text);
    }
    x_link* link = link_.get();
    link->call<bool>(
        [link, offered] {
            link->take_ownership(offered);
            return true;
        },
        std::chrono::milliseconds(5000));
}

clipboard_data& clipboard::paste(clipboard_data& data) {
    if (!link_) return data;
    x_link* link = link_.get();
    auto timeout = std::chrono::milliseconds(paste_timeout_ms_);
    // The outer limit exceeds the fetch's own by five seconds, 6000 ms against the default 1000,
    // leaving time for work queued earlier. An empty outer optional means that the worker missed
    // this limit, an empty inner one that no text was found.
    auto text = link->call<std::optional<std::string>>([link, timeout] { return link->fetch(timeout); },
                                                       timeout + std::chrono::milliseconds(5000));
    if (text && *text) {
        std::string value = kesh::utf8_to_cp1252(**text);
        // Without a zero byte find returns npos and min keeps the full size; five bytes with a
        // zero at index 2 are cut to two.
        value.resize(std::min(value.size(), value.find('\0')));  // up to the first zero byte
        // Text that this program copied itself also comes back as new data with a fresh id.
        data = clipboard_data::make_text(value);
        data_ = data;
    }
    return data;
}

}  // namespace kesh
