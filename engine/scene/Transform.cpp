/*
 * Keeps the local pose as the stored truth and works out the world pose when it is read. Local
 * setters end in Moved, which marks the node and its subtree dirty; the next world reading runs
 * UpdateWorld, which cleans the ancestors first. World setters convert into the parent's space and
 * then use the local ones. The code relies on a clean node having clean ancestors, so a write to a
 * local field must be followed by Moved.
 */
#include "Transform.h"

#include "SceneObject.h"

#include <algorithm>
#include <atomic>

namespace nagar {

namespace {
// Starts at 1 so that 0 can stand for no stamp. Relaxed order is enough because the numbers need
// only be unique; they order no other memory.
std::atomic<uint64_t> gNextPoseStamp{1};
uint64_t NewPoseStamp() { return gNextPoseStamp.fetch_add(1, std::memory_order_relaxed); }
} // namespace

Transform::Transform(SceneObject& owner) : object_(&owner), poseStamp_(NewPoseStamp()) {}

void Transform::MarkDirty() {
    // A dirty node's subtree is already dirty: world poses are recomputed top-down. Its stamp may
    // stay too: poseStamp() cleans the node, so every stamp handed out is followed by a fresh one
    // at the next move.
    if (worldDirty_) return;
    worldDirty_ = true;
    poseStamp_ = NewPoseStamp();
    if (watcher_) watcher_->TransformMoved(*this);
    for (Transform* c : children_) c->MarkDirty();
}

void Transform::SetMoveWatcher(MoveWatcher* watcher) {
    watcher_ = watcher;
    UpdateWorld();
}

uint64_t Transform::poseStamp() const {
    UpdateWorld();
    return poseStamp_;
}

void Transform::UpdateWorld() const {
    if (!worldDirty_) return;
    Mat4 local = Mat4::TRS(localPosition_, localRotation_, localScale_);
    if (parent_) {
        parent_->UpdateWorld();
        world_ = parent_->world_ * local;
        // Rotation is carried as its own product because the matrix has scale mixed in.
        // Renormalising keeps rounding errors from growing down a deep hierarchy.
        worldRotation_ = (parent_->worldRotation_ * localRotation_).Normalized();
        worldPosition_ = world_.GetPosition();
    } else {
        world_ = local;
        worldRotation_ = localRotation_;
        worldPosition_ = localPosition_;
    }
    worldDirty_ = false;
}

void Transform::Moved() {
    // A watcher hears of the first change after a reading; later ones it finds when it reads.
    if (watcher_ && !worldDirty_) watcher_->TransformMoved(*this);
    // Set after the watcher test above, which needs the flag's old value to tell a first change
    // from a later one.
    worldDirty_ = true;
    poseStamp_ = NewPoseStamp();
    for (Transform* c : children_) c->MarkDirty();
}

void Transform::SetLocalPosition(const Vec3& p) {
    localPosition_ = p;
    Moved();
}

void Transform::SetLocalRotation(const Quat& q) {
    localRotation_ = q.Normalized();
    Moved();
}

void Transform::SetLocalScale(const Vec3& s) {
    localScale_ = s;
    Moved();
}

Vec3 Transform::position() const {
    UpdateWorld();
    return worldPosition_;
}

Quat Transform::rotation() const {
    UpdateWorld();
    return worldRotation_;
}

// Multiplies local scales component by component and leaves rotation out: a child turned 90
// degrees about z under a (2, 1, 1) parent still reads (2, 1, 1).
Vec3 Transform::lossyScale() const {
    Vec3 s = localScale_;
    for (const Transform* p = parent_; p; p = p->parent_) s = Vec3::Scale(s, p->localScale_);
    return s;
}

const Mat4& Transform::localToWorldMatrix() const {
    UpdateWorld();
    return world_;
}

void Transform::SetPosition(const Vec3& p) {
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

void Transform::SetRotation(const Quat& q) {
    // World rotation is parent times local, so local is the parent's inverse times world.
    SetLocalRotation(parent_ ? Quat::Inverse(parent_->rotation()) * q : q);
}

void Transform::SetPositionAndRotation(const Vec3& p, const Quat& q) {
    SetPosition(p);
    SetRotation(q);
}

Vec3 Transform::InverseTransformPoint(const Vec3& p) const {
    return worldToLocalMatrix().MultiplyPoint3x4(p);
}

Vec3 Transform::InverseTransformVector(const Vec3& v) const { return worldToLocalMatrix().MultiplyVector(v); }

void Transform::Translate(const Vec3& delta, Space space) {
    SetPosition(position() + (space == Space::Self ? TransformDirection(delta) : delta));
}

void Transform::Rotate(const Vec3& eulerDeg, Space space) {
    Quat r = Quat::Euler(eulerDeg);
    // Multiplying on the right turns about the object's own axes, on the left about the world's.
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * r);
    else
        SetRotation(r * rotation());
}

void Transform::Rotate(const Vec3& axis, float deg, Space space) {
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * Quat::AngleAxis(deg, axis));
    else
        SetRotation(Quat::AngleAxis(deg, axis) * rotation());
}

