#pragma once
// What this build is: the project's version and, when built from a git checkout, the commit.

#include <string>
#include <string_view>

namespace nagar::app {

// "0.1.0", from the CMake project.
std::string_view VersionNumber();
// The commit the build was made from ("1a2b3c4d5e6f", "-dirty" added for uncommitted changes),
// or empty when the source had no git history (a release tarball).
std::string_view BuildCommit();
// "nagar 0.1.0 (git 1a2b3c4d5e6f)", or "nagar 0.1.0" without a commit: what --version prints.
std::string VersionLine();

} // namespace nagar::app
