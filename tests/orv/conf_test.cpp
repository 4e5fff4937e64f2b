#include "orv/orv_conf.h"

#include "orv/orv_fs.h"
#include "orv/orv_marshal_demarshal.h"
#include "error_text.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;
using Contents = std::map<std::string, std::map<std::string, std::string>>;

using orv_test::error_text;

namespace {

Contents contents_of(const ORV_Conf& conf)
{
    Contents c;
    for (const std::string& s : conf.sections())
        for (const std::string& k : conf.keys(s))
            c[s][k] = conf.getString(s, k);
    return c;
}

ORV_Conf parsed(const Lines& lines)
{
    ORV_Conf conf;
    conf.object_lines(lines);
    return conf;
}

struct Counter {
    int calls = 0;
    ORV_Conf* last = nullptr;
    static void on_change(void* self, ORV_Conf* conf)
    {
        auto* c = static_cast<Counter*>(self);
        ++c->calls;
        c->last = conf;
    }
};

std::string stream_bytes(const ORV_Conf& conf)
{
    ORV_Output_CDR out;
    conf.marshal(out);
    std::string bytes(out.total_length(), '\0');
    orv_cdr::copy_out(out, bytes.data());
    return bytes;
}

} // namespace

// --- text form ----------------------------------------------------------------------------

TEST(ConfText, ParsingKeepsBytesAndSkipsWhatIsNoKeyLine)
{
    const struct {
        const char* what;
        Lines lines;
        Contents contents;
    } cases[] = {
        {"values with '=', empty value, empty key",
         {"[a]", "x=1=2", "y=", "=z"},
         {{"a", {{"x", "1=2"}, {"y", ""}, {"", "z"}}}}},
        {"lines before the first header and after '[]' are ignored",
         {"pre=1", "[s]", "k=v", "[]", "after=1", "[t]", "u=2"},
         {{"s", {{"k", "v"}}}, {"t", {{"u", "2"}}}}},
        {"blank lines and lines without '=' leave no trace",
         {"[s]", "", "   ", "\t\r", "noeq", "k=v"},
         {{"s", {{"k", "v"}}}}},
        {"a header after a blank is no header",
         {"[s]", " [b]", "k=v", " [c]=1"},
         {{"s", {{"k", "v"}, {" [c]", "1"}}}}},
        {"no comment syntax; an unclosed bracket is a key",
         {"[s]", "# a=b", "[x=y"},
         {{"s", {{"# a", "b"}, {"[x", "y"}}}}},
        {"nothing is trimmed, case is kept, the later value wins",
         {"[ S ]", " K = V ", "k=1", "k=2"},
         {{" S ", {{" K ", " V "}, {"k", "2"}}}}},
        {"a header alone makes no section", {"[lonely]", "[a]b]", "k=v"}, {{"a]b", {{"k", "v"}}}}},
        {"'[' alone is no header", {"[s]", "[", "k=v"}, {{"s", {{"k", "v"}}}}},
    };
    for (const auto& c : cases) {
        const ORV_Conf conf = parsed(c.lines);
        EXPECT_EQ(contents_of(conf), c.contents) << c.what;
        EXPECT_EQ(contents_of(parsed(conf.object_lines())), c.contents) << c.what << " (written and read back)";
    }
}

TEST(ConfText, WriterSortsSectionsAndKeys)
{
    const ORV_Conf conf = parsed({"[b]", "k=1", "[a]", "x=1=2", "y=", "=z"});
    EXPECT_EQ(conf.object_lines(), (Lines{"[a]", "=z", "x=1=2", "y=", "", "[b]", "k=1", ""}));
    EXPECT_TRUE(ORV_Conf().object_lines().empty());
    EXPECT_TRUE(parsed({"[empty]"}).sections().empty());
}

