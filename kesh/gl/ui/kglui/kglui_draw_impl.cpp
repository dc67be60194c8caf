/*
 * Collects glyphs, picture quads and coloured rectangles while a batch is open and draws them
 * later in groups that share one GL state. A piece gets its clip from current_clip and its group
 * from place, its vertices are appended there, and hold arms a hook that draws the collected
 * pieces before other drawing goes ahead. Groups are drawn in index order, so place must not put a
 * piece in a group before one that it overlaps. Both the outermost close and the hook end in
 * draw_collected, which draws the groups and empties the batch. The free functions at the end draw
 * an item's vertex ranges and build a screenshot's file name.
 */
#include "kesh/gl/ui/kglui/kglui_draw.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "kesh/config_singleton.h"
#include "kesh/gl/state_keeper.h"
#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/item.h"

namespace kesh::kglui {

// ---- draw_batch ---------------------------------------------------------------------------

namespace {

// No clip: far beyond any window.
constexpr float unclipped = 1.0e9f;
// Pieces are found by bands of this many window rows, and within a band by
// tiles of this many columns; a piece across more tiles than wide_tiles is
// kept for its bands as a whole.
constexpr int band_rows = 8;
constexpr int tile_columns = 128;
constexpr int wide_tiles = 3;
// Window coordinates beyond this are never drawn.
constexpr int window_limit = 1 << 15;

// The right and bottom edges are exclusive, so pieces that merely touch do not overlap: {0, 0, 8,
// 8} and {8, 0, 16, 8} give false. Neighbouring cells can therefore share a group.
bool overlap(const std::array<int, 4>& a, const std::array<int, 4>& b) {
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

// A clip as the vertices carry it: whole pixels, an edge beyond the 16-bit
// range (and beyond any window) at the range's end.
std::array<std::int16_t, 4> vertex_clip(const std::array<float, 4>& clip) {
    std::array<std::int16_t, 4> to{};
    // Clamping comes before the cast because converting a float outside the 16-bit range is
    // undefined; an unclipped edge of -1.0e9 becomes -32768.
    for (std::size_t i = 0; i < 4; ++i) to[i] = static_cast<std::int16_t>(std::clamp(clip[i], -32768.0f, 32767.0f));
    return to;
}

}  // namespace

// Batches nest: each open needs its own close, and the pieces stay collected until the outermost
// one closes.
void draw_batch::open() {
    ++depth_;
}

void draw_batch::close(kglui_draw_state& state) {
    // A close without an open is ignored, so the depth cannot fall below zero.
    if (depth_ == 0) return;
    if (--depth_ > 0) return;
    flush(state);
}

// Only notes the rectangle. The scissor stays as it is until apply_clip runs, so a cell whose
// drawing is all batched text need not touch it.
void draw_batch::begin_clip(int x0, int y0, int x1, int y1) {
    clip_ = {x0, y0, x1, y1};
    clip_pending_ = true;
    clip_applied_ = false;
}

// Tells whether apply_clip ran since begin_clip. That is also true for an empty rectangle, which
// apply_clip marks as applied without setting the scissor.
bool draw_batch::end_clip() {
    const bool applied = clip_applied_;
    clip_pending_ = false;
    clip_applied_ = false;
    return applied;
}

void draw_batch::apply_clip() {
    // Repeated calls within one clip set the scissor once.
    if (!clip_pending_ || clip_applied_) return;
    clip_applied_ = true;
    if (clip_[2] > clip_[0] && clip_[3] > clip_[1]) {
        gl::scissor_state& scissor = gl::scissor_state::instance();
        // The clip is kept as two corners while the scissor takes an origin and a size: {10, 20,
        // 110, 50} becomes origin (10, 20), size 100 by 30.
        scissor.set_rect(clip_[0], clip_[1], clip_[2] - clip_[0], clip_[3] - clip_[1]);
        scissor.enable(true);
    }
}

void draw_batch::prepare_immediate() {
    // What was collected goes first (the GL layer's before-draw hook).
    apply_clip();
}

// The clip for a piece added now, as left, bottom, right and top in GL window pixels, counted from
// the bottom of the window.
std::array<float, 4> draw_batch::current_clip(bool text) const {
    const gl::scissor_state& scissor = gl::scissor_state::instance();
    // Drawing off-screen with the scissor suspended clips nothing.
    if (scissor.suspended()) return {-unclipped, -unclipped, unclipped, unclipped};
    // Batched text is added while its clip is still pending, so the scissor does not show that
    // clip yet. An empty pending clip falls through to the scissor, just as apply_clip leaves the
    // scissor alone for one.
    if (text && clip_pending_ && clip_[2] > clip_[0] && clip_[3] > clip_[1])
        return {static_cast<float>(clip_[0]), static_cast<float>(clip_[1]), static_cast<float>(clip_[2]),
                static_cast<float>(clip_[3])};
    gl::scissor_state::rect r;
    bool enabled = false;
    scissor.get(r, enabled);
    if (!enabled) return {-unclipped, -unclipped, unclipped, unclipped};
    return {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.x + r.width),
            static_cast<float>(r.y + r.height)};
}

// Finds or makes the group a piece must join and records the piece's rectangle for later overlap
// tests. Returns null when the clip leaves nothing to draw. The pointer holds until the next call,
// which may grow groups_ and move its elements, so callers append at once.
draw_batch::group* draw_batch::place(fragment_program* program, gl::quad_order order, GLenum target, unsigned texture,
                                     const box& where, const std::array<float, 4>& clip) {
    // Clip values are whole pixels (or far beyond the window).
    box b{std::max(where[0], static_cast<int>(clip[0])), std::max(where[1], static_cast<int>(clip[1])),
          std::min(where[2], static_cast<int>(clip[2])), std::min(where[3], static_cast<int>(clip[3]))};
    // Cutting to 0..window_limit keeps the band and tile indices below from being negative and
    // bounds how far bands_ can grow.
    b = {std::max(b[0], 0), std::max(b[1], 0), std::min(b[2], window_limit), std::min(b[3], window_limit)};
    if (b[2] <= b[0] || b[3] <= b[1]) return nullptr;  // nothing of it shows

    // Shortcut for a piece that lies inside the last recorded one and has the same state. Nothing
    // was recorded since, so the group that was late enough for the larger rectangle is late
    // enough for this one, and the larger entry already covers it in later overlap tests. No new
    // entry is needed.
    if (last_group_ >= 0 && b[0] >= last_where_[0] && b[1] >= last_where_[1] && b[2] <= last_where_[2] &&
        b[3] <= last_where_[3]) {
        group& g = groups_[static_cast<std::size_t>(last_group_)];
        if (g.program == program && g.order == order && g.target == target && g.texture == texture) {
            // Pieces without a program have no parameters to compare.
            if (program == nullptr) return &g;
            const std::vector<std::array<float, 3>>& values = program->parameter_values();
            const std::size_t count = program->parameters().size();
            // The hash rules out most differences cheaply and the byte comparison settles
            // equality. When fewer values than parameters are stored, memcmp would read past the
            // end, so that case goes the long way, where missing values count as zero.
            if (g.hash == program->values_hash() && g.parameters.size() == count && values.size() >= count &&
                std::memcmp(g.parameters.data(), values.data(), count * sizeof values[0]) == 0)
                return &g;
        }
    }

    // The last row and column are exclusive, hence the - 1. A piece {300, 20, 700, 30} lies in
    // bands 2 to 3 and tiles 2 to 5; 5 - 2 reaches wide_tiles, so it is kept whole in each of its
    // two bands.
    const int first_band = b[1] / band_rows;
    const int last_band = (b[3] - 1) / band_rows;
    const int first_tile = b[0] / tile_columns;
    const int last_tile = (b[2] - 1) / tile_columns;
    const bool wide = last_tile - first_tile >= wide_tiles;
    if (static_cast<int>(bands_.size()) <= last_band) bands_.resize(static_cast<std::size_t>(last_band) + 1);

    // The program's parameters as they stand, one value per parameter
    // (those never set are zero), compared in place.
    static const std::vector<std::array<float, 3>> no_values;
    const std::vector<std::array<float, 3>>& values = program != nullptr ? program->parameter_values() : no_values;
    const std::size_t parameter_count = program != nullptr ? program->parameters().size() : 0;
    constexpr std::array<float, 3> unset{0.0f, 0.0f, 0.0f};
    const auto value = [&values, &unset](std::size_t k) -> const std::array<float, 3>& {
        return k < values.size() ? values[k] : unset;
    };
    // Equal values bit for bit (a -0 for a 0 makes another group, with the
    // same pixels).
    const std::uint64_t hash = program != nullptr ? program->values_hash() : 0;
    const auto same_parameters = [&](const group& g) {
        if (g.hash != hash || g.parameters.size() != parameter_count) return false;
        if (parameter_count == 0) return true;
        if (values.size() >= parameter_count)
            return std::memcmp(g.parameters.data(), values.data(), parameter_count * sizeof values[0]) == 0;
        for (std::size_t k = 0; k < parameter_count; ++k)
            if (std::memcmp(g.parameters[k].data(), value(k).data(), sizeof values[0]) != 0) return false;
        return true;
    };
    // The first group of its state at or after `from`, or used_.
    const auto first_of_state = [&](std::size_t from) {
        // Starts at the lowest index because an earlier group gathers more pieces, which saves
        // draws.
        for (std::size_t i = from; i < used_; ++i) {
            const group& g = groups_[i];
            if (g.program == program && g.order == order && g.target == target && g.texture == texture &&
                same_parameters(g))
                return i;
        }
        return used_;
    };

    // It joins the first group of its state after every group holding a
    // piece it overlaps. Only pieces of groups after the first of its state
    // can move it on, and without such a group it makes a new one anyway.
    std::size_t chosen = first_of_state(0);
    if (chosen < used_) {
        const int first = static_cast<int>(chosen);
        const int last_group = static_cast<int>(used_) - 1;
        int after = first;
        // A list whose groups all come no later than `after` cannot move it.
        const auto look_through = [&](const list& in) {
            // `top` is the highest group index in the list, which lets a whole list be passed over
            // without walking its entries.
            if (in.top <= after) return;
            for (int e = in.first; e >= 0;) {
                const entry& p = entries_[static_cast<std::size_t>(e)];
                // The highest overlapped group is what counts, since the piece has to be drawn
                // after all of them.
                if (p.group > after && overlap(p.where, b)) after = p.group;
                e = p.next;
            }
        };
        // Once `after` is the last group nothing can move it further, so the search stops.
        for (int k = first_band; k <= last_band && after < last_group; ++k) {
            const band& in = bands_[static_cast<std::size_t>(k)];
            if (in.top <= after) continue;
            look_through(in.wide);
            // Tiles are created as pieces reach them, so a band may have fewer than this piece
            // spans.
            const int last = std::min(last_tile, static_cast<int>(in.tiles.size()) - 1);
            for (int t = first_tile; t <= last && after < last_group; ++t)
                look_through(in.tiles[static_cast<std::size_t>(t)]);
        }
        // The search includes group `after` itself: vertices are appended and drawn in order, so
        // joining the very group that holds the overlapped piece still puts the new one on top.
        if (after > first) chosen = first_of_state(static_cast<std::size_t>(after));
    }
    if (chosen == used_) {
        // Groups past used_ are left from earlier flushes and are taken again with their storage,
        // so every field of the state has to be set anew here.
        if (used_ == groups_.size()) groups_.emplace_back();
        group& g = groups_[used_++];
        g.program = program;
        g.order = order;
        g.target = target;
        g.texture = texture;
        g.parameters.resize(parameter_count);
        // The values are copied because the program's parameters may change before the group is
        // drawn.
        for (std::size_t k = 0; k < parameter_count; ++k) g.parameters[k] = value(k);
        g.hash = hash;
        g.vertex_count = 0;
    }
    const int group_index = static_cast<int>(chosen);
    const auto record = [&](list& in) {
        // Entries link to each other by index, not by pointer, so the links survive when the
        // vector grows.
        if (entry_count_ == entries_.size()) entries_.resize(std::max<std::size_t>(64, 2 * entries_.size()));
        // The new entry goes to the head of its list and points at the former head.
        entries_[entry_count_] = entry{b, group_index, in.first};
        in.first = static_cast<int>(entry_count_++);
        in.top = std::max(in.top, group_index);
    };
    // A piece is recorded in every band it crosses and, unless wide, in every tile there: {0, 0,
    // 200, 20} covers bands 0 to 2 and tiles 0 to 1 and makes six entries.
    for (int k = first_band; k <= last_band; ++k) {
        band& in = bands_[static_cast<std::size_t>(k)];
        // A negative top marks a band unused since the last flush. Listing it once lets
        // draw_collected clear the bands in use without visiting the others.
        if (in.top < 0) used_bands_.push_back(k);
        in.top = std::max(in.top, group_index);
        if (wide) {
            record(in.wide);
            continue;
        }
        if (static_cast<int>(in.tiles.size()) <= last_tile) in.tiles.resize(static_cast<std::size_t>(last_tile) + 1);
        for (int t = first_tile; t <= last_tile; ++t) record(in.tiles[static_cast<std::size_t>(t)]);
    }
    last_where_ = b;
    last_group_ = group_index;
    return &groups_[chosen];
}

void draw_batch::hold(kglui_draw_state& state) {
    state_ = &state;
    gl::set_before_draw_hook(&draw_batch::flush_before_drawing, this);
    // Until the hook runs, nothing draws with the state's colour, program
    // or parameters as GL holds them: they go to GL once, when it runs.
    state.defer_gl();
}

// Whether add may be called for this text. It checks what add then uses unchecked: vertices
// readable on the client side, four for each byte of the text, an atlas texture, and both the 2D
// program and its clipping counterpart loaded. The clip must still be pending, because add reads
// it from there.
bool draw_batch::takes(kglui_draw_state& state, const cached_text& text) {
    if (!is_open() || !clip_pending_ || clip_applied_) return false;
    const int count = static_cast<int>(text.text.size()) * 4;
    fragment_program& program = state.program_2d();
    const gl::vertex_t2f_v2f* source = text.vertices ? text.vertices->client_vertices() : nullptr;
    return text.distance_field && text.atlas_texture_name != 0 && source != nullptr &&
           text.vertices->count() >= count && program.is_loaded() && state.clipping_program(program).is_loaded() &&
           !state.set_gl_colour && !config_singleton::instance()->get_context_settings().no_text;
}

// Requires that takes has answered true for the same text and state. The vertices are copied with
// (x, y) added, so the cached ones stay unshifted and can be used at another place.
void draw_batch::add(kglui_draw_state& state, const cached_text& text, float x, float y,
                     const std::array<float, 4>& colour, const std::array<int, 4>& box) {
    const std::size_t count = text.text.size() * 4;
    fragment_program& program = state.program_2d();
    const gl::vertex_t2f_v2f* source = text.vertices->client_vertices();

    // What drawing it at once leaves behind: the 2D program set up for
    // distance-field text, no 2D texture (the program bound stays the same).
    program.set_parameter(kglui_param_colorize, 6.0f);
    program.set_parameter(kglui_param_sdf_filter_size, state.sdf_filter_size);
    program.set_parameter(kglui_param_sdf_premultiplied, state.sdf_premultiplied ? 1.0f : 0.0f);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);

