#pragma once
// Plays keyframed clips on named child paths of any object: doors, rides, props. Each clip has
// its own time, speed and weight; Play switches at once, CrossFade blends over a fade time.
// A clip that does not loop stops at its end and leaves its last pose in place.

#include "AnimationClip.h"
#include "engine/scene/Component.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nagar {

class ClipPlayer : public Component {
public:
    std::vector<std::shared_ptr<const AnimationClip>> clips;
    std::string clip; // played at start-up when playAutomatically is set
    bool playAutomatically = true;

    void Awake() override;
    void Start() override;

    // Starts a clip and stops the others at once; a clip already playing keeps its time.
    // Returns false (with a log line) for a clip the player does not have.
    bool Play(std::string_view name);
    // Fades the clip in and every other clip out over `fadeLength` seconds.
    void CrossFade(std::string_view name, float fadeLength = 0.3f);
    bool IsPlaying(std::string_view name) const;
    bool isPlaying() const;
    void Stop(std::string_view name);
    void Stop();
    bool HasClip(std::string_view name) const;
    void AddClip(std::shared_ptr<const AnimationClip> newClip);
    // Playing time in seconds (unwrapped) and speed of one clip; unknown names read 0.
    float GetTime(std::string_view name) const;
    void SetTime(std::string_view name, float seconds);
    void SetSpeed(std::string_view name, float speed);

    // Writes the pose of the playing clips now, without advancing time (poses at start-up).
    void Sample();
    // Advances and writes; the scene's animation service calls it once a frame.
    void Advance(float delta);

private:
    struct ClipState {
        bool enabled = false;
        float time = 0;
        float speed = 1;
        float weight = 0;
        float targetWeight = 0;
        float fadeRate = 0; // weight per second; 0: jump to the target
    };
    int Find(std::string_view name) const;
    void Sync();
    void Write();

    std::vector<ClipState> states_;                     // parallel to clips
    std::vector<std::vector<Ref<Transform>>> bindings_; // [clip][curve]
    std::vector<const AnimationClip*> boundClips_;      // which clip each binding was made for
};

} // namespace nagar
