#include "RenderTypes.h"

#include <cmath>

namespace nagar {

Frustum Frustum::FromMatrix(const Mat4& vp) {
    // Gribb and Hartmann: each plane is the last row of the matrix plus or minus another row.
    auto row = [&](int r) { return Vec4{vp.m[0][r], vp.m[1][r], vp.m[2][r], vp.m[3][r]}; };
    Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    const Vec4 raw[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    Frustum f;
    for (int i = 0; i < 6; ++i) {
        Vec3 n = raw[i].Xyz();
        float len = n.Magnitude();
        if (len < 1e-12f) len = 1;
        f.planes[i] = {n / len, raw[i].w / len};
    }
    return f;
}

bool Frustum::Contains(const Vec3& p) const {
    for (const Plane& pl : planes)
        if (pl.GetDistanceToPoint(p) < 0) return false;
    return true;
}

bool Frustum::Intersects(const Bounds& box) const {
    for (const Plane& pl : planes) {
        // Distance of the box corner farthest along the plane's normal.
        float reach = std::fabs(pl.normal.x) * box.extents.x + std::fabs(pl.normal.y) * box.extents.y +
                      std::fabs(pl.normal.z) * box.extents.z;
        if (pl.GetDistanceToPoint(box.center) + reach < 0) return false;
    }
    return true;
}

} // namespace nagar
