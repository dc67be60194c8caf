/*
 * Draws the skin's pictures from shapes given as signed distance functions and writes them out as
 * PNG files and one icon. A file name is split into a stem and a look: the stem picks a picture
 * function or a glyph, the look picks colours and sometimes another form. Shapes go onto a canvas,
 * mostly through a pen, and later ones cover earlier ones. The canvas blends in premultiplied form
 * and converts to straight alpha at the end. The encoders build their bytes in memory, and a file
 * is opened only once encoding has succeeded.
 */
#include "kesh/gl/ui/kglui/skin_art.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "kesh/gl/ui/kglui/skin.h"
#include "kesh/log.h"
#include "kesh/string_utils.h"

namespace kesh::kglui {

namespace {

// ---------------------------------------------------------------------------
// Geometry: points and signed distances (negative inside), in glyph units.

struct vec {
    float x = 0, y = 0;
};
vec operator+(vec a, vec b) { return {a.x + b.x, a.y + b.y}; }
vec operator-(vec a, vec b) { return {a.x - b.x, a.y - b.y}; }
vec operator*(vec a, float k) { return {a.x * k, a.y * k}; }
float dot(vec a, vec b) { return a.x * b.x + a.y * b.y; }
float length(vec a) { return std::sqrt(dot(a, a)); }

constexpr float pi = 3.14159265358979f;
// Glyph code gives its angles in degrees. With y pointing down, growing angles run clockwise on
// screen.
float radians(float degrees) { return degrees * pi / 180.0f; }
// The point at distance r from c in the given direction. 90 degrees lies below and 270 above:
// polar({8, 8}, 6, 270) gives about (8, 2).
vec polar(vec c, float r, float degrees) { return {c.x + r * std::cos(radians(degrees)), c.y + r * std::sin(radians(degrees))}; }

using sdf = std::function<float(vec)>;

// Projects p onto the line through a and b and clamps the position to 0..1, so points beyond an
// end measure to that end; this gives strokes their round caps. For a = (0, 0), b = (10, 0) and p
// = (13, 4), the position 1.3 becomes 1 and the distance is 5.
float segment_distance(vec p, vec a, vec b) {
    const vec pa = p - a, ba = b - a;
    const float len2 = dot(ba, ba);
    // A segment of length zero would divide by zero. Position 0 treats it as a point, so a stroke
    // with equal ends comes out as a round dot.
    const float h = len2 > 0 ? std::clamp(dot(pa, ba) / len2, 0.0f, 1.0f) : 0.0f;
    return length(pa - ba * h);
}

// The shape functions return closures that hold copies of their parameters, so a shape stays
// usable after the call that built it.
sdf circle_sdf(vec c, float r) {
    return [=](vec p) { return length(p - c) - r; };
}
// The absolute value folds both sides of the circle onto one distance from its outline; taking off
// half of t leaves a band. With r = 6 and t = 1 the ring covers radii 5.5 to 6.5.
sdf ring_sdf(vec c, float r, float t) {
    return [=](vec p) { return std::fabs(length(p - c) - r) - t * 0.5f; };
}
// Axis-aligned box from (x0, y0) to (x1, y1) with rounded corners.
sdf box_sdf(float x0, float y0, float x1, float y1, float r) {
    const vec c{(x0 + x1) * 0.5f, (y0 + y1) * 0.5f};
    const vec half{(x1 - x0) * 0.5f, (y1 - y0) * 0.5f};
    // A radius beyond half the shorter side does not fit and is cut to it. A 160 × 80 box with
    // radius 40 just keeps it and gets half-circle ends.
    r = std::min({r, half.x, half.y});
    return [=](vec p) {
        // The box is shrunk by r, measured, and grown back by r, which rounds its corners. q tells
        // how far the point lies past the shrunk box on each axis; the absolute values let one
        // corner stand for four.
        const vec q{std::fabs(p.x - c.x) - half.x + r, std::fabs(p.y - c.y) - half.y + r};
        const vec qp{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
        // The first term counts outside the shrunk box, the second inside it. For a box 12 units
        // wide and high with r = 2.2, the centre has q = (-3.8, -3.8), so the sum is 0 - 3.8 - 2.2
        // = -6, the distance to the nearest side.
        return length(qp) + std::min(std::max(q.x, q.y), 0.0f) - r;
    };
}
// The stroke is centred on the box outline, so it reaches t / 2 beyond the given corners: a left
// side at 2.5 with t = 1.2 covers 1.9 to 3.1.
sdf frame_sdf(float x0, float y0, float x1, float y1, float r, float t) {
    sdf b = box_sdf(x0, y0, x1, y1, r);
    return [=](vec p) { return std::fabs(b(p)) - t * 0.5f; };
}
sdf line_sdf(vec a, vec b, float t) {
    return [=](vec p) { return segment_distance(p, a, b) - t * 0.5f; };
}
// Takes the nearest of the segment distances, so joints are round and overlapping segments do not
// build up in translucent colours. The large starting distance makes a list of fewer than two
// points draw nothing.
sdf polyline_sdf(std::vector<vec> pts, float t, bool closed = false) {
    return [pts = std::move(pts), t, closed](vec p) {
        float d = 1e9f;
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) d = std::min(d, segment_distance(p, pts[i], pts[i + 1]));
        // Closing needs three points; with two the extra segment would only repeat the first.
        if (closed && pts.size() > 2) d = std::min(d, segment_distance(p, pts.back(), pts.front()));
        return d - t * 0.5f;
    };
}
// Filled polygon (any simple polygon).
sdf polygon_sdf(std::vector<vec> v) {
    return [v = std::move(v)](vec p) {
        // The list must not be empty, and neighbouring vertices, the last and first included, must
        // differ, because each edge's squared length is a divisor below. d holds squared distances
        // until the final root.
        const std::size_t n = v.size();
        float d = dot(p - v[0], p - v[0]);
        float s = 1.0f;
        for (std::size_t i = 0, j = n - 1; i < n; j = i, ++i) {
            const vec e = v[j] - v[i];
            const vec w = p - v[i];
            const float h = std::clamp(dot(w, e) / dot(e, e), 0.0f, 1.0f);
            const vec b = w - e * h;
            d = std::min(d, dot(b, b));
            // Even-odd test: an edge flips the sign when a level ray from p crosses it, so the
            // winding order of the vertices does not matter. Pairing >= with < keeps a ray through
            // a vertex from counting the same crossing twice.
            const bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
        }
        return s * std::sqrt(d);
    };
}
// Arc of radius r around c from a0 to a1 degrees (clockwise on screen,
// 0 pointing right), round ends.
sdf arc_sdf(vec c, float r, float a0, float a1, float t) {
    const vec e0 = polar(c, r, a0), e1 = polar(c, r, a1);
    // a1 must not lie below a0. A sweep across 0 degrees is written with an end past 360 or a
    // negative start, such as 300 to 600 or -50 to 50.
    const float span = a1 - a0;
    return [=](vec p) {
        const vec d = p - c;
        float ang = std::atan2(d.y, d.x) * 180.0f / pi;
        // atan2 answers -180 to 180, so 720 is added to keep the fmod argument from going negative
        // for the start angles in use. With a0 = 300, a point straight below (90) gives 510 and
        // then 150, within a span of 300; a point straight above (-90) gives 330 and falls into
        // the gap.
        float rel = std::fmod(ang - a0 + 720.0f, 360.0f);
        if (rel <= span) return std::fabs(length(d) - r) - t * 0.5f;
        // Outside the sweep the nearer end point counts, which makes caps of radius t / 2.
        return std::min(length(p - e0), length(p - e1)) - t * 0.5f;
    };
}
// Outline of a capsule (stadium) around the segment a-b.
sdf capsule_ring_sdf(vec a, vec b, float r, float t) {
    // The points at distance r from a segment form a capsule, so the band around that distance is
    // its outline.
    return [=](vec p) { return std::fabs(segment_distance(p, a, b) - r) - t * 0.5f; };
}
// -b is negative outside b, so the maximum is negative only where a point lies inside a and
// outside b.
sdf subtract(sdf a, sdf b) {
    return [=](vec p) { return std::max(a(p), -b(p)); };
}
// The maximum is negative only where both shapes are. Outside, near a corner where the outlines
// meet, it can fall short of the true distance, but the sign stays right.
sdf intersect(sdf a, sdf b) {
    return [=](vec p) { return std::max(a(p), b(p)); };
}
// Moves the outline outwards by a fixed distance. Sharp corners turn round, since the points at
// one distance from a corner form an arc.
sdf grow(sdf a, float by) {
    return [=](vec p) { return a(p) - by; };
}

// ---------------------------------------------------------------------------
// Colours and the canvas.

struct colour {
    // Channels run from 0 to 1. Colours handed to the drawing calls carry straight alpha, while
    // the canvas stores the same type premultiplied, so values of the two kinds must not be mixed.
    float r = 0, g = 0, b = 0, a = 1;
};
colour grey(float v, float a = 1.0f) { return {v, v, v, a}; }
// Multiplies the alpha instead of setting it, so a colour that is already translucent gets
// fainter: 0.5 with a factor of 0.55 gives 0.275.
colour with_alpha(colour c, float a) { return {c.r, c.g, c.b, c.a * a}; }
// Does not clamp t. The gradients clamp their position first, as a t outside 0 to 1 would run past
// the end colours.
colour mix(colour x, colour y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}
// Leaves the alpha alone, so a darkened opaque colour stays opaque.
colour scaled(colour c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// Colours the selected look of glyphs, plates and bars as well as the icon's ring, so a change
// here shows in those pictures together.
const colour accent{1.0f, 0.42f, 0.22f, 1.0f};
const colour accent_light{1.0f, 0.62f, 0.45f, 1.0f};
const colour white{1, 1, 1, 1};
const colour error_red{0.88f, 0.22f, 0.22f, 1.0f};
const colour warning_amber{0.96f, 0.71f, 0.12f, 1.0f};
const colour valid_green{0.30f, 0.76f, 0.45f, 1.0f};
const colour ink{0.10f, 0.10f, 0.10f, 1.0f};

// A pixel buffer with a movable system of units: k_ pixels make a unit, and (ox_, oy_) is the
// pixel position of the unit origin. Changing the space affects later shapes only. Shapes answer
// distances in units, and k_ turns them into pixels, so soft edges stay about a pixel wide at any
// scale.
class canvas {
public:
    // Starts fully transparent and in glyph space. One factor is cast first, so the pixel count is
    // worked out in size_t and not in int.
    canvas(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h, colour{0, 0, 0, 0}) { fit_glyph_box(); }

    int width() const { return w_; }
    int height() const { return h_; }

    // Glyph space: 16 × 16 units centred in the picture (k pixels a unit).
    void fit_glyph_box(float shrink = 1.0f) {
        // The shorter side sets the scale and the offsets centre the box. A 64 × 64 picture gives
        // k_ = 4 and no offset; with shrink 0.74 it gives 2.96 and an offset of 8.32 pixels.
        k_ = std::min(w_, h_) / 16.0f * shrink;
        ox_ = (w_ - 16.0f * k_) * 0.5f;
        oy_ = (h_ - 16.0f * k_) * 0.5f;
    }
    // Pixel space: one unit a pixel.
    void pixel_space() {
        // Has to be called before the first shape whose coordinates are pixels, because the
        // constructor leaves glyph space active.
        k_ = 1.0f;
        ox_ = oy_ = 0.0f;
    }

    // Paints the shape with a colour per point (straight alpha), edges
    // covered by the distance to the outline.
    void paint(const sdf& shape, const std::function<colour(vec)>& colour_at) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                // Carries the pixel's centre back into units. With k_ = 4 and no offset, pixel 0
                // is sampled at 0.125.
                const vec p{(x + 0.5f - ox_) / k_, (y + 0.5f - oy_) / k_};
                // Coverage falls from 1 half a pixel inside the outline to 0 half a pixel outside;
                // a centre right on the outline gets 0.5.
                const float cover = std::clamp(0.5f - shape(p) * k_, 0.0f, 1.0f);
                // Also keeps colour_at from being asked about points the shape does not touch.
                if (cover <= 0.0f) continue;
                blend(x, y, colour_at(p), cover);
            }
    }
    void fill(const sdf& shape, colour c) {
        paint(shape, [c](vec) { return c; });
    }
    // Takes the shape out of what is painted (destination-out).
    void erase(const sdf& shape) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                const vec p{(x + 0.5f - ox_) / k_, (y + 0.5f - oy_) / k_};
                const float cover = std::clamp(0.5f - shape(p) * k_, 0.0f, 1.0f);
                if (cover <= 0.0f) continue;
                auto& d = px_[index(x, y)];
                // The stored channels are premultiplied, so colour and alpha shrink by one factor.
                // Half coverage turns opaque white into (0.5, 0.5, 0.5, 0.5), which is still
                // white, at half strength.
                const float keep = 1.0f - cover;
                d.r *= keep;
                d.g *= keep;
                d.b *= keep;
                d.a *= keep;
            }
    }

    picture_rgba to_picture() const {
        picture_rgba pic(w_, h_);
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                const auto& s = px_[index(x, y)];
                std::uint8_t* d = pic.pixel(x, y);
                const float a = std::clamp(s.a, 0.0f, 1.0f);
                auto channel = [a](float premultiplied) {
                    // Undoes the premultiplying. A stored 0.4 at alpha 0.5 becomes 0.8, which is
                    // written as 204. At alpha 0 the division is skipped and the channel is 0.
                    const float v = a > 0.0f ? premultiplied / a : 0.0f;
                    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
                };
                d[0] = channel(s.r);
                d[1] = channel(s.g);
                d[2] = channel(s.b);
                d[3] = static_cast<std::uint8_t>(std::lround(a * 255.0f));
                // A faint alpha can round to 0. Clearing the colour as well makes invisible pixels
                // equal, whatever shape left a trace in them.
                if (d[3] == 0) d[0] = d[1] = d[2] = 0;
            }
        return pic;
    }

