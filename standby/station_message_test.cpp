#include "standby/station_message.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "standby/standby_fixture.h"

namespace zabu::standby {
namespace {

using testing::StandbyFixture;

// A heard line in the wire format, as the TNC's monitor shows it.
std::string heard(char kind, const char* code, const char* from, const char* to, unsigned seq,
                  const std::string& text = "") {
    std::string w = message_wire(kind, code, from, to, seq, text);
    return w.substr(1, w.size() - 2);  // without the empty line and the line end
}

TEST(SequenceNumbers, TwoCharactersOfTheAlphabet) {
    const std::string& a = sequence_alphabet();
    ASSERT_EQ(a.size(), 149u);
    EXPECT_EQ(a.substr(0, 3), "!#$");  // '"' is left out
    EXPECT_EQ(a.find_first_of("\"',.:;\\`"), std::string::npos);
    EXPECT_EQ(static_cast<unsigned char>(a[86]), 0xA1);
    EXPECT_EQ(static_cast<unsigned char>(a.back()), 0xDF);
    // clang-format off
    struct { unsigned n; const char* wire; } cases[] = {
        {0, "!!"}, {1, "!#"}, {150, "##"}, {22201, "!!"}, {22200, "\xDF\xDF"},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(sequence_encode(c.n), c.wire) << c.n;
        EXPECT_EQ(sequence_decode(c.wire), c.n % 22201) << c.n;
    }
    EXPECT_EQ(sequence_decode("\",\""), 0u);  // outside the alphabet counts 0
}

TEST(SequenceNumbers, WireFieldsArePaddedAndCut) {
    EXPECT_EQ(message_wire('P', "SE", "QQ0AAA", "QQ1ABC", 0, "hi"),
              "\n#ZABU-MSGPSEQQ0AAAQQ1ABC!!hi\n");
    EXPECT_EQ(message_wire('I', "SS", "JA1A", "PUBLIC", 150, ""), "\n#ZABU-MSGISSJA1A  PUBLIC##\n");
    EXPECT_EQ(message_wire('C', "PS", "QQ0AAAX", "PUBLICX", 1, ""),
              "\n#ZABU-MSGCPSQQ0AAAPUBLIC!#\n");
}

TEST(StationMessages, SendGoesToCommandModePortsInConverseModeWithTheNextNumber) {
    StandbyFixture h({link::kTncTnc2, link::kTncSerial, link::kTncKpc4});
    h.st.env.block().station_message_serial = 150;
    h.st.ports.set_echo(true);
    h.messages.station_message_send('P', "SE", "QQ1ABC", "hello");
    EXPECT_EQ(h.tnc(0).written,
              "\x03"
              "CONVERS\r\r#ZABU-MSGPSEQQ0AAAQQ1ABC##hello\r");
    EXPECT_EQ(h.tnc(1).written, "");
    EXPECT_EQ(h.sent(2).size(), 1u);
    EXPECT_EQ(h.st.env.block().station_message_serial, 151);
    EXPECT_TRUE(h.st.ports.echo());  // put back after sending

    h.st.config.async_msg_allport = 1;
    h.messages.station_message_send('C', "PS", "PUBLIC", "");
    EXPECT_EQ(h.sent(1), std::vector<std::string>{"#ZABU-MSGCPSQQ0AAAPUBLIC#$"});

    h.st.config.async_msg = 0;
    h.tnc(0).take();
    h.messages.station_message_send('C', "PS", "PUBLIC", "");
    EXPECT_EQ(h.tnc(0).written, "");
}

TEST(StationMessages, AFrameHeardTwiceIsActedOnOnce) {
    StandbyFixture h;
    std::string ping = heard('C', "PS", "QQ1ABC", "QQ0AAA", 7);
    EXPECT_EQ(h.messages.receive(ping), StationMessages::Heard::kStored);
    // Through a digipeater, from another sender in lower case, and again.
    EXPECT_EQ(h.messages.receive(heard('C', "PS", "qq1abc", "QQ0AAA", 7)),
              StationMessages::Heard::kDuplicate);
    EXPECT_EQ(h.messages.receive(heard('C', "PS", "QQ1ABC", "QQ0AAA", 8)),
              StationMessages::Heard::kStored);
    EXPECT_EQ(h.messages.receive(heard('C', "PS", "QQ2XYZ", "QQ0AAA", 7)),
              StationMessages::Heard::kStored);
    EXPECT_EQ(h.sent().size(), 3u);  // one UP per message acted on
    EXPECT_EQ(h.messages.newest_first().size(), 3u);
    EXPECT_EQ(h.messages.receive("#ZABU-MSGCPSQQ1ABC"), StationMessages::Heard::kIgnored);
}

TEST(StationMessages, DuplicateTestLooksBackOverTheRingOnly) {
    StandbyFixture h;
    h.messages.table_create(3);
    for (unsigned seq : {1u, 2u, 3u}) h.messages.receive(heard('I', "SS", "QQ1ABC", "PUBLIC", seq));
    // The entry to be overwritten (seq 1) is not searched: heard again, it is new.
    EXPECT_EQ(h.messages.receive(heard('I', "SS", "QQ1ABC", "PUBLIC", 1)),
              StationMessages::Heard::kStored);
    // A duplicate leaves the ring as it was.
    EXPECT_EQ(h.messages.receive(heard('I', "SS", "QQ1ABC", "PUBLIC", 3)),
              StationMessages::Heard::kDuplicate);
    std::vector<unsigned> seqs;
    for (const auto& m : h.messages.newest_first()) seqs.push_back(m.sequence);
    EXPECT_EQ(seqs, (std::vector<unsigned>{1, 3, 2}));
}

TEST(StationMessages, ChatToAnotherStationIsStoredAsMessageAndListedSo) {
    StandbyFixture h;
    h.messages.receive(heard('P', "SE", "QQ1ABC", "QQ2XYZ", 3, "secret words"));
    h.messages.receive(heard('P', "SE", "QQ1ABC", "PUBLIC", 4, "hello all"));
    auto table = h.messages.newest_first();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1].text, "[message]");
    EXPECT_EQ(table[0].text, "hello all");
    std::string list = h.messages.listing();
    EXPECT_EQ(list.find("secret"), std::string::npos);
    EXPECT_NE(list.find("97/01/06 00:00:00 QQ1ABC>QQ2XYZ(P:SE) [message]\n"), std::string::npos)
        << list;
    EXPECT_EQ(list.find(sj("\n-- 簡易チャット受信状況 --\n")), 0u);
    EXPECT_TRUE(h.sent().empty());  // neither is answered
    EXPECT_EQ(h.messages.line_text(), "hello all");
}

