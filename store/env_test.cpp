// ZABU.ENV: creation defaults, the format checks and the status report.
#include <gtest/gtest.h>

#include "common/text.h"
#include "frame/version.h"
#include "store/testing/store_fixture.h"

namespace zabu::store {
namespace {

using testing::StoreFixture;

int open_code(EnvFile& env) {
    try {
        env.env_open();
    } catch (const frame::FatalExit& e) {
        return e.code;
    }
    return 0;
}

TEST(Env, FreshStartCreatesTheDefaults) {
    StoreFixture f;
    f.clock.advance_s(100);
    EnvFile env(f.cfg, f.clock, f.files, f.no_probe);
    env.env_open();
    EXPECT_TRUE(env.created());
    EXPECT_NE(f.sink.startup_text.find(sj("\t環境保存ファイル(") + env.path()), std::string::npos);
    std::string bytes = f.dir.read("ZABU.ENV");
    ASSERT_EQ(bytes.size(), 995u);
    EXPECT_EQ(bytes.substr(0, 10), std::string("ZABUENV_9\0", 10));
    const EnvBlock& e = env.block();
    const std::uint32_t now = 852508900;
    EXPECT_EQ(e.next_message_number, 1);
    EXPECT_EQ(e.make_datadisk, 1);
    EXPECT_EQ(e.versionup_times, 1);
    EXPECT_EQ(e.revision, frame::kRevision);
    EXPECT_EQ(field_get(e.information), sj("ZABUバージョンアップしました!!"));
    EXPECT_EQ(e.format_version, 9);
    EXPECT_EQ(field_get(e.default_addressee), "PUBLIC");
    for (std::uint32_t t :
         {e.homebbs_last_access, e.first_startup, e.creation_time, e.last_write_bulletin,
          e.last_delete_zabu_idx, e.information_time, e.start_time})
        EXPECT_EQ(t, now);
    EXPECT_EQ(e.homebbs_access + e.download_message + e.download_list + e.extern_access +
                  e.startup_times + e.fwd_message + e.manual_select + e.forced_access_count +
                  e.write_mail + e.heapfree + e.clock_switch,
              0);
    EXPECT_EQ(e.total_running_time + e.download_size + e.download_time, 0u);

    env.block().startup_times = 5;
    env.env_write();
    EnvFile again(f.cfg, f.clock, f.files, f.no_probe);
    again.env_open();
    EXPECT_FALSE(again.created());
    EXPECT_EQ(again.block().startup_times, 5);
    EXPECT_FALSE(f.dir.exists("ZABU.ENV.tmp"));
}

TEST(Env, ForeignIdentifierIsFatal45AndKept) {
    StoreFixture f;
    EnvBlock e = env_defaults(1);
    field_set(e.environment_id, "ZABUENV_8");
    std::array<std::uint8_t, kEnvBlockSize> raw{};
    encode(e, raw);
    std::string bytes(raw.begin(), raw.end());
    f.dir.write("ZABU.ENV", bytes);
    EnvFile env(f.cfg, f.clock, f.files, f.no_probe);
    EXPECT_EQ(open_code(env), 45);
    EXPECT_EQ(f.dir.read("ZABU.ENV"), bytes);
}

TEST(Env, OtherFormatVersionIsDeletedThenRecreated) {
    StoreFixture f;
    EnvBlock e = env_defaults(1);
    e.format_version = 8;
    e.next_message_number = 500;
    std::array<std::uint8_t, kEnvBlockSize> raw{};
    encode(e, raw);
    f.dir.write("ZABU.ENV", std::string(raw.begin(), raw.end()));
    EnvFile env(f.cfg, f.clock, f.files, f.no_probe);
    EXPECT_EQ(open_code(env), 45);
    EXPECT_FALSE(f.dir.exists("ZABU.ENV"));
    EnvFile next(f.cfg, f.clock, f.files, f.no_probe);
    EXPECT_EQ(open_code(next), 0);
    EXPECT_TRUE(next.created());
    EXPECT_EQ(next.block().next_message_number, 1);
}

TEST(Env, MissingDirectoryIsFatal3) {
    StoreFixture f;
    f.cfg.system_dir = f.cfg.folder_dir + "nowhere/";
    EnvFile env(f.cfg, f.clock, f.files, f.no_probe);
    EXPECT_EQ(open_code(env), 3);
}

TEST(Env, StatusReportLines) {
    StoreFixture f;
    f.cfg.mycall_route = "#TOK.JPN";
    f.cfg.homebbs = "JA1KBB";
    f.cfg.homebbs_route = "#KAN.JPN";
    f.cfg.qth = "Tokyo";
    f.cfg.jcc = "1001";
    f.cfg.polling_mode = 1;
    f.cfg.polling_interval = 7200;
    f.cfg.polling_offset = 900;
    f.open();
    EnvBlock& e = f.env->block();
    e.download_size = 1000;
    e.download_time = 0;
    StatusExtras x;
    x.ports[0] = {true, 9600, false, true, "TNC2", ""};
    x.ports[2] = {true, 0, false, true, "AGW", "agw:127.0.0.1:8000"};
    x.current_port = 1;
    x.friends = 3;
    x.last_operation_time = 852508800;
    std::string out = f.dir.file("STATUS.TXT");
    ASSERT_EQ(f.env->status_report(out, "w", x), 0);
    const char* t = "Mon 06 Jan 1997 09:00 +0900";
    std::string want = string_printf(
        "Version: 9.17 \r\nRevision: 10235 \r\nMake: Jan  6 1997\r\n"
        "Callsign: QQ0AAA.#TOK.JPN\r\nHomeBBS: JA1KBB.#KAN.JPN\r\nQTH: Tokyo \r\nJCC: 1001\r\n"
        "MAILBOX: %s\r\nSYSTEM: %s\r\nEDITOR: MINI.EXE $ \r\nPAGER: MIEL.COM $ \r\n"
        "PRINT: PRT $ \r\nTERMINAL: DXTERM\r\n"
        "RS232C(Port A): [ON ]  9600bps SoftFlow:OFF HardFlow:ON  TNC:TNC2\r\n"
        "RS232C(Port B): [OFF]     0bps SoftFlow:OFF HardFlow:OFF TNC:\r\n"
        "RS232C(Port C): [ON ] agw:127.0.0.1:8000 SoftFlow:OFF HardFlow:ON  TNC:AGW\r\n"
        "Access-time: 120min. intervals(Offset:15min.)\r\n"
        "Current-port: B \r\nAuto-friend-server: OFF \r\nFriend: 3\r\n"
        "Last-Operation-time: %s\r\n"
        "Enviroment-ID: ZABUENV_9\r\nNext-message-number: 1 \r\n"
        "HOMEBBS-last-number: 0 \r\nHOMEBBS-last-access: %s\r\n"
        "HOMEBBS-access: 0 \r\nDownload-message: 0 \r\nDownload-list: 0\r\n"
        "First-startup: %s \r\nExtern-access: 0\r\n"
        "Make-DataDisk: 2 \r\nStartup-times: 0 \r\nFWD-message: 0 \r\nManual-select: 0\r\n"
        "Download size: 1000bytes time:0sec. average: 0bytes/sec\r\n"
        "Last-write-bulletin: %s\r\nLast-delete-zabu.idx: %s\r\nVersionup-times: 1\r\n"
        "Information: %s\r\nInformation-time: %s\r\nWrite-mail: 0\r\nheapfree: OFF\r\n"
        "Now: %s\r\n",
        f.cfg.folder_dir.c_str(), f.cfg.system_dir.c_str(), t, t, t, t, t,
        sjc("ZABUバージョンアップしました!!"), t, t);
    EXPECT_EQ(f.dir.read("STATUS.TXT"), want);

    e.download_time = 7;
    ASSERT_EQ(f.env->status_report(out, "w", x), 0);
    EXPECT_NE(f.dir.read("STATUS.TXT").find("time:7sec. average: 142bytes/sec\r\n"),
              std::string::npos);
    EXPECT_EQ(f.env->status_report(f.cfg.folder_dir + "no/such/dir", "w", x), -1);
    EXPECT_TRUE(f.sink.noticed(" ファイル("));
}

TEST(Env, PollingForms) {
    struct Case {
        int mode;
        const char* line;
    };
    const Case cases[] = {{0, "Access-time: Every 60min.\r\n"},
                          {2, "Access-time: After 60min. \r\n"}};
    for (const auto& c : cases) {
        StoreFixture f;
        f.cfg.polling_mode = c.mode;
        f.open();
        ASSERT_EQ(f.env->status_report(f.dir.file("S"), "w", {}), 0);
        EXPECT_NE(f.dir.read("S").find(c.line), std::string::npos) << c.mode;
    }
}

}  // namespace
}  // namespace zabu::store
