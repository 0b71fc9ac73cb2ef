#pragma once
// Surface look: base colour and texture, an emission ("_Illum") texture and colour, and how
// the surface blends. Materials are shared by reference; MeshRenderer::material() makes a
// renderer its own copy before it is edited (skins that turn bloody, one lamp that flickers).

#include "Texture.h"

#include "engine/base/Vec.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace nagar {

enum class RenderMode {
    Opaque,
    Cutout,      // alpha below alphaCutoff is discarded; still casts shadows
    Transparent, // blended over what is behind, drawn after opaque surfaces, no shadow
};

class Material {
public:
    std::string name;
    Vec4 color{1, 1, 1, 1};
    std::shared_ptr<Texture> mainTexture;
    Vec2 textureScale{1, 1};
    Vec2 textureOffset{0, 0};
    // Light the surface gives off regardless of the scene's lights: emissionColor times the
    // illumination texture (white when there is none).
    Vec4 emissionColor{0, 0, 0, 1};
    std::shared_ptr<Texture> illumTexture;
    RenderMode renderMode = RenderMode::Opaque;
    float alphaCutoff = 0.5f;
    float specular = 0.1f;   // strength of the sun's highlight, 0..1
    float smoothness = 0.3f; // 0 broad highlight .. 1 tight
    bool unlit = false;      // colour and texture only: signs, screens, effects
    bool doubleSided = false;

    Material() = default;
    explicit Material(std::string n, const Vec4& c = {1, 1, 1, 1}) : name(std::move(n)), color(c) {}

    // Named slots: "_MainTex" and "_Illum" (also "_EmissionMap"); other names are kept for
    // image-effect materials. An unknown name reads empty.
    void SetTexture(std::string_view slot, std::shared_ptr<Texture> texture);
    std::shared_ptr<Texture> GetTexture(std::string_view slot) const;
    // "_Color" and "_EmissionColor" map to the fields; other names are kept as named values.
    void SetColor(std::string_view property, const Vec4& value);
    Vec4 GetColor(std::string_view property) const;
    void SetFloat(std::string_view property, float value);
    // `fallback` when the property was never set.
    float GetFloat(std::string_view property, float fallback = 0.0f) const;
    bool HasProperty(std::string_view property) const;

    bool isTransparent() const { return renderMode == RenderMode::Transparent; }

private:
    std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures_;
    std::map<std::string, Vec4, std::less<>> colors_;
    std::map<std::string, float, std::less<>> floats_;
};

} // namespace nagar
