#include "platform/linux/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/keys.h"
#include "platform/linux/terminal_picture.h"

namespace zabu::platform {

namespace {

constexpr std::int64_t kEscDelayUs = 25'000;

// What the signal handlers need to put the terminal back. A handler can
// reach nothing else, so this one record is process-wide.
struct Saved {
    termios tios{};
    volatile std::sig_atomic_t active = 0;
    volatile std::sig_atomic_t curses_on = 0;  // curses holds the screen (not suspended)
    char reset[512] = {};                      // terminfo strings that undo our modes
    std::size_t reset_len = 0;
    int winch_pipe[2] = {-1, -1};
    bool atexit_done = false;
    int in_fd = STDIN_FILENO, out_fd = STDOUT_FILENO;
    FILE* in_file = nullptr;  // our own streams when not on stdin/stdout
    FILE* out_file = nullptr;
    SCREEN* screen = nullptr;
};
Saved saved;

void reset_append(const char* cap) {
    const char* s = tigetstr(cap);
    if (!s || s == reinterpret_cast<const char*>(-1)) return;
    std::size_t n = std::strlen(s);
    if (saved.reset_len + n >= sizeof saved.reset) return;
    std::memcpy(saved.reset + saved.reset_len, s, n);
    saved.reset_len += n;
}

// Sends a terminfo string (one without padding) straight to our terminal;
// putp() would write to stdout, which need not be it.
void cap_put(const char* cap) {
    const char* s = tigetstr(cap);
    if (!s || s == reinterpret_cast<const char*>(-1)) return;
    ssize_t r = ::write(saved.out_fd, s, std::strlen(s));
    (void)r;
}

// Only async-signal-safe calls: the saved modes go back, then the signal
// does what it would have done.
void on_fatal_signal(int sig) {
    if (saved.active) {
        saved.active = 0;
        ::tcsetattr(saved.in_fd, TCSANOW, &saved.tios);
        if (saved.reset_len && saved.curses_on) {
            ssize_t r = ::write(saved.out_fd, saved.reset, saved.reset_len);
            (void)r;
        }
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void on_winch(int) {
    int e = errno;
    if (saved.winch_pipe[1] >= 0) {
        ssize_t r = ::write(saved.winch_pipe[1], "w", 1);
        (void)r;
    }
    errno = e;
}

void at_exit_restore() { terminal_restore(); }

// PC-9801 colour bits (blue 1, red 2, green 4) to the curses colours.
short curses_colour(int n) {
    return static_cast<short>(((n & 1) << 2) | ((n & 2) >> 1) | ((n & 4) >> 1));
}

}  // namespace

void terminal_restore() {
    if (!saved.active) return;
    saved.active = 0;
    if (saved.curses_on) {
        cap_put("rmkx");
        endwin();
        saved.curses_on = 0;
    }
    ::tcsetattr(saved.in_fd, TCSANOW, &saved.tios);
    std::fflush(saved.out_file ? saved.out_file : stdout);
}

std::unique_ptr<Terminal> Terminal::open(Clock& clock, int in_fd, int out_fd) {
    if (!::isatty(in_fd) || !::isatty(out_fd)) return nullptr;
    if (saved.active) return nullptr;  // one terminal per process
    std::unique_ptr<Terminal> t(new Terminal(clock, in_fd, out_fd));
    if (!t->start()) return nullptr;
    return t;
}

bool Terminal::start() {
    // The grid is always shown as UTF-8 and wcwidth must know the wide
    // characters, so a locale of another character set is not taken.
    const char* loc = std::setlocale(LC_CTYPE, "");
    if (!loc || std::strcmp(::nl_langinfo(CODESET), "UTF-8") != 0) {
        if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "C.utf8");
    }
    if (::tcgetattr(in_fd_, &saved.tios) != 0) return false;
    saved.in_fd = in_fd_;
    saved.out_fd = out_fd_;
    FILE* out = stdout;
    FILE* in = stdin;
    if (out_fd_ != STDOUT_FILENO || in_fd_ != STDIN_FILENO) {
        saved.out_file = out = ::fdopen(::dup(out_fd_), "w");
        saved.in_file = in = ::fdopen(::dup(in_fd_), "r");
        if (!out || !in) return false;
    }
    SCREEN* scr = newterm(nullptr, out, in);
    if (!scr) return false;
    saved.screen = scr;
    set_term(scr);
    saved.curses_on = 1;
    saved.active = 1;
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);  // escape sequences are decoded by KeyDecoder
    // A draw is made whole: curses would stop it when a key is typed and
    // leave the rest for a refresh that may not come soon.
    typeahead(-1);
    if (has_colors()) {
        start_color();
        for (int n = 0; n < 8; ++n)
            init_pair(static_cast<short>(n + 1), curses_colour(n), COLOR_BLACK);
    }
    cap_put("smkx");  // application keypad: the keypad keys are told apart
    saved.reset_len = 0;
    reset_append("rmkx");
    reset_append("sgr0");
    reset_append("cnorm");
    reset_append("rmcup");

