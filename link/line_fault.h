// What the operator reads about a line that cannot be opened: the cause in
// words, and for a tty the user may not open, how to put it right.
#pragma once
#include <string>

#include "platform/serial.h"

namespace zabu::link {

// Shift-JIS, for the station's own reports; device is the @DEVICE= name.
std::string line_fault_text(const platform::LineError& e, const std::string& device);
// The system's words (English), for the tools' console messages.
std::string line_fault_words(const platform::LineError& e);

}  // namespace zabu::link
