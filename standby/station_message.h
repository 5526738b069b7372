// Station messages: one "#ZABU-MSG" line sent unconnected through every TNC,
// heard in the monitor output of every station on the frequency. Chat lines
// with a read confirmation, status announcements, a presence query, an
// address inquiry and the urgent message all travel this way.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/handoffs.h"

namespace zabu::session {
struct Station;
}

namespace zabu::standby {

inline constexpr std::string_view kMessageMark = "#ZABU-MSG";
constexpr unsigned kSequenceBase = 149;

// The 149 characters of the sequence alphabet, in order.
const std::string& sequence_alphabet();
// Two characters: position (n / 149) mod 149, then n mod 149.
std::string sequence_encode(unsigned n);
// First position x 149 + second; a character outside the alphabet counts 0.
unsigned sequence_decode(std::string_view two);

// The whole wire text: an empty line, the message, a line end.
std::string message_wire(char kind, std::string_view code, std::string_view sender,
                         std::string_view addressee, unsigned sequence, std::string_view text);

struct HeardMessage {
    bool used = false;
    std::int64_t time = 0;
    char kind = ' ';
    std::string code;
    std::string addressee;
    std::string sender;
    unsigned sequence = 0;
    std::string text;
};

class StationMessages : public session::StationMessageService {
  public:
    explicit StationMessages(session::Station& st) : st_(st) {}

    // The ring of heard messages; size 0 keeps one entry.
    void table_create(std::size_t size);

    // Does nothing with @ASYNC-MSG off.
    void station_message_send(char kind, std::string_view code, std::string_view to,
                              std::string_view text) override;
    void station_message_receive(std::string_view line, int port) override;

    enum class Heard { kIgnored, kDuplicate, kStored };
    Heard receive(std::string_view line);

    // The D list: newest first.
    std::string listing() const;
    // The table from newest to oldest.
    std::vector<HeardMessage> newest_first() const;

    // The message line on row 23.
    void line_set(std::string_view text, std::string_view sender);
    void line_clear() { line_set("", ""); }
    void line_draw();
    const std::string& line_text() const { return line_text_; }
    const std::string& line_sender() const { return line_sender_; }

    bool talk_mode() const { return talk_; }
    void talk_set(bool on) { talk_ = on; }
    // Presets of the operator's forms.
    std::string chat_to, urgent_to, inquiry_to = "PUBLIC";

  private:
    void act(const HeardMessage& m);
    void notice(const std::string& text);
    std::string information() const;

    session::Station& st_;
    std::vector<HeardMessage> table_ = std::vector<HeardMessage>(20);
    std::size_t write_ = 0;
    std::string line_text_, line_sender_;
    bool talk_ = true;
};

// The service of the run (set up by the standby module), or nullptr.
StationMessages* station_messages(session::Station& st);

// The operator's "緊急メッセージ解除": the urgent message is dropped.
void urgent_clear(session::Station& st);

}  // namespace zabu::standby
