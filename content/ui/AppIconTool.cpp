// Writes the game's icon as nagar-SIZE.png into a folder, for the installed desktop entry.
//   nagar-icon DIR SIZE...

#include "AppIcon.h"
#include "engine/render/Texture.h"

#include <charconv>
#include <iostream>
#include <string>
#include <string_view>

// Takes the sizes in order, checking each and writing its file before looking at the next, so a
// bad size leaves the earlier files in place. Exit code 2 means wrong arguments, 1 a failed write.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: nagar-icon DIR SIZE...\n";
        return 2;
    }
    const std::string dir = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string_view text = argv[i];
        int size = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
        // The end check rejects trailing text: "64px" parses as 64 but stops at the "p".
        if (ec != std::errc{} || end != text.data() + text.size() || size < 16 || size > 1024) {
            std::cerr << "nagar-icon: a size is a whole number of pixels in 16..1024, got '" << text << "'\n";
            return 2;
        }
        std::string error;
        if (!nagar::WritePng(dir + "/nagar-" + std::string(text) + ".png", nagar::DrawAppIcon(size),
                             &error)) {
            std::cerr << "nagar-icon: " << error << "\n";
            return 1;
        }
    }
    return 0;
}
