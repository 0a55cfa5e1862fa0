// The yes/no decoding of the parameter table, the size of the driver's internal cache table, and what
// the driver relies on in the dictionary engine's start-up.
#include "morfa_driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "morfa_options.h"
#include "zf_modd.h"

namespace {

TEST(MorfaDriver, YesNoDecoding) {
    struct yesNoCaseRecType {
        const char* psz;
        int iValue;
    };
    static const yesNoCaseRecType rgcase[] = {
        {"y", 1},
        {"Y", 1},
        {"yes", 1},
        {"Yes", 1},
        {"YES", 1},
        {"1", 1},
        {"2", 2},
        {" 7x", 7},
        {"\t+3", 3},
        {"-4", -4},
        {"0", 0},
        {"no", 0},
        {"n", 0},
        {"", 0},
        {"true", 0},
        {"yES", 0},
        {"yes ", 0},
        {" yes", 0},
        {"- 1", 0},
        {"x1", 0},
        {"99999999999999999999", 2147483647},
        {"-99999999999999999999", -2147483647 - 1},
    };
    for (const yesNoCaseRecType& yn : rgcase)
        EXPECT_EQ(GetYesNo(yn.psz), yn.iValue) << "'" << yn.psz << "'";
}

TEST(MorfaDriver, CacheTableHasAQuarterMoreSlots) {
    EXPECT_EQ(CacheTableSlots(100), 125);
    EXPECT_EQ(CacheTableSlots(7), 8);
    EXPECT_EQ(CacheTableSlots(2), 2);
    EXPECT_EQ(CacheTableSlots(2147483647), 2684354558L);
}

// The driver opens the dictionary after its other files and scans standard input afterwards: the
// engine's first start-up, failing or not, must leave descriptor 0 open (its record starts with
// both descriptors marked closed).
TEST(MorfaDriver, FirstDictionaryStartUpKeepsStandardInput) {
    if (fcntl(0, F_GETFD) < 0) {
        ASSERT_EQ(open("/dev/null", O_RDONLY), 0);
    }
    testing::internal::CaptureStderr();
    EXPECT_NE(zf_init("no-such-dir/none", "iso-8859-2"), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_GE(fcntl(0, F_GETFD), 0);
}

}  // namespace