    if (::pipe2(saved.winch_pipe, O_NONBLOCK | O_CLOEXEC) != 0) saved.winch_pipe[0] = -1;
    wait_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (wait_fd_ >= 0) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = in_fd_;
        ::epoll_ctl(wait_fd_, EPOLL_CTL_ADD, in_fd_, &ev);
        if (saved.winch_pipe[0] >= 0) {
            ev.data.fd = saved.winch_pipe[0];
            ::epoll_ctl(wait_fd_, EPOLL_CTL_ADD, saved.winch_pipe[0], &ev);
        }
    } else {
        wait_fd_ = in_fd_;
    }
    struct sigaction sa {};
    sa.sa_handler = on_winch;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGWINCH, &sa, nullptr);
    sa.sa_handler = on_fatal_signal;
    sa.sa_flags = SA_RESETHAND;
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::sigaction(sig, &sa, nullptr);
    std::signal(SIGINT, SIG_IGN);  // CTRL+C never ends the station
    if (!saved.atexit_done) {
        std::atexit(at_exit_restore);
        saved.atexit_done = true;
    }
    pressed_us_.fill(-1'000'000'000);
    cells_.fill(Cell{' ', 0xE1});
    on_winch(0);  // take the first size through the same path
    resize_check();
    return true;
}

Terminal::~Terminal() {
    terminal_restore();
    if (saved.screen) {
        delscreen(saved.screen);
        saved.screen = nullptr;
    }
    for (FILE** f : {&saved.in_file, &saved.out_file}) {
        if (*f) std::fclose(*f);
        *f = nullptr;
    }
    if (wait_fd_ >= 0 && wait_fd_ != in_fd_) ::close(wait_fd_);
    for (int& fd : saved.winch_pipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    std::signal(SIGWINCH, SIG_DFL);
}

void Terminal::put(int col, int row, Cell cell) {
    if (col < 0 || col >= kScreenCols || row < 0 || row >= kScreenRows) return;
    Cell& c = cells_[static_cast<std::size_t>(row * kScreenCols + col)];
    if (c.ch != cell.ch || c.attr != cell.attr || c.part != cell.part) {
        c = cell;
        dirty_[static_cast<std::size_t>(row)] = true;
    }
}

void Terminal::put_run(int col, int row, std::span<const Cell> cells) {
    for (const Cell& c : cells) put(col++, row, c);
}

Cell Terminal::get(int col, int row) const {
    if (col < 0 || col >= kScreenCols || row < 0 || row >= kScreenRows) return Cell{' ', 0};
    return cells_[static_cast<std::size_t>(row * kScreenCols + col)];
}

void Terminal::cursor_set(int col, int row, bool visible) {
    cursor_col_ = std::clamp(col, 0, kScreenCols - 1);
    cursor_row_ = std::clamp(row, 0, kScreenRows - 1);
    cursor_visible_ = visible;
}

void Terminal::draw_row(int row) {
    std::vector<Glyph> glyphs;
    glyphs.reserve(kScreenCols);
    row_glyphs(&cells_[static_cast<std::size_t>(row * kScreenCols)], kScreenCols, glyphs_, glyphs);
    std::vector<cchar_t> out(glyphs.size() + 1);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& g = glyphs[i];
        attr_t a = A_NORMAL;
        if (g.attr & 2) a |= A_BLINK;
        if (g.attr & 4) a |= A_REVERSE;
        if (g.attr & 8) a |= A_UNDERLINE;
        short pair = has_colors() ? static_cast<short>(((g.attr >> 5) & 7) + 1) : 0;
        wchar_t text[2] = {(g.attr & 1) ? g.wc : L' ', L'\0'};
        if (!(g.attr & 1) && g.cells == 2) text[0] = L'\u3000';  // hidden, still two cells
        setcchar(&out[i], text, a, pair, nullptr);
    }
    mvadd_wchnstr(row, 0, out.data(), static_cast<int>(glyphs.size()));
}

