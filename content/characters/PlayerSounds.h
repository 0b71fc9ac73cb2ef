#pragma once
// The player's voice and footstep clips, synthesised so the game ships no audio files. All are
// soft and short: the footstep loop plays all the time the player walks, and the voice lines
// interrupt nothing else.

#include <memory>
#include <vector>

namespace nagar {

class AssetCache;
class AudioClip;

struct PlayerSounds {
    // Two soft steps a second on a 1 s loop; the game raises the pitch for running.
    std::shared_ptr<AudioClip> footstep;
    std::vector<std::shared_ptr<AudioClip>> fallSounds;  // a falling yell, ~1.3 s
    std::vector<std::shared_ptr<AudioClip>> hitSounds;   // grunts when the body is struck, ~0.25 s
    std::vector<std::shared_ptr<AudioClip>> getUpSounds; // effortful breaths while rising, ~0.6 s
    std::shared_ptr<AudioClip> deathSting;               // a low chord sinking as the player dies, ~2.5 s
};

inline constexpr int kPlayerSoundRate = 22050; // Hz; voices and steps need no more

PlayerSounds MakePlayerSounds();
// The same clips, synthesised once per program and shared by every character that uses them.
std::shared_ptr<const PlayerSounds> SharedPlayerSounds(AssetCache& assets);

// The pedestrians' voices and the sounds of a fight, from the same synthesis.
struct PedestrianSounds {
    // Spoken replies: [0] the friendly one, [1..8] the rude ones, 0.5..1 s each.
    std::vector<std::shared_ptr<AudioClip>> replies;
    std::vector<std::shared_ptr<AudioClip>> cries;       // knocked down, ~0.7 s
    std::vector<std::shared_ptr<AudioClip>> thuds;       // a body hitting the ground
    std::vector<std::shared_ptr<AudioClip>> punches;     // a fist landing
    std::vector<std::shared_ptr<AudioClip>> facePunches; // a fist on the face
    std::vector<std::shared_ptr<AudioClip>> kicks;       // a foot into the body
};

PedestrianSounds MakePedestrianSounds();
std::shared_ptr<const PedestrianSounds> SharedPedestrianSounds(AssetCache& assets);

} // namespace nagar
