#include "link/line_fault.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "common/text.h"
#include "platform/text_codec.h"

namespace zabu::link {
namespace {

using platform::LineError;
using platform::LineFault;

const char kDialout[] = "dialout グループに加えてください";

// A failed open or connect as the Linux backend reports it.
LineError system_error(int e) { return {platform::line_fault_of(e), -1, 0, std::strerror(e)}; }

TEST(LineFaultText, SystemErrorsInWordsAndTheDialoutHintForATty) {
    struct Case {
        int error;
        const char* device;
        const char* words;  // UTF-8
        bool dialout;
    };
    // clang-format off
    const Case cases[] = {
        // A tty that is not there.
        {ENOENT, "/dev/ttyUSB9", "デバイスがありません (no such device)", false},
        {ENODEV, "/dev/ttyS0", "デバイスがありません", false},
        {ENXIO, "/dev/ttyS1", "デバイスがありません", false},
        // A tty the user may not open: how to put it right.
        {EACCES, "/dev/ttyUSB0", "アクセス権がありません (permission denied)", true},
        {EPERM, "/dev/ttyACM0", "アクセス権がありません", true},
        {EBUSY, "/dev/ttyUSB0", "ほかのプログラムが使っています", false},
        // TCP lines: the group would not help.
        {EACCES, "tcp:127.0.0.1:8001", "アクセス権がありません", false},
        {ECONNREFUSED, "tcp:127.0.0.1:8001", "接続を拒否されました (connection refused)", false},
        {EHOSTUNREACH, "tcp:10.0.0.9:23", "ホストに到達できません (host unreachable)", false},
        {ENETUNREACH, "tcp:10.0.0.9:23", "ホストに到達できません", false},
        {ETIMEDOUT, "tcp:10.0.0.9:23", "ホストが応答しません (timed out)", false},
        // Anything else in the system's own words.
        {EIO, "/dev/ttyS0", "開けません (Input/output error)", false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::strerror(c.error));
        std::string text = platform::sjis_to_utf8(line_fault_text(system_error(c.error), c.device));
        EXPECT_EQ(text.find(c.words), 0u) << text;
        EXPECT_EQ(text.find(kDialout) != std::string::npos, c.dialout) << text;
    }
}

TEST(LineFaultText, ExecChildSaysHowItEnded) {
    struct Case {
        LineError error;
        const char* text;  // UTF-8
    };
    const Case cases[] = {
        {{LineFault::kChildEnded, 3, 0, {}}, "プログラムがすぐに終了しました (exit status 3)"},
        {{LineFault::kChildEnded, 127, 0, {}},
         "プログラムがすぐに終了しました (exit status 127: コマンドが見つかりません)"},
        {{LineFault::kChildEnded, -1, 9, {}}, "プログラムがすぐに終了しました (signal 9)"},
        {{LineFault::kUnknownHost, -1, 0, "Name or service not known"},
         "ホスト名がわかりません (Name or service not known)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::sjis_to_utf8(line_fault_text(c.error, "exec:peer")), c.text);
    EXPECT_EQ(line_fault_words({LineFault::kChildEnded, 127, 0, {}}),
              "ended at once (exit status 127): program not found");
}

}  // namespace
}  // namespace zabu::link
