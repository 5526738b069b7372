// A plain byte stream to a network service (a software TNC's AGW port): no
// modem lines, no telnet, every byte as it is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zabu::platform {

class ByteStream {
  public:
    virtual ~ByteStream() = default;
    // Readable when bytes or the far end's close arrive; -1 once closed.
    virtual int wait_fd() const = 0;
    // Up to n received bytes without blocking; 0 when none (or closed).
    virtual std::size_t read_some(std::uint8_t* buf, std::size_t n) = 0;
    // Queues the bytes and sends what the connection takes now; false when
    // the stream is closed (or the far end has stopped taking bytes for so
    // long that the queue overflowed: it is closed then).
    virtual bool write(const std::uint8_t* p, std::size_t n) = 0;
    // Sends what is queued, as far as the connection takes it.
    virtual void flush() = 0;
    // True while the connection stands.
    virtual bool connected() = 0;
    // True when the connection failed or ended (either side).
    virtual bool closed() = 0;
    // Why it closed, for the log.
    virtual std::string error() const = 0;
};

// A TCP connection to host:port, waiting a short bounded time. nullptr with
// error set when the name does not resolve; a refused or unanswered
// connection is a stream that is closed(), with its error().
std::unique_ptr<ByteStream> tcp_stream_connect(const std::string& host, const std::string& port,
                                               std::string* error);

}  // namespace zabu::platform
