#include "engine/platform/SettingsStore.h"
#include "engine/platform/Settings.h"
#include "engine/scene/Runtime.h"

#include "engine/base/Log.h"
#include "engine/base/Random.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <csignal>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nagar {
namespace {

namespace fs = std::filesystem;

const std::string kRupee = "\xE2\x82\xB9"; // "₹" in UTF-8

// A fresh folder per test, removed afterwards.
class TempDir {
public:
    TempDir() {
        static int counter = 0;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::temp_directory_path() / ("nagar-settings-" + std::to_string(::getpid()) + "-" +
                                             std::to_string(counter++) + "-" + info->name());
        fs::remove_all(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

fs::path SettingsFile(const fs::path& dir) { return dir / "settings.json"; }
fs::path BadFile(const fs::path& dir) { return dir / "settings.json.bad"; }

TEST(SettingsStoreTest, RoundTripThroughTheFile) {
    TempDir dir;
    {
        SettingsStore store(dir.path());
        store.SetInt(kRupee, 10000);
        store.SetInt("Language", 3);
        store.SetInt("ButtonState_7", 1);
        store.SetInt("negative", -42);
        store.SetInt("max", INT_MAX);
        store.SetInt("min", INT_MIN);
        store.SetInt("gone", 5);
        store.DeleteKey("gone");
        EXPECT_TRUE(store.dirty());
        EXPECT_TRUE(store.Flush());
        EXPECT_FALSE(store.dirty());
    }
    // The key is stored as UTF-8 text, not escaped, so the file reads as written.
    const std::string text = ReadBytes(SettingsFile(dir.path()));
    EXPECT_NE(text.find("\"" + kRupee + "\""), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(dir.path() / "settings.json.tmp"));

    LogCapture log;
    SettingsStore store(dir.path());
    EXPECT_EQ(store.GetInt(kRupee), 10000);
    EXPECT_EQ(store.GetInt("Language"), 3);
    EXPECT_EQ(store.GetInt("ButtonState_7"), 1);
    EXPECT_EQ(store.GetInt("negative"), -42);
    EXPECT_EQ(store.GetInt("max"), INT_MAX);
    EXPECT_EQ(store.GetInt("min"), INT_MIN);
    EXPECT_FALSE(store.HasKey("gone"));
    EXPECT_EQ(store.GetInt("gone", 9), 9);
    EXPECT_TRUE(store.HasKey(kRupee));
    EXPECT_FALSE(store.dirty());
    EXPECT_TRUE(log.Lines().empty());

    // Deleting reaches the file too.
    store.DeleteKey("Language");
    ASSERT_TRUE(store.Flush());
    EXPECT_FALSE(SettingsStore(dir.path()).HasKey("Language"));
    store.DeleteAll();
    ASSERT_TRUE(store.Flush());
    SettingsStore emptied(dir.path());
    EXPECT_FALSE(emptied.HasKey(kRupee));
    EXPECT_EQ(emptied.GetInt(kRupee, 10000), 10000);
}

TEST(SettingsStoreTest, MissingFileMeansDefaultsSilently) {
    TempDir dir;
    const fs::path nested = dir.path() / "not" / "yet" / "there";
    LogCapture log;
    SettingsStore store(nested);
    EXPECT_TRUE(fs::is_directory(nested)); // created for the first save
    EXPECT_EQ(store.GetInt(kRupee, 10000), 10000);
    EXPECT_EQ(store.GetInt("Language"), 0);
    EXPECT_FALSE(store.HasKey(kRupee));
    EXPECT_FALSE(store.dirty());
    EXPECT_TRUE(store.Flush());
    EXPECT_FALSE(fs::exists(SettingsFile(nested))); // nothing changed, nothing written
    EXPECT_TRUE(log.Lines().empty());
}

TEST(SettingsStoreTest, FlushWritesOnlyWhenSomethingChanged) {
    TempDir dir;
    SettingsStore store(dir.path());
    store.SetInt("Language", 2);
    ASSERT_TRUE(store.Flush());
    // Mark the file so that any rewrite would show.
    const std::string marked = "{\"Language\": 2, \"marker\": 1}\n";
    WriteBytes(SettingsFile(dir.path()), marked);

    store.SetInt("Language", 2); // same value: no change
    EXPECT_FALSE(store.dirty());
    EXPECT_TRUE(store.Flush());
    store.DeleteKey("missing");
    EXPECT_FALSE(store.dirty());
    EXPECT_TRUE(store.Flush());
    EXPECT_EQ(ReadBytes(SettingsFile(dir.path())), marked);

    store.SetInt("Language", 4);
    EXPECT_TRUE(store.dirty());
    EXPECT_TRUE(store.Flush());
    EXPECT_NE(ReadBytes(SettingsFile(dir.path())), marked);
}

TEST(SettingsStoreTest, CorruptFileIsKeptAsideAndDefaultsUsed) {
    const std::vector<std::string> corrupt = {
        "{not json",
        "",
        "[1, 2, 3]",
        "\"text\"",
        "42",
        "{\"\xE2\x82\xB9\": 1",              // cut short
        std::string("{\"\xFF\": 1}"),        // not UTF-8
        std::string("{\"a\": 1}\0\0\0", 11), // trailing garbage
    };
    for (const std::string& bytes : corrupt) {
        SCOPED_TRACE(::testing::Message() << "contents [" << bytes << "]");
        TempDir dir;
        fs::create_directories(dir.path());
        WriteBytes(SettingsFile(dir.path()), bytes);
        WriteBytes(BadFile(dir.path()), "an older bad copy");

        LogCapture log;
        SettingsStore store(dir.path());
        EXPECT_FALSE(store.HasKey(kRupee));
        EXPECT_FALSE(store.HasKey("a"));
        EXPECT_EQ(store.GetInt(kRupee, 10000), 10000);
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_TRUE(log.Contains(BadFile(dir.path()).string())) << log.Lines()[0];
        EXPECT_TRUE(log.Contains(SettingsFile(dir.path()).string())) << log.Lines()[0];
        EXPECT_EQ(ReadBytes(BadFile(dir.path())), bytes); // byte for byte, replacing the older copy
        EXPECT_FALSE(fs::exists(SettingsFile(dir.path())));

        // The game goes on and saves normally; the bad copy stays for whoever looks.
        store.SetInt(kRupee, 900);
        ASSERT_TRUE(store.Flush());
        LogCapture reopenLog;
        EXPECT_EQ(SettingsStore(dir.path()).GetInt(kRupee), 900);
        EXPECT_TRUE(reopenLog.Lines().empty());
        EXPECT_EQ(ReadBytes(BadFile(dir.path())), bytes);
    }
}

TEST(SettingsStoreTest, ValuesThatAreNotIntsAreDroppedAndTheRestKept) {
    TempDir dir;
    fs::create_directories(dir.path());
    const std::string bytes = "{\"" + kRupee +
                              "\": 500, \"ok\": -7, \"Language\": \"fr\", \"half\": 1.5, \"whole\": 2.0,"
                              " \"big\": 3000000000, \"small\": -3000000000, \"flag\": true,"
                              " \"nested\": {\"x\": 1}, \"none\": null}";
    WriteBytes(SettingsFile(dir.path()), bytes);

    LogCapture log;
    SettingsStore store(dir.path());
    EXPECT_EQ(store.GetInt(kRupee), 500);
    EXPECT_EQ(store.GetInt("ok"), -7);
    // Nothing is clamped or converted into something the file did not say.
    for (const char* key : {"Language", "half", "whole", "big", "small", "flag", "nested", "none"})
        EXPECT_FALSE(store.HasKey(key)) << key;
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("8 value(s)")) << log.Lines()[0];
    EXPECT_TRUE(log.Contains(BadFile(dir.path()).string())) << log.Lines()[0];
    EXPECT_EQ(ReadBytes(BadFile(dir.path())), bytes);

    // A clean file is written at the next flush, and it then loads without complaint.
    EXPECT_TRUE(store.dirty());
    ASSERT_TRUE(store.Flush());
    LogCapture reopenLog;
    SettingsStore reopened(dir.path());
    EXPECT_EQ(reopened.GetInt(kRupee), 500);
    EXPECT_EQ(reopened.GetInt("ok"), -7);
    EXPECT_TRUE(reopenLog.Lines().empty());
}

TEST(SettingsStoreTest, FlushFailureIsReportedAndValuesKept) {
    TempDir dir;
    SettingsStore store(dir.path());
    store.SetInt(kRupee, 1234);
    ASSERT_TRUE(store.Flush());

    // A folder where the temporary file must go makes every write fail (also for root, which
    // file permissions would not stop).
    fs::create_directories(dir.path() / "settings.json.tmp");
    store.SetInt(kRupee, 777);
    {
        LogCapture log;
        EXPECT_FALSE(store.Flush());
        EXPECT_FALSE(store.Flush()); // still failing, not reported twice
        EXPECT_TRUE(store.dirty());
        EXPECT_EQ(store.GetInt(kRupee), 777);
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_TRUE(log.Contains(SettingsFile(dir.path()).string())) << log.Lines()[0];
    }
    // The old file is untouched.
    EXPECT_EQ(SettingsStore(dir.path()).GetInt(kRupee), 1234);

    fs::remove(dir.path() / "settings.json.tmp");
    LogCapture log;
    EXPECT_TRUE(store.Flush());
    EXPECT_FALSE(store.dirty());
    EXPECT_TRUE(log.Contains("again")); // recovery is worth one line too
    EXPECT_EQ(SettingsStore(dir.path()).GetInt(kRupee), 777);
}

TEST(SettingsStoreTest, DataFolderThatCannotBeMadeIsReported) {
    TempDir dir;
    fs::create_directories(dir.path());
    const fs::path blocker = dir.path() / "file";
    WriteBytes(blocker, "not a folder");
    LogCapture log;
    SettingsStore store(blocker / "nagar");
    EXPECT_EQ(log.Lines().size(), 1u);
    store.SetInt("Language", 1);
    EXPECT_EQ(store.GetInt("Language"), 1);
    EXPECT_FALSE(store.Flush());
    EXPECT_TRUE(store.dirty());
}

// Things in the settings file's place that are no file: read as defaults with one line and left
// where they are. Saving replaces a pipe or a link, but never a folder, which may hold anything.
TEST(SettingsStoreTest, WhatIsNotAFileInItsPlaceMeansDefaults) {
    struct Case {
        const char* what;
        void (*make)(const fs::path& at);
        bool saves;
    };
    const Case cases[] = {
        {"a folder",
         [](const fs::path& at) {
             fs::create_directories(at);
             WriteBytes(at / "keep.txt", "mine");
         },
         false},
        {"a pipe", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }, true},
        {"a link to an endless device", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directories(dir.path());
        const fs::path file = SettingsFile(dir.path());
        c.make(file);
        std::optional<SettingsStore> store;
        {
            LogCapture log;
            ASSERT_NO_THROW(store.emplace(dir.path()));
            EXPECT_EQ(store->GetInt(kRupee, 10000), 10000);
            ASSERT_EQ(log.Lines().size(), 1u);
            EXPECT_TRUE(log.Contains(file.string())) << log.Lines()[0];
            EXPECT_TRUE(log.Contains("default settings")) << log.Lines()[0];
        }
        EXPECT_FALSE(fs::exists(BadFile(dir.path())));
        store->SetInt(kRupee, 500);
        LogCapture log;
        EXPECT_EQ(store->Flush(), c.saves);
        EXPECT_EQ(store->Flush(), c.saves);
        EXPECT_EQ(store->GetInt(kRupee), 500); // kept in memory either way
        if (c.saves) {
            EXPECT_TRUE(log.Lines().empty());
            EXPECT_EQ(SettingsStore(dir.path()).GetInt(kRupee), 500);
        } else {
            ASSERT_EQ(log.Lines().size(), 1u); // once, not at every flush
            EXPECT_TRUE(log.Contains("folder")) << log.Lines()[0];
            EXPECT_EQ(ReadBytes(file / "keep.txt"), "mine");
            EXPECT_FALSE(fs::exists(dir.path() / "settings.json.tmp"));
        }
    }
}

// The game writes a few hundred bytes; a file past 1 MiB is set aside before it is parsed (a
// file of brackets that size would cost gigabytes to parse). At the limit it still loads.
TEST(SettingsStoreTest, AFileFarLargerThanTheGameWritesIsSetAside) {
    constexpr size_t kLimit = size_t(1) << 20;
    const std::string valid = "{\"" + kRupee + "\": 42}";
    struct Case {
        std::string bytes;
        bool loads;
    };
    const Case cases[] = {
        {valid + std::string(kLimit - valid.size(), ' '), true},
        {valid + std::string(kLimit + 1 - valid.size(), ' '), false},
        {std::string(3 * kLimit, '['), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        TempDir dir;
        fs::create_directories(dir.path());
        WriteBytes(SettingsFile(dir.path()), c.bytes);
        LogCapture log;
        SettingsStore store(dir.path());
        EXPECT_EQ(store.GetInt(kRupee, 10000), c.loads ? 42 : 10000);
        if (c.loads) {
            EXPECT_TRUE(log.Lines().empty());
            continue;
        }
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_TRUE(log.Contains("larger than")) << log.Lines()[0];
        EXPECT_EQ(fs::file_size(BadFile(dir.path())), c.bytes.size());
        EXPECT_FALSE(fs::exists(SettingsFile(dir.path())));
    }
}

TEST(SettingsStoreTest, KeyThatIsNotUtf8IsRefused) {
    TempDir dir;
    SettingsStore store(dir.path());
    LogCapture log;
    for (const std::string& bad : {std::string("\xFF"), std::string("\xE2\x82"), std::string("\xC0\xAF"),
                                   std::string("\xED\xA0\x80")}) {
        store.SetInt(bad, 1);
        EXPECT_FALSE(store.HasKey(bad));
    }
    EXPECT_EQ(log.Lines().size(), 4u);
    EXPECT_FALSE(store.dirty());
    store.SetInt("ImageState_3", 1);
    EXPECT_TRUE(store.Flush());
}

// Sets an environment variable for the lifetime of the object, then puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SettingsStoreTest, DefaultDataDirFollowsTheEnvironment) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"/data/xdg", "/home/u", "/data/xdg/nagar"},
        {nullptr, "/home/u", "/home/u/.local/share/nagar"},
        {"", "/home/u", "/home/u/.local/share/nagar"},
        {"relative/dir", "/home/u", "/home/u/.local/share/nagar"}, // relative XDG paths are ignored
    };
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(DefaultDataDir(), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
    }
    // With neither set there is still an answer, an absolute one when the account has a home.
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    fs::path fallback = DefaultDataDir();
    EXPECT_FALSE(fallback.empty());
    EXPECT_NE(fallback.string().find("nagar"), std::string::npos);
}

// The crash test: a child saves a counter as fast as it can and is killed at varying moments,
// mid-write included. Whatever the moment, the file must load cleanly and hold one whole save.
TEST(SettingsStoreTest, KilledWriterNeverLeavesATornFile) {
    TempDir dir;
    fs::create_directories(dir.path());
    struct Progress {
        std::atomic<int> flushed{0}; // last value whose Flush returned
    };
    void* mem = ::mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mem, MAP_FAILED);
    auto* progress = new (mem) Progress;
    ASSERT_TRUE(progress->flushed.is_lock_free());

