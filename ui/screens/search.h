// The field search's criteria and its test of one message; list_search and
// field_search themselves are declared in reading.h.
#pragma once
#include <string>

#include "platform/file_system.h"
#include "store/index_record.h"

namespace zabu::screens {

struct SearchCriteria {
    char type = '*';
    std::string to = "*", to_bbs = "*", from = "*", from_bbs = "*", subject = "*", body = "*";
    bool search_all = false;
};

// The To, To BBS and From patterns in upper case; a letter after a
// backslash keeps its case, so \w and \b mean what they meant.
std::string pattern_upper(const std::string& pattern);

// True when the record passes every test of the criteria; the body file is
// read only when the fields pass. A pattern that does not compile counts as
// no match (field_search reports it once), and so does a body that cannot
// be read.
bool message_matches(platform::FileSystem& files, const SearchCriteria& c,
                     const store::IndexRecord& r, const std::string& body_path);

}  // namespace zabu::screens
