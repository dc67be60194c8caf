#include "kesh/clipboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "kesh/platform/x11/x_display.h"
#include "kesh/xml_stream.h"
#include "support/x_display.h"

// Xlib last: its macros clash with GoogleTest.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

namespace kesh {
namespace {

TEST(ClipboardDataTest, TextOnlyFromTextDataWithTheTextTag) {
    auto a = clipboard_data::make_text("a\nb");
    auto b = clipboard_data::make_text("");
    EXPECT_LT(a.id, b.id);
    EXPECT_EQ(a.type, "text_type");
    ASSERT_NE(a.content, nullptr);
    EXPECT_EQ(a.content->get_tag(), "text_value");

    clipboard_data wrong_tag = a;
    wrong_tag.content = xml_stream::create("other", "x");
    clipboard_data wrong_type = a;
    wrong_type.type = "picture_type";
    const std::pair<clipboard_data, std::string> cases[] = {
        {a, "a\nb"}, {b, ""}, {wrong_tag, ""}, {wrong_type, ""}, {clipboard_data{}, ""}};
    for (const auto& [data, text] : cases) EXPECT_EQ(clipboard_data::get_text(data), text);

    // Copies share the content.
    clipboard_data copy = a;
    EXPECT_EQ(copy.content, a.content);
    EXPECT_EQ(copy.id, a.id);
}

// Each test process uses a selection of its own, so that tests running side by
// side on one display do not take the selection from each other.
std::string selection_name() { return "KESH_TEST_CLIPBOARD_" + std::to_string(getpid()); }

// A second X client: asks for the clipboard's content, or owns the selection itself.
class other_client {
public:
    other_client() : dpy_(kesh::test::open_x_display()) {
        if (dpy_) window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
    }
    ~other_client() {
        if (dpy_) {
            XDestroyWindow(dpy_, window_);
            XCloseDisplay(dpy_);
        }
    }
    bool ok() const { return dpy_ != nullptr; }
    Atom atom(const char* name) { return XInternAtom(dpy_, name, False); }

    // The converted bytes and their type, or nothing when refused / unanswered.
    std::optional<std::pair<std::string, Atom>> request(const char* target_name) {
        Atom prop = atom("OTHER_PROP");
        XConvertSelection(dpy_, atom(selection_name().c_str()), atom(target_name), prop, window_, CurrentTime);
        XFlush(dpy_);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            while (XPending(dpy_) > 0) {
                XEvent ev;
                XNextEvent(dpy_, &ev);
                // Only the answer to this request: not one meant for an earlier window that had
                // the same id.
                if (ev.type != SelectionNotify || ev.xselection.requestor != window_ ||
                    ev.xselection.target != atom(target_name))
                    continue;
                if (ev.xselection.property == None) return std::nullopt;
                if (ev.xselection.property != prop) continue;
                Atom type;
                int format;
                unsigned long items, remaining;
                unsigned char* bytes = nullptr;
                XGetWindowProperty(dpy_, window_, prop, 0, 1 << 20, True, AnyPropertyType, &type, &format, &items,
                                   &remaining, &bytes);
                std::string value;
                if (bytes) {
                    value.assign(reinterpret_cast<char*>(bytes), format == 32 ? items * sizeof(long) : items);
                    XFree(bytes);
                }
                return std::make_pair(value, type);
            }
            pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
            poll(&fd, 1, 20);
        }
        return std::nullopt;
    }

    // Takes the selection; with `answer`, serves `utf8` to requests until stopped.
    void own(bool answer, std::string utf8) {
        XSetSelectionOwner(dpy_, atom(selection_name().c_str()), window_, CurrentTime);
        XSync(dpy_, False);
        if (!answer) return;
        serving_ = true;
        server_ = std::thread([this, utf8] {
            while (serving_) {
                while (XPending(dpy_) > 0) {
                    XEvent ev;
                    XNextEvent(dpy_, &ev);
                    if (ev.type != SelectionRequest) continue;
                    auto& r = ev.xselectionrequest;
                    XEvent reply{};
                    reply.xselection.type = SelectionNotify;
                    reply.xselection.requestor = r.requestor;
                    reply.xselection.selection = r.selection;
                    reply.xselection.target = r.target;
                    reply.xselection.property = None;
                    if (r.target == atom("UTF8_STRING")) {
                        XChangeProperty(dpy_, r.requestor, r.property, r.target, 8, PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
                        reply.xselection.property = r.property;
                    }
                    XSendEvent(dpy_, r.requestor, False, NoEventMask, &reply);
                    XFlush(dpy_);
                }
                pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
                poll(&fd, 1, 20);
            }
        });
    }
    void stop() {
        serving_ = false;
        if (server_.joinable()) server_.join();
    }

private:
    Display* dpy_;
    Window window_ = 0;
    std::atomic<bool> serving_{false};
    std::thread server_;
};

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        KESH_REQUIRE_X_DISPLAY();
        board_ = clipboard::instance();
        ASSERT_TRUE(board_->connected());
        EXPECT_NE(board_->format_id(), 0u);
        board_->set_paste_timeout_ms(300);
        board_->set_selection_name(selection_name());
    }
    clipboard* board_ = nullptr;
};

