// The GL back end. A frame: visibility (already done by the scene's RenderWorld), then per
// camera in depth order: shadow map from the sun, sky or clear, opaque batches, decals,
// particles, transparent batches, image effects, and the result composited into the output
// target at the camera's viewport; then the UI overlay; then the copy to the window.
#include "Renderer.h"

#include "Camera.h"
#include "Decal.h"
#include "ImageEffects.h"
#include "Light.h"
#include "MeshRenderer.h"
#include "ParticleSystem.h"
#include "QualitySettings.h"
#include "RenderWorld.h"
#include "Shaders.h"

#include "engine/base/Log.h"
#include "engine/base/MathUtil.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <unordered_map>

namespace nagar {

namespace {

// Sizes the light arrays in SetLitFrame. The whole arrays are sent each time, with the used count
// beside them.
constexpr int kMaxLocalLights = 8;
// Evict compares this with the frames since a resource was last asked for, so something hidden
// briefly is not uploaded again.
constexpr uint64_t kEvictAfterFrames = 300;

// One instance as the GPU reads it: 64 bytes of matrix, then 36 bytes of normal matrix, 100 bytes
// in all. BindInstances computes its attribute offsets from this layout, so both must change
// together.
struct InstanceData {
    float model[16];
    float normal[9];
};

// GPU copy of a Mesh. The version starts at a value meant to match no real one, so a new entry is
// uploaded, and the weak owner tells whether the mesh at the key's address is still the same one.
struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    uint64_t version = ~0ull;
    std::weak_ptr<Mesh> owner;
    uint64_t lastUsed = 0;
};

struct GpuTexture {
    GLuint id = 0;
    uint64_t version = ~0ull;
    int width = 0, height = 0;
    uint64_t lastUsed = 0;
};

// An offscreen frame buffer with a colour texture and, when asked for, a depth buffer. While inUse
// is set, Take will not hand it to anyone else.
struct Target {
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0;
    bool withDepth = false;
    bool inUse = false;
};

// A linked shader program with a cache of its uniform locations. A name the program does not use
// is cached as -1, and GL ignores uniform calls on that location.
struct Program {
    GLuint id = 0;
    std::unordered_map<std::string, GLint> locations;
    GLint Loc(const char* name) {
        auto it = locations.find(name);
        if (it != locations.end()) return it->second;
        GLint l = glGetUniformLocation(id, name);
        locations.emplace(name, l);
        return l;
    }
};

// One instanced draw: a submesh and material plus the range of instanceData that holds its
// matrices. The mesh and material pointers are borrowed for the pass that built the batch.
struct Batch {
    Mesh* mesh = nullptr;
    GpuMesh* gpu = nullptr;
    const Material* material = nullptr;
    SubMesh sub;
    bool receiveShadows = true;
    bool decal = false;
    int first = 0, count = 0;
    float distance = 0; // nearest instance, for ordering transparent batches
};

// Corner of a particle or overlay quad: position, texture coordinate, colour. Nine floats, 36
// bytes, matching the attribute offsets set in Init.
struct Vertex2D {
    float x, y, z, u, v, r, g, b, a;
};

void NormalMatrix(const Mat4& m, float out[9]) {
    // Inverse transpose of the upper 3x3, so scaled objects keep their normals at right angles.
    float a = m.m[0][0], b = m.m[1][0], c = m.m[2][0];
    float d = m.m[0][1], e = m.m[1][1], f = m.m[2][1];
    float g = m.m[0][2], h = m.m[1][2], i = m.m[2][2];
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float det = a * A + b * B + c * C;
    // A matrix that flattens the object has no inverse. Using 0 here gives zero normals instead of
    // infinities that would spread through the lighting.
    float inv = std::fabs(det) > 1e-20f ? 1.0f / det : 0.0f;
    // Columns of the inverse transpose = cofactor rows / det.
    float cof[3][3] = {{A, B, C},
                       {-(b * i - c * h), a * i - c * g, -(a * h - b * g)},
                       {b * f - c * e, -(a * f - c * d), a * e - b * d}};
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) out[col * 3 + row] = cof[col][row] * inv;
}

Vec3 Rgb(const Vec4& c, float k = 1.0f) { return {c.x * k, c.y * k, c.z * k}; }

} // namespace

// All GL objects and per-frame working data of the renderer. Its methods call GL directly, so the
// context must be current on the calling thread, also when the destructor runs Release.
struct Renderer::Impl {
    Runtime* runtime;
    bool ready = false;
    bool gles = false;
    float maxAnisotropy = 1.0f; // what mipmapped textures get; 1: the GL has no anisotropic filtering
    int outWidth = 1280, outHeight = 720;
    // Frame buffer that Present copies to. A negative value means nothing is copied and the
    // picture stays in `output`; 0 is GL's default frame buffer.
    int presentTarget = -1;
    // Borrowed, not owned: the list must stay alive for as long as frames are drawn with it.
    const DrawList2D* overlay = nullptr;
    RenderStats stats;
    // Counts drawn frames. It stamps the lastUsed fields and paces eviction.
    uint64_t frame = 0;
    bool hasFrame = false;
    // Cleared by MakeTarget the first time a half-float target turns out incomplete, after which
    // new targets use 8 bits.
    bool floatTargets = true;

    Program lit, shadow, sky, post, sprite;
    GLuint emptyVao = 0;
    GLuint instanceVbo = 0;
    GLuint spriteVao = 0, spriteVbo = 0, spriteIbo = 0;
    // Number of quads the shared index buffer covers so far; it only grows.
    size_t spriteIboQuads = 0;
    GLuint white = 0;
    GLuint shadowFbo = 0, shadowTex = 0;
    int shadowSize = 0;
    Target output;
    std::list<Target> pool; // a list: targets handed out must not move when it grows
    // Keyed by address for quick lookup. An address alone does not identify a mesh, because memory
    // can be reused, so MeshFor also checks the stored owner. Growing the map does not move its
    // entries, so batches can hold GpuMesh pointers while more meshes are added.
    std::unordered_map<const Mesh*, GpuMesh> meshes;
    std::unordered_map<const Image*, GpuTexture> textures;
    std::shared_ptr<Texture> spot;
    std::shared_ptr<Mesh> quad = Mesh::Quad();
    // Stands in for a renderer with no materials or with an empty slot in its list.
    Material defaultMaterial{"Default", {0.7f, 0.7f, 0.7f, 1}};
    // Scratch space shared by the shadow pass and the camera pass. Each clears it, fills it and
    // uploads it before drawing, so batches of one pass cannot be drawn after the next has
    // uploaded.
    std::vector<InstanceData> instanceData;
    std::vector<Vertex2D> sprites;

    // Shadow state for the current camera.
    bool shadowOn = false;
    Mat4 lightViewProj;
    // World size of one shadow map texel, kept from ShadowPass for the normal bias in SetLitFrame.
    float shadowTexelWorld = 0;

    explicit Impl(Runtime& rt) : runtime(&rt) {}
    ~Impl() { Release(); }

    // --- set-up ------------------------------------------------------------------------
    GLuint Compile(GLenum type, const char* body, std::string* error) {
        // The version directive has to come first in a shader, so it is put in front of the body
        // here. GLSL ES has no default precision for floats in fragment shaders or for shadow
        // samplers, hence the extra lines.
        std::string src = gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                                 "precision highp sampler2DShadow;\n"
                               : "#version 330 core\n";
        src += body;
        GLuint s = glCreateShader(type);
        const char* p = src.c_str();
        glShaderSource(s, 1, &p, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[2048] = {};
            glGetShaderInfoLog(s, sizeof log, nullptr, log);
            if (error) *error = std::string("shader compile failed: ") + log;
            glDeleteShader(s);
            // 0 is never a valid shader name, so Link can use it as the failure result.
            return 0;
        }
        return s;
    }

    bool Link(Program& prog, const char* vs, const char* fs, std::string* error) {
        GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
        if (!v) return false;
        GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
        if (!f) {
            glDeleteShader(v);
            return false;
        }
        prog.id = glCreateProgram();
        glAttachShader(prog.id, v);
        glAttachShader(prog.id, f);
        glLinkProgram(prog.id);
        // Deleting an attached shader only marks it. GL keeps it until the program goes, so
        // nothing needs to track the two shader names after this.
        glDeleteShader(v);
        glDeleteShader(f);
        GLint ok = 0;
        glGetProgramiv(prog.id, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[2048] = {};
            glGetProgramInfoLog(prog.id, sizeof log, nullptr, log);
            if (error) *error = std::string("shader link failed: ") + log;
            return false;
        }
        return true;
    }

