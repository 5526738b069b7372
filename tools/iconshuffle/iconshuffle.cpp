#include "tools/iconshuffle/iconshuffle.h"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>

#include "frame/standard_options.h"
#include "platform/fs.h"
#include "store/icon_record.h"

namespace zabu::tools {

namespace {

const char kUsage[] =
    "Usage: BADGEORD\n"
    "Shuffles the icons of the icon file (ZABU.ICO) in the current directory.\n"
    "Register it in [cron] to run it regularly, so that the order of the icons\n"
    "does not become stale.\n"
    "  -h  this text (also --help); --version: the version\n";

}  // namespace

std::string icons_shuffle(const std::string& bytes, std::uint32_t seed) {
    constexpr std::size_t kSize = store::kIconRecordSize;
    std::size_t n = bytes.size() / kSize;
    std::string out = bytes;
    if (n < 2) return out;
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t a = rng() % n, b = rng() % n;
        if (a != b)
            std::swap_ranges(out.begin() + static_cast<std::ptrdiff_t>(a * kSize),
                             out.begin() + static_cast<std::ptrdiff_t>((a + 1) * kSize),
                             out.begin() + static_cast<std::ptrdiff_t>(b * kSize));
    }
    return out;
}

int iconshuffle_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     std::uint32_t seed) {
    if (frame::standard_option_answer(args, "badgeord", kUsage, out)) return 0;
    if (!args.empty()) {
        const std::string& a = args[0];
        bool option = a.size() > 1 && (a[0] == '-' || a[0] == '/');
        if (option && (a == "-?" || a == "/?" || a.substr(1) == "h" || a.substr(1) == "H")) {
            out << kUsage;
            return 0;
        }
        err << (option ? "Illegal options\n" : "Illegal command line\n") << kUsage;
        return 1;
    }
    // The saver reads ZABU.ICO; a lower-case name is taken when only it exists.
    std::error_code ec;
    std::string path = store::kIconFile;
    if (!std::filesystem::exists(path, ec) && std::filesystem::exists("zabu.ico", ec))
        path = "zabu.ico";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        err << "Error: Can't open ICON file\n";
        return 1;
    }
    std::ostringstream s;
    s << in.rdbuf();
    in.close();
    // Written whole through a temporary file: a kill never leaves half of it.
    if (platform::file_replace(path, icons_shuffle(s.str(), seed)) != 0) {
        err << "Error: Can't open ICON file\n";
        return 1;
    }
    return 0;
}

}  // namespace zabu::tools
