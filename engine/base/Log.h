#pragma once
// Plain log lines. The game writes few of them; tests capture them with LogCapture.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nagar {

enum class LogLevel { Info, Warning, Error };

void Log(LogLevel level, std::string_view line);
inline void LogInfo(std::string_view line) { Log(LogLevel::Info, line); }
inline void LogWarning(std::string_view line) { Log(LogLevel::Warning, line); }
inline void LogError(std::string_view line) { Log(LogLevel::Error, line); }

using LogSink = std::function<void(LogLevel, std::string_view)>;
// Replaces where lines go (stderr by default); returns the previous sink.
LogSink SetLogSink(LogSink sink);

// Collects log lines for the lifetime of the object instead of printing them.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& Lines() const { return lines_; }
    bool Contains(std::string_view fragment) const;

private:
    std::vector<std::string> lines_;
    LogSink previous_;
};

} // namespace nagar
