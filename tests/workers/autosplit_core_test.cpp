#include "workers/orv_autosplit_core.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_fs.h"
#include "orv/orv_histogram.h"

#include "core_test_support.h"
#include "utils/vectorutils.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const std::string load_prefix = prefix("autosplit", "main", "ORV_AutoSplit_Core::load_conf()");
constexpr unsigned rate = 10;

// One second of two channels: nine samples of 1 and one of 1.275, offset 0.9 (channel 2:
// no offsets when `offsets` is false).
std::unique_ptr<ORV_ACQ_Data> block(const bool offsets = true)
{
    auto data = std::make_unique<ORV_ACQ_Data>(rate, 2, 0, rate, 1);
    std::vector<float> v(rate, 1.0f);
    v[4] = 1.275f;
    for (unsigned c = 0; c < 2; ++c) {
        data->a(c).v(v);
        if (c == 0 || offsets)
            data->a(c).offsets()[0] = 0.9f;
    }
    return data;
}

// A store at <tmp>/site; the histograms lie under its usr/histogram.
class AutoSplitCore : public ::testing::Test {
protected:
    void SetUp() override { ORV_FS::set_roots("", tmp.path(), "site"); }
    void TearDown() override { ORV_FS::set_roots("", "", ""); }

    std::string path(const std::string& rest) const { return tmp.path() + "/site/usr/histogram/" + rest; }
    Lines lines(const std::string& rest) const
    {
        Lines out;
        std::ifstream in(path(rest));
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

    // Loads the [global] values with the first block, then feeds `blocks` blocks in all.
    void run(const std::vector<Conf_Entry>& conf, const unsigned blocks, const bool offsets = true)
    {
        for (unsigned k = 0; k < blocks; ++k) {
            Unit unit(block(offsets));
            if (k == 0)
                unit.conf("autosplit.conf", conf);
            EXPECT_EQ(core.process(unit.get()), 0);
            if (k == 0)
                first_log = logged(*unit);
        }
    }

    Temp_Dir tmp;
    ORV_AutoSplit_Core core{"autosplit", "main"};
    std::vector<Logged> first_log;
};

std::vector<Conf_Entry> global(const std::string& mode, const std::string& ch = "1", const std::string& dt = "1",
                               const std::string& n = "10", const std::string& dV = "10",
                               const std::string& percentiles = "50")
{
    return {{"global", "mode", mode}, {"global", "ch", ch},       {"global", "dt__min", dt},
            {"global", "n", n},       {"global", "dV__mV", dV},   {"global", "smooth", "0"},
            {"global", "percentiles", percentiles}};
}

TEST_F(AutoSplitCore, EachStatisticLandsInItsBin)
{
    struct Case {
        std::string mode;
        std::string last_line; // the highest bin: its lower edge and the count
        size_t bins;
    };
    // Mean above the offset 0.1275, range 0.275, maximum above the offset 0.375.
    const std::vector<Case> cases = {{"avg", "0.12\t60", 13}, {"dif", "0.27\t60", 28}, {"max", "0.37\t60", 38}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ORV_AutoSplit_Core fresh("autosplit", "main");
        for (unsigned k = 0; k < 60; ++k) {
            Unit unit(block());
            if (k == 0)
                unit.conf("autosplit.conf", global(c.mode));
            fresh.process(unit.get());
        }
        const Lines written = lines("pnt/lin/" + c.mode + "/01min/010sam/010mV/sm00/ch01/001.txt");
        ASSERT_EQ(written.size(), c.bins);
        EXPECT_EQ(written.back(), c.last_line);
        EXPECT_EQ(written.front(), "0\t0");
    }
}

TEST_F(AutoSplitCore, PeriodsAreWrittenIntoTheFourDirectories)
{
    run(global("avg"), 120);
    EXPECT_TRUE(first_log.empty());

    ORV_Histogram expected(0.01f);
    for (unsigned k = 0; k < 60; ++k)
        expected.add(0.1275f, false);
    const std::string name = "avg/01min/010sam/010mV/sm00/ch01/";
    for (const std::string decimal : {"pnt", "cma"})
        for (const std::string scale : {"lin", "log"}) {
            SCOPED_TRACE(decimal + "/" + scale);
            const std::string dir = decimal + "/" + scale + "/" + name;
            const bool comma = decimal == "cma";
            EXPECT_EQ(lines(dir + "001.txt"), expected.lines(scale == "log", comma, 0));
            EXPECT_EQ(lines(dir + "002.txt"), expected.lines(scale == "log", comma, 0));
            Lines mdc;
            Lines pdc;
            for (const std::string k : {"001", "002"}) {
                std::string m = k + "\t" + vu::join(expected.levels(0), "\t");
                std::string p = k + "\t" + vu::join(expected.percentiles({50.0f}), "\t");
                if (comma) {
                    std::replace(m.begin(), m.end(), '.', ',');
                    std::replace(p.begin(), p.end(), '.', ',');
                }
                mdc.push_back(m);
                pdc.push_back(p);
            }
            EXPECT_EQ(lines(dir + "mdc.txt"), mdc);
            EXPECT_EQ(lines(dir + "pdc.txt"), pdc);
            if (comma) {
                EXPECT_NE(lines(dir + "001.txt").back().find(','), std::string::npos);
            }
        }
}

TEST_F(AutoSplitCore, EveryCombinationHasItsHistogram)
{
    run(global("avg dif", "1,2"), 60);
    for (const std::string mode : {"avg", "dif"})
        for (const std::string ch : {"ch01", "ch02"})
            EXPECT_TRUE(std::filesystem::exists(path("cma/log/" + mode + "/01min/010sam/010mV/sm00/" + ch + "/001.txt")))
                << mode << " " << ch;
    EXPECT_FALSE(std::filesystem::exists(path("pnt/lin/max")));
}

TEST_F(AutoSplitCore, AChannelWithoutOffsetsIsNotCountedButItsPeriodStillEnds)
{
    run(global("avg", "2", "1", "10", "10", ""), 60, false);
    EXPECT_EQ(lines("pnt/lin/avg/01min/010sam/010mV/sm00/ch02/mdc.txt").size(), 1u);
    EXPECT_EQ(lines("pnt/lin/avg/01min/010sam/010mV/sm00/ch02/pdc.txt"), Lines{"001\t"});
}

TEST_F(AutoSplitCore, BadConfigurationsAreRefused)
{
    const std::vector<std::vector<Conf_Entry>> cases = {
        global("Avg"), global("avg", "1", "0"), global("avg", "1", "1", "0"), global("avg", "1", "1", "10", "0"),
        global("avg", ""),  // an empty list is fine: no histograms
        {{"global", "mode", "avg"}},
    };
    const std::vector<bool> refused = {true, true, true, true, false, true};
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        ORV_AutoSplit_Core fresh("autosplit", "main");
        Unit unit(block());
        unit.conf("autosplit.conf", cases[i]);
        EXPECT_EQ(fresh.process(unit.get()), 0);
        if (refused[i])
            EXPECT_TRUE(has_log(*unit,
                                {{128, load_prefix, "Missing or invalid value in conf"},
                                 {128, prefix("autosplit", "main", "ORV_AutoSplit_Core::process_oru()"),
                                  "Conf not loaded"}},
                                true));
        else
            EXPECT_TRUE(has_log(*unit, {}, false));
    }
    EXPECT_FALSE(std::filesystem::exists(path("")));
}

TEST_F(AutoSplitCore, AnInvalidPercentileIsReportedAndTheRestWorks)
{
    run(global("avg", "1", "1", "10", "10", "50,x"), 60);
    EXPECT_EQ(first_log, (std::vector<Logged>{{128, load_prefix,
                                              "Missing or invalid value 'global:percentiles' in conf, won't "
                                              "generate pdc.txt"}}));
    EXPECT_EQ(lines("pnt/lin/avg/01min/010sam/010mV/sm00/ch01/pdc.txt"), Lines{"001\t"});
}

} // namespace
