#pragma once
// Prepared text: one textured quad per byte (its corners top left, bottom
// left, top right, bottom right: the triangles (0, 1, 2) and (1, 3, 2)),
// built from a font's glyph records, and drawn with the font's atlas.
//
// Distance-field text is drawn with the toolkit's program in its
// distance-field mode. The GL layer does not know the toolkit, so the toolkit
// installs two hooks (read and set its program mode); without them the text
// is drawn with whatever program is current.

#include <functional>
#include <string_view>

#include "kesh/font/font_manager.h"

namespace kesh::gl {

// 4 vertices per byte (client memory); an empty text gives an empty cached_text.
cached_text build_text_geometry(font& f, std::string_view text);
cached_text prepare_text_geometry(font& f, std::string_view text);
// The same into `into`, whose quads' storage is reused when nothing else
// holds it.
void build_text_geometry(font& f, std::string_view text, cached_text& into);
void prepare_text_geometry(font& f, std::string_view text, cached_text& into);

// Draws a prepared text translated by (x, y). Nothing is drawn when the
// context settings ask for no text, when the text or its quads (in client
// memory) are missing, or when its atlas is not there.
void draw_text_geometry(const cached_text& text, float x, float y);

// How the toolkit above puts its program for distance-field text in place
// around such a text: the first switches to it and answers what was in place,
// the second puts that back.
struct text_program_hooks {
    std::function<int()> enter_distance_field_program;
    std::function<void(int)> restore_program;
    const void* owner = nullptr;  // who installed them (see clear_text_program_hooks)
};
void set_text_program_hooks(text_program_hooks hooks);
// Removes the hooks; with an owner, only when that owner's hooks are the ones
// installed, so an owner going away cannot remove hooks installed after its own.
void clear_text_program_hooks(const void* owner = nullptr);

}  // namespace kesh::gl
