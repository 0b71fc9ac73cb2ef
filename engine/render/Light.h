#pragma once
// Lights. The sun (the scene's sun light, else the brightest enabled directional light)
// casts the one shadow map; point and spot lights light what is near them.

#include "engine/base/Vec.h"
#include "engine/scene/Component.h"

#include <cstdint>

namespace nagar {

enum class LightType { Directional, Point, Spot };
enum class LightShadows { None, Hard, Soft };

class Light : public Component {
public:
    LightType type = LightType::Directional;
    Vec4 color{1, 1, 1, 1};
    float intensity = 1.0f;
    float range = 10.0f;     // point and spot: metres to where the light fades out
    float spotAngle = 30.0f; // spot: full cone angle, degrees
    LightShadows shadows = LightShadows::None;
    float shadowStrength = 1.0f; // 0 no darkening .. 1 full
    float shadowBias = 0.05f;    // metres along the light, against acne
    uint32_t cullingMask = 0xFFFFFFFFu;

    Light() = default;
    explicit Light(LightType t) : type(t) {}

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderWorld;
    int slot_ = -1;
};

} // namespace nagar
