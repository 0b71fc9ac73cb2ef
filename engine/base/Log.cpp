/*
 * Routes each log line through one process-wide sink, stderr until SetLogSink replaces it;
 * LogCapture swaps in a sink that stores the lines and puts the previous one back when destroyed.
 */
#include "Log.h"

#include <cstdio>

namespace nagar {

static void StderrSink(LogLevel level, std::string_view line) {
    const char* prefix = level == LogLevel::Error ? "error: " : (level == LogLevel::Warning ? "warning: " : "");
    std::fprintf(stderr, "%s%.*s\n", prefix, int(line.size()), line.data());
}

static LogSink& Sink() {
    static LogSink sink = StderrSink;
    return sink;
}

void Log(LogLevel level, std::string_view line) {
    if (Sink()) Sink()(level, line);
}

LogSink SetLogSink(LogSink sink) {
    LogSink old = std::move(Sink());
    Sink() = sink ? std::move(sink) : LogSink(StderrSink);
    return old;
}

LogCapture::LogCapture() {
    previous_ = SetLogSink([this](LogLevel, std::string_view line) { lines_.emplace_back(line); });
}

// Nested captures must end in reverse order, because each restores the sink it found when it
// began.
LogCapture::~LogCapture() { SetLogSink(std::move(previous_)); }

bool LogCapture::Contains(std::string_view fragment) const {
    for (const auto& l : lines_)
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

} // namespace nagar