private:
    std::size_t index(int x, int y) const { return static_cast<std::size_t>(y) * w_ + x; }
    // Source-over with premultiplied storage.
    void blend(int x, int y, colour c, float cover) {
        auto& d = px_[index(x, y)];
        // Coverage acts as extra transparency. White at half coverage over opaque black stores 0.5
        // for the colour and 0.5 + 1 × 0.5 = 1 for the alpha, so the pixel stays opaque.
        const float a = std::clamp(c.a * cover, 0.0f, 1.0f);
        d.r = c.r * a + d.r * (1.0f - a);
        d.g = c.g * a + d.g * (1.0f - a);
        d.b = c.b * a + d.b * (1.0f - a);
        d.a = a + d.a * (1.0f - a);
    }

    int w_, h_;
    // The current space, which paint and erase both read; fit_glyph_box and pixel_space set it.
    float k_ = 1.0f, ox_ = 0.0f, oy_ = 0.0f;
    std::vector<colour> px_;  // premultiplied
};

// A pen: the canvas and the glyph colour, with the shapes glyphs are made of.
struct pen {
    // Held by reference, so the canvas must outlive the pen. Several pens of different colours can
    // share one canvas, which is how glyphs add a second tone.
    canvas& cv;
    colour c;

    // The shape methods are const because they change the canvas behind the reference and not the
    // pen, so a drawer can paint through a const pen.
    void fill(const sdf& s) const { cv.fill(s, c); }
    void fill(const sdf& s, colour other) const { cv.fill(s, other); }
    void line(vec a, vec b, float t = 1.6f) const { fill(line_sdf(a, b, t)); }
    void lines(std::vector<vec> pts, float t = 1.6f, bool closed = false) const {
        fill(polyline_sdf(std::move(pts), t, closed));
    }
    void poly(std::vector<vec> pts) const { fill(polygon_sdf(std::move(pts))); }
    void dot(vec p, float r) const { fill(circle_sdf(p, r)); }
    void ring(vec p, float r, float t = 1.5f) const { fill(ring_sdf(p, r, t)); }
    void arc(vec p, float r, float a0, float a1, float t = 1.6f) const { fill(arc_sdf(p, r, a0, a1, t)); }
    void box(float x0, float y0, float x1, float y1, float r = 0.6f) const { fill(box_sdf(x0, y0, x1, y1, r)); }
    void frame(float x0, float y0, float x1, float y1, float r = 1.0f, float t = 1.4f) const {
        fill(frame_sdf(x0, y0, x1, y1, r, t));
    }
    // A filled arrowhead whose tip lies at `tip`, pointing along `degrees`.
    void head(vec tip, float degrees, float size = 3.2f) const {
        // back is the middle of the base, size behind the tip, and the base corners lie 0.62 ×
        // size to either side. A tip at (13.2, 8) with 0 degrees and size 3.4 gives a base at x =
        // 9.8 from about y = 5.9 to 10.1.
        const vec back = polar(tip, size, degrees + 180.0f);
        poly({tip, polar(back, size * 0.62f, degrees + 90.0f), polar(back, size * 0.62f, degrees - 90.0f)});
    }
    // A shaft with an arrowhead.
    void arrow(vec from, vec to, float t = 1.6f, float size = 3.4f) const {
        const vec d = to - from;
        const float deg = std::atan2(d.y, d.x) * 180.0f / pi;
        // The shaft stops 0.7 × size before the tip, under the head. Drawn right to the tip, its
        // round cap would stick out beyond the point.
        line(from, polar(to, size * 0.7f, deg + 180.0f), t);
        head(to, deg, size);
    }
};

// ---------------------------------------------------------------------------
// Glyphs: drawn in a 16 × 16 space with y pointing down.

enum class direction { left, right, up, down };

// Follows the clockwise angles of polar and turn, so up is 270 and not 90.
float degrees_of(direction d) {
    switch (d) {
    case direction::right:
        return 0.0f;
    case direction::down:
        return 90.0f;
    case direction::left:
        return 180.0f;
    case direction::up:
        return 270.0f;
    }
    // Reached only by a value outside the four enumerators.
    return 0.0f;
}

// Rotates a point of the glyph box about its centre.
vec turn(vec p, direction d) {
    // Direction-dependent points are written for the right-pointing case, which turns by 0.
    // Turning (13.2, 8) to up uses a cosine of 0 and a sine of -1 and lands on (8, 2.8).
    const float a = radians(degrees_of(d));
    const vec c{8, 8};
    const vec q = p - c;
    return {c.x + q.x * std::cos(a) - q.y * std::sin(a), c.y + q.x * std::sin(a) + q.y * std::cos(a)};
}
// Keeps the points in order, since lines and poly join them in sequence.
std::vector<vec> turned(std::initializer_list<vec> pts, direction d) {
    std::vector<vec> out;
    for (vec p : pts) out.push_back(turn(p, d));
    return out;
}

// Written with its corner on the right; turned to the left, the corner moves from x = 10.2 to 5.8.
void chevron(const pen& p, direction d, float t = 1.9f) { p.lines(turned({{6, 3.8f}, {10.2f, 8}, {6, 12.2f}}, d), t); }
// s scales the triangle about (8, 8): at 0.72 the tip lies at 8 + 3.5 × 0.72 = 10.52.
void solid_triangle(const pen& p, direction d, float s = 1.0f) {
    p.poly(turned({{8 - 2.5f * s, 8 - 4.2f * s}, {8 + 3.5f * s, 8}, {8 - 2.5f * s, 8 + 4.2f * s}}, d));
}
void shaft_arrow(const pen& p, direction d) { p.arrow(turn({2.8f, 8}, d), turn({13.2f, 8}, d)); }

