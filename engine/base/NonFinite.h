#pragma once
// Non-finite input (NaN or infinity) is refused where it enters the engine, so it never reaches
// the simulation. Each refusal is logged the first time it happens at one call site for one
// object: a fault upstream is seen, once, rather than dropped silently or repeated every frame.

#include "Quat.h"
#include "Vec.h"

#include <string>
#include <string_view>
#include <vector>

namespace nagar {

class NonFiniteLog {
public:
    NonFiniteLog() = default;
    // A copy belongs to a new object, which has refused nothing yet.
    NonFiniteLog(const NonFiniteLog&) {}
    NonFiniteLog& operator=(const NonFiniteLog&) { return *this; }

    // Logs "<who>: <site> ignored a non-finite <what>" unless `site` has already been logged
    // for this object. `who` is only asked for when a line is written.
    template <class Who> void Refused(std::string_view site, Who&& who, std::string_view what) {
        if (Seen(site)) return;
        Write(site, who(), what);
    }

private:
    bool Seen(std::string_view site);
    static void Write(std::string_view site, std::string_view who, std::string_view what);

    std::vector<std::string> sites_;
};

// "(nan, 1, 2)", for log lines.
std::string ValueText(const Vec3& v);
std::string ValueText(const Quat& q);
std::string ValueText(float v);

} // namespace nagar
