// A connection script as loaded from its [atl-NAME] section: the lines, each
// already split into words, and the label table.
//
// Limits, all checked at load so a bad script fails before it touches a port:
// at most 255 lines (error 13 at line 256), 255 characters and 64 words per
// line (error 12), 64 labels (error 3), label names of at most 15 characters
// (error 14). A line longer than the 1024-byte read buffer keeps its first
// 1022 bytes and drops the rest, so it fails as too long and its tail is
// never taken for a statement.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "atl/words.h"

namespace zabu::atl {

constexpr std::size_t kMaxLines = 255;
constexpr std::size_t kMaxLineLen = 255;
constexpr std::size_t kMaxLabels = 64;
constexpr std::size_t kMaxLabelLen = 15;

// Error codes shown as "error at line N" plus the message.
enum ErrorCode : int {
    kErrTooManyVariables = 1,  // never raised: there are no variables
    kErrUndefinedVariable = 2,
    kErrTooManyLabels = 3,
    kErrUndefinedLabel = 4,
    kErrOperand = 5,
    kErrDuplicateLabel = 6,
    kErrMode = 7,
    kErrSyntax = 8,
    kErrPort = 9,
    kErrCondition = 10,
    kErrVariableDefinition = 11,
    // Ours: the limits above and the run bounds of the interpreter.
    kErrLineTooLong = 12,
    kErrScriptTooLong = 13,
    kErrLabelTooLong = 14,
    kErrBusyLoop = 15,
    kErrRunTooLong = 16,
    kErrNoEnd = 17,
    kErrLineGone = 18,
};

// Shift-JIS message of a code; "" for an unknown one.
const std::string& error_message(int code);

struct ScriptError {
    int code = 0;
    int line = 0;  // 1-based
};

struct Label {
    std::string name;
    int line;  // the label line itself, 1-based
};

struct Script {
    std::vector<std::string> lines;
    std::vector<Words> words;  // one per line
    std::vector<Label> labels;
    // Line number of the label (case-insensitive), or nullopt.
    std::optional<int> label_find(std::string_view name) const;
};

// Adds one line read from the section; false with err set when the script
// cannot take it.
bool script_line_add(Script& script, std::string line, ScriptError& err);

}  // namespace zabu::atl
