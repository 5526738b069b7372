// The plan of a reorganisation: the body renames and deletions that belong to
// the new index. It is written (ZABU.REN) before the new index replaces the
// old one and removed when the bodies are done, so a start after a kill can
// tell a finished swap (new index in place: carry the plan out) from an
// unfinished one (ZABUIDX.$$$ still there: drop it, nothing was touched).
//
// A new number may be one that a deleted body or another renamed body held,
// so the bodies move in three steps that can each be done again after a
// kill: every renamed body to a temporary name beside its new one, then the
// deletions, then (after the plan notes that the first two are done) from
// the temporary names to the new numbers.
//
// The plan names the index it belongs to (its size and a digest of its
// bytes): a plan found beside any other index (a copied or restored station
// directory, a hand-made file) is set aside, never carried out.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/env_block.h"
#include "store/reorg_window.h"

namespace zabu::store {

class EnvFile;
class Index;

struct ReorgPlan {
    std::uint64_t index_size = 0;  // 0: the plan names no index
    std::uint64_t index_digest = 0;
    std::vector<std::pair<unsigned, unsigned>> renames;  // old, new message number
    std::vector<unsigned> deletes;
    bool moved = false;  // renamed bodies are at their temporary names, deletions done
    // The environment fields that go with the new index, so that a start
    // after a kill between the swap and the environment write sets them.
    bool has_env = false;
    unsigned next_message_number = 0;  // 0: numbers kept
    std::uint32_t last_delete = 0;
    std::array<std::uint16_t, kActiveWords> marks{};
};

std::string plan_text(const ReorgPlan& plan);
// False for a text that is not a plan.
bool plan_parse(std::string_view text, ReorgPlan& plan);

// The digest a plan keeps of its index.
std::uint64_t index_digest(std::string_view bytes);

std::string plan_path(const std::string& folder);        // ZABU.REN
std::string plan_aside_path(const std::string& folder);  // where a foreign plan goes
std::string index_tmp_path(const std::string& folder);   // ZABUIDX.$$$
// Where a body waits for its new number: the new body path and ".$$$".
std::string body_wait_path(Index& index, unsigned new_number);

// Deletes body files; with @FDD a hundreds directory is removed when the
// next deletion leaves it (a directory still holding files stays).
class BodyDeleter {
  public:
    // The window is told after each deletion (its free-space display).
    BodyDeleter(Index& index, ReorgWindow& window) : index_(index), window_(window) {}
    void body_delete(unsigned message_number);
    // A new run: no directory was left yet.
    void run_start() { prev_dir_.clear(); }

  private:
    Index& index_;
    ReorgWindow& window_;
    std::string prev_dir_;
};

// Sets the plan's environment fields and writes the environment file.
void plan_env_apply(EnvFile& env, const ReorgPlan& plan);

// Renames (notice on failure) and deletes the plan's bodies, then removes
// the plan file.
void plan_apply(Index& index, const ReorgPlan& plan, BodyDeleter& deleter);

// At open: finishes or drops what a killed reorganisation left.
void plan_recover(Index& index);

}  // namespace zabu::store
