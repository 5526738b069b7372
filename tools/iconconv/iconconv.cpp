#include "tools/iconconv/iconconv.h"

#include <fnmatch.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "common/bytes.h"
#include "common/text.h"
#include "frame/standard_options.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/linux/system.h"

namespace zabu::tools {

namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "Usage: BADGECNV [input [output]] [-a<id>]\n"
    "  input   MS-WINDOWS icon file; wildcards are allowed (*.ICO)\n"
    "  output  ZABU icon file to append to (ZABU.ICO, or ZABUMAIL.ICO for the\n"
    "          icons shown while mail for you is waiting)\n"
    "  -a<id>  author ID written into the icons instead of the file name,\n"
    "          for example -aJA1XYZ\n"
    "  -h      this text (also --help); --version: the version\n"
    "Only 16-colour 32x32 icons are supported. An existing output file is appended to.\n";

bool has_wildcard(std::string_view s) { return s.find_first_of("*?[") != std::string_view::npos; }

std::string ask(const char* prompt, std::istream& in, std::ostream& out) {
    out << prompt << std::flush;
    std::string line;
    if (!std::getline(in, line)) return "";
    return strip_crlf(line);
}

// The files the input names, in name order; empty when none.
std::vector<fs::path> inputs_find(const std::string& input) {
    fs::path p(input);
    std::string name = p.filename().string();
    fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
    std::vector<fs::path> found;
    std::error_code ec;
    if (!has_wildcard(name)) {
        if (fs::is_regular_file(p, ec)) found.push_back(p);
        return found;
    }
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
        std::error_code fe;
        if (!e.is_regular_file(fe)) continue;
        std::string n = e.path().filename().string();
        if (::fnmatch(name.c_str(), n.c_str(), FNM_CASEFOLD) == 0)
            found.push_back(p.has_parent_path() ? dir / n : fs::path(n));
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<std::string> file_read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return std::nullopt;
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

std::optional<store::IconRecord> ico_convert(std::string_view ico, std::string name,
                                             std::uint32_t created) {
    constexpr std::size_t kInfo = 40, kColours = 64, kImage = 512;
    auto* b = reinterpret_cast<const std::uint8_t*>(ico.data());
    if (ico.size() < 22 || get_u16le(b) != 0 || get_u16le(b + 2) != 1 || get_u16le(b + 4) < 1)
        return std::nullopt;
    if (b[6] != 32 || b[7] != 32) return std::nullopt;
    std::uint32_t at = get_u32le(b + 18);
    if (at > ico.size() || ico.size() - at < kInfo + kColours + kImage) return std::nullopt;
    const std::uint8_t* info = b + at;
    // The bitmap's height counts the AND mask too.
    if (get_u32le(info) != kInfo || get_u32le(info + 4) != 32 || get_u32le(info + 8) != 64 ||
        get_u16le(info + 14) != 4)
        return std::nullopt;
    store::IconRecord r;
    r.name = std::move(name);
    r.created = created;
    std::copy_n(info + kInfo, kColours, r.palette.begin());
    const std::uint8_t* image = info + kInfo + kColours;
    for (int fr = 0; fr < 32; ++fr) {  // rows from the bottom, 16 bytes each
        for (int j = 0; j < 16; ++j) {
            std::uint8_t v = image[fr * 16 + j];
            r.pixel_set(2 * j, 31 - fr, v >> 4);
            r.pixel_set(2 * j + 1, 31 - fr, v & 0x0F);
        }
    }
    return r;
}

namespace {

// The words of the command line: the two file names and the author.
struct IconArgs {
    std::vector<std::string> names;
    std::optional<std::string> author;
};

// An exit code when the options end the run.
std::optional<int> args_take(const std::vector<std::string>& args, IconArgs& a, std::ostream& out,
                             std::ostream& err) {
    for (const std::string& w : args) {
        if (platform::option_word(w)) {
            char o = w[1];
            if (o == '?' || o == 'h' || o == 'H') {
                out << kUsage;
                return 0;
            }
            if ((o == 'a' || o == 'A') && w.size() > 2) {
                a.author = ascii_upper(w.substr(2));
                continue;
            }
            err << "Illegal options\n" << kUsage;
            return 1;
        }
        if (a.names.size() == 2) {
            err << "Too many command line\n";
            return 1;
        }
        a.names.push_back(w);
    }
    return std::nullopt;
}

// Every input converted to its icon record, in one string; nothing (with
// the reason told) when one cannot be.
std::optional<std::string> records_make(const std::string& input, const std::string& output,
                                        const IconArgs& a, std::ostream& out, std::ostream& err) {
    std::vector<fs::path> files = inputs_find(input);
    // "*.ICO" also matches the icon file being appended to.
    std::error_code ec;
    fs::path out_path = fs::weakly_canonical(output, ec);
    std::erase_if(files, [&](const fs::path& f) {
        std::error_code fe;
        return fs::weakly_canonical(f, fe) == out_path;
    });
    if (files.empty()) {
        err << string_printf("Can't open ICON file %s\n", a.names[0].c_str());
        return std::nullopt;
    }
    std::string records;
    auto now = static_cast<std::uint32_t>(std::time(nullptr));
    for (const fs::path& f : files) {
        out << '.' << std::flush;
        std::optional<std::string> bytes = file_read(f);
        if (!bytes) {
            err << string_printf("\nCan't open ICON file %s\n", f.string().c_str());
            return std::nullopt;
        }
        auto icon = ico_convert(*bytes, a.author ? *a.author : f.filename().string(), now);
        if (!icon) {
            err << string_printf("\nNot a 16-colour 32x32 icon file %s\n", f.string().c_str());
            return std::nullopt;
        }
        store::IconBytes rec = store::icon_encode(*icon);
        records.append(reinterpret_cast<const char*>(rec.data()), rec.size());
    }
    return records;
}

// The records at the end of the icon file, or the file as it was.
bool records_append(const std::string& output, const std::string& records, const IconArgs& a,
                    std::ostream& err) {
    platform::LinuxFileSystem disk;
    platform::File file(disk);
    if (file.open(output, true) != 0) {
        err << string_printf("\nCan't open ZABU ICON file %s\n", a.names[1].c_str());
        return false;
    }
    std::int64_t end = file.size();
    if (end < 0 ||
        file.write_at(static_cast<std::uint64_t>(end), records.data(), records.size()) !=
            static_cast<long>(records.size()) ||
        file.sync() != 0) {
        if (end >= 0) file.truncate(static_cast<std::uint64_t>(end));
        err << "\nError: Can't write image data\n";
        return false;
    }
    return true;
}

}  // namespace

int iconconv_main(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                  std::ostream& err) {
    if (frame::standard_option_answer(args, "badgecnv", kUsage, out)) return 0;
    out << string_printf("BADGECNV Version 9.17  Revision %d (Jan  6 1997)\n", 72)
        << string_printf("ICONIMAGE size is %d byte\n\n", static_cast<int>(store::kIconRecordSize));
    IconArgs a;
    if (auto code = args_take(args, a, out, err)) return *code;
    if (a.names.empty()) a.names.push_back(ask("Enter MS-WINDOWS ICON FILE (*.ICO): ", in, out));
    if (a.names.size() < 2) a.names.push_back(ask("Enter ZABU ICON FILE: ", in, out));
    if (a.names[0].empty() || a.names[1].empty()) {
        err << "No file name given\n";
        return 1;
    }
    std::string input = platform::path_map(a.names[0]);
    std::string output = platform::path_map(a.names[1]);
    // Every input is read and checked before the output is touched, so a bad
    // one leaves the icon file as it was.
    std::optional<std::string> records = records_make(input, output, a, out, err);
    if (!records || !records_append(output, *records, a, err)) return 1;
    out << '\n';
    return 0;
}

}  // namespace zabu::tools
