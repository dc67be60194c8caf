/*
 * Draws a time bar and turns pointer movement and incoming value events into its current frame.
 * Each draw works out the division step anew from width and span, then paints the background, the
 * divisions, the cursor and the fading reference marker in that order, so later parts lie on top.
 * The mouse code anchors a drag at the frame held at the press, in a static member shared by all
 * bars, and reports through send_value_event. Positions are computed in double and reach the
 * 64-bit frame count through a conversion that tolerates NaN and huge values.
 */
#include "kesh/gl/ui/kglui/time_bar_widget.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "kesh/gl/gl_impl.h"
#include "kesh/gl/ui/kglui/container.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/kglui_math.h"
#include "kesh/gl/ui/kglui/look_digest.h"

namespace kesh::kglui {

namespace {

constexpr colour4d black{0.0, 0.0, 0.0, 1.0};
constexpr colour4d white{1.0, 1.0, 1.0, 1.0};
constexpr colour4d red{1.0, 0.0, 0.0, 1.0};

// A frame count held in a double as a 64-bit count: NaN gives 0, values
// beyond the range stick to its ends.
std::int64_t frames_to_int64(double frames) {
    // NaN fails every ordered comparison, so it would slip past both range tests into the cast.
    if (std::isnan(frames)) return 0;
    // This is two to the 63rd as a double. The largest 64-bit count has no exact double, so the
    // test is against the next power of two, and values reaching it are caught before a cast that
    // would be undefined.
    constexpr double limit = 9.2233720368547748e18;
    if (frames >= limit) return std::numeric_limits<std::int64_t>::max();
    if (frames <= -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(frames));
}

// A time of a (possibly fractional or huge) number of frames at the default
// frame rate, without going through a 64-bit count.
time time_of_frames(double frames) {
    time t;
    // At 25 frames per second, 50 frames become 2,000,000 microseconds.
    t.set_usec(frames * 1000000.0 / static_cast<double>(t.frames_per_second()));
    return t;
}

// The step unit count rounded down to a multiple of 1, 2, 5 or 15.
std::int64_t round_count(std::int64_t count) {
    std::int64_t k = 15;
    if (count < 2) k = 1;
    else if (count < 10) k = 2;
    else if (count < 30) k = 5;
    return count - count % k;
}

}  // namespace

std::int64_t time_bar_widget::drag_start_frame_ = 0;

time_bar_widget::time_bar_widget(int id) : item("", id) {
    set_size(120, 30);
}

time_bar_widget::~time_bar_widget() = default;

// Keeps the largest unit that is not zero and drops the smaller ones, so 7 minutes 40 seconds
// gives 6 minutes. Hours are not rounded further. A span under one frame gives an empty time,
// which compute_division_step raises to its minimum.
time time_bar_widget::round_division_span(const time& span) {
    const std::int64_t hours = span.get_hours();
    if (hours >= 1) return time(hours, 0, 0, 0);
    const std::int64_t minutes = span.get_minutes();
    if (minutes >= 1) return time(0, round_count(minutes), 0, 0);
    const std::int64_t seconds = span.get_seconds();
    if (seconds >= 1) return time(0, 0, round_count(seconds), 0);
    const std::int64_t frames = span.get_frames();
    if (frames >= 1) return time(0, 0, 0, round_count(frames));
    return time();
}

time_bar_widget::division_step time_bar_widget::compute_division_step() const {
    const int width = size_.x();
    const std::int64_t max_frames = max_frame();
    // No span or no width: nothing to divide.
    if (width <= 0 || max_frames <= 0) return {};
    const double w = width;
    const double m = static_cast<double>(max_frames);
    // The time covered by the preferred width. A bar 1600 pixels wide over 15000 frames with an
    // interval of 160 asks for 1500 frames, which is one minute at 25 frames per second.
    const time span = round_division_span(time_of_frames(division_interval_ / w * m));
    division_step step;
    // At four frames the quarter marks of a division still fall on whole frames.
    step.frames = std::max<std::int64_t>(4, span.get_time_frame());
    // Rounding changed the step, so its width is computed again from the frames actually used.
    step.pixels = w * static_cast<double>(step.frames) / m;
    // Rounding down can make a step too narrow. With a preferred width of 160 and a minimum of
    // 100, a span of 1 hour 45 minutes rounds to 1 hour, about 91 pixels, and is doubled to 2
    // hours, about 183.
    if (step.pixels < min_division_interval_) {
        // Tests against half the range first, because doubling a larger signed count would
        // overflow.
        constexpr std::int64_t half_max = std::numeric_limits<std::int64_t>::max() / 2;
        step.frames = step.frames > half_max ? std::numeric_limits<std::int64_t>::max()
                                             : std::max<std::int64_t>(1, 2 * step.frames);
        step.pixels = std::max(1.0, 2.0 * step.pixels);
    }
    return step;
}

void time_bar_widget::send_value_event(bool need_remote_update) {
    event e(item_type_time_bar, id_, static_cast<double>(current_frame()));
    e.event_type = event_kind::value_changed;
    e.need_remote_update = need_remote_update;
    send_event(std::move(e));
}

// Events for other bars or of other kinds are ignored. A fractional count is cut towards zero.
void time_bar_widget::apply_event(const event& e) {
    if (e.id != id_ || e.event_type != event_kind::value_changed) return;
    current_time_.set_time_frame(frames_to_int64(e.d_value));
}

// Feeds in the values the picture depends on. The reference time's frame rate goes in beside its
// frame count, so a change of the rate alone also changes the digest.
void time_bar_widget::add_look(look_hasher& h) const {
    h.add(static_cast<std::uint64_t>(current_frame()));
    h.add(static_cast<std::uint64_t>(max_frame()));
    h.add(static_cast<std::uint64_t>(reference_time_.get_time_frame()));
    h.add(static_cast<std::uint64_t>(reference_time_.effective_frame_rate()));
    h.add(show_reference_time_);
    h.add(division_interval_);
    h.add(min_division_interval_);
}

bool time_bar_widget::on_mouse(const item_mouse_event& m) {
    const double w = size_.x();
    const double max_frames = static_cast<double>(max_frame());
    switch (m.state) {
        case mouse_pressed:
            drag_start_frame_ = current_frame();
            pressed_ = true;
            return true;
        case mouse_double_clicked:
            // A bar without width has no pointer position to jump to.
            if (w > 0.0) current_time_.set_time_frame(frames_to_int64(max_frames * m.local_position.x() / w));
            // Taken after the jump, so a drag that continues from the double press starts at the
            // new frame.
            drag_start_frame_ = current_frame();
            send_value_event(true);
            pressed_ = true;
            return true;
        case mouse_dragged: {
            // A drag that did not begin with a press on this bar is left to others.
            if (!pressed_) return false;
            if (w > 0.0) {
                // Measured from the press and not from the previous step, so rounding does not add
                // up during a drag. With 200 pixels for 1000 frames, a start at 100 and 30 pixels
                // of travel, the bar moves by 150 to frame 250.
                const double travel = std::trunc((m.position.x() - m.press_position.x()) / w * max_frames);
                // In double: the start and the travel may each be near the
                // 64-bit limits.
                double frames = static_cast<double>(drag_start_frame_) + travel;
                // The inner max keeps the upper bound from falling below the lower one if the
                // maximum is negative.
                frames = clamp_to_range(frames, 0.0, std::max(0.0, max_frames));
                current_time_.set_time_frame(frames_to_int64(frames));
            }
            send_value_event(false);
            return true;
        }
        case mouse_released:
            send_value_event(true);
            pressed_ = false;
            return true;
        default:
            return false;
    }
}

void time_bar_widget::draw(const vector2i& position, float opacity) {
    gl::debug_group_scope group("time_bar_widget::on_draw()");
    kglui_interface* ui = kglui_interface::instance();
    gl::engine& engine = gl::engine::instance();

    // The fade goes on whatever the bar can show (NaN ends at an end).
    float a = reference_time_alpha_ + (show_reference_time_ ? 0.1f : -0.1f);
    // Written as a negated test so that NaN enters too. When showing it becomes 1; when hiding,
    // std::min hands NaN on and the next line turns it into 0.
    if (!(a < 1.0f)) a = show_reference_time_ ? 1.0f : std::min(a, 1.0f);
    if (!(a > 0.0f)) a = 0.0f;
    reference_time_alpha_ = a;
    // The marker fades by a step on every frame until it arrives.
    if (show_reference_time_ ? a < 1.0f : a > 0.0f) ui->request_next_frame();

    const float x = static_cast<float>(position.x());
    const float y = static_cast<float>(position.y());
    const float w = static_cast<float>(size_.x());
    const float h = static_cast<float>(size_.y());
    ui->set_program_mode(program_mode::texture_2d);
    ui->set_colour(black, draw_mode::pure_colour, opacity, 1.0f, false);
    engine.draw_filled_rect(x, y, w, h);

    const double max_frames = static_cast<double>(max_frame());
    const division_step step = compute_division_step();
    // Keeps the cursor and marker formulas from dividing by a zero span.
    if (step.frames > 0 && max_frames > 0.0 && size_.x() > 0) {
        draw_divisions(position, opacity, step);

        const double bottom = position.y() + size_.y();
        const double hh = size_.y();
        const double f = position.x() + (static_cast<double>(current_frame()) / max_frames) * size_.x();
        ui->set_colour(red, draw_mode::pure_colour, 0.8f * opacity, 1.0f, false);
        // The tip touches the bottom edge at the current frame and the flat side lies above it.
        // For a height of 30 it is 10 pixels tall and reaches 7.5 to each side.
        engine.draw_triangle(static_cast<float>(f), static_cast<float>(bottom), static_cast<float>(f + hh / 4.0),
                             static_cast<float>(bottom - hh / 3.0), static_cast<float>(f - hh / 4.0),
                             static_cast<float>(bottom - hh / 3.0));

        draw_reference_marker(position, opacity, max_frames);
    }

    frame_stamp_ = ui->frame_number();
}

void time_bar_widget::draw_divisions(const vector2i& position, float opacity, const division_step& step) {
    // Divisions under one pixel apart would be drawn by the million.
    const double d = step.pixels;
    // Also stops NaN, and guarantees that the loop below advances by a pixel or more each turn and
    // so ends.
    if (!(d >= 1.0)) return;
    kglui_interface* ui = kglui_interface::instance();
    gl::engine& engine = gl::engine::instance();
    font_manager& fonts = font_manager::instance();
    const int h = size_.y();
    const int bottom = position.y() + h;
    const double p = position_.x();
    const double parent_width = parent_ != nullptr ? parent_->get_width() : 0.0;

    // Skips divisions far to the left of the parent's edge but starts 100 pixels early, so a label
    // centred on a hidden division can still show its right part. With the bar at -1000 and
    // divisions of 160, trunc(900 / 160) starts at division 5, 200 pixels left of the edge.
    const double first = std::max(0.0, std::trunc((-p - 100.0) / d));
    double frames = first * static_cast<double>(step.frames);
    double w = first * d;
    std::size_t drawn = 0;
    // Runs one preferred interval past the parent's right edge for the same reason, as labels
    // reach to the left of their division.
    while (p + w - division_interval_ < parent_width) {
        ui->set_colour(white, draw_mode::pure_colour, opacity, 1.0f, false);
        const int fx = to_int_truncated(position.x() + std::trunc(w));
        const float xf = static_cast<float>(fx);
        const float cf = static_cast<float>(bottom);
        // The division line is a third of the height, the half mark a quarter and the two quarter
        // marks an eighth, all standing on the bottom edge. With a height of 30 whole-number
        // division gives 10, 7 and 3 pixels.
        engine.draw_filled_rect(xf, cf - static_cast<float>(h / 3), 1.0f, static_cast<float>(h / 3));
        engine.draw_filled_rect(xf + static_cast<float>(d / 4.0), cf - static_cast<float>(h / 8), 1.0f,
                                static_cast<float>(h / 8));
        engine.draw_filled_rect(xf + static_cast<float>(d / 2.0), cf - static_cast<float>(h / 4), 1.0f,
                                static_cast<float>(h / 4));
        engine.draw_filled_rect(xf + static_cast<float>(3.0 * d / 4.0), cf - static_cast<float>(h / 8), 1.0f,
                                static_cast<float>(h / 8));

        const std::string text = time_of_frames(frames).to_string();
        const int text_width = fonts.text_width(text, font_);
        // The caches go by the labels drawn in this frame, not by division
        // number: a bar scrolled far to the left needs no more of them.
        if (label_caches_.size() <= drawn) label_caches_.resize(drawn + 1);
        ui->draw_text(label_caches_[drawn], fx - text_width / 2, bottom - h / 3 - 4, text, opacity, font_, false);
        ++drawn;

        // Frame count and pixel offset advance together, so each label keeps naming the time at
        // its own line.
        frames += static_cast<double>(step.frames);
        w += d;
    }
}

// Needs max_frames above zero, which draw has checked before calling. A marker that has faded out
// draws nothing.
void time_bar_widget::draw_reference_marker(const vector2i& position, float opacity, double max_frames) {
    const float a = reference_time_alpha_;
    if (!(a > 0.0f)) return;
    kglui_interface* ui = kglui_interface::instance();
    gl::engine& engine = gl::engine::instance();
    const std::string text = reference_time_.to_string();
    const int text_width = font_manager::instance().text_width(text, font_);
    const double tw = text_width;
    const double h = size_.y();
    const double f = position.x() + (static_cast<double>(reference_time_.get_time_frame()) / max_frames) * size_.x();
    const double bottom = position.y() + h;

    ui->set_colour(black, draw_mode::pure_colour, 0.8f * opacity * a, 1.0f, false);
    // A dark plate behind the label, 1.6 times the text width, centred on the marker and covering
    // the upper two thirds of the bar. It is painted before the red line and text so that both
    // stay readable over the divisions.
    engine.draw_filled_rect(static_cast<float>(f - 0.8 * tw), static_cast<float>(position.y()),
                            static_cast<float>(1.6 * tw), static_cast<float>(0.666 * h));
    ui->set_colour(red, draw_mode::pure_colour, opacity * a, 1.0f, false);
    engine.draw_filled_rect(static_cast<float>(f), static_cast<float>(bottom - 0.125 * h), 1.0f,
                            static_cast<float>(0.125 * h));

    // The text colour belongs to the shared interface object, so it is put back after the label;
    // otherwise text drawn later would come out red as well.
    const colour4d saved = ui->text_colour_;
    ui->text_colour_ = red;
    ui->draw_text(text_cache_, to_int_truncated(f) - text_width / 2, position.y() + size_.y() / 2 + 3, text,
                  opacity * a, font_, false);
    ui->text_colour_ = saved;
}

}  // namespace kesh::kglui
