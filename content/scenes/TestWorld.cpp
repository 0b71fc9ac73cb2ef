/*
 * Two builders share the work: one lays out the fixed scenery, the other assembles a walking
 * figure each time the "Wanderer" template is spawned. Registration stores both under names, and
 * nothing is created until the scene is built. The scenery includes a spawner that asks for the
 * template by name, and every figure schedules its own removal, so the crowd keeps renewing
 * itself. The NPC tag links the two, since the spawner counts tagged objects to hold its limit.
 * Random choices come from the scene's stream, so adding, dropping or reordering a draw changes
 * everything drawn after it.
 */
#include "TestWorld.h"

#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderWorld.h"
#include "engine/scene/Runtime.h"
#include "game/core/Easing.h"
#include "game/core/Tags.h"

namespace nagar {
namespace {

// Turns its object about the vertical axis.
class Spinner : public Component {
public:
    float degreesPerSecond = 20.0f;
    // Scaled by the frame time, so the speed does not depend on the frame rate: at 20 degrees a
    // second a full turn takes 18 seconds. Children are carried round with the object.
    void Tick() override { transform().Rotate(Vec3::Up(), degreesPerSecond * time().delta, Space::World); }
};

// Walks in a straight line, picks a new heading now and then, and leaves after a while.
class Wanderer : public Component {
public:
    float speed = 1.4f;         // m/s, a calm walk
    float lifetime = 15.0f;     // seconds before it leaves the scene
    float areaRadius = 40.0f;   // turns back toward the middle beyond this

    void Start() override {
        lifetime = RandomReal(scene().random(), 12.0f, 20.0f);
        // Removal is booked once, at the start, so changing lifetime later does not move it.
        scene().Destroy(gameObject(), lifetime);
        StartSequence("ChooseHeading", ChooseHeading());
    }
    void Tick() override {
        // Turning comes before the step, so the walker moves along the facing it has just eased to
        // and curves into a new heading.
        transform().SetRotation(EaseRotation(transform().rotation(), heading_, 4.0f * time().delta));
        transform().Translate(Vec3::Forward() * (speed * time().delta));
    }

private:
    // Runs without end, and the wait closes every pass; without it the loop would never hand
    // control back to the frame.
    Sequence ChooseHeading() {
        for (;;) {
            Vec3 p = transform().position();
            float yaw = RandomReal(scene().random(), 0.0f, 360.0f);
            // The distance ignores height, and -p points from the walker to the world's origin: at
            // (30, 0, 40) it is 50 m out, so it heads back. The test runs only when a heading is
            // chosen, so at 1.4 m/s a walker can go up to 5.6 m further before it turns. The
            // random yaw is drawn even when replaced, which keeps the number of draws per pass
            // constant.
            if (Vec3{p.x, 0, p.z}.Magnitude() > areaRadius) yaw = Quat::LookRotation(-p).EulerAngles().y;
            heading_ = Quat::Euler(0, yaw, 0);
            co_await Wait(RandomReal(scene().random(), 1.5f, 4.0f));
        }
    }
    Quat heading_;
};

// Circles slowly around a point, looking at it: the stand-in world's camera until the player
// and the follow camera exist.
class OrbitCamera : public Component {
public:
    Vec3 centre{0, 1, 6};
    float radius = 26.0f, height = 12.0f;
    float degreesPerSecond = 6.0f;
    // Runs late so that the frame's movement comes first. At angle 0 the camera sits at (0, 13,
    // -20), and a full circle takes 60 seconds.
    void LateTick() override {
        angle_ += degreesPerSecond * time().delta;
        transform().SetPosition(centre + Quat::Euler(0, angle_, 0) * Vec3{0, height, -radius});
        transform().LookAt(centre);
    }

private:
    float angle_ = 0.0f;
};

// Returns a new material on each call, so recolouring one object leaves the others alone.
std::shared_ptr<Material> Paint(const char* name, Vec4 colour) {
    auto m = std::make_shared<Material>(name, colour);
    m->specular = 0;
    return m;
}

// Keeps a few wanderers about, checking every two seconds.
class WandererSpawner : public Component {
public:
    int maxWanderers = 6;
    float ringInner = 5.0f, ringOuter = 30.0f;

