// Templates applied line by line: header and signature lines written into
// message files, title or help lines sent to a mailbox caller, and the lines
// of a message list.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "ui/template/template.h"

namespace zabu::ui {

enum class WriteMode { kCreate, kAppend };

// Writes each line expanded and followed by a newline, stopping before the
// first line that begins with '['. The file is a DOS text file: every line
// feed goes to disk as CR LF. A file that cannot be opened is fatal error 12,
// a failed write fatal error 42 (a file being made is removed first).
void write_lines(platform::FileSystem& files, const TemplateContext& ctx,
                 const std::vector<std::string>& lines, const std::string& path, WriteMode mode);
// What write_lines writes, as text (CR LF line ends).
std::string lines_text(const TemplateContext& ctx, const std::vector<std::string>& lines);
// What append_signature appends, as text.
std::string signature_text(const TemplateContext& ctx);

// The signature block for the current record: the lines after the first
// selector ("[to-pattern [bbs-pattern]]") whose patterns match To and To BBS,
// else the lines before the first selector. Returned up to the next selector
// (or the end); empty when nothing applies.
std::vector<std::string> signature_select(const TemplateContext& ctx,
                                          const std::vector<std::string>& lines);

// Appends the chosen @MAIL-SIGNATURE block to the message file.
void append_signature(platform::FileSystem& files, const TemplateContext& ctx,
                      const std::string& path);

// Where send_lines hands its text: the mailbox output of the link.
using TextSender = std::function<void(std::string_view)>;

// Expands each line, adds a newline and sends it.
void send_lines(const TemplateContext& ctx, const std::vector<std::string>& lines,
                const TextSender& send);

// One message-list line for the current record: the list-format template, or
// the fixed layout when it is empty; cut to 79 columns.
std::string list_line_expand(const TemplateContext& ctx, std::string_view format);

}  // namespace zabu::ui
