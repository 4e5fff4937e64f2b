#include "workers/orv_exp_core.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_event.h"
#include "orv/orv_fs.h"
#include "orv/orv_object_factory.h"

#include "core_test_support.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const std::string load_prefix = prefix("exp", "main", "ORV_Exp_Core::load_conf()");
const std::string html_head = "<!DOCTYPE HTML PUBLIC -//IETF//DTD HTML//EN><HTML><HEAD><Title>Weigh "
                              "amplitude</Title></HEAD><BODY><h1>Weigh Amplitude</h1>";
const Lines html_open = {html_head, "<table cellpadding=5 cellspacing=0 border=1>",
                         "<tr><th>Amplitude</th><th>Event</th></tr>"};
const std::string html_close = "</table></BODY></HTML>";

// A store at <tmp>/site; the amplitude files lie in its usr/weigh_amplitude.
class ExpCore : public ::testing::Test {
protected:
    void SetUp() override { ORV_FS::set_roots("", tmp.path(), "site"); }
    void TearDown() override { ORV_FS::set_roots("", "", ""); }

    std::string file(const std::string& name) const { return tmp.path() + "/site/usr/weigh_amplitude/" + name; }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    Lines lines(const std::string& name) const
    {
        Lines out;
        std::ifstream in(file(name));
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    std::string link(const std::string& path) const { return "file:///" + tmp.path() + "/site" + path; }
    Lines page(const Lines& rows) const
    {
        Lines out = html_open;
        out.insert(out.end(), rows.begin(), rows.end());
        out.push_back(html_close);
        return out;
    }

    // An event of four channels read from `path`: channel c holds peak[c] on sample 1
    // above its offset 1 (no offsets when peak is negative), 0 elsewhere.
    static std::unique_ptr<ORV_Event> event(const std::string& path, const std::vector<float>& peaks)
    {
        ORV_ACQ_Data acq(100, static_cast<unsigned>(peaks.size()), 0, 3, 1);
        for (unsigned c = 0; c < peaks.size(); ++c) {
            acq.a(c).v({1.0f, 1.0f + peaks[c], 1.0f});
            if (peaks[c] >= 0)
                acq.a(c).offsets()[0] = 1.0f;
        }
        acq.set_timestamps({{0u, Timestamp(1336307696, 789000)}});
        auto e = std::make_unique<ORV_Event>(acq);
        e->set_path(path);
        return e;
    }

    void run(std::unique_ptr<ORV_Object> data, const std::vector<Conf_Entry>& conf = {})
    {
        Unit unit(std::move(data));
        if (!conf.empty())
            unit.conf("exp.conf", conf);
        EXPECT_EQ(core.process(unit.get()), 0);
        last_log = logged(*unit);
    }
    void flush() { run(orv_object::make("msg_flush_after_replay")); }

    Temp_Dir tmp;
    ORV_Exp_Core core{"exp", "main"};
    std::vector<Logged> last_log;
};

const std::vector<Conf_Entry> good_conf = {{"global", "mode", "weigh_amplitude"},
                                           {"weigh_amplitude", "channels", "1,3"}};

TEST_F(ExpCore, ListsAndPagesInSizeAndArrivalOrder)
{
    run(event("/ev/a.event", {2.5f, 9.0f, 2.5f, 9.0f}), good_conf);
    run(event("/ev/b.event", {7.0f, 0.0f, 7.0f, 0.0f}));
    // Channel 3 has no offsets: maximum 0, left out of the amplitude.
    run(event("/ev/c.event", {4.0f, 0.0f, -1.0f, 0.0f}));
    run(event("/ev/d.event", {-1.0f, 0.0f, -1.0f, 0.0f}));
    flush();

    const std::string name = "2012-05-06-12-34-56-789.event";
    EXPECT_EQ(lines("max_ch.list"), (Lines{name + "\t2.5\t2.5\t2.5", name + "\t7\t7\t7", name + "\t4\t4\t0",
                                           name + "\t0\t0\t0"}));
    EXPECT_EQ(lines("sorted_by_amplitude.list"), (Lines{"7\t/ev/b.event", "4\t/ev/c.event", "2.5\t/ev/a.event"}));
    EXPECT_EQ(lines("sorted_by_event.list"), (Lines{"2.5\t/ev/a.event", "7\t/ev/b.event", "4\t/ev/c.event"}));
    const auto row = [this](const std::string& amplitude, const std::string& path) {
        return "<tr><td>" + amplitude + "</td><td><a href=" + link(path) + ">" + path + "</a></td></tr>";
    };
    EXPECT_EQ(lines("sorted_by_amplitude.html"),
              page({row("7", "/ev/b.event"), row("4", "/ev/c.event"), row("2.5", "/ev/a.event")}));
    EXPECT_EQ(lines("sorted_by_event.html"),
              page({row("2.5", "/ev/a.event"), row("7", "/ev/b.event"), row("4", "/ev/c.event")}));
}

TEST_F(ExpCore, PathsAreEscapedInThePages)
{
    run(event("/ev/<b> & 'x'.event", {1.0f}), {{"global", "mode", "weigh_amplitude"},
                                              {"weigh_amplitude", "channels", "1"}});
    flush();
    EXPECT_EQ(lines("sorted_by_event.html"),
              page({"<tr><td>1</td><td><a href=" + link("/ev/%3Cb%3E%20%26%20%27x%27.event") +
                    ">/ev/&lt;b&gt; &amp; &#39;x&#39;.event</a></td></tr>"}));
}

TEST_F(ExpCore, PrefixNamesEveryFileAndMayNotLeaveTheDirectory)
{
    run(event("/ev/a.event", {1.0f}), {{"global", "mode", "weigh_amplitude"},
                                       {"weigh_amplitude", "channels", "1"},
                                       {"weigh_amplitude", "prefix", "w1"}});
    flush();
    for (const char* name : {"w1_max_ch.list", "w1_sorted_by_amplitude.list", "w1_sorted_by_amplitude.html",
                             "w1_sorted_by_event.list", "w1_sorted_by_event.html"})
        EXPECT_TRUE(exists(name)) << name;

    for (const std::string bad : {"../x", "a/b", "a\\b"}) {
        SCOPED_TRACE(bad);
        ORV_Exp_Core other("exp", "main");
        Unit unit(event("/ev/a.event", {1.0f}));
        unit.conf("exp.conf", {{"global", "mode", "weigh_amplitude"},
                               {"weigh_amplitude", "channels", "1"},
                               {"weigh_amplitude", "prefix", bad}});
        other.process(unit.get());
        EXPECT_TRUE(has_log(*unit, {{128, load_prefix, "Missing or invalid value 'weigh_amplitude:prefix' in conf"}},
                            true));
    }
    EXPECT_FALSE(std::filesystem::exists(tmp.path() + "/site/usr/x_max_ch.list"));
}

// Without a good configuration an event is still listed with the selection the core
// holds (none after construction); a flush writes the sorted files only in the mode
// "weigh_amplitude".
TEST_F(ExpCore, EventsAreListedWithTheSelectionHeldWhateverTheConfiguration)
{
    struct Case {
        std::vector<Conf_Entry> conf;
        std::string message;
        bool sorted_written;
    };
    const std::vector<Case> cases = {
        {{}, "", false},
        {{{"weigh_amplitude", "channels", "1"}}, "Missing or invalid value 'global:mode' in conf", false},
        {{{"global", "mode", "Weigh_Amplitude"}, {"weigh_amplitude", "channels", "1"}},
         "Invalid mode 'Weigh_Amplitude' in conf", false},
        {{{"global", "mode", "weigh_amplitude"}}, "Missing or invalid value 'weigh_amplitude:channels' in conf", true},
    };
    const std::string name = "2012-05-06-12-34-56-789.event";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::filesystem::remove_all(tmp.path() + "/site");
        ORV_Exp_Core fresh("exp", "main");
        Unit unit(event("/ev/a.event", {1.0f}));
        if (!c.conf.empty())
            unit.conf("exp.conf", c.conf);
        EXPECT_EQ(fresh.process(unit.get()), 0);
        Unit flush_unit(orv_object::make("msg_flush_after_replay"));
        EXPECT_EQ(fresh.process(flush_unit.get()), 0);
        if (c.message.empty())
            EXPECT_TRUE(has_log(*unit, {}, false));
        else
            EXPECT_TRUE(has_log(*unit, {{128, load_prefix, c.message}}, true));
        // No channel selected: the largest maximum is 0 and the event is not collected.
        EXPECT_EQ(lines("max_ch.list"), Lines{name + "\t0\t"});
        EXPECT_EQ(exists("sorted_by_event.html"), c.sorted_written);
        if (c.sorted_written) {
            EXPECT_EQ(lines("sorted_by_event.html"), page({}));
            EXPECT_EQ(lines("sorted_by_amplitude.html"), page({}));
        }
    }
}

