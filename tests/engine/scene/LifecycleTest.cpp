// Start-up, enabling, activation, destruction, references and lookups.
#include "engine/base/Log.h"
#include "engine/scene/Runtime.h"

#include <gtest/gtest.h>

namespace nagar {
namespace {

// Follows objects and components from creation to removal: when each callback runs, when
// destruction takes hold, and what Ref, the Find calls and Instantiate give back. Probe reports
// its callbacks to a log the test hands it, counts its ticks and keeps the value it had at Awake
// and at Start. Fixture holds that log, the runtime and one scene, and Run moves the scene on by
// whole frames. Destroy empties refs and lookups at once but leaves OnDestroy and the freeing of
// memory to the next frame, so several tests check before and after a Run.
struct Probe : Component {
    // Usually set after AddComponent, which has by then run Awake and OnEnable on an active
    // object; those two are then missing from the log.
    std::vector<std::string>* log = nullptr;
    int value = 0;
    // -1 means the callback has not run, as distinct from the default value of 0.
    int valueAtAwake = -1, valueAtStart = -1;
    int ticks = 0, steps = 0, lateTicks = 0;
    // Lets a test read the tick count after the probe itself has been freed.
    int* tickCounter = nullptr; // outlives the probe
    void Awake() override {
        valueAtAwake = value;
        Say("Awake");
    }
    void OnEnable() override { Say("OnEnable"); }
    void Start() override {
        valueAtStart = value;
        Say("Start");
    }
    void Tick() override {
        ++ticks;
        if (tickCounter) ++*tickCounter;
    }
    void PhysicsStep() override { ++steps; }
    void LateTick() override { ++lateTicks; }
    void OnDisable() override { Say("OnDisable"); }
    void OnDestroy() override { Say("OnDestroy"); }
    void Say(const char* s) {
        if (log) log->push_back(s);
    }
};

struct Fixture : ::testing::Test {
    std::vector<std::string> log; // outlives the scene: teardown still reports to it
    Runtime rt;
    Scene& scene = rt.CreateScene("Fixture");
    // A frame of 0.02 s equals the fixed physics step, so each frame brings one PhysicsStep and
    // one Tick.
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) scene.Step(0.02f);
    }
};

using Lifecycle = Fixture;

TEST_F(Lifecycle, AwakeRunsInsideSpawnAndStartSeesTheSpawnersWrites) {
    // The value is written after AddComponent returns, yet Awake must see it. So Awake waits until
    // the template function has finished, unlike AddComponent on an active object in the scene.
    rt.templates().Register("Probe", [](SceneObject& root) { root.AddComponent<Probe>().value = 1; });
    SceneObject* copy = scene.Spawn("Probe", {1, 2, 3}, Quat::Identity());
    ASSERT_NE(copy, nullptr);
    Probe* p = copy->GetComponent<Probe>();
    EXPECT_EQ(p->valueAtAwake, 1); // the template's value
    EXPECT_FALSE(p->started());    // never inside Spawn
    p->value = 7;                  // the spawner's write
    Run(1);
    EXPECT_EQ(p->valueAtStart, 7);
    EXPECT_EQ(p->steps, 1) << "Start came before the first physics step";
    EXPECT_EQ(copy->transform().position(), (Vec3{1, 2, 3}));
}

TEST_F(Lifecycle, UnknownTemplateSpawnsNothingAndSaysSoOnce) {
    // Must exist before the first Spawn, or the one message would be missed. The second Spawn
    // fails in the same way but adds no line.
    LogCapture logs;
    EXPECT_EQ(scene.Spawn("NoSuchThing"), nullptr);
    EXPECT_EQ(scene.Spawn("NoSuchThing"), nullptr);
    ASSERT_EQ(logs.Lines().size(), 1u);
    EXPECT_NE(logs.Lines()[0].find("NoSuchThing"), std::string::npos);
}

TEST_F(Lifecycle, DisabledComponentsGetNoTicksAndStartWaitsForEnable) {
    SceneObject& o = scene.CreateObject("o");
    Probe& p = o.AddComponent<Probe>();
    p.log = &log;
    p.enabled = false; // after Awake and OnEnable
    Run(3);
    EXPECT_EQ(p.ticks + p.steps + p.lateTicks, 0);
    EXPECT_FALSE(p.started());
    p.enabled = true;
    Run(1);
    EXPECT_TRUE(p.started());
    EXPECT_EQ(p.ticks, 1);
    // Enabling again repeats OnEnable but not Awake, and Start comes only now, in the first frame
    // the component is enabled for.
    EXPECT_EQ(log, (std::vector<std::string>{"OnDisable", "OnEnable", "Start"}));
}

