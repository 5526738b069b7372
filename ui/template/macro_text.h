// The computed texts that single macros stand for: free space, the access
// count, the status letters and the forwarding list.
#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace zabu::ui {

// Free bytes shown with a unit: divided by 1024 while above 2048, at most
// three times ("2048", "2K", "1953K", "4M", ...).
std::string free_space_text(std::int64_t free_bytes);

// The caller's access count: "%u", "%u回記念" on every hundredth access, and
// "First" when no user record is loaded (its count is 0).
std::string access_count_text(unsigned access_count, unsigned record_access_count);

// One letter per set status bit, highest bit first: S H O U W K F Y.
std::string status_letters(std::uint8_t flags);

}  // namespace zabu::ui
