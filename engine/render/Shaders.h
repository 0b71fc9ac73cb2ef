/*
 * Holds the GLSL for meshes, the sun's shadow map, the sky, image passes and sprites as string
 * constants. A vertex and a fragment stage link through outputs and inputs of the same name and
 * type, such as vUv, so both sides must change together. The mesh and shadow vertex stages read
 * position at location 0 and the model columns at 3 to 6, which lets one vertex layout feed both
 * passes. The full-screen stage reads no attributes and supplies vUv to the sky and image stages
 * alike.
 */
#pragma once
// GLSL shared by desktop GL 3.3 core and GLES 3.0: each source is compiled after a version
// prefix chosen at run time ("#version 330 core" or "#version 300 es" with precisions).
// Internal to the renderer.

namespace nagar::shaders {

// Meshes: instanced model and normal matrices in attributes 3..9.
inline const char* kLitVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
layout(location = 7) in vec3 aNormal0;
layout(location = 8) in vec3 aNormal1;
layout(location = 9) in vec3 aNormal2;
uniform mat4 uViewProj;
uniform vec4 uTexScaleOffset;
out vec3 vWorldPos;
out vec3 vNormal;
out vec2 vUv;
void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    vWorldPos = world.xyz;
    vNormal = mat3(aNormal0, aNormal1, aNormal2) * aNormal;
    vUv = aUv * uTexScaleOffset.xy + uTexScaleOffset.zw;
    gl_Position = uViewProj * world;
}
)";

// Cut-out texels are discarded first, then light is summed and fog mixed in last, leaving alpha
// alone. Shadow() lines up only if uLightViewProj is the matrix the shadow map was drawn with;
// points outside the map count as lit. With distance 100, strength 0.8 and a fully shadowed point
// at 95, fade is 0.5 and the result 0.6. A light of range 10 at 5 units falls to (1 - 0.25)
// squared, 0.5625. The -2 for point lights lies below any real cosine, so the -1.5 test skips the
// cone. Linear fog from 10 to 50 keeps 0.75 of the colour at 20.
inline const char* kLitFragment = R"(
in vec3 vWorldPos;
in vec3 vNormal;
in vec2 vUv;
out vec4 fragColor;
uniform sampler2D uMainTex;
uniform sampler2D uIllumTex;
uniform highp sampler2DShadow uShadowMap;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform int uUnlit;
uniform float uCutoff;
uniform float uSpecular;
uniform float uSmoothness;
uniform vec3 uCameraPos;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform int uShadowOn;
uniform int uReceiveShadows;
uniform int uShadowSoft;
uniform float uShadowStrength;
uniform float uShadowDistance;
uniform float uNormalBias;
uniform vec2 uShadowTexel;
uniform mat4 uLightViewProj;
uniform vec3 uAmbSky;
uniform vec3 uAmbEquator;
uniform vec3 uAmbGround;
uniform int uFogMode;
uniform vec3 uFogColor;
uniform vec3 uFogParams; // density, start, end
uniform int uLightCount;
uniform vec4 uLightPos[8];   // xyz, range
uniform vec4 uLightColor[8]; // rgb * intensity
uniform vec4 uLightSpot[8];  // direction, cosine of the half angle (-2 for point lights)

float Shadow(vec3 p, vec3 n, float dist) {
    if (uShadowOn == 0 || uReceiveShadows == 0 || dist > uShadowDistance) return 1.0;
    vec4 lp = uLightViewProj * vec4(p + n * uNormalBias, 1.0);
    vec3 sc = lp.xyz / lp.w * 0.5 + 0.5;
    if (sc.x < 0.0 || sc.x > 1.0 || sc.y < 0.0 || sc.y > 1.0 || sc.z > 1.0) return 1.0;
    float s = 0.0;
    if (uShadowSoft == 1) {
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x)
                s += texture(uShadowMap, vec3(sc.xy + vec2(float(x), float(y)) * uShadowTexel * 1.25, sc.z));
        s /= 9.0;
    } else {
        s = texture(uShadowMap, sc);
    }
    // Fade out over the last tenth of the shadow distance instead of a hard edge.
    float fade = clamp((uShadowDistance - dist) / (0.1 * uShadowDistance), 0.0, 1.0);
    return mix(1.0, 1.0 - uShadowStrength * (1.0 - s), fade);
}

void main() {
    vec4 base = texture(uMainTex, vUv) * uColor;
    if (base.a < uCutoff) discard;
    vec3 emission = texture(uIllumTex, vUv).rgb * uEmission;
    vec3 color;
    float dist = length(uCameraPos - vWorldPos);
    if (uUnlit == 1) {
        color = base.rgb + emission;
    } else {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        vec3 amb = n.y >= 0.0 ? mix(uAmbEquator, uAmbSky, n.y) : mix(uAmbEquator, uAmbGround, -n.y);
        vec3 l = -uSunDir;
        float ndl = max(dot(n, l), 0.0);
        float sh = ndl > 0.0 ? Shadow(vWorldPos, n, dist) : 1.0;
        vec3 v = normalize(uCameraPos - vWorldPos);
        vec3 h = normalize(l + v);
        float shine = ndl > 0.0 ? pow(max(dot(n, h), 0.0), mix(8.0, 128.0, uSmoothness)) * uSpecular : 0.0;
        vec3 diffuse = amb + uSunColor * ndl * sh;
        vec3 highlight = uSunColor * shine * sh;
        for (int i = 0; i < 8; ++i) {
            if (i >= uLightCount) break;
            vec3 d = uLightPos[i].xyz - vWorldPos;
            float r = max(uLightPos[i].w, 0.001);
            float len = length(d);
            vec3 ld = d / max(len, 0.0001);
            float fall = clamp(1.0 - (len * len) / (r * r), 0.0, 1.0);
            fall *= fall;
            if (uLightSpot[i].w > -1.5) {
                float c = dot(-ld, uLightSpot[i].xyz);
                fall *= smoothstep(uLightSpot[i].w, mix(uLightSpot[i].w, 1.0, 0.2), c);
            }
            diffuse += uLightColor[i].rgb * max(dot(n, ld), 0.0) * fall;
        }
        color = base.rgb * diffuse + highlight + emission;
    }
    if (uFogMode != 0) {
        float f;
        if (uFogMode == 1) f = clamp((uFogParams.z - dist) / max(uFogParams.z - uFogParams.y, 0.001), 0.0, 1.0);
        else if (uFogMode == 2) f = exp(-uFogParams.x * dist);
        else f = exp(-(uFogParams.x * dist) * (uFogParams.x * dist));
        color = mix(uFogColor, color, f);
    }
    fragColor = vec4(color, base.a);
}
)";

