/*
 * Hand-written poses become animation clips, and the clips become two layered animator
 * controllers, one for the player and one for pedestrians. Data flows one way: functions fill a
 * ClipSpec with timed poses, Mirrored, Reversed and Cycle derive further specs from it, Build
 * turns the spec into a clip for one body's hips height, and the Make functions wrap clips in
 * states, layers and transitions. Reshaping has to happen before Build, since a built clip is
 * const. States are tied to transitions by name strings, so renaming a state means changing each
 * transition that mentions it.
 */
#include "PlayerAnimations.h"

#include "HumanoidClips.h"
#include "engine/scene/AssetCache.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace nagar {

namespace {

// A pose as the bones it turns away from the rest pose (Euler degrees), plus the hips' offset
// from their standing place. Unlisted bones take the relaxed pose: arms lowered, the rest at rest.
struct Pose {
    // Seconds from the start of the clip. The specs here list their poses in rising time, with the
    // first at 0 and the last at the clip's length; Reversed relies on that to start its result at
    // 0.
    float time = 0;
    // Signs used throughout: negative X swings a thigh or an arm forward, positive X bends a knee
    // or leans the spine forward. An arm's Z lowers it from the T pose, positive on the left and
    // negative on the right, and a forearm's Y bends the elbow with the same pair of signs.
    std::map<std::string, Vec3> bones; // names without the rig prefix
    // An offset and not a height: Build adds the body's standing height, so zero means standing
    // whatever the proportions.
    Vec3 hips{};                       // metres from (0, hipsHeight, 0)
};

// The left and right entries are exact mirrors of each other, which lets Mirrored ignore bones a
// pose doesn't list. The map is built on the first call, so it can't be read before it is
// initialised.
const std::map<std::string, Vec3>& Relaxed() {
    static const std::map<std::string, Vec3> kRelaxed = {{"LeftArm", {-4, 0, 76}},
                                                         {"RightArm", {-4, 0, -76}},
                                                         {"LeftForeArm", {0, 16, 0}},
                                                         {"RightForeArm", {0, -16, 0}}};
    return kRelaxed;
}

// A clip still open to editing. The specs are filled by position in braces, so the order of these
// fields, like that of Pose, is part of how the code below is written; moving one shifts values
// into the wrong place.
struct ClipSpec {
    std::string name;
    bool loop = false;
    float length = 0;
    std::vector<Pose> poses;
    // Distance travelled since the start of the clip, not steps between poses: entry i belongs to
    // pose i. A non-empty list therefore needs as many entries as there are poses.
    std::vector<Vec3> root; // root motion per pose, or empty
    std::vector<ClipEvent> events;
};

// Collects the bones the clip touches, then writes one row per pose with an angle for each of
// them. The hips height is baked into the position keys, so the resulting clip fits bodies of that
// height.
std::shared_ptr<const AnimationClip> Build(const ClipSpec& clip, const HumanoidBody& body) {
    // Starting from the relaxed arms means each clip keys both arms and forearms, even when no
    // pose mentions them; otherwise the arms would have no lowered pose to fall back on. Further
    // bones are appended once each, and a bone no pose names gets no column at all.
    std::vector<std::string> names;
    for (const auto& [n, v] : Relaxed()) names.push_back(n);
    for (const Pose& p : clip.poses)
        for (const auto& [n, v] : p.bones)
            if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    ClipTable t;
    t.name = clip.name;
    t.loop = clip.loop;
    t.length = clip.length;
    t.root = clip.root;
    t.events = clip.events;
    // The columns follow the order of `names`, and the rows below push their angles in the same
    // order. The two are matched by position, so both loops must walk the same list.
    for (const std::string& n : names) t.bones.push_back(kRigPrefix + n);
    ClipTable::PositionColumn hips{std::string(kRigPrefix) + "Hips", {}};
    for (const Pose& p : clip.poses) {
        ClipTable::Row row{p.time, {}};
        for (const std::string& n : names) {
            auto it = p.bones.find(n);
            auto relaxed = Relaxed().find(n);
            // A bone takes the pose's own angle, else the relaxed one, else zero; a missing bone
            // does not carry over from the previous pose. In StandFront the third pose omits
            // LeftForeArm and gets {0, 16, 0}, while the first omits LeftFoot and gets {0, 0, 0}.
            row.euler.push_back(it != p.bones.end()          ? it->second
                                : relaxed != Relaxed().end() ? relaxed->second
                                                             : Vec3{});
        }
        t.rows.push_back(std::move(row));
        // Gives the hips an absolute height. A pose offset of 0.12 - h, with h this same
        // hipsHeight, comes out as 0.12 m above the ground for any body.
        hips.values.push_back(Vec3{0, body.hipsHeight, 0} + p.hips);
    }
    t.positions.push_back(std::move(hips));
    return MakeClip(t);
}

// The same motion to the other side: left and right swap, turns about Y and Z change sign.
ClipSpec Mirrored(ClipSpec clip, std::string name) {
    // The spec arrives by value, so the caller's one stays as it was and can still be built or
    // reversed.
    clip.name = std::move(name);
    for (Pose& p : clip.poses) {
        std::map<std::string, Vec3> swapped;
        for (const auto& [n, v] : p.bones) {
            // Each test asks whether the name begins with the side, and the else keeps a bone just
            // renamed to Right from being turned back. LeftUpLeg becomes RightUpLeg; Spine and
            // Hips keep their names and only change angles.
            std::string m = n;
            if (m.rfind("Left", 0) == 0)
                m = "Right" + m.substr(4);
            else if (m.rfind("Right", 0) == 0)
                m = "Left" + m.substr(5);
            // Written to a separate map because both sides are usually present: swapping in place
            // would overwrite the right arm before it had been read. For example LeftArm {40, 0,
            // 72} becomes RightArm {40, 0, -72}.
            swapped[m] = {v.x, -v.y, -v.z};
        }
        p.bones = std::move(swapped);
        p.hips.x = -p.hips.x;
    }
    // Sideways travel flips with the body, which is what makes a step to the left out of
    // StrafeRight. Forward travel is left alone.
    for (Vec3& r : clip.root) r.x = -r.x;
    return clip;
}

// Played backwards: a step back is a step forward run in reverse.
ClipSpec Reversed(ClipSpec clip, std::string name) {
    clip.name = std::move(name);
    // Needs at least one pose, as back() on an empty list is undefined. The old end time is read
    // before the order is turned round.
    float end = clip.poses.back().time;
    std::reverse(clip.poses.begin(), clip.poses.end());
    // Times are counted back from the end so they rise again in the new order: keys at 0, 1.2 and
    // 2.0 become 0, 0.8 and 2.0. Events keep their old times, which is harmless for the clips
    // reversed here because they have none.
    for (Pose& p : clip.poses) p.time = end - p.time;
    std::reverse(clip.root.begin(), clip.root.end());
    // A copy, not a reference: the first subtraction turns the front entry into zero, and the rest
    // would then be shifted by nothing. Root z of 0, 0.3, 0.6, 0.9, 1.2 ends up as 0, -0.3, -0.6,
    // -0.9, -1.2.
    Vec3 last = clip.root.empty() ? Vec3{} : clip.root.front();
    for (Vec3& r : clip.root) r = r - last; // start at the origin again, travelling the other way
    return clip;
}

// The second half of a gait is the first with the legs and arms swapped.
ClipSpec Cycle(std::string name, float length, float distance, const Pose& strike, const Pose& passing) {
    // Makes a whole gait from two hand-written poses, both with the left leg as the one that lands
    // or carries. Times set in the given poses are ignored and replaced by quarters of the length.
    ClipSpec c;
    c.name = std::move(name);
    c.loop = true;
    c.length = length;
    ClipSpec half = Mirrored(ClipSpec{"", false, 0, {strike, passing}, {}, {}}, "");
    // Order of the keys: left strike, left support, right strike, right support. half.poses keeps
    // the order of its input, so index 0 is the mirrored strike and 1 the mirrored passing pose.
    Pose a = strike, b = passing, c2 = half.poses[0], d = half.poses[1];
    a.time = 0;
    b.time = length * 0.25f;
    c2.time = length * 0.5f;
    d.time = length * 0.75f;
    // The first pose again at the full length, so the loop closes without a jump.
    Pose closing = a;
    closing.time = length;
    c.poses = {a, b, c2, d, closing};
    // Even forward speed, one entry for each of the five poses. For the run, 5.6 m gives 0, 1.4,
    // 2.8, 4.2 and 5.6 m at 0, 0.175, 0.35, 0.525 and 0.7 s.
    for (int i = 0; i < 5; ++i) c.root.push_back({0, 0, distance * float(i) / 4.0f});
    return c;
}

// Left heel strikes at 0: left leg ahead, right behind, arms swinging against the legs.
ClipSpec RunCycle() {
    // The moment both legs are spread, with the hips 2 cm above standing; the stance pose drops
    // them 7 cm below it, and that difference is the bounce of the run.
    Pose flight{0,
                {{"Hips", {0, 6, 0}},
                 {"Spine", {10, 0, 0}},
                 {"Spine2", {2, -8, 0}},
                 {"LeftUpLeg", {-45, 0, 0}},
                 {"RightUpLeg", {25, 0, 0}},
                 {"LeftLeg", {20, 0, 0}},
                 {"RightLeg", {75, 0, 0}},
                 {"LeftFoot", {-5, 0, 0}},
                 {"RightFoot", {25, 0, 0}},
                 {"LeftArm", {40, 0, 72}},
                 {"RightArm", {-45, 0, -72}},
                 {"LeftForeArm", {0, 70, 0}},
                 {"RightForeArm", {0, -95, 0}}},
                {0, 0.02f, 0}};
    // X turns add up down the leg: -5 at the thigh, 30 at the knee and -22 at the foot leave 3
    // degrees, so changing one of the three tilts the sole. The right knee is folded to 110 to
    // carry the swinging foot clear of the ground.
    Pose stance{0,
                {{"Hips", {0, 0, 0}},
                 {"Spine", {12, 0, 0}},
                 {"Spine2", {2, 0, 0}},
                 {"LeftUpLeg", {-5, 0, 0}},
                 {"RightUpLeg", {-35, 0, 0}},
                 {"LeftLeg", {30, 0, 0}},
                 {"RightLeg", {110, 0, 0}},
                 {"LeftFoot", {-22, 0, 0}}, // flat on the ground under the bent knee
                 {"RightFoot", {15, 0, 0}},
                 {"LeftArm", {0, 0, 72}},
                 {"RightArm", {0, 0, -72}},
                 {"LeftForeArm", {0, 85, 0}},
                 {"RightForeArm", {0, -85, 0}}},
                {0, -0.07f, 0}};
    return Cycle("Run", 0.7f, 2.8f * 2.0f, flight, stance); // two strides of 2.8 m: 8 m/s
}

// A slower gait of 1.2 m in one second, two steps to the cycle. MakePedestrianController's
// playback speed is chosen against this figure, so a change of distance or length affects how much
// the feet slide there.
ClipSpec WalkCycle() {
    // The left leg's turns add up to -25 + 5 - 10 = -30 degrees, toes up, so the heel lands first.
    Pose strike{0,
                {{"Hips", {0, 5, 0}},
                 {"Spine", {3, 0, 0}},
                 {"Spine2", {2, -4, 0}},
                 {"LeftUpLeg", {-25, 0, 0}},
                 {"RightUpLeg", {20, 0, 0}},
                 {"LeftLeg", {5, 0, 0}},
                 {"RightLeg", {30, 0, 0}},
                 {"LeftFoot", {-10, 0, 0}},
                 {"RightFoot", {15, 0, 0}},
                 {"LeftArm", {15, 0, 78}},
                 {"RightArm", {-15, 0, -78}},
                 {"LeftForeArm", {0, 20, 0}},
                 {"RightForeArm", {0, -20, 0}}},
                {0, -0.045f, 0}};
    // Hips, LeftUpLeg and LeftFoot are left out on purpose of the shape: the strike pose lists
    // them, so Build keys them here at zero and the supporting thigh stands upright under the
    // body.
    Pose passing{0,
                 {{"Spine", {3, 0, 0}},
                  {"Spine2", {2, 0, 0}},
                  {"RightUpLeg", {-15, 0, 0}},
                  {"LeftLeg", {12, 0, 0}},
                  {"RightLeg", {55, 0, 0}},
                  {"RightFoot", {5, 0, 0}},
                  {"LeftArm", {0, 0, 78}},
                  {"RightArm", {0, 0, -78}},
                  {"LeftForeArm", {0, 22, 0}},
                  {"RightForeArm", {0, -22, 0}}},
                 {0, -0.005f, 0}};
    return Cycle("WalkCycle", 1.0f, 1.2f, strike, passing);
}

// A side step to the right: the right leg reaches out, the left one follows.
ClipSpec StrafeRight(std::string name, float length, float distance, float reach) {
    // `reach` is how far, in degrees, the leading leg swings out; `distance` is the travel along
    // +X in one loop. With a reach of 14 the right leg goes out 14 degrees at a quarter, and both
    // legs stand 9.8 degrees apart from the middle at the half.
    ClipSpec c;
    c.name = std::move(name);
    c.loop = true;
    c.length = length;
    float l = length;
    // The first and last poses are the same and must be changed together, or the loop will jerk.
    // The foot turns back by half the reach to stay closer to level as the leg goes out.
    c.poses = {
        {0, {{"LeftUpLeg", {0, 0, -2}}, {"RightUpLeg", {0, 0, 2}}, {"Spine", {3, 0, 0}}}, {0, -0.01f, 0}},
        {l * 0.25f,
         {{"RightUpLeg", {-10, 0, reach}},
          {"RightLeg", {30, 0, 0}},
          {"RightFoot", {-5, 0, -reach * 0.5f}},
          {"LeftUpLeg", {0, 0, 3}},
          {"Spine", {3, 0, -3}}},
         {0.01f, 0, 0}},
        {l * 0.5f,
         {{"RightUpLeg", {0, 0, reach * 0.7f}}, {"LeftUpLeg", {0, 0, -reach * 0.7f}}, {"Spine", {3, 0, 0}}},
         {0, -0.04f, 0}},
        {l * 0.75f,
         {{"LeftUpLeg", {-10, 0, -3}},
          {"LeftLeg", {30, 0, 0}},
          {"RightUpLeg", {0, 0, 2}},
          {"Spine", {3, 0, 3}}},
         {-0.01f, 0, 0}},
        {l, {{"LeftUpLeg", {0, 0, -2}}, {"RightUpLeg", {0, 0, 2}}, {"Spine", {3, 0, 0}}}, {0, -0.01f, 0}},
    };
    // One entry for each of the five poses above. A 0.9 m step in 1 s moves at 0.9 m/s, the 2.4 m
    // one in 0.5 s at 4.8 m/s.
    for (int i = 0; i < 5; ++i) c.root.push_back({distance * float(i) / 4.0f, 0, 0});
    return c;
}

// Fists up by the chin, knees soft, left foot ahead.
Pose Guard(float time, float bob = 0) {
    // The common start and end of the blows, the head hits and the combat stance, so these can
    // follow one another without a visible change of pose. `bob` lowers the hips further, in
    // metres, below the 6 cm the soft knees already take.
    return {time,
            {{"Hips", {0, 20, 0}},
             {"Spine", {8, -10, 0}},
             {"Spine2", {4, -8, 0}},
             {"Neck", {-4, 12, 0}},
             {"Head", {-4, 6, 0}},
             {"LeftUpLeg", {-22, 0, -6}},
             {"RightUpLeg", {12, 0, 6}},
             {"LeftLeg", {20, 0, 0}},
             {"RightLeg", {25, 0, 0}},
             {"LeftFoot", {5, 0, 0}},
             {"RightFoot", {-8, 0, 0}},
             {"LeftArm", {-40, 0, 72}},
             {"RightArm", {-30, 0, -72}},
             {"LeftForeArm", {0, 125, 0}},
             {"RightForeArm", {0, -130, 0}},
             {"LeftHand", {0, 0, -20}},
             {"RightHand", {0, 0, 20}}},
            {0, -0.06f - bob, 0}};
}

// Overlays `changes` on a copy of the pose: listed bones are replaced whole, the others keep what
// they had. The hips are replaced too, not added to, and the default is the height of Guard
// without a bob.
Pose With(Pose p, float time, std::map<std::string, Vec3> changes, Vec3 hips = {0, -0.06f, 0}) {
    p.time = time;
    for (auto& [n, v] : changes) p.bones[n] = v;
    p.hips = hips;
    return p;
}

// The stance bounces on the balls of the feet, a few centimetres in and back each loop: the
// light root motion that plays between swings, which leaves the player where it stood.
ClipSpec Combat() {
    // Keys at 0, 0.6 and 1.2 s, with the hips 2.5 cm lower and the root 5 cm forward in the
    // middle. The root ends where it began, so repeated loops add up to no travel.
    return {"CombatStance",
            true,
            1.2f,
            {Guard(0), Guard(0.6f, 0.025f), Guard(1.2f)},
            {{0, 0, 0}, {0, 0, 0.05f}, {0, 0, 0}},
            {}};
}

// How far the body steps into a blow: a fight stands 2.1 m from hips to the opponent's feet,
// and the striking hand or foot must come within 0.4 of the opponent's body.
constexpr float kBlowLunge = 0.9f;

// A blow: guard, wind-up, a step in and the strike at `hitTime`, back to the guard by the end.
ClipSpec Blow(std::string name, float length, float hitTime, std::map<std::string, Vec3> windUp,
              std::map<std::string, Vec3> strike) {
    // Wind-up and strike are each laid over the guard, not over each other: a limb moved in the
    // wind-up returns to the guard by the strike unless the strike names it as well.
    ClipSpec c{std::move(name), false, length, {}, {}, {}};
    // The step is made by the hips inside the clip and the root list stays empty, so the body
    // leans in and returns without root motion. The wind-up covers 0.36 of the 0.9 m.
    const Vec3 lunge{0, -0.08f, kBlowLunge};
    // The strike is held for 0.12 s after the hit, so hitTime + 0.12 must stay below `length` for
    // the keys to keep their order. PunchHead has keys at 0, 0.09, 0.18, 0.30 and 0.6 s. `strike`
    // is used twice and so can't be moved from.
    c.poses = {Guard(0), With(Guard(0), hitTime * 0.5f, std::move(windUp), {0, -0.07f, kBlowLunge * 0.4f}),
               With(Guard(0), hitTime, strike, lunge), With(Guard(0), hitTime + 0.12f, strike, lunge),
               Guard(length)};
    // Set at the very key where the limb is fully out and the hips fully forward; moving one
    // without the other would report the blow before or after it visibly lands.
    c.events = {{hitTime, "Hit"}};
    return c;
}

ClipSpec HeadHit(std::string name, float side) {
    // `side` is 1 or -1 and flips the turns about Y and Z, so both directions come from one set of
    // numbers; the backward tilt is the same for both. The head snaps over in 0.12 s and takes the
    // remaining 0.58 s to come back.
    ClipSpec c{std::move(name), false, 0.7f, {}, {}, {}};
    c.poses = {Guard(0),
               With(Guard(0), 0.12f,
                    {{"Neck", {-15, side * 25, side * 15}},
                     {"Head", {-10, side * 20, side * 10}},
                     {"Spine2", {-6, side * 15, 0}}}),
               Guard(0.7f)};
    return c;
}

// Lists no bones, which Build reads as arms relaxed and everything else the clip touches at rest,
// with the hips at standing height.
Pose Standing(float time) { return {time, {}, {}}; }

// The get-ups: sit or kneel up, draw the feet in, rise, straighten; keys as fractions of the
// clip so its length can follow the time the player stays out of control.

ClipSpec StandBack(float h) {
    // `h` must be the hipsHeight of the body later passed to Build. The low poses subtract it, so
    // the hips lie 0.12, 0.15 and then 0.45 m above the ground for any body, while the last part
    // is measured down from standing.
    ClipSpec c{"stand_back", false, kGetUpLength, {}, {}, {}};
    // The hips begin turned -88 degrees, on the back, and 0.55 m behind the root, then move in
    // over the feet as they rise. The last key is plain standing, so the walk below can take over
    // from it.
    c.poses = {
        {0.0f,
         {{"Hips", {-88, 0, 0}}, {"LeftArm", {0, 0, 70}}, {"RightArm", {0, 0, -70}}},
         {0, 0.12f - h, -0.55f}},
        {kGetUpLength * 0.27f,
         {{"Hips", {-35, 0, 0}},
          {"Spine", {30, 0, 0}},
          {"Spine2", {10, 0, 0}},
          {"LeftUpLeg", {-70, 0, -5}},
          {"RightUpLeg", {-60, 0, 5}},
          {"LeftLeg", {100, 0, 0}},
          {"RightLeg", {90, 0, 0}},
          {"LeftArm", {45, 0, 70}},
          {"RightArm", {45, 0, -70}}},
         {0, 0.15f - h, -0.35f}},
        {kGetUpLength * 0.53f,
         {{"Hips", {10, 0, 0}},
          {"Spine", {35, 0, 0}},
          {"Spine2", {10, 0, 0}},
          {"LeftUpLeg", {-115, 0, -8}},
          {"RightUpLeg", {-105, 0, 8}},
          {"LeftLeg", {140, 0, 0}},
          {"RightLeg", {135, 0, 0}},
          {"LeftFoot", {-30, 0, 0}},
          {"RightFoot", {-30, 0, 0}},
          {"LeftArm", {-35, 0, 70}},
          {"RightArm", {-35, 0, -70}}},
         {0, 0.45f - h, -0.08f}},
        {kGetUpLength * 0.8f,
         {{"Hips", {8, 0, 0}},
          {"Spine", {15, 0, 0}},
          {"LeftUpLeg", {-45, 0, -4}},
          {"RightUpLeg", {-40, 0, 4}},
          {"LeftLeg", {65, 0, 0}},
          {"RightLeg", {60, 0, 0}},
          {"LeftFoot", {-20, 0, 0}},
          {"RightFoot", {-20, 0, 0}},
          {"LeftArm", {-15, 0, 74}},
          {"RightArm", {-15, 0, -74}}},
         {0, -0.2f, -0.02f}},
        Standing(kGetUpLength),
    };
    return c;
}

ClipSpec StandFront(float h) {
    // The belly counterpart of StandBack: the hips start at +88 degrees and 0.55 m ahead of the
    // root. The low hips heights again cancel `h`, at 0.14, 0.48 and 0.55 m above the ground.
    ClipSpec c{"stand_front", false, kGetUpLength, {}, {}, {}};
    // The body comes up through a kneel: in the third pose the left thigh is forward at -105 with
    // the foot planted, while the right one stays near upright at -15 with the knee folded behind.
    c.poses = {
        {0.0f,
         {{"Hips", {88, 0, 0}},
          {"LeftArm", {-75, 0, 70}},
          {"RightArm", {-75, 0, -70}},
          {"LeftForeArm", {0, 100, 0}},
          {"RightForeArm", {0, -100, 0}}},
         {0, 0.14f - h, 0.55f}},
        {kGetUpLength * 0.27f,
         {{"Hips", {40, 0, 0}},
          {"Spine", {20, 0, 0}},
          {"LeftUpLeg", {-45, 0, 0}},
          {"RightUpLeg", {-45, 0, 0}},
          {"LeftLeg", {110, 0, 0}},
          {"RightLeg", {110, 0, 0}},
          {"LeftFoot", {30, 0, 0}},
          {"RightFoot", {30, 0, 0}},
          {"LeftArm", {-60, 0, 72}},
          {"RightArm", {-60, 0, -72}},
          {"LeftForeArm", {0, 20, 0}},
          {"RightForeArm", {0, -20, 0}}},
         {0, 0.48f - h, 0.25f}},
        {kGetUpLength * 0.53f,
         {{"Hips", {20, 0, 0}},
          {"Spine", {25, 0, 0}},
          {"LeftUpLeg", {-105, 0, 0}},
          {"RightUpLeg", {-15, 0, 0}},
          {"LeftLeg", {105, 0, 0}},
          {"RightLeg", {110, 0, 0}},
          {"LeftFoot", {-10, 0, 0}},
          {"RightFoot", {30, 0, 0}},
          {"LeftArm", {-40, 0, 72}},
          {"RightArm", {-40, 0, -72}}},
         {0, 0.55f - h, 0.1f}},
        {kGetUpLength * 0.8f,
         {{"Hips", {5, 0, 0}},
          {"Spine", {12, 0, 0}},
          {"LeftUpLeg", {-45, 0, 0}},
          {"RightUpLeg", {-8, 0, 0}},
          {"LeftLeg", {50, 0, 0}},
          {"RightLeg", {30, 0, 0}},
          {"LeftFoot", {-5, 0, 0}}},
         {0, -0.15f, 0.02f}},
        Standing(kGetUpLength),
    };
    return c;
}

ClipSpec Jump() {
    // The inner keys are fixed times and don't scale with kJumpLength, which therefore has to stay
    // above 0.7. There is no root motion and the hips rise 5 cm at most, so the clip shows the
    // tuck and the landing crouch but not the height of the jump.
    ClipSpec c{"Jump", false, kJumpLength, {}, {}, {}};
    c.poses = {
        {0.0f,
         {{"Spine", {8, 0, 0}},
          {"LeftUpLeg", {-10, 0, 0}},
          {"RightUpLeg", {15, 0, 0}},
          {"LeftLeg", {10, 0, 0}},
          {"RightLeg", {25, 0, 0}},
          {"RightFoot", {30, 0, 0}},
          {"LeftArm", {-70, 0, 60}},
          {"RightArm", {-70, 0, -60}},
          {"LeftForeArm", {0, 30, 0}},
          {"RightForeArm", {0, -30, 0}}},
         {0, 0.02f, 0}},
        {0.25f,
         {{"Spine", {12, 0, 0}},
          {"LeftUpLeg", {-60, 0, -4}},
          {"RightUpLeg", {-45, 0, 4}},
          {"LeftLeg", {95, 0, 0}},
          {"RightLeg", {105, 0, 0}},
          {"LeftFoot", {15, 0, 0}},
          {"RightFoot", {20, 0, 0}},
          {"LeftArm", {-45, 0, 55}},
          {"RightArm", {-45, 0, -55}},
          {"LeftForeArm", {0, 50, 0}},
          {"RightForeArm", {0, -50, 0}}},
         {0, 0.05f, 0}},
        {0.5f,
         {{"Spine", {6, 0, 0}},
          {"LeftUpLeg", {-25, 0, -3}},
          {"RightUpLeg", {-15, 0, 3}},
          {"LeftLeg", {35, 0, 0}},
          {"RightLeg", {40, 0, 0}},
          {"LeftFoot", {5, 0, 0}},
          {"RightFoot", {5, 0, 0}},
          {"LeftArm", {-25, 0, 62}},
          {"RightArm", {-25, 0, -62}}},
         {0, 0.02f, 0}},
        {0.7f,
         {{"Spine", {22, 0, 0}},
          {"LeftUpLeg", {-55, 0, -5}},
          {"RightUpLeg", {-50, 0, 5}},
          {"LeftLeg", {85, 0, 0}},
          {"RightLeg", {85, 0, 0}},
          {"LeftFoot", {-30, 0, 0}},
          {"RightFoot", {-30, 0, 0}},
          {"LeftArm", {-30, 0, 68}},
          {"RightArm", {-30, 0, -68}}},
         {0, -0.2f, 0}},
        Standing(kJumpLength),
    };
    return c;
}

// Seated with the hands on a wheel.
Pose Seated(float time) {
    // Thighs at -88 and knees at 80 leave the shins about 8 degrees from upright. CarSeat holds
    // this pose and EnteringCar ends on it, so a change here keeps the two matched.
    return {time,
            {{"Spine", {-6, 0, 0}},
             {"LeftUpLeg", {-88, 0, -4}},
             {"RightUpLeg", {-88, 0, 4}},
             {"LeftLeg", {80, 0, 0}},
             {"RightLeg", {80, 0, 0}},
             {"LeftArm", {-55, 0, 62}},
             {"RightArm", {-55, 0, -62}},
             {"LeftForeArm", {0, 45, 0}},
             {"RightForeArm", {0, -45, 0}}},
            {0, -0.45f, -0.05f}};
}

// Astride a bike, leaning into the bars, feet on the pegs.
Pose Astride(float time) {
    // The base for the riding, mounting and helmet poses, which copy it and replace some of the
    // bones. A change here carries through to all of those except where they set the bone
    // themselves.
    return {time,
            {{"Spine", {25, 0, 0}},
             {"Spine2", {5, 0, 0}},
             {"Neck", {-15, 0, 0}},
             {"LeftUpLeg", {-55, 0, -12}},
             {"RightUpLeg", {-55, 0, 12}},
             {"LeftLeg", {85, 0, 0}},
             {"RightLeg", {85, 0, 0}},
             {"LeftFoot", {-10, 0, 0}},
             {"RightFoot", {-10, 0, 0}},
             {"LeftArm", {-65, 0, 50}},
             {"RightArm", {-65, 0, -50}},
             {"LeftForeArm", {0, 25, 0}},
             {"RightForeArm", {0, -25, 0}}},
            {0, -0.12f, -0.05f}};
}

ClipSpec EnteringCar() {
    // Halfway in, the legs are already seated while the spine and neck bend forward to pass under
    // the roof and the hips have dropped 0.25 of the final 0.45 m.
    Pose duck = Seated(1.2f);
    duck.bones["Spine"] = {30, 0, 0};
    duck.bones["Neck"] = {10, 0, 0};
    duck.hips = {0, -0.25f, 0};
    return {"EnteringCar", false, 2.0f, {Standing(0), duck, Seated(2.0f)}, {}, {}};
}

// A bike lying on its side is lifted: bend down, both hands on the bars, straighten up with it.
ClipSpec Lifting() {
    // The forward bend and the arms reaching down at 0.5 s. Unlike most of the poses here, the two
    // legs differ, the left thigh further forward, for a stance with one foot ahead.
    Pose bend{0.5f,
              {{"Spine", {45, 0, 0}},
               {"Spine2", {10, 0, 0}},
               {"LeftUpLeg", {-60, 0, -6}},
               {"RightUpLeg", {-40, 0, 6}},
               {"LeftLeg", {80, 0, 0}},
               {"RightLeg", {60, 0, 0}},
               {"LeftArm", {-70, 0, 40}},
               {"RightArm", {-70, 0, -40}},
               {"LeftForeArm", {0, 10, 0}},
               {"RightForeArm", {0, -10, 0}}},
              {0, -0.3f, -0.05f}};
    Pose pull = bend;
    pull.time = 0.9f;
    pull.bones["Spine"] = {20, 0, 0};
    pull.bones["LeftUpLeg"] = {-25, 0, -6};
    pull.bones["RightUpLeg"] = {-15, 0, 6};
    pull.bones["LeftLeg"] = {30, 0, 0};
    pull.bones["RightLeg"] = {20, 0, 0};
    pull.bones["LeftArm"] = {-55, 0, 45};
    pull.bones["RightArm"] = {-55, 0, -45};
    pull.hips = {0, -0.1f, 0};
    // The last pose is kept to the end of the clip and never returns to standing, so the hands
    // stay on the bars. The Vehicle layer has no transition out of this state.
    Pose hold = pull;
    hold.time = 1.2f;
    return {"Lifting", false, 1.2f, {Standing(0), bend, pull, hold}, {}, {}};
}

// The swing onto the saddle: the right leg goes up and over while the hips come down.
ClipSpec SwingOn() {
    // Starts from the finished riding pose, so the hands are on the bars from 0.3 s on, and
    // overrides the legs and hips, which are still at standing height.
    Pose reach = Astride(0.3f);
    reach.bones["LeftUpLeg"] = {-5, 0, 0};
    reach.bones["LeftLeg"] = {10, 0, 0};
    reach.bones["RightUpLeg"] = {-20, 0, 30};
    reach.bones["RightLeg"] = {30, 0, 0};
    reach.hips = {0, 0, 0};
    Pose over = Astride(0.6f);
    // The right leg is widest here, 70 degrees out against 30 in the pose before and 12 once
    // seated, which carries it over the saddle before the hips come down.
    over.bones["RightUpLeg"] = {-45, 0, 70};
    over.bones["RightLeg"] = {50, 0, 0};
    over.bones["LeftUpLeg"] = {-15, 0, -5};
    over.bones["LeftLeg"] = {20, 0, 0};
    over.hips = {0, 0.02f, 0};
    return {"Riding", false, 1.0f, {Standing(0), reach, over, Astride(1.0f)}, {}, {}};
}

// Riding poses: `lean` tilts the upper body to a side (-1 left, 1 right), `footDown` puts the
// left foot on the road for a bike at a stand.
Pose RidePose(float time, float lean, bool footDown) {
    // `lean` 1 gives -14 degrees at the spine, +10 at the neck and 4 cm at the hips to the right.
    // The neck turns against the spine so the head stays nearer upright.
    Pose p = Astride(time);
    p.bones["Spine"] = {25, 0, -14.0f * lean};
    p.bones["Neck"] = {-15, 0, 10.0f * lean};
    p.hips.x = 0.04f * lean;
    if (footDown) {
        // The hips slide a little off the saddle to the left so the leg reaches the road.
        p.bones["LeftUpLeg"] = {-12, 0, -16};
        // The left leg is nearly straight, with the knee at 6 instead of 85 degrees, to get down
        // from the peg.
        p.bones["LeftLeg"] = {6, 0, 0};
        p.bones["LeftFoot"] = {5, 0, 0};
        // Replaces the spine set above but has to repeat the lean term, or the steering would stop
        // tilting the body at a stand. Leans of -1, 0 and 1 give 22, 8 and -6 degrees.
        p.bones["Spine"] = {18, 0, 8.0f - 14.0f * lean};
        // Subtracted so that the shift from leaning is kept: at a lean of 1 the hips end at 0.04 -
        // 0.06 = -0.02 m.
        p.hips.x -= 0.06f;
        p.hips.y -= 0.05f;
    }
    return p;
}

ClipSpec RideLoop(const char* name, float lean, bool footDown) {
    // A one-second loop whose two ends are the same pose; the only movement is the hips sinking
    // 1.5 cm in the middle.
    Pose settle = RidePose(0.5f, lean, footDown);
    settle.hips.y -= 0.015f; // the springs breathe under the rider
    return {name, true, 1.0f, {RidePose(0, lean, footDown), settle, RidePose(1.0f, lean, footDown)}, {}, {}};
}

ClipSpec HelmetOn() {
    // Starts and ends on the foot-down riding pose without lean, the one the Sitting state shows
    // at "BikeLeg" 0 and "moveX" 0, so the blend into that state begins from a matching body.
    Pose up = Astride(0.6f);
    up.bones["Spine"] = {10, 0, 0};
    up.bones["LeftArm"] = {-150, 0, 55};
    up.bones["RightArm"] = {-150, 0, -55};
    up.bones["LeftForeArm"] = {0, 95, 0};
    up.bones["RightForeArm"] = {0, -95, 0};
    Pose on = up;
    on.time = 1.0f;
    on.bones["LeftArm"] = {-135, 0, 60};
    on.bones["RightArm"] = {-135, 0, -60};
    return {"Helmet", false, 1.5f, {RidePose(0, 0, true), up, on, RidePose(1.5f, 0, true)}, {}, {}};
}

// Upper body only: both hands lift the helmet off, the right one carries it down to the side.
ClipSpec HelmetOff() {
    Pose grab{0.6f,
              {{"LeftArm", {-150, 0, 55}},
               {"RightArm", {-150, 0, -55}},
               {"LeftForeArm", {0, 100, 0}},
               {"RightForeArm", {0, -100, 0}}},
              {}};
    // Assigning the whole map drops the bones of the earlier pose instead of adding to them, so
    // whatever is wanted here must be listed again.
    Pose lift = grab;
    lift.time = 1.0f;
    lift.bones = {{"LeftArm", {-165, 0, 45}},
                  {"RightArm", {-165, 0, -45}},
                  {"LeftForeArm", {0, 60, 0}},
                  {"RightForeArm", {0, -60, 0}},
                  {"Head", {-8, 0, 0}}};
    // Names the right arm alone, so Build brings the left arm back to its relaxed pose and the
    // head to rest. The copy at the end holds the helmet at the side, and needs kHelmetOffLength
    // to be above 1.6 s.
    Pose carry{1.6f, {{"RightArm", {-25, 0, -70}}, {"RightForeArm", {0, -45, 0}}}, {}};
    Pose end = carry;
    end.time = kHelmetOffLength;
    return {"HelmetOff", false, kHelmetOffLength, {Standing(0), grab, lift, carry, end}, {}, {}};
}

// Gun poses over the relaxed body: arms out of the T pose by Z (lowered) and X (forward).
const std::map<std::string, Vec3> kPistolAim = {{"RightArm", {-86, 0, -80}},
                                                {"RightForeArm", {0, -4, 0}},
                                                {"LeftArm", {-84, 35, 78}},
                                                {"LeftForeArm", {0, 20, 0}},
                                                {"Spine2", {0, 6, 0}}};
// Also the start and end of the rifle recoil and of the rocket reload, so those actions leave from
// the aimed pose and come back to it.
const std::map<std::string, Vec3> kRifleAim = {{"RightArm", {-84, 0, -82}}, {"RightForeArm", {0, -6, 0}},
                                               {"LeftArm", {-86, 28, 78}},  {"LeftForeArm", {0, 15, 0}},
                                               {"Spine2", {0, 10, 0}},      {"Head", {4, -6, 0}}};
// The cocked arm: raised out to the side past the T pose by 25 degrees with the elbow bent to 100.
// ThrowOverhand begins and ends on it.
const std::map<std::string, Vec3> kThrowReady = {{"RightArm", {-20, 0, 25}},
                                                 {"RightForeArm", {0, -100, 0}},
                                                 {"LeftArm", {-70, 0, 60}},
                                                 {"LeftForeArm", {0, 30, 0}}};
const std::map<std::string, Vec3> kRifleLow = {{"RightArm", {-25, 0, -70}},
                                               {"RightForeArm", {0, -85, 0}},
                                               {"LeftArm", {-55, 0, 62}},
                                               {"LeftForeArm", {0, 95, 0}}};

// Leaves the hips at standing height. The layers that play these poses are masked to the upper
// body, so the legs come from the layers below.
Pose Held(float time, const std::map<std::string, Vec3>& bones) { return {time, bones, {}}; }

// A held pose kicked up by `kick` degrees at the shoulders for a moment: the recoil.
ClipSpec Recoil(std::string name, const std::map<std::string, Vec3>& aim, float length, float kick) {
    // Kick is taken off X, and more negative X lifts a forward arm. With a kick of 12 the pistol
    // arms go from -86 and -84 to -98 and -96 degrees.
    std::map<std::string, Vec3> up = aim;
    // Looked up with find, since indexing the map would add a missing arm at zero and pull it out
    // into the T pose.
    for (const char* arm : {"RightArm", "LeftArm"})
        if (auto it = up.find(arm); it != up.end()) it->second.x -= kick;
    // The chest tips back 3 degrees on top of the turn the aim already has: {0, 6, 0} becomes {-3,
    // 6, 0}. `aim` is const, so it is read through at().
    up["Spine2"] = aim.count("Spine2") ? aim.at("Spine2") + Vec3{-3, 0, 0} : Vec3{-3, 0, 0};
    // The kick peaks at a fifth of the length and settles over the rest: 0.05 s of 0.25 for the
    // pistol, 0.03 s of 0.15 for the rifle.
    return {
        std::move(name), false, length, {Held(0, aim), Held(length * 0.2f, up), Held(length, aim)}, {}, {}};
}

ClipSpec ThrowOverhand() {
    // LeftForeArm isn't listed, so at the release it passes through the relaxed 16 degrees and not
    // the 30 of the ready pose.
    const std::map<std::string, Vec3> release = {{"RightArm", {-120, 0, -40}},
                                                 {"RightForeArm", {0, -10, 0}},
                                                 {"LeftArm", {-30, 0, 70}},
                                                 {"Spine2", {10, -15, 0}}};
    return {"Throw", false, 0.6f, {Held(0, kThrowReady), Held(0.25f, release), Held(0.6f, kThrowReady)},
            {},      {}};
}

ClipSpec RocketReload() {
    // A copy of the aim with just the left arm changed, so the right arm and the chest keep the
    // weapon still. The hand stays up from 0.4 to 0.6 s before returning.
    std::map<std::string, Vec3> reach = kRifleAim;
    reach["LeftArm"] = {-150, 0, 40};
    reach["LeftForeArm"] = {0, 110, 0};
    return {"RPG_Reload", false,
            1.0f,         {Held(0, kRifleAim), Held(0.4f, reach), Held(0.6f, reach), Held(1.0f, kRifleAim)},
            {},           {}};
}

// The state's name is given apart from the clip's, and it is the state's that transitions refer
// to.
AnimatorState ClipState(std::string name, std::shared_ptr<const AnimationClip> clip) {
    AnimatorState s;
    s.name = std::move(name);
    s.motion = Motion::Of(std::move(clip));
    return s;
}

// A state without motion, where a layer rests while it has nothing to play. The length is stated
// because there is no clip to take one from.
AnimatorState EmptyState(std::string name, float length = 1.0f) {
    AnimatorState s;
    s.name = std::move(name);
    s.length = length;
    return s;
}

// Leaves when the source has played through: the exit time is a fraction of the state's length,
// the same 1.0 for a 0.15 s shot as for a 2 s car entry. `duration` is the blend into the next
// state.
AnimatorTransition AtEnd(std::string from, std::string to, float duration) {
    AnimatorTransition t;
    t.from = std::move(from);
    t.to = std::move(to);
    t.hasExitTime = true;
    t.exitTime = 1.0f;
    t.duration = duration;
    return t;
}

// Leaves as soon as the parameter is true. There is no counterpart that fires when it becomes
// false, so clearing the parameter doesn't bring the layer back.
AnimatorTransition OnBool(std::string from, std::string to, std::string parameter, float duration) {
    AnimatorTransition t;
    t.from = std::move(from);
    t.to = std::move(to);
    t.conditions = {{std::move(parameter), ConditionMode::If, 0}};
    t.duration = duration;
    return t;
}

// Without a mask the layer covers the whole body. The weight is left at the type's own default;
// the Base layers set theirs to 1 afterwards.
AnimatorLayer Layer(std::string name, std::string defaultState, std::vector<std::string> mask = {}) {
    AnimatorLayer l;
    l.name = std::move(name);
    l.defaultState = std::move(defaultState);
    l.mask = std::move(mask);
    return l;
}

} // namespace

