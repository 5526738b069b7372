// A small program on the toolkit for the end-to-end test: a window with
// Japanese text, a form and a menu on the real terminal (headless without one).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "common/text.h"
#include "platform/keys.h"
#include "platform/linux/console.h"
#include "platform/linux/system.h"
#include "ui/toolkit/child_runner.h"
#include "ui/toolkit/dialogs.h"

using namespace zabu;

int main() {
    platform::SystemClock clock;
    platform::SilentBuzzer buzzer;
    platform::Console console(clock);
    platform::InputHub hub(clock, console.keyboard());
    ui::Toolkit tk(console.screen(), hub, buzzer);

    tk.fkey_labels(ui::kLabelsList);
    int main_win = tk.main_window_open("Toolkit Demo");
    tk.main_print(193, sj("日本語の窓です ｶﾀｶﾅ ①② \x1E\x1F\n"));
    // The test reads the process id here to send it signals.
    std::error_code ec;
    std::string pid = std::filesystem::read_symlink("/proc/self", ec).string();
    tk.main_print(0, string_printf("PID=%s\n", pid.c_str()));

    std::vector<ui::Field> fields(2);
    fields[0].label = "Call:";
    fields[0].value_col = 6;
    fields[0].max_len = 6;
    fields[0].type = 0x2100;
    fields[0].down = 1;
    fields[1].label = "Name:";
    fields[1].label_row = 1;
    fields[1].value_col = 6;
    fields[1].value_row = 1;
    fields[1].max_len = 12;
    fields[1].type = 0x0013;
    fields[1].up = 0;
    int r = ui::form_edit(tk, 20, 8, 30, 2, sj("局の登録"), "", 161, 225, fields, 0);
    tk.main_print(0, string_printf("FORM=%d CALL=%s NAME=%s\n", r, fields[0].value.c_str(),
                                   fields[1].value.c_str()));

    const std::vector<std::string> items{"alpha", "beta", "gamma"};
    int chosen = ui::list_menu(tk, 30, 8, 20, 3, sj("選択"), items);
    tk.main_print(
        0, string_printf("CHOSEN=%s\n",
                         chosen >= 0 ? items[static_cast<std::size_t>(chosen)].c_str() : "none"));
    tk.main_print(129, "C runs a child, other keys end\n");
    platform::SystemProcessRunner processes;
    ui::ChildRunner children(processes, tk);
    while (platform::key_char(tk.key_wait()) == 'c') {
        // A child program gets the terminal as the shell left it.
        int rc = children.shell("echo CHILD-RUNNING; read line; echo \"got $line\"");
        tk.main_print(0, string_printf("BACK rc=%d\n", rc));
    }
    tk.win_close(main_win);
    console.close();
    std::printf("demo ended\n");
    return 0;
}
