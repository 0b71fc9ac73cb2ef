#pragma once
// Position, rotation and scale of a scene object, relative to its parent, and the ordered
// hierarchy of children (child order is part of the scene data: code finds parts by index).

#include "engine/base/Mat4.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace nagar {

class SceneObject;
struct Lifetime;

enum class Space { Self, World };

class Transform {
public:
    explicit Transform(SceneObject& owner);
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    SceneObject& gameObject() const { return *object_; }
    Lifetime* LifetimeToken() const;

    // Local pose.
    const Vec3& localPosition() const { return localPosition_; }
    const Quat& localRotation() const { return localRotation_; }
    const Vec3& localScale() const { return localScale_; }
    void SetLocalPosition(const Vec3& p);
    // Renormalised: rotations written piecewise stay valid.
    void SetLocalRotation(const Quat& q);
    void SetLocalScale(const Vec3& s);
    Vec3 localEulerAngles() const { return localRotation_.EulerAngles(); }
    void SetLocalEulerAngles(const Vec3& e) { SetLocalRotation(Quat::Euler(e)); }

    // World pose.
    Vec3 position() const;
    Quat rotation() const;
    Vec3 lossyScale() const;
    void SetPosition(const Vec3& p);
    void SetRotation(const Quat& q);
    void SetPositionAndRotation(const Vec3& p, const Quat& q);
    Vec3 eulerAngles() const { return rotation().EulerAngles(); }
    void SetEulerAngles(const Vec3& e) { SetRotation(Quat::Euler(e)); }

    Vec3 forward() const { return rotation() * Vec3::Forward(); }
    Vec3 right() const { return rotation() * Vec3::Right(); }
    Vec3 up() const { return rotation() * Vec3::Up(); }
    void SetForward(const Vec3& f) { SetRotation(Quat::LookRotation(f)); }

    const Mat4& localToWorldMatrix() const;
    // Differs from any earlier reading once the world pose may have changed since (a move of this
    // transform or an ancestor, a reparent), so a world pose cached with it is current while it is
    // equal. Never 0, and no two transforms share one.
    uint64_t poseStamp() const;

    // Hears when a transform's world pose may have changed (a move of it or an ancestor, a
    // reparent), so a service can keep a list of what moved instead of checking all it follows.
    // It is called once per change after a reading of the pose: whoever it tells must read the
    // pose (or poseStamp) before it can hear of the next one.
    class MoveWatcher {
    public:
        virtual void TransformMoved(Transform& moved) = 0;

    protected:
        ~MoveWatcher() = default;
    };
    // One watcher per transform; nullptr stops watching. Reads the pose, so the next change is heard.
    void SetMoveWatcher(MoveWatcher* watcher);
    MoveWatcher* moveWatcher() const { return watcher_; }
    Mat4 worldToLocalMatrix() const { return localToWorldMatrix().Inverse(); }

    Vec3 TransformPoint(const Vec3& p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
    Vec3 InverseTransformPoint(const Vec3& p) const;
    // Directions ignore scale; vectors are scaled.
    Vec3 TransformDirection(const Vec3& d) const { return rotation() * d; }
    Vec3 InverseTransformDirection(const Vec3& d) const { return Quat::Inverse(rotation()) * d; }
    Vec3 TransformVector(const Vec3& v) const { return localToWorldMatrix().MultiplyVector(v); }
    Vec3 InverseTransformVector(const Vec3& v) const;

    void Translate(const Vec3& delta, Space space = Space::Self);
    void Rotate(const Vec3& eulerDeg, Space space = Space::Self);
    void Rotate(const Vec3& axis, float deg, Space space = Space::Self);
    void RotateAround(const Vec3& point, const Vec3& axis, float deg);
    void LookAt(const Vec3& worldPoint, const Vec3& worldUp = Vec3::Up());

    // Hierarchy.
    Transform* parent() const { return parent_; }
    Transform& root();
    // keepWorldPose keeps the world pose and recomputes the local one.
    void SetParent(Transform* newParent, bool keepWorldPose = true);
    int childCount() const { return int(children_.size()); }
    // Bounds-checked: nullptr for an index outside 0..childCount-1.
    Transform* GetChild(int index) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(int(1u << 30)); }
    bool IsChildOf(const Transform& ancestor) const;
    // Direct child by name, or a '/'-separated path of names below this transform.
    Transform* Find(std::string_view path) const;
    // Depth-first search of the whole subtree (this excluded) for a name.
    Transform* FindDeep(std::string_view name) const;
    const std::vector<Transform*>& children() const { return children_; }

private:
    friend class SceneObject;
    friend class Scene;

    void MarkDirty();
    void Moved();
    void UpdateWorld() const;
    void DetachFromParent();

    SceneObject* object_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;

    Vec3 localPosition_;
    Quat localRotation_;
    Vec3 localScale_ = Vec3::One();

    uint64_t poseStamp_;
    MoveWatcher* watcher_ = nullptr;
    mutable bool worldDirty_ = true;
    mutable Mat4 world_;
    mutable Vec3 worldPosition_;
    mutable Quat worldRotation_;
};

} // namespace nagar