void play(const pen& p) { p.poly({{5, 3.2f}, {13.2f, 8}, {5, 12.8f}}); }
void pause(const pen& p) {
    p.box(4.2f, 3.5f, 7, 12.5f);
    p.box(9, 3.5f, 11.8f, 12.5f);
}
// Only left is told apart, so up or down would draw the right-hand picture. The left shapes are
// the right ones with x replaced by 16 - x (the tip at 10.6 becomes 5.4), so a change on one side
// has to be repeated on the other. step_frame, double_triangle and region_step are built the same
// way.
void skip(const pen& p, direction d) {  // bar and triangle: previous / next
    if (d == direction::left) {
        p.poly({{11.8f, 3.6f}, {11.8f, 12.4f}, {5.4f, 8}});
        p.box(3.6f, 3.6f, 5.2f, 12.4f, 0.4f);
    } else {
        p.poly({{4.2f, 3.6f}, {4.2f, 12.4f}, {10.6f, 8}});
        p.box(10.8f, 3.6f, 12.4f, 12.4f, 0.4f);
    }
}
void step_frame(const pen& p, direction d) {
    const bool left = d == direction::left;
    if (left) {
        p.poly({{11.5f, 4.5f}, {11.5f, 11.5f}, {6.5f, 8}});
        p.box(4.2f, 4.5f, 5.6f, 11.5f, 0.3f);
    } else {
        p.poly({{4.5f, 4.5f}, {4.5f, 11.5f}, {9.5f, 8}});
        p.box(10.4f, 4.5f, 11.8f, 11.5f, 0.3f);
    }
}
// The triangles meet at x = 8, the tip of one on the base of the other.
void double_triangle(const pen& p, direction d) {
    if (d == direction::left) {
        p.poly({{8, 4}, {8, 12}, {2.8f, 8}});
        p.poly({{13.2f, 4}, {13.2f, 12}, {8, 8}});
    } else {
        p.poly({{8, 4}, {8, 12}, {13.2f, 8}});
        p.poly({{2.8f, 4}, {2.8f, 12}, {8, 8}});
    }
}
void region_step(const pen& p, direction d) {
    if (d == direction::left) {
        p.lines({{5.5f, 3.5f}, {3.5f, 3.5f}, {3.5f, 12.5f}, {5.5f, 12.5f}}, 1.3f);
        p.poly({{12.5f, 4.5f}, {12.5f, 11.5f}, {7, 8}});
    } else {
        p.lines({{10.5f, 3.5f}, {12.5f, 3.5f}, {12.5f, 12.5f}, {10.5f, 12.5f}}, 1.3f);
        p.poly({{3.5f, 4.5f}, {3.5f, 11.5f}, {9, 8}});
    }
}
void cross(const pen& p, float lo = 4.2f, float hi = 11.8f, float t = 1.9f) {
    p.line({lo, lo}, {hi, hi}, t);
    p.line({lo, hi}, {hi, lo}, t);
}
void plus(const pen& p, float lo = 3.5f, float hi = 12.5f, float t = 2.0f) {
    p.line({8, lo}, {8, hi}, t);
    p.line({lo, 8}, {hi, 8}, t);
}
// Takes a centre and half a length, for a sign placed beside or inside another glyph; plus is tied
// to the box centre and takes its ends as coordinates.
void plus_at(const pen& p, vec c, float half, float t) {
    p.line({c.x, c.y - half}, {c.x, c.y + half}, t);
    p.line({c.x - half, c.y}, {c.x + half, c.y}, t);
}
void minus(const pen& p, float t = 2.0f) { p.line({3.5f, 8}, {12.5f, 8}, t); }
void check(const pen& p, float t = 2.0f) { p.lines({{3.8f, 8.4f}, {6.8f, 11.2f}, {12.3f, 4.9f}}, t); }
void refresh(const pen& p) {
    p.arc({8, 8}, 4.6f, 40, 320, 1.6f);
    // A clockwise path at angle a heads towards a + 90; the extra 10 degrees lean the head
    // inwards, along the curve. The arc leaves 80 degrees open on the right for it.
    p.head(polar({8, 8}, 4.6f, 320), 320 + 90 + 10, 3.4f);
}
// Two arcs half a turn apart. Each head sits 8 degrees past its arc's end (338 after 330, 158
// after 150), so the tip lies ahead of the last point of the stroke.
void synch(const pen& p) {
    p.arc({8, 8}, 4.8f, 200, 330, 1.6f);
    p.head(polar({8, 8}, 4.8f, 338), 338 + 90, 3.2f);
    p.arc({8, 8}, 4.8f, 20, 150, 1.6f);
    p.head(polar({8, 8}, 4.8f, 158), 158 + 90, 3.2f);
}
void convert(const pen& p) {
    p.arrow({2.8f, 5.5f}, {13.2f, 5.5f}, 1.5f, 3.0f);
    p.arrow({13.2f, 10.5f}, {2.8f, 10.5f}, 1.5f, 3.0f);
}
// The points pass through q, which scales them by s about the glyph centre and moves that centre
// to at; radii and thicknesses take the same factor. With s = 0.62 the body's left side moves from
// 3.8 to about 5.4. An open lock ends its shackle 15 degrees early and has no right leg.
void lock(const pen& p, bool open, float s = 1.0f, vec at = {8, 8}) {
    auto q = [&](float x, float y) { return vec{at.x + (x - 8) * s, at.y + (y - 8) * s}; };
    const vec c = q(8, 6.6f);
    if (open) {
        p.arc(c, 2.9f * s, 180, 345, 1.5f * s);
        p.line(q(5.1f, 6.6f), q(5.1f, 8.2f), 1.5f * s);
    } else {
        p.arc(c, 2.9f * s, 180, 360, 1.5f * s);
        p.line(q(5.1f, 6.6f), q(5.1f, 8.2f), 1.5f * s);
        p.line(q(10.9f, 6.6f), q(10.9f, 8.2f), 1.5f * s);
    }
    const vec a = q(3.8f, 8), b = q(12.2f, 13.6f);
    p.box(a.x, a.y, b.x, b.y, 1.0f * s);
}
// The lids are shallow arcs of large circles centred below and above the eye. With radius 8.6 they
// cross x = 8 at y = 5.9 and 10.1 and come together near x = 2.7 and 13.3.
void eye(const pen& p, bool slashed = false) {
    p.arc({8, 14.5f}, 8.6f, 232, 308, 1.4f);
    p.arc({8, 1.5f}, 8.6f, 52, 128, 1.4f);
    p.dot({8, 8}, 2.2f);
    if (slashed) p.line({3, 13}, {13, 3}, 1.5f);
}
// Two capsule outlines lie along the rising diagonal. Joined, a bar bridges them; broken, they
// stand further apart with two short ticks between.
void chain_link(const pen& p, bool broken) {
    if (broken) {
        p.fill(capsule_ring_sdf({3.6f, 11}, {5.6f, 9}, 2.1f, 1.4f));
        p.fill(capsule_ring_sdf({10.4f, 7}, {12.4f, 5}, 2.1f, 1.4f));
        p.line({7.4f, 4}, {7.9f, 5.6f}, 1.1f);
        p.line({8.6f, 10.4f}, {9.1f, 12}, 1.1f);
    } else {
        p.fill(capsule_ring_sdf({4.2f, 11.8f}, {7.2f, 8.8f}, 2.2f, 1.4f));
        p.fill(capsule_ring_sdf({8.8f, 7.2f}, {11.8f, 4.2f}, 2.2f, 1.4f));
        p.line({6.4f, 9.6f}, {9.6f, 6.4f}, 1.4f);
    }
}
void floppy(const pen& p) {
    p.lines({{3.2f, 3.2f}, {11, 3.2f}, {12.8f, 5}, {12.8f, 12.8f}, {3.2f, 12.8f}}, 1.4f, true);
    p.box(5.5f, 3.2f, 9.8f, 6.6f, 0.3f);
    p.frame(5.2f, 9.2f, 10.8f, 12.8f, 0.4f, 1.1f);
}
void trash(const pen& p) {
    p.line({3.2f, 4.6f}, {12.8f, 4.6f}, 1.4f);
    p.lines({{6.2f, 4.6f}, {6.6f, 2.8f}, {9.4f, 2.8f}, {9.8f, 4.6f}}, 1.2f);
    p.lines({{4.4f, 5.8f}, {5.1f, 13.2f}, {10.9f, 13.2f}, {11.6f, 5.8f}}, 1.4f);
    p.line({7, 7.4f}, {7.1f, 11.6f}, 1.0f);
    p.line({9, 7.4f}, {8.9f, 11.6f}, 1.0f);
}
// The tray stays the same and only the arrow turns: up for out, down for in.
void tray_arrow(const pen& p, bool out) {
    p.lines({{3.2f, 9}, {3.2f, 12.8f}, {12.8f, 12.8f}, {12.8f, 9}}, 1.4f);
    if (out)
        p.arrow({8, 10.6f}, {8, 2.6f});
    else
        p.arrow({8, 2.6f}, {8, 10.6f});
}
// dx and dy shift the whole sheet, folded corner included, so that two sheets can be stacked.
void page(const pen& p, float dx = 0, float dy = 0) {
    p.lines({{4 + dx, 2.6f + dy}, {9.4f + dx, 2.6f + dy}, {12 + dx, 5.2f + dy}, {12 + dx, 13.4f + dy}, {4 + dx, 13.4f + dy}},
            1.3f, true);
    p.lines({{9.4f + dx, 2.6f + dy}, {9.4f + dx, 5.2f + dy}, {12 + dx, 5.2f + dy}}, 1.1f);
}
// One list of corners serves both forms, stroked as a closed line or filled as a polygon.
void folder(const pen& p, bool outline) {
    std::vector<vec> shape{{2.4f, 4}, {6.4f, 4}, {7.9f, 5.5f}, {13.6f, 5.5f}, {13.6f, 12.6f}, {2.4f, 12.6f}};
    if (outline)
        p.lines(shape, 1.3f, true);
    else
        p.poly(shape);
}
void film(const pen& p) {
    p.frame(2.4f, 3.6f, 13.6f, 12.4f, 0.8f, 1.3f);
    // Gives four pairs of holes, at x = 4.4, 6.8, 9.2 and 11.6; the next value, 14, ends the loop.
    for (float x = 4.4f; x < 13; x += 2.4f) {
        p.box(x - 0.55f, 4.6f, x + 0.55f, 5.7f, 0.2f);
        p.box(x - 0.55f, 10.3f, x + 0.55f, 11.4f, 0.2f);
    }
}
// Scales and moves its points as lock does, which lets the speaker fit inside the warning
// triangle.
void speaker(const pen& p, float s = 1.0f, vec at = {8, 8}) {
    auto q = [&](float x, float y) { return vec{at.x + (x - 8) * s, at.y + (y - 8) * s}; };
    p.poly({q(2.4f, 6), q(5, 6), q(8.6f, 2.8f), q(8.6f, 13.2f), q(5, 10), q(2.4f, 10)});
}
void camera(const pen& p) {
    p.frame(2.4f, 4.8f, 13.6f, 12.6f, 1.2f, 1.3f);
    p.box(5.4f, 3.2f, 9, 4.9f, 0.5f);
    p.ring({8, 8.7f}, 2.4f, 1.3f);
}
void gear(const pen& p) {
    p.ring({8, 8}, 3.5f, 1.7f);
    // The teeth start at 4.4, just outside the ring's outer edge at 4.35, but their round caps
    // reach back over it, so no gap shows.
    for (int i = 0; i < 8; ++i) p.line(polar({8, 8}, 4.4f, i * 45.0f), polar({8, 8}, 6.2f, i * 45.0f), 1.9f);
}
void crosshair(const pen& p) {
    p.ring({8, 8}, 4.4f, 1.3f);
    p.line({8, 1.6f}, {8, 5}, 1.3f);
    p.line({8, 11}, {8, 14.4f}, 1.3f);
    p.line({1.6f, 8}, {5, 8}, 1.3f);
    p.line({11, 8}, {14.4f, 8}, 1.3f);
    p.dot({8, 8}, 1.0f);
}
void magnifier(const pen& p) {
    p.ring({6.8f, 6.8f}, 3.9f, 1.6f);
    p.line({9.7f, 9.7f}, {13.2f, 13.2f}, 2.2f);
}
// The hands are fractions of r and follow the size of the face, staying clear of the ring at the
// radii in use.
void clock_face(const pen& p, vec c = {8, 8}, float r = 5.6f) {
    p.ring(c, r, 1.4f);
    p.line(c, {c.x, c.y - r * 0.62f}, 1.3f);
    p.line(c, {c.x + r * 0.48f, c.y + r * 0.26f}, 1.3f);
}
void loop_path(const pen& p) {
    // The gap for the upper arrowhead is cut from the shape before it is filled. Erasing it on the
    // canvas would also take away a plate painted underneath.
    p.fill(subtract(capsule_ring_sdf({5.2f, 8}, {10.8f, 8}, 3.6f, 1.5f), box_sdf(7.2f, 3, 9.4f, 5.5f, 0)));
    p.head({10.6f, 4.4f}, 0, 3.0f);
    p.head({5.4f, 11.6f}, 180, 3.0f);
}
void snowflake(const pen& p) {
    // Three strokes through the centre make six arms; the second loop visits each arm and adds two
    // barbs at 40 degrees to it.
    for (int i = 0; i < 3; ++i) {
        const float a = 90.0f + i * 60.0f;
        p.line(polar({8, 8}, 6, a), polar({8, 8}, 6, a + 180), 1.3f);
    }
    for (int i = 0; i < 6; ++i) {
        const float a = 90.0f + i * 60.0f;
        const vec m = polar({8, 8}, 4.0f, a);
        p.line(m, polar(m, 1.9f, a + 40), 1.1f);
        p.line(m, polar(m, 1.9f, a - 40), 1.1f);
    }
}
void star(const pen& p, vec c = {8, 8.4f}, float outer = 6.2f) {
    std::vector<vec> pts;
    // Ten points 36 degrees apart alternate between the outer radius and 0.42 of it. Starting at
    // -90 puts a tip at the top; with an outer radius of 6.2 the inner points lie at about 2.6.
    for (int i = 0; i < 10; ++i) pts.push_back(polar(c, i % 2 ? outer * 0.42f : outer, -90.0f + i * 36.0f));
    p.poly(pts);
}
void bracket_pair(const pen& p) {
    p.lines({{4.5f, 3.2f}, {2.6f, 3.2f}, {2.6f, 12.8f}, {4.5f, 12.8f}}, 1.3f);
    p.lines({{11.5f, 3.2f}, {13.4f, 3.2f}, {13.4f, 12.8f}, {11.5f, 12.8f}}, 1.3f);
}
void align(const pen& p, direction edge) {
    // Drawn for the left edge; the other edges mirror or transpose it.
    auto map = [edge](vec v) {
        switch (edge) {
        case direction::right:
            return vec{16 - v.x, v.y};
        case direction::up:
            return vec{v.y, v.x};
        case direction::down:
            return vec{v.y, 16 - v.x};
        case direction::left:
            break;
        }
        return v;
    };
    auto b = [&](float x0, float y0, float x1, float y1) {
        const vec a = map({x0, y0}), c = map({x1, y1});
        // Mirroring exchanges the smaller and the larger corner. box_sdf needs the smaller
        // coordinates first, or its half sizes turn negative, so the corners are sorted again.
        p.box(std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y), 0.5f);
    };
    b(2.4f, 2, 3.6f, 14);
    b(4.8f, 3.8f, 12.8f, 6.8f);
    b(4.8f, 9.2f, 10, 12.2f);
}
// horizontal means that the blocks are centred along x: an upright axis at x = 8 with the blocks
// spread evenly to both sides.
void align_centre(const pen& p, bool horizontal) {
    if (horizontal) {
        p.box(7.4f, 2, 8.6f, 14, 0.3f);
        p.box(3.5f, 3.8f, 12.5f, 6.8f, 0.5f);
        p.box(5, 9.2f, 11, 12.2f, 0.5f);
    } else {
        p.box(2, 7.4f, 14, 8.6f, 0.3f);
        p.box(3.8f, 3.5f, 6.8f, 12.5f, 0.5f);
        p.box(9.2f, 5, 12.2f, 11, 0.5f);
    }
}
void mirror(const pen& p, bool vertical_axis) {
    // Swapping the coordinates turns the drawing for an upright axis into the one for a level
    // axis. The outlined triangle is the filled one mirrored at 8, with 6.6 against 9.4 and 2.4
    // against 13.6.
    auto q = [&](float x, float y) { return vertical_axis ? vec{x, y} : vec{y, x}; };
    // Five dashes of 1.3, starting at 2.4 and 2.6 apart, mark the axis.
    for (float y = 2.4f; y < 14; y += 2.6f) p.line(q(8, y), q(8, y + 1.3f), 1.0f);
    p.lines({q(6.6f, 4), q(6.6f, 12.2f), q(2.4f, 12.2f)}, 1.2f, true);
    p.poly({q(9.4f, 4), q(9.4f, 12.2f), q(13.6f, 12.2f)});
}
// Grid traversal pictures: a 3 × 3 grid of dots and the path through them.
void traversal(const pen& p, bool columns, bool snake, bool flip, bool flop) {
    std::vector<vec> path;
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 3; ++i) {
            // In snake order the odd row runs backwards. For r = 1 the columns come as 2, 1, 0, so
            // the path goes on from the dot right below the last one.
            const int c = (snake && r % 2 == 1) ? 2 - i : i;
            path.push_back({3.6f + 4.4f * c, 3.6f + 4.4f * r});
        }
    for (auto& v : path) {
        // The mirroring comes before the swap, so in a column order flip ends up acting on y and
        // flop on x. Another sequence would change those pictures.
        if (flip) v.x = 16 - v.x;
        if (flop) v.y = 16 - v.y;
        if (columns) std::swap(v.x, v.y);
    }
    for (const auto& v : path) p.dot(v, 1.05f);
    if (snake) {
        p.lines(path, 0.9f);
    } else {
        // Without the snake each row is a stroke of its own; one joined line would also show the
        // jumps back to the row starts.
        for (int r = 0; r < 3; ++r) p.line(path[r * 3], path[r * 3 + 2], 0.9f);
    }
    // The last step of the path gives the heading. For plain rows it runs from (8, 12.4) to (12.4,
    // 12.4), so the tip lies at (14.3, 12.4), beyond the last dot.
    const vec a = path[7], b = path[8];
    const float deg = std::atan2(b.y - a.y, b.x - a.x) * 180.0f / pi;
    p.head(polar(b, 1.9f, deg), deg, 2.4f);
}
void question(const pen& p) {
    // 395 is 35 degrees after a full turn, and the stem below starts at 35 on the same circle, so
    // the two strokes join.
    p.arc({8, 6}, 2.9f, 180, 395, 1.9f);
    p.lines({polar({8, 6}, 2.9f, 35), {8, 9.2f}, {8, 10.2f}}, 1.9f);
    p.dot({8, 12.9f}, 1.15f);
}
// Takes a colour of its own because it is drawn over a filled status shape; the heights let it sit
// lower in the warning triangle.
void exclamation(const pen& p, colour c, float top = 4.4f, float bottom = 9.2f, float dot_y = 11.8f) {
    p.fill(line_sdf({8, top}, {8, bottom}, 1.9f), c);
    p.fill(circle_sdf({8, dot_y}, 1.1f), c);
}
void power(const pen& p) {
    // Sweeps from 300 degrees through 360 to 240, which leaves 60 degrees open at the top for the
    // bar.
    p.arc({8, 8.6f}, 4.8f, 300, 600, 1.7f);
    p.line({8, 2.4f}, {8, 8}, 1.7f);
}
void pushpin(const pen& p, float tilt) {
    // Turns a point clockwise about the glyph centre, as turn does, but by any angle. At 40
    // degrees the needle's end moves from (8, 14.2) to about (4, 12.7), down to the left.
    auto q = [&](vec v) {
        const float a = radians(tilt);
        const vec c{8, 8}, d = v - c;
        return vec{c.x + d.x * std::cos(a) - d.y * std::sin(a), c.y + d.x * std::sin(a) + d.y * std::cos(a)};
    };
    p.poly({q({5.6f, 2.4f}), q({10.4f, 2.4f}), q({9.6f, 3.6f}), q({9.6f, 7.4f}), q({11.6f, 9.6f}), q({4.4f, 9.6f}),
            q({6.4f, 7.4f}), q({6.4f, 3.6f})});
    p.line(q({8, 9.6f}), q({8, 14.2f}), 1.2f);
}
void waveform(const pen& p) {
    // Full heights in units, half drawn above and half below the middle line. The loop's count has
    // to match the number of entries.
    const float heights[] = {2.0f, 5.0f, 9.0f, 6.5f, 3.2f, 7.0f, 4.0f};
    for (int i = 0; i < 7; ++i) {
        const float x = 2.6f + i * 1.8f, h = heights[i] * 0.5f;
        p.line({x, 8 - h}, {x, 8 + h}, 1.1f);
    }
}
void nodes(const pen& p) {
    p.line({4.4f, 8}, {11.6f, 4.2f}, 1.2f);
    p.line({4.4f, 8}, {11.6f, 11.8f}, 1.2f);
    p.dot({4.4f, 8}, 2.1f);
    p.dot({11.6f, 4.2f}, 2.1f);
    p.dot({11.6f, 11.8f}, 2.1f);
}
void bar_chart(const pen& p) {
    p.box(2.6f, 8.5f, 5, 13, 0.3f);
    p.box(6.8f, 4, 9.2f, 13, 0.3f);
    p.box(11, 6.5f, 13.4f, 13, 0.3f);
    p.line({1.8f, 13.8f}, {14.2f, 13.8f}, 1.0f);
}
// The second frame is the first moved by 2.8 to the right and up, and four lines join the matching
// corners.
void cube(const pen& p) {
    p.frame(2.6f, 5.4f, 10.6f, 13.4f, 0.2f, 1.1f);
    p.frame(5.4f, 2.6f, 13.4f, 10.6f, 0.2f, 1.1f);
    p.line({2.6f, 5.4f}, {5.4f, 2.6f}, 1.1f);
    p.line({10.6f, 5.4f}, {13.4f, 2.6f}, 1.1f);
    p.line({2.6f, 13.4f}, {5.4f, 10.6f}, 1.1f);
    p.line({10.6f, 13.4f}, {13.4f, 10.6f}, 1.1f);
}
void checklist(const pen& p) {
    for (float y : {4.0f, 8.0f, 12.0f}) {
        p.frame(2.4f, y - 1.3f, 5, y + 1.3f, 0.3f, 0.9f);
        p.line({7, y}, {13.6f, y}, 1.3f);
    }
}
void thumbnails(const pen& p) {
    p.box(2.6f, 2.6f, 7.2f, 7.2f, 0.7f);
    p.box(8.8f, 2.6f, 13.4f, 7.2f, 0.7f);
    p.box(2.6f, 8.8f, 7.2f, 13.4f, 0.7f);
    p.box(8.8f, 8.8f, 13.4f, 13.4f, 0.7f);
}
void screen_frame(const pen& p) { p.frame(1.8f, 3, 14.2f, 13, 0.8f, 1.2f); }
void diamond(const pen& p) { p.poly({{8, 2.6f}, {13.4f, 8}, {8, 13.4f}, {2.6f, 8}}); }
void double_arrow(const pen& p, vec a, vec b, float t = 1.4f, float s = 3.0f) {
    // arrow puts a head on one end only, so two of them start at the middle. Each half has to be
    // longer than the 0.7 × s that arrow takes off its shaft.
    const vec m = (a + b) * 0.5f;
    p.arrow(m, b, t, s);
    p.arrow(m, a, t, s);
}
void picture_icon(const pen& p) {
    p.frame(2.2f, 3.2f, 13.8f, 12.8f, 0.8f, 1.2f);
    p.poly({{3.6f, 11.6f}, {7, 7.2f}, {9.2f, 9.6f}, {10.6f, 8.2f}, {12.6f, 11.6f}});
    p.dot({10.6f, 5.6f}, 1.1f);
}

