// The own station on one KISS channel: the one connected link (others are
// turned away with DM), UI frames out, and every frame heard reported.
// Pure like Connection: raw AX.25 frames in and out with the time.
//
//   caller: SABM(E)   us: UA        when calls are taken and no link stands
//   caller: SABM(E)   us: DM        otherwise (busy)
//   anyone: I, RR...  us: DM        a frame of no link we have
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/ax25/connection.h"
#include "link/ax25/frame.h"

namespace zabu::link::ax25 {

struct RawOutput {
    std::vector<std::string> frames;  // encoded, to transmit in order
    std::vector<LinkEvent> events;
};

class Endpoint {
  public:
    explicit Endpoint(const LinkParams& params) : params_(params) {}

    void mycall_set(const Address& call) { mycall_ = call; }
    const Address& mycall() const { return mycall_; }
    void accept_set(bool on) { accept_ = on; }
    void params_set(const LinkParams& params) { params_ = params; }
    const LinkParams& params() const { return params_; }

    // False while a link stands or is being made.
    bool connect(const Address& remote, const std::vector<Address>& via, std::int64_t now,
                 RawOutput& out);
    void disconnect(std::int64_t now, RawOutput& out);
    void send(std::string_view data, std::int64_t now, RawOutput& out);
    void unproto(const Address& dest, const std::vector<Address>& via, std::string_view info,
                 std::int64_t now, RawOutput& out);
    void receive(std::string_view bytes, std::int64_t now, RawOutput& out);
    void tick(std::int64_t now, RawOutput& out);
    std::optional<std::int64_t> deadline() const;

    // The link, while one stands or is being made or ended.
    const Connection* link() const { return link_.get(); }
    bool sending() const;

  private:
    void take(Output& o, RawOutput& out);
    void refuse(const Frame& f, RawOutput& out);

    LinkParams params_;
    Address mycall_;
    bool accept_ = true;
    std::unique_ptr<Connection> link_;
};

}  // namespace zabu::link::ax25
