#pragma once
// The settings store as a program-wide service: whatever a frame writes reaches the disk at the
// end of that frame, so a crash later loses nothing the player saw saved.

#include "SettingsStore.h"
#include "engine/scene/FrameSystem.h"

#include <filesystem>

namespace nagar {

class Settings : public FrameSystem {
public:
    explicit Settings(std::filesystem::path dataDir) : store(std::move(dataDir)) {}
    ~Settings() override {
        if (store.dirty()) store.Flush();
    }

    SettingsStore store;

    void EndFrame() override {
        if (store.dirty()) store.Flush();
    }
};

} // namespace nagar