TEST_F(ClipboardTest, CopiedTextIsServedToAnotherClient) {
    other_client other;
    ASSERT_TRUE(other.ok());
    board_->copy(clipboard_data::make_text("a\nb"));
    auto got = other.request("UTF8_STRING");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->first, "a\nb");

    // Windows-1252 inside, UTF-8 on the X side, Latin-1 for STRING.
    board_->copy(clipboard_data::make_text("caf\xE9 \x80"));
    got = other.request("UTF8_STRING");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->first, "caf\xC3\xA9 \xE2\x82\xAC");
    got = other.request("STRING");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->first, "caf\xE9 ?");
    got = other.request("TARGETS");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->first.size(), 4 * sizeof(long));

    // The text comes back through paste unchanged.
    clipboard_data data;
    board_->paste(data);
    EXPECT_EQ(clipboard_data::get_text(data), "caf\xE9 \x80");
}

TEST_F(ClipboardTest, EmptyTextOrOtherDataLeavesTheClipboardEmpty) {
    other_client other;
    ASSERT_TRUE(other.ok());
    board_->copy(clipboard_data::make_text("before"));
    clipboard_data picture;
    picture.type = "picture_type";
    for (const auto& data : {clipboard_data::make_text(""), picture}) {
        board_->copy(data);
        EXPECT_EQ(board_->get_data().type, data.type);
        EXPECT_FALSE(other.request("UTF8_STRING"));
        auto targets = other.request("TARGETS");
        ASSERT_TRUE(targets);
        EXPECT_EQ(targets->first.size(), sizeof(long));  // only TARGETS itself
    }
}

TEST_F(ClipboardTest, PasteTakesAnotherOwnersText) {
    other_client other;
    ASSERT_TRUE(other.ok());
    board_->copy(clipboard_data::make_text("kept"));
    other.own(true, "x\xE2\x82\xACy");
    clipboard_data& kept = board_->get_data();
    int old_id = kept.id;
    clipboard_data& result = board_->paste(kept);
    other.stop();
    EXPECT_EQ(&result, &kept);
    EXPECT_EQ(clipboard_data::get_text(result), "x\x80y");
    EXPECT_GT(result.id, old_id);
}

TEST_F(ClipboardTest, OwnerThatNeverAnswersLeavesTheKeptData) {
    other_client other;
    ASSERT_TRUE(other.ok());
    board_->copy(clipboard_data::make_text("kept text"));
    other.own(false, "");
    clipboard_data& kept = board_->get_data();
    int id = kept.id;
    auto start = std::chrono::steady_clock::now();
    board_->paste(kept);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));  // bounded
    EXPECT_EQ(kept.id, id);
    EXPECT_EQ(clipboard_data::get_text(kept), "kept text");
}

}  // namespace
}  // namespace kesh

namespace kesh {
namespace {

// A requestor whose window is gone before the answer makes the answer fail
// with an X error. That must not end the process, also when nothing else in
// it has opened a display yet (runs in a fresh process for that reason).
TEST(ClipboardRequestorTest, RequestorGoneBeforeTheAnswerDoesNotEndTheProcess) {
    KESH_REQUIRE_X_DISPLAY();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            clipboard* board = clipboard::instance();
            board->set_selection_name(selection_name());
            board->copy(clipboard_data::make_text("answer"));
            Display* dpy = kesh::test::open_x_display();
            Atom selection = XInternAtom(dpy, selection_name().c_str(), False);
            Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
            for (int i = 0; i < 3; ++i) {
                Window gone = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
                XConvertSelection(dpy, selection, utf8, utf8, gone, CurrentTime);
                XDestroyWindow(dpy, gone);
                XSync(dpy, False);
            }
            // The clipboard still answers afterwards. (The connection stays open meanwhile: a
            // new one could be given the ids of the gone windows, and with them the late
            // answers meant for those.)
            other_client other;
            auto got = other.request("UTF8_STRING");
            XCloseDisplay(dpy);
            std::_Exit(got && got->first == "answer" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ClipboardTest, PasteWithoutAnyOwnerLeavesTheData) {
    board_->copy(clipboard_data::make_text("mine"));
    board_->set_selection_name(selection_name() + "_unowned");
    clipboard_data data = clipboard_data::make_text("given");
    int id = data.id;
    board_->paste(data);
    EXPECT_EQ(data.id, id);
    EXPECT_EQ(clipboard_data::get_text(data), "given");
    EXPECT_EQ(clipboard_data::get_text(board_->get_data()), "mine");
}

}  // namespace
}  // namespace kesh
