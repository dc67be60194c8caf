#pragma once
// The toolkit's skin: the PNG pictures of the skins folder, loaded into
// mipmapped textures and found again by skin type, state and variant.
//
// A picture is stored under the key type × 4 + state. Widgets ask for the
// texture of their type and state every time they draw:
//
//   gl::texture* t = nullptr;
//   if (skin.get_texture(t, 7, skin_state_selected) && t) t->draw(x, y, w, h);
//
// A hover or selected picture that the skin does not know falls back to the
// free picture. Six types (4, 5, 46, 54, 68, 137) have no picture at all and
// are answered with no texture and no report. Any other lookup that finds
// nothing is reported: a registered picture once per process, a type that no
// picture names at most once every 10 seconds.
//
// The picture registry (which files the toolkit knows of, whether or not
// they were found) is process-wide and never emptied; the first registration
// of a key wins. Only the UI thread uses a skin, with the GL context current.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "kesh/gl/ui/kglui/skin_types.h"
#include "kesh/throttle.h"

namespace kesh::gl {
class texture;
}

namespace kesh::kglui {

// Pixel scale of the interface's skin: a 64 × 64 picture measures 16 × 16
// toolkit units.
inline constexpr int skin_default_picture_scale = 4;

// Window of the "Skin type ... could not be found" report.
inline constexpr std::int64_t skin_unknown_type_report_ms = 10000;

// One registered picture: its file name in the skins folder, type and state.
struct skin_picture_row {
    const char* file_name;
    skin_type type;
    skin_state state;
};

// Every picture the toolkit registers, in registration order; no two rows
// share a key.
std::span<const skin_picture_row> skin_picture_table();

// The types that have no picture (answered with no texture, never reported).
bool skin_type_without_picture(skin_type type);

// type × 4 + state, computed wide so that no int value can overflow it.
inline std::int64_t skin_key(skin_type type, skin_state state) {
    return static_cast<std::int64_t>(type) * 4 + state;
}

// The pictures the toolkit knows of, with their report flags, and the time
// of the last unknown-type report. The process-wide registry serves every
// skin that is not given one of its own.
class skin_registry {
public:
    using clock_function = std::function<std::int64_t()>;

    struct entry {
        bool report = true;     // cleared once the missing picture was reported
        std::string file_name;  // last path component, with its extension
    };

    static skin_registry& instance();

    // An empty clock reads time_get_time.
    explicit skin_registry(clock_function clock = {});
    skin_registry(const skin_registry&) = delete;
    skin_registry& operator=(const skin_registry&) = delete;

    // Adds {report flag set, file name} unless the key is registered already.
    void add(std::int64_t key, const std::string& file_name);
    // The entry of the key, or null.
    entry* find(std::int64_t key);
    const entry* find(std::int64_t key) const;
    std::size_t size() const noexcept { return entries_.size(); }

    // Replaces the millisecond clock of the unknown-type report (empty:
    // time_get_time again).
    void set_clock(clock_function clock);
    std::int64_t now() const;

    // Logs "Skin type <type> could not be found in the list of available
    // skins!" with the repeat note when the last such report lies at least
    // 10 s back (the first one is always due). Returns whether it logged.
    bool report_unknown_type(skin_type type);

private:
    std::map<std::int64_t, entry> entries_;
    throttled_report type_report_;
    clock_function clock_;
};

class skin {
public:
    // The interface builds its skin with scale 4 and the process registry.
    explicit skin(int picture_scale = skin_default_picture_scale, skin_registry* registry = nullptr);
    virtual ~skin();
    skin(const skin&) = delete;
    skin& operator=(const skin&) = delete;

    // Deletes every texture, remembers the folder and loads every picture
    // of the table from it. Returns the number of pictures loaded. Missing
    // or broken files cost nothing here; their first lookup reports them.
    int load(const std::string& folder);
    // Loads again from the remembered folder (Ctrl+Alt+Shift+F9).
    int reload();
    // Deletes every texture; the registry keeps its entries.
    void clear();

    // register_picture with join_path(folder, file name).
    bool add_picture(const std::string& file_name, skin_type type, skin_state state, int scale);
    // Registers the key (first registration wins) and, when the file exists
    // and holds a PNG picture, stores it as a mipmapped texture_2d_scaled of
    // the given pixel scale under (type, state, variant 0). Returns whether
    // a texture was stored.
    bool register_picture(const std::string& path, skin_type type, skin_state state, int scale);

    // Takes ownership of the texture and stores it; a null or invalid one is
    // dropped. A texture already stored under the key and variant is
    // reported ("skin::set_texture : texture already exists") and deleted:
    // the new one takes its place.
    void set_texture(std::unique_ptr<gl::texture> texture, skin_type type, skin_state state, int variant = 0);

    // The texture of (type, state, variant), falling back to the free
    // picture when a hover or selected key is absent. True when a texture was
    // found or the type has no picture (out is then null); false otherwise,
    // after the report the lookup owes. The texture stays owned by the skin
    // until the next clear or load.
    bool get_texture(gl::texture*& out, skin_type type, skin_state state, int variant = 0);
    // The same, answering the texture or null.
    gl::texture* get_texture(skin_type type, skin_state state = skin_state_free, int variant = 0);

    // Whether a texture is stored exactly under (type, state, variant): no
    // fall-back, no report.
    bool has_picture(skin_type type, skin_state state = skin_state_free, int variant = 0) const;

    const std::string& folder() const noexcept { return folder_; }
    int picture_scale() const noexcept { return picture_scale_; }
    // Number of stored textures (all keys and variants).
    std::size_t texture_count() const;
    skin_registry& registry() const noexcept { return *registry_; }

private:
    std::string folder_;
    std::map<std::int64_t, std::map<int, std::unique_ptr<gl::texture>>> textures_;
    int picture_scale_;
    skin_registry* registry_;
};

// Fills the skin from the folder: skin::load.
inline int register_skin_pictures(skin& s, const std::string& folder) { return s.load(folder); }

}  // namespace kesh::kglui
