#include "store/reorg_plan.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/colors.h"
#include "common/text.h"
#include "frame/report.h"
#include "store/index.h"

namespace zabu::store {
namespace fs = std::filesystem;

// One line per step: "R old new" or "D number"; the environment as
// "E next last-delete" and "M" with the mark words; then "END" so that a
// plan cut short is never taken for a whole one.
std::string plan_text(const ReorgPlan& plan) {
    std::string s;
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
        if (kind == "R" && in >> a >> b)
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

std::string plan_path(const std::string& folder) { return folder + "ZABU.REN"; }
std::string index_tmp_path(const std::string& folder) { return folder + "ZABUIDX.$$$"; }

void BodyDeleter::body_delete(unsigned m) {
    std::string path = index_.body_path(m);
    probe_step(index_.probe(), "body delete");
    std::error_code ec;
    fs::remove(path, ec);
    if (index_.cfg().fdd) {
        std::string dir = index_.body_dir(m);
        // Leaving a hundreds directory: it may be empty now. A directory that
        // still holds files is not removed (remove fails quietly).
        if (!prev_dir_.empty() && prev_dir_ != dir) fs::remove(prev_dir_, ec);
        prev_dir_ = dir;
    }
    if (deleted_) deleted_();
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

void plan_apply(Index& index, const ReorgPlan& plan, BodyDeleter& deleter) {
    for (auto [from, to] : plan.renames) {
        std::string a = index.body_path(from);
        std::error_code ec;
        if (!fs::exists(a, ec)) continue;  // done before a kill
        std::string b = index.body_path(to);
        probe_step(index.probe(), "body rename");
        fs::rename(a, b, ec);
        if (ec)
            frame::notice(kRed, 100, sjc("ファイル名(%s-%s)の変更に失敗しました"), a.c_str(),
                          b.c_str());
    }
    for (unsigned m : plan.deletes) deleter.body_delete(m);
    probe_step(index.probe(), "plan remove");
    std::error_code ec;
    fs::remove(plan_path(index.folder()), ec);
}

void plan_recover(Index& index) {
    std::string plan_file = plan_path(index.folder());
    std::string tmp = index_tmp_path(index.folder());
    std::error_code ec;
    bool have_plan = fs::exists(plan_file, ec);
    bool have_tmp = fs::exists(tmp, ec);
    if (have_tmp) {
        // The swap never happened: the old index and every body are as they were.
        fs::remove(plan_file, ec);
        fs::remove(tmp, ec);
        return;
    }
    if (!have_plan) return;
    std::ifstream in(plan_file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ReorgPlan plan;
    if (!plan_parse(text, plan)) {
        fs::remove(plan_file, ec);
        return;
    }
    plan_env_apply(index.env(), plan);
    BodyDeleter deleter(index);
    plan_apply(index, plan, deleter);
}

}  // namespace zabu::store
