// The picture over the grid as terminal output: upper half blocks whose
// foreground is the upper pixel and background the lower one, 24-bit SGR.
#pragma once
#include <string>

#include "platform/screen.h"

namespace zabu::platform {

// The bytes that draw the picture with its top-left pixel in cell (col, row)
// of a cols x rows screen, clipped to it; they end with the attributes reset.
// Empty when nothing of it is on the screen.
std::string picture_escapes(int col, int row, const Picture& picture, int cols, int rows);

}  // namespace zabu::platform
