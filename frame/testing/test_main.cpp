// The main of every test binary: the zone and locale the tests expect are
// set here, so a binary run by hand behaves as under ctest.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
    ::setenv("TZ", "Asia/Tokyo", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::tzset();
    std::setlocale(LC_ALL, "");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