TEST(StationMessages, PresenceQueryToPublicIsAnsweredWithTheInformationText) {
    StandbyFixture h;
    std::string info = "QRV 430";
    h.st.env.block().information.fill('\0');
    std::copy(info.begin(), info.end(), h.st.env.block().information.begin());
    h.messages.receive(heard('C', "PS", "QQ1ABC", "PUBLIC", 1));
    h.messages.receive(heard('C', "PS", "QQ2XYZ", "QQ0AAA", 1));
    EXPECT_EQ(h.sent(), (std::vector<std::string>{"#ZABU-MSGCUPQQ0AAAQQ1ABC!!QRV 430",
                                                  "#ZABU-MSGCUPQQ0AAAQQ2XYZ!#"}));
}

TEST(StationMessages, EachKindToMeIsActedOn) {
    StandbyFixture h;
    h.messages.receive(heard('P', "SE", "QQ1ABC", "QQ0AAA", 1, "konnichiwa"));
    EXPECT_EQ(h.messages.line_text(), "konnichiwa");
    EXPECT_EQ(h.messages.line_sender(), "QQ1ABC");
    EXPECT_EQ(std::string(h.st.env.block().default_addressee.data()), "QQ1ABC");
    EXPECT_EQ(h.messages.chat_to, "QQ1ABC");
    EXPECT_EQ(h.doubles.times("tune").size(), 1u);
    EXPECT_TRUE(h.doubles.times("speak konnichiwa").empty());  // @SPEAK is off

    h.messages.receive(heard('C', "US", "QQ1ABC", "QQ0AAA", 2, "call me"));
    EXPECT_EQ(h.st.standby.urgent, "call me");
    h.messages.receive(heard('C', "AS", "QQ1ABC", "PUBLIC", 3, "qq6ngy"));
    h.messages.receive(heard('C', "AS", "QQ1ABC", "QQ0AAA", 4, "QQ9ZZZ"));
    EXPECT_EQ(h.sent(),
              (std::vector<std::string>{"#ZABU-MSGPREQQ0AAAQQ1ABC!!", "#ZABU-MSGCURQQ0AAAQQ1ABC!#",
                                        "#ZABU-MSGPSEQQ0AAAQQ1ABC!$QQ6NGY@QQ2BBS.JPN",
                                        "#ZABU-MSGPSEQQ0AAAQQ1ABC!%unknown QQ9ZZZ"}));

    h.messages.receive(heard('C', "UP", "QQ1ABC", "QQ0AAA", 5));
    h.messages.receive(heard('C', "UR", "QQ1ABC", "QQ0AAA", 6));
    h.messages.receive(heard('P', "RE", "QQ1ABC", "QQ0AAA", 7));
    h.messages.receive(heard('C', "ZZ", "QQ1ABC", "QQ0AAA", 8));
    h.messages.receive(heard('C', "UP", "QQ1ABC", "QQ2XYZ", 9));  // not to me: stored only
    ASSERT_EQ(h.sink.notices.size(), 4u);
    EXPECT_EQ(h.sink.notices[0].text, "QQ1ABC system up now");
    EXPECT_EQ(h.sink.notices[1].text, sj("緊急メッセージ受信確認(QQ1ABC)"));
    EXPECT_EQ(h.sink.notices[2].text, sj("メッセージの着信確認(QQ1ABC)"));
    EXPECT_EQ(h.sink.notices[3].text, sj("未定義のControlメッセージ(5A5A)を受信しました"));
    EXPECT_EQ(h.sent().size(), 4u);  // none of these is answered

    h.st.config.speak = 1;
    h.messages.receive(heard('P', "SE", "QQ1ABC", "QQ0AAA", 10, "yes"));
    EXPECT_EQ(h.doubles.times("speak yes").size(), 1u);
}

TEST(StationMessages, WithMessagesOffHeardOnesAreStillStored) {
    StandbyFixture h;
    h.st.config.async_msg = 0;
    EXPECT_EQ(h.messages.receive(heard('C', "PS", "QQ1ABC", "PUBLIC", 1)),
              StationMessages::Heard::kStored);
    EXPECT_TRUE(h.sent().empty());
}

}  // namespace
}  // namespace zabu::standby
