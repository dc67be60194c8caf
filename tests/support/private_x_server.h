#pragma once
// X servers of a test's own. The pointer, the keyboard focus, the stacking of
// windows and what the screen shows belong to a whole X server: a test that
// warps the pointer, covers a window with another or reads pixels from the
// screen is disturbed by the tests that run beside it on a shared display.
// Such a test runs on an Xvfb of its own.
//
// - private_x_server starts an Xvfb on a display number the server picks
//   itself (-displayfd) and ends it with the object; the server also dies
//   with the test process (fork_child), so none is left behind.
// - KESH_PRIVATE_X_SERVER_FOR_SUITE(suite) puts the whole test process on a
//   private server before any test runs when a test of `suite` is among those
//   to run. The toolkit opens one X connection per process, on the display
//   named by DISPLAY when it is first asked for, so the server must be in
//   DISPLAY before any test opens it. When no server can be started the
//   tests stay on the shared display.

#include <memory>
#include <string>

#include "support/child_process.h"

namespace kesh::test {

class private_x_server {
public:
    // `screen` as Xvfb's -screen takes it (WIDTHxHEIGHTxDEPTH). Waits until
    // the server takes connections (or could not start).
    explicit private_x_server(const std::string& screen = "1920x1080x24");
    ~private_x_server();
    private_x_server(const private_x_server&) = delete;
    private_x_server& operator=(const private_x_server&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& display() const { return display_; }

private:
    child_process server_;
    std::string display_;
};

// Registers a test environment that, once the tests to run are known and
// before the first of them, starts a private X server and sets DISPLAY to it
// when a test of the suite `suite` is to run. One server serves the whole
// process, however many suites ask. Returns true (for a static initializer).
bool private_x_server_for_suite(const char* suite);

}  // namespace kesh::test

#define KESH_PRIVATE_X_SERVER_CONCAT2(a, b) a##b
#define KESH_PRIVATE_X_SERVER_CONCAT(a, b) KESH_PRIVATE_X_SERVER_CONCAT2(a, b)
// At namespace scope in the test file of `suite`.
#define KESH_PRIVATE_X_SERVER_FOR_SUITE(suite)                                                   \
    [[maybe_unused]] static const bool KESH_PRIVATE_X_SERVER_CONCAT(private_x_server_for_, suite) = \
        ::kesh::test::private_x_server_for_suite(#suite)
