#include "ui/screens/import_poster.h"

namespace zabu::screens {

int ImportPoster::post(const server::ImportForm& in) {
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
    MailWriter writer(st_, hooks_);
    return writer.post(f);
}

}  // namespace zabu::screens