    const std::array<float, 4> clip = current_clip(true);
    group* target = place(&program, gl::quad_order::glyph, GL_TEXTURE_2D, text.atlas_texture_name, box, clip);
    if (target == nullptr) return;
    const std::array<std::int16_t, 4> c = vertex_clip(clip);
    gl::vertex_c4f_t2f_v2f_r4s* to = target->append(count);
    for (std::size_t i = 0; i < count; ++i) {
        const gl::vertex_t2f_v2f& v = source[i];
        to[i] = {colour[0], colour[1], colour[2], colour[3], v.s, v.t, v.x + x, v.y + y, c[0], c[1], c[2], c[3]};
    }
    hold(state);
}

namespace {

// Whether the program draws a piece of these parameters in its vertex colour
// as it is (as fixed-function GL would, without a texture).
bool draws_plain_colour(const fragment_program& program) {
    const std::vector<std::array<float, 3>>& v = program.parameter_values();
    // A parameter beyond the stored values reads as zero, so a program whose intensity was never
    // set does not count as plain.
    const auto value = [&v](int id) { return static_cast<std::size_t>(id) < v.size() ? v[id][0] : 0.0f; };
    return value(kglui_param_colorize) == 4.0f && value(kglui_param_intensity) == 1.0f &&
           (value(kglui_param_global_brightness) == 1.0f || value(kglui_param_ignore_global_brightness) >= 0.5f);
}

// Corners (x0, y0), (x0, y1), (x1, y0), (x1, y1) of one colour.
bool plain_rectangle(const std::array<gl::vertex_c4f_t2f_v2f, 4>& c) {
    // Exact comparison is meant: any difference between the corners means the colour would vary
    // across the quad, or the shape would not be an upright rectangle.
    for (const gl::vertex_c4f_t2f_v2f& v : c)
        if (v.r != c[0].r || v.g != c[0].g || v.b != c[0].b || v.a != c[0].a) return false;
    return c[0].x == c[1].x && c[2].x == c[3].x && c[0].y == c[2].y && c[1].y == c[3].y;
}

}  // namespace

