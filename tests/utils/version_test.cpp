#include "platform/version.h"

#include <gtest/gtest.h>

TEST(PlatformVersion, ReportsTheVersionTheBuildSetsOrTheDevelopmentVersion)
{
    // ORV_BUILD_VERSION is what -DORV_VERSION gave the build, empty when it gave none.
    const std::string built = ORV_BUILD_VERSION;
    EXPECT_EQ(platform::program_version(), built.empty() ? std::string("5.25.65-DEVEL") : built);
}

TEST(PlatformVersion, ProgramPathNamesThisTestBinary)
{
    const std::string p = platform::program_path();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.front(), '/');
    EXPECT_NE(p.find("test_utils"), std::string::npos) << p;
}
