// The analyzer driver's yes/no decoding and the size of its internal cache table.
#include <gtest/gtest.h>

#include "morfa_driver.h"

namespace {

TEST(MorfaDriver, YesNoDecoding) {
    struct yesNoCaseRecType {
        const char* psz;
        int iValue;
    };
    static const yesNoCaseRecType rgcase[] = {
        {"y", 1},     {"Y", 1},    {"yes", 1},  {"Yes", 1},   {"YES", 1},  {"1", 1},
        {"2", 2},     {" 7x", 7},  {"\t+3", 3}, {"-4", -4},   {"0", 0},    {"no", 0},
        {"n", 0},     {"", 0},     {"true", 0}, {"yES", 0},   {"yes ", 0}, {" yes", 0},
        {"- 1", 0},   {"x1", 0},   {"99999999999999999999", 2147483647},
        {"-99999999999999999999", -2147483647 - 1},
    };
    for (const yesNoCaseRecType& yn : rgcase) EXPECT_EQ(GetYesNo(yn.psz), yn.iValue) << "'" << yn.psz << "'";
}

TEST(MorfaDriver, CacheTableHasAQuarterMoreSlots) {
    EXPECT_EQ(CacheTableSlots(100), 125);
    EXPECT_EQ(CacheTableSlots(7), 8);
    EXPECT_EQ(CacheTableSlots(2), 2);
    EXPECT_EQ(CacheTableSlots(2147483647), 2684354558L);
}

}  // namespace
