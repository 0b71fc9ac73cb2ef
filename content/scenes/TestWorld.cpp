#include "TestWorld.h"

#include "engine/scene/Runtime.h"
#include "game/core/Easing.h"
#include "game/core/Tags.h"

namespace nagar {
namespace {

// Turns its object about the vertical axis.
class Spinner : public Component {
public:
    float degreesPerSecond = 20.0f;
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
        scene().Destroy(gameObject(), lifetime);
        StartSequence("ChooseHeading", ChooseHeading());
    }
    void Tick() override {
        transform().SetRotation(EaseRotation(transform().rotation(), heading_, 4.0f * time().delta));
        transform().Translate(Vec3::Forward() * (speed * time().delta));
    }

private:
    Sequence ChooseHeading() {
        for (;;) {
            Vec3 p = transform().position();
            float yaw = RandomReal(scene().random(), 0.0f, 360.0f);
            if (Vec3{p.x, 0, p.z}.Magnitude() > areaRadius) yaw = Quat::LookRotation(-p).EulerAngles().y;
            heading_ = Quat::Euler(0, yaw, 0);
            co_await Wait(RandomReal(scene().random(), 1.5f, 4.0f));
        }
    }
    Quat heading_;
};

// Keeps a few wanderers about, checking every two seconds.
class WandererSpawner : public Component {
public:
    int maxWanderers = 6;
    float ringInner = 5.0f, ringOuter = 30.0f;

    void Start() override {
        InvokeRepeating("SpawnWanderer", 0.5f, 2.0f, [this] { SpawnWanderer(); });
    }

private:
    void SpawnWanderer() {
        if (scene().CountActiveWithTag(tags::NPC) >= maxWanderers) return;
        Random& r = scene().random();
        float angle = RandomReal(r, 0.0f, 360.0f);
        float dist = RandomReal(r, ringInner, ringOuter);
        Vec3 at = transform().position() + Quat::Euler(0, angle, 0) * Vec3{0, 0, dist};
        scene().Spawn("Wanderer", at, Quat::Euler(0, RandomReal(r, 0.0f, 360.0f), 0));
    }
};

void BuildWanderer(SceneObject& root) {
    root.SetTag(std::string(tags::NPC));
    SceneObject& body = root.AddChild("Body");
    body.transform().SetLocalPosition({0, 0.9f, 0});
    body.transform().SetLocalScale({0.5f, 1.8f, 0.3f});
    root.AddComponent<Wanderer>();
}

void BuildTestWorld(Scene& scene) {
    SceneObject& ground = scene.CreateObject("Ground");
    ground.transform().SetLocalScale({200, 1, 200});
    scene.CreateObject("Sun").transform().SetRotation(Quat::Euler(50, -30, 0));

    const Vec3 corners[] = {{-20, 0, -20}, {20, 0, -20}, {20, 0, 20}, {-20, 0, 20}};
    for (int i = 0; i < 4; ++i) {
        SceneObject& pos = scene.CreateObject("Pos" + std::to_string(i));
        pos.SetTag(std::string(tags::Pos));
        pos.transform().SetPosition(corners[i]);
    }

    SceneObject& carousel = scene.CreateObject("Carousel");
    carousel.transform().SetPosition({0, 0, 12});
    carousel.AddComponent<Spinner>();
    for (int i = 0; i < 4; ++i) {
        SceneObject& seat = carousel.AddChild("Seat" + std::to_string(i));
        seat.transform().SetLocalPosition(Quat::Euler(0, 90.0f * float(i), 0) * Vec3{0, 1, 3});
    }

    scene.CreateObject("Spawner").AddComponent<WandererSpawner>();
}

} // namespace

void RegisterTestWorld(Runtime& runtime) {
    runtime.templates().Register("Wanderer", BuildWanderer);
    runtime.scenes().Register({"World", 2, [](SceneBuild& build) { build.Add("test world", BuildTestWorld); }});
}

} // namespace nagar
