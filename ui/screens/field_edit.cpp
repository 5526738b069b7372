// Editing the address fields of one index record in place.
#include <array>

#include "common/colors.h"
#include "common/sjis.h"
#include "common/text.h"
#include "frame/report.h"
#include "session/station.h"
#include "store/text_field.h"
#include "ui/screens/reading.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::screens {

namespace {

ui::Field field(int label_col, int row, const char* label, int value_col, int value_row,
                std::string value, int len, unsigned type, std::array<int, 4> moves) {
    ui::Field f;
    f.label_col = label_col;
    f.label_row = row;
    f.label = label;
    f.value_col = value_col;
    f.value_row = value_row;
    f.value = width_cut(value, static_cast<std::size_t>(len));
    f.max_len = len;
    f.type = type;
    f.up = moves[0];
    f.down = moves[1];
    f.left = moves[2];
    f.right = moves[3];
    return f;
}

}  // namespace

void record_edit(session::Station& st, unsigned record_number) {
    store::Index& index = st.index;
    store::IndexRecord r;
    if (record_number == 0 || index.record_read(record_number, r) != 0) {
        frame::notice(kRed, 50, sjc("レコード(%u)は存在しません"), record_number);
        return;
    }
    using store::field_get;
    constexpr unsigned kEmpty = ui::kTypeEmptyOk;
    const unsigned call = ui::kClassCall | ui::kTypeUpper | kEmpty;
    // The subject gets a row of its own: 80 characters fill the screen.
    std::array<ui::Field, 7> f = {
        field(0, 0, "To:S", 4, 0, std::string(1, r.type ? r.type : ' '), 1,
              ui::kClassLetter | ui::kTypeUpper, {6, 4, 0, 1}),
        field(5, 0, "", 6, 0, field_get(r.to), 6, call, {6, 4, 0, 2}),
        field(12, 0, "@", 13, 0, field_get(r.to_bbs), 6, call, {6, 5, 1, 3}),
        field(19, 0, ".", 20, 0, field_get(r.route), 31, ui::kClassRoute | ui::kTypeUpper | kEmpty,
              {6, 5, 2, 3}),
        field(0, 1, "From:", 6, 1, field_get(r.from), 6, call, {0, 6, 4, 5}),
        field(14, 1, "Bulletin-ID:", 26, 1, field_get(r.bid), 13, ui::kClassBid | kEmpty,
              {2, 6, 4, 5}),
        field(0, 2, "Subject:", 0, 3, field_get(r.subject), 80, ui::kTypePrompt, {4, 0, 6, 6}),
    };
    if (ui::form_edit(st.toolkit, 0, 9, 79, 3, sj("フィールド編集"), "", kCyan, kWhite, f, 0) !=
        0) {
        frame::notice(kPurple, 50, "%s", sjc("中止します"));
        return;
    }
    r.type = f[0].value.empty() ? r.type : f[0].value[0];
    store::field_set(r.to, f[1].value);
    store::field_set(r.to_bbs, f[2].value);
    store::field_set(r.route, f[3].value);
    store::field_set(r.from, f[4].value);
    store::field_set(r.bid, f[5].value);
    store::field_set(r.subject, f[6].value);
    index.record_write(record_number, r);
    index.index_sync();
    if (index.buffer().record_number == record_number) index.buffer() = r;
    frame::notice(kCyan, 50, sjc("レコード(%u)を変更しました"), record_number);
}

}  // namespace zabu::screens
