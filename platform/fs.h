// File-system facts the program needs beyond <cstdio>.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zabu::platform {

// Maps a configuration path value onto the Linux tree: backslashes become '/',
// a drive prefix "X:" becomes $ZABU_DRIVE_X, or nothing (the working
// directory) when that is unset. "B:\MAIL\" -> "MAIL/".
std::string path_map(std::string_view value);

// A command-line word of the tools that take DOS-style options: '-' starts
// one, and so does '/' where the word cannot be a path (no other '/', and no
// such file).
bool option_word(const std::string& word);

// Bytes free for the user on the file system holding dir; -1 on error.
std::int64_t disk_free(const std::string& dir);

// Creates path for writing, as a new file: whatever already holds the name
// is removed first and never followed. The descriptor, or -errno.
int temp_create(const std::string& path);

// Writes data to path through a temporary file beside it (made by
// temp_create), fsync and rename.
// Returns 0, or the errno of the first step that failed.
int file_replace(const std::string& path, std::string_view data);

}  // namespace zabu::platform
