#include "platform/version.h"

#include <gtest/gtest.h>

TEST(PlatformVersion, DevelopmentBuildReportsDevelVersion)
{
    // The test build sets no version.
    EXPECT_EQ(platform::program_version(), "5.25.65-DEVEL");
}

TEST(PlatformVersion, ProgramPathNamesThisTestBinary)
{
    const std::string p = platform::program_path();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.front(), '/');
    EXPECT_NE(p.find("test_utils"), std::string::npos) << p;
}
