// The import of messages from files posts each one as mail written here.
#pragma once
#include "server/poster.h"
#include "ui/screens/compose.h"

namespace zabu::screens {

class ImportPoster : public server::MessagePoster {
  public:
    ImportPoster(session::Station& st, PostHooks& hooks) : st_(st), hooks_(hooks) {}
    int post(const server::ImportForm& in) override;

  private:
    session::Station& st_;
    PostHooks& hooks_;
};

}  // namespace zabu::screens
