// Text files read line by line into a buffer of a fixed size. A line longer
// than the buffer stays one line: its first bytes are kept (never half a
// double-byte character), the rest up to the line end is dropped, and the
// cut is told once, by a notice and an "ERR" log line naming the file. So
// the tail of a long line is never read as a line of its own (a section
// header, a key, a "/EX", a prompt).
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace zabu::frame {

// The notice and log line of one cut line: where names the file or area.
void line_cut_report(const char* where, std::size_t keep, unsigned mask = 1);

// The next line, without CR/LF, at most keep bytes; false at the end.
bool file_line_read(std::FILE* f, std::string& out, std::size_t keep, const char* where,
                    unsigned mask = 1);
// The same over a file's text in memory, from pos (moved past the line).
bool text_line_read(std::string_view text, std::size_t& pos, std::string& out, std::size_t keep,
                    const char* where, unsigned mask = 1);

}  // namespace zabu::frame
