#include "server/module.h"

#include "common/colors.h"
#include "common/text.h"
#include "frame/report.h"
#include "server/capture.h"
#include "server/commands.h"
#include "server/cron.h"
#include "server/file_server.h"
#include "server/transfer.h"
#include "session/station.h"
#include "store/index.h"
#include "store/text_field.h"
#include "ui/template/template.h"
#include "ui/template/template_lines.h"
#include "ui/template/template_store.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::server {
namespace {

// The extraction window of the file analysis.
class WindowCapture : public CaptureView {
  public:
    WindowCapture(session::Station& st, int slot) : st_(st), slot_(slot) {}
    // One line of the window each; the window scrolls when it is full.
    void show(int colour, std::string_view line) override {
        st_.toolkit.win_print_line(slot_, colour, std::string(line) + "\n");
        st_.toolkit.flush();
    }
    std::string list_line(const store::IndexRecord& r) override {
        ui::UserStation user = session::station_user(st_);
        user.callsign = st_.config.mycall;
        ui::TemplateContext ctx = ui::template_context(st_.index, st_.services, r, user, 'A');
        return ui::list_line_expand(ctx, st_.config.pmb_list_format);
    }
    void short_beep() override { st_.toolkit.error_beep(2); }

  private:
    session::Station& st_;
    int slot_;
};

}  // namespace

int NoPoster::post(const ImportForm& form) {
    frame::notice(kRed, 100, sjc("投稿機能がありません(%s)"), form.subject.c_str());
    return -1;
}

ServerModule::ServerModule(session::Station& st, session::FriendService& friends,
                           MessagePoster& poster)
    : st_(st),
      friends_(friends),
      poster_(poster),
      transfer_(st_.config, st_.platform.files, *this, poster_),
      commands_(st_.config, *this, transfer_) {}
ServerModule::~ServerModule() = default;

void ServerModule::steps_add(session::RunSteps& steps) {
    steps.at_start(session::StartPoint::kSpecialSections, session::section_order::kFileServer,
                   "[file-server]", [this](session::Station&) { rules_read(); });
}

void ServerModule::rules_read() {
    server_ = std::make_unique<FileServer>(*this, commands_, server::rules_read(st_.config));
}

void ServerModule::file_server_run(store::IndexRecord& r, bool always) {
    if (!always && !st_.config.file_server) return;
    if (!server_) rules_read();
    server_->run(r);
}
void ServerModule::cron_run() { server::cron_run(st_.config, *this, commands_, now()); }
void ServerModule::cron_run(session::Station&, std::int64_t minute) {
    server::cron_run(st_.config, *this, commands_, minute);
}
int ServerModule::interactive_import() {
    return server::interactive_import(st_.toolkit, transfer_);
}
void ServerModule::analyse_capture() {
    ui::Toolkit& tk = st_.toolkit;
    std::string file;
    if (!ui::prompt_input(tk, 40, 13, file, 63, sj("解析ファイル名"), kYellow, kWhite + kReverse) ||
        file.empty())
        return;
    int slot = tk.win_open(1, 1, 78, 22, false, 8, kWhite, kGreen, "", sj("メッセージ切り出し"));
    if (slot < 0) frame::fatal_error(1);
    tk.win_show(slot);
    WindowCapture view(st_, slot);
    CaptureResult res =
        server::analyse_capture(st_.config, st_.index, file, st_.link.user_station, view);
    if (res.stored == 0) view.show(kRed, sj("メッセージは保存されませんでした"));
    // The window's lines (stored, already there, why it stopped) stay
    // under the notice until the operator has read them.
    tk.win_set_bottom(slot, sj(" 何かキーを押してください "));
    tk.redraw_all();
    frame::notice(kCyan, 100, "%s", sjc("解析完了"));
    tk.key_wait();
    tk.win_hide(slot);
    tk.win_close(slot);
}

void ServerModule::qso_open() {
    if (!st_.config.hamlog) return;
    if (qso_open_) qso_.write(st_.platform.files, kQsoFile);
    qso_.open();
    qso_open_ = true;
}
void ServerModule::qso_set(std::string_view callsign, int port, std::string_view remark1,
                           std::string_view remark2) {
    if (!st_.config.hamlog || !qso_open_) return;
    std::string mode;
    if (port >= 0) mode = st_.ports.record(port).mode;
    qso_.set(callsign, mode, remark1, remark2, now());
}
void ServerModule::qso_write() {
    if (!st_.config.hamlog || !qso_open_) return;
    qso_open_ = false;
    qso_.write(st_.platform.files, kQsoFile);
}

std::string ServerModule::expand(const store::IndexRecord& r, std::string_view word) {
    ui::UserStation user = session::station_user(st_);
    ui::TemplateContext ctx{st_.config, r, st_.env.block(), st_.platform.clock, user, st_.services};
    ctx.port_letter = link::port_letter(st_.ports.current_port());
    ctx.record_count = st_.index.count();
    return ui::template_expand(ctx, word, ui::kLineTextMax);
}
int ServerModule::program_run(const std::vector<std::string>& argv) {
    return st_.platform.processes.run(argv);
}
void ServerModule::fkeys_redraw() { st_.toolkit.fkey_labels(st_.toolkit.fkey_set()); }
void ServerModule::windows_redraw() { st_.toolkit.redraw_all(); }
void ServerModule::ports_hold(bool on) { st_.ports.ports_hold(on); }
void ServerModule::record_write(const store::IndexRecord& r) {
    if (r.record_number >= 1 && r.record_number <= st_.index.count())
        st_.index.record_write(r.record_number, r);
}
void ServerModule::sleep_mode(bool on) { st_.standby.sleep_mode = on; }
void ServerModule::shutdown() { st_.quit.request(session::QuitCause::kShutdown); }
void ServerModule::restart() {
    st_.restart_request = 1;
    st_.quit.request(session::QuitCause::kRestart);
}
bool ServerModule::quit_pending() { return st_.quit.pending(); }
store::IndexRecord ServerModule::blank_record() {
    store::IndexRecord r;
    st_.index.record_new(r, st_.link.user_station);
    r.record_number = static_cast<std::uint16_t>(st_.index.count() + 1);
    r.type = 'B';
    store::field_set(r.to, "ALL");
    store::field_set(r.from_bbs, st_.config.mycall);
    return r;
}
std::int64_t ServerModule::now() { return st_.platform.clock.unix_time(); }

}  // namespace zabu::server