// ---------------------------------------------------------------------------
// Looks of a file: the state its name ends with.

enum class look { plain, free, hover, selected };

// What a skin file name says about its picture. The stem chooses the drawing; the look chooses
// colours and, for some stems, another form. A name without a known ending stays plain.
struct parsed_name {
    std::string stem;
    look state = look::plain;
};

parsed_name parse(const std::string& file_name) {
    std::string s = remove_extension(file_name);
    // Only one ending is taken off, and none is the tail of another, so the order of the table
    // does not matter. "widget_pin_selected.png" gives the stem "widget_pin" with the selected
    // look.
    static const std::pair<const char*, look> suffixes[] = {
        {"_free", look::free},         {"_selected", look::selected}, {"_hover", look::hover},
        {"_mouse_over", look::hover},  {"_off", look::free},          {"_on", look::selected},
    };
    for (const auto& [suffix, state] : suffixes) {
        const std::string sfx = suffix;
        // The strict comparison keeps a name that is nothing but an ending from giving an empty
        // stem.
        if (s.size() > sfx.size() && s.compare(s.size() - sfx.size(), sfx.size(), sfx) == 0)
            return {s.substr(0, s.size() - sfx.size()), state};
    }
    return {s, look::plain};
}

// Plain is a case of its own, a little lighter than free (0.88 against 0.80); it leaves the switch
// and takes the last return.
colour glyph_colour(look l) {
    switch (l) {
    case look::free:
        return grey(0.80f);
    case look::hover:
        return white;
    case look::selected:
        return accent;
    case look::plain:
        break;
    }
    return grey(0.88f);
}

// Glyphs drawn on their own, without the small button plate that the other
// two-state pictures get.
bool glyph_only(const std::string& stem) {
    // Compared with the stem, after the look's ending is gone. A glyph stem missing here gets a
    // plate as soon as its name carries a look.
    static const std::set<std::string> names{
        "widget_minimize", "widget_maximize", "widget_close", "widget_pin", "close_pin", "free_pin",
        "cancel_search",   "search",          "eye",          "home",       "back",      "folder",
        "scroll_left",     "scroll_right",    "star",         "triangle_closed", "triangle_opened",
    };
    return names.count(stem) != 0;
}

// The plate behind two-state button pictures.
void plate(canvas& cv, look l) {
    // Works in the full glyph box, so the plate has to be painted before the glyph, and the box
    // shrunk after it.
    cv.fit_glyph_box();
    colour fill = grey(0.20f), border = grey(0.34f);
    if (l == look::hover) {
        fill = grey(0.27f);
        border = grey(0.52f);
    } else if (l == look::selected) {
        fill = {0.25f, 0.16f, 0.13f, 1.0f};
        border = accent;
    }
    cv.fill(box_sdf(0.7f, 0.7f, 15.3f, 15.3f, 2.6f), fill);
    cv.fill(frame_sdf(0.9f, 0.9f, 15.1f, 15.1f, 2.4f, 0.7f), border);
    cv.fill(line_sdf({3.2f, 1.5f}, {12.8f, 1.5f}, 0.35f), grey(1.0f, 0.08f));  // top light
}

// A glyph's drawer. `s` is the stem it was found by: some drawers serve
// several stems and tell them apart by it.
using glyph_drawer = void (*)(std::string_view s, const pen& p, look l);

// One drawer with the stems it serves. The drawer is a plain function pointer, so its lambda
// cannot capture anything and works only from the stem, pen and look it is given. The views refer
// to string literals, which last as long as the program.
struct glyph_entry {
    std::vector<std::string_view> stems;
    glyph_drawer draw;
};