TEST(ConfText, FlatForm)
{
    const ORV_Conf conf = parsed({"[b]", "k=v=w", "[a]", "x=1", "y="});
    EXPECT_EQ(conf.to_string(), "a=x=1\na=y=\nb=k=v=w");
    EXPECT_EQ(ORV_Conf().to_string(), "");

    ORV_Conf back;
    back.set("old", "k", "v");
    back.from_string("a=x=1\r\n\n\nnoeq\nb=onlykey\nb=k=v=w\r\r", false);
    EXPECT_EQ(contents_of(back), (Contents{{"old", {{"k", "v"}}},
                                           {"a", {{"x", "1"}}},
                                           {"b", {{"onlykey", ""}, {"k", "v=w"}}}}));
    back.from_string("c=k=1", true);
    EXPECT_EQ(contents_of(back), (Contents{{"c", {{"k", "1"}}}}));
}

// --- getters --------------------------------------------------------------------------------

TEST(ConfGetters, MissingValuesThrowTextA)
{
    const ORV_Conf conf = parsed({"[s]", "k=v"});
    EXPECT_EQ(conf.getString("s", "k"), "v");
    EXPECT_EQ(error_text<std::invalid_argument>([&] { conf.getString("nosec", "k"); }),
              "std::string ORV_Conf::getString(nosec, k)");
    EXPECT_EQ(error_text<std::invalid_argument>([&] { conf.getString("s", "nokey"); }),
              "std::string ORV_Conf::getString(s, nokey)");
    EXPECT_EQ(error_text<std::invalid_argument>([&] { conf.getBool("s", "nokey"); }),
              "std::string ORV_Conf::getString(s, nokey)");
    EXPECT_EQ(error_text<std::invalid_argument>([&] { conf.getUnsignedVector("s", "nokey"); }),
              "std::string ORV_Conf::getString(s, nokey)");
    EXPECT_EQ(conf.getString("s", "nokey", "def"), "def");
}

TEST(ConfGetters, BooleansAcceptTrueAndFalseInAnyCase)
{
    const struct {
        const char* value;
        int expected; // 1 true, 0 false, -1 throws text B
    } cases[] = {
        {"true", 1}, {"TRUE", 1}, {"True", 1}, {"false", 0}, {"FaLsE", 0},
        {"yes", -1}, {"1", -1},   {"", -1},    {" true", -1},
    };
    for (const auto& c : cases) {
        ORV_Conf conf;
        conf.set("s", "k", c.value);
        if (c.expected < 0) {
            EXPECT_EQ(error_text<std::invalid_argument>([&] { conf.getBool("s", "k"); }),
                      "bool ORV_Conf::getBool(s, k)")
                << c.value;
            EXPECT_TRUE(conf.getBool("s", "k", true)) << c.value;
            EXPECT_FALSE(conf.getBool("s", "k", false)) << c.value;
        } else {
            EXPECT_EQ(conf.getBool("s", "k"), c.expected == 1) << c.value;
            EXPECT_EQ(conf.getBool("s", "k", c.expected != 1), c.expected == 1) << c.value;
        }
    }
}

TEST(ConfGetters, NumbersConvertOrFallBackToTheDefault)
{
    const ORV_Conf conf = parsed({"[s]", "i=-12", "u=007", "f=-2.5E-2", "bad=12a", "l=2147483647"});
    EXPECT_EQ(conf.getInt("s", "i"), -12);
    EXPECT_EQ(conf.getUnsigned("s", "u"), 7u);
    EXPECT_FLOAT_EQ(conf.getFloat("s", "f"), -0.025f);
    EXPECT_EQ(conf.getLong("s", "l"), 2147483647);

    EXPECT_EQ(error_text<std::invalid_argument>([&] { conf.getInt("s", "bad"); }),
              "int Convert::str2int(const std::string&)");
    EXPECT_EQ(error_text<std::invalid_argument>([&] { conf.getUnsigned("s", "i"); }),
              "unsigned Convert::str2unsigned(const std::string&)");
    EXPECT_EQ(error_text<std::invalid_argument>([&] { conf.getFloat("s", "bad"); }),
              "float Convert::str2float(const std::string&)");
    EXPECT_EQ(error_text<std::invalid_argument>([&] { conf.getLong("s", "bad"); }),
              "long Convert::str2long(const std::string&)");

    for (const char* key : {"bad", "missing"}) {
        EXPECT_EQ(conf.getInt("s", key, 5), 5) << key;
        EXPECT_EQ(conf.getUnsigned("s", key, 6u), 6u) << key;
        EXPECT_EQ(conf.getFloat("s", key, 1.5f), 1.5f) << key;
    }
    EXPECT_EQ(conf.getInt("s", "i", 5), -12);
}

