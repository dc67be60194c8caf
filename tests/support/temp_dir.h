#pragma once

#include <filesystem>
#include <string>

namespace kesh::test {

// A fresh, empty folder under the system's temporary folder, removed with everything in it when
// the object ends.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // Path of a file or folder inside the temporary folder.
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Whole content of a file as bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Replaces a file's content; returns false when it cannot be written.
bool write_file(const std::filesystem::path& path, const std::string& bytes);

} // namespace kesh::test