// Every stem with a glyph of its own; the first entry naming a stem draws it.
const std::vector<glyph_entry>& glyph_entries() {
    // Built on the first call and constant from then on. A stem that is neither here nor a
    // traversal name ends up as the plain rounded square.
    static const std::vector<glyph_entry> entries{
        // Transport and navigation.
        {{"play", "play_big_transparent"}, [](std::string_view, const pen& p, look) { play(p); }},
        {{"pause", "pause_big_transparent"}, [](std::string_view, const pen& p, look) { pause(p); }},
        {{"play_rounded"}, [](std::string_view, const pen& p, look) {
             p.ring({8, 8}, 6.2f, 1.4f);
             p.poly({{6.4f, 5}, {11.2f, 8}, {6.4f, 11}});
         }},
        {{"previous", "next"},
         [](std::string_view s, const pen& p, look) { skip(p, s == "previous" ? direction::left : direction::right); }},
        {{"previous_frame", "next_frame"}, [](std::string_view s, const pen& p, look) {
             step_frame(p, s == "previous_frame" ? direction::left : direction::right);
         }},
        {{"previous_strobe", "next_strobe"}, [](std::string_view s, const pen& p, look) {
             double_triangle(p, s == "previous_strobe" ? direction::left : direction::right);
         }},
        {{"previous_region", "next_region"}, [](std::string_view s, const pen& p, look) {
             region_step(p, s == "previous_region" ? direction::left : direction::right);
         }},
        {{"go"}, [](std::string_view, const pen& p, look) {
             p.ring({8, 8}, 6.2f, 1.3f);
             p.arrow({4.6f, 8}, {11.6f, 8}, 1.5f, 3.0f);
         }},
        {{"go_to_top"}, [](std::string_view, const pen& p, look) {
             p.line({3.4f, 3}, {12.6f, 3}, 1.6f);
             p.arrow({8, 13.4f}, {8, 5.2f});
         }},
        {{"up", "down", "left", "right"}, [](std::string_view s, const pen& p, look) {
             // The last branch serves right, so a stem added to this entry without a test of its
             // own would point right as well.
             shaft_arrow(p, s == "up" ? direction::up : s == "down" ? direction::down : s == "left" ? direction::left : direction::right);
         }},
        {{"up_arrow", "down_arrow", "left_arrow", "right_arrow"}, [](std::string_view s, const pen& p, look) {
             const direction d = s == "up_arrow" ? direction::up : s == "down_arrow" ? direction::down
                                 : s == "left_arrow" ? direction::left : direction::right;
             solid_triangle(p, d, 0.78f);
         }},
        {{"up_square", "down_square"}, [](std::string_view s, const pen& p, look) {
             p.frame(2.2f, 2.2f, 13.8f, 13.8f, 1.6f, 1.2f);
             // The two chevrons mirror each other at y = 8: up has its ends at 9.6 and its corner
             // at 5.8, down has them at 6.4 and 10.2.
             const float y = s == "up_square" ? 9.6f : 6.4f, tip = s == "up_square" ? 5.8f : 10.2f;
             p.lines({{4.8f, y}, {8, tip}, {11.2f, y}}, 1.8f);
         }},
        {{"scroll_left", "scroll_right"}, [](std::string_view s, const pen& p, look) {
             chevron(p, s == "scroll_left" ? direction::left : direction::right, 2.0f);
         }},
        {{"triangle_closed"}, [](std::string_view, const pen& p, look) { solid_triangle(p, direction::right, 0.72f); }},
        {{"triangle_opened"}, [](std::string_view, const pen& p, look) { solid_triangle(p, direction::down, 0.72f); }},
        {{"unfold"}, [](std::string_view, const pen& p, look l) {
             // Selected draws the chevrons pointing down; the other looks, hover included, draw
             // them pointing right.
             if (l == look::selected) {
                 p.lines({{4.4f, 3.8f}, {8, 7.4f}, {11.6f, 3.8f}}, 1.7f);
                 p.lines({{4.4f, 8.6f}, {8, 12.2f}, {11.6f, 8.6f}}, 1.7f);
             } else {
                 p.lines({{3.8f, 4.4f}, {7.4f, 8}, {3.8f, 11.6f}}, 1.7f);
                 p.lines({{8.6f, 4.4f}, {12.2f, 8}, {8.6f, 11.6f}}, 1.7f);
             }
         }},
        {{"home"}, [](std::string_view, const pen& p, look) {
             p.lines({{2.4f, 8.2f}, {8, 2.8f}, {13.6f, 8.2f}}, 1.6f);
             p.lines({{4.2f, 7}, {4.2f, 13.2f}, {11.8f, 13.2f}, {11.8f, 7}}, 1.5f);
             p.box(6.9f, 9.4f, 9.1f, 13.2f, 0.3f);
         }},
        {{"back"}, [](std::string_view, const pen& p, look) {
             p.lines({{4.6f, 6}, {9.6f, 6}}, 1.6f);
             // 270 to 450 degrees is the right half of the circle. It starts at y = 6 and ends at
             // y = 12, where the two level strokes meet it.
             p.arc({9.6f, 9}, 3.0f, 270, 450, 1.6f);
             p.lines({{9.6f, 12}, {6, 12}}, 1.6f);
             p.head({2.6f, 6}, 180, 3.4f);
         }},
        {{"menu_bars"}, [](std::string_view, const pen& p, look) {
             for (float y : {4.2f, 8.0f, 11.8f}) p.line({3, y}, {13, y}, 1.7f);
         }},
        {{"new_tab"}, [](std::string_view, const pen& p, look) {
             p.lines({{1.8f, 13.4f}, {3.4f, 4}, {12.6f, 4}, {14.2f, 13.4f}}, 1.3f);
             plus(p, 5.6f, 10.4f, 1.6f);
         }},
        {{"skin_pop_up"}, [](std::string_view, const pen& p, look) {
             p.lines({{9, 4.6f}, {3.2f, 4.6f}, {3.2f, 12.8f}, {11.4f, 12.8f}, {11.4f, 7}}, 1.3f);
             p.arrow({7, 9}, {13.2f, 2.8f}, 1.4f, 3.0f);
         }},

        // Editing, files and folders.
        {{"new"}, [](std::string_view, const pen& p, look) { plus(p); }},
        {{"minus"}, [](std::string_view, const pen& p, look) { minus(p); }},
        {{"skin_plus_8"}, [](std::string_view, const pen& p, look) { plus(p, 3, 13, 2.8f); }},
        {{"skin_minus_8"}, [](std::string_view, const pen& p, look) { p.line({3, 8}, {13, 8}, 2.8f); }},
        {{"delete", "trash"}, [](std::string_view, const pen& p, look) { trash(p); }},
        {{"delete_emboss"}, [](std::string_view, const pen& p, look) {
             p.ring({8, 8}, 5.8f, 1.3f);
             cross(p, 5.6f, 10.4f, 1.6f);
         }},
        {{"cancelbig"}, [](std::string_view, const pen& p, look) {
             p.ring({8, 8}, 6.2f, 1.5f);
             cross(p, 5.2f, 10.8f, 1.8f);
         }},
        {{"cancelsmall"}, [](std::string_view, const pen& p, look) {
             p.ring({8, 8}, 4.4f, 1.2f);
             cross(p, 6.2f, 9.8f, 1.4f);
         }},
        {{"stopcancel", "stopcancel_16"}, [](std::string_view, const pen& p, look) {
             std::vector<vec> octagon;
             // Starting at 22.5 degrees lays the octagon on a flat side instead of a corner.
             for (int i = 0; i < 8; ++i) octagon.push_back(polar({8, 8}, 6.6f, 22.5f + i * 45.0f));
             // Fixed red and white replace the pen's colour, so this glyph looks the same whatever
             // the look.
             p.fill(polygon_sdf(octagon), error_red);
             pen w{p.cv, white};
             cross(w, 5.6f, 10.4f, 1.7f);
         }},
        {{"cancel_search"}, [](std::string_view, const pen& p, look) {
             p.dot({8, 8}, 5.0f);
             // A second pen on the same canvas paints the cross dark over the disc.
             pen dark{p.cv, grey(0.16f)};
             cross(dark, 6, 10, 1.4f);
         }},
        {{"search"}, [](std::string_view, const pen& p, look) { magnifier(p); }},
        {{"skin_advanced_search"}, [](std::string_view, const pen& p, look) {
             magnifier(p);
             // Centred on (6.8, 6.8), where magnifier puts its ring, so the two positions have to
             // change together.
             plus_at(p, {6.8f, 6.8f}, 1.9f, 1.2f);
         }},
        {{"save"}, [](std::string_view, const pen& p, look) { floppy(p); }},
        {{"export", "import"}, [](std::string_view s, const pen& p, look) { tray_arrow(p, s == "export"); }},
        {{"download"}, [](std::string_view, const pen& p, look) {
             p.arrow({8, 2.4f}, {8, 10.6f});
             p.line({3.4f, 13.2f}, {12.6f, 13.2f}, 1.6f);
         }},
        {{"single_file", "file"}, [](std::string_view, const pen& p, look) { page(p); }},
        {{"multiple_file"}, [](std::string_view, const pen& p, look) {
             const pen faint{p.cv, with_alpha(p.c, 0.55f)};
             // The fainter back page goes first; painted second, it would run across the front
             // one.
             page(faint, -1.6f, -1.2f);
             page(p, 1.4f, 1.0f);
         }},
        {{"folder"}, [](std::string_view, const pen& p, look l) { folder(p, l == look::plain || l == look::free); }},
        {{"new_folder"}, [](std::string_view, const pen& p, look) {
             folder(p, true);
             plus(p, 5.8f, 10.6f, 1.5f);
         }},
        {{"browse"}, [](std::string_view, const pen& p, look) {
             folder(p, true);
             for (float x : {5.8f, 8.0f, 10.2f}) p.dot({x, 9.4f}, 0.9f);
         }},
        {{"duplicate"}, [](std::string_view, const pen& p, look) {
             p.frame(2.4f, 2.4f, 10, 10, 1.0f, 1.2f);
             p.box(6, 6, 13.6f, 13.6f, 1.0f);
         }},
        {{"cut_horizontal", "cut_vertical"}, [](std::string_view s, const pen& p, look) {
             p.frame(2.6f, 2.6f, 13.4f, 13.4f, 1.0f, 1.2f);
             // Six dashes, from 1.2 in steps of 2.6. The first and last fall outside the frame, so
             // the cut line reaches past the picture's sides.
             for (float u = 1.2f; u < 15; u += 2.6f) {
                 if (s == "cut_horizontal")
                     p.line({u, 8}, {u + 1.3f, 8}, 1.2f);
                 else
                     p.line({8, u}, {8, u + 1.3f}, 1.2f);
             }
         }},
        {{"skin_edit"}, [](std::string_view, const pen& p, look) {
             p.line({3.8f, 12.2f}, {11.4f, 4.6f}, 2.6f);
             p.poly({{2.6f, 13.4f}, {3.0f, 10.6f}, {5.4f, 13.0f}});
             p.line({10.2f, 3.4f}, {12.6f, 5.8f}, 1.0f);
         }},
        {{"flip", "skin_flip"}, [](std::string_view, const pen& p, look) { mirror(p, true); }},
        {{"flop", "skin_flop"}, [](std::string_view, const pen& p, look) { mirror(p, false); }},
        {{"convert"}, [](std::string_view, const pen& p, look) { convert(p); }},
        {{"refresh"}, [](std::string_view, const pen& p, look) { refresh(p); }},
        {{"synch"}, [](std::string_view, const pen& p, look) { synch(p); }},

        // Locks, links, visibility.
        {{"lock", "locked", "lock_region"}, [](std::string_view, const pen& p, look) { lock(p, false); }},
        {{"unlocked", "unlock_region"}, [](std::string_view, const pen& p, look) { lock(p, true); }},
        {{"lock_widget_tab"}, [](std::string_view, const pen& p, look) { lock(p, false, 0.8f); }},
        {{"skin_lock_square"}, [](std::string_view, const pen& p, look l) {
             p.frame(1.8f, 1.8f, 14.2f, 14.2f, 2.0f, 1.2f);
             // The lock is closed only in the selected look.
             lock(p, l != look::selected, 0.62f);
         }},
        {{"eye", "show_region"}, [](std::string_view, const pen& p, look) { eye(p); }},
        {{"hide_region"}, [](std::string_view, const pen& p, look) { eye(p, true); }},
        {{"link", "skin_link_ratio"}, [](std::string_view, const pen& p, look) { chain_link(p, false); }},
        {{"unlink"}, [](std::string_view, const pen& p, look) { chain_link(p, true); }},

        // Media.
        {{"mediaicon", "preferred_clip"}, [](std::string_view s, const pen& p, look) {
             film(p);
             // Both stems share the film strip, and the star goes on top for one of them.
             if (s == "preferred_clip") star(p, {8, 8}, 2.6f);
         }},
        {{"clip_creator"}, [](std::string_view, const pen& p, look) {
             film(p);
             plus(p, 6, 10, 1.4f);
         }},
        {{"video_icon"}, [](std::string_view, const pen& p, look) {
             p.frame(2.2f, 4.6f, 10, 11.4f, 1.0f, 1.3f);
             p.poly({{10.6f, 8}, {13.8f, 5.2f}, {13.8f, 10.8f}});
         }},
        {{"single_image_icon"}, [](std::string_view, const pen& p, look) { picture_icon(p); }},
        {{"snapshot", "skin_camera"}, [](std::string_view, const pen& p, look) { camera(p); }},
        {{"audio_icon_16", "volumeon"}, [](std::string_view, const pen& p, look) {
             speaker(p);
             // The negative start lets the sweep pass through 0 degrees, so the waves open to the
             // right, away from the speaker.
             p.arc({8.6f, 8}, 2.6f, -50, 50, 1.2f);
             p.arc({8.6f, 8}, 5.0f, -50, 50, 1.2f);
         }},
        {{"audio_mute_icon_16", "volumeoff"}, [](std::string_view, const pen& p, look) {
             speaker(p);
             p.line({10.4f, 6}, {14, 10}, 1.3f);
             p.line({10.4f, 10}, {14, 6}, 1.3f);
         }},
        {{"nosound"}, [](std::string_view, const pen& p, look) {
             speaker(p);
             p.line({2, 14}, {14, 2}, 1.4f);
         }},
        {{"skin_audio_wave"}, [](std::string_view, const pen& p, look) { waveform(p); }},
        {{"record_big"}, [](std::string_view, const pen& p, look l) {
             // Only free uses the pen's colour. Hover, selected and plain turn the sign red and
             // enlarge the dot from 4.2 to 4.6.
             if (l == look::free) {
                 p.ring({8, 8}, 6.2f, 1.2f);
                 p.dot({8, 8}, 4.2f);
             } else {
                 p.fill(ring_sdf({8, 8}, 6.2f, 1.2f), error_red);
                 p.fill(circle_sdf({8, 8}, 4.6f), error_red);
             }
         }},
        {{"stop_record_or_render"}, [](std::string_view, const pen& p, look l) {
             p.ring({8, 8}, 6.2f, 1.2f);
             // The square alone turns red when selected; the ring keeps the pen's colour.
             p.fill(box_sdf(5.2f, 5.2f, 10.8f, 10.8f, 0.8f), l == look::selected ? error_red : p.c);
         }},
        {{"render_big"}, [](std::string_view, const pen& p, look) {
             p.ring({8, 8}, 6.2f, 1.3f);
             for (int i = 0; i < 4; ++i) p.ring(polar({8, 8}, 3.3f, 45.0f + i * 90.0f), 1.2f, 1.0f);
             p.dot({8, 8}, 0.9f);
         }},
        {{"button_keyframe", "skin_keyframe"}, [](std::string_view, const pen& p, look) { diamond(p); }},
        {{"loopmode", "skin_play_loop", "region_loop", "loop_sign"},
         [](std::string_view, const pen& p, look) { loop_path(p); }},
        {{"playonce", "skin_play_once"}, [](std::string_view, const pen& p, look) {
             p.arrow({2.6f, 8}, {11, 8});
             p.line({12.8f, 3.8f}, {12.8f, 12.2f}, 1.6f);
         }},
        {{"pingpong", "skin_play_pingpong"},
         [](std::string_view, const pen& p, look) { double_arrow(p, {2.2f, 8}, {13.8f, 8}, 1.6f, 3.4f); }},
        {{"freerun"}, [](std::string_view, const pen& p, look) {
             p.ring({5.4f, 8}, 2.7f, 1.4f);
             p.ring({10.6f, 8}, 2.7f, 1.4f);
         }},
        {{"frameblending_icon"}, [](std::string_view, const pen& p, look) {
             p.frame(2.2f, 2.2f, 10.2f, 10.2f, 0.8f, 1.2f);
             // Translucent, so the first frame's outline still shows where the two overlap.
             p.fill(box_sdf(5.8f, 5.8f, 13.8f, 13.8f, 0.8f), with_alpha(p.c, 0.55f));
         }},
        {{"last_loop_triangle_right", "last_loop_triangle_left"}, [](std::string_view s, const pen& p, look) {
             const bool right = s == "last_loop_triangle_right";
             solid_triangle(p, right ? direction::right : direction::left, 0.7f);
             // The bars mirror each other: 12.2 to 13.4 on the right, 2.6 to 3.8 on the left.
             const float x = right ? 12.2f : 2.6f;
             p.box(x, 4.6f, x + 1.2f, 11.4f, 0.3f);
         }},
        {{"loop_triangle_right", "loop_triangle_left"}, [](std::string_view s, const pen& p, look) {
             solid_triangle(p, s == "loop_triangle_right" ? direction::right : direction::left, 0.7f);
         }},
        {{"region_timer", "stopwatch"}, [](std::string_view s, const pen& p, look) {
             // The stopwatch has a lower and smaller face, which leaves room for the button and
             // its stem above.
             if (s == "stopwatch") {
                 clock_face(p, {8, 9}, 5.2f);
                 p.line({6.6f, 2.2f}, {9.4f, 2.2f}, 1.4f);
                 p.line({8, 2.2f}, {8, 3.8f}, 1.4f);
             } else {
                 clock_face(p);
             }
         }},
        {{"moveclip_region"}, [](std::string_view, const pen& p, look) {
             bracket_pair(p);
             double_arrow(p, {4.4f, 8}, {11.6f, 8}, 1.3f, 2.8f);
         }},

        // Settings and tools.
        {{"configure", "skin_settings"}, [](std::string_view, const pen& p, look) { gear(p); }},
        {{"tools"}, [](std::string_view, const pen& p, look) {
             p.line({3.4f, 12.6f}, {9.2f, 6.8f}, 2.2f);
             p.arc({10.6f, 5.4f}, 2.6f, 100, 350, 1.7f);
         }},
        {{"power"}, [](std::string_view, const pen& p, look) { power(p); }},
        {{"auto"}, [](std::string_view, const pen& p, look) {
             p.ring({8, 8}, 6.2f, 1.2f);
             p.lines({{5.2f, 11.4f}, {8, 4.6f}, {10.8f, 11.4f}}, 1.5f);
             p.line({6.3f, 9.2f}, {9.7f, 9.2f}, 1.3f);
         }},
        {{"auto_run"}, [](std::string_view, const pen& p, look) {
             p.ring({8, 8}, 6.2f, 1.3f);
             p.poly({{6.4f, 5}, {11.2f, 8}, {6.4f, 11}});
         }},
        {{"auto_run_boot"}, [](std::string_view, const pen& p, look) {
             power(p);
             p.poly({{11.4f, 10.6f}, {15, 12.8f}, {11.4f, 15}});
         }},
        {{"offline"}, [](std::string_view, const pen& p, look) {
             p.ring({8, 8}, 5.6f, 1.3f);
             p.line({3, 13}, {13, 3}, 1.5f);
         }},
        {{"blending"}, [](std::string_view, const pen& p, look) {
             p.ring({6.2f, 8}, 4.0f, 1.3f);
             // The lens common to both circles is tinted before the second ring is drawn, so that
             // ring's line lies on top.
             p.fill(intersect(circle_sdf({6.2f, 8}, 4.0f), circle_sdf({9.8f, 8}, 4.0f)), with_alpha(p.c, 0.6f));
             p.ring({9.8f, 8}, 4.0f, 1.3f);
         }},
        {{"trav"}, [](std::string_view, const pen& p, look) {
             p.lines({{2.6f, 12.6f}, {6, 7}, {9.6f, 10.4f}, {12, 6}}, 1.5f);
             p.head({13.4f, 3.6f}, -60, 3.2f);
         }},
        {{"skin_calibration"}, [](std::string_view, const pen& p, look) { crosshair(p); }},
        {{"skin_silent_calibration"}, [](std::string_view, const pen& p, look) {
             crosshair(p);
             p.line({2.2f, 13.8f}, {13.8f, 2.2f}, 1.3f);
         }},
        {{"skin_measurement"}, [](std::string_view, const pen& p, look) {
             p.frame(1.6f, 5.2f, 14.4f, 10.8f, 0.6f, 1.1f);
             for (int i = 0; i < 6; ++i) {
                 const float x = 3.4f + i * 1.85f;
                 // Even ticks are the long ones and reach y = 8; odd ones stop at 7.
                 p.line({x, 5.2f}, {x, i % 2 ? 7.0f : 8.0f}, 0.9f);
             }
         }},
        {{"distance"}, [](std::string_view, const pen& p, look) {
             double_arrow(p, {3, 8}, {13, 8}, 1.3f, 2.8f);
             p.line({1.8f, 4.6f}, {1.8f, 11.4f}, 1.2f);
             p.line({14.2f, 4.6f}, {14.2f, 11.4f}, 1.2f);
         }},
        {{"snap"}, [](std::string_view, const pen& p, look) {
             // With y down, 0 to 180 degrees is the lower half of the circle. The legs go on
             // upwards from its ends at x = 3.8 and 12.2.
             p.arc({8, 7.4f}, 4.2f, 0, 180, 2.6f);
             p.line({3.8f, 7.4f}, {3.8f, 4.6f}, 2.6f);
             p.line({12.2f, 7.4f}, {12.2f, 4.6f}, 2.6f);
             p.fill(box_sdf(2.5f, 2.2f, 5.1f, 4.0f, 0.2f), with_alpha(p.c, 0.55f));
             p.fill(box_sdf(10.9f, 2.2f, 13.5f, 4.0f, 0.2f), with_alpha(p.c, 0.55f));
         }},
        {{"skin_grid", "skin_display_grid"}, [](std::string_view, const pen& p, look) {
             p.frame(2.2f, 2.2f, 13.8f, 13.8f, 0.8f, 1.1f);
             // The inner lines lie at about a third and two thirds of the frame.
             for (float u : {6.1f, 9.9f}) {
                 p.line({u, 2.2f}, {u, 13.8f}, 0.9f);
                 p.line({2.2f, u}, {13.8f, u}, 0.9f);
             }
         }},
        {{"skin_display_cross"}, [](std::string_view, const pen& p, look) {
             screen_frame(p);
             p.line({8, 3}, {8, 13}, 1.0f);
             p.line({1.8f, 8}, {14.2f, 8}, 1.0f);
         }},
        {{"skin_display_lines"}, [](std::string_view, const pen& p, look) {
             screen_frame(p);
             for (float y : {5.8f, 8.0f, 10.2f}) p.line({4, y}, {12, y}, 1.0f);
         }},
        {{"skin_display_ident"}, [](std::string_view, const pen& p, look) {
             screen_frame(p);
             p.lines({{6.8f, 6.4f}, {8.4f, 5.2f}, {8.4f, 11}}, 1.5f);
         }},
        {{"skin_display_info"}, [](std::string_view, const pen& p, look) {
             p.ring({8, 8}, 6.2f, 1.3f);
             p.dot({8, 4.9f}, 1.05f);
             p.line({8, 7.3f}, {8, 11.6f}, 1.7f);
         }},
        {{"skin_preview"}, [](std::string_view, const pen& p, look) {
             screen_frame(p);
             // The lids are made as in eye, with a smaller radius to fit the screen frame.
             p.arc({8, 12.6f}, 6.4f, 235, 305, 1.1f);
             p.arc({8, 3.4f}, 6.4f, 55, 125, 1.1f);
             p.dot({8, 8}, 1.5f);
         }},
        {{"skin_freeze", "snowflake"}, [](std::string_view, const pen& p, look) { snowflake(p); }},
        {{"skin_fit_screen"}, [](std::string_view, const pen& p, look) {
             screen_frame(p);
             p.box(5, 5.6f, 11, 10.4f, 0.4f);
         }},
        {{"skin_fit_width"}, [](std::string_view, const pen& p, look) {
             screen_frame(p);
             double_arrow(p, {3.6f, 8}, {12.4f, 8}, 1.2f, 2.6f);
         }},
        {{"skin_fit_height"}, [](std::string_view, const pen& p, look) {
             screen_frame(p);
             double_arrow(p, {8, 4.4f}, {8, 11.6f}, 1.2f, 2.4f);
         }},
        {{"skin_push_agglu"}, [](std::string_view, const pen& p, look) {
             p.arrow({1.8f, 8}, {6.8f, 8}, 1.4f, 2.8f);
             p.arrow({14.2f, 8}, {9.2f, 8}, 1.4f, 2.8f);
             p.line({8, 3.6f}, {8, 12.4f}, 1.2f);
         }},
        {{"skin_translate"}, [](std::string_view, const pen& p, look) {
             double_arrow(p, {2, 8}, {14, 8}, 1.3f, 2.8f);
             double_arrow(p, {8, 2}, {8, 14}, 1.3f, 2.8f);
         }},
        {{"skin_scale"}, [](std::string_view, const pen& p, look) {
             double_arrow(p, {3, 13}, {13, 3}, 1.4f, 3.0f);
             p.lines({{2.2f, 7}, {2.2f, 13.8f}, {9, 13.8f}}, 1.0f);
         }},
        {{"skin_rotate", "rotation"}, [](std::string_view, const pen& p, look) {
             p.arc({8, 8}, 4.8f, 150, 410, 1.6f);
             // The sweep of 260 degrees ends at 410, that is 50. The head points 100 degrees
             // further, the tangent's 90 plus 10 inwards, as in refresh.
             p.head(polar({8, 8}, 4.8f, 410), 410 + 100, 3.4f);
             p.dot({8, 8}, 1.2f);
         }},
        {{"skin_task"}, [](std::string_view, const pen& p, look) { checklist(p); }},
        {{"thumbnail_view"}, [](std::string_view, const pen& p, look) { thumbnails(p); }},
        {{"skin_sort_alphabetical"}, [](std::string_view, const pen& p, look) {
             // Each line is 2.4 shorter than the one above: they end at x = 10, 7.6 and 5.2.
             for (int i = 0; i < 3; ++i) p.line({2.4f, 4.2f + i * 3.8f}, {2.4f + 7.6f - i * 2.4f, 4.2f + i * 3.8f}, 1.6f);
             p.arrow({12.6f, 2.6f}, {12.6f, 13.4f}, 1.3f, 2.8f);
         }},
        {{"skin_sort_chronological"}, [](std::string_view, const pen& p, look) {
             clock_face(p, {6.8f, 8}, 4.8f);
             p.arrow({13, 3}, {13, 13.2f}, 1.2f, 2.6f);
         }},
        {{"skin_xray_wireframe"}, [](std::string_view, const pen& p, look) { cube(p); }},
        {{"skin_graph_assets"}, [](std::string_view, const pen& p, look) {
             p.box(2.2f, 2.4f, 6.8f, 6.4f, 0.6f);
             p.box(9.2f, 9.6f, 13.8f, 13.6f, 0.6f);
             p.lines({{6.8f, 4.4f}, {8, 4.4f}, {8, 11.6f}, {9.2f, 11.6f}}, 1.1f);
             p.frame(9.2f, 2.4f, 13.8f, 6.4f, 0.6f, 1.0f);
         }},
        {{"skin_graph_enablepreview"}, [](std::string_view, const pen& p, look l) { eye(p, l != look::selected); }},
        {{"skin_graph_profiling"}, [](std::string_view, const pen& p, look) { bar_chart(p); }},
        {{"new_node"}, [](std::string_view, const pen& p, look) {
             p.ring({6.6f, 9.4f}, 4.2f, 1.4f);
             plus_at(p, {12.4f, 3.6f}, 2.3f, 1.4f);
         }},
        {{"break_ring"}, [](std::string_view, const pen& p, look) {
             p.arc({8, 8}, 5.2f, 30, 330, 1.6f);
             p.line({13.2f, 4.6f}, {14.6f, 3.8f}, 1.0f);
             p.line({13.2f, 11.4f}, {14.6f, 12.2f}, 1.0f);
         }},
        {{"create_ring"}, [](std::string_view, const pen& p, look) {
             p.ring({8, 8}, 5.2f, 1.6f);
             plus(p, 5.8f, 10.2f, 1.4f);
         }},
        {{"connection_order"}, [](std::string_view, const pen& p, look) { nodes(p); }},
        {{"usb_order"}, [](std::string_view, const pen& p, look) {
             p.line({8, 3.6f}, {8, 12.4f}, 1.4f);
             p.lines({{8, 9.6f}, {4.8f, 7.4f}, {4.8f, 5.8f}}, 1.2f);
             p.lines({{8, 8}, {11.2f, 6.2f}, {11.2f, 5}}, 1.2f);
             p.dot({4.8f, 5.2f}, 1.1f);
             p.box(10.4f, 3.6f, 12, 5.2f, 0.2f);
             p.poly({{6.4f, 3.8f}, {9.6f, 3.8f}, {8, 1.6f}});
             p.dot({8, 13.2f}, 1.5f);
         }},
        {{"radio_order"}, [](std::string_view, const pen& p, look) {
             p.dot({8, 9.6f}, 1.3f);
             p.line({8, 9.6f}, {8, 14.2f}, 1.3f);
             p.arc({8, 9.6f}, 3.2f, 215, 325, 1.2f);
             p.arc({8, 9.6f}, 5.8f, 215, 325, 1.2f);
         }},
        {{"dataflow"}, [](std::string_view, const pen& p, look) {
             nodes(p);
             // The heads follow the lines that nodes draws: a rise of 3.8 over a run of 7.2 is an
             // angle of about 28 degrees.
             p.head({10.2f, 4.9f}, -28, 2.4f);
             p.head({10.2f, 11.1f}, 28, 2.4f);
         }},
        {{"graph_input"}, [](std::string_view, const pen& p, look) {
             p.frame(7.4f, 3.6f, 13.6f, 12.4f, 1.0f, 1.3f);
             p.arrow({1.8f, 8}, {7.4f, 8}, 1.4f, 2.8f);
         }},
        {{"graph_output"}, [](std::string_view, const pen& p, look) {
             p.frame(2.4f, 3.6f, 8.6f, 12.4f, 1.0f, 1.3f);
             p.arrow({8.6f, 8}, {14.2f, 8}, 1.4f, 2.8f);
         }},

        // Alignment and layout.
        {{"align_left"}, [](std::string_view, const pen& p, look) { align(p, direction::left); }},
        {{"align_right"}, [](std::string_view, const pen& p, look) { align(p, direction::right); }},
        {{"align_top"}, [](std::string_view, const pen& p, look) { align(p, direction::up); }},
        {{"align_bottom"}, [](std::string_view, const pen& p, look) { align(p, direction::down); }},
        {{"align_center_horizontal"}, [](std::string_view, const pen& p, look) { align_centre(p, true); }},
        {{"align_center_vertical"}, [](std::string_view, const pen& p, look) { align_centre(p, false); }},

        // Status pictures.
        {{"valid"}, [](std::string_view, const pen& p, look) {
             p.fill(circle_sdf({8, 8}, 6.4f), valid_green);
             // A pen of its own keeps the mark white whatever colour the look gives the glyph.
             check(pen{p.cv, white}, 1.9f);
         }},
        {{"not_valid"}, [](std::string_view, const pen& p, look) {
             p.fill(circle_sdf({8, 8}, 6.4f), error_red);
             cross(pen{p.cv, white}, 5.4f, 10.6f, 1.8f);
         }},
        {{"error"}, [](std::string_view, const pen& p, look) {
             p.fill(circle_sdf({8, 8}, 6.6f), error_red);
             exclamation(p, white);
         }},
        {{"warning", "warning_14", "warning_soundonly"}, [](std::string_view s, const pen& p, look) {
             // Growing the triangle by 0.7 rounds its corners too; the base moves from y = 13.2 to
             // 13.9.
             p.fill(grow(polygon_sdf({{8, 2.6f}, {14, 13.2f}, {2, 13.2f}}), 0.7f), warning_amber);
             if (s == "warning_soundonly")
                 speaker(pen{p.cv, ink}, 0.42f, {8.4f, 10.0f});
             else
                 exclamation(p, ink, 6.2f, 9.6f, 11.7f);
         }},
        {{"star"}, [](std::string_view, const pen& p, look) { star(p); }},
        {{"help_icon"}, [](std::string_view, const pen& p, look) { question(p); }},
        {{"dmx_icon"}, [](std::string_view, const pen& p, look) {
             p.ring({8, 8}, 6.2f, 1.3f);
             for (int i = 0; i < 5; ++i) p.dot(polar({8, 8}, 3.3f, -90.0f + i * 72.0f), 1.0f);
         }},
        {{"preferred_filemanager"}, [](std::string_view, const pen& p, look) {
             folder(p, true);
             star(p, {8, 9.2f}, 2.6f);
         }},
        {{"alpha"}, [](std::string_view, const pen& p, look) {
             for (int y = 0; y < 4; ++y)
                 for (int x = 0; x < 4; ++x) {
                     const float x0 = 2.4f + x * 2.8f, y0 = 2.4f + y * 2.8f;
                     // An odd x + y gives the darker grey, so neighbours differ both ways. Four
                     // squares of 2.8 fill 2.4 to 13.6 without gaps.
                     p.fill(box_sdf(x0, y0, x0 + 2.8f, y0 + 2.8f, 0), grey((x + y) % 2 ? 0.38f : 0.78f));
                 }
         }},
        {{"colorcorrection"}, [](std::string_view, const pen& p, look) {
             p.ring({8, 8}, 5.6f, 1.3f);
             // The box covers the left half only, so the filled part follows the ring on one side
             // and ends straight at x = 8.
             p.fill(intersect(circle_sdf({8, 8}, 5.6f), box_sdf(2, 2, 8, 14, 0)));
         }},
        {{"crop"}, [](std::string_view, const pen& p, look) {
             p.lines({{4.6f, 1.8f}, {4.6f, 11.4f}, {14.2f, 11.4f}}, 1.6f);
             p.lines({{1.8f, 4.6f}, {11.4f, 4.6f}, {11.4f, 14.2f}}, 1.6f);
         }},
        {{"geometry"}, [](std::string_view, const pen& p, look) {
             p.lines({{8, 3}, {13, 12.4f}, {3, 12.4f}}, 1.2f, true);
             for (vec v : {vec{8, 3}, vec{13, 12.4f}, vec{3, 12.4f}}) p.dot(v, 1.5f);
         }},
        {{"grid_color"}, [](std::string_view, const pen& p, look) {
             const colour palette[9] = {{0.93f, 0.27f, 0.24f, 1}, {0.98f, 0.60f, 0.20f, 1}, {0.97f, 0.85f, 0.25f, 1},
                                        {0.40f, 0.78f, 0.35f, 1}, {0.25f, 0.70f, 0.75f, 1}, {0.30f, 0.50f, 0.90f, 1},
                                        {0.58f, 0.40f, 0.85f, 1}, {0.85f, 0.85f, 0.85f, 1}, {0.35f, 0.35f, 0.35f, 1}};
             for (int i = 0; i < 9; ++i) {
                 // Fills row by row: index 5 is column 2 of row 1, so its square starts at (10.2,
                 // 6.2). Squares of 3.6 placed 4 apart leave a gap of 0.4.
                 const float x0 = 2.2f + (i % 3) * 4.0f, y0 = 2.2f + (i / 3) * 4.0f;
                 p.fill(box_sdf(x0, y0, x0 + 3.6f, y0 + 3.6f, 0.5f), palette[i]);
             }
         }},
    };
    return entries;
}

