#include "SettingsStore.h"

#include "engine/base/Log.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nagar {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "settings.json";
constexpr const char* kTempSuffix = ".tmp";
constexpr const char* kBadSuffix = ".bad";
// The game writes a few hundred bytes; a file past this is not one of ours, and parsing it could
// cost gigabytes.
constexpr uint64_t kMaxFileBytes = 1u << 20;

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false; // a continuation byte or 0xF8..0xFF cannot start a character
        }
        if (i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += len;
    }
    return true;
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// An entry's value if it is a whole number that fits an int.
bool ToInt(const nlohmann::json& v, int& out) {
    if (v.is_number_unsigned()) {
        uint64_t u = v.get<uint64_t>();
        if (u > uint64_t(INT_MAX)) return false;
        out = int(u);
        return true;
    }
    if (v.is_number_integer()) {
        int64_t s = v.get<int64_t>();
        if (s < INT_MIN || s > INT_MAX) return false;
        out = int(s);
        return true;
    }
    return false;
}

} // namespace

fs::path DefaultDataDir() {
    // Relative XDG paths are to be ignored, so only an absolute one counts.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return fs::path(xdg) / "nagar";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local/share/nagar";
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir)
        return fs::path(pw->pw_dir) / ".local/share/nagar";
    LogWarning("neither XDG_DATA_HOME nor HOME is set: keeping settings in ./nagar-data "
               "(pass --data-dir to choose the folder)");
    return fs::path("nagar-data");
}

SettingsStore::SettingsStore(fs::path dataDir)
    : dataDir_(std::move(dataDir)), filePath_(dataDir_ / kFileName) {
    std::error_code ec;
    fs::create_directories(dataDir_, ec);
    if (ec) {
        // Nothing to read; values live in memory and Flush reports the write failure.
        LogWarning("settings: cannot create the data folder " + dataDir_.string() + " (" + ec.message() +
                   "); settings will not be saved");
        writeFailing_ = true;
        return;
    }
    Load();
}

void SettingsStore::Load() {
    const fs::path badPath = filePath_.string() + kBadSuffix;
    std::string problem;
    std::string text;
    // Read by hand: the streams throw on a read error (a folder, a failing disk) and would read
    // a device or a huge file to the end. Non-blocking, so a pipe in its place cannot hang us.
    const int fd = ::open(filePath_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return; // first run: defaults, nothing to say
        problem = "cannot be opened (" + ErrnoText(errno) + ")";
    } else {
        struct stat st {};
        const bool statOk = ::fstat(fd, &st) == 0;
        if (statOk && !S_ISREG(st.st_mode)) {
            ::close(fd);
            // Not ours to move: a folder may hold anything. Saving fails, and says so, until it goes.
            LogWarning("settings: " + filePath_.string() + " is " +
                       (S_ISDIR(st.st_mode) ? "a folder" : "not a regular file") +
                       ", not a settings file; started with default settings");
            return;
        }
        if (statOk && uint64_t(st.st_size) > kMaxFileBytes) {
            problem = "is " + std::to_string(uint64_t(st.st_size)) +
                      " bytes, far larger than any settings file the game writes";
        } else {
            char buffer[1 << 14];
            while (problem.empty()) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n == 0) break;
                if (n < 0) {
                    if (errno == EINTR) continue;
                    problem = "cannot be read (" + ErrnoText(errno) + ")";
                } else if (text.size() + size_t(n) > kMaxFileBytes) {
                    problem = "is larger than " + std::to_string(kMaxFileBytes) +
                              " bytes, far larger than any settings file the game writes";
                } else {
                    text.append(buffer, size_t(n));
                }
            }
        }
        ::close(fd);
    }

    nlohmann::json doc;
    if (problem.empty()) {
        // The parser stops at a NUL byte as if the text ended there; JSON never holds one, and
        // zero-filled tails are what an interrupted write on some file systems leaves.
        if (text.find('\0') != std::string::npos) {
            problem = "is not valid JSON (it holds NUL bytes)";
        } else {
            doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
            if (doc.is_discarded())
                problem = text.empty() ? "is empty" : "is not valid JSON";
            else if (!doc.is_object())
                problem = "is not a JSON object";
        }
    }

    if (!problem.empty()) {
        std::string line = "settings: " + filePath_.string() + " " + problem;
        if (std::rename(filePath_.c_str(), badPath.c_str()) == 0)
            line += "; moved it to " + badPath.string() + " and started with default settings";
        else
            line += "; could not move it to " + badPath.string() + " (" + ErrnoText(errno) +
                    "), started with default settings and the next save replaces it";
        LogWarning(line);
        return;
    }

    int skipped = 0;
    std::string firstSkipped;
    for (const auto& [key, value] : doc.items()) {
        int v = 0;
        if (ToInt(value, v)) {
            values_.emplace(key, v);
        } else {
            if (skipped++ == 0) firstSkipped = key;
        }
    }
    if (skipped > 0) {
        // Keep what is good; the original stays beside it for whoever wants to look.
        std::string line = "settings: " + filePath_.string() + " has " + std::to_string(skipped) +
                           " value(s) that are not whole numbers in int range (first: \"" + firstSkipped +
                           "\"); dropped them";
        std::error_code ec;
        fs::copy_file(filePath_, badPath, fs::copy_options::overwrite_existing, ec);
        if (ec)
            line += "; could not copy the original to " + badPath.string() + " (" + ec.message() + ")";
        else
            line += " and kept the original as " + badPath.string();
        LogWarning(line);
        dirty_ = true; // rewrite a clean file on the next flush
    }
}

