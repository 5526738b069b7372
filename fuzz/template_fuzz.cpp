// The template expander over any text, with a record, station and clock
// of known values.
#include "fuzz/fuzz_support.h"
#include "ui/template/template_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zabu;
    fuzz::quiet();
    static ui::testing::TemplateFixture* fx = new ui::testing::TemplateFixture();
    std::string_view text = fuzz::text_of(data, size);
    ui::TemplateContext ctx = fx->context();
    ui::template_expand(ctx, text);
    ui::template_line(ui::template_expand(ctx, text, 80));
    return 0;
}