TEST_F(Lifecycle, ComponentsOnInactiveObjectsWakeWhenActivated) {
    SceneObject& parent = scene.CreateObject("parent");
    SceneObject& child = parent.AddChild("child");
    // Switched off before the component is added, so not even Awake runs, and the log set
    // afterwards misses nothing.
    parent.SetActive(false);
    Probe& p = child.AddComponent<Probe>();
    p.log = &log;
    Run(2);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(child.activeInHierarchy());
    // The child's own switch is still on; it is inactive only through its parent.
    EXPECT_TRUE(child.activeSelf());
    parent.SetActive(true);
    // Checked without a step in between: SetActive itself runs the held-back Awake and OnEnable.
    EXPECT_EQ(log, (std::vector<std::string>{"Awake", "OnEnable"}));
    Run(1);
    EXPECT_EQ(p.ticks, 1);
    parent.SetActive(false);
    EXPECT_EQ(log.back(), "OnDisable");
}

TEST_F(Lifecycle, DestroyIsDeferredIdempotentAndEmptiesRefsAtOnce) {
    SceneObject& o = scene.CreateObject("o");
    SceneObject& child = o.AddChild("child");
    Probe& p = child.AddComponent<Probe>();
    p.log = &log;
    int ticks = 0;
    p.tickCounter = &ticks;
    Ref<SceneObject> ref(o);
    Ref<Probe> probeRef(p);
    // Refs to the child, its component and its transform must all empty when only the parent is
    // destroyed.
    Ref<Transform> childTransform(child.transform());
    Run(1);
    scene.Destroy(o);
    // The second call must change nothing; a single OnDestroy is counted below.
    scene.Destroy(o);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(probeRef);
    EXPECT_FALSE(childTransform);
    EXPECT_EQ(scene.Find("o"), nullptr);
    // Objects waiting to be removed no longer count, even before the frame that frees them.
    EXPECT_EQ(scene.objectCount(), 0u);
    Run(1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "OnDestroy"), 1);
    // The one tick is from the first Run. The object is still awaiting removal when the second Run
    // begins, and must not tick in it.
    EXPECT_EQ(ticks, 1) << "no ticks once destroyed";
}

TEST_F(Lifecycle, RefOutlivesItsTarget) {
    Ref<Probe> ref;
    {
        // The plain reference ends with this block, so only the Ref is left to ask about the
        // object.
        SceneObject& o = scene.CreateObject("o");
        ref = Ref<Probe>(o.AddComponent<Probe>());
        scene.Destroy(o);
    }
    Run(2); // memory freed; the Ref must still read empty, under ASan too
    EXPECT_FALSE(ref);
    EXPECT_EQ(ref.Get(), nullptr);
    Ref<Probe> copy = ref;
    EXPECT_FALSE(copy);
}

TEST_F(Lifecycle, DestroyWithDelayWaitsInScaledTime) {
    SceneObject& o = scene.CreateObject("o");
    Ref<SceneObject> ref(o);
    scene.Destroy(o, 0.1f);
    // The delay of 0.1 s is five frames of 0.02 s. Checking after four and after six keeps clear
    // of float rounding at the fifth.
    Run(4); // 0.08 s
    EXPECT_TRUE(ref);
    Run(2);
    EXPECT_FALSE(ref);
}

TEST_F(Lifecycle, DestroyingAComponentLeavesItsObject) {
    SceneObject& o = scene.CreateObject("o");
    Probe& p = o.AddComponent<Probe>();
    scene.Destroy(p);
    // The component disappears from lookups at once, but the object's component list is checked
    // only after a frame has removed it.
    EXPECT_EQ(o.GetComponent<Probe>(), nullptr);
    Run(1);
    EXPECT_TRUE(o.components().empty());
    EXPECT_EQ(scene.objectCount(), 1u);
}

TEST_F(Lifecycle, DestroyFromInsideTicksAndCallbacksIsSafe) {
    struct Killer : Component {
        Ref<SceneObject> victim;
        void Tick() override {
            // The check is needed because the Ref may already be empty, and then there is nothing
            // to dereference.
            if (victim) scene().Destroy(*victim);
            scene().Destroy(gameObject());
        }
        // Creates an object while others are being removed, so the scene must cope with its object
        // list growing at that point.
        void OnDestroy() override { scene().CreateObject("memorial"); }
    };
    SceneObject& victim = scene.CreateObject("victim");
    victim.AddComponent<Probe>();
    SceneObject& k = scene.CreateObject("killer");
    k.AddComponent<Killer>().victim = Ref<SceneObject>(victim);
    // The first frame removes both objects, and the second shows that nothing still refers to
    // them. Only the memorial remains, so the count is 1.
    Run(2);
    EXPECT_EQ(scene.objectCount(), 1u);
    EXPECT_NE(scene.Find("memorial"), nullptr);
}

TEST_F(Lifecycle, FindByTagAndTypeSkipInactiveAndKeepCreationOrder) {
    SceneObject& a = scene.CreateObject("a");
    SceneObject& b = scene.CreateObject("b");
    SceneObject& c = scene.CreateObject("c");
    c.SetTag("NPC");
    a.SetTag("NPC"); // retagged later, still first by creation
    b.SetTag("NPC");
    a.AddComponent<Probe>();
    b.AddComponent<Probe>();
    c.AddComponent<Probe>();
    EXPECT_EQ(scene.FindGameObjectsWithTag("NPC"), (std::vector<SceneObject*>{&a, &b, &c}));
    a.SetActive(false);
    // With a inactive the next by creation is b, not c, although c was tagged first.
    EXPECT_EQ(scene.FindWithTag("NPC"), &b);
    EXPECT_EQ(scene.CountActiveWithTag("NPC"), 2);
    auto probes = scene.FindObjectsOfType<Probe>();
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_EQ(&probes[0]->gameObject(), &b);
    EXPECT_EQ(scene.FindWithTag("Player"), nullptr);
    scene.Destroy(b);
    // No step has run since Destroy, so the tag lookup must already skip b.
    EXPECT_EQ(scene.FindWithTag("NPC"), &c);
}

