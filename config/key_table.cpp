#include "config/key_table.h"

#include "common/text.h"
#include "config/values.h"

namespace zabu::config {

namespace {

// The member a row binds, taken from the configuration at hand.
using MemberOf = void* (*)(Config& c);
template <auto M>
void* member(Config& c) {
    return &(c.*M);
}

struct KeyBinding {
    const char* name;
    ValueType type;
    MemberOf target;
};

using T = ValueType;
// clang-format off
constexpr KeyBinding kKeys[] = {
    {"@PMB-TITLE", T::kLines, member<&Config::pmb_title>},
    {"@PMB-END-TITLE", T::kLines, member<&Config::pmb_end_title>},
    {"@PMB-LIST-HEADER", T::kText, member<&Config::pmb_list_header>},
    {"@PMB-LIST-FORMAT", T::kText, member<&Config::pmb_list_format>},
    {"@PMB-PROMPT", T::kText, member<&Config::pmb_prompt>},
    {"@REJECT-NEWUSER", T::kYesNo, member<&Config::reject_newuser>},
    {"@HOMEBBS-RENUMBER", T::kLongNumber, member<&Config::homebbs_renumber>},
    {"@PMB-MAIL-HEADER", T::kLines, member<&Config::pmb_mail_header>},
    {"@MAIL-HEADER", T::kLines, member<&Config::mail_header>},
    {"@MAIL-SIGNATURE", T::kLines, member<&Config::mail_signature>},
    {"@TERMINAL-PATH", T::kText, member<&Config::terminal_path>},
    {"@FOLDER-DIR", T::kText, member<&Config::folder_dir>},
    {"@PAGER-PATH", T::kText, member<&Config::pager_path>},
    {"@EDITOR-PATH", T::kText, member<&Config::editor_path>},
    {"@PRINT-PATH", T::kText, member<&Config::print_path>},
    {"@FRIEND-PATH", T::kText, member<&Config::friend_path>},
    {"@AUXOUT-PATH", T::kText, member<&Config::auxout_path>},
    {"@SYSTEM-DIR", T::kText, member<&Config::system_dir>},
    {"@TEMP-DIR", T::kText, member<&Config::temp_dir>},
    {"@TNC-START-PATH", T::kText, member<&Config::tnc_start_path>},
    {"@TNC-END-PATH", T::kText, member<&Config::tnc_end_path>},
    {"@FILE-SERVER", T::kYesNo, member<&Config::file_server>},
    {"@FILE-SERVER-LISTFORMAT", T::kText, member<&Config::file_server_listformat>},
    {"@FILE-SERVER-DISP-RETURN-CODE", T::kYesNo, member<&Config::file_server_disp_return_code>},
    {"@FILE-FWD-DIR", T::kText, member<&Config::file_fwd_dir>},
    {"@SCREEN-SAVER-INTERVAL", T::kSecondSpan, member<&Config::screen_saver_interval>},
    {"@SCREEN-SAVER-ICON-INTERVAL", T::kSecondSpan, member<&Config::screen_saver_icon_interval>},
    {"@FWD-ROUTEHEADER", T::kYesNo, member<&Config::fwd_routeheader>},
    {"@LIST-COMMAND", T::kText, member<&Config::list_command>},
    {"@LIST-MODE", T::kYesNo, member<&Config::list_mode>},
    {"@DL-ROUTEHEADER", T::kYesNo, member<&Config::dl_routeheader>},
    {"@KILL-AFTER-DL-MYMAIL", T::kYesNo, member<&Config::kill_after_dl_mymail>},
    {"@HOMEBBS-PROMPT", T::kLines, member<&Config::homebbs_prompt>},
    {"@MSGLIST-RESET", T::kNumber, member<&Config::msglist_reset>},
    {"@ZABU-PROTOCOL-VERSION", T::kNumber, member<&Config::zabu_protocol_version>},
    {"@DOWNLOAD-LIMIT-TIME", T::kSpans24, member<&Config::download_limit_time>},
    {"@JCC", T::kText, member<&Config::jcc>},
    {"@JCG", T::kText, member<&Config::jcc>},
    {"@QTH", T::kText, member<&Config::qth>},
    {"@QRA", T::kText, member<&Config::qra>},
    {"@JQRA", T::kText, member<&Config::jqra>},
    {"@PMB-CONOK", T::kYesNo, member<&Config::pmb_conok>},
    {"@DL-MAX-SIZE", T::kNumber, member<&Config::dl_max_size>},
    {"@SECOND-CHECK", T::kYesNo, member<&Config::second_check>},
    {"@BM2", T::kYesNo, member<&Config::bm2>},
    {"@BM", T::kYesNo, member<&Config::bm>},
    {"@BTIME", T::kYesNo, member<&Config::btime>},
    {"@FDD", T::kYesNo, member<&Config::fdd>},
    {"@POST-MSG", T::kYesNo, member<&Config::post_msg>},
    {"@RES-MAILFOR", T::kYesNo, member<&Config::res_mailfor>},
    {"@KILL-AFTER-FWD", T::kYesNo, member<&Config::kill_after_fwd>},
    {"@BEEP-TONE", T::kNumber, member<&Config::beep_tone>},
    {"@REC-DML", T::kYesNo, member<&Config::rec_dml>},
    {"@REC-NML", T::kYesNo, member<&Config::rec_nml>},
    {"@REC-BML", T::kYesNo, member<&Config::rec_bml>},
    {"@SEND-SYSTEMID", T::kYesNo, member<&Config::send_systemid>},
    {"@HOLD-MODE", T::kNumber, member<&Config::hold_mode>},
    {"@MY-ROUTEHEADER", T::kText, member<&Config::my_routeheader>},
    {"@REMOTE-SYSOP-PASSWD", T::kText, member<&Config::remote_sysop_passwd>},
    {"@RCV-CHOICE", T::kYesNo, member<&Config::rcv_choice>},
    {"@BBS-BYE-CMD", T::kYesNo, member<&Config::bbs_bye_cmd>},
    {"@EXPIRE", T::kYesNo, member<&Config::expire>},
    {"@EXPIRE-INTERVAL", T::kDaySpan, member<&Config::expire_interval>},
    {"@EXPIRE-LOGFILE", T::kYesNo, member<&Config::expire_logfile>},
    {"@LOG-MODE", T::kNumber, member<&Config::log_mode>},
    {"@FRIEND-SERVER", T::kYesNo, member<&Config::friend_server>},
    {"@FRIEND-SERVER-SORT", T::kYesNo, member<&Config::friend_server_sort>},
    {"@EXT-CHAT-TERM", T::kYesNo, member<&Config::ext_chat_term>},
    {"@PAGER-BOTTOM", T::kText, member<&Config::pager_bottom>},
    {"@FEPCTRL", T::kSwitch, member<&Config::fepctrl>},
    {"@OLD-DAY-BULL", T::kDaySpan, member<&Config::old_day_bull>},
    {"@OLD-DAY-PMAIL", T::kDaySpan, member<&Config::old_day_pmail>},
    {"@OLD-DAY-BID", T::kDaySpan, member<&Config::old_day_bid>},
    {"@YESNO-USER-STRINGS", T::kText, member<&Config::yesno_user_strings>},
    {"@TERMINAL-TIMEOUT", T::kSecondSpan, member<&Config::terminal_timeout>},
    {"@COMMANDMODE-TIMEOUT", T::kSecondSpan, member<&Config::commandmode_timeout>},
    {"@COLOR-VL-ACTIVE", T::kColor, member<&Config::color_vl_active>},
    {"@COLOR-VL-SLEEP", T::kColor, member<&Config::color_vl_sleep>},
    {"@COLOR-VL-FRAME-ACTIVE", T::kColor, member<&Config::color_vl_frame_active>},
    {"@COLOR-VL-FRAME-ALL", T::kColor, member<&Config::color_vl_frame_all>},
    {"@COLOR-XF-FRAME", T::kColor, member<&Config::color_xf_frame>},
    {"@COLOR-XF-NORMAL", T::kColor, member<&Config::color_xf_normal>},
    {"@COLOR-XF-SELECT", T::kColor, member<&Config::color_xf_select>},
    {"@COLOR-XF-PRIORITY", T::kColor, member<&Config::color_xf_priority>},
    {"@COLOR-XF-RESERVATION", T::kColor, member<&Config::color_xf_reservation>},
    {"@COLOR-PAGER-FRAME", T::kColor, member<&Config::color_pager_frame>},
    {"@COLOR-PAGER-TEXT", T::kColor, member<&Config::color_pager_text>},
    {"@AUTHOR-MODE", T::kYesNo, member<&Config::author_mode>},
    {"@ENTRYCMD-LOGFILE", T::kText, member<&Config::entrycmd_logfile>},
    {"@SECURITY", T::kYesNo, member<&Config::security>},
    {"@PAGER-FAST", T::kYesNo, member<&Config::pager_fast>},
    {"@ASYNC-MSG", T::kYesNo, member<&Config::async_msg>},
    {"@ASYNC-MSG-TABLE-SIZE", T::kNumber, member<&Config::async_msg_table_size>},
    {"@ASYNC-MSG-ALLPORT", T::kYesNo, member<&Config::async_msg_allport>},
    {"@ASYNC-MSG-ALWAYS", T::kYesNo, member<&Config::async_msg_always>},
    {"@ASYNC-MSG-MB-STATUS", T::kYesNo, member<&Config::async_msg_mb_status>},
    {"@ASYNC-MSG-ACC-STATUS", T::kYesNo, member<&Config::async_msg_acc_status>},
    {"@ASYNC-MSG-SYS-STATUS", T::kYesNo, member<&Config::async_msg_sys_status>},
    {"@ASYNC-MSG-RCV-SOUND", T::kText, member<&Config::async_msg_rcv_sound>},
    {"@ASYNC-MSG-SPEAK", T::kYesNo, member<&Config::async_msg_speak>},
    {"@FRIEND-LIST-MAX", T::kNumber, member<&Config::friend_list_max>},
    {"@TIMEZONE", T::kText, member<&Config::timezone>},
    {"@DISP-FREESIZE", T::kText, member<&Config::disp_freesize>},
    {"@FWD-PROTOCOL-I", T::kYesNo, member<&Config::fwd_protocol_i>},
    {"@FBB-PROTOCOL", T::kYesNo, member<&Config::fbb_protocol>},
    {"@SPEAK-CMD", T::kText, member<&Config::speak_cmd>},
    {"@SPEAK", T::kYesNo, member<&Config::speak>},
    {"@HAMLOG", T::kYesNo, member<&Config::hamlog>},
    {"@UPLOAD-LIMIT-TIME", T::kSecondSpan, member<&Config::upload_limit_time>},
    {"@ALLOW-FIELD-CHAR", T::kText, member<&Config::allow_field_char>},
    {"@REPLY-SUBJECT-WITH-NUMBER", T::kYesNo, member<&Config::reply_subject_with_number>},
};
// clang-format on

}  // namespace

std::vector<KeyRow> key_table(Config& c) {
    std::vector<KeyRow> rows;
    rows.reserve(std::size(kKeys));
    for (const KeyBinding& k : kKeys) rows.push_back({k.name, k.type, k.target(c)});
    return rows;
}

namespace {

void store(const KeyRow& row, std::string_view value) {
    switch (row.type) {
        case ValueType::kText:
            *static_cast<std::string*>(row.target) = std::string(value);
            break;
        case ValueType::kNumber:
        case ValueType::kLongNumber:
            if (row.type == ValueType::kNumber)
                *static_cast<std::uint16_t*>(row.target) =
                    static_cast<std::uint16_t>(parse_decimal(value));
            else
                *static_cast<std::uint32_t*>(row.target) =
                    static_cast<std::uint32_t>(parse_decimal(value));
            break;
        case ValueType::kLines:
            static_cast<Lines*>(row.target)->emplace_back(value);
            break;
        case ValueType::kDaySpan:
            *static_cast<std::uint32_t*>(row.target) = time_value(value, kDay);
            break;
        case ValueType::kSecondSpan:
            *static_cast<std::uint32_t*>(row.target) = time_value(value, kSecond);
            break;
        case ValueType::kSpans24: {
            // Up to 24 values, separated like the set-up utility writes them.
            auto& spans = *static_cast<Spans24*>(row.target);
            spans.fill(0);
            auto words = split_words(value, ", \t");
            for (std::size_t i = 0; i < words.size() && i < spans.size(); ++i)
                spans[i] = time_value(words[i], kMinute);
            break;
        }
        case ValueType::kSwitch:
            *static_cast<std::uint16_t*>(row.target) = switch_value(value);
            break;
        case ValueType::kColor:
            *static_cast<std::uint16_t*>(row.target) = color_value(value);
            break;
        case ValueType::kYesNo:
            *static_cast<std::uint16_t*>(row.target) = yesno_value(value);
            break;
        case ValueType::kInt:
            *static_cast<int*>(row.target) = static_cast<std::uint16_t>(parse_decimal(value));
            break;
        case ValueType::kUnsigned:
            *static_cast<unsigned*>(row.target) = static_cast<std::uint16_t>(parse_decimal(value));
            break;
        case ValueType::kLineRest:
        case ValueType::kRead:
            break;  // taken before
    }
}

// Device names hold colons and blanks: such a value is the rest of the line.
std::string line_rest(std::string_view line) {
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return "";
    std::string_view v = line.substr(eq + 1);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r'))
        v.remove_suffix(1);
    return std::string(v);
}

}  // namespace

int key_table_apply(Config& cfg, std::string_view line) {
    auto rows = key_table(cfg);
    return key_rows_apply(rows, line, KeyForm::kRest);
}

int key_rows_apply(std::span<const KeyRow> rows, std::string_view line, KeyForm form) {
    std::string_view key;
    std::string_view value;
    std::vector<std::string> words;
    bool has_value = true;
    if (form == KeyForm::kWords) {
        words = split_words(line, " \t:,=\r\n");
        if (words.empty()) return -1;
        key = words[0];
        has_value = words.size() > 1;
        if (has_value) value = words[1];
    } else {
        std::size_t start = 0;
        while (start < line.size() &&
               (line[start] == '=' || line[start] == ' ' || line[start] == '\t'))
            ++start;
        std::size_t end = line.find_first_of("= \t", start);
        if (end == start || start >= line.size()) return -1;
        key = line.substr(start, end == std::string_view::npos ? end : end - start);
        value = end == std::string_view::npos ? std::string_view{} : line.substr(end + 1);
    }
    for (const auto& row : rows) {
        if (!ascii_iequal(key, row.name)) continue;
        if (row.type == ValueType::kLineRest)
            *static_cast<std::string*>(row.target) = line_rest(line);
        else if (row.type == ValueType::kRead)
            row.read(value, row.target);
        else if (!has_value && row.type == ValueType::kColor)
            *static_cast<std::uint16_t*>(row.target) = 0;  // no name to look up
        else
            store(row, value);
        return 0;
    }
    return -1;
}

}  // namespace zabu::config
