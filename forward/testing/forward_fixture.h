// A forwarding partner scripted line by line, and the store and services the
// dialogues run against, for the unit tests of the forwarding module.
#pragma once
#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/text.h"
#include "forward/distribution.h"
#include "forward/partner.h"
#include "forward/slots.h"
#include "forward/store_bids.h"
#include "platform/file.h"
#include "store/testing/store_fixture.h"

namespace zabu::forward::testing {

// Lines the partner sends, in order; a step can also be a time-out or the
// link going. When the script runs out, the link is gone.
class ScriptedLink : public PartnerLink {
  public:
    // One scripted event; the text is used only with kLine.
    struct Step {
        ReadStatus status;
        std::string line;
    };
    void line(std::string l) { steps.push_back({ReadStatus::kLine, std::move(l)}); }
    void timeout() { steps.push_back({ReadStatus::kTimeout, {}}); }
    void lost() { steps.push_back({ReadStatus::kLost, {}}); }

    void send(std::string_view text) override {
        if (!dropped) sent += text;
    }
    ReadStatus read_line(std::string& out, int) override {
        out.clear();
        if (on_read) on_read();
        if (dropped || steps.empty()) return ReadStatus::kLost;
        Step s = steps.front();
        steps.pop_front();
        out = s.line;
        if (s.status == ReadStatus::kLost) dropped = true;
        return s.status;
    }
    ReadStatus wait_data(int) override {
        if (dropped || steps.empty()) return ReadStatus::kLost;
        if (steps.front().status == ReadStatus::kTimeout) {
            steps.pop_front();
            return ReadStatus::kTimeout;
        }
        return steps.front().status;
    }
    // Reads lines up to one ending in '>'.
    PromptResult wait_prompt() override {
        for (;;) {
            std::string l;
            ReadStatus r = read_line(l, 180);
            if (r == ReadStatus::kFailed) return PromptResult::kFailed;
            if (r != ReadStatus::kLine) return PromptResult::kLost;
            if (!l.empty() && l.back() == '>') return PromptResult::kPrompt;
        }
    }
    void drop() override { dropped = true; }
    void pause() override { ++pauses; }
    Charset charset() override { return set; }

