#include "PlayerDeath.h"

#include "PlayerControl.h"
#include "engine/audio/AudioSource.h"
#include "engine/base/Log.h"
#include "engine/base/MathUtil.h"
#include "engine/render/Camera.h"
#include "engine/render/ImageEffects.h"
#include "engine/render/Material.h"
#include "engine/scene/Runtime.h"
#include "engine/ui/Image.h"

#include <algorithm>

namespace nagar {

void PlayerDeath::Start() {
    // A respawned world starts at full speed even if nothing else put it back.
    scene().SetTimeScale(1.0f);
    if (Camera* main = Camera::main(scene())) {
        if (!grayScale) grayScale = Ref<GrayscaleEffect>(main->gameObject().GetComponent<GrayscaleEffect>());
        if (!blur) blur = Ref<BlurEffect>(main->gameObject().GetComponent<BlurEffect>());
    }
    Skins(normalTextures);
}

void PlayerDeath::Skins(const std::vector<std::shared_ptr<Texture>>& textures) {
    const size_t n = std::min(textures.size(), skinMaterials.size());
    for (size_t i = 0; i < n; ++i)
        if (skinMaterials[i]) skinMaterials[i]->mainTexture = textures[i];
}

void PlayerDeath::GetKilled() {
    died = true;
    if (dieOnce) return;
    dieOnce = true;
    // Held until the reload: closing the weapon wheel or a slow-motion toggle must not speed
    // the death up, and the new world starts at full speed.
    scene().runtime().HoldTimeScale(kDeathTimeScale, 1.0f);
    scene().SetTimeScale(kDeathTimeScale);
    scene().runtime().events().Record(time().time, "death", gameObject().name());
    Skins(bloodyTextures);
    StartSequence("DeathSequence", DeathSequence());
}

void PlayerDeath::PhysicsStep() {
    if (!died || !vigg) return;
    vigg->color.w = Lerp(vigg->color.w, vignetteInt, 10.0f * time().delta);
}

Sequence PlayerDeath::DeathSequence() {
    if (sound) sound->Play();
    if (vigg) vigg->enabled = true;
    if (green) green->enabled = true;
    vignetteInt = 0.8f;
    // The follow camera's own lens closes in first; the main view narrows with the grey.
    const PlayerControl* player = GetComponent<PlayerControl>();
    if (player && player->smoothFollowClip)
        if (Transform* first = player->smoothFollowClip->transform().GetChild(0))
            if (Camera* lens = first->gameObject().GetComponent<Camera>()) lens->fieldOfView = 50.0f;
    co_await Wait(0.22);

    if (wasted) wasted->SetActive(true);
    if (vigg1) vigg1->enabled = true;
    if (green) green->enabled = false;
    if (vigg) vigg->enabled = true;
    vignetteInt = 0.5f;
    if (blur) blur->enabled = true;
    if (grayScale) grayScale->enabled = true;
    if (Camera* main = Camera::main(scene())) main->fieldOfView = 35.0f;
    co_await Wait(0.25);

    vignetteInt = 0.8f;
    co_await Wait(0.25);
    co_await Wait(0.25);
    co_await Wait(0.25);
    co_await NextFrame();
    Reload();
}

void PlayerDeath::Reload() {
    Runtime& runtime = scene().runtime();
    if (runtime.scenes().Find(kRespawnBuildIndex)) {
        runtime.LoadScene(kRespawnBuildIndex);
        return;
    }
    // Test and demo scenes have no world scene behind them: start this one again instead.
    if (runtime.scenes().Find(scene().name())) {
        LogWarning("player death: no scene has build index " + std::to_string(kRespawnBuildIndex) +
                   "; reloading '" + scene().name() + "'");
        runtime.LoadScene(scene().name());
        return;
    }
    // Nothing to reload: at least the world runs at full speed again.
    LogWarning("player death: no scene has build index " + std::to_string(kRespawnBuildIndex) + " and '" +
               scene().name() + "' is not registered; nothing reloads");
    runtime.ReleaseTimeScale();
}

} // namespace nagar
