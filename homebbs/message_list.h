// Message lists: the list command, list-line fields, and the list files
// ZABU.LST (raw answer), ZABU.PML (priority), ZABU.OML (download), ZABU.BML
// (hold) and ZABU.DML (downloaded record).
//
// The download plan stays on disk: an entry leaves ZABU.PML / ZABU.OML only
// once its message is committed (or it is put back). The journal ZABU.DLP
// names each entry before its command goes out, so a run killed in the
// middle resumes without losing an entry or storing one twice; the lists are
// settled from it once, when the download ends or at the next start-up.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "platform/file_system.h"
#include "store/env_file.h"

namespace zabu::homebbs {

// The list filter of an access.
struct ListFilter {
    bool priority_only = false;
    bool personal_only = false;
};

// The list command line (with its line end) for the current BBS type, the
// HOMEBBS last number, the access letter and the clock hour.
std::string list_command(const config::Config& cfg, int bbs_type, std::uint32_t last_number,
                         char letter, int hour, ListFilter filter);

// The message number of a list line: a decimal number other than 0 first
// (after blanks and tabs); 0 when the line is not a list line.
std::uint32_t list_line_number(std::string_view line);

struct ListFields {
    std::uint32_t number = 0;
    char type = 0;
    std::uint32_t size = 0;
    std::string to, from, bbs, subject;
};
// The fields at the columns of the BBS type.
ListFields list_fields(std::string_view line, int bbs_type, const std::string& allow_chars);

constexpr std::size_t kListCapacity = 1000;
constexpr std::size_t kListLineMax = 255;

// Where the list files lie.
struct ListPaths {
    ListPaths(const config::Config& cfg, platform::FileSystem& disk);
    platform::FileSystem& files;  // where they are read and written
    std::string system;           // the directory of ZABU.PML, ZABU.OML, ZABU.DLP
    std::string lst, pml, oml, bml, dml, inflight;
};

// Reads at most capacity lines; a longer line keeps its first kListLineMax
// bytes and drops the rest. Shows "メッセージ数が多すぎます" when the capacity is
// reached. A missing file, or one that cannot be read whole, is empty.
std::vector<std::string> list_load(platform::FileSystem& files, const std::string& path,
                                   std::size_t capacity = kListCapacity);
// Appends lines with CR LF; false when the file cannot be opened or written
// (nothing of them is then left in it).
bool list_append(platform::FileSystem& files, const std::string& path,
                 const std::vector<std::string>& lines);
// Replaces the whole file (temporary file, sync, rename); false on failure.
bool list_replace(platform::FileSystem& files, const std::string& path,
                  const std::vector<std::string>& lines);

// The empty-list count lives for the run.
struct ListCounters {
    unsigned empty_lists = 0;
};
// After the selection: moves the last number to the highest seen, resets it
// for renumbering and after @MSGLIST-RESET empty lists, saves the
// environment, drops ZABU.BML unless @REC-BML.
void after_selection(const config::Config& cfg, store::EnvFile& env, ListCounters& counters,
                     std::size_t lines_read, std::uint32_t highest, ListFilter filter);

struct DownloadPlan {
    std::vector<std::string> lines;  // priority entries first
};
// The priority list, then (unless priority-only) the download list, at most
// kListCapacity entries; a line naming a message already in the plan (the
// same text, or that text cut short) is taken once, while lines that only
// share a number are all taken. The files are left as they are.
DownloadPlan plan_build(const ListPaths& paths, ListFilter filter);
// The download is over: the entries done (committed or skipped) leave
// ZABU.PML and ZABU.OML; the rest go to the front of ZABU.OML and leave
// ZABU.PML, which is deleted when nothing is left in it. Each file is rewritten at most once and on
// disk before this returns. False (after the file error notice) when a file cannot be rewritten.
bool plan_settle(const ListPaths& paths, const std::vector<std::string>& done,
                 const std::vector<std::string>& rest);
// With @REC-DML: appends the line to ZABU.DML.
void record_downloaded(const config::Config& cfg, const ListPaths& paths, const std::string& line);

// A journal entry: the list line with the storage number and receive date
// its record gets (together they tell its record from any other); storage
// number 0 marks an entry skipped without a record.
struct Inflight {
    unsigned storage_number = 0;
    std::uint32_t receive_date = 0;
    std::string line;
};
// Appends the entry and flushes it to disk; false (errno set, the journal
// as it was) on failure.
bool inflight_begin(const ListPaths& paths, const Inflight& entry);
// Appends the skip mark, unflushed: lost, the entry is only tried again.
void inflight_skipped(const ListPaths& paths, const std::string& line);
void inflight_end(const ListPaths& paths);
// The whole pairs in the journal; none when it cannot be read whole (the
// run's own list of what it stored then settles the lists).
std::vector<Inflight> inflight_read(const ListPaths& paths);

}  // namespace zabu::homebbs
