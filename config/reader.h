// Reading ZABU.CFG: sections, general key sections, [color], and the dump.
// A section is found by its exact header line (case of ASCII letters aside,
// no blanks); the first occurrence wins; its body ends at the next line
// beginning with '['. A line longer than the reader's buffer stays one line:
// its first bytes are kept and the rest is dropped, with a notice.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "config/config.h"
#include "platform/file_system.h"

namespace zabu::config {

constexpr std::size_t kSectionLine = 256;
constexpr std::size_t kGeneralLine = 1024;

// An open section body: the file's text (Shift-JIS) from the line after the
// header on.
class Section {
  public:
    // where names the file in the report of a cut line.
    Section(std::string text, std::size_t pos, std::string where)
        : text_(std::move(text)), pos_(pos), where_(std::move(where)) {}
    // Next body line without CR/LF, at most buf_size-2 bytes; none at the end
    // of the file or at a line beginning with '['.
    std::optional<std::string> next_line(std::size_t buf_size = kSectionLine);

  private:
    std::string text_;
    std::size_t pos_;
    std::string where_;
};

// Largest configuration file taken; a bigger one is not one (a device, a
// runaway log): reading it would never end.
constexpr std::uintmax_t kConfigFileMax = 4u << 20;

// Opens a text file the program reads through (configuration, command
// files): a regular file of at most max_bytes. nullptr when it cannot; then
// *refusal says why when the file is there but is not such a file (empty
// when it is simply missing or unreadable).
std::FILE* text_file_open(const std::string& path, std::uintmax_t max_bytes, std::string* refusal);

// How a configuration file's bytes are to be read. It is Shift-JIS; one
// that starts with a UTF-8 byte-order mark, or is valid UTF-8 with non-ASCII
// text and not valid Shift-JIS, was saved by a Linux editor and is UTF-8.
enum class TextEncoding { kShiftJis, kUtf8 };
TextEncoding config_encoding(std::string_view bytes);

// The configuration file without -c: ZABU.CFG in the working directory,
// else zabu.cfg; ZABU.CFG when neither is there.
std::string config_path_default();
// What keeps the configuration file at path from being read, for the
// operator to put right (Shift-JIS): missing, not a regular file, too
// large, unreadable. Empty when it can be read; *missing tells the first.
std::string config_file_problem(const std::string& path, bool* missing = nullptr);
// "設定ファイル: <the path made absolute>", Shift-JIS.
std::string config_file_named(const std::string& path);

// None also when the file is not a regular file or too large: that is
// reported on the start-up report, naming the file. A UTF-8 file is
// converted to Shift-JIS as it is read.
std::optional<Section> section_open(const std::string& cfg_path, std::string_view name);
inline std::optional<std::string> section_next_line(Section& s,
                                                    std::size_t buf_size = kSectionLine) {
    return s.next_line(buf_size);
}

// The value of a by-name key: after the first '=', with following '=',
// blanks and tabs skipped. None when the line's first word is another key;
// a matching line without '=' is fatal error 24.
std::optional<std::string> key_value(std::string_view line, std::string_view key);

// Reads one general section into cfg; a missing required section is fatal
// 60, with what is wrong with the file when it is the file.
void general_section_read(Config& cfg, const char* name, bool required);
void color_section_read(Config& cfg);
// Every general section in start-up order ([color] is read by
// color_section_read); a UTF-8 file is said so once on the start-up report.
void config_read(Config& cfg);

// Writes the settings in key-table order, in place of any old file and
// whole or not at all; 0, or -1 with a notice and a log line when path
// cannot be written (an old file is then as it was).
int config_dump(platform::FileSystem& files, const Config& cfg, const std::string& path);
// The settings as a configuration file "ZABU.$$$" in the current directory,
// with a notice naming it or the file that could not be written.
void settings_dump(platform::FileSystem& files, const Config& cfg);

}  // namespace zabu::config