int SettingsStore::GetInt(std::string_view key, int defaultValue) const {
    auto it = values_.find(key);
    return it == values_.end() ? defaultValue : it->second;
}

void SettingsStore::SetInt(std::string_view key, int value) {
    if (!IsValidUtf8(key)) {
        LogError("settings: refused a key that is not valid UTF-8 (" + std::to_string(key.size()) +
                 " bytes); the value was not stored");
        return;
    }
    auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), value);
        dirty_ = true;
    } else if (it->second != value) {
        it->second = value;
        dirty_ = true;
    }
}

bool SettingsStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void SettingsStore::DeleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    dirty_ = true;
}

void SettingsStore::DeleteAll() {
    if (values_.empty()) return;
    values_.clear();
    dirty_ = true;
}

bool SettingsStore::Flush() {
    if (!dirty_) return true;
    std::string error;
    if (!Write(error)) {
        if (!writeFailing_)
            LogWarning("settings: could not save " + filePath_.string() + ": " + error +
                       "; keeping the values in memory and trying again on the next change");
        writeFailing_ = true;
        return false;
    }
    if (writeFailing_) LogInfo("settings: saved " + filePath_.string() + " again");
    writeFailing_ = false;
    dirty_ = false;
    return true;
}

bool SettingsStore::Write(std::string& error) const {
    std::error_code ec;
    if (fs::is_directory(filePath_, ec)) {
        error = "it is a folder, not a file (move it away and settings are saved again)";
        return false;
    }
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [key, value] : values_) doc[key] = value;
    // Keys are checked to be UTF-8 when set, so dumping cannot fail; keep "₹" readable in the file.
    std::string text = doc.dump(2, ' ', /*ensure_ascii=*/false) + "\n";

    const std::string tempPath = filePath_.string() + kTempSuffix;
    int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot create " + tempPath + " (" + ErrnoText(errno) + ")";
        return false;
    }
    bool ok = WriteAll(fd, text);
    if (!ok) error = "cannot write " + tempPath + " (" + ErrnoText(errno) + ")";
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = "cannot sync " + tempPath + " (" + ErrnoText(errno) + ")";
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = "cannot close " + tempPath + " (" + ErrnoText(errno) + ")";
    }
    if (ok && std::rename(tempPath.c_str(), filePath_.c_str()) != 0) {
        ok = false;
        error = "cannot rename " + tempPath + " over it (" + ErrnoText(errno) + ")";
    }
    if (!ok) {
        ::unlink(tempPath.c_str());
        return false;
    }

    // The rename itself is only durable once the folder is synced.
    int dirFd = ::open(dataDir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        error = "cannot open the folder " + dataDir_.string() + " to sync it (" + ErrnoText(errno) + ")";
        return false;
    }
    int syncResult = ::fsync(dirFd);
    int syncErr = errno;
    ::close(dirFd);
    // Some file systems cannot sync a folder at all; the rename has happened, so that is no failure.
    if (syncResult != 0 && syncErr != EINVAL && syncErr != ENOTSUP) {
        error = "cannot sync the folder " + dataDir_.string() + " (" + ErrnoText(syncErr) + ")";
        return false;
    }
    return true;
}

} // namespace nagar
