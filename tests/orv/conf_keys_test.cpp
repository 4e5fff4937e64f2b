#include "orv/orv_conf_keys.h"

#include "utils/convert.h"
#include "utils/parseline.h"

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

TEST(ConfKeys, AlternationsMatchEachOfTheirParts)
{
    using namespace orv_keys;
    EXPECT_TRUE(Convert::regex_match("lane2_speed1_smp3", diag_names::any_regex.str()));
    EXPECT_TRUE(Convert::regex_match("weigh1_2", diag_names::any_regex.str()));
    EXPECT_TRUE(Convert::regex_match("lane1_admp4", diag_names::any_regex.str()));
    EXPECT_FALSE(Convert::regex_match("lane_speed", diag_names::any_regex.str()));
    for (const char* trace : {"w12", "w1_2", "s123", "s12", "a12", "a1"})
        EXPECT_TRUE(Convert::regex_match(trace, xy_graph::any_regex.str())) << trace;
}

TEST(ConfKeys, NumberedNamesAreBuiltFoundAndTakenApart)
{
    using namespace orv_keys;
    const std::string name = Convert::spf(cf_core::lane_cf_format.c_str(), 1, 12);
    EXPECT_EQ(name, "lane1_cf12");
    EXPECT_TRUE(Convert::regex_match(name, cf_core::lane_cf_regex));
    EXPECT_FALSE(Convert::regex_match(Convert::spf(cf_core::lane_cf_format.c_str(), 10, 1), cf_core::lane_cf_regex))
        << "the lane takes one digit";
    EXPECT_EQ(ParseLine(name, cf_core::lane_cf_separators, 0, true).tokens(), (std::vector<std::string>{"1", "12"}));

    const struct {
        orv_keys::Key regex;
        orv_keys::Key separators;
        const char* name;
        std::vector<std::string> numbers;
    } cases[] = {
        {reconstruct::item_regex, reconstruct::item_separators, "item_7", {"7"}},
        {reconstruct::rule_regex, reconstruct::rule_separators, "rule_12", {"12"}},
        {vehicle_classes::subclass_regex, vehicle_classes::subclass_separators, "subclass_140", {"140"}},
        {hxil_core::default_il_lane_regex, hxil_core::default_il_lane_separators, "default_il_lane2", {"2"}},
        {speed_core::lane_speed_regex, speed_core::lane_speed_separators, "lane1_speed3", {"1", "3"}},
        {vehicle_ad_core::lane_ad_regex, vehicle_ad_core::lane_ad_separators, "lane2_ad10", {"2", "10"}},
        {vehicle_fad_core::lane_admp_regex, vehicle_fad_core::lane_admp_separators, "lane1_admp4", {"1", "4"}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Convert::regex_match(c.name, c.regex)) << c.name;
        EXPECT_EQ(ParseLine(c.name, c.separators, 0, true).tokens(), c.numbers) << c.name;
    }
}
