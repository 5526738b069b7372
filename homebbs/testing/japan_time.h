// The tests run in Japan time whoever starts them.
#pragma once
#include <cstdlib>
#include <ctime>

namespace zabu::homebbs::test_env {

inline const bool kJapanTime = [] {
    ::setenv("TZ", "Asia/Tokyo", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::tzset();
    return true;
}();

}  // namespace zabu::homebbs::test_env