std::shared_ptr<const AnimatorController> MakePlayerController(const HumanoidBody& body) {
    const float h = body.hipsHeight;
    // Holds `body` by reference, so it is for use within this call. All clips below go through it
    // and so share one hips height.
    auto clip = [&](const ClipSpec& s) { return Build(s, body); };
    HumanoidClips basic = MakeHumanoidClips(body);

    ClipSpec walk = WalkCycle();
    ClipSpec run = RunCycle();
    ClipSpec strafeWalk = StrafeRight("StrafeRight", 1.0f, 0.9f, 14);
    ClipSpec strafeRun = StrafeRight("RunRight", 0.5f, 2.4f, 24);
    auto walkBack = clip(Reversed(walk, "WalkBack"));
    auto runBack = clip(Reversed(run, "RunBack"));

    // Filled in as a plain value and handed over at the end, so everything has to be in place
    // before MakeController.
    AnimatorController c;
    c.name = "PlayerController";
    c.parameters = {
        {"moveX", AnimatorParameterType::Float, 0},        {"moveY", AnimatorParameterType::Float, 0},
        {"AimAngle", AnimatorParameterType::Float, 0},     {"BikeMirror", AnimatorParameterType::Bool, 0},
        {"BikeLeg", AnimatorParameterType::Float, 0},       {"GetUpFromBack", AnimatorParameterType::Bool, 0},
        {"GetUpFromBelly", AnimatorParameterType::Bool, 0}};
    // Upper-body layers keep the legs of the layers below.
    const std::vector<std::string> upperBody = {std::string(kRigPrefix) + "Spine1"};

    AnimatorLayer base = Layer("Base", "Walking");
    base.defaultWeight = 1;
    base.ikPass = true; // head look-at and limb goals on vehicles
    {
        AnimatorState walking;
        walking.name = "Walking";
        // The clips sit at the centre and the four ends of the axes, "moveY" for ahead and back,
        // "moveX" for the sides. Zero on both is idle, and values in between mix neighbours, such
        // as a slow start at "moveY" 0.5.
        walking.motion = Motion::Blend2D("moveX", "moveY",
                                         {{basic.idle, 0, {0, 0}},
                                          {basic.walk, 0, {0, 1}},
                                          {walkBack, 0, {0, -1}},
                                          {clip(Mirrored(strafeWalk, "StrafeLeft")), 0, {-1, 0}},
                                          {clip(strafeWalk), 0, {1, 0}}});
        walking.loop = true;
        base.states = {walking, ClipState("Combat", clip(Combat()))};
    }

    AnimatorLayer runLayer = Layer("Run", "Running");
    {
        AnimatorState running;
        running.name = "Running";
        // Laid out on the same two parameters as the walk, with idle again at the centre, so
        // raising this layer over the walk keeps the direction of travel and changes the gait.
        running.motion = Motion::Blend2D("moveX", "moveY",
                                         {{basic.idle, 0, {0, 0}},
                                          {clip(run), 0, {0, 1}},
                                          {runBack, 0, {0, -1}},
                                          {clip(Mirrored(strafeRun, "RunLeft")), 0, {-1, 0}},
                                          {clip(strafeRun), 0, {1, 0}}});
        running.loop = true;
        runLayer.states = {running};
    }

    AnimatorLayer stand = Layer("GetUp", "NoStand");
    // The two clips end standing, and no transition leads back to NoStand, so this layer stays on
    // the finished get-up until it is moved on from outside the controller.
    stand.states = {EmptyState("NoStand"), ClipState("stand_back", clip(StandBack(h))),
                    ClipState("stand_front", clip(StandFront(h)))};
    stand.transitions = {OnBool("NoStand", "stand_back", "GetUpFromBack", 0.2f),
                         OnBool("NoStand", "stand_front", "GetUpFromBelly", 0.2f)};

    AnimatorLayer aimLayer = Layer("Aim", "NoAim", upperBody);
    {
        // Turns a single pose into a loop with the same key at both ends, so a weapon can be held
        // up for as long as needed.
        auto held = [&](const char* name, const std::map<std::string, Vec3>& bones) {
            ClipSpec c{name, true, 1.0f, {Held(0, bones), Held(1.0f, bones)}, {}, {}};
            return ClipState(name, clip(c));
        };
        aimLayer.states = {
            EmptyState("NoAim"),
            held("AimPistol", kPistolAim),
            held("AimRifleAK", kRifleAim),
            held("AIM", kThrowReady),
            ClipState("Shooting_pistol", clip(Recoil("Shooting_pistol", kPistolAim, 0.25f, 12))),
            ClipState("Shooting_rifle", clip(Recoil("Shooting_rifle", kRifleAim, 0.15f, 6))),
            ClipState("Throw", clip(ThrowOverhand())),
            ClipState("RPG_Reload", clip(RocketReload()))};
        // A shot, a throw or a reload goes back to the pose it was made from.
        aimLayer.transitions = {AtEnd("Shooting_pistol", "AimPistol", 0.05f),
                                AtEnd("Shooting_rifle", "AimRifleAK", 0.05f), AtEnd("Throw", "AIM", 0.1f),
                                AtEnd("RPG_Reload", "AimRifleAK", 0.1f)};
    }
    AnimatorLayer gun = Layer("Gun", "NoGun", upperBody);
    gun.states = {EmptyState("NoGun")};

    AnimatorLayer action = Layer("Action", "NoAction");
    {
        // The empty state has its own length here in place of EmptyState's one second.
        action.states = {EmptyState("NoAction", kNoActionLength)};
        // In a kick the wind-up folds the knee and the strike opens it: for Kicking the right
        // leg's turns go from -75 with the knee at 100 to -85 with the knee at 10, which leaves
        // the shin about 75 degrees forward of hanging.
        std::vector<ClipSpec> blows = {
            Blow("PunchHead", 0.6f, 0.18f, {{"LeftArm", {-50, 0, 70}}},
                 {{"LeftArm", {-88, 0, 78}}, {"LeftForeArm", {0, 8, 0}}, {"Spine2", {4, 10, 0}}}),
            Blow("PunchHeadRight", 0.7f, 0.22f, {{"RightArm", {-20, -20, -80}}, {"Spine2", {4, 10, 0}}},
                 {{"RightArm", {-88, 0, -78}}, {"RightForeArm", {0, -8, 0}}, {"Spine2", {4, -25, 0}}}),
            // The lead hand lands the cross while the rear one crosses over behind it.
            Blow("CrossPunch", 0.7f, 0.24f, {{"Spine2", {4, 12, 0}}},
                 {{"LeftArm", {-88, 0, 78}},
                  {"LeftForeArm", {0, 8, 0}},
                  {"RightArm", {-85, 25, -88}},
                  {"RightForeArm", {0, -35, 0}},
                  {"Spine2", {4, 10, 0}}}),
            Blow("Uppercut", 0.8f, 0.3f, {{"LeftArm", {-5, 0, 75}}, {"Spine", {18, 10, 0}}},
                 {{"LeftArm", {-100, 0, 74}}, {"LeftForeArm", {0, 50, 0}}, {"Spine", {-6, 15, 0}}}),
            Blow("Kicking", 0.9f, 0.35f, {{"RightUpLeg", {-75, 0, 0}}, {"RightLeg", {100, 0, 0}}},
                 {{"RightUpLeg", {-85, 0, 0}},
                  {"RightLeg", {10, 0, 0}},
                  {"RightFoot", {20, 0, 0}},
                  {"Spine", {-10, -10, 0}}}),
            Blow("KickingLow", 0.8f, 0.3f, {{"LeftUpLeg", {-40, 0, -10}}, {"LeftLeg", {80, 0, 0}}},
                 {{"LeftUpLeg", {-70, 0, -10}}, {"LeftLeg", {5, 0, 0}}, {"Spine", {-8, 15, 0}}}),
            HeadHit("HeadHitLeft", -1),
            HeadHit("HeadHitRight", 1),
        };
        // Each spec gives its name to both the state and the transition home, so adding a blow to
        // the list above is enough to have it played and left correctly.
        for (const ClipSpec& b : blows) {
            action.states.push_back(ClipState(b.name, clip(b)));
            action.transitions.push_back(AtEnd(b.name, "NoAction", 0.15f));
        }
    }

    AnimatorLayer vehicle = Layer("Vehicle", "NoVehicle");
    {
        ClipSpec seated{"CarSeat", true, 2.0f, {Seated(0), Seated(2.0f)}, {}, {}};
        ClipSpec entering = EnteringCar();
        ClipSpec swing = SwingOn();
        // Astride: "moveX" leans the body with the steering; "BikeLeg" is 0 at a stand (a foot
        // down on the road) and 1 riding (both feet up on the pegs).
        AnimatorState sitting;
        sitting.name = "Sitting";
        sitting.loop = true;
        std::vector<BlendTreeChild> ride;
        // Builds six loops, one per pairing of leg and lean: RideLeftFootDown, RideFootDown and
        // RideRightFootDown at leg 0, then RideLeft, Ride and RideRight at leg 1. The loop values
        // double as the blend coordinates, so pose and position can't drift apart.
        for (float leg : {0.0f, 1.0f})
            for (float lean : {-1.0f, 0.0f, 1.0f}) {
                // An exact comparison is enough, since `leg` comes straight from the two literals
                // in the loop.
                const bool footDown = leg == 0.0f;
                const std::string name = std::string("Ride") + (lean < 0 ? "Left" : lean > 0 ? "Right" : "") +
                                         (footDown ? "FootDown" : "");
                ride.push_back({clip(RideLoop(name.c_str(), lean, footDown)), 0, {lean, leg}});
            }
        sitting.motion = Motion::Blend2D("moveX", "BikeLeg", std::move(ride));
        // Leaving a vehicle is the entry played backwards, so a change to EnteringCar or SwingOn
        // changes ExitingCar or GetOff with it.
        vehicle.states = {EmptyState("NoVehicle"),
                          ClipState("EnteringCar", clip(entering)),
                          ClipState("ExitingCar", clip(Reversed(entering, "ExitingCar"))),
                          ClipState("CarSeat", clip(seated)),
                          ClipState("Lifting", clip(Lifting())),
                          ClipState("Riding", clip(swing)),
                          sitting,
                          ClipState("GetOff", clip(Reversed(swing, "GetOff"))),
                          ClipState("Helmet", clip(HelmetOn()))};
        // Each pair joins on a matching pose: seated to CarSeat, standing to NoVehicle, foot down
        // to Sitting. Lifting and Riding have no exit here, so they hold their last pose until
        // another state is asked for.
        vehicle.transitions = {AtEnd("EnteringCar", "CarSeat", 0.2f), AtEnd("ExitingCar", "NoVehicle", 0.2f),
                               AtEnd("GetOff", "NoVehicle", 0.2f), AtEnd("Helmet", "Sitting", 0.2f)};
    }

    AnimatorLayer gesture = Layer("Gesture", "NoGesture", upperBody);
    gesture.states = {EmptyState("NoGesture"), ClipState("HelmetOff", clip(HelmetOff()))};
    // The clip ends with the arm still carrying the helmet, so this blend of 0.2 s is what lowers
    // it into the pose of the layers below.
    gesture.transitions = {AtEnd("HelmetOff", "NoGesture", 0.2f)};

    AnimatorLayer jump = Layer("Jump", "DoNoJump");
    jump.states = {EmptyState("DoNoJump"), ClipState("Jump", clip(Jump()))};
    jump.transitions = {AtEnd("Jump", "DoNoJump", 0.15f)};

    AnimatorLayer hold = Layer("HoldGun", "NoHoldGun", upperBody);
    {
        // The rifle carried low across the body, apart from the Aim layer, so a weapon can be held
        // without being aimed.
        ClipSpec low{"RifleIdle", true, 1.0f, {Held(0, kRifleLow), Held(1.0f, kRifleLow)}, {}, {}};
        hold.states = {EmptyState("NoHoldGun"), ClipState("RifleIdle", clip(low))};
    }
    AnimatorLayer phone = Layer("Phone", "NoPhone", upperBody);
    phone.states = {EmptyState("NoPhone")};

    // From the bottom up: the whole-body gaits come first, and the aim lies over them so the arms
    // can point a gun while the legs walk. Moving a layer changes what it covers.
    c.layers = {base, runLayer, stand, aimLayer, gun, action, vehicle, gesture, jump, hold, phone};
    return MakeController(std::move(c));
}

