#include "tools/idxstat/idxstat.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <istream>
#include <map>
#include <new>
#include <optional>
#include <ostream>

#include "common/text.h"
#include "frame/standard_options.h"
#include "platform/text_codec.h"
#include "store/index_record.h"
#include "store/text_field.h"

namespace zabu::tools {
namespace {

constexpr const char* kTitle = "ZABUREST ZABU.IDX Analyser  Version 9.17 (Jan  6 1997)\n";
constexpr const char* kMenuItems[] = {"To Field", "To BBS", "From Field", "From BBS", "abort"};

// The digits in yellow on a terminal; a pipe or a file gets the plain text.
std::string menu_text(bool colour) {
    std::string s = "\n";
    int n = 0;
    for (const char* item : kMenuItems)
        s += string_printf(colour ? "\033[33m%d)\033[m %s\n" : "%d) %s\n", ++n, item);
    return s + "Select :";
}

constexpr const char* kUsage =
    "Usage: ZABUREST [zabu.idx]\n\n"
    "ZABU.IDXを解析するtoolです。カレントディレクトリにZABU.IDXをコピーするか、あるいは、"
    "ZABU.IDXのあるディレクトリに移動後、ZABURESTを実行してください\n"
    "  -h  この説明 (--help)    --version  バージョン表示\n";

// An option is any word starting with '-', or '/' with at most one letter
// after it: a longer word that starts with '/' is an absolute path here.
bool is_option(const std::string& a) {
    if (!a.empty() && a[0] == '-') return true;
    return a.size() <= 2 && !a.empty() && a[0] == '/';
}

std::string field_of(const store::IndexRecord& r, int choice) {
    switch (choice) {
        case 1:
            return store::field_get(r.to);
        case 2:
            return store::field_get(r.to_bbs);
        case 3:
            return store::field_get(r.from);
        default:
            return store::field_get(r.from_bbs);
    }
}

// The index named on the command line, or nothing; an exit code when the
// options end the run.
std::optional<int> options_take(const std::vector<std::string>& args, std::string& name,
                                std::ostream& out, std::ostream& err) {
    for (const auto& a : args) {
        if (!is_option(a)) {
            name = a;
            continue;
        }
        char c = a.size() > 1 ? a[1] : '\0';
        if (c == '?' || c == 'h' || c == 'H') {
            out << kUsage;
            return 0;
        }
        err << "Illegal option " << a << "\n" << kUsage;
        return 1;
    }
    return std::nullopt;
}

void index_open(std::ifstream& file, std::string& name) {
    if (!name.empty()) {
        file.open(name, std::ios::binary);
        return;
    }
    // The DOS name was case-blind; here the index is usually ZABU.IDX.
    name = "zabu.idx";
    file.open(name, std::ios::binary);
    if (!file) {
        file.clear();
        file.open("ZABU.IDX", std::ios::binary);
    }
}

// The field the operator picks from the menu, 1 to 4; nothing for abort or
// the end of the input.
std::optional<int> field_choose(std::istream& in, std::ostream& out, bool colour) {
    for (;;) {
        out << menu_text(colour) << std::flush;
        std::string line;
        if (!std::getline(in, line)) return std::nullopt;  // end of input: as abort
        long v = parse_decimal(line);
        if (v == 5) return std::nullopt;
        if (v >= 1 && v <= 4) return static_cast<int>(v);
        out << "error";
    }
}

// Each text of the field once, with the records that hold it, in the order
// first seen.
void field_count(std::ifstream& file, unsigned count, int choice, std::vector<FieldCount>& table) {
    std::array<std::uint8_t, store::kIndexRecordSize> block{};
    std::map<std::string, std::size_t> where;
    store::IndexRecord r;
    for (unsigned n = 1; n <= count; ++n) {
        file.clear();
        file.seekg(static_cast<std::streamoff>(n) * store::kIndexRecordSize);
        file.read(reinterpret_cast<char*>(block.data()), block.size());
        // A record cut short is not counted (it would repeat the one before).
        if (file.gcount() != static_cast<std::streamsize>(block.size())) continue;
        store::decode(block, r);
        std::string text = field_of(r, choice);
        auto [it, fresh] = where.try_emplace(text, table.size());
        if (fresh)
            table.push_back({text, 1});
        else
            table[it->second].count++;
    }
}

}  // namespace

void field_counts_sort(std::vector<FieldCount>& counts) {
    std::sort(counts.begin(), counts.end(), [](const FieldCount& a, const FieldCount& b) {
        if (a.count != b.count) return a.count > b.count;
        return a.text < b.text;  // char_traits compares bytes as unsigned
    });
}

int idxstat_main(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                 std::ostream& err, bool colour) {
    if (frame::standard_option_answer(args, "zaburest", kUsage, out)) return 0;
    out << kTitle;
    std::string name;
    if (auto code = options_take(args, name, out, err)) return *code;
    std::ifstream file;
    index_open(file, name);
    std::array<std::uint8_t, store::kIndexRecordSize> block{};
    // A file without a whole header cannot be read as an index.
    if (!file || !file.read(reinterpret_cast<char*>(block.data()), block.size())) {
        err << "Not found " << name << "\n";
        return 1;
    }
    store::IndexHeader header;
    store::decode(block, header);
    const unsigned count = header.count;
    std::vector<FieldCount> table;
    try {
        table.reserve(count);
    } catch (const std::bad_alloc&) {
        err << "Not enough memory\n";
        return 2;
    }
    std::optional<int> choice = field_choose(in, out, colour);
    if (!choice) return 0;
    try {
        field_count(file, count, *choice, table);
    } catch (const std::bad_alloc&) {
        err << "Not enough memory\n";
        return 2;
    }
    out << string_printf("%d data include , %d active \n", static_cast<int>(count),
                         static_cast<int>(table.size()));
    file.close();
    field_counts_sort(table);
    for (std::size_t i = 0; i < table.size(); ++i)
        out << platform::sjis_to_utf8(string_printf("%03d) %5d %s\n", static_cast<int>(i),
                                                    table[i].count, table[i].text.c_str()));
    return 0;
}

}  // namespace zabu::tools
