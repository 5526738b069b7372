// Messages to and from text files: the import of RFC 822-style files, the
// export with a header block, the list line, and the QSO log line.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"
#include "platform/file_system.h"
#include "server/commands.h"
#include "server/poster.h"
#include "ui/toolkit/toolkit.h"

namespace zabu::server {

class Transfer : public Transfers {
  public:
    // files holds the input, output and temporary files.
    Transfer(const config::Config& cfg, platform::FileSystem& files, ServerHost& host,
             MessagePoster& poster)
        : cfg_(cfg), files_(files), host_(host), poster_(poster) {}

    // Posts each message of input up to the first that lacks From, To or
    // Subject; the i-th may be forwarded from start + i x interval. -1 when
    // an import is already running or input cannot be opened.
    int message_import(const std::string& input, bool keep_headers,
                       std::uint32_t interval) override;
    int export_message(const store::IndexRecord& r, const std::string& input,
                       const std::string& output, bool keep_route, bool append) override;
    int list_out(const store::IndexRecord& r, const std::string& output, bool append) override;

    // "%sZABU.$$$" in @TEMP-DIR: the text of the message being imported.
    std::string temp_text_path() const;

  private:
    const config::Config& cfg_;
    platform::FileSystem& files_;
    ServerHost& host_;
    MessagePoster& poster_;
    bool importing_ = false;
};

// The extended menu's import: asks for the file and the forwarding interval
// (hours by default, "8H" offered) and imports with the files' own header
// lines kept. An empty file name imports nothing. The import's result.
int interactive_import(ui::Toolkit& tk, Transfers& transfers);

// The line HAMLOG reads from HAMLOG.K3, one per connection.
class QsoRecord {
  public:
    void open();
    // Empty texts leave a field as it is; a callsign sets the date and time
    // from now; an empty mode leaves the mode.
    void set(std::string_view callsign, std::string_view mode, std::string_view remark1,
             std::string_view remark2, std::int64_t now);
    std::string line() const;
    // Appends the line to path; fatal 72 when it cannot be opened.
    void write(platform::FileSystem& files, const std::string& path) const;

  private:
    std::array<char, 7> call_{};
    std::array<char, 4> second_{};
    std::array<char, 17> third_{};
    std::array<char, 10> mode_{};
    std::array<char, 23> fifth_{};
    std::array<char, 7> date_{};
    std::array<char, 6> time_{};
    std::array<char, 4> eighth_{}, ninth_{};
    std::array<char, 40> tenth_{};
    std::array<char, 40> remark1_{}, remark2_{};
};

}  // namespace zabu::server