    const std::vector<std::string> keys = {"a", "b", kRupee, "ButtonState_1"};
    Random random(2024);
    int stored = 0; // what the file held after the previous round
    const int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        progress->flushed.store(stored);
        const int waitFor = stored + random.RangeInclusive(1, 6);
        const int extraSpins = random.RangeInclusive(0, 3000000);

        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            SettingsStore store(dir.path());
            int n = store.GetInt("a");
            for (int i = 0; i < 1000000; ++i) {
                ++n;
                // Keys written in one flush carry related values, so a mix of two saves shows.
                for (size_t k = 0; k < keys.size(); ++k) store.SetInt(keys[k], n * int(k + 1));
                if (!store.Flush()) ::_exit(3);
                progress->flushed.store(n);
            }
            ::_exit(0);
        }

        // Wait for a few saves (no clock: the child's own progress decides), then a little more
        // so the kill lands at different points inside a save.
        int status = 0;
        bool exited = false;
        while (progress->flushed.load() < waitFor) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                break;
            }
            ::sched_yield();
        }
        volatile unsigned sink = 0;
        for (int i = 0; i < extraSpins; ++i) sink = sink + unsigned(i);
        if (!exited) {
            ::kill(pid, SIGKILL);
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        }
        ASSERT_TRUE(WIFSIGNALED(status))
            << "the writer stopped by itself, exit status " << WEXITSTATUS(status);
        const int last = progress->flushed.load();

        LogCapture log;
        SettingsStore store(dir.path());
        EXPECT_TRUE(log.Lines().empty()) << log.Lines()[0];
        ASSERT_FALSE(fs::exists(BadFile(dir.path())));
        // Either the last save that reported back, or the one in flight if its rename had landed.
        const int a = store.GetInt("a", -1);
        EXPECT_TRUE(a == last || a == last + 1) << "a = " << a << ", last completed save " << last;
        EXPECT_GE(a, stored);
        for (size_t k = 0; k < keys.size(); ++k)
            EXPECT_EQ(store.GetInt(keys[k], -1), a * int(k + 1)) << "key " << keys[k];
        if (::testing::Test::HasFailure()) break;
        stored = a;
    }
    EXPECT_GT(stored, kRounds); // every round saved something
    progress->~Progress();
    ::munmap(mem, sizeof(Progress));
}

// The store as the program's service: a frame's writes are on disk when the frame ends, and a
// scene load keeps them.
TEST(SettingsService, FlushesAtTheEndOfTheFrameThatWroteAndSurvivesSceneLoads) {
    struct Earner : Component {
        SettingsStore* store = nullptr;
        void Tick() override { store->SetInt(kRupee, store->GetInt(kRupee, 10000) + 5); }
    };
    TempDir dir;
    Runtime rt;
    rt.scenes().Register({"World", 2, nullptr});
    Settings& settings = rt.AddService<Settings>(dir.path());
    rt.StartScene(2);
    rt.activeScene()->CreateObject("earner").AddComponent<Earner>().store = &settings.store;
    rt.Step(0.02f);
    EXPECT_FALSE(settings.store.dirty());
    EXPECT_EQ(SettingsStore(dir.path()).GetInt(kRupee), 10005);
    rt.LoadScene(2);
    rt.Step(0.02f); // the earner is gone with the old scene
    EXPECT_EQ(rt.FindService<Settings>(), &settings);
    EXPECT_EQ(settings.store.GetInt(kRupee), 10010);
    EXPECT_EQ(SettingsStore(dir.path()).GetInt(kRupee), 10010);
}

} // namespace
} // namespace nagar
