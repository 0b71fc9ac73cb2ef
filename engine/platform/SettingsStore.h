#pragma once
// Integer values by UTF-8 key that survive from one run to the next, kept in one JSON file,
// settings.json, in the data folder.
//
// Writes stay in memory until Flush, which writes settings.json.tmp, syncs it, renames it over
// settings.json and syncs the folder, so a crash at any moment leaves either the old file or the
// new one, never a torn one.
//
// Reading: a missing file means defaults. A file that cannot be read, is larger than 1 MiB (the
// game writes a few hundred bytes), is not JSON, or is not a JSON object is moved aside to
// settings.json.bad (replacing an older one), reported in one log line, and the store starts
// empty. Something that is not a file in its place (a folder, a pipe, a device) is left where it
// is, reported in one line, and the store starts empty; saving over a folder fails (one line)
// until it is moved away. A readable object whose entries are not all whole numbers in
// int range keeps the entries that are, drops the others (never clamped), leaves a copy of the
// original as settings.json.bad, reports it in one line and rewrites a clean file on the next
// Flush.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace nagar {

// $XDG_DATA_HOME/nagar, else $HOME/.local/share/nagar, else the account's home directory from
// the password database, else ./nagar-data (reported in the log).
std::filesystem::path DefaultDataDir();

class SettingsStore {
public:
    // Creates `dataDir` if it is missing and loads settings.json from it.
    explicit SettingsStore(std::filesystem::path dataDir);
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;
    SettingsStore(SettingsStore&&) = default;
    SettingsStore& operator=(SettingsStore&&) = default;

    int GetInt(std::string_view key, int defaultValue = 0) const;
    // A key that is not valid UTF-8 cannot be stored in the file: it is refused with a log line.
    void SetInt(std::string_view key, int value);
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Writes the file if anything changed since the last successful write. Returns false when
    // the write failed; the values stay in memory and the next Flush tries again. Only the first
    // failure of a run of failures is logged.
    bool Flush();
    bool dirty() const { return dirty_; }

    const std::filesystem::path& dataDir() const { return dataDir_; }
    const std::filesystem::path& filePath() const { return filePath_; }

private:
    void Load();
    bool Write(std::string& error) const;

    std::filesystem::path dataDir_;
    std::filesystem::path filePath_;
    std::map<std::string, int, std::less<>> values_;
    bool dirty_ = false;
    bool writeFailing_ = false;
};

} // namespace nagar
