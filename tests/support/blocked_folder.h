#pragma once

// A folder where a save fails, for a test whose process has threads (an X
// connection, the toolkit), which cannot enter a mount namespace itself: a
// child process mounts a small file system of its own over the folder, in a
// mount namespace only it has, and the test reaches it through
// /proc/<child>/root. Read-only: the file system is made read-only once the
// given file is in it. Full: the given file, then filler up to the last byte.
// Without the privilege to mount, a read-only folder is a folder without
// write permission (which holds only for a user other than root), and a full
// one cannot be made: ready() is false, with the reason in why().

#include <string>

#include "support/child_process.h"

namespace kesh::test {

class blocked_folder {
public:
    enum class kind { read_only, full };
    // `folder` must exist and be empty; `file_name` with `content` is put in
    // it first.
    blocked_folder(const std::string& folder, kind how, const std::string& file_name, const std::string& content);
    ~blocked_folder();
    blocked_folder(const blocked_folder&) = delete;
    blocked_folder& operator=(const blocked_folder&) = delete;

    bool ready() const { return !path_.empty(); }
    const std::string& why() const { return why_; }
    // The folder as this process reaches it.
    const std::string& path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
    std::string why_;
    child_process holder_;
    int release_fd_ = -1;  // closed to let the child end
    bool chmodded_ = false;
};

}  // namespace kesh::test
