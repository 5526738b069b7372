// Every setting of the station, one member per configuration key, named after
// the key in lower_snake without the '@'. Filled once at start-up from ZABU.CFG
// and read-only afterwards (dialogs may change a value for the run).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zabu::config {

using Lines = std::vector<std::string>;
using Spans24 = std::array<std::uint32_t, 24>;

// A Spans24 key that was never set holds all ones in its first hour and 0
// in the others; reading the key replaces every hour.
constexpr std::uint32_t kSpanUnset = 0xFFFFFFFFu;
constexpr Spans24 unset_spans() {
    Spans24 s{};
    s[0] = kSpanUnset;
    return s;
}
constexpr bool spans_set(const Spans24& s) { return s[0] != kSpanUnset; }

struct Config {
    std::string path = "ZABU.CFG";  // the file read, for the special-section readers
    bool path_searched = false;     // no -c: path is the first of ZABU.CFG, zabu.cfg there

    // Keys handled by name.
    std::string mycall = "NoCall";
    std::string mycall_route;
    std::string homebbs;
    std::string homebbs_route;
    int polling_mode = 0;  // 0 none, 1 every interval (with offset), 2 after interval
    std::uint32_t polling_interval = 3600;
    std::uint32_t polling_offset = 180;

    // The key table, in its order.
    Lines pmb_title;
    Lines pmb_end_title;
    std::string pmb_list_header = "$SMsg# Stat Size To     From   @BBS   Date/Time Title";
    std::string pmb_list_format;
    std::string pmb_prompt = "ZABU >\n";
    std::uint16_t reject_newuser = 0;
    std::uint32_t homebbs_renumber = 60000;
    Lines pmb_mail_header;
    Lines mail_header;
    Lines mail_signature;
    std::string terminal_path = "DXTERM";
    std::string folder_dir = "B:\\";
    std::string pager_path = "MIEL.COM $";
    std::string editor_path = "MINI.EXE $";
    std::string print_path = "PRT $";
    std::string friend_path = "FRIEND";
    std::string auxout_path = "ZABUAUX $";
    std::string system_dir = "A:\\";
    std::string temp_dir = "B:\\";
    std::string tnc_start_path;
    std::string tnc_end_path;
    std::uint16_t file_server = 1;
    std::string file_server_listformat = "$c $e$f$d $g $h $i $z $n";
    std::uint16_t file_server_disp_return_code = 0;
    std::string file_fwd_dir;
    std::uint32_t screen_saver_interval = 60;
    std::uint32_t screen_saver_icon_interval = 3;
    std::uint16_t fwd_routeheader = 0;
    std::string list_command = "L";
    std::uint16_t list_mode = 1;
    std::uint16_t dl_routeheader = 0;
    std::uint16_t kill_after_dl_mymail = 1;
    Lines homebbs_prompt;
    std::uint16_t msglist_reset = 5;
    std::uint16_t zabu_protocol_version = 800;
    Spans24 download_limit_time = unset_spans();  // unset: the built-in ceilings alone
    std::string jcc;                              // @JCC and @JCG
    std::string qth;
    std::string qra;
    std::string jqra;
    std::uint16_t pmb_conok = 1;
    std::uint16_t dl_max_size = 10000;
    std::uint16_t second_check = 1;
    std::uint16_t bm2 = 1;
    std::uint16_t bm = 1;
    std::uint16_t btime = 1;
    std::uint16_t fdd = 0;
    std::uint16_t post_msg = 1;
    std::uint16_t res_mailfor = 1;
    std::uint16_t kill_after_fwd = 0;
    std::uint16_t beep_tone = 2793;
    std::uint16_t rec_dml = 0;
    std::uint16_t rec_nml = 0;
    std::uint16_t rec_bml = 1;
    std::uint16_t send_systemid = 0;
    std::uint16_t hold_mode = 7;
    std::string my_routeheader = "R:$j/$k @:$O\\J $Q #:\\P Z:$P$R";
    std::string remote_sysop_passwd;
    std::uint16_t rcv_choice = 0;
    std::uint16_t bbs_bye_cmd = 0;
    std::uint16_t expire = 0;
    std::uint32_t expire_interval = 86400;
    std::uint16_t expire_logfile = 0;
    std::uint16_t log_mode = 65535;
    std::uint16_t friend_server = 0;
    std::uint16_t friend_server_sort = 1;
    std::uint16_t ext_chat_term = 0;
    std::string pager_bottom = "\\K@\\L < \\M@\\N  $s/$w $x:$y";
    std::uint16_t fepctrl = 1;
    std::uint32_t old_day_bull = 864000;
    std::uint32_t old_day_pmail = 864000;
    std::uint32_t old_day_bid = 864000;
    std::string yesno_user_strings = "(^_^)";
    std::uint32_t terminal_timeout = 300;
    std::uint32_t commandmode_timeout = 180;
    std::uint16_t color_vl_active = 225;
    std::uint16_t color_vl_sleep = 129;
    std::uint16_t color_vl_frame_active = 161;
    std::uint16_t color_vl_frame_all = 33;
    std::uint16_t color_xf_frame = 161;
    std::uint16_t color_xf_normal = 225;
    std::uint16_t color_xf_select = 193;
    std::uint16_t color_xf_priority = 129;
    std::uint16_t color_xf_reservation = 33;
    std::uint16_t color_pager_frame = 161;
    std::uint16_t color_pager_text = 225;
    std::uint16_t author_mode = 0;
    std::string entrycmd_logfile;
    std::uint16_t security = 0;
    std::uint16_t pager_fast = 0;
    std::uint16_t async_msg = 1;
    std::uint16_t async_msg_table_size = 20;
    std::uint16_t async_msg_allport = 0;
    std::uint16_t async_msg_always = 1;
    std::uint16_t async_msg_mb_status = 0;
    std::uint16_t async_msg_acc_status = 0;
    std::uint16_t async_msg_sys_status = 0;
    std::string async_msg_rcv_sound = "L32O5C>C<C>C<C>C<,L32O5C>C<C>C<C>C<,L32O5C>C<C>C<C>C<";
    std::uint16_t async_msg_speak = 1;
    std::uint16_t friend_list_max = 250;
    std::string timezone = "+0900";
    std::string disp_freesize;
    std::uint16_t fwd_protocol_i = 1;
    std::uint16_t fbb_protocol = 1;
    std::string speak_cmd = "SPEAK.EXE < $ | TK3298.EXE TALKPC.DAT";
    std::uint16_t speak = 0;
    std::uint16_t hamlog = 0;
    std::uint32_t upload_limit_time = 1800;
    std::string allow_field_char = "!\"#$&'()=-^`\\|_?*:;/";
    std::uint16_t reply_subject_with_number = 1;
};

}  // namespace zabu::config
