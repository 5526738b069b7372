// One serial line as the port driver sees it: a byte source and sink with
// modem lines. Backends: a tty, a TCP stream, a child process (Linux), and a
// scripted fake for tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zabu::platform {

// Modem-line bits as the port status word uses them.
constexpr unsigned kModemCd = 0x01;
constexpr unsigned kModemCts = 0x02;
constexpr unsigned kModemDsr = 0x04;
constexpr unsigned kModemCi = 0x08;

struct SerialParams {
    unsigned speed = 9600;
    int stop = 0;       // 0 one, 1 one and a half, 2 two stop bits
    int parity = 0;     // 0 none, 1 odd, 2 even
    int data_bits = 8;  // 5..8
    bool hard_flow = false;
    bool soft_flow = false;
};

class SerialLine {
  public:
    virtual ~SerialLine() = default;
    // Descriptor that becomes readable when bytes (or the far end's close)
    // arrive; -1 when there is nothing to wait for.
    virtual int wait_fd() const = 0;
    // Takes up to n received bytes without blocking; 0 when none.
    virtual std::size_t read_some(std::uint8_t* buf, std::size_t n) = 0;
    // Hands one byte to the transmitter; false when it cannot take it now.
    virtual bool write_byte(std::uint8_t b) = 0;
    // Hands up to n bytes to the transmitter at once; how many it took (0
    // when it cannot take any now).
    virtual std::size_t write_some(const std::uint8_t* p, std::size_t n) {
        std::size_t k = 0;
        while (k < n && write_byte(p[k])) ++k;
        return k;
    }
    // Moves bytes already taken on towards the far end; the waits call it.
    virtual void flush_out() {}
    // The program waits (for an answer, a key, time) and writes nothing
    // meanwhile: bytes held back to fill a frame need not wait any longer.
    virtual void sender_waits() {}
    // True while written bytes are still on their way out.
    virtual bool tx_busy() = 0;
    virtual void set_params(const SerialParams& p) = 0;
    virtual void set_modem(bool dtr, bool rts) = 0;
    // kModemCd | kModemCts | kModemDsr | kModemCi as currently asserted.
    virtual unsigned modem_status() = 0;
    // False for lines without modem signals (TCP, a child process, a pty):
    // their CTS, DSR and CD are up while the far end is connected.
    virtual bool has_modem_lines() const = 0;
    // For a line without modem signals: CD follows the TNC's "*** CONNECTED to"
    // and "*** DISCONNECTED" notices in the received bytes, as a TNC2's DCD
    // pin follows its link, instead of being up while the line is open.
    virtual void cd_follows_notices(bool) {}
    // Ends the connection of a virtual line / makes it again (what RTS does
    // on a line that RTS drives). A tty ignores both.
    virtual void hang_up() = 0;
    // Begins to end the line without waiting: what ending it waits for (a
    // child program's end) runs from now, beside the other lines' ends, and
    // the destruction waits only for what is left of it.
    virtual void close_begin() {}
    // The program ends on a quit request: what the line's end would still
    // wait for (a link layer answering a peer) is cut to a moment.
    virtual void close_hurry() {}
    virtual bool reconnect() = 0;
};

// Why a line could not be opened, as the operator has to put it right.
enum class LineFault {
    kNone,
    kNoDevice,     // no such tty
    kPermission,   // the user may not open it
    kBusy,         // another program holds it
    kRefused,      // nothing listens on the TCP port
    kUnreachable,  // no route to the host
    kTimedOut,     // the host does not answer
    kUnknownHost,  // the host name does not resolve
    kChildEnded,   // the exec: program ended at once
    kBadName,      // not a device name of any kind
    kOther,
};
struct LineError {
    LineFault fault = LineFault::kNone;
    int exit_status = -1;  // kChildEnded: its exit status; -1 when a signal ended it
    int signal = 0;        // kChildEnded by a signal
    std::string words;     // the system's own words, for kOther and kUnknownHost
};
// The fault a system error number stands for when opening or connecting.
LineFault line_fault_of(int system_error);

// Opens a line by its @DEVICE= name: a tty path, "tcp:HOST:PORT" or
// "exec:COMMAND". nullptr with *error set when it cannot be opened. Without
// connect a TCP or exec line starts unconnected (reconnect() makes it).
std::unique_ptr<SerialLine> serial_open(const std::string& device, LineError* error,
                                        bool connect = true);

}  // namespace zabu::platform
