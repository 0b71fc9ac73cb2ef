#pragma once
// Small geometric types shared by cameras, visibility and picking.

#include "Mesh.h"

#include "engine/base/Mat4.h"
#include "engine/base/Vec.h"

namespace nagar {

// Normalised viewport rectangle: 0..1 of the screen, origin bottom left.
struct Rect {
    float x = 0, y = 0, width = 1, height = 1;
};

struct Ray {
    Vec3 origin;
    Vec3 direction; // unit length
    Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Points p with Dot(normal, p) + distance >= 0 are on the inner side.
struct Plane {
    Vec3 normal{0, 1, 0};
    float distance = 0;
    float GetDistanceToPoint(const Vec3& p) const { return Vec3::Dot(normal, p) + distance; }
};

struct Frustum {
    Plane planes[6]; // left, right, bottom, top, near, far; normals point inwards

    // From a view-projection matrix with GL clip depth (-w..w).
    static Frustum FromMatrix(const Mat4& viewProjection);
    bool Contains(const Vec3& p) const;
    // Conservative: true when the box may touch the frustum.
    bool Intersects(const Bounds& box) const;
};

} // namespace nagar