// False means the caller has to draw the quad itself. True means it is dealt with, which includes
// a quad that its clip hides altogether.
bool draw_batch::add_quad(kglui_draw_state& state, const gl::texture* picture,
                          const std::array<gl::vertex_c4f_t2f_v2f, 4>& corners, const std::array<int, 4>& box,
                          const std::array<int, 3>& to_window) {
    if (!is_open() || state.set_gl_colour) return false;
    fragment_program* program = state.current_program();
    if (state.program_mode() == program_mode::none || program == nullptr || !program->is_loaded() ||
        !state.clipping_program(*program).is_loaded())
        return false;
    GLenum target = 0;
    unsigned texture = 0;
    if (picture != nullptr) {
        if (!picture->is_valid()) return false;
        target = picture->target();
        texture = picture->get_id();
    }
    const std::array<float, 4> clip = current_clip(false);
    // A plain rectangle is cut to its clip instead: the same pixels, each
    // covered once, in the same colour.
    const bool plain = picture == nullptr && plain_rectangle(corners) && draws_plain_colour(*program);
    // A plain piece is filed without a program, so plain pieces share groups whatever the
    // program's parameters are. Without a program nothing evaluates the clip carried by the
    // vertices, which is why the corners are cut below.
    group* g = place(plain ? nullptr : program, gl::quad_order::strip, target, texture, box, clip);
    if (g == nullptr) return true;
    std::array<gl::vertex_c4f_t2f_v2f, 4> cut = corners;
    if (plain) {
        // The clip in toolkit points.
        const float left = clip[0] - static_cast<float>(to_window[0]);
        const float right = clip[2] - static_cast<float>(to_window[0]);
        const float top = static_cast<float>(to_window[2] - to_window[1]) - clip[3];
        const float bottom = static_cast<float>(to_window[2] - to_window[1]) - clip[1];
        const float x0 = std::min(corners[0].x, corners[2].x);
        const float x1 = std::max(corners[0].x, corners[2].x);
        const float y0 = std::min(corners[0].y, corners[1].y);
        const float y1 = std::max(corners[0].y, corners[1].y);
        for (gl::vertex_c4f_t2f_v2f& v : cut) {
            // plain_rectangle leaves just two x values and two y values, so a corner not at the
            // smaller one is at the larger. With the bounds 40 and 240, x from 30 to 300 becomes
            // 40 to 240. The corners keep their order, even in a mirrored rectangle.
            if (clip[0] > -unclipped) v.x = v.x == x0 ? std::max(x0, left) : std::min(x1, right);
            if (clip[1] > -unclipped) v.y = v.y == y0 ? std::max(y0, top) : std::min(y1, bottom);
        }
    }
    // Drawn as the strip's two triangles, as GL makes them of it.
    const std::array<std::int16_t, 4> c = vertex_clip(clip);
    gl::vertex_c4f_t2f_v2f_r4s* to = g->append(4);
    for (const gl::vertex_c4f_t2f_v2f& v : cut) *to++ = {v.r, v.g, v.b, v.a, v.s, v.t, v.x, v.y, c[0], c[1], c[2], c[3]};
    hold(state);
    return true;
}