// The glyph of a stem; false when the stem has none.
bool draw_glyph(const std::string& s, const pen& p, look l) {
    // Turns the entry list into a lookup on the first call. emplace does not replace, so a stem
    // listed twice keeps its first drawer.
    static const std::unordered_map<std::string_view, glyph_drawer> by_stem = [] {
        std::unordered_map<std::string_view, glyph_drawer> m;
        for (const glyph_entry& e : glyph_entries())
            for (std::string_view stem : e.stems) m.emplace(stem, e.draw);
        return m;
    }();
    if (const auto it = by_stem.find(s); it != by_stem.end()) {
        // The stem is passed along because one drawer may serve several of them.
        it->second(s, p, l);
        return true;
    }
    // The traversal orders, named by their parts.
    if (s.rfind("col_major", 0) == 0 || s.rfind("row_major", 0) == 0) {
        const bool columns = s[0] == 'c';
        // Both prefixes are 9 characters long, so this leaves the options. "col_major_snake_flip"
        // gives columns, snake and flip, while flop stays false.
        const std::string rest = s.substr(9);
        traversal(p, columns, rest.find("snake") != std::string::npos, rest.find("flip") != std::string::npos,
                  rest.find("flop") != std::string::npos);
        return true;
    }
    // Makes glyph_picture draw its fallback square.
    return false;
}

