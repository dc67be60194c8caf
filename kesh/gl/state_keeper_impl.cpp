/*
 * Saves one item of GL state and puts it back later. state_keeper sends a capability id to a flag
 * read with glIsEnabled, and other ids to a value_keeper, whose fetch copies the raw values into a
 * byte buffer and whose release replays them through the matching GL setter. The size table and
 * the switches in fetch and release must agree on the type and number of values for each
 * parameter. Saving and restoring act on the current context, so it must be the same one both
 * times.
 */
#include "kesh/gl/state_keeper.h"

#include <cstring>

#include "kesh/gl/gl_impl.h"
#include "kesh/log.h"

namespace kesh::gl {

namespace {

// Bytes saved for a parameter, 0 when it cannot be saved.
std::size_t saved_size(GLenum parameter) {
    // A new parameter needs a size here, a getter in fetch and a setter in release. A size too
    // small would let the getter write past the buffer: GL_VIEWPORT gives four ints, so 16 bytes.
    switch (parameter) {
    case GL_CURRENT_COLOR:
    case GL_COLOR_CLEAR_VALUE: return 4 * sizeof(GLfloat);
    case GL_POINT_SIZE:
    case GL_LINE_WIDTH: return sizeof(GLfloat);
    case GL_POLYGON_MODE: return 2 * sizeof(GLint);
    case GL_DEPTH_WRITEMASK: return sizeof(GLboolean);
    case GL_DEPTH_FUNC:
    case GL_BLEND_SRC:
    case GL_BLEND_DST:
    case GL_BLEND_EQUATION_RGB:
    case GL_BLEND_EQUATION_ALPHA: return sizeof(GLint);
    case GL_VIEWPORT: return 4 * sizeof(GLint);
    case GL_MODELVIEW_MATRIX:
    case GL_PROJECTION_MATRIX:
    case GL_TEXTURE_MATRIX: return 16 * sizeof(GLfloat);
    case GL_COLOR_WRITEMASK: return 4 * sizeof(GLboolean);
    case GL_TEXTURE_MIN_FILTER:
    case GL_TEXTURE_MAG_FILTER: return sizeof(GLint);
    default: return 0;
    }
}

// Reads the half of a paired setting that was not saved, for setters that take both halves at
// once.
GLint current_int(GLenum parameter) {
    GLint v = 0;
    glGetIntegerv(parameter, &v);
    return v;
}

}  // namespace

void value_keeper::fetch(GLenum parameter) {
    // A keeper can be used again: the earlier parameter is restored before its buffer is replaced.
    if (parameter_ != 0) release();
    parameter_ = parameter;
    const std::size_t size = saved_size(parameter);
    if (size == 0) {
        log_error("gl.value_keeper") << "value_keeper : could not fetch values : parameter not implemented";
        return;
    }
    // The colour a collecting drawer has yet to give GL is the current one.
    if (parameter == GL_CURRENT_COLOR) run_before_draw_hook();
    // Storage from new unsigned char[] is aligned for floats and ints too, so the casts below are
    // valid.
    parameter_values_.reset(new unsigned char[size]);
    void* p = parameter_values_.get();
    switch (parameter) {
    case GL_CURRENT_COLOR:
    case GL_COLOR_CLEAR_VALUE:
    case GL_POINT_SIZE:
    case GL_LINE_WIDTH:
    case GL_MODELVIEW_MATRIX:
    case GL_PROJECTION_MATRIX:
    case GL_TEXTURE_MATRIX: glGetFloatv(parameter, static_cast<GLfloat*>(p)); break;
    case GL_DEPTH_WRITEMASK:
    case GL_COLOR_WRITEMASK: glGetBooleanv(parameter, static_cast<GLboolean*>(p)); break;
    case GL_TEXTURE_MIN_FILTER:
    // These values belong to the texture bound to GL_TEXTURE_2D, so the same texture must be bound
    // again at release.
    case GL_TEXTURE_MAG_FILTER: glGetTexParameteriv(GL_TEXTURE_2D, parameter, static_cast<GLint*>(p)); break;
    // Takes the integer parameters, whether one value (GL_DEPTH_FUNC), two (GL_POLYGON_MODE) or
    // four (GL_VIEWPORT).
    default: glGetIntegerv(parameter, static_cast<GLint*>(p)); break;
    }
}

void value_keeper::release() {
    // Makes a second release, or one without a fetch, do nothing.
    if (parameter_ == 0) return;
    if (!KESH_ASSERT_MSG(parameter_values_ != 0, "value_keeper::release : invalid parameter values")) return;

    const void* p = parameter_values_.get();
    const auto* f = static_cast<const GLfloat*>(p);
    const auto* i = static_cast<const GLint*>(p);
    const auto* b = static_cast<const GLboolean*>(p);
    switch (parameter_) {
    case GL_CURRENT_COLOR:
        // Runs before glColor4f so that a colour still waiting to be given to GL does not replace
        // the restored one.
        run_before_draw_hook();
        glColor4f(f[0], f[1], f[2], f[3]);
        break;
    case GL_COLOR_CLEAR_VALUE: glClearColor(f[0], f[1], f[2], f[3]); break;
    case GL_POINT_SIZE: glPointSize(f[0]); break;
    case GL_LINE_WIDTH: glLineWidth(f[0]); break;
    case GL_POLYGON_MODE:
        // Equal modes go in one call, the only form core profiles accept; separate faces are used
        // only when the two differ.
        if (i[0] == i[1]) {
            glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(i[0]));
        } else {
            glPolygonMode(GL_FRONT, static_cast<GLenum>(i[0]));
            glPolygonMode(GL_BACK, static_cast<GLenum>(i[1]));
        }
        break;
    case GL_DEPTH_WRITEMASK: glDepthMask(b[0]); break;
    case GL_DEPTH_FUNC: glDepthFunc(static_cast<GLenum>(i[0])); break;
    // glBlendFunc sets both factors, so the destination in force now is read back and passed along
    // with the saved source.
    case GL_BLEND_SRC: glBlendFunc(static_cast<GLenum>(i[0]), static_cast<GLenum>(current_int(GL_BLEND_DST))); break;
    case GL_BLEND_DST: glBlendFunc(static_cast<GLenum>(current_int(GL_BLEND_SRC)), static_cast<GLenum>(i[0])); break;
    case GL_BLEND_EQUATION_RGB:
        glBlendEquationSeparate(static_cast<GLenum>(i[0]), static_cast<GLenum>(current_int(GL_BLEND_EQUATION_ALPHA)));
        break;
    case GL_BLEND_EQUATION_ALPHA:
        glBlendEquationSeparate(static_cast<GLenum>(current_int(GL_BLEND_EQUATION_RGB)), static_cast<GLenum>(i[0]));
        break;
    case GL_VIEWPORT: glViewport(i[0], i[1], i[2], i[3]); break;
    case GL_MODELVIEW_MATRIX:
        // glLoadMatrixf writes to the stack the matrix mode selects, so the mode is set first; it
        // stays selected afterwards.
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(f);
        break;
    case GL_PROJECTION_MATRIX:
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(f);
        break;
    case GL_TEXTURE_MATRIX:
        glMatrixMode(GL_TEXTURE);
        glLoadMatrixf(f);
        break;
    case GL_COLOR_WRITEMASK: glColorMask(b[0], b[1], b[2], b[3]); break;
    case GL_TEXTURE_MIN_FILTER:
    case GL_TEXTURE_MAG_FILTER: glTexParameteriv(GL_TEXTURE_2D, parameter_, i); break;
    default:
        log_error("gl.value_keeper") << "value_keeper : could not reset values : parameter not implemented";
        break;
    }
    // Clearing both fields marks the keeper empty, ready for another fetch.
    parameter_values_.reset();
    parameter_ = 0;
}

