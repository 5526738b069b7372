// Text helpers: checked formatting and the Shift-JIS operator texts.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace zabu {

std::string string_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string string_vprintf(const char* fmt, std::va_list ap) __attribute__((format(printf, 1, 0)));

// An operator text written as a UTF-8 literal, converted once to Shift-JIS.
// The literal's address is the cache key, so pass string literals only.
const std::string& sj(const char* utf8_literal);
inline const char* sjc(const char* utf8_literal) { return sj(utf8_literal).c_str(); }

// ASCII case folding; other bytes (Shift-JIS included) stay as they are.
std::string ascii_upper(std::string_view s);
bool ascii_iequal(std::string_view a, std::string_view b);

// Removes every CR and LF.
std::string strip_crlf(std::string_view s);
// A line longer than a reader's buffer stays one line: it keeps its first
// keep bytes, one fewer when the last kept would be half a double-byte
// character. True when it was cut.
bool line_keep(std::string& line, std::size_t keep);
// Reads one line of f up to its LF into out, without CR/LF, kept as
// line_keep says (*cut set when its rest was skipped). False at the end of
// the file with nothing read.
bool file_line_get(std::FILE* f, std::string& out, std::size_t keep, bool* cut);
// The same over a text in memory, from pos, which moves past the line's LF.
bool text_line_get(std::string_view text, std::size_t& pos, std::string& out, std::size_t keep,
                   bool* cut);

// Splits at any of the delimiter characters, dropping empty words.
std::vector<std::string> split_words(std::string_view s, std::string_view delims);

// Decimal number: leading blanks and a sign allowed, digits up to the first
// other character, 0 when none. Wraps like C's unsigned arithmetic.
long parse_decimal(std::string_view s);

}  // namespace zabu
