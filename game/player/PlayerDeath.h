#pragma once
// The player's death: slow motion, a bloody skin, the darkening and greying of the screen, the
// death screen, then the reload of the world scene, which is the respawn. Everything that
// reacts to a dead player (the dropped gun, the cameras) reads `died`.

#include "engine/scene/Component.h"

#include <memory>
#include <vector>

namespace nagar {

class AudioSource;
class BlurEffect;
class GrayscaleEffect;
class Material;
class SceneObject;
struct Texture;
namespace ui {
class Image;
}

class PlayerDeath : public Component {
public:
    // The world scene: what a death reloads.
    static constexpr int kRespawnBuildIndex = 2;
    // Time slows to this from death until the reload.
    static constexpr float kDeathTimeScale = 0.1f;

    Ref<GrayscaleEffect> grayScale; // on the main camera, found at start-up
    Ref<BlurEffect> blur;           // on the main camera, found at start-up
    Ref<AudioSource> sound;         // the death sting
    Ref<SceneObject> wasted;        // the death screen
    Ref<ui::Image> vigg, vigg1, green;
    float vignetteInt = 0.0f; // alpha vigg eases toward
    bool died = false;
    bool dieOnce = false;
    // One texture of each per skin material, in the same order; the shorter list rules.
    std::vector<std::shared_ptr<Texture>> normalTextures, bloodyTextures;
    std::vector<std::shared_ptr<Material>> skinMaterials;

    void Start() override;
    void PhysicsStep() override;

    // Called every step the character is dead; only the first call acts.
    void GetKilled();
    Sequence DeathSequence();

private:
    void Skins(const std::vector<std::shared_ptr<Texture>>& textures);
    void Reload();
};

} // namespace nagar