    bool Init(std::string* error) {
        gles = !epoxy_is_desktop_gl();
        // Epoxy reports the version as ten times major plus minor: 33 is 3.3, and 30 is ES 3.0.
        // The message below splits it again with / 10 and % 10.
        int version = epoxy_gl_version();
        if (version < (gles ? 30 : 33)) {
            if (error)
                *error = "OpenGL 3.3 (or OpenGL ES 3.0) is needed; this context has " +
                         std::to_string(version / 10) + "." + std::to_string(version % 10);
            return false;
        }
        if (!Link(lit, shaders::kLitVertex, shaders::kLitFragment, error) ||
            !Link(shadow, shaders::kShadowVertex, shaders::kShadowFragment, error) ||
            !Link(sky, shaders::kFullScreenVertex, shaders::kSkyFragment, error) ||
            !Link(post, shaders::kFullScreenVertex, shaders::kPostFragment, error) ||
            !Link(sprite, shaders::kSpriteVertex, shaders::kSpriteFragment, error))
            return false;
        // Anisotropic filtering is core in GL 4.6 and an extension nearly everywhere before; 8
        // samples keep streets sharp to the horizon at little cost. Mesa's software rasteriser
        // has it too, but there it blurs magnified texels and rings: it gets none.
        const char* glRenderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        const bool software =
            glRenderer && (std::strstr(glRenderer, "llvmpipe") || std::strstr(glRenderer, "softpipe"));
        if (!software && (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                          epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))) {
            GLfloat most = 1.0f;
            // Both extensions share this constant. The result is capped at 8, and 1 means
            // TextureFor leaves the setting alone.
            glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
            maxAnisotropy = std::min(8.0f, most);
        }
        // Core profiles refuse to draw without a vertex array bound, even when the shader reads no
        // attributes. FullScreen binds this one.
        glGenVertexArrays(1, &emptyVao);
        glGenBuffers(1, &instanceVbo);
        glGenVertexArrays(1, &spriteVao);
        glGenBuffers(1, &spriteVbo);
        glGenBuffers(1, &spriteIbo);
        glBindVertexArray(spriteVao);
        // Each attribute pointer records the array buffer bound at the time of the call, so the
        // sprite buffer must be bound before the pointers are set.
        glBindBuffer(GL_ARRAY_BUFFER, spriteVbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), (void*)0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), (void*)(3 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), (void*)(5 * sizeof(float)));
        // The index buffer binding belongs to the vertex array. Binding it while spriteVao is
        // bound stores it there, so later draws need only bind the vertex array.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, spriteIbo);
        glBindVertexArray(0);

        const uint8_t px[4] = {255, 255, 255, 255};
        glGenTextures(1, &white);
        glBindTexture(GL_TEXTURE_2D, white);
        // One white texel used wherever a texture is absent. Multiplying by it changes nothing, so
        // one shader can serve textured and plain materials.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        spot = Texture::RadialSpot(64, {1, 1, 1, 1});

        // Sampler units are stored in the program object, so setting them once is enough. The
        // numbers must agree with the units used later: main texture 0, illumination 1, shadow map
        // 2 in SetLitFrame.
        glUseProgram(lit.id);
        glUniform1i(lit.Loc("uMainTex"), 0);
        glUniform1i(lit.Loc("uIllumTex"), 1);
        glUniform1i(lit.Loc("uShadowMap"), 2);
        glUseProgram(post.id);
        glUniform1i(post.Loc("uSource"), 0);
        glUniform1i(post.Loc("uExtra"), 1);
        glUseProgram(sprite.id);
        glUniform1i(sprite.Loc("uMainTex"), 0);
        glUseProgram(0);
        // Set last, since DrawFrame, ReadPixels and Release do nothing while it is false.
        ready = true;
        return true;
    }

    void Release() {
        // Makes a second call harmless, as the flag is cleared at the end.
        if (!ready) return;
        for (auto& [k, m] : meshes) DeleteMesh(m);
        meshes.clear();
        for (auto& [k, t] : textures) glDeleteTextures(1, &t.id);
        textures.clear();
        for (Target& t : pool) DeleteTarget(t);
        pool.clear();
        DeleteTarget(output);
        for (Program* p : {&lit, &shadow, &sky, &post, &sprite}) glDeleteProgram(p->id);
        glDeleteVertexArrays(1, &emptyVao);
        glDeleteVertexArrays(1, &spriteVao);
        GLuint bufs[] = {instanceVbo, spriteVbo, spriteIbo};
        glDeleteBuffers(3, bufs);
        glDeleteTextures(1, &white);
        if (shadowTex) glDeleteTextures(1, &shadowTex);
        if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
        ready = false;
    }

    // --- resources -----------------------------------------------------------------------
    void DeleteMesh(GpuMesh& m) {
        glDeleteVertexArrays(1, &m.vao);
        GLuint b[] = {m.vbo, m.ibo};
        glDeleteBuffers(2, b);
    }

    GpuMesh* MeshFor(const std::shared_ptr<Mesh>& mesh) {
        // A null or empty mesh has nothing to draw. Callers treat a null result as a reason to
        // skip the object.
        if (!mesh || mesh->indices.empty()) return nullptr;
        // Creates the entry on first use. The reference stays valid while other meshes are added,
        // but not once Evict erases this one.
        GpuMesh& g = meshes[mesh.get()];
        // A dead owner at this address means a new mesh reused the memory.
        if (g.vao && (g.owner.expired() || g.owner.lock() != mesh)) {
            DeleteMesh(g);
            g = GpuMesh{};
        }
        // Stamped before the version check, so a mesh that is drawn unchanged every frame still
        // counts as used.
        g.lastUsed = frame;
        if (g.version == mesh->version() && g.vao) return &g;
        // Bad data is never uploaded. Recording the version makes the warning appear once per
        // version instead of once per frame, and buffers from an earlier good version stay in use
        // if there are any.
        if (!mesh->IsValid()) {
            if (g.version != mesh->version())
                LogWarning("mesh '" + mesh->name + "' has bad index or array data; not drawn");
            g.version = mesh->version();
            g.owner = mesh;
            return g.vao ? &g : nullptr;
        }
        if (!g.vao) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
            glGenBuffers(1, &g.ibo);
        }
        g.owner = mesh;
        g.version = mesh->version();
        size_t n = mesh->vertices.size();
        // Interleaves eight floats per vertex: position, normal, texture coordinate. That gives
        // the 32-byte stride and the offsets 0, 12 and 24 used for the pointers below.
        std::vector<float> data(n * 8);
        for (size_t i = 0; i < n; ++i) {
            const Vec3& p = mesh->vertices[i];
            // Missing arrays get defaults, an upward normal here and a default coordinate below,
            // so the vertex layout is the same for every mesh.
            Vec3 nn = mesh->normals.empty() ? Vec3::Up() : mesh->normals[i];
            Vec2 t = mesh->uv.empty() ? Vec2{} : mesh->uv[i];
            float* d = &data[i * 8];
            d[0] = p.x, d[1] = p.y, d[2] = p.z, d[3] = nn.x, d[4] = nn.y, d[5] = nn.z, d[6] = t.x, d[7] = t.y;
        }
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, (void*)0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, (void*)12);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, (void*)24);
        // Bound while the mesh's vertex array is bound, so the array remembers its index buffer
        // and DrawBatch need not bind it.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh->indices.size() * 4), mesh->indices.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        // Attributes 3 to 6 carry the model matrix columns and 7 to 9 the normal matrix. A divisor
        // of 1 moves them on once per instance instead of once per vertex. Their pointers depend
        // on the batch and are set in BindInstances.
        for (int a = 3; a <= 9; ++a) {
            glEnableVertexAttribArray(GLuint(a));
            glVertexAttribDivisor(GLuint(a), 1);
        }
        glBindVertexArray(0);
        return &g;
    }

    void BindInstances(const GpuMesh& g, int first) {
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        // Starts the attributes at the batch's first instance by moving the pointers, because ES
        // 3.0 has no draw call with a base instance. For first = 3 the base is 300 bytes: matrix
        // columns at 300, 316, 332 and 348, normal columns at 364, 376 and 388.
        size_t base = size_t(first) * sizeof(InstanceData);
        for (int c = 0; c < 4; ++c)
            glVertexAttribPointer(GLuint(3 + c), 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                                  (void*)(base + size_t(c) * 16));
        for (int c = 0; c < 3; ++c)
            glVertexAttribPointer(GLuint(7 + c), 3, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                                  (void*)(base + 64 + size_t(c) * 12));
    }

    GLuint TextureFor(const Image* img, FilterMode filter, WrapMode wrap, bool mipmaps) {
        // An image with fewer bytes than its size calls for is drawn white as well, which keeps
        // the row copies below from reading past its end.
        if (!img || img->empty() || img->rgba.size() < size_t(img->width) * size_t(img->height) * 4)
            return white;
        GpuTexture& t = textures[img];
        t.lastUsed = frame;
        // The cached copy is reused while version and size match. Whoever changes pixels must
        // raise the version, or the old picture stays on screen. Filter and wrap are set along
        // with the upload, so they too take effect only then.
        if (t.id && t.version == img->version && t.width == img->width && t.height == img->height)
            return t.id;
        if (!t.id) glGenTextures(1, &t.id);
        t.version = img->version;
        t.width = img->width;
        t.height = img->height;
        // Rows go up bottom first, so texture coordinate (0, 0) is the image's bottom left.
        std::vector<uint8_t> flipped(img->rgba.size());
        size_t row = size_t(img->width) * 4;
        for (int y = 0; y < img->height; ++y)
            std::memcpy(&flipped[size_t(img->height - 1 - y) * row], &img->rgba[size_t(y) * row], row);
        glBindTexture(GL_TEXTURE_2D, t.id);
        // Rows are packed with no padding between them.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img->width, img->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     flipped.data());
        const bool linear = filter != FilterMode::Point;
        // Has to follow the upload, since the smaller levels are computed from level 0.
        if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
        // GL's default minifying filter expects mipmaps. A texture with only level 0 would be
        // incomplete under it, so the choice without mipmaps matters for correctness as well as
        // looks.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        mipmaps ? (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST)
                                : (linear ? GL_LINEAR : GL_NEAREST));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                        filter == FilterMode::Bilinear ? GL_LINEAR : GL_NEAREST);
        if (mipmaps && linear && maxAnisotropy > 1.0f)
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, maxAnisotropy);
        GLint w = wrap == WrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, w);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, w);
        return t.id;
    }

    GLuint TextureFor(const std::shared_ptr<Texture>& tex) {
        if (!tex) return white;
        return TextureFor(&tex->image, tex->filterMode, tex->wrapMode, tex->mipmaps);
    }

    void Evict() {
        // Images the UI or materials stopped using: free them after a while.
        for (auto it = textures.begin(); it != textures.end();) {
            // Frees what has gone unused for more than 300 frames. Eviction runs every 60th frame,
            // so a texture last used in frame 100 goes in frame 420, the first such frame past
            // 400.
            if (frame - it->second.lastUsed > kEvictAfterFrames) {
                glDeleteTextures(1, &it->second.id);
                it = textures.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = meshes.begin(); it != meshes.end();) {
            // A mesh whose owner is gone is freed at once; one that is alive but unused waits like
            // a texture and is uploaded again if it comes back. Batches hold pointers to these
            // entries, so this must not run between building and drawing them.
            if (it->second.owner.expired() || frame - it->second.lastUsed > kEvictAfterFrames) {
                DeleteMesh(it->second);
                it = meshes.erase(it);
            } else {
                ++it;
            }
        }
    }

    void DeleteTarget(Target& t) {
        if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
        if (t.color) glDeleteTextures(1, &t.color);
        if (t.depth) glDeleteRenderbuffers(1, &t.depth);
        // Clears the names and sizes, so deleting the same target again does nothing.
        t = Target{};
    }

    bool MakeTarget(Target& t, int w, int h, bool withDepth, bool hdr) {
        // Frees the old objects and resets every field, inUse included. That is why Take marks the
        // target only after this call. The new frame buffer and texture are left bound, so callers
        // must bind their own afterwards.
        DeleteTarget(t);
        t.width = std::max(1, w);
        t.height = std::max(1, h);
        t.withDepth = withDepth;
        glGenFramebuffers(1, &t.fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        glGenTextures(1, &t.color);
        glBindTexture(GL_TEXTURE_2D, t.color);
        bool useFloat = hdr && floatTargets;
        glTexImage2D(GL_TEXTURE_2D, 0, useFloat ? GL_RGBA16F : GL_RGBA8, t.width, t.height, 0, GL_RGBA,
                     useFloat ? GL_HALF_FLOAT : GL_UNSIGNED_BYTE, nullptr);
        // Linear filtering smooths the result when a target is drawn at another size, as with
        // render scale, bloom and blur. Clamped edges stop it from mixing in pixels from the
        // opposite side.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
        if (withDepth) {
            glGenRenderbuffers(1, &t.depth);
            glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, t.width, t.height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
        }
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            if (useFloat) {
                // Some GLES devices cannot draw into half floats: fall back to 8 bits for good.
                floatTargets = false;
                // Recurses at most once, because the second call does not ask for floats. It
                // starts by deleting the incomplete objects.
                return MakeTarget(t, w, h, withDepth, false);
            }
            LogError("renderer: cannot create a " + std::to_string(t.width) + "x" + std::to_string(t.height) +
                     " frame buffer");
            return false;
        }
        return true;
    }

    // A pooled target of this size; give it back with Give.
    Target* Take(int w, int h, bool withDepth) {
        // Clamped as in MakeTarget. Without this a request for size 0 would never match the
        // 1-pixel target it had been given before.
        w = std::max(1, w);
        h = std::max(1, h);
        // Only an exact match in size and depth is reused. The contents are whatever the last user
        // left, so the taker must clear or fully cover it.
        for (Target& t : pool)
            if (!t.inUse && t.width == w && t.height == h && t.withDepth == withDepth) {
                t.inUse = true;
                return &t;
            }
        pool.emplace_back();
        Target& t = pool.back();
        MakeTarget(t, w, h, withDepth, true);
        t.inUse = true;
        return &t;
    }
    void Give(Target* t) {
        // Only marks the target free; its texture stays intact until somebody takes or deletes it.
        // Null is accepted.
        if (t) t->inUse = false;
    }
    void TrimPool() {
        // Targets not taken this frame (a resize, an effect switched off) are freed.
        for (auto it = pool.begin(); it != pool.end();) {
            if (!it->inUse) {
                DeleteTarget(*it);
                it = pool.erase(it);
            } else {
                ++it;
            }
        }
    }

    bool EnsureShadowMap(int size) {
        if (shadowTex && shadowSize == size) return true;
        if (!shadowTex) {
            glGenTextures(1, &shadowTex);
            glGenFramebuffers(1, &shadowFbo);
        }
        shadowSize = size;
        glBindTexture(GL_TEXTURE_2D, shadowTex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_INT, nullptr);
        // With comparison turned on below, a linear lookup blends the results of neighbouring
        // depth tests, which softens shadow edges at no extra shader cost.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Makes a lookup return whether the reference depth is less than or equal to the stored
        // one, which is how a shadow sampler reads it.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
        // The frame buffer has depth only. Turning off colour drawing and reading tells GL not to
        // expect a colour attachment.
        GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (!ok) LogError("renderer: the shadow map frame buffer is incomplete; shadows are off");
        return ok;
    }

    // --- batching ------------------------------------------------------------------------
    static void Fill(InstanceData& d, const Mat4& m) {
        std::memcpy(d.model, m.Data(), sizeof d.model);
        NormalMatrix(m, d.normal);
    }

    // Identifies what can share one draw call: same mesh, material, submesh and shadow reception.
    // The order is by address, so it groups equal keys but means nothing as a drawing order.
    struct BatchKey {
        const Mesh* mesh;
        const Material* material;
        int sub;
        bool receive;
        bool operator<(const BatchKey& o) const {
            return std::tie(mesh, material, sub, receive) < std::tie(o.mesh, o.material, o.sub, o.receive);
        }
    };

    // Groups what passes `accept` into instanced batches; instance data goes to instanceData.
    template <class Accept>
    void BuildBatches(RenderWorld& world, const Vec3& eye, bool shadowPass, Accept accept,
                      std::vector<Batch>& out) {
        // Only the batch list is emptied. New matrices are appended to instanceData, so the caller
        // clears that first.
        out.clear();
        std::map<BatchKey, std::pair<Batch, std::vector<Mat4>>> groups;
        for (MeshRenderer* r : world.renderers()) {
            // Renderers that cast no shadow are left out of the shadow pass alone.
            if (!r->mesh || (shadowPass && !r->castShadows)) continue;
            Bounds b = r->bounds();
            if (!accept(*r, b)) continue;
            // Asked for only after the object passed the culling test, so meshes that are out of
            // view are not uploaded.
            GpuMesh* g = MeshFor(r->mesh);
            if (!g) continue;
            const Mat4& m = r->transform().localToWorldMatrix();
            float dist = Vec3::Distance(b.center, eye);
            int subs = r->mesh->subMeshCount();
            for (int s = 0; s < subs; ++s) {
                const Material* mat = &defaultMaterial;
                // When there are fewer materials than submeshes the last one is repeated: with
                // three submeshes and two materials, submeshes 1 and 2 both use material 1. A null
                // entry keeps the default material.
                if (!r->sharedMaterials.empty()) {
                    const auto& p =
                        r->sharedMaterials[size_t(std::min(s, int(r->sharedMaterials.size()) - 1))];
                    if (p) mat = p.get();
                }
                // Transparent surfaces throw no shadow, since a depth map can only record full
                // blocking.
                if (shadowPass && mat->isTransparent()) continue;
                // Depth does not depend on the material, so the shadow pass leaves it out of the
                // key and merges objects that differ only in that.
                BatchKey key{r->mesh.get(), shadowPass ? nullptr : mat, s, r->receiveShadows};
                auto& [batch, mats] = groups[key];
                // An empty matrix list means the map has just created the group, so its shared
                // fields are filled in from this first member.
                if (mats.empty()) {
                    batch.mesh = r->mesh.get();
                    batch.gpu = g;
                    batch.material = mat;
                    batch.sub = r->mesh->GetSubMesh(s);
                    batch.receiveShadows = r->receiveShadows;
                    batch.distance = dist;
                }
                // The nearest member stands for the whole batch. With instances at 12 m and 5 m
                // the batch sorts as 5 m.
                batch.distance = std::min(batch.distance, dist);
                mats.push_back(m);
            }
        }
        if (!shadowPass)
            for (Decal* d : world.decals()) {
                if (!d->material) continue;
                const Transform& t = d->transform();
                // Scales the unit quad to the decal's size before placing it in the world; the
                // same matrix gives the bounds used for culling.
                Mat4 m = t.localToWorldMatrix() * Mat4::Scale({d->size.x, d->size.y, 1});
                Bounds b = quad->bounds().Transformed(m);
                if (!accept(*d, b)) continue;
                // The null mesh keeps decals apart from ordinary renderers that use a quad with
                // the same material, as the two need different GL state.
                BatchKey key{nullptr, d->material.get(), 0, true};
                auto& [batch, mats] = groups[key];
                if (mats.empty()) {
                    batch.mesh = quad.get();
                    batch.gpu = MeshFor(quad);
                    batch.material = d->material.get();
                    batch.sub = quad->GetSubMesh(0);
                    batch.decal = true;
                    batch.distance = Vec3::Distance(b.center, eye);
                }
                mats.push_back(m);
            }
        // Lays the groups end to end in instanceData. Groups of 3 and 2 matrices, starting from
        // empty, get first 0 with count 3 and first 3 with count 2.
        for (auto& [key, entry] : groups) {
            auto& [batch, mats] = entry;
            if (!batch.gpu || batch.sub.indexCount == 0) continue;
            batch.first = int(instanceData.size());
            batch.count = int(mats.size());
            for (const Mat4& m : mats) {
                instanceData.emplace_back();
                Fill(instanceData.back(), m);
            }
            out.push_back(batch);
        }
    }

    void UploadInstances() {
        // Replaces the whole instance buffer, so it must run after BuildBatches and before the
        // first DrawBatch of the pass. Room for at least one instance is reserved even when
        // nothing is drawn.
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        glBufferData(GL_ARRAY_BUFFER,
                     GLsizeiptr(std::max<size_t>(1, instanceData.size()) * sizeof(InstanceData)),
                     instanceData.empty() ? nullptr : instanceData.data(), GL_STREAM_DRAW);
    }

    void DrawBatch(const Batch& b) {
        BindInstances(*b.gpu, b.first);
        // The last pointer argument is a byte offset into the index buffer: indices are 4 bytes,
        // so a submesh starting at index 36 begins at byte 144.
        glDrawElementsInstanced(GL_TRIANGLES, GLsizei(b.sub.indexCount), GL_UNSIGNED_INT,
                                (void*)(size_t(b.sub.firstIndex) * 4), b.count);
        ++stats.drawCalls;
    }

    // --- passes --------------------------------------------------------------------------
    void FullScreen() {
        // No vertex data is bound: three vertices are issued and the shader has to place them from
        // their index. Program, target and uniforms must be set by the caller.
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats.drawCalls;
    }

    void ShadowPass(RenderWorld& world, const Camera& cam, Light* sun, const QualitySettings& q) {
        // Cleared first, so each early return leaves this camera without shadows instead of using
        // the map of the camera before it.
        shadowOn = false;
        if (!sun || sun->shadows == LightShadows::None || q.shadowDistance <= 0) return;
        if (!EnsureShadowMap(ShadowMapSize(q.shadowResolution))) return;
        // A sphere around the camera's view out to the shadow distance; the map covers it and
        // is snapped to whole texels so shadows do not crawl as the camera moves.
        float dist = std::min(q.shadowDistance, cam.farClipPlane);
        // The view angle is limited to 1..179 degrees because the tangent grows without bound
        // towards 180.
        float tanY = std::tan(std::clamp(cam.fieldOfView, 1.0f, 179.0f) * 0.5f * kDeg2Rad);
        float tanX = tanY * cam.aspect();
        const Transform& ct = cam.transform();
        Vec3 centre = ct.position() + ct.forward() * (dist * 0.5f);
        // From the middle of the slice to a corner of its far end.
        float radius = dist * std::sqrt(tanX * tanX + tanY * tanY + 0.25f);
        Quat lrot = sun->transform().rotation();
        // The view is taken from the world origin, using only the sun's rotation. Light space then
        // stays put as the camera moves, which the snapping below relies on.
        Mat4 lview = Mat4::View(Vec3{}, lrot);
        Vec3 lc = lview.MultiplyPoint3x4(centre);
        // With a 40 m distance, a 60 degree view and a square viewport, the radius is about 38.3
        // m. A 2048 map then has texels of about 0.037 m.
        float texel = 2 * radius / float(shadowSize);
        // Rounds the centre down to a whole number of texels, so a still object falls on the same
        // texels from frame to frame.
        lc.x = std::floor(lc.x / texel) * texel;
        lc.y = std::floor(lc.y / texel) * texel;
        float back = 150.0f; // casters this far towards the sun still throw shadows in
        Mat4 proj = Mat4::Orthographic(lc.x - radius, lc.x + radius, lc.y - radius, lc.y + radius,
                                       lc.z - radius - back, lc.z + radius);
        lightViewProj = proj * lview;
        shadowTexelWorld = texel;
        // Casters are tested against the light's own volume, not the camera's, since an object
        // behind the viewer can still throw a shadow into the view.
        Frustum lf = Frustum::FromMatrix(lightViewProj);
        std::vector<Batch> batches;
        instanceData.clear();
        BuildBatches(
            world, centre, true,
            [&](const Component& c, const Bounds& b) {
                return ((sun->cullingMask >> (c.gameObject().layer() & 31)) & 1u) && lf.Intersects(b);
            },
            batches);
        UploadInstances();
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glViewport(0, 0, shadowSize, shadowSize);
        // Clearing depth obeys the depth mask, so writes must be on before the clear or the old
        // map would remain.
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE); // thin and open meshes still cast
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Pushes the stored depth slightly away from the light, more on slopes, so lit surfaces do
        // not shadow themselves.
        glPolygonOffset(1.5f, 3.0f);
        glUseProgram(shadow.id);
        glUniformMatrix4fv(shadow.Loc("uViewProj"), 1, GL_FALSE, lightViewProj.Data());
        for (const Batch& b : batches) {
            DrawBatch(b);
            // DrawBatch has already counted the call in drawCalls, so this is a share of that
            // total and not an addition to it.
            ++stats.shadowDrawCalls;
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        // Set only once the map has been drawn in full; SetLitFrame passes it on to the shader.
        shadowOn = true;
    }

    void SetLitFrame(RenderWorld& world, const Camera& cam, const Mat4& viewProj, Light* sun,
                     const QualitySettings& q) {
        const RenderSettings& s = world.settings;
        // Uniform calls act on the current program. It stays bound afterwards, and SetMaterial
        // depends on that.
        glUseProgram(lit.id);
        glUniformMatrix4fv(lit.Loc("uViewProj"), 1, GL_FALSE, viewProj.Data());
        Vec3 eye = cam.transform().position();
        glUniform3f(lit.Loc("uCameraPos"), eye.x, eye.y, eye.z);
        // Without a sun the direction still points down, so the shader gets a unit vector, while
        // the colour is black and adds no light.
        Vec3 sunDir = sun ? sun->transform().forward() : Vec3{0, -1, 0};
        Vec3 sunCol = sun ? Rgb(sun->color, sun->intensity) : Vec3{};
        glUniform3f(lit.Loc("uSunDir"), sunDir.x, sunDir.y, sunDir.z);
        glUniform3f(lit.Loc("uSunColor"), sunCol.x, sunCol.y, sunCol.z);
        glUniform1i(lit.Loc("uShadowOn"), shadowOn ? 1 : 0);
        glUniform1i(lit.Loc("uShadowSoft"),
                    (sun && sun->shadows == LightShadows::Soft && q.softShadows) ? 1 : 0);
        glUniform1f(lit.Loc("uShadowStrength"), sun ? Clamp01(sun->shadowStrength) : 0.0f);
        glUniform1f(lit.Loc("uShadowDistance"), q.shadowDistance);
        // The offset grows with the texel size, because coarser maps are wrong over a greater
        // distance. At 0.037 m per texel the first part is about 0.056 m.
        glUniform1f(lit.Loc("uNormalBias"), shadowTexelWorld * 1.5f + (sun ? sun->shadowBias * 0.2f : 0.0f));
        float texel = shadowSize > 0 ? 1.0f / float(shadowSize) : 0.0f;
        glUniform2f(lit.Loc("uShadowTexel"), texel, texel);
        glUniformMatrix4fv(lit.Loc("uLightViewProj"), 1, GL_FALSE, lightViewProj.Data());
        Vec3 sky, eq, ground;
        if (s.ambientMode == AmbientMode::Flat) {
            // Flat mode sends one colour three times, so the shader needs no separate case.
            sky = eq = ground = Rgb(s.ambientLight, s.ambientIntensity);
        } else {
            sky = Rgb(s.ambientSkyColor, s.ambientIntensity);
            eq = Rgb(s.ambientEquatorColor, s.ambientIntensity);
            ground = Rgb(s.ambientGroundColor, s.ambientIntensity);
        }
        glUniform3f(lit.Loc("uAmbSky"), sky.x, sky.y, sky.z);
        glUniform3f(lit.Loc("uAmbEquator"), eq.x, eq.y, eq.z);
        glUniform3f(lit.Loc("uAmbGround"), ground.x, ground.y, ground.z);
        int fogMode = !s.fog                              ? 0
                      : s.fogMode == FogMode::Linear      ? 1
                      : s.fogMode == FogMode::Exponential ? 2
                                                          : 3;
        glUniform1i(lit.Loc("uFogMode"), fogMode);
        glUniform3f(lit.Loc("uFogColor"), s.fogColor.x, s.fogColor.y, s.fogColor.z);
        glUniform3f(lit.Loc("uFogParams"), s.fogDensity, s.fogStartDistance, s.fogEndDistance);

        // The nearest point and spot lights that reach into the view.
        Frustum f = cam.frustum();
        std::vector<std::pair<float, Light*>> near;
        for (Light* l : world.lights()) {
            // The sun is sent separately above. Other directional lights are left out here, so at
            // most one directional light reaches the shader.
            if (l == sun || l->type == LightType::Directional || l->intensity <= 0) continue;
            Vec3 p = l->transform().position();
            // A box of half-size `range` around the light stands in for its sphere. It can let in
            // a light that just misses the view, but does not drop one that reaches it.
            if (!f.Intersects({p, Vec3::One() * l->range})) continue;
            near.push_back({Vec3::Distance(p, eye), l});
        }
        // Nearest first, since only the first eight are kept. The creation serial settles equal
        // distances, so the choice does not flicker when the list order changes.
        std::sort(near.begin(), near.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first
                                      : a.second->creationSerial() < b.second->creationSerial();
        });
        int n = std::min(int(near.size()), kMaxLocalLights);
        float pos[kMaxLocalLights * 4] = {}, col[kMaxLocalLights * 4] = {}, spot[kMaxLocalLights * 4] = {};
        for (int i = 0; i < n; ++i) {
            Light* l = near[size_t(i)].second;
            Vec3 p = l->transform().position(), d = l->transform().forward();
            pos[i * 4] = p.x, pos[i * 4 + 1] = p.y, pos[i * 4 + 2] = p.z, pos[i * 4 + 3] = l->range;
            Vec3 c = Rgb(l->color, l->intensity);
            col[i * 4] = c.x, col[i * 4 + 1] = c.y, col[i * 4 + 2] = c.z;
            spot[i * 4] = d.x, spot[i * 4 + 1] = d.y, spot[i * 4 + 2] = d.z;
            // Holds the cosine of half the spot angle: 60 degrees gives about 0.866. Point lights
            // get -2, which is below any cosine, so a comparison against it passes in every
            // direction.
            spot[i * 4 + 3] = l->type == LightType::Spot
                                  ? std::cos(std::clamp(l->spotAngle, 1.0f, 179.0f) * 0.5f * kDeg2Rad)
                                  : -2.0f;
        }
        glUniform1i(lit.Loc("uLightCount"), n);
        glUniform4fv(lit.Loc("uLightPos"), kMaxLocalLights, pos);
        glUniform4fv(lit.Loc("uLightColor"), kMaxLocalLights, col);
        glUniform4fv(lit.Loc("uLightSpot"), kMaxLocalLights, spot);
        // The shadow map stays on unit 2 for the whole camera pass, and unit 0 is made active
        // again because most of the code binds textures there.
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, shadowTex ? shadowTex : 0);
        glActiveTexture(GL_TEXTURE0);
    }

    void SetMaterial(const Material& m, bool receiveShadows) {
        glUniform4f(lit.Loc("uColor"), m.color.x, m.color.y, m.color.z, m.color.w);
        glUniform3f(lit.Loc("uEmission"), m.emissionColor.x, m.emissionColor.y, m.emissionColor.z);
        glUniform4f(lit.Loc("uTexScaleOffset"), m.textureScale.x, m.textureScale.y, m.textureOffset.x,
                    m.textureOffset.y);
        glUniform1i(lit.Loc("uUnlit"), m.unlit ? 1 : 0);
        // Alpha is not negative in normal use, so a cutoff of -1 turns the test off for materials
        // that are not cutout.
        glUniform1f(lit.Loc("uCutoff"), m.renderMode == RenderMode::Cutout ? m.alphaCutoff : -1.0f);
        glUniform1f(lit.Loc("uSpecular"), m.specular);
        glUniform1f(lit.Loc("uSmoothness"), Clamp01(m.smoothness));
        glUniform1i(lit.Loc("uReceiveShadows"), receiveShadows ? 1 : 0);
        // The unit is chosen before TextureFor runs, as an upload in there binds to the active
        // unit and would otherwise disturb the other texture.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, TextureFor(m.mainTexture));
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, TextureFor(m.illumTexture));
        glActiveTexture(GL_TEXTURE0);
    }

    void DrawSky(const RenderSettings& s, const Camera& cam, const Mat4& viewProj, Light* sun) {
        const SkyMaterial& k = s.skybox ? *s.skybox : SkyMaterial{};
        // The sky is drawn straight after the clear with depth testing and writing off, so
        // everything drawn later covers it whatever its distance.
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glUseProgram(sky.id);
        // Turns screen positions back into world positions, from which a view direction per pixel
        // can be found.
        Mat4 inv = viewProj.Inverse();
        glUniformMatrix4fv(sky.Loc("uInvViewProj"), 1, GL_FALSE, inv.Data());
        Vec3 eye = cam.transform().position();
        glUniform3f(sky.Loc("uCameraPos"), eye.x, eye.y, eye.z);
        glUniform3f(sky.Loc("uZenith"), k.zenithColor.x, k.zenithColor.y, k.zenithColor.z);
        glUniform3f(sky.Loc("uHorizon"), k.horizonColor.x, k.horizonColor.y, k.horizonColor.z);
        glUniform3f(sky.Loc("uGround"), k.groundColor.x, k.groundColor.y, k.groundColor.z);
        // Keeps the exponent above zero, where the gradient would lose its shape.
        glUniform1f(sky.Loc("uExponent"), std::max(k.exponent, 0.01f));
        Vec3 d = sun ? sun->transform().forward() : Vec3{0, -1, 0};
        glUniform3f(sky.Loc("uSunDir"), d.x, d.y, d.z);
        glUniform3f(sky.Loc("uSunColor"), k.sunColor.x, k.sunColor.y, k.sunColor.z);
        // With no sun the size is 0, which hides the disc.
        glUniform1f(sky.Loc("uSunSize"), sun ? k.sunSize : 0.0f);
        glUniform1f(sky.Loc("uStars"), Clamp01(k.starDensity));
        glUniform1i(sky.Loc("uFogMode"), s.fog ? 1 : 0);
        glUniform3f(sky.Loc("uFogColor"), s.fogColor.x, s.fogColor.y, s.fogColor.z);
        FullScreen();
    }

    void DrawParticles(RenderWorld& world, const Camera& cam, const Mat4& viewProj, const Frustum& frustum) {
        const Transform& ct = cam.transform();
        // The camera's own axes span each quad, so the quads face the view however the object is
        // turned.
        Vec3 right = ct.right(), up = ct.up(), eye = ct.position();
        glUseProgram(sprite.id);
        glUniformMatrix4fv(sprite.Loc("uViewProj"), 1, GL_FALSE, viewProj.Data());
        glEnable(GL_DEPTH_TEST);
        // Particles are hidden by solid surfaces but write no depth, so one particle's transparent
        // corners cannot cut holes in another.
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        // Far systems first so nearer smoke covers farther smoke.
        std::vector<std::pair<float, ParticleSystem*>> order;
        for (ParticleSystem* ps : world.particleSystems()) {
            if (ps->particles().empty()) continue;
            if (!((cam.cullingMask >> (ps->gameObject().layer() & 31)) & 1u)) continue;
            order.push_back({Vec3::Distance(ps->transform().position(), eye), ps});
        }
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first
                                      : a.second->creationSerial() < b.second->creationSerial();
        });
        for (auto& [d, ps] : order) {
            sprites.clear();
            // Particles kept in world space need no transform; the others are stored relative to
            // the object and follow it.
            Mat4 local = ps->worldSpace ? Mat4::Identity() : ps->transform().localToWorldMatrix();
            std::vector<std::pair<float, const Particle*>> sorted;
            for (const Particle& p : ps->particles()) {
                Vec3 wp = local.MultiplyPoint3x4(p.position);
                if (!frustum.Intersects({wp, Vec3::One() * p.size * ps->endSizeFactor})) continue;
                // Depth along the view direction, not straight distance, sorts the particles. The
                // pointers stay valid because the particle list is not changed while drawing.
                sorted.push_back({Vec3::Dot(wp - eye, ct.forward()), &p});
            }
            std::sort(sorted.begin(), sorted.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
            for (auto& [depth, pp] : sorted) {
                const Particle& p = *pp;
                // Share of the lifetime used up, from 0 to 1. It drives both the size and the
                // colour below.
                float t = Clamp01(p.age / p.lifetime);
                // Halved because the corners lie this far from the centre. A particle of size 2
                // with an end factor of 3 at half its life gives 2 * 2 * 0.5 = 2, a quad 4 units
                // wide.
                float size = p.size * LerpUnclamped(1.0f, ps->endSizeFactor, t) * 0.5f;
                Vec4 c{p.color.x * LerpUnclamped(1, ps->endColor.x, t),
                       p.color.y * LerpUnclamped(1, ps->endColor.y, t),
                       p.color.z * LerpUnclamped(1, ps->endColor.z, t),
                       p.color.w * LerpUnclamped(1, ps->endColor.w, t)};
                Vec3 wp = local.MultiplyPoint3x4(p.position);
                float a = p.rotation * kDeg2Rad, ca = std::cos(a), sa = std::sin(a);
                // Rotates the camera's right and up axes about the view direction, then scales
                // them to the half-size, so the corners are plain sums.
                Vec3 r = (right * ca + up * sa) * size, u = (up * ca - right * sa) * size;
                const Vec3 corners[4] = {wp - r - u, wp + r - u, wp + r + u, wp - r + u};
                const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                for (int k = 0; k < 4; ++k)
                    sprites.push_back(
                        {corners[k].x, corners[k].y, corners[k].z, uv[k][0], uv[k][1], c.x, c.y, c.z, c.w});
            }
            if (sprites.empty()) continue;
            const Material* m = ps->material.get();
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, TextureFor(m && m->mainTexture ? m->mainTexture : spot));
            // Additive blending keeps the full background and adds light to it; the other mode
            // covers the background in proportion to alpha.
            glBlendFunc(GL_SRC_ALPHA, ps->blend == ParticleBlend::Additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
            // The sprite buffer is replaced for each system, so its quads must be drawn before the
            // next upload.
            UploadSprites();
            DrawSprites(0, sprites.size() / 4);
        }
        // Leaves ordinary alpha blending behind, even if the last system drawn was additive.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }

    void EnsureQuadIndices(size_t quads) {
        // The index pattern is the same for every set of quads, so a larger buffer also serves
        // smaller draws and is rebuilt only to grow.
        if (quads <= spriteIboQuads) return;
        std::vector<uint32_t> idx;
        idx.reserve(quads * 6);
        // Two triangles share the diagonal from corner 0 to corner 2. Quad 2 gets indices 8, 9,
        // 10, 8, 10, 11.
        for (uint32_t q = 0; q < quads; ++q)
            for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(q * 4 + k);
        // Must come before the upload: the index buffer target refers to whichever vertex array is
        // bound, so another one would have its indices overwritten.
        glBindVertexArray(spriteVao);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
        spriteIboQuads = quads;
    }

    void UploadSprites() {
        glBindVertexArray(spriteVao);
        glBindBuffer(GL_ARRAY_BUFFER, spriteVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sprites.size() * sizeof(Vertex2D)), sprites.data(),
                     GL_STREAM_DRAW);
        EnsureQuadIndices(sprites.size() / 4);
    }

    // Draws uploaded sprite quads (four vertices each).
    void DrawSprites(size_t firstQuad, size_t quadCount) {
        glBindVertexArray(spriteVao);
        // Six indices of 4 bytes per quad, so quad 10 starts at byte 240. This lets the overlay
        // draw ranges of one upload.
        glDrawElements(GL_TRIANGLES, GLsizei(quadCount * 6), GL_UNSIGNED_INT, (void*)(firstQuad * 6 * 4));
        ++stats.drawCalls;
    }

    void PostPass(int mode, const Target& src, Target& dst, float amount = 0, const Target* extra = nullptr,
                  float texelScale = 1.0f) {
        // Source and destination must be different targets, as sampling a texture while drawing
        // into it is undefined. Blending and depth testing are left as the caller set them, and
        // both are expected to be off.
        glBindFramebuffer(GL_FRAMEBUFFER, dst.fbo);
        glViewport(0, 0, dst.width, dst.height);
        glUseProgram(post.id);
        glUniform1i(post.Loc("uMode"), mode);
        glUniform1f(post.Loc("uAmount"), amount);
        // Size of one source pixel in texture coordinates, multiplied by texelScale to space the
        // samples wider. A source 640 wide at scale 2 gives 2 / 640.
        glUniform2f(post.Loc("uTexel"), texelScale / float(src.width), texelScale / float(src.height));
        glUniform4f(post.Loc("uRect"), 0, 0, 1, 1);
        glActiveTexture(GL_TEXTURE1);
        // White is bound when there is no second input, so a texture from an earlier pass does not
        // stay on the unit.
        glBindTexture(GL_TEXTURE_2D, extra ? extra->color : white);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, src.color);
        FullScreen();
    }

    // Runs the camera's enabled effects over `src`; returns the target holding the result.
    Target* Effects(const Camera& cam, Target* src, const QualitySettings& q) {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        // Effects form a chain: each reads the previous result and `src` moves on to its output.
        // With none enabled the scene target itself is returned.
        for (ImageEffect* e : cam.gameObject().GetComponents<ImageEffect>()) {
            if (!e->enabled) continue;
            int w = src->width, h = src->height;
            if (auto* g = dynamic_cast<GrayscaleEffect*>(e)) {
                Target* dst = Take(w, h, false);
                PostPass(1, *src, *dst, Clamp01(g->amount));
                // Only the scene target has depth here, and DrawCamera gives that one back.
                // Intermediate results are returned as soon as they have been read.
                if (src->withDepth == false) Give(src);
                src = dst;
            } else if (auto* b = dynamic_cast<BlurEffect*>(e)) {
                // Shifts are clamped: a big downRes would make an empty target, a negative one
                // is undefined.
                int down = std::clamp(b->downRes, 0, 8);
                // Each step of downRes halves the size: 1280 with downRes 2 gives 320. Blurring a
                // smaller picture spreads further for the same number of samples.
                Target* a = Take(std::max(1, w >> down), std::max(1, h >> down), false);
                PostPass(0, *src, *a);
                int iters = std::clamp(b->iterations, 0, 8);
                for (int i = 0; i < iters; ++i) {
                    // Each round draws into a fresh target and then releases the one it read, so a
                    // blur of any length has only two small targets in use at once.
                    Target* n = Take(a->width, a->height, false);
                    PostPass(2, *a, *n, 0, nullptr, std::max(0.0f, b->spread));
                    Give(a);
                    a = n;
                }
                Target* dst = Take(w, h, false);
                PostPass(0, *a, *dst);
                Give(a);
                if (!src->withDepth) Give(src);
                src = dst;
            } else if (auto* bl = dynamic_cast<BloomEffect*>(e)) {
                // The quality setting can switch bloom off for every camera without touching the
                // effect components.
                if (!q.bloom) continue;
                Target* a = Take(std::max(1, w / 4), std::max(1, h / 4), false);
                // The quarter-size pass takes the effect's threshold; the rounds below blur its
                // result before it is combined with the full picture.
                PostPass(3, *src, *a, bl->threshold);
                for (int i = 0; i < std::clamp(bl->iterations, 0, 8); ++i) {
                    Target* n = Take(a->width, a->height, false);
                    // The sample spacing widens by one each round: 1, 2, 3 and so on. The glow
                    // grows with few passes.
                    PostPass(2, *a, *n, 0, nullptr, 1.0f + float(i));
                    Give(a);
                    a = n;
                }
                Target* dst = Take(w, h, false);
                // Combines two inputs, the untouched picture as source and the blurred one as
                // extra, so `a` may only be given back after this call.
                PostPass(4, *src, *dst, std::max(0.0f, bl->intensity), a);
                Give(a);
                if (!src->withDepth) Give(src);
                src = dst;
            }
        }
        return src;
    }

    // Draws one camera into `out` at the pixel rectangle (x, y, w, h).
    void DrawCamera(RenderWorld& world, Camera& cam, Target& out, int vx, int vy, int vw, int vh,
                    const QualitySettings& q) {
        ++stats.cameras;
        Light* sun = world.Sun();
        float scale = std::clamp(q.renderScale, 0.25f, 1.0f);
        // A viewport 1280 wide at scale 0.75 is drawn 960 wide. At least one pixel is kept in each
        // direction.
        int sw = std::max(1, int(std::lround(float(vw) * scale))),
            sh = std::max(1, int(std::lround(float(vh) * scale)));
        Mat4 viewProj = cam.viewProjectionMatrix();
        Frustum frustum = cam.frustum(q.drawDistance);
        Vec3 eye = cam.transform().position();

        // Goes first because it binds its own frame buffer and viewport and uses the shared
        // instance data, all of which are set up again for the camera below.
        ShadowPass(world, cam, sun, q);

        Target* scene = Take(sw, sh, true);
        glBindFramebuffer(GL_FRAMEBUFFER, scene->fbo);
        glViewport(0, 0, sw, sh);
        // The previous camera's passes may have left depth writes or the scissor changed, and both
        // would limit the clears below.
        glDepthMask(GL_TRUE);
        glDisable(GL_SCISSOR_TEST);
        const Vec4& bg = cam.backgroundColor;
        glClearColor(bg.x, bg.y, bg.z, 1);
        if (cam.clearFlags == CameraClearFlags::Depth || cam.clearFlags == CameraClearFlags::Nothing) {
            // Start from what earlier cameras drew in this rectangle.
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_BLEND);
            glUseProgram(post.id);
            glUniform1i(post.Loc("uMode"), 0);
            // Selects the part of the output this camera covers. For the right half of a
            // 1280-pixel output, x is 0.5 and the width 0.5.
            glUniform4f(post.Loc("uRect"), float(vx) / float(out.width), float(vy) / float(out.height),
                        float(vw) / float(out.width), float(vh) / float(out.height));
            glBindTexture(GL_TEXTURE_2D, out.color);
            FullScreen();
            glClear(GL_DEPTH_BUFFER_BIT);
        } else {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            if (cam.clearFlags == CameraClearFlags::Skybox) DrawSky(world.settings, cam, viewProj, sun);
        }

        std::vector<Batch> batches;
        // The shadow pass has already drawn from these matrices, so the space can be reused.
        instanceData.clear();
        BuildBatches(
            world, eye, false,
            [&](const Component& c, const Bounds& b) {
                return ((cam.cullingMask >> (c.gameObject().layer() & 31)) & 1u) && frustum.Intersects(b);
            },
            batches);
        UploadInstances();
        // Follows ShadowPass, whose matrix, texel size and on/off flag it sends.
        SetLitFrame(world, cam, viewProj, sun, q);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE); // the sky pass left depth writes off
        glDisable(GL_BLEND);
        // Clockwise triangles count as front faces, the opposite of GL's default, so culling
        // removes the right side.
        glFrontFace(GL_CW);
        // Opaque, then decals over them, then transparent surfaces back to front.
        std::stable_sort(batches.begin(), batches.end(), [](const Batch& a, const Batch& b) {
            int ra = a.material->isTransparent() ? 2 : a.decal ? 1 : 0;
            int rb = b.material->isTransparent() ? 2 : b.decal ? 1 : 0;
            if (ra != rb) return ra < rb;
            // Sorting is per batch, by its nearest instance. Instances within one transparent
            // batch are drawn in the order they were collected.
            if (ra == 2) return a.distance > b.distance;
            // Equal ranks compare as equal, and the stable sort then keeps opaque batches in the
            // order BuildBatches gave them.
            return false;
        });
        bool blending = false;
        for (const Batch& b : batches) {
            bool blend = b.decal || b.material->isTransparent();
            // State changes only where the kind of batch changes. The flag starts false to match
            // the blending and depth settings made just before the loop.
            if (blend != blending) {
                blending = blend;
                if (blend) {
                    glEnable(GL_BLEND);
                    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                    // Blended surfaces still test depth but do not write it, so they cannot hide
                    // others drawn after them.
                    glDepthMask(GL_FALSE);
                } else {
                    glDisable(GL_BLEND);
                    glDepthMask(GL_TRUE);
                }
            }
            if (b.decal) {
                glEnable(GL_POLYGON_OFFSET_FILL);
                // Pulls the decal slightly towards the viewer in depth, so it wins against the
                // surface it lies on instead of flickering with it.
                glPolygonOffset(-1.0f, -4.0f);
            }
            if (b.material->doubleSided || b.decal)
                glDisable(GL_CULL_FACE);
            else
                glEnable(GL_CULL_FACE);
            SetMaterial(*b.material, b.receiveShadows);
            DrawBatch(b);
            stats.instances += b.count;
            // Three indices make a triangle, counted once per instance: 36 indices drawn 10 times
            // add 120. Shadow casters are not included.
            stats.triangles += int(b.sub.indexCount / 3) * b.count;
            if (b.decal) glDisable(GL_POLYGON_OFFSET_FILL);
        }
        glDisable(GL_CULL_FACE);
        // Comes after all surfaces, so the depth they wrote hides particles behind them.
        DrawParticles(world, cam, viewProj, frustum);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);

        // Either a target from the effect chain or `scene` itself. Both are given back at the end,
        // and giving the same one twice does no harm.
        Target* result = Effects(cam, scene, q);
        // Composite into the output rectangle (scaled up when the render scale is below 1).
        glBindFramebuffer(GL_FRAMEBUFFER, out.fbo);
        glViewport(vx, vy, vw, vh);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glUseProgram(post.id);
        glUniform1i(post.Loc("uMode"), 0);
        glUniform4f(post.Loc("uRect"), 0, 0, 1, 1);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, result->color);
        FullScreen();
        Give(result);
        Give(scene);
    }

    void DrawOverlay(Target& out) {
        if (!overlay || overlay->quads.empty()) return;
        glBindFramebuffer(GL_FRAMEBUFFER, out.fbo);
        glViewport(0, 0, out.width, out.height);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        // Colour blends as usual, while alpha adds up coverage. A half-transparent quad over an
        // opaque pixel leaves alpha at 0.5 + 0.5 = 1; the ordinary factors would leave 0.75.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(sprite.id);
        // Pixels, origin top left, y down.
        Mat4 ortho = Mat4::Orthographic(0, float(out.width), float(out.height), 0, -1, 1);
        glUniformMatrix4fv(sprite.Loc("uViewProj"), 1, GL_FALSE, ortho.Data());
        sprites.clear();
        for (const Quad2D& q : overlay->quads) {
            // Image rows run top to bottom and v grows downwards, as on screen.
            float v0 = 1 - q.v0, v1 = 1 - q.v1;
            const Vec4& c = q.color;
            sprites.push_back({q.x0, q.y0, 0, q.u0, v0, c.x, c.y, c.z, c.w});
            sprites.push_back({q.x1, q.y0, 0, q.u1, v0, c.x, c.y, c.z, c.w});
            sprites.push_back({q.x1, q.y1, 0, q.u1, v1, c.x, c.y, c.z, c.w});
            sprites.push_back({q.x0, q.y1, 0, q.u0, v1, c.x, c.y, c.z, c.w});
        }
        // All quads go up in one buffer, and the loop below draws ranges of it.
        UploadSprites();
        const auto& quads = overlay->quads;
        size_t i = 0;
        while (i < quads.size()) {
            size_t j = i + 1;
            auto sameState = [&](const Quad2D& a, const Quad2D& b) {
                return a.image == b.image && a.clipX0 == b.clipX0 && a.clipY0 == b.clipY0 &&
                       a.clipX1 == b.clipX1 && a.clipY1 == b.clipY1;
            };
            while (j < quads.size() && sameState(quads[i], quads[j])) ++j;
            const Quad2D& q = quads[i];
            // A clip rectangle whose end lies before its start means no clipping.
            if (q.clipX1 >= q.clipX0 && q.clipY1 >= q.clipY0) {
                glEnable(GL_SCISSOR_TEST);
                // Scissor rectangles count from the bottom, so y is measured from the clip's lower
                // edge. In a 720-pixel output, a clip from 100 to 200 starts at 520 and is 100
                // high.
                int x = int(std::floor(q.clipX0)), y = int(std::floor(float(out.height) - q.clipY1));
                glScissor(x, y, std::max(0, int(std::ceil(q.clipX1 - q.clipX0))),
                          std::max(0, int(std::ceil(q.clipY1 - q.clipY0))));
            } else {
                glDisable(GL_SCISSOR_TEST);
            }
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, TextureFor(q.image, FilterMode::Bilinear, WrapMode::Clamp, false));
            DrawSprites(i, j - i);
            i = j;
        }
        // Clears would also be limited by a scissor left on.
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
    }

    void DrawFrame(Scene& scene) {
        if (!ready) return;
        // Advanced before any resource is looked up, so everything used in this frame carries its
        // number.
        ++frame;
        stats = RenderStats{};
        RenderWorld& world = RenderWorld::Of(scene);
        // Does nothing if the scene's render slot already ran the pass for this frame; a direct
        // call to DrawFrame may come without it.
        world.UpdateVisibility();
        const QualitySettings* qs = runtime->FindService<QualitySettings>();
        // A copy, with defaults when the service was never added, so all cameras of the frame see
        // the same settings.
        QualitySettings q = qs ? *qs : QualitySettings{};
        // Rebuilt only on the first frame or after the output size changed.
        if (output.width != outWidth || output.height != outHeight || !output.fbo)
            MakeTarget(output, outWidth, outHeight, false, false);
        glBindFramebuffer(GL_FRAMEBUFFER, output.fbo);
        glViewport(0, 0, output.width, output.height);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);

        for (Camera* cam : world.CamerasInDrawOrder()) {
            if (cam->targetTexture) {
                // Drawn at the texture's size and read back into its image for the UI to show.
                auto& tex = cam->targetTexture;
                int w = std::max(1, tex->width()), h = std::max(1, tex->height());
                // No depth is needed here, since DrawCamera draws into its own target and only
                // composites the finished picture into this one.
                Target* t = Take(w, h, false);
                glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
                glClear(GL_COLOR_BUFFER_BIT);
                DrawCamera(world, *cam, *t, 0, 0, w, h, q);
                Image img(w, h);
                ReadTarget(*t, img);
                // The higher version tells TextureFor to upload the new picture.
                img.version = tex->image.version + 1;
                tex->image = std::move(img);
                Give(t);
                continue;
            }
            // The rectangle has its origin at the bottom left, as GL viewports do, so y needs no
            // flip.
            int vx = int(std::lround(Clamp01(cam->rect.x) * float(output.width)));
            int vy = int(std::lround(Clamp01(cam->rect.y) * float(output.height)));
            int vw = int(std::lround(Clamp01(cam->rect.width) * float(output.width)));
            int vh = int(std::lround(Clamp01(cam->rect.height) * float(output.height)));
            // Cuts off what would stick out. With x 0.5 and width 0.75 on a 1280-pixel output, 960
            // pixels from 640 become 640.
            vw = std::min(vw, output.width - vx);
            vh = std::min(vh, output.height - vy);
            if (vw <= 0 || vh <= 0) continue;
            DrawCamera(world, *cam, output, vx, vy, vw, vh, q);
        }
        // Drawn after all cameras and at full output size, so the overlay lies on top and is not
        // affected by the render scale.
        DrawOverlay(output);
        TrimPool();
        if (frame % 60 == 0) Evict();
        glBindVertexArray(0);
        hasFrame = true;
    }

    void ReadTarget(const Target& t, Image& out) {
        glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        // Reading pixels makes the CPU wait until the GPU has finished drawing the target, so each
        // read costs frame time.
        std::vector<uint8_t> raw(size_t(t.width) * size_t(t.height) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, t.width, t.height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        Image img(t.width, t.height);
        size_t row = size_t(t.width) * 4;
        // GL returns the bottom row first while images keep the top row first. With 720 rows,
        // image row 0 is taken from row 719.
        for (int y = 0; y < t.height; ++y)
            std::memcpy(&img.rgba[size_t(y) * row], &raw[size_t(t.height - 1 - y) * row], row);
        // Continues from the old image's version, so a texture made from the earlier contents is
        // replaced.
        img.version = out.version + 1;
        out = std::move(img);
    }

    void Present() {
        // Without a present target the frame stays in `output`, where ReadPixels can fetch it.
        if (presentTarget < 0 || !output.fbo) return;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, output.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(presentTarget));
        glBlitFramebuffer(0, 0, output.width, output.height, 0, 0, outWidth, outHeight, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        // Undoes the separate read and draw bindings.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
};

// Creates no GL objects of its own; Init does that once a context is current.
Renderer::Renderer(Runtime& runtime) : impl_(std::make_unique<Impl>(runtime)) {}
Renderer::~Renderer() = default;

bool Renderer::Init(std::string* error) { return impl_->Init(error); }
bool Renderer::ready() const { return impl_->ready; }

void Renderer::Render(float) {
    Scene* s = impl_->runtime->activeScene();
    // Without a scene or a successful Init nothing is drawn or copied, and the statistics keep
    // their last values.
    if (!s || !impl_->ready) return;
    impl_->DrawFrame(*s);
    impl_->Present();
}

void Renderer::SetOutputSize(int width, int height) {
    // Only stored here. The output target is rebuilt at the start of the next DrawFrame, so a
    // resize does not touch the picture already drawn.
    impl_->outWidth = std::clamp(width, 1, 16384);
    impl_->outHeight = std::clamp(height, 1, 16384);
}

void Renderer::SetPresentTarget(int framebuffer) { impl_->presentTarget = framebuffer; }
void Renderer::SetOverlay(const DrawList2D* overlay) { impl_->overlay = overlay; }
// Draws without copying to the present target, which Render does as a second step.
void Renderer::DrawFrame(Scene& scene) { impl_->DrawFrame(scene); }

bool Renderer::ReadPixels(Image& out) {
    // False until a first frame has been drawn. `out` is left unchanged in that case.
    if (!impl_->ready || !impl_->hasFrame) return false;
    impl_->ReadTarget(impl_->output, out);
    return true;
}

// Counters of the latest frame, reset when the next one starts.
const RenderStats& Renderer::stats() const { return impl_->stats; }

} // namespace nagar