void Terminal::draw_too_small() {
    erase();
    attrset(A_NORMAL);
    mvaddstr(0, 0, "端末が小さすぎます");
    char line[80];
    std::snprintf(line, sizeof line, "80x%d needed, now %dx%d", kScreenRows - 1, COLS, LINES);
    mvaddstr(1, 0, line);
    refresh();
}

bool Terminal::resize_check() {
    bool signalled = false;
    char buf[64];
    while (saved.winch_pipe[0] >= 0 && ::read(saved.winch_pipe[0], buf, sizeof buf) > 0)
        signalled = true;
    if (!signalled) return false;
    winsize ws{};
    if (::ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resizeterm(ws.ws_row, ws.ws_col);
    // One row short of the grid, the label row is left out: 80x24 is the
    // size most terminals open with.
    too_small_ = LINES < kScreenRows - 1 || COLS < kScreenCols;
    shown_rows_ = std::min(LINES, kScreenRows);
    if (too_small_) {
        draw_too_small();
        return true;
    }
    clear();
    dirty_.fill(true);
    return true;
}

void Terminal::flush() {
    if (suspended_) return;
    std::int64_t now = clock_.monotonic_us();
    if (!draw_wanted_) {
        draw_wanted_ = true;
        wanted_us_ = now;
    }
    // A resize is shown at once; a program busy for a frame without a wait
    // (a stream, a long job's progress) gets one draw a frame.
    if (resize_check() || now - wanted_us_ >= kFrameUs) draw();
}

bool Terminal::draw_wanted() const {
    return draw_wanted_ || picture_dirty_ ||
           std::any_of(dirty_.begin(), dirty_.end(), [](bool d) { return d; });
}

std::int64_t Terminal::screen_settle() {
    if (suspended_) return 0;
    bool resized = resize_check();
    if (too_small_ || !(resized || draw_wanted())) return 0;
    // At most one draw a frame, however fast the waits come.
    std::int64_t due = drawn_us_ + kFrameUs;
    if (!resized && clock_.monotonic_us() < due) return due;
    draw();
    return 0;
}

void Terminal::draw() {
    draw_wanted_ = false;
    drawn_us_ = clock_.monotonic_us();
    resize_check();
    if (too_small_) return;
    int top = picture_ ? picture_row_ : 0;
    int bottom = picture_ ? picture_row_ + (picture_->height + 1) / 2 : 0;
    for (int r = 0; r < shown_rows_; ++r) {
        if (!dirty_[static_cast<std::size_t>(r)]) continue;
        draw_row(r);
        dirty_[static_cast<std::size_t>(r)] = false;
        // Text written under the picture would show through it.
        if (r >= top && r < bottom) picture_dirty_ = true;
    }
    // Rows the terminal has no room for are not waiting to be drawn.
    for (int r = shown_rows_; r < kScreenRows; ++r) dirty_[static_cast<std::size_t>(r)] = false;
    bool cursor_shown = cursor_visible_ && cursor_row_ < shown_rows_;
    move(std::min(cursor_row_, shown_rows_ - 1), cursor_col_);
    curs_set(cursor_shown ? 1 : 0);
    refresh();
    if (picture_dirty_) picture_draw();
}

void Terminal::picture_show(int col, int row, const Picture& picture) {
    picture_uncover();
    picture_ = picture;
    picture_col_ = col;
    picture_row_ = row;
    picture_dirty_ = true;
}

void Terminal::picture_hide() {
    picture_uncover();
    picture_.reset();
    picture_dirty_ = false;
}

void Terminal::picture_uncover() {
    if (!picture_) return;
    int top = std::max(picture_row_, 0);
    int bottom = std::min(picture_row_ + (picture_->height + 1) / 2, shown_rows_);
    if (top >= bottom) return;
    // curses believes its own cells are still there: have them sent again.
    wredrawln(stdscr, top, bottom - top);
    for (int r = top; r < bottom; ++r) dirty_[static_cast<std::size_t>(r)] = true;
}

// After curses has written its rows; the cursor goes back where curses left it.
void Terminal::picture_draw() {
    picture_dirty_ = false;
    if (!picture_) return;
    std::string out =
        picture_escapes(picture_col_, picture_row_, *picture_, kScreenCols, shown_rows_);
    if (out.empty()) return;
    char buf[32];
    std::snprintf(buf, sizeof buf, "\033[%d;%dH", std::min(cursor_row_, shown_rows_ - 1) + 1,
                  cursor_col_ + 1);
    out += buf;
    for (std::size_t done = 0; done < out.size();) {
        ssize_t n = ::write(out_fd_, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

void Terminal::suspend() {
    if (suspended_) return;
    cap_put("rmkx");
    def_prog_mode();
    endwin();
    // The screen is the shell's now: a second endwin at exit would put the
    // cursor back where the program started, over what was printed since.
    saved.curses_on = 0;
    suspended_ = true;
    // Typed input must not wake the program's waits while it is not read.
    if (!closed_ && wait_fd_ != in_fd_) ::epoll_ctl(wait_fd_, EPOLL_CTL_DEL, in_fd_, nullptr);
}

void Terminal::resume() {
    if (!suspended_) return;
    suspended_ = false;
    if (!closed_ && wait_fd_ != in_fd_) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = in_fd_;
        ::epoll_ctl(wait_fd_, EPOLL_CTL_ADD, in_fd_, &ev);
    }
    reset_prog_mode();
    saved.curses_on = 1;
    cap_put("smkx");
    on_winch(0);  // the size may have changed while the child ran
    clearok(curscr, TRUE);
    dirty_.fill(true);
    draw();
}

void Terminal::input_pump() {
    // While a child program has the terminal, what is typed is its own.
    if (closed_ || suspended_) return;
    for (int rounds = 0; rounds < 16; ++rounds) {
        pollfd p{in_fd_, POLLIN, 0};
        int r = ::poll(&p, 1, 0);
        if (r <= 0) break;
        if (p.revents & POLLIN) {
            char buf[256];
            ssize_t n = ::read(in_fd_, buf, sizeof buf);
            if (n > 0) {
                decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
                last_byte_us_ = clock_.monotonic_us();
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
        }
        // End of input or a hang-up: no key will come, and the descriptor
        // must stop waking every wait.
        closed_ = true;
        if (wait_fd_ != in_fd_) ::epoll_ctl(wait_fd_, EPOLL_CTL_DEL, in_fd_, nullptr);
        break;
    }
    std::int64_t now = clock_.monotonic_us();
    decoder_.decode(now - last_byte_us_ >= kEscDelayUs);
    while (decoder_.has_key()) input_.push_back({decoder_.pop(), now});
}

bool Terminal::key_waiting() {
    // Not a wait: a screen being built is not drawn half-done; a resize is.
    if (!suspended_ && resize_check() && !too_small_) draw();
    input_pump();
    if (input_.empty() && decoder_.incomplete()) {
        // The rest of an escape sequence may still be on its way.
        const int fds[] = {in_fd_};
        clock_.wait_until(last_byte_us_ + kEscDelayUs, fds);
        input_pump();
    }
    return !input_.empty();
}

void Terminal::press_note(const Press& p) {
    auto& last = pressed_us_[static_cast<std::size_t>(key_scan(p.key.key) & 0x7F)];
    last = std::max(last, p.at_us);
    if (p.key.shift) shift_us_ = std::max(shift_us_, p.at_us);
    if (p.key.ctrl) ctrl_us_ = std::max(ctrl_us_, p.at_us);
}

int Terminal::key_read() {
    if (!key_waiting()) return -1;
    Press p = input_.front();
    input_.pop_front();
    press_note(p);
    return p.key.key;
}

bool Terminal::presses_take(int scan) {
    input_pump();
    std::int64_t now = clock_.monotonic_us();
    bool took = false;
    for (auto it = input_.begin(); it != input_.end();) {
        if (key_scan(it->key.key) == scan && now - it->at_us < kKeyHeldUs) {
            press_note(*it);
            it = input_.erase(it);
            took = true;
        } else {
            ++it;
        }
    }
    return took;
}

bool Terminal::modifier_held(int scan) {
    input_pump();
    std::int64_t now = clock_.monotonic_us();
    bool shift = scan == kScanShift;
    for (const Press& p : input_)
        if ((shift ? p.key.shift : p.key.ctrl) && now - p.at_us < kKeyHeldUs) return true;
    return now - (shift ? shift_us_ : ctrl_us_) < kKeyHeldUs;
}

bool Terminal::key_held(int scan) {
    if (scan == kScanShift || scan == kScanCtrl) return modifier_held(scan);
    return presses_take(scan);
}

bool Terminal::key_down(int scan) {
    if (scan == kScanShift || scan == kScanCtrl) return modifier_held(scan);
    presses_take(scan);
    return clock_.monotonic_us() - pressed_us_[static_cast<std::size_t>(scan & 0x7F)] < kKeyHeldUs;
}

}  // namespace zabu::platform
