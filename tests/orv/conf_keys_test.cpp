#include "orv/orv_conf_keys.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Expected texts, one per line in table order, written by
// tests/fixtures/conf_keys/extract_keys.py from the table's description.
std::vector<std::string> expected_keys()
{
    std::ifstream in(ORV_FIXTURES_DIR "/conf_keys/keys.txt");
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);)
        rows.push_back(line);
    return rows;
}

// Built while the test program starts, before main: the keys must be usable here.
const std::string built_at_start = orv_keys::fs::conf_dir + "/" + orv_keys::fs::orvel_conf;

} // namespace

TEST(ConfKeys, TableHoldsEveryTextInOrder)
{
    const std::vector<std::string> expected = expected_keys();
    ASSERT_EQ(expected.size(), 575u) << "fixture missing or damaged";
    ASSERT_EQ(std::size(orv_keys::all_keys), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(orv_keys::all_keys[i].view(), expected[i]) << "row " << i + 1;
}

TEST(ConfKeys, TextsAreNulTerminated)
{
    for (const orv_keys::Key& k : orv_keys::all_keys)
        EXPECT_EQ(std::string(k.c_str()), k.str());
}

TEST(ConfKeys, BuiltEntriesAreReadyForStaticInitialisers)
{
    EXPECT_EQ(built_at_start, "../conf/orvel.conf");
    static_assert(orv_keys::fs::orvel_conf_path.view() == "../conf/orvel.conf");
    static_assert(orv_keys::fs::vovo_conf_path.view() == "/usr/vovo/vovo.conf");
    static_assert(orv_keys::fs::logger_log_path.view() == "../log/logger.log");
}

TEST(ConfKeys, KeysJoinAndCompareAsText)
{
    using namespace orv_keys;
    const std::string section = "lane";
    EXPECT_EQ(section + offset_core::global, "laneglobal");
    EXPECT_EQ(offset_core::global + section, "globallane");
    EXPECT_EQ("[" + offset_core::global + "]", "[global]");
    EXPECT_EQ(fs::conf + fs::kvd, "confkvd");

    const std::string g = "global";
    EXPECT_TRUE(g == offset_core::global);
    EXPECT_TRUE(offset_core::global == g);
    EXPECT_TRUE(offset_core::global == "global");
    EXPECT_TRUE(offset_core::global == speed_core::global);
    EXPECT_FALSE(offset_core::global == "globa");

    std::string assigned;
    assigned = fs::kvd;
    EXPECT_EQ(assigned, "kvd");
    const std::string& bound = offset_core::nacq_mode; // converts to a temporary std::string
    EXPECT_EQ(bound, "nacq_mode");
}