// A failed load leaves the selection and the collections: later events are collected
// with the channels loaded before.
TEST_F(ExpCore, AFailedLoadKeepsTheSelection)
{
    run(event("/ev/a.event", {2.0f, 9.0f, 2.0f, 9.0f}), good_conf);
    run(event("/ev/b.event", {3.0f, 9.0f, 3.0f, 9.0f}), {{"global", "mode", "weigh_amplitude"}});
    EXPECT_EQ(last_log,
              (std::vector<Logged>{{128, load_prefix, "Missing or invalid value 'weigh_amplitude:channels' in conf"}}));
    flush();
    const std::string name = "2012-05-06-12-34-56-789.event";
    EXPECT_EQ(lines("max_ch.list"), (Lines{name + "\t2\t2\t2", name + "\t3\t3\t3"}));
    EXPECT_EQ(lines("sorted_by_event.list"), (Lines{"2\t/ev/a.event", "3\t/ev/b.event"}));
}

TEST_F(ExpCore, AReloadEmptiesTheCollectionsAndAnEmptyFlushWritesBarePages)
{
    run(event("/ev/a.event", {1.0f}), {{"global", "mode", "weigh_amplitude"}, {"weigh_amplitude", "channels", "1"}});
    run(event("/ev/b.event", {1.0f}), {{"global", "mode", "weigh_amplitude"}, {"weigh_amplitude", "channels", "1"}});
    flush();
    EXPECT_EQ(lines("sorted_by_event.list"), Lines{"1\t/ev/b.event"});
    run(nullptr, {{"global", "mode", "weigh_amplitude"}, {"weigh_amplitude", "channels", "1"}});
    flush();
    EXPECT_EQ(lines("sorted_by_event.html"), page({}));
    EXPECT_EQ(lines("sorted_by_amplitude.html"), page({}));
}

} // namespace
