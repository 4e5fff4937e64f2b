#include "utils/throw.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TEST(Throw, CatchesAsStandardTypeAndKeepsSite)
{
    int line = 0;
    try {
        line = __LINE__ + 1;
        ORV_THROW(std::invalid_argument, "int Convert::str2int(const std::string&)");
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "int Convert::str2int(const std::string&)");
        const orv::throw_location* site = orv::throw_site(e);
        ASSERT_NE(site, nullptr);
        EXPECT_EQ(site->line(), line);
        EXPECT_NE(std::string(site->file()).find("throw_test.cpp"), std::string::npos);
        return;
    }
    FAIL() << "nothing thrown";
}

TEST(Throw, PlainExceptionHasNoSite)
{
    std::runtime_error e("x");
    EXPECT_EQ(orv::throw_site(e), nullptr);
}

} // namespace