// The counterpart of add_quad for a rectangle given by two corners, with the same meaning of the
// result. It needs no shape test, as one colour and upright sides are given. Having no texture, it
// can share groups with add_quad's quads drawn without a picture.
bool draw_batch::add_colour_rectangle(kglui_draw_state& state, const std::array<float, 4>& rectangle,
                                      const std::array<int, 4>& box, const std::array<int, 3>& to_window) {
    if (!is_open() || state.set_gl_colour) return false;
    fragment_program* program = state.current_program();
    if (state.program_mode() == program_mode::none || program == nullptr || !program->is_loaded() ||
        !state.clipping_program(*program).is_loaded())
        return false;
    const std::array<float, 4> clip = current_clip(false);
    const bool plain = draws_plain_colour(*program);
    group* g = place(plain ? nullptr : program, gl::quad_order::strip, 0, 0, box, clip);
    if (g == nullptr) return true;
    const float rx0 = rectangle[0];
    const float ry0 = rectangle[1];
    const float rx1 = rectangle[2];
    const float ry1 = rectangle[3];
    std::array<float, 2> xs{rx0, rx1};
    std::array<float, 2> ys{ry0, ry1};
    if (plain) {
        // Cut to the clip as add_quad cuts a plain rectangle.
        const float left = clip[0] - static_cast<float>(to_window[0]);
        const float right = clip[2] - static_cast<float>(to_window[0]);
        const float top = static_cast<float>(to_window[2] - to_window[1]) - clip[3];
        const float bottom = static_cast<float>(to_window[2] - to_window[1]) - clip[1];
        const float x0 = std::min(rx0, rx1);
        const float x1 = std::max(rx0, rx1);
        const float y0 = std::min(ry0, ry1);
        const float y1 = std::max(ry0, ry1);
        if (clip[0] > -unclipped)
            for (float& x : xs) x = x == x0 ? std::max(x0, left) : std::min(x1, right);
        if (clip[1] > -unclipped)
            for (float& y : ys) y = y == y0 ? std::max(y0, top) : std::min(y1, bottom);
    }
    const std::array<float, 4>& colour = state.applied_colour();
    const std::array<std::int16_t, 4> c = vertex_clip(clip);
    gl::vertex_c4f_t2f_v2f_r4s* to = g->append(4);
    for (std::size_t i = 0; i < 4; ++i)
        to[i] = {colour[0], colour[1], colour[2], colour[3], 0.0f, 0.0f, xs[i / 2], ys[i % 2], c[0], c[1], c[2], c[3]};
    hold(state);
    return true;
}