TEST_F(Lifecycle, FindObjectsOfTypeFindsDerivedTypes) {
    struct Base : Component {};
    struct DerivedA : Base {};
    struct DerivedB : Base {};
    scene.CreateObject("1").AddComponent<DerivedA>();
    scene.CreateObject("2").AddComponent<Base>();
    scene.CreateObject("3").AddComponent<DerivedB>();
    auto all = scene.FindObjectsOfType<Base>();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->name(), "1");
    EXPECT_EQ(all[2]->name(), "3");
    // The lookup works downwards only: asking for DerivedB must not return its base or its
    // sibling.
    EXPECT_EQ(scene.FindObjectsOfType<DerivedB>().size(), 1u);
}

// Type lookups are answered from what earlier lookups learnt; types that arrive later, or come
// back after their last one went, must still be found.
TEST_F(Lifecycle, FindObjectsOfTypeSeesTypesThatArriveAndComeBackLater) {
    struct Ear : Component {};
    struct LeftEar : Ear {};
    struct RightEar : Ear {};
    // Joins the names in the order found, each followed by a space, so one comparison checks both
    // members and order.
    auto names = [&] {
        std::string out;
        for (Ear* e : scene.FindObjectsOfType<Ear>()) out += e->name() + " ";
        return out;
    };
    // Asked before any Ear exists on purpose: an empty answer remembered from here must not hide
    // the types added later.
    EXPECT_EQ(names(), "");
    SceneObject& left = scene.CreateObject("left");
    left.AddComponent<LeftEar>();
    EXPECT_EQ(names(), "left ");
    scene.Destroy(left);
    // The frame really removes the only LeftEar, so the type has no instances left until it
    // returns below.
    rt.Step(1.0f / 60.0f);
    EXPECT_EQ(names(), "");
    scene.CreateObject("right").AddComponent<RightEar>();
    EXPECT_EQ(names(), "right ");
    scene.CreateObject("left again").AddComponent<LeftEar>();
    EXPECT_EQ(names(), "right left again ");
    scene.CreateObject("plain").AddComponent<Ear>();
    EXPECT_EQ(names(), "right left again plain ");
}

TEST_F(Lifecycle, InstantiateCopiesAHierarchyAndRedirectsItsInnerRefs) {
    struct Holder : Component {
        Ref<SceneObject> inner;
        Ref<Transform> innerTransform;
        Ref<Probe> innerProbe;
        Ref<SceneObject> outside;
        int n = 3;
    };
    SceneObject& world = scene.CreateObject("world");
    SceneObject& orig = scene.CreateObject("car");
    SceneObject& wheel = orig.AddChild("wheel");
    wheel.transform().SetLocalPosition({1, 0, 0});
    Probe& wp = wheel.AddComponent<Probe>();
    Holder& h = orig.AddComponent<Holder>();
    h.inner = Ref<SceneObject>(wheel);
    h.innerTransform = Ref<Transform>(wheel.transform());
    h.innerProbe = Ref<Probe>(wp);
    // world lies outside the copied hierarchy, so the copy must keep pointing at the same object,
    // while the three refs above move to the copy's own wheel.
    h.outside = Ref<SceneObject>(world);
    // Differs from the default of 3, so a freshly built Holder that was never copied into would be
    // noticed.
    h.n = 9;

    SceneObject* copy = scene.Instantiate(orig, {0, 0, 10}, Quat::Identity());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "car");
    Holder* ch = copy->GetComponent<Holder>();
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->n, 9);
    Transform* copyWheel = copy->transform().Find("wheel");
    ASSERT_NE(copyWheel, nullptr);
    EXPECT_EQ(ch->inner.Get(), &copyWheel->gameObject());
    EXPECT_EQ(ch->innerTransform.Get(), copyWheel);
    EXPECT_EQ(ch->innerProbe.Get(), copyWheel->gameObject().GetComponent<Probe>());
    EXPECT_EQ(ch->outside.Get(), &world);
    // The wheel keeps its local offset (1, 0, 0) under the new root at (0, 0, 10), which gives (1,
    // 0, 10).
    EXPECT_EQ(copyWheel->position(), (Vec3{1, 0, 10}));
    scene.Destroy(*copy);
    // ch may be read here only because no frame has run since Destroy; a Run before this line
    // would free the copy and leave ch dangling.
    EXPECT_FALSE(ch->innerProbe) << "the copy's refs follow the copy's lifetime";
    EXPECT_TRUE(h.innerProbe);
}

} // namespace
} // namespace nagar