std::shared_ptr<const AnimatorController> SharedPlayerController(AssetCache& assets,
                                                                 const HumanoidBody& body) {
    // The hips height is baked into the clips, so the proportions are part of the key: bodies
    // alike in build can share a controller, and one of another height must not get it.
    return assets.Get("PlayerController", ProportionsSeed(body), [&] { return MakePlayerController(body); });
}

namespace {

// A straight punch that lunges: the hips travel forward so the fist reaches a head about 1.9 m
// away (the distance a pedestrian stops at to fight), then come back to the guard.
ClipSpec Lunge(std::string name, const std::string& side, float length, float hitTime) {
    // Used both as a test and as the start of the bone names below, so it has to be exactly "Left"
    // or "Right".
    const bool left = side == "Left";
    // Turns the body's twist and the arm's Z to the punching side: the spine goes to +14 degrees
    // for the left fist, -14 for the right. The legs don't use it, as the guard has the left foot
    // ahead either way.
    const float z = left ? 1.0f : -1.0f;
    ClipSpec c{std::move(name), false, length, {}, {}, {}};
    // The torso turns the punching shoulder forward and the arm reaches in, so either fist ends
    // in front of the face it is thrown at, not out to its own side.
    Pose strike = With(Guard(0), hitTime,
                       {{side + "Arm", {-100, -20, 80 * z}},
                        {side + "ForeArm", {0, 4 * z, 0}},
                        {"Spine", {10, 14 * z, 0}},
                        {"Spine2", {4, 16 * z, 0}},
                        {"LeftUpLeg", {-50, 0, -6}},
                        {"LeftLeg", {45, 0, 0}},
                        {"RightUpLeg", {25, 0, 6}},
                        {"RightLeg", {10, 0, 0}}},
                       {0, -0.06f, 0.95f});
    // The arm stays out for 0.25 s after the hit, so hitTime + 0.25 must be below `length`. The
    // left punch has keys at 0, 0.175, 0.35, 0.6 and 1.0 s.
    Pose hold = strike;
    hold.time = hitTime + 0.25f;
    // Unlike Blow, the wind-up barely travels: the hips are 0.1 m forward at half time and cover
    // the other 0.85 m in the second half.
    c.poses = {Guard(0), With(Guard(0), hitTime * 0.5f, {{"Spine", {4, 10 * z, 0}}}, {0, -0.08f, 0.1f}),
               strike, hold, Guard(length)};
    c.events = {{hitTime, "Hit"}};
    return c;
}

// Bent over a blow to the body.
ClipSpec DoubledOver(std::string name, float length, float depth) {
    ClipSpec c{std::move(name), false, length, {}, {}, {}};
    // `depth` scales the bend of the back and knees and the drop of the hips together. At 0.6 the
    // spine bends 21 degrees and the hips sink 10.8 cm; at 1 they reach 35 degrees and 18 cm. The
    // arms fold over the body by the same amount at either depth.
    Pose bent{length * 0.3f,
              {{"Spine", {35 * depth, 0, 0}},
               {"Spine2", {20 * depth, 0, 0}},
               {"Neck", {10, 0, 0}},
               {"LeftUpLeg", {-30 * depth, 0, -4}},
               {"RightUpLeg", {-30 * depth, 0, 4}},
               {"LeftLeg", {45 * depth, 0, 0}},
               {"RightLeg", {45 * depth, 0, 0}},
               {"LeftArm", {-40, 0, 50}},
               {"RightArm", {-40, 0, -50}},
               {"LeftForeArm", {0, 90, 0}},
               {"RightForeArm", {0, -90, 0}}},
              {0, -0.18f * depth, -0.08f}};
    // Stays bent from 30 to 75 percent of the length, then straightens: for a 2.5 s clip that is
    // from 0.75 to 1.875 s.
    Pose still = bent;
    still.time = length * 0.75f;
    c.poses = {Standing(0), bent, still, Standing(length)};
    return c;
}

// Thrown back by a blow under the chin, arms flung out.
ClipSpec ThrownBack(std::string name, float length) {
    ClipSpec c{std::move(name), false, length, {}, {}, {}};
    Pose back{length * 0.4f,
              {{"Spine", {-25, 0, 0}},
               {"Spine2", {-10, 0, 0}},
               {"Neck", {-30, 0, 0}},
               {"Head", {-25, 0, 0}},
               {"LeftArm", {-20, 0, 30}},
               {"RightArm", {-20, 0, -30}},
               {"LeftUpLeg", {-15, 0, 0}},
               {"LeftLeg", {25, 0, 0}}},
              {0, -0.05f, -0.25f}};
    // Ends sinking, with the hips 0.25 m down and 0.45 m back, and not standing again. RightLeg
    // first appears here, so Build keeps that knee straight in the two poses before.
    Pose sag = back;
    sag.time = length;
    sag.hips = {0, -0.25f, -0.45f};
    sag.bones["LeftLeg"] = {60, 0, 0};
    sag.bones["RightLeg"] = {50, 0, 0};
    c.poses = {Standing(0), back, sag};
    return c;
}

// A reeling stagger, the knees going.
ClipSpec Reeling(std::string name, float length) {
    ClipSpec c{std::move(name), false, length, {}, {}, {}};
    Pose reel{length * 0.35f,
              {{"Spine", {-10, 25, 10}},
               {"Neck", {-10, 30, 15}},
               {"Head", {-10, 20, 10}},
               {"LeftArm", {0, 0, 50}},
               {"RightArm", {10, 0, -60}},
               {"RightUpLeg", {-10, 0, 5}}},
              {0.1f, -0.04f, -0.15f}};
    // Keeps the twist of the upper body and gives way at the knees; the clip ends in this
    // half-fallen pose.
    Pose buckle = reel;
    buckle.time = length;
    buckle.bones["LeftUpLeg"] = {-40, 0, 0};
    buckle.bones["RightUpLeg"] = {-45, 0, 0};
    buckle.bones["LeftLeg"] = {90, 0, 0};
    buckle.bones["RightLeg"] = {95, 0, 0};
    buckle.hips = {0.15f, -0.35f, -0.2f};
    c.poses = {Standing(0), reel, buckle};
    return c;
}

// Talking with the hands: one arm, one hand palm up, or both.
ClipSpec Talk(std::string name, bool leftArm, bool rightArm, float length) {
    ClipSpec c{std::move(name), false, length, {}, {}, {}};
    // `lift` raises the arm and bends the elbow by the same degrees. The calls below use 10, 25
    // and 5, which put the left arm's X at -45, -60 and -40. An arm that isn't asked for is left
    // out and hangs relaxed.
    auto gesture = [&](float time, float lift) {
        Pose p{time, {{"Spine", {2, 0, 0}}}, {}};
        if (leftArm) {
            p.bones["LeftArm"] = {-35 - lift, 0, 62};
            p.bones["LeftForeArm"] = {0, 70 + lift, 0};
        }
        if (rightArm) {
            p.bones["RightArm"] = {-35 - lift, 0, -62};
            p.bones["RightForeArm"] = {0, -70 - lift, 0};
        }
        return p;
    };
    c.poses = {Standing(0), gesture(length * 0.25f, 10), gesture(length * 0.5f, 25),
               gesture(length * 0.75f, 5), Standing(length)};
    return c;
}

// Limp, for the death layer: slumped over, arms hanging.
ClipSpec Slumped() {
    // One pose held in a loop. There is no fall in the clip: the movement down is the blend into
    // this state.
    Pose p{0,
           {{"Spine", {40, 0, 0}},
            {"Spine2", {15, 0, 0}},
            {"Neck", {25, 0, 0}},
            {"LeftArm", {10, 0, 85}},
            {"RightArm", {10, 0, -85}},
            {"LeftUpLeg", {-60, 0, -5}},
            {"RightUpLeg", {-55, 0, 5}},
            {"LeftLeg", {100, 0, 0}},
            {"RightLeg", {95, 0, 0}}},
           {0, -0.5f, 0}};
    Pose end = p;
    end.time = 1;
    return {"Slumped", true, 1, {p, end}, {}, {}};
}

} // namespace