    Charset set = Charset::kSjis;
    std::function<void()> on_read;  // e.g. lets time pass
    std::deque<Step> steps;
    std::string sent;
    bool dropped = false;
    int pauses = 0;
};

// Gives the same answer to each question and notes the addressee, so a test can see which messages
// were asked about.
class Choice : public ReceiveChoice {
  public:
    bool receive_accept(const store::IndexRecord& r) override {
        asked.push_back(store::field_get(r.to));
        return accept;
    }
    bool accept = true;
    std::vector<std::string> asked;
};

// Takes the origin number of "R:... #:n" lines.
class RouteLines : public RouteLineParser {
  public:
    // Takes the digits after "#:", so "R:970106/1234Z @:QQ0AAA #:12" gives origin number 12. A
    // line without the mark is recorded but leaves the number as it was.
    void route_line_parse(store::IndexRecord& r, std::string_view line) override {
        lines.emplace_back(line);
        auto p = line.find("#:");
        if (p != std::string_view::npos)
            r.origin_number = static_cast<std::uint16_t>(parse_decimal(line.substr(p + 2)));
    }
    std::vector<std::string> lines;
};

class Texts : public MessageTexts {
  public:
    // The date and station are fixed, so the header varies only with the message number and can be
    // compared exactly.
    std::string route_header(const store::IndexRecord& r) override {
        return "R:970106/1234Z @:QQ0AAA #:" + std::to_string(r.message_number);
    }
    std::vector<std::string> mail_header(const store::IndexRecord&) override {
        return {"Posted by a mailbox user"};
    }
};

class Handoff : public ReceiveHandoff {
  public:
    void message_accepted(const store::IndexRecord& r) override {
        accepted.push_back(r.message_number);
    }
    void message_stored(const store::IndexRecord& r) override {
        stored.push_back(r.message_number);
    }
    std::vector<unsigned> accepted, stored;
};

class View : public ForwardView {
  public:
    void open(const std::string& t) override { shown.push_back("open:" + t); }
    void title(const std::string& t) override { titles.push_back(t); }
    void show(const std::string& t) override { shown.push_back(t); }
    void close() override {}
    // Compares whole texts, not parts, and does not look at titles, which are kept in their own
    // list.
    bool saw(const std::string& t) const {
        for (const auto& s : shown)
            if (s == t) return true;
        return false;
    }
    std::vector<std::string> shown, titles;
};

// The own station QQ0AAA with a store, the distribution "everything to HOME",
// and a partner HOME (QQ2BBS) on the line.
class ForwardFixture {
  public:
    ForwardFixture() { setup(); }
    // The store on the disk given.
    explicit ForwardFixture(platform::FileSystem& disk) : fx(disk) { setup(); }
    void setup() {
        // record dates and log times are local: the tests assume Japan
        ::setenv("TZ", "Asia/Tokyo", 1);
        ::tzset();
        fx.cfg.path = fx.dir.file("ZABU.CFG");
        fx.dir.write("ZABU.CFG",
                     "[distribution]\n"
                     "QQ0AAA * * *\n"
                     "* * * * HOME\n");
        fx.open();
        dist = std::make_unique<Distribution>(Distribution::load(fx.cfg.path));
        bids = std::make_unique<StoreBids>(*fx.bid);
        services = std::make_unique<ForwardServices>(
            ForwardServices{fx.cfg, *fx.index, fx.clock, *dist, swaps, friends, *bids, choice,
                            route_lines, texts, handoff, view});
        state.forward_id = "HOME";
        state.linked_station = "QQ2BBS";
        state.bbs_type = 4;
        state.bbs_name = "F6FBB";
    }
    // Stores a message of our own pending for HOME; returns its record number.
    unsigned pending(char type, const char* to, const char* bbs, const char* bid = "",
                     const char* body = "line one\r\nline two\r\n", const char* from = "QQ0AAA") {
        store::IndexRecord r;
        fx.index->record_new(r, fx.cfg.mycall);
        r.type = type;
        store::field_set(r.to, to);
        store::field_set(r.to_bbs, bbs);
        store::field_set(r.from, from);
        store::field_set(r.bid, bid);
        store::field_set(r.subject, std::string("subject of ") + to);
        r.forward_after = 0;
        platform::file_replace(fx.files, fx.index->body_path(r.message_number), body);
        r.size = static_cast<std::uint16_t>(std::string(body).size());
        slot_set(r, "HOME", store::kSlotToForward);
        r.status = store::kStatusWaiting;
        fx.index->record_append(r, {fx.no_distribution, false});
        return r.record_number;
    }
    // A personal message of our own pending for HOME with the subject given
    // and its body stored in set.
    unsigned pending_in(Charset set, const std::string& subject, const std::string& body) {
        const unsigned n = pending('P', "QQ1ABC", "QQ2BBS", "", body.c_str());
        store::IndexRecord r = record(n);
        store::field_set(r.subject, subject);
        store::record_charset_set(r, set);
        fx.index->record_write(n, r);
        return n;
    }
    store::IndexRecord record(unsigned n) {
        store::IndexRecord r;
        fx.index->record_read(n, r);
        return r;
    }
    std::string body(unsigned message_number) {
        return fx.dir.read(std::to_string(message_number));
    }

    zabu::testing::StoreFixture fx;
    SwapList swaps;
    NoFriendHomes friends;
    Choice choice;
    RouteLines route_lines;
    Texts texts;
    Handoff handoff;
    View view;
    std::unique_ptr<Distribution> dist;
    std::unique_ptr<StoreBids> bids;
    std::unique_ptr<ForwardServices> services;
    LinkState state;
    ScriptedLink link;
};

}  // namespace zabu::forward::testing
