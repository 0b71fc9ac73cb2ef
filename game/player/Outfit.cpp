/*
 * HelmetPlayer copies `handsOnHandle` to the helmet every physics step; Clothes hides the outfits
 * after the first, then each Change() swaps one for the next.
 */
#include "Outfit.h"

#include "PlayerControl.h"

namespace nagar {

void HelmetPlayer::Start() {
    if (!player) player = Ref<PlayerControl>(GetComponent<PlayerControl>());
}

void HelmetPlayer::PhysicsStep() {
    if (helemet && player) helemet->SetActive(player->handsOnHandle);
}

void Clothes::Start() {
    for (size_t i = 1; i < objectsToChange.size(); ++i)
        if (objectsToChange[i]) objectsToChange[i]->SetActive(false);
}

void Clothes::Change() {
    if (objectsToChange.empty()) return; // nothing to cycle
    const int n = int(objectsToChange.size());
    // Folds any index into 0..n-1: with n = 3, -1 becomes 2 and 7 becomes 1.
    currentIndex = ((currentIndex % n) + n) % n;
    if (objectsToChange[size_t(currentIndex)]) objectsToChange[size_t(currentIndex)]->SetActive(false);
    currentIndex = (currentIndex + 1) % n;
    // An empty slot still takes its turn, showing nothing.
    if (objectsToChange[size_t(currentIndex)]) objectsToChange[size_t(currentIndex)]->SetActive(true);
}

} // namespace nagar
