/*
 * Steps the registered animators and clip players once per Animate call, passing over disabled
 * ones. Callbacks may register more during the loop, so it works by index up to a count taken
 * beforehand.
 */
#include "AnimationSystem.h"

#include "Animator.h"
#include "ClipPlayer.h"

#include <algorithm>

namespace nagar {

namespace {
template <class T> void DropDestroyed(std::vector<Ref<T>>& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const Ref<T>& r) { return !r; }), list.end());
}
} // namespace

void AnimationSystem::Add(Animator& animator) { animators_.emplace_back(animator); }
void AnimationSystem::Add(ClipPlayer& player) { players_.emplace_back(player); }

void AnimationSystem::Animate(float delta) {
    // Something destroyed later, during the loops, leaves an empty reference that the Get() check
    // skips.
    DropDestroyed(animators_);
    DropDestroyed(players_);
    // By index: a callback may wake new animators, which join from the next frame.
    size_t animatorCount = animators_.size();
    for (size_t i = 0; i < animatorCount; ++i)
        if (Animator* a = animators_[i].Get(); a && a->isActiveAndEnabled()) a->Evaluate(delta);
    size_t playerCount = players_.size();
    for (size_t i = 0; i < playerCount; ++i)
        if (ClipPlayer* p = players_[i].Get(); p && p->isActiveAndEnabled()) p->Advance(delta);
}

} // namespace nagar