std::shared_ptr<const AnimatorController> MakePedestrianController(const HumanoidBody& body) {
    const float h = body.hipsHeight;
    auto clip = [&](const ClipSpec& s) { return Build(s, body); };
    HumanoidClips basic = MakeHumanoidClips(body);
    ClipSpec walk = WalkCycle();
    ClipSpec run = RunCycle();
    ClipSpec strafeWalk = StrafeRight("StrafeRight", 1.0f, 0.9f, 14);
    ClipSpec strafeRun = StrafeRight("RunRight", 0.5f, 2.4f, 24);
    // Built once and used by both the Walking and the Combat blends below, which hold the same
    // clips through shared pointers.
    auto walkClip = clip(walk);
    auto walkBack = clip(Reversed(walk, "WalkBack"));
    auto strafeLeft = clip(Mirrored(strafeWalk, "StrafeLeft"));
    auto strafeRight = clip(strafeWalk);

    AnimatorController c;
    c.name = "PedestrianController";
    c.parameters = {{"moveX", AnimatorParameterType::Float, 0},
                    {"moveY", AnimatorParameterType::Float, 0},
                    {"IsDie", AnimatorParameterType::Bool, 0},
                    {"GetUpFromBack", AnimatorParameterType::Bool, 0},
                    {"GetUpFromBelly", AnimatorParameterType::Bool, 0}};

    AnimatorLayer base = Layer("Base", "Walking");
    base.defaultWeight = 1;
    base.ikPass = true; // the head turns toward the player
    // The five clips are placed as in the player's gaits. The one at the centre is what a standing
    // character shows, which is how Combat stands in its guard and still walks with the ordinary
    // steps.
    auto blend = [](std::string name, std::shared_ptr<const AnimationClip> still,
                    std::shared_ptr<const AnimationClip> ahead, std::shared_ptr<const AnimationClip> behind,
                    std::shared_ptr<const AnimationClip> left, std::shared_ptr<const AnimationClip> right,
                    float speed) {
        AnimatorState s;
        s.name = std::move(name);
        s.motion = Motion::Blend2D("moveX", "moveY",
                                   {{still, 0, {0, 0}},
                                    {ahead, 0, {0, 1}},
                                    {behind, 0, {0, -1}},
                                    {left, 0, {-1, 0}},
                                    {right, 0, {1, 0}}});
        s.loop = true;
        // Scales playback, and the ground covered with it: 1.2 m/s at 1.6 makes 1.92 for the walk,
        // and the run's 8 m/s at 0.8 makes 6.4.
        s.speed = speed;
        return s;
    };
    // The walk clip covers 1.2 m a second and the pedestrians stride out at up to 2.8: a quicker
    // step keeps the feet from sliding far.
    base.states = {
        blend("Walking", basic.idle, walkClip, walkBack, strafeLeft, strafeRight, 1.6f),
        blend("Running", basic.idle, clip(run), clip(Reversed(run, "RunBack")),
              clip(Mirrored(strafeRun, "RunLeft")), clip(strafeRun), 0.8f),
        blend("Combat", clip(Combat()), walkClip, walkBack, strafeLeft, strafeRight, 1.0f),
        ClipState("PunchHead", clip(Lunge("PunchHead", "Left", 1.0f, 0.35f))),
        ClipState("PunchHeadRight", clip(Lunge("PunchHeadRight", "Right", 1.1f, 0.4f))),
        ClipState("HeadHitLeft", clip(HeadHit("HeadHitLeft", -1))),
        ClipState("HeadHitRight", clip(HeadHit("HeadHitRight", 1))),
        ClipState("KickingHit", clip(DoubledOver("KickingHit", 0.8f, 0.6f))),
        ClipState("UppercutHit", clip(ThrownBack("UppercutHit", 1.0f))),
        ClipState("KnockedOut", clip(Reeling("KnockedOut", 1.2f))),
        ClipState("KickedGroin", clip(DoubledOver("KickedGroin", 2.5f, 1.0f))),
        ClipState("GetUpBack", clip(StandBack(h))),
        ClipState("GetUpBelly", clip(StandFront(h))),
        ClipState("TalkLeftArm", clip(Talk("TalkLeftArm", true, false, 2.0f))),
        ClipState("TalkAskOneHand", clip(Talk("TalkAskOneHand", false, true, 1.8f))),
        ClipState("TalkAskTwoHand", clip(Talk("TalkAskTwoHand", true, true, 2.2f))),
    };
    // UppercutHit, KnockedOut and KickedGroin are not in this list nor the next, so the layer
    // stays in them after the clip ends. The first two finish part way to the ground, where a
    // blend back to the guard would stand the body up again.
    for (const char* s : {"PunchHead", "PunchHeadRight", "HeadHitLeft", "HeadHitRight", "KickingHit"})
        base.transitions.push_back(AtEnd(s, "Combat", 0.15f));
    for (const char* s : {"GetUpBack", "GetUpBelly", "TalkLeftArm", "TalkAskOneHand", "TalkAskTwoHand"})
        base.transitions.push_back(AtEnd(s, "Walking", 0.2f));

    AnimatorLayer death = Layer("Death", "Alive");
    death.states = {EmptyState("Alive"), ClipState("Slumped", clip(Slumped()))};
    // One way: once slumped, setting "IsDie" back to false doesn't return the layer to Alive.
    death.transitions = {OnBool("Alive", "Slumped", "IsDie", 0.3f)};

    c.layers = {base, death};
    return MakeController(std::move(c));
}

std::shared_ptr<const AnimatorController> SharedPedestrianController(AssetCache& assets,
                                                                     const HumanoidBody& body) {
    // The name in the key keeps this apart from the player's controller for a body of the same
    // proportions.
    return assets.Get("PedestrianController", ProportionsSeed(body),
                      [&] { return MakePedestrianController(body); });
}

} // namespace nagar
