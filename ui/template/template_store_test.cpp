#include "ui/template/template_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/fs.h"
#include "store/testing/store_fixture.h"

namespace zabu::ui {
namespace {

TEST(TemplateStore, CountsFirstRecordAndBodyPathComeFromTheIndex) {
    zabu::testing::StoreFixture f;
    f.open();
    UserStation user;
    IndexStore answers(*f.index);
    {
        TemplateContext ctx = template_context(*f.index, answers, f.index->buffer(), user, 'C');
        EXPECT_EQ(template_expand(ctx, "<\\Q> $M/$A \\S"), "<> 0/0 C");  // empty index
    }
    f.env->block().next_message_number = 40;
    f.add();
    f.add();
    f.add();
    f.env->active_set(2, false);
    ASSERT_EQ(f.index->record_read(3), 0);

    TemplateContext ctx = template_context(*f.index, answers, f.index->buffer(), user, 'A');
    EXPECT_EQ(template_expand(ctx, "\\Q \\P $M/$A $N"), "40 42 3/2 43");
    EXPECT_EQ(f.index->buffer().message_number, 42);  // \Q left the shared record alone
    EXPECT_EQ(template_expand(ctx, "$B", kTitleTextMax), f.index->body_path(42));

    f.cfg.fdd = 1;
    std::string path = template_expand(ctx, "$B", kTitleTextMax);
    EXPECT_EQ(path, f.cfg.folder_dir + "0/42");
    EXPECT_TRUE(std::filesystem::is_directory(f.cfg.folder_dir + "0"));

    // $F: the free space of the message folder's drive.
    std::int64_t free = answers.free_bytes();
    std::int64_t asked = platform::disk_free(f.cfg.folder_dir);
    ASSERT_GT(asked, 0);
    EXPECT_LT(std::abs(free - asked), std::int64_t{64} << 20) << free << " " << asked;
}

}  // namespace
}  // namespace zabu::ui
