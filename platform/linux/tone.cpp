#include "platform/linux/tone.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/linux/system.h"

namespace zabu::platform {

namespace {

void put_le(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The time a slice sounds, in samples at kWavRate.
std::uint32_t slice_samples(const ToneSlice& s) {
    return static_cast<std::uint32_t>(std::int64_t{s.frames} * kFrameUs * kWavRate / 1'000'000);
}

// The longest a beep switched on and never off is kept.
constexpr std::int64_t kBeepMaxUs = 5'000'000;
// Switches closer than this belong to the same sound for the bell.
constexpr std::int64_t kBellGapUs = 150'000;

}  // namespace

std::string wav_render(std::span<const ToneSlice> slices) {
    std::uint32_t samples = 0;
    for (const ToneSlice& s : slices) samples += slice_samples(s);
    //  offset  field
    //  0       "RIFF", size - 8, "WAVE"
    //  12      "fmt ", 16, PCM 1, channels 1, rate, bytes/s, block 1, bits 8
    //  36      "data", samples
    std::string out = "RIFF";
    put_le(out, 36 + samples, 4);
    out += "WAVEfmt ";
    put_le(out, 16, 4);
    put_le(out, 1, 2);
    put_le(out, 1, 2);
    put_le(out, kWavRate, 4);
    put_le(out, kWavRate, 4);
    put_le(out, 1, 2);
    put_le(out, 8, 2);
    out += "data";
    put_le(out, samples, 4);
    out.reserve(out.size() + samples);
    constexpr char kMid = static_cast<char>(0x80), kHigh = static_cast<char>(0x80 + 40),
                   kLow = static_cast<char>(0x80 - 40);
    // The phase runs on across slices so that repeated notes do not click.
    std::uint64_t phase = 0;  // in units of 1 / kToneClockHz of a sample
    for (const ToneSlice& s : slices) {
        std::uint32_t n = slice_samples(s);
        double hz = s.divider ? static_cast<double>(kToneClockHz) / s.divider : 0;
        if (hz <= 0 || hz >= kWavRate / 2.0) {
            out.append(n, kMid);
            continue;
        }
        // One period is divider * kWavRate clock units; high for its first half.
        std::uint64_t period = std::uint64_t{s.divider} * kWavRate;
        for (std::uint32_t i = 0; i < n; ++i) {
            out += (phase % period) < period / 2 ? kHigh : kLow;
            phase += kToneClockHz;
        }
    }
    return out;
}

PcmBuzzer::~PcmBuzzer() { reap(); }

void PcmBuzzer::tone_set(int divider) {
    if (on_) segment_close(clock_.monotonic_us());
    divider_ = divider;
}

void PcmBuzzer::on() {
    if (on_) return;
    on_ = true;
    since_us_ = clock_.monotonic_us();
    beep_.clear();
}

void PcmBuzzer::off() {
    if (!on_) {
        // Silence asked for while a rendered sound plays.
        reap();
        for (pid_t pid : children_) ::kill(-pid, SIGTERM);
        return;
    }
    segment_close(clock_.monotonic_us());
    on_ = false;
    send(wav_render(beep_));
    beep_.clear();
}

void PcmBuzzer::segment_close(std::int64_t now) {
    std::int64_t us = std::min(now - since_us_, kBeepMaxUs);
    since_us_ = now;
    // At least one frame, so that a beep switched on and off at once is heard.
    auto frames = static_cast<std::uint16_t>(std::max<std::int64_t>(1, us / kFrameUs));
    beep_.push_back({static_cast<std::uint16_t>(divider_), frames});
}

bool PcmBuzzer::slices_play(std::span<const ToneSlice> slices) {
    send(wav_render(slices));
    return true;
}

std::size_t PcmBuzzer::players() {
    reap();
    return children_.size();
}

void PcmBuzzer::reap() {
    std::erase_if(children_, [](pid_t pid) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

void PcmBuzzer::send(const std::string& wav) {
    reap();
    // Writer and player run in a process group of their own, which a silence
    // ends as a whole. The writer may block on the pipe; the program does not.
    pid_t writer = ::fork();
    if (writer < 0) return;
    if (writer > 0) {
        ::setpgid(writer, writer);
        children_.push_back(writer);
        return;
    }
    ::setpgid(0, 0);
    int pipe_fd[2];
    if (::pipe(pipe_fd) != 0) ::_exit(1);
    pid_t player = ::fork();
    if (player < 0) ::_exit(1);
    if (player == 0) {
        ::dup2(pipe_fd[0], 0);
        ::close(pipe_fd[0]);
        ::close(pipe_fd[1]);
        int null_fd = ::open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            ::dup2(null_fd, 1);
            ::dup2(null_fd, 2);
            if (null_fd > 2) ::close(null_fd);
        }
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGPIPE, SIG_DFL);
        ::execl("/bin/sh", "sh", "-c", command_.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe_fd[0]);
    // A player that stops reading ends the write with EPIPE (SIGPIPE stays ignored).
    std::size_t done = 0;
    while (done < wav.size()) {
        ssize_t n = ::write(pipe_fd[1], wav.data() + done, wav.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(pipe_fd[1]);
    int status = 0;
    while (::waitpid(player, &status, 0) < 0 && errno == EINTR) {
    }
    ::_exit(0);
}

void BellBuzzer::ring() {
    std::int64_t now = clock_.monotonic_us();
    if (now - last_us_ >= kBellGapUs) {
        ssize_t ignored = ::write(fd_, "\a", 1);
        (void)ignored;
    }
    last_us_ = now;
}

void BellBuzzer::on() { ring(); }

void BellBuzzer::off() { last_us_ = clock_.monotonic_us(); }

bool BellBuzzer::slices_play(std::span<const ToneSlice> slices) {
    for (const ToneSlice& s : slices) {
        if (s.divider == 0) continue;
        ring();
        break;
    }
    return true;
}

std::unique_ptr<Buzzer> tone_backend_make(Clock& clock, const char* player_command,
                                          int terminal_fd) {
    if (player_command && *player_command)
        return std::make_unique<PcmBuzzer>(clock, player_command);
    if (terminal_fd >= 0) return std::make_unique<BellBuzzer>(clock, terminal_fd);
    return std::make_unique<SilentBuzzer>();
}

}  // namespace zabu::platform
