// Dialogs on the toolkit's windows: prompt, field editor and forms, menus,
// key help, the text viewer and the file chooser. Each opens its own
// window and hides and closes it before it returns.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "ui/toolkit/toolkit.h"

namespace zabu::ui {

// Character classes of input fields; a field type is a set of them.
enum CharClass : unsigned {
    kClassLetter = 0x0001,  // A-Z a-z and the blank
    kClassDigit = 0x0002,
    kClassPunct = 0x0004,
    kClassControl = 0x0008,
    kClassLead = 0x0010,   // double-byte lead
    kClassKana = 0x0020,   // half-width kana
    kClassWild = 0x0040,   // ! * ?
    kClassCall = 0x0100,   // letters and digits
    kClassRoute = 0x0200,  // letters, digits, # . _
    kClassBid = 0x0400,    // letters, digits, - . _
    kClassType = 0x0800,   // B P T either case
    kTypeUpper = 0x2000,   // lower-case letters are stored upper-case
    kTypeEmptyOk = 0x4000,
};
constexpr unsigned kTypePrompt = 0x403F;
unsigned char_classes(unsigned char byte);

// Draw flags of a field.
enum DrawFlag : unsigned {
    kDrawPadLeft = 1,   // left-aligned, blank-padded to the maximum
    kDrawRight = 2,     // right-aligned
    kDrawOnOff = 4,     // "ON " / "OFF" switch
    kDrawClearKey = 8,  // the first key without a character empties the field
    kDrawSecret = 16,   // every byte shown as '*' (a password)
    kDrawTail = 32,     // a text longer than the window shows its end
};

// End codes of getsf.
enum GetsfEnd { kEndCr = 1, kEndUp = 2, kEndDown = 3, kEndRight = 4, kEndLeft = 5, kEndEsc = 6 };

// Edits text at the window's print position. Returns a GetsfEnd code.
int getsf(Toolkit& tk, int slot, int edit_colour, int max_len, unsigned type, unsigned flags,
          std::string& text);

// One-line prompt; false when no window could be opened. CR and ESC both
// end it and leave what was typed in text.
bool prompt_input(Toolkit& tk, int centre_col, int row, std::string& text, int max_len,
                  std::string_view prompt, int frame_colour, int text_colour);

struct Field {
    int label_col = 0, label_row = 0;
    std::string label;
    int label_colour = 225;
    int value_col = 0, value_row = 0;
    std::string value;
    int max_len = 0;
    int value_colour = 225, edit_colour = 229;
    unsigned flags = kDrawPadLeft;
    unsigned type = kTypePrompt;
    int up = 0, down = 0, left = 0, right = 0;  // field index to move to
};

// 0 confirmed, 1 cancelled, -1 no window.
int form_edit(Toolkit& tk, int left, int top, int width, int height, std::string_view title,
              std::string_view bottom_text, int frame_colour, int text_colour,
              std::span<Field> fields, int first);

struct KeyHelpEntry {
    int key_colour;
    std::string key;
    int desc_colour;
    std::string desc;
};

void key_help(Toolkit& tk, std::span<const KeyHelpEntry> entries);

// Index of the chosen item, or -1.
int list_menu(Toolkit& tk, int left, int top, int width, int rows, std::string_view title,
              std::span<const std::string> items);

// 0, or -1 when cancelled; flags holds one flag per item.
int check_list(Toolkit& tk, int left, int top, int width, int rows, std::string_view title,
               std::span<const std::string> items, std::span<std::uint16_t> flags);

struct KeyMenuItem {
    char key;
    int key_colour;
    std::string label;
    int label_colour;
    int value;
};
int key_menu(Toolkit& tk, int left, int top, int width, int rows, std::string_view title,
             std::string_view bottom_text, int frame_colour, std::span<const KeyMenuItem> items);

struct FunctionMenuItem {
    char key;
    int key_colour;
    std::string label;
    int label_colour;
    std::function<void()> action;  // empty: choosing only closes the menu
    bool close = false;
};
// Index of the item that closed the menu, or -1 for ESC.
int function_menu(Toolkit& tk, int left, int top, int width, int rows, std::string_view title,
                  std::string_view bottom_text, int frame_colour,
                  std::span<const FunctionMenuItem> items);

struct TextView {
    std::string path;  // a file-system path
    int left = 0, top = 1, right = 79, bottom = 22;
    std::string title, bottom_text;
    int frame_colour = 161, text_colour = 225, tab = 8;
};
// The display lines of a text file for a window width (at most 1024).
std::vector<std::string> text_view_lines(std::string_view file_bytes, int width, int tab);
// 0, or -1 when the window or the file cannot be opened or read whole.
int view_text_file(Toolkit& tk, platform::FileSystem& files, const TextView& view);

struct FileEntry {
    std::string name;  // as stored on disk
    std::uint64_t size;
    std::int64_t mtime;
};
// The normal files matching a DOS-style pattern, by name, at most 256.
std::vector<FileEntry> files_matching(std::string_view pattern);
// Files matching a DOS-style pattern; the chosen paths go to result.
int choose_files(Toolkit& tk, std::string_view pattern, std::vector<std::string>& result);
// The chooser's line for one file.
std::string file_line(std::string_view name, std::uint64_t size, std::int64_t mtime);
// DOS 8.3-style name match: '*' fills the rest of the name or extension.
bool dos_name_match(std::string_view pattern, std::string_view name);

}  // namespace zabu::ui
