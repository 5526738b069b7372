#include "homebbs/module.h"

#include "atl/interpreter.h"
#include "atl/link_host.h"
#include "common/colors.h"
#include "common/text.h"
#include "homebbs/bbs_table.h"
#include "homebbs/bbs_type_table.h"
#include "homebbs/transfer_line.h"
#include "session/station.h"
#include "session/station_sound.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::homebbs {

class AtlScripts : public ScriptRunner {
  public:
    explicit AtlScripts(session::Station& st) : st_(st) {}
    ScriptResult run(const std::string& name) override {
        atl::LinkHost host(st_.ports, st_.platform.processes, st_.platform.buzzer,
                           {st_.services, st_.comm, st_.services, types_});
        int r = atl::atl_run(host, st_.config.path, name, false);
        type_ = host.bbs_type();
        return r == 0   ? ScriptResult::kLinked
               : r == 1 ? ScriptResult::kFailed
                        : ScriptResult::kError;
    }
    int bbs_type() const override { return type_; }

  private:
    session::Station& st_;
    BbsTypeTable types_;
    int type_ = kBbsUnknown;
};

// The access windows as lines of the communication window (the terminal's
// window, or standard error and the log when headless). The transfer display
// takes the bottom row of a terminal; headless, each message ends with one
// line of it and the header marks seen.
class CommAccessView : public AccessView {
  public:
    explicit CommAccessView(session::Station& st) : st_(st) {}
    void window_open(std::string_view title) override { line(title); }
    void window_title(std::string_view title) override { line(title); }
    void window_text(int attr, std::string_view text) override { st_.comm.show(attr, text); }
    void window_close() override {}
    void transfer_status(const TransferStatus& s) override {
        if (s.this_bytes == 0 && !s.done) marks_.clear();
        if (!st_.platform.screen.interactive()) {
            if (s.done) st_.comm.show(kWhite, transfer_text(s) + " [" + marks_ + "]\n");
            return;
        }
        int col = 0;
        for (const auto& p : transfer_line(s)) {
            st_.toolkit.print_at(col, kStatusRow, p.attr, p.text);
            col += static_cast<int>(p.text.size());
        }
        marks_col_ = col + 1;
        draw_marks();
    }
    void header_mark(char mark) override {
        marks_ += mark;
        if (st_.platform.screen.interactive()) draw_marks();
    }
    std::optional<std::string> forward_id_ask() override {
        if (!st_.platform.screen.interactive()) return std::nullopt;
        std::string id;
        if (!ui::prompt_input(st_.toolkit, 40, 12, id, 31, sj("アクセス先転送ID"), kCyan, kWhite))
            return std::nullopt;
        return id;
    }

  private:
    static constexpr int kStatusRow = 24;
    void draw_marks() {
        std::string shown = marks_.substr(0, 7);
        shown.resize(7, ' ');
        st_.toolkit.print_at(marks_col_, kStatusRow, kYellow | kReverse, shown);
        st_.toolkit.flush();
    }
    void line(std::string_view text) { st_.comm.show(kCyan, "\n[" + std::string(text) + "]\n"); }
    session::Station& st_;
    std::string marks_;
    int marks_col_ = 72;
};

// The melodies through the station's sound, played before the transfer goes on.
class StationSounds : public AccessSounds {
  public:
    explicit StationSounds(session::Station& st) : st_(st) {}
    void mail_sounds(std::string_view to, std::string_view from) override {
        sound::Sound& s = session::station_sound(st_);
        bool queued = s.mail_sound(to, sound::MailDirection::kTo) == 0;
        queued = s.mail_sound(from, sound::MailDirection::kFrom) == 0 || queued;
        if (queued) s.play_wait(st_.hub);
    }
    void fanfare() override {
        sound::Sound& s = session::station_sound(st_);
        s.tune_play("L16O5CEGO6C8O5G16O6C4");
        s.play_wait(st_.hub);
    }

  private:
    session::Station& st_;
};

// Access runs announce themselves as the station's status messages.
class StationStatusMessages : public StationStatus {
  public:
    explicit StationStatusMessages(session::Station& st) : st_(st) {}
    void status_send(std::string_view code) override {
        st_.handoffs.messages->station_message_send('I', code, "PUBLIC", "");
    }

  private:
    session::Station& st_;
};

// A downloaded message goes on to the QSO log, the file server and the
// friend database.
class StationHandoff : public DownloadHandoff {
  public:
    StationHandoff(session::Station& st, const HomeLinks& links) : st_(st), links_(links) {}
    void qso_open(const std::string& station, const std::string& remark) override {
        links_.qso.qso_open();
        links_.qso.qso_set(station, st_.link.port, remark, "");
    }
    // The line of the last session goes out when the run is over.
    void qso_close() { links_.qso.qso_write(); }
    void file_server(unsigned message_number) override {
        if (st_.index.record_find(message_number) != 0) return;
        store::IndexRecord r = st_.index.buffer();
        links_.files.file_server_run(r);
    }
    void friend_update(const std::string& body_path) override {
        // The message was stored a moment ago: its record is among the last.
        store::IndexRecord r;
        for (unsigned n = st_.index.count(); n >= 1; --n)
            if (st_.index.record_read(n, r) == 0 &&
                st_.index.body_path(r.message_number) == body_path) {
                links_.friends.friend_note_received(r, body_path);
                return;
            }
    }

  private:
    session::Station& st_;
    const HomeLinks& links_;
};

HomeModule::HomeModule(session::Station& st, HomeLinks links) : st_(st), links_(links) {}
HomeModule::~HomeModule() = default;

session::LoopResult HomeModule::access_run(session::Station& st, session::AccessKind kind) {
    if (!home().access_run(kind)) {
        st.exit_code = session::kExitAccessFailed;
        for (const auto& f : home().failures()) st.run_failures.push_back(f);
    }
    handoff_->qso_close();
    return st.quit.pending() ? session::LoopResult::kQuit : session::LoopResult::kNext;
}

HomeBbs& HomeModule::home() {
    if (!home_) {
        session::Station& st = st_;
        scripts_ = std::make_unique<AtlScripts>(st);
        view_ = std::make_unique<CommAccessView>(st);
        sounds_ = std::make_unique<StationSounds>(st);
        handoff_ = std::make_unique<StationHandoff>(st, links_);
        status_ = std::make_unique<StationStatusMessages>(st);
        HomeDeps deps{.cfg = st.config,
                      .ports = st.ports,
                      .env = st.env,
                      .index = st.index,
                      .scripts = *scripts_,
                      .view = *view_,
                      .forwarding = links_.forwarding,
                      .security = links_.security,
                      .handoff = *handoff_,
                      .sounds = *sounds_,
                      .status = *status_};
        home_ = std::make_unique<HomeBbs>(deps, rules_);
    }
    return *home_;
}

void HomeModule::steps_add(session::RunSteps& steps) {
    steps.at_start(session::StartPoint::kSpecialSections, session::section_order::kSelectMessage,
                   "[select-message]",
                   [this](session::Station& st) { rules_ = selection_rules_load(st.config); });
    steps.at_start(session::StartPoint::kSpecialSections, session::section_order::kAccess,
                   "[access]", [](session::Station& st) { schedule_validate(st.config); });
    // A run killed in a download left its journal: the lists are settled
    // before anything else (the hold-list review, an editor) reads or
    // rewrites them.
    steps.at_start(session::StartPoint::kExternalUsers, 0, "ZABU.DLP", [](session::Station& st) {
        journal_settle(ListPaths(st.config, st.platform.files), st.index, {}, {});
    });
}

}  // namespace zabu::homebbs