// Transforms vertices by the same per-instance model matrix as the lit pass, so the depths stored
// here match the surfaces later compared with them. Normals and texture coordinates are not read,
// and with no alpha test in this pair a triangle casts its full outline whatever its texture
// holds.
inline const char* kShadowVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
uniform mat4 uViewProj;
void main() {
    gl_Position = uViewProj * mat4(aModel0, aModel1, aModel2, aModel3) * vec4(aPosition, 1.0);
}
)";

// The useful result is the depth that rasterization writes; the lit shader compares against it
// through a sampler2DShadow. The colour is a constant and carries no information.
inline const char* kShadowFragment = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// A triangle that covers the screen, from gl_VertexID alone.
inline const char* kFullScreenVertex = R"(
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 1.0, 1.0);
}
)";

// Unprojects each pixel at the far plane (clip z of 1) and subtracts the camera position to get a
// view direction. uExponent must be above 0, since pow(0, 0) is undefined at the horizon. Below it
// the ground colour comes in fast: y of -0.0625 gives sqrt(0.25), half ground, and -0.25 gives all
// of it. A positive uSunSize keeps the two smoothstep edges distinct and in rising order. Stars
// hash cells of direction, so they stay fixed as the camera turns; uStars of 1 lights about 1 cell
// in 250. Fog tints the horizon by up to 60 percent.
inline const char* kSkyFragment = R"(
in vec2 vUv;
out vec4 fragColor;
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform float uExponent;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform float uSunSize;
uniform float uStars;
uniform int uFogMode;
uniform vec3 uFogColor;
float Hash(vec3 p) { return fract(sin(dot(p, vec3(12.9898, 78.233, 37.719))) * 43758.5453); }
void main() {
    vec4 far = uInvViewProj * vec4(vUv * 2.0 - 1.0, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uCameraPos);
    vec3 c;
    if (dir.y >= 0.0) c = mix(uHorizon, uZenith, pow(dir.y, uExponent));
    else c = mix(uHorizon, uGround, pow(min(-dir.y * 4.0, 1.0), 0.5));
    float towardSun = dot(dir, -uSunDir);
    if (uSunSize > 0.0) {
        float disc = smoothstep(cos(uSunSize), cos(uSunSize * 0.85), towardSun);
        float glow = pow(max(towardSun, 0.0), 48.0) * 0.35;
        c += uSunColor * (disc + glow) * step(0.0, dir.y + 0.02);
    }
    if (uStars > 0.0 && dir.y > 0.0) {
        vec3 cell = floor(dir * 300.0);
        float h = Hash(cell);
        c += vec3(step(1.0 - 0.004 * uStars, h) * dir.y);
    }
    if (uFogMode != 0) c = mix(c, uFogColor, pow(1.0 - abs(dir.y), 8.0) * 0.6);
    fragColor = vec4(c, 1.0);
}
)";

// Image passes. uMode: 0 copy, 1 grayscale, 2 box blur, 3 bright pass, 4 add bloom.
inline const char* kPostFragment = R"(
in vec2 vUv;
out vec4 fragColor;
uniform sampler2D uSource;
uniform sampler2D uExtra;
uniform int uMode;
uniform float uAmount;
uniform vec2 uTexel;
uniform vec4 uRect; // source sub-rectangle: offset, scale
void main() {
    vec2 uv = uRect.xy + vUv * uRect.zw;
    vec4 c = texture(uSource, uv);
    if (uMode == 1) {
        float g = dot(c.rgb, vec3(0.299, 0.587, 0.114));
        c.rgb = mix(c.rgb, vec3(g), uAmount);
    } else if (uMode == 2) {
        vec4 s = vec4(0.0);
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x) s += texture(uSource, uv + vec2(float(x), float(y)) * uTexel);
        c = s / 9.0;
    } else if (uMode == 3) {
        float b = max(c.r, max(c.g, c.b));
        c.rgb *= max(b - uAmount, 0.0) / max(b, 0.0001);
    } else if (uMode == 4) {
        c.rgb += texture(uExtra, vUv).rgb * uAmount;
    }
    fragColor = vec4(c.rgb, 1.0);
}
)";

// Camera-facing particles and UI quads: position, texture coordinate and colour per vertex.
inline const char* kSpriteVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

// Multiplies texel and vertex colour, alpha included, so a texel alpha of 0.5 under a vertex alpha
// of 0.5 comes out as 0.25. No light, fog or cutoff applies, and how the result blends is left to
// the GL state.
inline const char* kSpriteFragment = R"(
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
uniform sampler2D uMainTex;
void main() { fragColor = texture(uMainTex, vUv) * vColor; }
)";

} // namespace nagar::shaders
