/*
 * Creates an OpenGL 3.3 core context with no window or surface, through EGL's surfaceless
 * platform. Create checks for the platform, initialises the display, binds the API, creates the
 * context and leaves it current on the calling thread. A failed step returns null, and the
 * destructor releases whatever had been set up by then.
 */
#include "GlContext.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstring>

namespace nagar {

struct OffscreenContext::Impl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

OffscreenContext::~OffscreenContext() {
    if (!impl_) return;
    if (impl_->display != EGL_NO_DISPLAY) {
        // EGL only marks a context for deletion while it is current, so it is released from this
        // thread first.
        eglMakeCurrent(impl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (impl_->context != EGL_NO_CONTEXT) eglDestroyContext(impl_->display, impl_->context);
        // The display is left initialised: it is one per process, the next screenshot reuses
        // it, and terminating it unloads the driver with its allocations still live.
    }
}

std::unique_ptr<OffscreenContext> OffscreenContext::Create(std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<OffscreenContext> {
        if (error) *error = "offscreen OpenGL: " + why;
        return nullptr;
    };
    // Client extensions are queried without a display, so this can run before one exists; the
    // result is null where EGL has no such query.
    const char* clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!clientExts || !std::strstr(clientExts, "EGL_MESA_platform_surfaceless"))
        return fail("EGL has no surfaceless platform (install libegl-mesa0 and libgl1-mesa-dri)");
    std::unique_ptr<OffscreenContext> ctx(new OffscreenContext);
    ctx->impl_ = std::make_unique<Impl>();
    Impl& im = *ctx->impl_;
    im.display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (im.display == EGL_NO_DISPLAY || !eglInitialize(im.display, &major, &minor)) {
        // Tells the destructor to make no EGL calls on a display that never initialised.
        im.display = EGL_NO_DISPLAY;
        return fail("cannot initialise the EGL surfaceless display");
    }
    // Must come before eglCreateContext: the bound API is per thread and starts as OpenGL ES.
    if (!eglBindAPI(EGL_OPENGL_API)) return fail("EGL cannot bind the OpenGL API");
    const EGLint ctxAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    // No surface is ever drawn to, so no config is needed.
    im.context = eglCreateContext(im.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, ctxAttribs);
    if (im.context == EGL_NO_CONTEXT) return fail("cannot create an OpenGL 3.3 core context");
    // With no surface there is no default framebuffer, so drawing needs a framebuffer object.
    if (!eglMakeCurrent(im.display, EGL_NO_SURFACE, EGL_NO_SURFACE, im.context))
        return fail("cannot make the context current");
    return ctx;
}

void OffscreenContext::MakeCurrent() {
    if (impl_) eglMakeCurrent(impl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, impl_->context);
}

// Describes whichever context is current on the calling thread, which need not be this one; call
// MakeCurrent first if another may have taken over.
std::string OffscreenContext::Description() const {
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return std::string(r ? r : "?") + " | " + (v ? v : "?");
}

} // namespace nagar
