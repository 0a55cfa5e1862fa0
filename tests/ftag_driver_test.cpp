// Tagger driver helpers: the duration line.
#include "ftag_driver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Seconds are cut off, not rounded: 86400 + 7200 + 180 + 59 gives 1:02:03, and 86399, one second
// short of a day, gives 0:23:59.
TEST(Driver, DurationLine) {
    struct {
        long d;
        const char* psz;
    } rg[] = {{0, "ftag: duration: (days:hours:minutes) 0:00:00.\n"},
              {86400 + 2 * 3600 + 3 * 60 + 59, "ftag: duration: (days:hours:minutes) 1:02:03.\n"},
              {86399, "ftag: duration: (days:hours:minutes) 0:23:59.\n"}};
    for (auto& c : rg) {
        char sz[200];
        FormatDuration(sz, sizeof(sz), "ftag", c.d);
        EXPECT_STREQ(c.psz, sz);
    }
}

}  // namespace
