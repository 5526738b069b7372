#include "ui/template/template_store.h"

namespace zabu::ui {

TemplateContext template_context(store::Index& index, const store::IndexRecord& record,
                                 const UserStation& user, char port_letter) {
    TemplateContext ctx{.cfg = index.cfg(),
                        .record = record,
                        .env = index.env().block(),
                        .clock = index.clock(),
                        .user = user};
    ctx.port_letter = port_letter;
    ctx.record_count = index.count();
    ctx.active_count = index.env().active_count(index.count());
    ctx.first_message_number = [&index]() -> std::optional<std::uint16_t> {
        store::IndexRecord first;
        if (index.record_read(1, first) != 0) return std::nullopt;
        return first.message_number;
    };
    ctx.body_path = [&index](std::uint16_t number) { return index.body_path(number); };
    return ctx;
}

}  // namespace zabu::ui
