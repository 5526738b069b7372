// A station, a record, an environment block and a clock with known values for
// the template tests. Times are JST (the tests run with TZ=Asia/Tokyo).
#pragma once
#include <cstdint>

#include "platform/fake/fake_clock.h"
#include "store/text_field.h"
#include "ui/template/template.h"
#include "ui/template/testing/fake_store.h"

namespace zabu::ui::testing {

constexpr std::int64_t kNow = 802353849;          // Mon 1995-06-05 21:04:09
constexpr std::uint32_t kPosted = 825707106;      // Sat 1996-03-02 04:05:06
constexpr std::uint32_t kReceived = 883580398;    // Wed 1997-12-31 23:59:58
constexpr std::uint32_t kLastAccess = 848463255;  // Wed 1996-11-20 13:14:15
constexpr std::int64_t kUserBefore = 836472600;   // Thu 1996-07-04 18:30:00
constexpr std::uint32_t kInfoTime = 852509287;    // Mon 1997-01-06 09:08:07

struct TemplateFixture {
    config::Config cfg;
    store::IndexRecord record;
    store::EnvBlock env;
    platform::FakeClock clock{kNow};
    UserStation user;
    FakeTemplateStore answers;  // \Q 5, $B under "mail/", $F 2000000 bytes

    TemplateFixture() {
        cfg.mycall = "QQ0AAA";
        cfg.mycall_route = "FKOK.JPN";
        cfg.homebbs = "QQ1BBS";
        cfg.homebbs_route = "TKY.JPN";
        cfg.jcc = "4010";
        cfg.qth = "Fukuoka";
        cfg.qra = "Taro";
        cfg.jqra = "PM53";
        cfg.folder_dir = "mail/";

        record.record_number = 12;
        record.reserved_word = 3;
        record.message_number = 1234;
        record.size = 567;
        store::field_set(record.to, "ALL");
        record.type = 'B';
        store::field_set(record.from, "QQ3DDD");
        record.status = 0x80 | 0x08 | 0x01;
        store::field_set(record.to_bbs, "QQ4EEE");
        store::field_set(record.route, "KNT.JPN");
        record.receive_date = kReceived;
        record.post_date = kPosted;
        store::field_set(record.from_bbs, "QQ5FF");
        store::field_set(record.subject, "Meeting notes");
        record.origin_number = 88;
        store::field_set(record.bid, "88_QQ5FF");
        store::field_set(record.date_text, "1231/2359");

        env.next_message_number = 1235;
        env.homebbs_last_number = 70000;
        env.homebbs_last_access = kLastAccess;
        env.write_mail = 42;
        env.information_time = kInfoTime;
        store::field_set(env.information, "Hello");

        user.callsign = "QQ6GGG";
        user.previous_access = kUserBefore;
        user.access_count = 7;
        user.record_access_count = 7;
    }

    TemplateContext context() { return context(answers); }
    TemplateContext context(TemplateStore& store) {
        TemplateContext ctx{
            .cfg = cfg, .record = record, .env = env, .clock = clock, .user = user, .store = store};
        ctx.port_letter = 'B';
        ctx.record_count = 345;
        ctx.active_count = 17;
        return ctx;
    }
    std::string expand(std::string_view text, std::size_t max_text = kLineTextMax) {
        return template_expand(context(), text, max_text);
    }
};

}  // namespace zabu::ui::testing
