// The import of messages from files posts each one as mail written here.
#include "server/poster.h"
#include "session/module.h"
#include "session/station.h"
#include "ui/screens/compose.h"

namespace zabu::screens {
namespace {

class ImportPoster : public session::ModuleState, public server::MessagePoster {
  public:
    explicit ImportPoster(session::Station& st) : st_(st) {}
    int post(const server::ImportForm& in) override {
        ComposeForm f;
        f.edit = in.edit;
        f.header = in.header;
        f.signature = in.signature;
        f.include = in.include;
        f.include_break = in.include_break;
        f.subject = in.subject;
        f.to = in.to;
        f.to_bbs = in.to_bbs;
        f.route = in.route;
        f.from = in.from;
        f.bid = in.bid;
        f.type = in.type;
        f.forward_after = in.forward_after;
        MailWriter writer(st_, station_post_hooks(st_));
        return writer.post(f);
    }

  private:
    session::Station& st_;
};

void install(session::Installer& in) { in.keep<ImportPoster>(in.station()); }

}  // namespace
}  // namespace zabu::screens

ZABU_SESSION_MODULE(import_poster, zabu::screens::install)
