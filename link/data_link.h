// What a TNC personality drives: one connected-mode AX.25 link at a time,
// unproto frames and the frames heard on the channel, from whatever does the
// AX.25 (a software TNC over AGW; the station's own link layer later). Events
// come back in order through poll(); nothing here calls back.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zabu::link {

struct LinkEvent {
    enum class Kind {
        kConnected,     // the link we asked for stands
        kIncoming,      // a station connected to us: call
        kDisconnected,  // the link ended (either side)
        kRetryOut,      // the far end never answered
        kBusy,          // the far end refused the connect
        kRefused,       // a station called while calls are not taken: call
        kData,          // bytes from the far end of the link
        kHeard,         // a frame on the channel (UI or not)
        kTncLost,       // the TNC went away; any link with it
        kTncBack,       // the TNC is reachable again
    };
    Kind kind;
    std::string call;  // the remote station (kHeard: the source)
    std::string data;  // kData bytes; kHeard: the information field of a UI frame
    // kHeard only:
    std::string to;
    std::vector<std::string> via;
    int repeated = -1;  // index of the last digipeater that repeated it
    bool ui = false;
};

class DataLink {
  public:
    virtual ~DataLink() = default;
    // The program ends on a quit request: the close may not linger.
    virtual void close_hurry() {}
    // Readable when the TNC has sent something; -1 while there is no TNC.
    virtual int wait_fd() const = 0;
    // Takes in what the TNC sent and moves queued work on; appends the events.
    virtual void poll(std::vector<LinkEvent>& out) = 0;
    // True while the TNC is reachable.
    virtual bool tnc_up() = 0;
    // The own callsign: links are made from it and calls to it are taken.
    virtual void mycall_set(const std::string& call) = 0;
    // Whether calls to it are taken while no link stands (a caller while a
    // link stands is always turned away).
    virtual void accept_set(bool on) = 0;
    virtual void connect(const std::string& remote, const std::vector<std::string>& via) = 0;
    // Ends the link once what was sent has gone out (or at once while the
    // connect is still being made).
    virtual void disconnect() = 0;
    // True when one more data frame may go now (flow control).
    virtual bool send_ready() = 0;
    virtual void send(std::string_view frame) = 0;
    virtual void unproto(const std::string& dest, const std::vector<std::string>& via,
                         std::string_view info) = 0;
    // True while sent data is still on its way to the far end.
    virtual bool sending() = 0;
};

}  // namespace zabu::link
