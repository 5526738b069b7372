// BADGECNV: Windows 16-colour 32x32 icon files to icon records, appended to
// an icon file. Works in the current directory.
#pragma once
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/icon_record.h"

namespace zabu::tools {

// The record of one icon file's bytes, or nullopt when they are not a
// single-image-first 16-colour 32x32 icon.
std::optional<store::IconRecord> ico_convert(std::string_view ico, std::string name,
                                             std::uint32_t created);

// The whole program: args without the program name; missing names are read
// from in. Returns the exit code.
int iconconv_main(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                  std::ostream& err);

}  // namespace zabu::tools