void gl_state_capability_restore(gl_state_capability& record) {
    if (record.capability == 0) return;
    const bool now = glIsEnabled(record.capability) == GL_TRUE;
    // The record survives when nothing differs, so a later call can still restore the flag if the
    // state changes by then.
    if (now == record.enabled) return;
    record.enabled ? glEnable(record.capability) : glDisable(record.capability);
    record.capability = 0;
    record.enabled = false;
}

state_keeper::state_keeper(graphic_state id) : id_(id) {
    const GLenum gl = engine::instance().translate_graphic_state_to_gl(id);
    // gs_blend (2) is saved as a flag here; gs_viewport (24) goes to the value_keeper. Just one of
    // the two pointers is set, and the destructor chooses by it.
    if (id >= 2 && id <= 14) {
        capability_ = std::make_unique<gl_state_capability>();
        capability_->capability = gl;
        capability_->enabled = glIsEnabled(gl) == GL_TRUE;
    } else {
        value_ = std::make_unique<value_keeper>();
        value_->fetch(gl);
    }
}

state_keeper::~state_keeper() {
    if (capability_) {
        if (capability_->capability != 0) {
            // Asks GL again so that a switch is made only on a difference: saved as enabled and
            // now disabled leads to glEnable.
            const bool now = glIsEnabled(capability_->capability) == GL_TRUE;
            if (now != capability_->enabled)
                capability_->enabled ? glEnable(capability_->capability) : glDisable(capability_->capability);
        }
    } else if (value_) {
        // Needed explicitly, since destroying the value_keeper alone would drop the saved values
        // without restoring them.
        value_->release();
    }
}

}  // namespace kesh::gl