TEST(ConfGetters, ListsAndSets)
{
    const ORV_Conf conf = parsed({"[s]", "list=1, 2,,3  4", "empty=", "floats=3, 1, 3", "bad=1, x", "tabs=a\tb;c"});
    EXPECT_EQ(conf.getStringVector("s", "list"), (Lines{"1", "2", "3", "4"}));
    EXPECT_EQ(conf.getUnsignedVector("s", "list"), (std::vector<unsigned>{1, 2, 3, 4}));
    EXPECT_EQ(conf.getFloatVector("s", "list"), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(conf.getStringVector("s", "tabs", "\t;"), (Lines{"a", "b", "c"}));

    EXPECT_TRUE(conf.getStringVector("s", "missing").empty());
    EXPECT_TRUE(conf.getStringVector("s", "empty").empty());
    EXPECT_TRUE(conf.getFloatVector("s", "missing").empty());
    EXPECT_TRUE(conf.getUnsignedVector("s", "empty").empty());

    EXPECT_EQ(conf.getFloatSet("s", "floats"), (std::set<float>{1, 3}));
    EXPECT_TRUE(conf.getFloatSet("s", "missing").empty());
    EXPECT_EQ(error_text<std::invalid_argument>([&] { conf.getFloatSet("s", "bad"); }),
              "std::set<float> ORV_Conf::getFloatSets, bad)");
    EXPECT_EQ(error_text<std::invalid_argument>([&] { conf.getFloatVector("s", "bad"); }),
              "float Convert::str2float(const std::string&)");
}

// --- setters and queries --------------------------------------------------------------------

TEST(ConfSetters, SetStoresAndRefusesEmptyNames)
{
    ORV_Conf conf;
    conf.set("s", "k", "v");
    conf.set("s", "k", "w");
    conf.setBool("s", "b", false);
    conf.setUnsigned("s", "u", 7);
    EXPECT_EQ(contents_of(conf), (Contents{{"s", {{"k", "w"}, {"b", "false"}, {"u", "7"}}}}));
    EXPECT_TRUE(conf.exists("s", "k"));
    EXPECT_FALSE(conf.exists("s", "x"));
    EXPECT_FALSE(conf.exists("x", "k"));
    EXPECT_TRUE(conf.keys("x").empty());

    EXPECT_EQ(error_text<std::invalid_argument>([&] { conf.set("", "k", "v"); }), "std::string ORV_Conf::set(, k, v)");
    EXPECT_EQ(error_text<std::invalid_argument>([&] { conf.set("s", "", "v"); }), "std::string ORV_Conf::set(s, , v)");
    EXPECT_EQ(conf.sections(), Lines{"s"});
    conf.clear();
    EXPECT_TRUE(conf.sections().empty());
}

TEST(ConfSetters, KeyNamesUnitsAndJoin)
{
    const struct {
        const char* key;
        const char* name;
        const char* unit;
    } cases[] = {
        {"sampling_rate__Hz", "sampling_rate", "Hz"},
        {"a__b__c", "a", "b__c"},
        {"plain", "plain", ""},
        {"__x", "", "x"},
        {"x__", "x", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ORV_Conf::key_name(c.key), c.name) << c.key;
        EXPECT_EQ(ORV_Conf::key_unit(c.key), c.unit) << c.key;
    }
    EXPECT_EQ(ORV_Conf::join({}, ","), "");
    EXPECT_EQ(ORV_Conf::join({3, 10}, "\t"), "3\t10");
    EXPECT_EQ(ORV_Conf::join({0, 4294967295u, 5}, ", "), "0, 4294967295, 5");
}

// --- change callback, copies and identity ------------------------------------------------------

TEST(ConfCallback, FiresOncePerChangeAndTwiceForClearingReads)
{
    Temp_Dir tmp;
    put_file(tmp / "a.conf", "[s]\nk=v\n");
    const ORV_Conf other = parsed({"[o]", "k=v"});
    const struct {
        const char* what;
        std::function<void(ORV_Conf&)> action;
        int calls;
    } cases[] = {
        {"set", [](ORV_Conf& c) { c.set("s", "k", "v"); }, 1},
        {"setBool", [](ORV_Conf& c) { c.setBool("s", "k", true); }, 1},
        {"setUnsigned", [](ORV_Conf& c) { c.setUnsigned("s", "k", 1); }, 1},
        {"refused set", [](ORV_Conf& c) { EXPECT_THROW(c.set("", "k", "v"), std::invalid_argument); }, 0},
        {"clear of an empty configuration", [](ORV_Conf& c) { c.clear(); }, 1},
        {"parse", [](ORV_Conf& c) { c.object_lines(Lines{"[s]", "k=v"}); }, 2},
        {"from_string clearing", [](ORV_Conf& c) { c.from_string("s=k=v", true); }, 2},
        {"from_string adding", [](ORV_Conf& c) { c.from_string("s=k=v", false); }, 1},
        {"assignment", [&](ORV_Conf& c) { c = other; }, 1},
        // its own clear and end, and the clear and end of the parse it runs
        {"read of a file", [&](ORV_Conf& c) { c.read_from_file(tmp / "a.conf", true); }, 4},
        {"read of a missing file", [&](ORV_Conf& c) { c.read_from_file(tmp / "none.conf", true); }, 1},
        {"getters", [](ORV_Conf& c) { (void)c.getString("s", "k", ""); }, 0},
    };
    for (const auto& c : cases) {
        ORV_Conf conf;
        Counter counter;
        conf.set_on_change(&Counter::on_change, &counter);
        c.action(conf);
        EXPECT_EQ(counter.calls, c.calls) << c.what;
        if (c.calls > 0) {
            EXPECT_EQ(counter.last, &conf) << c.what;
        }
    }
}

TEST(ConfCallback, CopiesDropTheCallbackAssignmentKeepsTheTargets)
{
    ORV_Conf source = parsed({"[s]", "k=v"});
    Counter source_counter;
    source.set_on_change(&Counter::on_change, &source_counter);
    ASSERT_TRUE(source.read_failed());

    ORV_Conf copy(source);
    EXPECT_FALSE(copy.read_failed());
    EXPECT_EQ(contents_of(copy), contents_of(source));
    copy.set("s", "x", "1");
    EXPECT_EQ(source_counter.calls, 0);

    std::unique_ptr<ORV_Object> cloned(source.clone());
    auto* clone = dynamic_cast<ORV_Conf*>(cloned.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_FALSE(clone->read_failed());
    clone->set("s", "y", "1");
    EXPECT_EQ(source_counter.calls, 0);

    ORV_Conf target;
    Counter target_counter;
    target.set_on_change(&Counter::on_change, &target_counter);
    copy.set_on_change(nullptr, nullptr);
    target = source;
    EXPECT_EQ(target_counter.calls, 1);
    EXPECT_TRUE(target.read_failed()) << "assignment copies the flag";
    target.set("s", "z", "1");
    EXPECT_EQ(target_counter.calls, 2);
    EXPECT_EQ(source_counter.calls, 0);
}

TEST(ConfIdentity, ClassNameVersionAndFactoryMembers)
{
    const ORV_Conf conf;
    EXPECT_EQ(conf.class_name(), "conf");
    EXPECT_EQ(ORV_Conf::static_class_name(), "conf");
    EXPECT_EQ(conf.version(), 25u);
    EXPECT_TRUE(conf.read_failed());
    std::unique_ptr<ORV_Object> made(conf.create());
    ASSERT_NE(dynamic_cast<ORV_Conf*>(made.get()), nullptr);
    EXPECT_EQ(made->class_name(), "conf");
}

// --- wire form --------------------------------------------------------------------------------

TEST(ConfWire, RoundTripKeepsValuesWithEqualsAndTheFlag)
{
    const ORV_Conf fresh = parsed({"[a]", "x=1=2", "=z", "y=", "[b]", "k==="});
    const ORV_Conf copied(fresh); // a copy has read_failed() false
    for (const ORV_Conf* source : {&fresh, &copied}) {
        const std::string bytes = stream_bytes(*source);
        ORV_Input_CDR in(bytes.data(), bytes.size());
        ORV_Conf back;
        back.set("old", "k", "v");
        back.demarshal(in, 25);
        EXPECT_TRUE(in.good_bit());
        EXPECT_EQ(contents_of(back), contents_of(fresh));
        EXPECT_EQ(back.read_failed(), source->read_failed());
    }
}

TEST(ConfWire, StreamBytes)
{
    const ORV_Conf fresh = parsed({"[s]", "k=v"});
    const ORV_Conf conf(fresh);
    // read_failed() false: one octet 0, pad to 4, count 5, "s=k=v".
    EXPECT_EQ(stream_bytes(conf), std::string("\0\0\0\0\x05\0\0\0s=k=v", 13));
}

TEST(ConfWire, Version22CarriesALeadingStringThatIsDropped)
{
    ORV_Output_CDR out;
    marshal(out, std::string("old header"));
    marshal(out, false);
    marshal(out, std::string("s=k=v"));
    std::string bytes(out.total_length(), '\0');
    orv_cdr::copy_out(out, bytes.data());

    ORV_Input_CDR in(bytes.data(), bytes.size());
    ORV_Conf conf;
    conf.demarshal(in, 22);
    EXPECT_EQ(contents_of(conf), (Contents{{"s", {{"k", "v"}}}}));
    EXPECT_FALSE(conf.read_failed());
}

TEST(ConfWire, ShortStreamKeepsTheContents)
{
    const std::string bytes = stream_bytes(parsed({"[s]", "k=v"}));
    ORV_Input_CDR in(bytes.data(), bytes.size() - 1);
    ORV_Conf conf = parsed({"[old]", "k=v"});
    conf.demarshal(in, 25);
    EXPECT_FALSE(in.good_bit());
    EXPECT_EQ(contents_of(conf), (Contents{{"old", {{"k", "v"}}}}));
}

// --- reading files ------------------------------------------------------------------------------

TEST(ConfFile, MissingFileGivesAnEmptyConfigurationAndNoException)
{
    Temp_Dir tmp;
    ORV_Conf conf(tmp / "missing.conf", true);
    EXPECT_TRUE(conf.read_failed());
    EXPECT_TRUE(conf.sections().empty());
    EXPECT_EQ(conf.path(), "");

    put_file(tmp / "empty.conf", "");
    ORV_Conf empty(tmp / "empty.conf", true);
    EXPECT_FALSE(empty.read_failed());
    EXPECT_TRUE(empty.sections().empty());

    ORV_Conf unnamed("", true);
    EXPECT_TRUE(unnamed.read_failed());
}

TEST(ConfFile, ReadReplacesTheContentsAndRemembersThePath)
{
    Temp_Dir tmp;
    put_file(tmp / "offset.conf", "[global]\r\nnacq_mode=true\r\n\r\n");
    ORV_Conf conf;
    conf.set("old", "k", "v");
    conf.read_from_file(tmp / "offset.conf", true);
    EXPECT_FALSE(conf.read_failed());
    EXPECT_EQ(contents_of(conf), (Contents{{"global", {{"nacq_mode", "true"}}}}));
    EXPECT_EQ(conf.path(), tmp / "offset.conf");
    EXPECT_EQ(conf.filename(), "offset.conf");

    conf.read_from_file(tmp / "gone.conf", true);
    EXPECT_TRUE(conf.read_failed());
    EXPECT_TRUE(conf.sections().empty());
}

TEST(ConfFile, StoreModeReadWithoutRootsIsAMissingFile)
{
    ORV_Conf conf("offset.conf", false);
    EXPECT_TRUE(conf.read_failed());
    EXPECT_TRUE(conf.sections().empty());
}
