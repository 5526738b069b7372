#include "store/reorg_plan.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/colors.h"
#include "common/text.h"
#include "frame/fatal.h"
#include "frame/report.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "store/index.h"

namespace zabu::store {
namespace fs = std::filesystem;

// "I size digest" naming the index first; one line per step: "R old new" or
// "D number"; "P" once the bodies are moved; the environment as "E next
// last-delete" and "M" with the mark words; then "END" so that a plan cut
// short is never taken for a whole one.
std::string plan_text(const ReorgPlan& plan) {
    std::string s =
        string_printf("I %llu %016llx\n", static_cast<unsigned long long>(plan.index_size),
                      static_cast<unsigned long long>(plan.index_digest));
    if (plan.moved) s += "P\n";
    for (auto [from, to] : plan.renames) s += string_printf("R %u %u\n", from, to);
    for (unsigned m : plan.deletes) s += string_printf("D %u\n", m);
    if (plan.has_env) {
        s += string_printf("E %u %u\nM", plan.next_message_number,
                           static_cast<unsigned>(plan.last_delete));
        for (std::uint16_t w : plan.marks) s += string_printf(" %u", unsigned{w});
        s += "\n";
    }
    return s + "END\n";
}

bool plan_parse(std::string_view text, ReorgPlan& plan) {
    plan = {};
    std::istringstream in{std::string(text)};
    std::string kind;
    while (in >> kind) {
        if (kind == "END") return true;
        unsigned a = 0, b = 0;
        if (kind == "I") {
            unsigned long long size = 0, digest = 0;
            if (!(in >> size >> std::hex >> digest >> std::dec) || size == 0) return false;
            plan.index_size = size;
            plan.index_digest = digest;
        } else if (kind == "P")
            plan.moved = true;
        else if (kind == "R" && in >> a >> b)
            plan.renames.emplace_back(a, b);
        else if (kind == "D" && in >> a)
            plan.deletes.push_back(a);
        else if (kind == "E" && in >> a >> b) {
            plan.has_env = true;
            plan.next_message_number = a;
            plan.last_delete = b;
        } else if (kind == "M") {
            for (auto& w : plan.marks) {
                if (!(in >> a) || a > 0xFFFF) return false;
                w = static_cast<std::uint16_t>(a);
            }
        } else
            return false;
    }
    return false;
}

// FNV-1a, 64 bits: a plan and its index are told apart from any other index.
std::uint64_t index_digest(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string plan_path(const std::string& folder) { return folder + "ZABU.REN"; }
std::string plan_aside_path(const std::string& folder) { return folder + "ZABU.REN.bad"; }
std::string index_tmp_path(const std::string& folder) { return folder + "ZABUIDX.$$$"; }
std::string body_wait_path(Index& index, unsigned n) { return index.body_path(n) + ".$$$"; }

void BodyDeleter::body_delete(unsigned m) {
    std::string path = index_.body_path(m);
    index_.probe().step("body delete");
    index_.files().remove(path);
    std::error_code ec;
    if (index_.cfg().fdd) {
        std::string dir = index_.body_dir(m);
        // Leaving a hundreds directory: it may be empty now. A directory that
        // still holds files is not removed (remove fails quietly).
        if (!prev_dir_.empty() && prev_dir_ != dir) fs::remove(prev_dir_, ec);
        prev_dir_ = dir;
    }
    window_.free_space_changed();
}

void plan_env_apply(EnvFile& env, const ReorgPlan& plan) {
    if (!plan.has_env) return;
    EnvBlock& e = env.block();
    env.active_marks_set(plan.marks);
    if (plan.next_message_number != 0)
        e.next_message_number = static_cast<std::uint16_t>(plan.next_message_number);
    e.last_delete_zabu_idx = plan.last_delete;
    env.env_write();
}

namespace {

void rename_noticed(Index& index, const std::string& from, const std::string& to,
                    const std::string& shown_from, const std::string& shown_to) {
    index.probe().step("body rename");
    if (index.files().rename(from, to) != 0)
        frame::notice(kRed, 100, sjc("ファイル名(%s-%s)の変更に失敗しました"), shown_from.c_str(),
                      shown_to.c_str());
}

}  // namespace

void plan_apply(Index& index, const ReorgPlan& plan, BodyDeleter& deleter) {
    platform::FileSystem& files = index.files();
    if (!plan.moved) {
        // Until the plan says moved, no file sits at a new number yet: an old
        // body still there has not moved, and a deleted number holds only the
        // body to delete.
        for (auto [from, to] : plan.renames) {
            std::string a = index.body_path(from);
            if (!platform::file_exists(files, a)) continue;  // moved before a kill, or missing
            rename_noticed(index, a, body_wait_path(index, to), a, index.body_path(to));
        }
        for (unsigned m : plan.deletes) deleter.body_delete(m);
        ReorgPlan moved = plan;
        moved.moved = true;
        moved.deletes.clear();
        index.probe().step("plan moved");
        std::string plan_file = plan_path(index.folder());
        if (int e = platform::file_replace(files, plan_file, plan_text(moved)); e != 0)
            frame::fatal_file_error(42, plan_file, e);
    }
    for (auto [from, to] : plan.renames) {
        std::string w = body_wait_path(index, to);
        if (!platform::file_exists(files, w)) continue;  // placed before a kill
        std::string b = index.body_path(to);
        rename_noticed(index, w, b, index.body_path(from), b);
    }
    index.probe().step("plan remove");
    files.remove(plan_path(index.folder()));
}

namespace {

// The file's text; empty when it cannot be read whole.
std::string file_text(platform::FileSystem& files, const std::string& path) {
    std::string text;
    if (platform::file_read_all(files, path, text) != 0) text.clear();
    return text;
}

bool plan_fits(platform::FileSystem& files, const ReorgPlan& plan, const std::string& index_path) {
    std::string text;
    if (platform::file_read_all(files, index_path, text) != 0 || plan.index_size == 0 ||
        text.size() != plan.index_size)
        return false;
    return index_digest(text) == plan.index_digest;
}

}  // namespace

void plan_recover(Index& index) {
    std::string plan_file = plan_path(index.folder());
    std::string tmp = index_tmp_path(index.folder());
    platform::FileSystem& files = index.files();
    bool have_plan = platform::file_exists(files, plan_file);
    bool have_tmp = platform::file_exists(files, tmp);
    if (have_tmp) {
        // The swap never happened: the old index and every body are as they were.
        files.remove(plan_file);
        files.remove(tmp);
        return;
    }
    if (!have_plan) return;
    ReorgPlan plan;
    if (!plan_parse(file_text(files, plan_file), plan) || !plan_fits(files, plan, index.path())) {
        // Carrying out a plan made for another index would delete and rename
        // bodies this one still names.
        std::string aside = plan_aside_path(index.folder());
        if (files.rename(plan_file, aside) != 0) files.remove(plan_file);
        const char* text = sjc("ZABU.RENは今のZABU.IDXのものではないため実行せず、%sに移しました");
        frame::notice(kRed, 100, text, aside.c_str());
        frame::log_event("SYS", 1, text, aside.c_str());
        return;
    }
    plan_env_apply(index.env(), plan);
    NoReorgWindow at_start;  // the index opens before any window can
    BodyDeleter deleter(index, at_start);
    plan_apply(index, plan, deleter);
}

}  // namespace zabu::store
