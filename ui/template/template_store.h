// A template context over the open message store: the station's
// configuration, clock and environment block come from the index, and the
// store answers $A, $M, $B and \Q.
#pragma once
#include "store/index.h"
#include "ui/template/template.h"

namespace zabu::ui {

// The answers of an open index: \Q reads index record 1 into a record of its
// own, so the shared record buffer stays as it is; $B builds the path as the
// index does (with @FDD it makes the hundreds directory); $F is the free
// space of the folder's drive.
class IndexStore : public TemplateStore {
  public:
    explicit IndexStore(store::Index& index) : index_(index) {}
    std::optional<std::uint16_t> first_message_number() override;
    std::string body_path(std::uint16_t message_number) override;
    std::int64_t free_bytes() override;

  private:
    store::Index& index_;
};

// The context for expanding against record, with $M and $A from the index
// and the store's answers from answers (the station's services).
TemplateContext template_context(store::Index& index, TemplateStore& answers,
                                 const store::IndexRecord& record, const UserStation& user,
                                 char port_letter);
// The context keeps references: a temporary record or user would dangle.
TemplateContext template_context(store::Index&, TemplateStore&, const store::IndexRecord&,
                                 UserStation&&, char) = delete;
TemplateContext template_context(store::Index&, TemplateStore&, store::IndexRecord&&,
                                 const UserStation&, char) = delete;

}  // namespace zabu::ui
