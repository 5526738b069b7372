// The posting routine of new messages, as the import hands it a message.
#pragma once
#include <cstdint>
#include <string>

namespace zabu::server {

// The compose form the import fills (everything else keeps its default).
struct ImportForm {
    bool edit = false;          // run the editor on the new file
    bool header = true;         // write @MAIL-HEADER into it
    bool signature = true;      // append the signature
    std::string include;        // the text of the message
    bool include_break = true;  // CR LF before the included text
    std::string subject, to, to_bbs, route, from, bid;
    char type = 'B';
    std::uint32_t forward_after = 0;
};

class MessagePoster {
  public:
    virtual ~MessagePoster() = default;
    // Posts as a message written here (address completion, forwarding list,
    // header, text, signature, size limit, index, log, friend database, file
    // server). 0, or -1 when the posting was refused.
    virtual int post(const ImportForm& form) = 0;
};

// A program without mail writing: every import is refused with a notice.
class NoPoster : public MessagePoster {
  public:
    int post(const ImportForm& form) override;
};

}  // namespace zabu::server
