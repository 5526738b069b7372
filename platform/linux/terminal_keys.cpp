#include "platform/linux/terminal_keys.h"

#include <cstdlib>

#include "platform/keys.h"
#include "platform/text_codec.h"

namespace zabu::platform {

namespace {

// Keys of the number form ESC [ n ~ (and rxvt's F1-F4 as 11-14).
int tilde_key(int n) {
    switch (n) {
        case 1:
        case 7:
            return kKeyHome;
        case 2:
            return kKeyIns;
        case 3:
            return kKeyDel;
        case 4:  // End (VT220, Linux console)
        case 8:  // End (rxvt)
            return kKeyHelp;
        case 5:
            return kKeyRollDown;  // PageUp
        case 6:
            return kKeyRollUp;  // PageDown
        case 11:
            return key_f(1);
        case 12:
            return key_f(2);
        case 13:
            return key_f(3);
        case 14:
            return key_f(4);
        case 15:
            return key_f(5);
        case 17:
            return key_f(6);
        case 18:
            return key_f(7);
        case 19:
            return key_f(8);
        case 20:
            return key_f(9);
        case 21:
            return key_f(10);
        case 23:
            return kKeyHelp;  // F11
        case 24:
            return kKeyGrph;  // F12
        default:
            return -1;
    }
}

// Final letters of ESC [ x, ESC [ 1 ; m x and ESC O x (ss3); the keypad only after ESC O.
int letter_key(char c, bool ss3) {
    if (!ss3 && (c == 'M' || (c >= 'a' && c <= 'z'))) return -1;  // CSI M is a mouse report
    switch (c) {
        case 'A':
            return kKeyUp;
        case 'B':
            return kKeyDown;
        case 'C':
            return kKeyRight;
        case 'D':
            return kKeyLeft;
        case 'H':
            return kKeyHome;
        // End stands where the PC-9801 has HELP; F11, the other HELP key,
        // is full screen in many terminal emulators.
        case 'F':
            return kKeyHelp;
        case 'P':
            return key_f(1);
        case 'Q':
            return key_f(2);
        case 'R':
            return key_f(3);
        case 'S':
            return key_f(4);
        // application keypad
        case 'w':
            return kKeyKp7;
        case 'x':
            return kKeyKp8;
        case 'q':
            return kKeyKp1;
        case 'r':
            return kKeyKp2;
        case 'p':
            return key_make(kScanKp0, '0');
        case 'm':
            return key_make(kScanKpMinus, '-');
        case 'M':
            return kKeyCr;
        default:
            return -1;
    }
}

// Shift+F1..F5 are vf1..vf5; other shifted keys stay themselves.
TermKey with_modifier(int key, int mod) {
    TermKey k{key};
    if (mod >= 2) {
        int bits = mod - 1;
        k.shift = bits & 1;
        k.ctrl = bits & 4;
    }
    int scan = key_scan(key);
    if (k.shift && scan >= kScanF1 && scan < kScanF1 + 5) k.key = key_vf(scan - kScanF1 + 1);
    return k;
}

}  // namespace

std::size_t KeyDecoder::escape(TermKey& out) const {
    // buf_[0] is ESC.
    if (buf_.size() < 2) return 0;
    char c1 = buf_[1];
    if (c1 == 'O') {
        if (buf_.size() < 3) return 0;
        std::size_t i = 2;
        int mod = 0;
        while (i < buf_.size() && buf_[i] >= '0' && buf_[i] <= '9')
            mod = mod * 10 + (buf_[i++] - '0');
        if (i >= buf_.size()) return 0;
        int key = letter_key(buf_[i], true);
        out = key < 0 ? TermKey{-1} : with_modifier(key, mod);
        return i + 1;
    }
    if (c1 != '[') {
        out = TermKey{kKeyEsc};  // ESC then an ordinary key (Alt+key): the ESC alone
        return 1;
    }
    if (buf_.size() < 3) return 0;
    if (buf_[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
        if (buf_.size() < 4) return 0;
        char c = buf_[3];
        out = (c >= 'A' && c <= 'E') ? TermKey{key_f(c - 'A' + 1)} : TermKey{-1};
        return 4;
    }
    // CSI: parameters and intermediates, then a final byte 0x40-0x7E.
    std::size_t i = 2;
    while (i < buf_.size() && static_cast<unsigned char>(buf_[i]) >= 0x20 &&
           static_cast<unsigned char>(buf_[i]) <= 0x3F)
        ++i;
    if (i >= buf_.size()) return 0;
    char final = buf_[i];
    std::string params = buf_.substr(2, i - 2);
    int p1 = 0, p2 = 0;
    std::size_t semi = params.find(';');
    p1 = std::atoi(params.substr(0, semi).c_str());
    if (semi != std::string::npos) p2 = std::atoi(params.substr(semi + 1).c_str());
    int key = -1;
    if (final == '~') {
        key = tilde_key(p1);
    } else if (final == 'Z') {
        key = kKeyTab;  // back-tab
    } else if (params.empty() || p1 == 1) {
        key = letter_key(final, false);
    }
    out = key < 0 ? TermKey{-1} : with_modifier(key, p2);
    if (key == kKeyTab && final == 'Z') out.shift = true;
    return i + 1;
}

std::size_t KeyDecoder::utf8(TermKey& out) {
    auto c = static_cast<unsigned char>(buf_[0]);
    std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (n == 1) {  // a stray continuation byte
        out = TermKey{-1};
        return 1;
    }
    if (buf_.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((static_cast<unsigned char>(buf_[i]) & 0xC0) != 0x80) {
            out = TermKey{-1};
            return i;
        }
    }
    std::string sjis = utf8_to_sjis(std::string_view(buf_).substr(0, n));
    for (char b : sjis) {
        auto u = static_cast<unsigned char>(b);
        keys_.push_back(TermKey{u < 0x80 ? key_ascii(u) : key_make(kScanText, u)});
    }
    out = TermKey{-1};
    return n;
}

void KeyDecoder::decode(bool timed_out) {
    while (!buf_.empty()) {
        auto c = static_cast<unsigned char>(buf_[0]);
        TermKey k{-1};
        std::size_t used = 1;
        if (c == 0x1B) {
            used = escape(k);
            if (used == 0) {
                if (!timed_out) return;
                k = TermKey{kKeyEsc};
                used = 1;
            }
        } else if (c >= 0x80) {
            used = utf8(k);
            if (used == 0) {
                if (!timed_out) return;
                used = 1;  // a cut-off character is dropped
            }
        } else if (c == 0x0D || c == 0x0A) {
            k = TermKey{kKeyCr};
        } else if (c == 0x7F || c == 0x08) {
            k = TermKey{kKeyBs};
        } else if (c == 0x09) {
            k = TermKey{kKeyTab};
        } else if (c == 0x1C) {
            k = TermKey{kKeyStop};  // Ctrl+backslash
        } else if (c < 0x20) {
            k = TermKey{key_ascii(c), false, true};
        } else {
            k = TermKey{key_ascii(c)};
        }
        buf_.erase(0, used);
        if (k.key >= 0) keys_.push_back(k);
    }
}

TermKey KeyDecoder::pop() {
    TermKey k = keys_.front();
    keys_.pop_front();
    return k;
}

}  // namespace zabu::platform
