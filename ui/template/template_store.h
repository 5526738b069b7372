// A template context over the open message store: the station's
// configuration, clock and environment block come from the index, and the
// store answers $A, $M, $B and \Q.
#pragma once
#include "store/index.h"
#include "ui/template/template.h"

namespace zabu::ui {

// The context for expanding against record. \Q reads index record 1 into a
// record of its own, so the shared record buffer stays as it is; $B builds
// the path as the index does (with @FDD it makes the hundreds directory).
TemplateContext template_context(store::Index& index, const store::IndexRecord& record,
                                 const UserStation& user, char port_letter);

}  // namespace zabu::ui
