// Stand-ins for the reading tools not yet built: each says so and changes
// nothing. A tool's own file replaces its entry here (delete it then).
#include "session/station.h"
#include "ui/screens/reading.h"

namespace zabu::screens {
namespace {
void not_built(session::Station& st, const char* what) {
    st.toolkit.notice_show(193, 100, std::string(what) + " is not built yet");
}
}  // namespace

int page(session::Station& st, ListServices&, const std::string&, store::IndexRecord&) {
    not_built(st, "The pager");
    return -1;
}
void browse_references(session::Station& st, ListServices&, store::IndexRecord&) {
    not_built(st, "The reference browser");
}
void list_search(session::Station& st, ListCursor&, int, bool) { not_built(st, "The list search"); }
int field_search(session::Station& st) {
    not_built(st, "The field search");
    return -1;
}
int hold_list_review(session::Station& st) {
    not_built(st, "The hold-list review");
    return 0;
}
void record_edit(session::Station& st, unsigned) { not_built(st, "The field editor"); }

}  // namespace zabu::screens