// Used when no drawing is waiting, so the texture bindings are cleared afterwards and not put
// back.
void draw_batch::flush(kglui_draw_state& state) {
    state_ = &state;
    draw_collected(false);
}

void draw_batch::flush_before_drawing(void* batch) {
    static_cast<draw_batch*>(batch)->draw_collected(true);
}

void draw_batch::draw_collected(bool restore_bindings) {
    // The hook goes first, so that drawing done here cannot lead back into this method.
    gl::set_before_draw_hook(nullptr, nullptr);
    // Must come before the early return: hold made the state keep its GL changes back, and
    // whatever draws next relies on them even when no piece is waiting.
    if (state_ != nullptr) state_->send_deferred();
    if (used_ == 0 || state_ == nullptr) return;
    kglui_draw_state& state = *state_;
    gl::scissor_state& scissor = gl::scissor_state::instance();
    gl::scissor_state::rect saved_rect;
    bool saved_enabled = false;
    scissor.get(saved_rect, saved_enabled);
    // Every piece carries its clip.
    if (saved_enabled) scissor.enable(false);
    GLint bound_2d = 0;
    GLint bound_rectangle = 0;
    GLboolean enabled_2d = GL_FALSE;
    GLboolean enabled_rectangle = GL_FALSE;
    if (restore_bindings) {
        // Something is about to draw with the textures it bound.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound_2d);
        glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &bound_rectangle);
        enabled_2d = glIsEnabled(GL_TEXTURE_2D);
        enabled_rectangle = glIsEnabled(GL_TEXTURE_RECTANGLE);
    }
    {
        // Drawing with a colour array leaves GL's current colour undefined, so it is kept and put
        // back at the end of this block.
        const gl::state_keeper keep_colour(gl::gs_current_color);
        // Zero means that this loop has bound nothing to the target yet. The first textured group
        // therefore binds, whatever GL had bound before.
        GLenum bound_target[2] = {0, 0};  // GL_TEXTURE_2D, GL_TEXTURE_RECTANGLE
        unsigned bound_name[2] = {0, 0};
        // The program bound now: the state's own (null: none or not known).
        const fragment_program* bound = nullptr;
        bool plain = false;  // none bound, texture targets off
        for (std::size_t i = 0; i < used_; ++i) {
            group& g = groups_[i];
            if (g.program == nullptr) {
                // As a container's background: without a program or a texture.
                if (!plain) {
                    state.program_2d().disable();  // no program at all
                    glDisable(GL_TEXTURE_2D);
                    glDisable(GL_TEXTURE_RECTANGLE);
                    plain = true;
                    // Forgets the program, so that the next group with one binds it again.
                    bound = nullptr;
                }
                // Four vertices and six indices make a quad: 12 vertices are 3 quads and 18
                // indices.
                const std::size_t quads = g.vertex_count / 4;
                gl::draw_coloured_quads(g.vertices.data(), g.vertex_count, gl::quad_triangle_indices(g.order, quads), quads * 6);
                g.vertex_count = 0;
                continue;
            }
            fragment_program& program = state.clipping_program(*g.program);
            if (bound != &program) {
                program.bind();
                bound = &program;
                plain = false;
            }
            // Puts in the values place copied when the group was made; consecutive groups may
            // share a program and still differ in these.
            program.restore_parameter_values(g.parameters);
            if (g.target != 0) {
                const int slot = g.target == GL_TEXTURE_RECTANGLE ? 1 : 0;
                if (bound_target[slot] == 0 || bound_name[slot] != g.texture) {
                    glBindTexture(g.target, g.texture);
                    bound_target[slot] = g.target;
                    bound_name[slot] = g.texture;
                }
            }
            const std::size_t quads = g.vertex_count / 4;
            gl::draw_clipped_quads(g.vertices.data(), g.vertex_count, gl::quad_triangle_indices(g.order, quads), quads * 6);
            g.vertex_count = 0;
        }
        // The state's program again.
        if (state.current_program() != nullptr && state.program_mode() != program_mode::none)
            state.current_program()->bind();
        else
            state.program_2d().disable();  // no program at all
        if (restore_bindings) {
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound_2d));
            glBindTexture(GL_TEXTURE_RECTANGLE, static_cast<GLuint>(bound_rectangle));
            if (enabled_2d) glEnable(GL_TEXTURE_2D); else glDisable(GL_TEXTURE_2D);
            if (enabled_rectangle) glEnable(GL_TEXTURE_RECTANGLE); else glDisable(GL_TEXTURE_RECTANGLE);
        } else {
            // Clears just the targets the loop bound.
            if (bound_target[0] != 0) glBindTexture(GL_TEXTURE_2D, 0);
            if (bound_target[1] != 0) glBindTexture(GL_TEXTURE_RECTANGLE, 0);
            glDisable(GL_TEXTURE_2D);
        }
    }
    // Emptying resets counters and lists but keeps the groups, entries and tiles allocated for the
    // next round.
    used_ = 0;
    for (const int k : used_bands_) {
        band& in = bands_[static_cast<std::size_t>(k)];
        in.wide = list{};
        std::fill(in.tiles.begin(), in.tiles.end(), list{});
        in.top = -1;
    }
    used_bands_.clear();
    entry_count_ = 0;
    // Without this, the shortcut in place could return a group beyond used_, whose pieces would
    // not be drawn.
    last_group_ = -1;
    // The scissor was switched off but its rectangle was left alone, so enabling it is enough.
    if (saved_enabled) scissor.enable(true);
}

// The item supplies the ranges for `part`, so one vertex array can hold more than is drawn; the
// two variants below differ in vertex format alone.
void draw_item_vertex_ranges(const item& owner, const gl::gl_vertex_array<gl::vertex_v2f>& array, int part) {
    gl::draw_vertex_ranges(array, owner.get_draw_ranges(part));
}

void draw_item_vertex_ranges_t2f(const item& owner, const gl::gl_vertex_array<gl::vertex_t2f_v2f>& array,
                                 int part) {
    gl::draw_vertex_ranges(array, owner.get_draw_ranges(part));
}

void draw_item_vertex_ranges_c4f(const item& owner, const gl::gl_vertex_array<gl::vertex_c4f_v2f>& array,
                                 int part) {
    gl::draw_vertex_ranges(array, owner.get_draw_ranges(part));
}

// Slashes and spaces are replaced in the label but not in the prefix, which may therefore name a
// folder: "out/shot" and "Main view/1" give "out/shot_Main_view_1.png".
std::string screenshot_file_name(const std::string& path_prefix, const std::string& label) {
    std::string name = label;
    for (char& c : name)
        if (c == '/' || c == ' ') c = '_';
    return path_prefix + "_" + name + ".png";
}

}  // namespace kesh::kglui
