/*
 * Remembers which call sites an object has already logged and builds the warning line for a new
 * one; the ValueText overloads for vectors and quaternions format each component through the
 * scalar one.
 */
#include "NonFinite.h"

#include "Log.h"

#include <algorithm>
#include <cstdio>

namespace nagar {

bool NonFiniteLog::Seen(std::string_view site) {
    if (std::find(sites_.begin(), sites_.end(), site) != sites_.end()) return true;
    // Recorded during the test itself, so the next call with the same text returns true.
    sites_.emplace_back(site);
    return false;
}

void NonFiniteLog::Write(std::string_view site, std::string_view who, std::string_view what) {
    std::string line(who);
    line += ": ";
    line += site;
    line += " ignored a non-finite ";
    line += what;
    LogWarning(line);
}

std::string ValueText(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", double(v));
    return buf;
}

std::string ValueText(const Vec3& v) {
    return "(" + ValueText(v.x) + ", " + ValueText(v.y) + ", " + ValueText(v.z) + ")";
}

std::string ValueText(const Quat& q) {
    return "(" + ValueText(q.x) + ", " + ValueText(q.y) + ", " + ValueText(q.z) + ", " + ValueText(q.w) + ")";
}

} // namespace nagar
