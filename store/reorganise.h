// Expiry and reorganisation of the index. A run decides every record first,
// writes the kept ones to a new index that replaces the old one in a single
// rename, and only then renames and deletes body files (reorg_plan.h).
#pragma once
#include <array>
#include <optional>
#include <string>

#include "config/config.h"
#include "platform/clock.h"
#include "store/index.h"
#include "store/reorg_plan.h"

namespace zabu::store {

// Option bits.
constexpr unsigned kReorgFileCheck = 1;  // drop records whose body is missing
constexpr unsigned kReorgSilent = 2;     // no line per record
constexpr unsigned kReorgExpire = 4;     // delete expired messages too

constexpr unsigned kAutoRenumberAt = 60000;

// The log rotation that ends the operator's and the automatic run (the
// station's system log posted as a message, file_post.h).
class LogRotation {
  public:
    virtual ~LogRotation() = default;
    virtual void log_rotate() = 0;
};

// The operator's choices in the file-reorganisation dialog.
struct ReorgChoice {
    bool quick = false;
    bool file_check = false;
    bool silent = false;
    bool renumber = false;
};
class ReorgDialog {
  public:
    virtual ~ReorgDialog() = default;
    // The dialog titled "ファイル整理" with check boxes labelled, in the
    // order of ReorgChoice's members; nothing when cancelled. Texts are
    // Shift-JIS.
    virtual std::optional<ReorgChoice> choose(const std::string& title,
                                              const std::array<std::string, 4>& labels) = 0;
    // Asks for the start number with the prompt "新規番号"; the text typed.
    virtual std::string ask_number(const std::string& prompt) = 0;
};

struct ReorgCounts {
    unsigned before = 0, after = 0, deleted = 0, expired = 0;
};

// 1 when the record is newly expired (marked O and written back at its
// record number).
int expiry_check(Index& index, IndexRecord& r);

class Reorganiser {
  public:
    // rotation runs after the BID ageing of reorganise_dialog and
    // reorganise_auto.
    Reorganiser(Index& index, ReorgWindow& window, LogRotation& rotation);
    Reorganiser(const Reorganiser&) = delete;  // the deleter calls back into this one
    Reorganiser& operator=(const Reorganiser&) = delete;

    ReorgCounts reorganise(bool renumber, unsigned start, unsigned options);
    void reorganise_dialog(ReorgDialog& dialog);
    void reorganise_auto();
    // For the standby loop: @EXPIRE is on and more than @EXPIRE-INTERVAL
    // seconds have passed since the Last-delete time.
    bool reorganise_due();

    int expiry_check(IndexRecord& r) { return store::expiry_check(index_, r); }
    void body_delete(unsigned message_number) { deleter_.body_delete(message_number); }
    // Renames m's body to the first free number >= lowest; 0 when m has none.
    unsigned body_renumber(unsigned m, unsigned lowest);

  private:
    // The first number >= lowest whose body path does not exist.
    unsigned free_number(unsigned lowest);

    Index& index_;
    ReorgWindow& window_;
    LogRotation& rotation_;
    BodyDeleter deleter_;
};

}  // namespace zabu::store