// ---------------------------------------------------------------------------
// Pictures with a shape of their own.

// Three-slice button: 10-unit ends, a stretched middle.
picture_rgba button_picture(look l) {
    canvas cv(128, 64);
    cv.pixel_space();
    colour top = grey(0.31f), bottom = grey(0.21f), border = grey(0.08f);
    if (l == look::hover) {
        top = grey(0.40f);
        bottom = grey(0.27f);
    } else if (l == look::selected) {
        top = grey(0.62f);
        bottom = grey(0.46f);
    }
    const sdf body = box_sdf(1, 1, 127, 63, 14);
    // The body grown by one pixel reaches just to the picture's edges, 0 to 128; the body painted
    // over it leaves a rim one pixel wide.
    cv.fill(grow(body, 1.0f), border);
    // The gradient runs from y = 2 to y = 62, with an even mix at 32; rows beyond either end are
    // clamped to the end colour.
    cv.paint(body, [&](vec p) { return mix(top, bottom, std::clamp((p.y - 2) / 60.0f, 0.0f, 1.0f)); });
    cv.fill(intersect(body, box_sdf(10, 2.5f, 118, 5.5f, 0)), grey(1.0f, l == look::selected ? 0.18f : 0.10f));
    // Cutting the strip with the body keeps it inside the rounded corners and off the border.
    if (l == look::selected) cv.fill(intersect(body, box_sdf(0, 57, 128, 64, 0)), accent);
    return cv.to_picture();
}

// Title bars (stretched over the bar): a vertical gradient.
picture_rgba bar_picture(bool rounded, look l, bool invalid) {
    // In the rounded form the two ends take 40 pixels each, which leaves 80 pixels of straight bar
    // between them.
    canvas cv(rounded ? 160 : 64, 80);
    cv.pixel_space();
    colour top = grey(0.40f), bottom = grey(0.27f);
    if (l == look::selected) {
        top = scaled(accent, 0.95f);
        bottom = scaled(accent, 0.62f);
    }
    // Checked after the look, so an invalid bar is red either way and selected only makes it a
    // brighter red. Hover is not told apart from free here.
    if (invalid) {
        top = l == look::selected ? colour{0.95f, 0.30f, 0.28f, 1} : colour{0.70f, 0.20f, 0.20f, 1};
        bottom = scaled(top, 0.65f);
    }
    const float w = static_cast<float>(cv.width());
    // The square bar reaches 2 pixels past the picture on both sides, so its first and last
    // columns lie well inside the shape and stay opaque.
    const sdf body = rounded ? box_sdf(0, 0, w, 80, 40) : box_sdf(-2, 0, w + 2, 80, 0);
    cv.paint(body, [&](vec p) { return mix(top, bottom, std::clamp(p.y / 80.0f, 0.0f, 1.0f)); });
    // A light strip over the top 3 pixels and a dark one over the bottom 4, both cut to the bar's
    // shape.
    cv.fill(intersect(body, box_sdf(-2, 0, w + 2, 3, 0)), grey(1.0f, 0.16f));
    cv.fill(intersect(body, box_sdf(-2, 76, w + 2, 80, 0)), grey(0.0f, 0.35f));
    return cv.to_picture();
}

picture_rgba scroll_picture(look l) {
    canvas cv(40, 40);
    cv.pixel_space();
    cv.fill(box_sdf(2, 2, 38, 38, 12), l == look::selected ? accent : grey(0.42f));
    return cv.to_picture();
}

picture_rgba combo_picture() {
    canvas cv(480, 64);
    cv.pixel_space();
    // The lighter box goes first; the dark one over it is inset by 3.5 pixels, and what remains
    // visible is the border.
    cv.fill(box_sdf(0.5f, 0.5f, 479.5f, 63.5f, 8), grey(0.36f));
    cv.fill(box_sdf(4, 4, 476, 60, 5), grey(0.16f));
    cv.fill(polyline_sdf({{432, 24}, {446, 38}, {460, 24}}, 6), white);
    return cv.to_picture();
}

picture_rgba clip_picture(look l) {
    canvas cv(64, 64);
    cv.pixel_space();
    // Black fills the whole picture and the next box covers it up to a rim of 4 pixels.
    cv.fill(box_sdf(0, 0, 64, 64, 0), grey(0.0f));
    cv.fill(box_sdf(4, 4, 60, 60, 0), l == look::selected ? scaled(accent, 0.55f) : grey(0.24f));
    return cv.to_picture();
}

picture_rgba resize_picture(look l) {
    canvas cv(64, 64);
    cv.fit_glyph_box();
    const colour c = l == look::hover ? white : grey(0.80f);
    for (int i = 0; i < 3; ++i) {
        // o takes the values 4, 8 and 12, and the lines from (o, 15) to (15, o) get shorter
        // towards the lower right corner.
        const float o = 4.0f + i * 4.0f;
        cv.fill(line_sdf({o, 15}, {15, o}, 1.5f), c);
    }
    return cv.to_picture();
}

picture_rgba check_picture(look l) {
    canvas cv(64, 64);
    cv.fit_glyph_box();
    // Only selected shows the tick; the other looks share the empty box with its rim.
    if (l == look::selected) {
        cv.fill(box_sdf(2, 2, 14, 14, 2.2f), accent);
        check(pen{cv, white}, 2.0f);
    } else {
        cv.fill(box_sdf(2, 2, 14, 14, 2.2f), grey(0.16f));
        cv.fill(frame_sdf(2.5f, 2.5f, 13.5f, 13.5f, 1.8f, 1.2f), grey(0.62f));
    }
    return cv.to_picture();
}

picture_rgba glint_picture(bool selected) {
    canvas cv(64, 64);
    cv.fit_glyph_box();
    const colour c = selected ? accent_light : white;
    cv.paint(circle_sdf({8, 8}, 7.8f), [&](vec p) {
        const float d = length(p - vec{8, 8}) / 7.8f;
        // The alpha fades from 0.9 at the centre to 0 at the rim; halfway out it is 0.5 to the
        // power of 1.6, times 0.9, or about 0.30. The disc therefore shows no edge.
        return with_alpha(c, std::pow(std::clamp(1.0f - d, 0.0f, 1.0f), 1.6f) * 0.9f);
    });
    return cv.to_picture();
}

// Title-bar buttons, 20 × 20 units.
picture_rgba title_button_picture(const std::string& stem, look l) {
    canvas cv(80, 80);
    // The 16-unit glyph box spans the whole 80 pixels, so a unit measures 5 pixels here instead of
    // 4.
    cv.fit_glyph_box();
    const pen p{cv, l == look::selected ? accent : grey(0.88f)};
    if (stem == "widget_minimize") {
        if (l == look::selected) {  // minimized: the restore sign
            p.frame(4.2f, 4.2f, 11.8f, 11.8f, 0.6f, 1.4f);
            p.line({4.2f, 5}, {11.8f, 5}, 2.2f);
        } else {
            p.line({4.2f, 11.2f}, {11.8f, 11.2f}, 1.8f);
        }
    } else if (stem == "widget_maximize") {
        if (l == look::selected) {  // maximized: two windows
            p.frame(6.2f, 3.6f, 12.4f, 9.8f, 0.5f, 1.3f);
            // The order matters: back window, hole, front window. The hole is 0.9 larger on each
            // side than the front frame, whose stroke uses 0.65 of that, so a gap of 0.25 units
            // separates the windows. With no plate below, only the back frame loses anything.
            cv.erase(box_sdf(3.6f - 0.9f, 6.2f - 0.9f, 9.8f + 0.9f, 12.4f + 0.9f, 0.5f));
            p.frame(3.6f, 6.2f, 9.8f, 12.4f, 0.5f, 1.3f);
        } else {
            p.frame(4.2f, 4.2f, 11.8f, 11.8f, 0.6f, 1.4f);
            p.line({4.2f, 4.8f}, {11.8f, 4.8f}, 1.8f);
        }
    } else if (stem == "widget_close") {
        cross(p, 4.6f, 11.4f, 1.8f);
    } else if (stem == "widget_pin") {
        // Upright when selected and tilted otherwise, with the same two angles as the separate pin
        // pictures.
        pushpin(p, l == look::selected ? 0.0f : 40.0f);
    }
    return cv.to_picture();
}

picture_rgba glyph_picture(const parsed_name& n, int w, int h) {
    canvas cv(w, h);
    // A plate needs both a look in the file name and a stem that is not listed as glyph-only.
    const bool with_plate = n.state != look::plain && !glyph_only(n.stem);
    if (with_plate) {
        plate(cv, n.state);
        // Shrinks the box once the plate is down, so the glyph keeps a margin inside it. On a
        // 64-pixel picture a unit falls from 4 to 2.96 pixels.
        cv.fit_glyph_box(0.74f);
    }
    const pen p{cv, glyph_colour(n.state)};
    if (!draw_glyph(n.stem, p, n.state)) {
        // Goes back to the full box first, so the fallback square has the same size with or
        // without a plate.
        cv.fit_glyph_box();
        cv.fill(box_sdf(3, 3, 13, 13, 2.5f), glyph_colour(n.state));
    }
    return cv.to_picture();
}

// Pixel size of a glyph picture, by stem.
void glyph_size(const parsed_name& n, int& w, int& h) {
    // Serves stems without an exception below. The sizes are toolkit units times 4, so 18 units
    // need 72 pixels.
    w = h = 64;  // 16 × 16 units
    const std::string& s = n.stem;
    if (s == "new" || s == "minus") w = h = 72;                                  // the panel's 18 × 18 buttons
    else if (s == "help_icon") w = h = 80;                                       // a title-bar button
    else if (s == "error" || s == "warning" || s == "warning_14" || s == "warning_soundonly" || s == "search")
        w = h = 56;                                                              // 14 units, inside a 16-unit label
    else if (s == "close_pin" || s == "free_pin" || s == "cancel_search") w = h = 48;  // 12 units
    else if (s == "skin_minus_8" || s == "skin_plus_8") w = h = 32;
    else if (s == "play_big_transparent" || s == "pause_big_transparent") w = h = 256;
    else if (s == "record_big" || s == "render_big" || s == "stop_record_or_render") w = h = 128;
}

