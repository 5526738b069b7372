/*
 * Wraps data in KISS frames and unwraps a byte stream into them again. The encoder escapes the
 * type byte and data between two FENDs; the decoder undoes this one byte at a time, keeping its
 * state between calls so that a frame may arrive in pieces.
 */
#include "link/ax25/kiss.h"

namespace zabu::link::ax25 {

namespace {
constexpr char kFend = '\xC0';
constexpr char kFesc = '\xDB';
constexpr char kTfend = '\xDC';
constexpr char kTfesc = '\xDD';

void put_escaped(std::string& out, char c) {
    if (c == kFend) {
        out += kFesc;
        out += kTfend;
    } else if (c == kFesc) {
        out += kFesc;
        out += kTfesc;
    } else {
        out += c;
    }
}
}  // namespace

std::string kiss_encode(int port, KissCommand command, std::string_view data) {
    std::string out;
    // Two FENDs and a type byte that may double when escaped; escapes in the data can still grow
    // the string.
    out.reserve(data.size() + 4);
    out += kFend;
    put_escaped(out, static_cast<char>(((port & 0x0F) << 4) | static_cast<std::uint8_t>(command)));
    for (char c : data) put_escaped(out, c);
    out += kFend;
    return out;
}

void KissDecoder::feed(std::string_view bytes, std::vector<KissFrame>& out) {
    for (char c : bytes) {
        if (c == kFend) {
            if (in_frame_ && !broken_ && !buf_.empty()) {
                KissFrame f;
                auto type = static_cast<std::uint8_t>(buf_[0]);
                f.port = type >> 4;
                f.command = type & 0x0F;
                f.data = buf_.substr(1);
                out.push_back(std::move(f));
            }
            // A closing FEND also opens the next frame, so one FEND may separate two frames, and a
            // broken frame ends here.
            in_frame_ = true;
            escaped_ = broken_ = false;
            buf_.clear();
            continue;
        }
        if (!in_frame_ || broken_) continue;
        if (escaped_) {
            escaped_ = false;
            if (c == kTfend) {
                c = kFend;
            } else if (c == kTfesc) {
                c = kFesc;
            } else {
                broken_ = true;
                continue;
            }
        } else if (c == kFesc) {
            escaped_ = true;
            continue;
        }
        // The limit counts unescaped bytes including the type byte, leaving 4095 for data.
        if (buf_.size() >= kKissFrameMax) {
            broken_ = true;
            continue;
        }
        buf_ += c;
    }
}

}  // namespace zabu::link::ax25
