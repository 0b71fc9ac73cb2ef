#pragma once
// An OpenGL context with no window: Mesa's EGL surfaceless platform, which works with no
// display server at all (software rendering on machines without a GPU). Rendering goes into
// framebuffer objects and is read back.

#include <memory>
#include <string>

namespace nagar {

class OffscreenContext {
public:
    ~OffscreenContext();
    // A current OpenGL 3.3 core context, or nullptr with `error` saying why.
    static std::unique_ptr<OffscreenContext> Create(std::string* error = nullptr);
    void MakeCurrent();
    // "llvmpipe (LLVM 15...) | 4.5 (Core Profile) Mesa ..." for logs.
    std::string Description() const;

private:
    OffscreenContext() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace nagar
