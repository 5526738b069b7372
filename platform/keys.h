// Key codes as the program sees them: 16 bits, the PC-9801 scan code in the
// high byte and the character in the low byte (0 for keys without one).
// ESC is the only key with scan code 0; characters that no PC-9801 key
// produces (typed Japanese, half-width kana) come with kScanText.
#pragma once
#include <cstdint>

namespace zabu::platform {

// clang-format off
constexpr int kScanEsc      = 0x00;
constexpr int kScanBs       = 0x0E;
constexpr int kScanTab      = 0x0F;
constexpr int kScanCr       = 0x1C;
constexpr int kScanSpace    = 0x34;
constexpr int kScanXfer     = 0x35;
constexpr int kScanRollUp   = 0x36;
constexpr int kScanRollDown = 0x37;
constexpr int kScanIns      = 0x38;
constexpr int kScanDel      = 0x39;
constexpr int kScanUp       = 0x3A;
constexpr int kScanLeft     = 0x3B;
constexpr int kScanRight    = 0x3C;
constexpr int kScanDown     = 0x3D;
constexpr int kScanHome     = 0x3E;
constexpr int kScanHelp     = 0x3F;
constexpr int kScanKpMinus  = 0x40;
constexpr int kScanKp7      = 0x42;
constexpr int kScanKp8      = 0x43;
constexpr int kScanKp1      = 0x4A;
constexpr int kScanKp2      = 0x4B;
constexpr int kScanKp0      = 0x4E;
constexpr int kScanVf1      = 0x52;  // vf1..vf5 are 0x52..0x56
constexpr int kScanStop     = 0x60;
constexpr int kScanCopy     = 0x61;
constexpr int kScanF1       = 0x62;  // f1..f10 are 0x62..0x6B
constexpr int kScanF10      = 0x6B;
constexpr int kScanShift    = 0x70;
constexpr int kScanCaps     = 0x71;
constexpr int kScanKana     = 0x72;
constexpr int kScanGrph     = 0x73;
constexpr int kScanCtrl     = 0x74;
constexpr int kScanText     = 0x7F;
// clang-format on

constexpr int key_make(int scan, int ch) { return ((scan & 0xFF) << 8) | (ch & 0xFF); }
constexpr int key_scan(int key) { return (key >> 8) & 0xFF; }
constexpr int key_char(int key) { return key & 0xFF; }
// f1..f10 (n = 1..10) and vf1..vf5 (n = 1..5).
constexpr int key_f(int n) { return key_make(kScanF1 + n - 1, 0); }
constexpr int key_vf(int n) { return key_make(kScanVf1 + n - 1, 0); }

constexpr int kKeyEsc = key_make(kScanEsc, 0x1B);
constexpr int kKeyCr = key_make(kScanCr, 0x0D);
constexpr int kKeyBs = key_make(kScanBs, 0x08);
constexpr int kKeyTab = key_make(kScanTab, 0x09);
constexpr int kKeySpace = key_make(kScanSpace, ' ');
constexpr int kKeyUp = key_make(kScanUp, 0);
constexpr int kKeyDown = key_make(kScanDown, 0);
constexpr int kKeyLeft = key_make(kScanLeft, 0);
constexpr int kKeyRight = key_make(kScanRight, 0);
constexpr int kKeyRollUp = key_make(kScanRollUp, 0);
constexpr int kKeyRollDown = key_make(kScanRollDown, 0);
constexpr int kKeyIns = key_make(kScanIns, 0);
constexpr int kKeyDel = key_make(kScanDel, 0x7F);
constexpr int kKeyHome = key_make(kScanHome, 0);
constexpr int kKeyHelp = key_make(kScanHelp, 0);
constexpr int kKeyStop = key_make(kScanStop, 0);
constexpr int kKeyGrph = key_make(kScanGrph, 0);
constexpr int kKeyKp7 = key_make(kScanKp7, '7');
constexpr int kKeyKp8 = key_make(kScanKp8, '8');
constexpr int kKeyKp1 = key_make(kScanKp1, '1');
constexpr int kKeyKp2 = key_make(kScanKp2, '2');

// The PC-9801 scan code of the main-keyboard key that types an ASCII
// character (shifted or not); kScanText for bytes of no key.
constexpr int ascii_scan(int ch) {
    // Rows of the PC-9801 keyboard, in scan-code order.
    constexpr const char* kRow1 = "1234567890-^\\";   // 0x01..0x0D
    constexpr const char* kRow1s = "!\"#$%&'()0=`|";  // shifted
    constexpr const char* kRow2 = "QWERTYUIOP@[";     // 0x10..0x1B
    constexpr const char* kRow2s = "qwertyuiop~{";
    constexpr const char* kRow3 = "ASDFGHJKL;:]";  // 0x1D..0x28
    constexpr const char* kRow3s = "asdfghjkl+*}";
    constexpr const char* kRow4 = "ZXCVBNM,./_";  // 0x29..0x33
    constexpr const char* kRow4s = "zxcvbnm<>?_";
    struct Row {
        const char* a;
        const char* b;
        int first;
    };
    constexpr Row kRows[] = {
        {kRow1, kRow1s, 0x01}, {kRow2, kRow2s, 0x10}, {kRow3, kRow3s, 0x1D}, {kRow4, kRow4s, 0x29}};
    if (ch == ' ') return kScanSpace;
    if (ch == 0x1B) return kScanEsc;
    if (ch == 0x0D) return kScanCr;
    if (ch == 0x08) return kScanBs;
    if (ch == 0x09) return kScanTab;
    if (ch == 0x7F) return kScanDel;
    if (ch >= 0x01 && ch <= 0x1A) ch += 'A' - 1;  // CTRL+letter keeps the letter's key
    for (const Row& r : kRows) {
        for (int i = 0; r.a[i]; ++i)
            if (r.a[i] == ch || r.b[i] == ch) return r.first + i;
    }
    return kScanText;
}

// The key code of a typed ASCII character.
constexpr int key_ascii(int ch) { return key_make(ascii_scan(ch), ch); }

}  // namespace zabu::platform
