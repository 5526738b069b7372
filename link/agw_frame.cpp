/*
 * Turns an AgwFrame into wire bytes and back. The encoder starts from a zeroed header, so the
 * bytes it does not set go out as 0; the decoder looks at the front of a receive buffer and writes
 * its outputs only when a whole frame is there.
 */
#include "link/agw_frame.h"

#include "common/bytes.h"

namespace zabu::link {

std::string agw_encode(const AgwFrame& f) {
    std::string out(kAgwHeaderSize, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(out.data());
    p[0] = f.port;
    p[4] = static_cast<std::uint8_t>(f.kind);
    p[6] = f.pid;
    put_text(p + 8, kAgwCallSize, f.call_from);
    put_text(p + 18, kAgwCallSize, f.call_to);
    put_u32le(p + 28, static_cast<std::uint32_t>(f.data.size()));
    out += f.data;
    return out;
}

AgwDecode agw_decode(std::string_view in, AgwFrame& out, std::size_t* used) {
    if (in.size() < kAgwHeaderSize) return AgwDecode::kNeedMore;
    const auto* p = reinterpret_cast<const std::uint8_t*>(in.data());
    std::uint32_t len = get_u32le(p + 28);
    // Judged from the header alone: a stream out of step would otherwise keep the caller waiting
    // for data that never comes.
    if (len > kAgwDataMax) return AgwDecode::kBad;
    if (in.size() < kAgwHeaderSize + len) return AgwDecode::kNeedMore;
    out.port = p[0];
    out.kind = static_cast<char>(p[4]);
    out.pid = p[6];
    // Some clients leave junk in the tenth byte: nine characters at most.
    out.call_from = get_text(p + 8, kAgwCallSize - 1);
    out.call_to = get_text(p + 18, kAgwCallSize - 1);
    out.data.assign(in.substr(kAgwHeaderSize, len));
    *used = kAgwHeaderSize + len;
    return AgwDecode::kFrame;
}

}  // namespace zabu::link