void Transform::RotateAround(const Vec3& point, const Vec3& axis, float deg) {
    Quat r = Quat::AngleAxis(deg, axis);
    SetPosition(point + r * (position() - point));
    SetRotation(r * rotation());
}

void Transform::LookAt(const Vec3& worldPoint, const Vec3& worldUp) {
    Vec3 d = worldPoint - position();
    // Closer than about 1e-6 units there is no usable direction, so the rotation stays as it is.
    if (d.SqrMagnitude() < 1e-12f) return;
    SetRotation(Quat::LookRotation(d, worldUp));
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

void Transform::DetachFromParent() {
    if (!parent_) return;
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    parent_ = nullptr;
}

void Transform::SetParent(Transform* newParent, bool keepWorldPose) {
    if (newParent == parent_) return;
    // Refuse cycles and cross-scene parents: either would corrupt the hierarchy.
    if (newParent && (newParent == this || newParent->IsChildOf(*this))) return;
    if (newParent && &newParent->gameObject().scene() != &gameObject().scene()) return;
    // The world pose has to be read while the old parent is still attached. The reading also
    // cleans this node, so the Moved call at the end reaches its watcher.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();
    DetachFromParent();
    parent_ = newParent;
    if (newParent) newParent->children_.push_back(this);
    if (keepWorldPose) {
        if (newParent) {
            localPosition_ = newParent->InverseTransformPoint(wp);
            localRotation_ = (Quat::Inverse(newParent->rotation()) * wr).Normalized();
            Vec3 ps = newParent->lossyScale();
            // A world scale of 6 under a parent scale of 2 becomes 3 locally. An axis the parent
            // scales to 0 can't be divided, so it keeps the world value.
            localScale_ = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                           ps.z != 0 ? ws.z / ps.z : ws.z};
        } else {
            localPosition_ = wp;
            localRotation_ = wr;
            localScale_ = ws;
        }
    }
    Moved();
    gameObject().ParentChanged();
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= int(children_.size())) return nullptr;
    return children_[size_t(index)];
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return gameObject().RootIndex();
    auto& sib = parent_->children_;
    return int(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return; // root order is creation order
    auto& sib = parent_->children_;
    // The index counts positions with this child taken out: moving A to 2 in A, B, C leaves B, C
    // and then gives B, C, A. Larger values clamp to the end, which SetAsLastSibling uses.
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    index = std::clamp(index, 0, int(sib.size()));
    sib.insert(sib.begin() + index, this);
}

// A transform counts as a child of itself here.
bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &ancestor) return true;
    return false;
}

// Takes the first living child that matches each part and never goes back to try a later sibling
// of the same name. An empty path gives null, and a trailing slash is ignored: "Arm/" finds Arm.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->gameObject().name() == part && c->gameObject().IsAlive()) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return cur == this ? nullptr : const_cast<Transform*>(cur);
}

// Tests a child before its subtree. A child that is not alive can't be the result, but its
// descendants are still searched.
Transform* Transform::FindDeep(std::string_view name) const {
    for (Transform* c : children_) {
        if (c->gameObject().name() == name && c->gameObject().IsAlive()) return c;
        if (Transform* t = c->FindDeep(name)) return t;
    }
    return nullptr;
}

} // namespace nagar
