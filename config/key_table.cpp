#include "config/key_table.h"

#include "common/text.h"
#include "config/values.h"

namespace zabu::config {

std::vector<KeyRow> key_table(Config& c) {
    using T = ValueType;
    // clang-format off
    return {
        {"@PMB-TITLE", T::kLines, &c.pmb_title},
        {"@PMB-END-TITLE", T::kLines, &c.pmb_end_title},
        {"@PMB-LIST-HEADER", T::kText, &c.pmb_list_header},
        {"@PMB-LIST-FORMAT", T::kText, &c.pmb_list_format},
        {"@PMB-PROMPT", T::kText, &c.pmb_prompt},
        {"@REJECT-NEWUSER", T::kYesNo, &c.reject_newuser},
        {"@HOMEBBS-RENUMBER", T::kLongNumber, &c.homebbs_renumber},
        {"@PMB-MAIL-HEADER", T::kLines, &c.pmb_mail_header},
        {"@MAIL-HEADER", T::kLines, &c.mail_header},
        {"@MAIL-SIGNATURE", T::kLines, &c.mail_signature},
        {"@TERMINAL-PATH", T::kText, &c.terminal_path},
        {"@FOLDER-DIR", T::kText, &c.folder_dir},
        {"@PAGER-PATH", T::kText, &c.pager_path},
        {"@EDITOR-PATH", T::kText, &c.editor_path},
        {"@PRINT-PATH", T::kText, &c.print_path},
        {"@FRIEND-PATH", T::kText, &c.friend_path},
        {"@AUXOUT-PATH", T::kText, &c.auxout_path},
        {"@SYSTEM-DIR", T::kText, &c.system_dir},
        {"@TEMP-DIR", T::kText, &c.temp_dir},
        {"@TNC-START-PATH", T::kText, &c.tnc_start_path},
        {"@TNC-END-PATH", T::kText, &c.tnc_end_path},
        {"@FILE-SERVER", T::kYesNo, &c.file_server},
        {"@FILE-SERVER-LISTFORMAT", T::kText, &c.file_server_listformat},
        {"@FILE-SERVER-DISP-RETURN-CODE", T::kYesNo, &c.file_server_disp_return_code},
        {"@FILE-FWD-DIR", T::kText, &c.file_fwd_dir},
        {"@SCREEN-SAVER-INTERVAL", T::kSecondSpan, &c.screen_saver_interval},
        {"@SCREEN-SAVER-ICON-INTERVAL", T::kSecondSpan, &c.screen_saver_icon_interval},
        {"@FWD-ROUTEHEADER", T::kYesNo, &c.fwd_routeheader},
        {"@LIST-COMMAND", T::kText, &c.list_command},
        {"@LIST-MODE", T::kYesNo, &c.list_mode},
        {"@DL-ROUTEHEADER", T::kYesNo, &c.dl_routeheader},
        {"@KILL-AFTER-DL-MYMAIL", T::kYesNo, &c.kill_after_dl_mymail},
        {"@HOMEBBS-PROMPT", T::kLines, &c.homebbs_prompt},
        {"@MSGLIST-RESET", T::kNumber, &c.msglist_reset},
        {"@ZABU-PROTOCOL-VERSION", T::kNumber, &c.zabu_protocol_version},
        {"@DOWNLOAD-LIMIT-TIME", T::kSpans24, &c.download_limit_time},
        {"@JCC", T::kText, &c.jcc},
        {"@JCG", T::kText, &c.jcc},
        {"@QTH", T::kText, &c.qth},
        {"@QRA", T::kText, &c.qra},
        {"@JQRA", T::kText, &c.jqra},
        {"@PMB-CONOK", T::kYesNo, &c.pmb_conok},
        {"@DL-MAX-SIZE", T::kNumber, &c.dl_max_size},
        {"@SECOND-CHECK", T::kYesNo, &c.second_check},
        {"@BM2", T::kYesNo, &c.bm2},
        {"@BM", T::kYesNo, &c.bm},
        {"@BTIME", T::kYesNo, &c.btime},
        {"@FDD", T::kYesNo, &c.fdd},
        {"@POST-MSG", T::kYesNo, &c.post_msg},
        {"@RES-MAILFOR", T::kYesNo, &c.res_mailfor},
        {"@KILL-AFTER-FWD", T::kYesNo, &c.kill_after_fwd},
        {"@BEEP-TONE", T::kNumber, &c.beep_tone},
        {"@REC-DML", T::kYesNo, &c.rec_dml},
        {"@REC-NML", T::kYesNo, &c.rec_nml},
        {"@REC-BML", T::kYesNo, &c.rec_bml},
        {"@SEND-SYSTEMID", T::kYesNo, &c.send_systemid},
        {"@HOLD-MODE", T::kNumber, &c.hold_mode},
        {"@MY-ROUTEHEADER", T::kText, &c.my_routeheader},
        {"@REMOTE-SYSOP-PASSWD", T::kText, &c.remote_sysop_passwd},
        {"@RCV-CHOICE", T::kYesNo, &c.rcv_choice},
        {"@BBS-BYE-CMD", T::kYesNo, &c.bbs_bye_cmd},
        {"@EXPIRE", T::kYesNo, &c.expire},
        {"@EXPIRE-INTERVAL", T::kDaySpan, &c.expire_interval},
        {"@EXPIRE-LOGFILE", T::kYesNo, &c.expire_logfile},
        {"@LOG-MODE", T::kNumber, &c.log_mode},
        {"@FRIEND-SERVER", T::kYesNo, &c.friend_server},
        {"@FRIEND-SERVER-SORT", T::kYesNo, &c.friend_server_sort},
        {"@EXT-CHAT-TERM", T::kYesNo, &c.ext_chat_term},
        {"@PAGER-BOTTOM", T::kText, &c.pager_bottom},
        {"@FEPCTRL", T::kSwitch, &c.fepctrl},
        {"@OLD-DAY-BULL", T::kDaySpan, &c.old_day_bull},
        {"@OLD-DAY-PMAIL", T::kDaySpan, &c.old_day_pmail},
        {"@OLD-DAY-BID", T::kDaySpan, &c.old_day_bid},
        {"@YESNO-USER-STRINGS", T::kText, &c.yesno_user_strings},
        {"@TERMINAL-TIMEOUT", T::kSecondSpan, &c.terminal_timeout},
        {"@COMMANDMODE-TIMEOUT", T::kSecondSpan, &c.commandmode_timeout},
        {"@COLOR-VL-ACTIVE", T::kColor, &c.color_vl_active},
        {"@COLOR-VL-SLEEP", T::kColor, &c.color_vl_sleep},
        {"@COLOR-VL-FRAME-ACTIVE", T::kColor, &c.color_vl_frame_active},
        {"@COLOR-VL-FRAME-ALL", T::kColor, &c.color_vl_frame_all},
        {"@COLOR-XF-FRAME", T::kColor, &c.color_xf_frame},
        {"@COLOR-XF-NORMAL", T::kColor, &c.color_xf_normal},
        {"@COLOR-XF-SELECT", T::kColor, &c.color_xf_select},
        {"@COLOR-XF-PRIORITY", T::kColor, &c.color_xf_priority},
        {"@COLOR-XF-RESERVATION", T::kColor, &c.color_xf_reservation},
        {"@COLOR-PAGER-FRAME", T::kColor, &c.color_pager_frame},
        {"@COLOR-PAGER-TEXT", T::kColor, &c.color_pager_text},
        {"@AUTHOR-MODE", T::kYesNo, &c.author_mode},
        {"@ENTRYCMD-LOGFILE", T::kText, &c.entrycmd_logfile},
        {"@SECURITY", T::kYesNo, &c.security},
        {"@PAGER-FAST", T::kYesNo, &c.pager_fast},
        {"@ASYNC-MSG", T::kYesNo, &c.async_msg},
        {"@ASYNC-MSG-TABLE-SIZE", T::kNumber, &c.async_msg_table_size},
        {"@ASYNC-MSG-ALLPORT", T::kYesNo, &c.async_msg_allport},
        {"@ASYNC-MSG-ALWAYS", T::kYesNo, &c.async_msg_always},
        {"@ASYNC-MSG-MB-STATUS", T::kYesNo, &c.async_msg_mb_status},
        {"@ASYNC-MSG-ACC-STATUS", T::kYesNo, &c.async_msg_acc_status},
        {"@ASYNC-MSG-SYS-STATUS", T::kYesNo, &c.async_msg_sys_status},
        {"@ASYNC-MSG-RCV-SOUND", T::kText, &c.async_msg_rcv_sound},
        {"@ASYNC-MSG-SPEAK", T::kYesNo, &c.async_msg_speak},
        {"@FRIEND-LIST-MAX", T::kNumber, &c.friend_list_max},
        {"@TIMEZONE", T::kText, &c.timezone},
        {"@DISP-FREESIZE", T::kText, &c.disp_freesize},
        {"@FWD-PROTOCOL-I", T::kYesNo, &c.fwd_protocol_i},
        {"@FBB-PROTOCOL", T::kYesNo, &c.fbb_protocol},
        {"@SPEAK-CMD", T::kText, &c.speak_cmd},
        {"@SPEAK", T::kYesNo, &c.speak},
        {"@HAMLOG", T::kYesNo, &c.hamlog},
        {"@UPLOAD-LIMIT-TIME", T::kSecondSpan, &c.upload_limit_time},
        {"@ALLOW-FIELD-CHAR", T::kText, &c.allow_field_char},
        {"@REPLY-SUBJECT-WITH-NUMBER", T::kYesNo, &c.reply_subject_with_number},
    };
    // clang-format on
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
