#include "ui/template/template_store.h"

#include "store/folder_space.h"

namespace zabu::ui {

std::optional<std::uint16_t> IndexStore::first_message_number() {
    store::IndexRecord first;
    if (index_.record_read(1, first) != 0) return std::nullopt;
    return first.message_number;
}

std::string IndexStore::body_path(std::uint16_t number) { return index_.body_path(number); }

std::int64_t IndexStore::free_bytes() { return store::folder_free_bytes(index_.cfg()); }

TemplateContext template_context(store::Index& index, TemplateStore& answers,
                                 const store::IndexRecord& record, const UserStation& user,
                                 char port_letter) {
    TemplateContext ctx{.cfg = index.cfg(),
                        .record = record,
                        .env = index.env().block(),
                        .clock = index.clock(),
                        .user = user,
                        .store = answers};
    ctx.port_letter = port_letter;
    ctx.record_count = index.count();
    ctx.active_count = index.env().active_count(index.count());
    return ctx;
}

}  // namespace zabu::ui
