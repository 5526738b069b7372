// The reading tools the message-list screen calls: the built-in pager with
// its reference browser, the list and field searches, the hold-list review
// and the index field editor. Their code lives in pager*, search*,
// hold_review* and field_edit* of this directory; the list screen reaches
// them through ReadingTools, so a test can put doubles in their place.
#pragma once
#include <functional>
#include <string>

#include "session/station.h"
#include "store/index_record.h"

namespace zabu::screens {

// What the list screen offers the pager and the searches.
class ListServices {
  public:
    virtual ~ListServices() = default;
    // Sends record n's message to the output destination; with the pager as
    // destination that opens a (nested) pager and carries out its action.
    // The pager's action code, 0 for the other destinations.
    virtual int output_message(unsigned record) = 0;
    // The message information window (key I of the list).
    virtual void message_info(const store::IndexRecord& r) = 0;
    // @PAGER-FAST as the list screen's key 0 left it.
    virtual bool pager_fast() const = 0;
};

// What the pager's closing key asks the list screen to do.
enum PagerAction {
    kActionNone = 0,
    kActionPrint = 1,
    kActionAux = 2,
    kActionReply = 3,
    kActionFollow = 4,
    kActionSpecial = 5,
    kActionDelete = 6,
    kActionEdit = 7,
    kActionCopy = 8,
    kActionReferences = 9,
};

// The list as the list search walks it.
class ListCursor {
  public:
    virtual ~ListCursor() = default;
    // The last list-search pattern (at most 19 characters); kept by the list.
    virtual std::string& search_pattern() = 0;
    // Moves the cursor one line (+1 down, -1 up), scrolling as the arrow keys
    // do; false when the list ends in that direction (the cursor stays).
    virtual bool step(int direction) = 0;
    // The shown text of the line under the cursor.
    virtual std::string line_text() = 0;
};

// pager.cpp: shows the message file; on closing sets the read bit as the
// pager does and writes `current` back (record_write(current.record_number)).
// The action code, or -1 when the file cannot be opened (notice shown).
int page(session::Station& st, ListServices& list, const std::string& path,
         store::IndexRecord& current);
// The reference browser over current's message (action 9 and the pager's ^).
void browse_references(session::Station& st, ListServices& list, store::IndexRecord& current);

// search.cpp: keys 1, 2 (direction +1) and 7, 8 (-1); ask for keys 1 and 7.
void list_search(session::Station& st, ListCursor& cursor, int direction, bool ask);
// Key f5: -1 when cancelled (its notice shown), else the number of active
// messages afterwards. On 0 the list switches to display mode 2 and shows
// "no matching message"; in every other case it rebuilds from the top.
int field_search(session::Station& st);

// hold_review.cpp: key f4; 0.
int hold_list_review(session::Station& st);

// field_edit.cpp: key T on record n; writes the record when confirmed.
void record_edit(session::Station& st, unsigned record_number);

// The entries the list screen calls; the defaults are the functions above.
struct ReadingTools {
    std::function<int(session::Station&, ListServices&, const std::string&, store::IndexRecord&)>
        page = screens::page;
    std::function<void(session::Station&, ListServices&, store::IndexRecord&)> browse_references =
        screens::browse_references;
    std::function<void(session::Station&, ListCursor&, int, bool)> list_search =
        screens::list_search;
    std::function<int(session::Station&)> field_search = screens::field_search;
    std::function<int(session::Station&)> hold_list_review = screens::hold_list_review;
    std::function<void(session::Station&, unsigned)> record_edit = screens::record_edit;
};

}  // namespace zabu::screens