// ---------------------------------------------------------------------------
// PNG and icon coding.

struct png_memory_state {
    // png and info belong to libpng and are released by encode_png_rgba; out and pic only point to
    // that function's arguments.
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<std::uint8_t>* out = nullptr;
    const picture_rgba* pic = nullptr;
};

void png_memory_write(png_structp png, png_bytep data, png_size_t length) {
    // Gets back the vector that was handed to png_set_write_fn. libpng delivers its output in
    // pieces, so each one is appended.
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// A vector has nothing to flush, but the function is still needed: given null, libpng would fall
// back to its own flush, which takes the pointer for a FILE.
void png_memory_flush(png_structp) {}

// Kept free of objects with destructors: libpng leaves it by longjmp on errors.
bool png_encode_all(png_memory_state* s) {
    // The first pass returns 0 and goes on. An error inside a later libpng call jumps back here
    // with another value, so the function returns false normally and the caller can still release
    // the structures.
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_set_write_fn(s->png, s->out, png_memory_write, png_memory_flush);
    png_set_IHDR(s->png, s->info, static_cast<png_uint_32>(s->pic->width()), static_cast<png_uint_32>(s->pic->height()),
                 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s->png, s->info);
    // Each row is passed by its first pixel, top row first, so a row's pixels must lie side by
    // side in memory.
    for (int y = 0; y < s->pic->height(); ++y)
        png_write_row(s->png, const_cast<png_bytep>(s->pic->pixel(0, y)));
    png_write_end(s->png, s->info);
    return true;
}

// Low byte first, as icon files need it: 0x1234 is stored as 34 12.
void put16(std::vector<std::uint8_t>& v, unsigned x) {
    v.push_back(static_cast<std::uint8_t>(x & 0xff));
    v.push_back(static_cast<std::uint8_t>((x >> 8) & 0xff));
}
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    // Two halves, the lower one first, keep the same byte order: 40 becomes 28 00 00 00 in
    // hexadecimal.
    put16(v, x & 0xffff);
    put16(v, x >> 16);
}

// Bitmap entry: header, BGRA rows from the bottom, an empty AND mask.
std::vector<std::uint8_t> icon_bitmap_entry(const picture_rgba& pic) {
    std::vector<std::uint8_t> v;
    const int w = pic.width(), h = pic.height();
    // The mask has one bit a pixel, with rows padded to 4 bytes: a width of 16 or 32 takes 4
    // bytes, 48 takes 8.
    const int mask_row = ((w + 31) / 32) * 4;
    // The size of the bitmap header itself, which the next fields complete up to the pixel data.
    put32(v, 40);
    put32(v, static_cast<std::uint32_t>(w));
    // An icon's bitmap header counts the colour rows and the mask rows together, so the height is
    // doubled: 32 for a 16-pixel entry.
    put32(v, static_cast<std::uint32_t>(h * 2));
    put16(v, 1);
    put16(v, 32);
    put32(v, 0);
    // Bytes of colour and mask: for 16 × 16 that is 1024 + 64 = 1088, so with its header the entry
    // has 1128 bytes.
    put32(v, static_cast<std::uint32_t>(w * h * 4 + mask_row * h));
    // Fills the rest of the header: two resolution fields and two palette counts, which 32-bit
    // pixels do not need.
    for (int i = 0; i < 4; ++i) put32(v, 0);
    // Bitmaps store the bottom row first, while the picture starts at the top. Each pixel also
    // changes from RGBA to BGRA order.
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = pic.pixel(x, y);
            v.push_back(p[2]);
            v.push_back(p[1]);
            v.push_back(p[0]);
            v.push_back(p[3]);
        }
    // Zero bits mask nothing out, so the alpha channel alone decides what shows.
    v.insert(v.end(), static_cast<std::size_t>(mask_row) * h, 0);
    return v;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Binary mode keeps Windows from turning line-feed bytes into two characters.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first, so the file is closed even after a short write. Buffered bytes may
    // reach the disk only here, so its result counts as well.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

// ---------------------------------------------------------------------------

picture_rgba draw_skin_picture(const std::string& file_name) {
    // Stems with a shape of their own are sorted out first, and what remains goes to the glyph
    // code. Some of these functions ignore looks they do not know, so a hover file can come out
    // like the free one.
    const parsed_name n = parse(file_name);
    const std::string& s = n.stem;
    if (s == "button") return button_picture(n.state);
    if (s == "widget_bar_rectangle") return bar_picture(false, n.state, false);
    if (s == "widget_bar_round") return bar_picture(true, n.state, false);
    if (s == "widget_invalid_bar_rectangle") return bar_picture(false, n.state, true);
    if (s == "widget_scroll") return scroll_picture(n.state);
    if (s == "combo") return combo_picture();
    if (s == "button_clip") return clip_picture(n.state);
    if (s == "resize") return resize_picture(n.state);
    if (s == "skin_check") return check_picture(n.state);
    if (s == "matrix_selected_glint" || s == "matrix_hover_glint") return glint_picture(s == "matrix_selected_glint");
    if (s == "widget_minimize" || s == "widget_maximize" || s == "widget_close" || s == "widget_pin")
        return title_button_picture(s, n.state);
    // A new canvas is fully transparent, so the picture needs no drawing.
    if (s == "transparent") return canvas(64, 64).to_picture();
    if (s == "close_pin" || s == "free_pin") {
        canvas cv(48, 48);
        cv.fit_glyph_box();
        // The free pin is tilted by 40 degrees and the other stands upright. Both skip the glyph
        // table and are drawn straight onto a 48-pixel canvas.
        pushpin(pen{cv, n.state == look::selected ? accent : grey(0.85f)}, s == "free_pin" ? 40.0f : 0.0f);
        return cv.to_picture();
    }
    int w = 64, h = 64;
    // Has to come before the drawing, because the canvas takes its scale from the picture's size.
    glyph_size(n, w, h);
    return glyph_picture(n, w, h);
}

picture_rgba draw_skin_logo() {
    canvas cv(100, 44);
    // The coordinates below are pixels of this 100 × 44 canvas and do not scale with another size.
    cv.pixel_space();
    const pen p{cv, white};
    // The mark: a tracked target.
    p.ring({22, 22}, 14.5f, 3.2f);
    p.dot({22, 22}, 4.6f);
    // The four bars lie evenly about (22, 22): 2.2 to 8.6 on one side matches 35.4 to 41.8 on the
    // other.
    p.line({22, 2.2f}, {22, 8.6f}, 3.0f);
    p.line({22, 35.4f}, {22, 41.8f}, 3.0f);
    p.line({2.2f, 22}, {8.6f, 22}, 3.0f);
    p.line({35.4f, 22}, {41.8f, 22}, 3.0f);
    // The name in strokes.
    const float t = 3.2f, top = 12.5f, bottom = 30.5f;
    p.lines({{46.5f, top}, {56, top}, {46.5f, bottom}, {56, bottom}}, t);
    p.lines({{59, bottom}, {64, top}, {69, bottom}}, t);
    p.line({61.2f, 24.6f}, {66.8f, 24.6f}, t * 0.85f);
    p.lines({{72.5f, bottom}, {72.5f, top}, {77.5f, 23.5f}, {82.5f, top}, {82.5f, bottom}}, t);
    p.fill(capsule_ring_sdf({92, 18}, {92, 25}, 4.9f, t));
    p.fill(line_sdf({46.5f, 36.2f}, {97, 36.2f}, 1.6f), with_alpha(white, 0.75f));
    return cv.to_picture();
}

picture_rgba draw_skin_icon(int size) {
    canvas cv(size, size);
    // Each icon size is drawn afresh from the same shapes and not scaled from a larger picture, so
    // its edges stay sharp. A unit is 1 pixel at size 16 and 3 pixels at 48.
    cv.fit_glyph_box();
    cv.fill(box_sdf(0.4f, 0.4f, 15.6f, 15.6f, 3.2f), grey(0.15f));
    cv.fill(frame_sdf(0.6f, 0.6f, 15.4f, 15.4f, 3.0f, 0.5f), grey(0.32f));
    const pen p{cv, accent};
    // At 16 pixels a unit is a single pixel, so thin lines would turn faint; the small icon gets
    // thicker strokes here and in the bars below.
    p.ring({8, 8}, 4.4f, size <= 16 ? 1.8f : 1.5f);
    const pen w{cv, white};
    w.dot({8, 8}, 1.7f);
    const float t = size <= 16 ? 1.5f : 1.2f;
    w.line({8, 1.9f}, {8, 4.0f}, t);
    w.line({8, 12}, {8, 14.1f}, t);
    w.line({1.9f, 8}, {4.0f, 8}, t);
    w.line({12, 8}, {14.1f, 8}, t);
    return cv.to_picture();
}

bool encode_png_rgba(const picture_rgba& pic, std::vector<std::uint8_t>& out) {
    // Cleared first and again after an error, so a false result comes with an empty vector and no
    // half-written PNG.
    out.clear();
    if (pic.empty() || pic.width() <= 0 || pic.height() <= 0) return false;
    png_memory_state s;
    s.out = &out;
    s.pic = &pic;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!s.png) return false;
    s.info = png_create_info_struct(s.png);
    if (!s.info) {
        // The write structure exists already at this point and has to be released, though there is
        // no info structure to go with it.
        png_destroy_write_struct(&s.png, nullptr);
        return false;
    }
    const bool ok = png_encode_all(&s);
    // Reached after success and failure alike, since png_encode_all returns normally in both
    // cases.
    png_destroy_write_struct(&s.png, &s.info);
    if (!ok) out.clear();
    return ok;
}

bool save_png_rgba(const std::string& path, const picture_rgba& pic) {
    std::vector<std::uint8_t> bytes;
    // The file is touched only once the whole picture is encoded, so a failed encoding leaves an
    // existing file as it was.
    return encode_png_rgba(pic, bytes) && write_file(path, bytes);
}

bool encode_icon(const std::vector<picture_rgba>& sizes, std::vector<std::uint8_t>& out) {
    out.clear();
    // The entries are encoded before the directory is written, because the directory states each
    // entry's length and position.
    std::vector<std::vector<std::uint8_t>> entries;
    for (const auto& pic : sizes) {
        // Only square pictures of up to 256 pixels fit the format. One bad picture refuses the
        // whole icon and leaves out empty.
        if (pic.empty() || pic.width() != pic.height() || pic.width() > 256) return false;
        if (pic.width() >= 256) {
            std::vector<std::uint8_t> png;
            if (!encode_png_rgba(pic, png)) return false;
            entries.push_back(std::move(png));
        } else {
            entries.push_back(icon_bitmap_entry(pic));
        }
    }
    // The file header: a zero word, type 1 for an icon, and the number of entries.
    put16(out, 0);
    put16(out, 1);
    put16(out, static_cast<unsigned>(entries.size()));
    // Data starts after the 6-byte header and 16 directory bytes for each entry. With four entries
    // the first begins at 70; if it is a 16-pixel bitmap of 1128 bytes, the second begins at 1198.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // entries and sizes run in step, so one index serves both.
        const int side = sizes[i].width();
        // A byte cannot hold 256, and the icon format writes 0 for it.
        out.push_back(static_cast<std::uint8_t>(side >= 256 ? 0 : side));
        out.push_back(static_cast<std::uint8_t>(side >= 256 ? 0 : side));
        out.push_back(0);  // no palette
        out.push_back(0);
        put16(out, 1);   // planes
        put16(out, 32);  // bits a pixel
        put32(out, static_cast<std::uint32_t>(entries[i].size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(entries[i].size());
    }
    // Appends the data in directory order; another order would make the offsets wrong.
    for (const auto& e : entries) out.insert(out.end(), e.begin(), e.end());
    return true;
}

int skin_artwork_file_count() {
    std::set<std::string> names;
    // The set compares the names as text, so a file that serves two keys counts once, just as
    // write_skin_artwork writes it once.
    for (const auto& row : skin_picture_table()) names.insert(row.file_name);
    return static_cast<int>(names.size()) + 2;  // the logo and the icon
}

int write_skin_artwork(const std::string& folder) {
    std::error_code ec;
    // The error code form does not throw for file system errors. If the folder cannot be made, the
    // writes below fail and are logged one by one.
    std::filesystem::create_directories(folder, ec);
    int written = 0;
    std::set<std::string> done;
    for (const auto& row : skin_picture_table()) {
        // insert reports false for a name seen before, so a shared file is neither drawn nor
        // counted twice.
        if (!done.insert(row.file_name).second) continue;  // a file shared by two keys
        const std::string path = join_path(folder, row.file_name);
        if (save_png_rgba(path, draw_skin_picture(row.file_name)))
            ++written;
        else
            log_error("kglui.skin") << "cannot write the skin picture " << path;
    }
    const std::string logo = join_path(folder, skin_logo_file_name);
    if (save_png_rgba(logo, draw_skin_logo()))
        ++written;
    else
        log_error("kglui.skin") << "cannot write the logo " << logo;

    std::vector<picture_rgba> sizes;
    // The sizes are gathered into one file, so the icon adds one to the count however many
    // pictures it holds.
    for (int side : skin_icon_sizes) sizes.push_back(draw_skin_icon(side));
    std::vector<std::uint8_t> icon;
    const std::string icon_path = join_path(folder, skin_icon_file_name);
    // The right side runs only after a successful encoding, so nothing is written for an icon that
    // could not be built.
    if (encode_icon(sizes, icon) && write_file(icon_path, icon))
        ++written;
    else
        log_error("kglui.skin") << "cannot write the icon " << icon_path;
    return written;
}

}  // namespace kesh::kglui