    void Start() override {
        // With the first spawn at 0.5 s and one every 2 s, the sixth arrives at 10.5 s, before the
        // shortest lifetime of 12 s can end.
        InvokeRepeating("SpawnWanderer", 0.5f, 2.0f, [this] { SpawnWanderer(); });
    }

private:
    void SpawnWanderer() {
        if (scene().CountActiveWithTag(tags::NPC) >= maxWanderers) return;
        Random& r = scene().random();
        // Angle and distance are drawn in separate statements because C++ does not fix the order
        // in which arguments are evaluated, and the order decides which value each one gets.
        float angle = RandomReal(r, 0.0f, 360.0f);
        float dist = RandomReal(r, ringInner, ringOuter);
        Vec3 at = transform().position() + Quat::Euler(0, angle, 0) * Vec3{0, 0, dist};
        scene().Spawn("Wanderer", at, Quat::Euler(0, RandomReal(r, 0.0f, 360.0f), 0));
    }
};

void BuildWanderer(SceneObject& root) {
    // Clothes in a few colours, picked by the world's random stream so each run is the same.
    static const Vec4 kClothes[] = {{0.85f, 0.35f, 0.25f, 1}, {0.25f, 0.45f, 0.8f, 1}, {0.9f, 0.75f, 0.3f, 1},
                                    {0.35f, 0.6f, 0.35f, 1}, {0.6f, 0.35f, 0.65f, 1}};
    root.SetTag(std::string(tags::NPC));
    SceneObject& body = root.AddChild("Body");
    // Half of the 1.8 m height, which puts the capsule's lower end on the ground at the root's
    // position.
    body.transform().SetLocalPosition({0, 0.9f, 0});
    // The bounds 0 and 4 match the five colours above and have to change with them.
    const Vec4 colour = kClothes[RandomWhole(root.scene().random(), 0, 4)];
    body.AddComponent<MeshRenderer>(Mesh::Capsule(0.25f, 1.8f, 12, 4), Paint("Clothes", colour));
    SceneObject& head = body.AddChild("Head");
    head.transform().SetLocalPosition({0, 0.75f, 0.12f});
    head.AddComponent<MeshRenderer>(Mesh::Sphere(0.13f, 12, 8), Paint("Skin", {0.8f, 0.62f, 0.5f, 1}));
    root.AddComponent<Wanderer>();
}

void BuildTestWorld(Scene& scene) {
    SceneObject& ground = scene.CreateObject("Ground");
    ground.AddComponent<MeshRenderer>(Mesh::Plane(200, 200, 8, 8), Paint("Grass", {0.45f, 0.62f, 0.38f, 1}));
    SceneObject& plaza = scene.CreateObject("Plaza");
    // The disc is 0.02 thick and centred on its object, so it spans 0 to 0.02 and its top clears
    // the ground plane instead of flickering against it.
    plaza.transform().SetPosition({0, 0.01f, 12});
    plaza.AddComponent<MeshRenderer>(Mesh::Cylinder(8, 0.02f, 32), Paint("Paving", {0.78f, 0.76f, 0.72f, 1}));

    SceneObject& sun = scene.CreateObject("Sun");
    sun.transform().SetRotation(Quat::Euler(45, -30, 0));
    Light& light = sun.AddComponent<Light>(LightType::Directional);
    light.color = {1.0f, 0.95f, 0.85f, 1};
    light.shadows = LightShadows::Soft;

    SceneObject& camera = scene.CreateObject("Main Camera");
    camera.SetTag("MainCamera");
    camera.AddComponent<Camera>().farClipPlane = 400;
    camera.AddComponent<OrbitCamera>();

    const Vec3 corners[] = {{-20, 0, -20}, {20, 0, -20}, {20, 0, 20}, {-20, 0, 20}};
    for (int i = 0; i < 4; ++i) {
        SceneObject& pos = scene.CreateObject("Pos" + std::to_string(i));
        pos.SetTag(std::string(tags::Pos));
        pos.transform().SetPosition(corners[i]);
        pos.AddComponent<MeshRenderer>(Mesh::Cone(0.3f, 0.6f, 8), Paint("Marker", {0.95f, 0.55f, 0.1f, 1}));
    }

    SceneObject& carousel = scene.CreateObject("Carousel");
    carousel.transform().SetPosition({0, 0, 12});
    carousel.AddComponent<Spinner>();
    SceneObject& pole = carousel.AddChild("Pole");
    pole.transform().SetLocalPosition({0, 2, 0}); // the cylinder is centred on its object
    pole.AddComponent<MeshRenderer>(Mesh::Cylinder(0.3f, 4, 12), Paint("Pole", {0.9f, 0.9f, 0.85f, 1}));
    SceneObject& canopy = carousel.AddChild("Canopy");
    canopy.transform().SetLocalPosition({0, 4, 0});
    canopy.AddComponent<MeshRenderer>(Mesh::Cone(4.2f, 1.5f, 16), Paint("Canopy", {0.85f, 0.2f, 0.25f, 1}));
    for (int i = 0; i < 4; ++i) {
        SceneObject& seat = carousel.AddChild("Seat" + std::to_string(i));
        // Seats stand 3 m from the pole at quarter turns, so seat 1 is at (3, 1, 0), under the
        // canopy's 4.2 m radius.
        seat.transform().SetLocalPosition(Quat::Euler(0, 90.0f * float(i), 0) * Vec3{0, 1, 3});
        seat.AddComponent<MeshRenderer>(Mesh::Box({0.8f, 0.6f, 0.8f}),
                                        Paint("Seat", i % 2 ? Vec4{0.95f, 0.8f, 0.2f, 1} : Vec4{0.2f, 0.5f, 0.9f, 1}));
    }

    // Left at the origin, so figures appear 5 to 30 m from it, inside the 40 m at which they turn
    // back.
    scene.CreateObject("Spawner").AddComponent<WandererSpawner>();
}

} // namespace

void PlanTestWorld(SceneBuild& build) { build.Add("test world", BuildTestWorld); }

void RegisterTestWorld(Runtime& runtime) {
    runtime.templates().Register("Wanderer", BuildWanderer);
    // The spawner looks "Wanderer" up by name, so the template has to be registered before the
    // scene's first spawn.
    runtime.scenes().Register({"TestWorld", -1, PlanTestWorld});
}

} // namespace nagar
