#include "PlayerHealth.h"

#include "PlayerControl.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "game/core/Easing.h"

#include <algorithm>

namespace nagar {

void PlayerHealth::Start() { player = Ref<PlayerControl>(GetComponent<PlayerControl>()); }

void PlayerHealth::PhysicsStep() {
    if (!player) return;
    const float dt = time().delta;
    const int health = player->playerHealth;
    if (healthBar) healthBar->SetValue(float(health));

    const bool low = health < kLowHealth;
    if (healthBarBG)
        healthBarBG->color = Vec4::Lerp(healthBarBG->color, low ? darkRedCol : darkGreenCol, 3.0f * dt);
    if (healthBarFill)
        healthBarFill->color = Vec4::Lerp(healthBarFill->color, low ? redCol : greenCol, 3.0f * dt);

    if (health >= 100 || player->died) {
        healthRegeneration = false;
        invokeRegeneration = false;
        CancelInvoke("HealthRegen");
        return;
    }
    healthRegeneration = true;
    // Being hit leaves a scheduled tick where it is: regeneration goes on through a fight.
    if (!invokeRegeneration) {
        Invoke("HealthRegen", float(RandomWhole(scene().random(), 8, 14)), [this] { HealthRegen(); });
        invokeRegeneration = true;
    }
}

void PlayerHealth::HealthRegen() {
    invokeRegeneration = false;
    // A death between the schedule and the tick brings nobody back.
    if (!player || player->died) return;
    // At most 100 at once: the clamp comes a frame later, and nothing should see more till then.
    player->playerHealth = std::min(100, player->playerHealth + RandomWhole(scene().random(), 3, 9));
}

} // namespace nagar
