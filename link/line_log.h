// The line log: port traffic recorded to a file ("RS-232C" menu entry).
// It stays open across port closing and reopening. A write that fails stops
// the log, never the session whose traffic it records.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace zabu::link {

class LineLog {
  public:
    // Closes a log that is open and appends to path on files; notices
    // either way.
    bool start(platform::FileSystem& files, const std::string& path);
    void stop();
    bool is_open() const { return file_ != nullptr; }
    // Writes text as given; a failed write shows its notice and stops the log.
    void write(std::string_view text);
    // One byte the line reader consumed, in the log's notation.
    void write_received(unsigned char b);
    // A run of bytes the reader consumed that are all printable, TAB or ESC.
    void write_received_run(std::string_view run);
    // While a filter is set, received text is held until its line ends and
    // goes to the log through the filter (a secret in it can be masked).
    using LineFilter = std::function<std::string(std::string_view line)>;
    void set_received_filter(LineFilter filter);

  private:
    void close_file() { file_.reset(); }
    std::unique_ptr<platform::File> file_;
    LineFilter filter_;
    std::string held_;
};

// The "RS-232C" menu entry and its two choices (UTF-8; shown through sj()).
inline constexpr const char* kLineLogMenuName = "RS-232C";
struct LineLogChoice {
    const char* label;
    char key;
};
inline constexpr LineLogChoice kLineLogChoices[] = {{"記録開始", 'S'}, {"記録終了", 'E'}};

// Asks for a text in an input box with the given (Shift-JIS) prompt; nullopt
// when the operator cancels.
using LineLogAsk = std::function<std::optional<std::string>(const std::string& prompt)>;
// One choice of the menu by its key (either case): S asks for "記録ファイル名" and
// starts the log on that file (a cancelled or empty answer does nothing), E
// stops it. Other keys do nothing.
void line_log_menu(LineLog& log, platform::FileSystem& files, char key, const LineLogAsk& ask);

}  // namespace zabu::link
