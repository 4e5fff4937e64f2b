#include "orv/orv_object.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "orv/orv_object_class.h"
#include "sample_objects.h"

using orv_test::Bare;
using orv_test::same_time;
using orv_test::Sample;

namespace {

Timestamp may_12_2010(int64_t usec)
{
    return Timestamp(Convert::make_time(2010u, 5u, 12u, 13u, 45u, 30u).time_value().sec(), usec);
}

TEST(OrvObject, DefaultObjectHasTheTimeOfItsConstructionAndNothingElse)
{
    const Timestamp before = Timestamp::now();
    const Bare object;
    const Timestamp after = Timestamp::now();
    EXPECT_LE(before.time_value(), object.timestamp().time_value());
    EXPECT_LE(object.timestamp().time_value(), after.time_value());
    EXPECT_EQ(object.path(), "");
    EXPECT_TRUE(object.strings().empty());
}

TEST(OrvObject, FileNameIsThePathsLastPartOrTheTimeAndClassName)
{
    struct Case {
        std::string path;
        int64_t usec;
        std::string expected;
    };
    const Case cases[] = {
        {"", 123456, "2010-05-12-13-45-30-123.bare"},
        {"", 0, "2010-05-12-13-45-30-000.bare"},
        {"", 999999, "2010-05-12-13-45-30-999.bare"},
        {"d:\\data\\run7.nacq", 0, "run7.nacq"},
        {"/data/2010/a.event", 0, "a.event"},
        {"a\\b/c", 0, "c"},
        {"a/b\\c", 0, "b\\c"},
        {"data/dir/", 0, ""},
        {"plain.acqdata", 0, "plain.acqdata"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.usec));
        Bare object;
        object.set_timestamp(may_12_2010(c.usec));
        object.set_path(c.path);
        EXPECT_EQ(object.filename(), c.expected);
    }
}

TEST(OrvObject, SettingThePathSwitchesTheFileNameAndBack)
{
    Bare object;
    object.set_timestamp(may_12_2010(5000));
    object.set_path("x/y.bare");
    EXPECT_EQ(object.filename(), "y.bare");
    object.set_filename("other.name");
    EXPECT_EQ(object.filename(), "y.bare") << "the base set_filename does nothing";
    object.set_path("");
    EXPECT_EQ(object.filename(), "2010-05-12-13-45-30-005.bare");
    EXPECT_EQ(object.extension(), "bare");
}

TEST(OrvObject, OperationsWithoutBaseBehaviourThrowNamingTheClass)
{
    struct Case {
        const char* name;
        std::function<void(ORV_Object&)> call;
        std::string text;
    };
    const Case cases[] = {
        {"create", [](ORV_Object& o) { delete o.create(); }, "Virtual constructor undefined for class 'bare'"},
        {"clone", [](ORV_Object& o) { delete o.clone(); }, "Virtual constructor undefined for class 'bare'"},
        {"object_lines", [](ORV_Object& o) { o.object_lines(); }, "class 'bare' does not have object_lines()"},
        {"object_lines(lines)", [](ORV_Object& o) { o.object_lines(std::vector<std::string>{"a"}); },
         "class 'bare' does not have object_lines(const std::vector<std::string>&)"},
        {"add_to_average", [](ORV_Object& o) { o.add_to_average(&o, true); },
         "class 'bare' does not have add_to_average()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bare object;
        object.set_path("p/q");
        try {
            c.call(object);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
        EXPECT_EQ(object.path(), "p/q");
    }
}

TEST(OrvObject, CopiesCarryTheBaseFieldsAndStayApart)
{
    Sample source;
    source.set_timestamp(may_12_2010(42));
    source.set_path("in/a.sample");
    source.set_strings({"one", "two"});
    source.label = "L";

    std::unique_ptr<ORV_Object> copy(source.clone());
    EXPECT_TRUE(same_time(copy->timestamp(), source.timestamp()));
    EXPECT_EQ(copy->path(), "in/a.sample");
    EXPECT_EQ(copy->strings(), (std::vector<std::string>{"one", "two"}));

    copy->set_path("elsewhere");
    EXPECT_EQ(source.path(), "in/a.sample");

    Sample assigned;
    assigned = source;
    source.set_strings({});
    EXPECT_EQ(assigned.strings().size(), 2u);
    EXPECT_EQ(assigned.label, "L");
}

// A concrete class that extends another concrete class through the identity base.
class Sample_Extension : public ORV_Object_Class<Sample_Extension, Sample> {
public:
    static std::string static_class_name() { return "sample_extension"; }
    int extra = 0;
};

TEST(OrvObject, IdentityOfAnExtendingClassIsItsOwnThroughEveryBase)
{
    Sample_Extension source;
    source.set_path("in/a.sample_extension");
    source.label = "L";
    source.extra = 7;

    static_assert(std::is_same_v<decltype(source.copy()), std::unique_ptr<Sample_Extension>>);
    EXPECT_EQ(source.copy()->extra, 7);

    // Through the base class the copy is typed as the base but keeps the real class.
    const Sample& as_sample = source;
    const std::unique_ptr<Sample> copy = as_sample.copy();
    ASSERT_EQ(typeid(*copy), typeid(Sample_Extension));
    EXPECT_EQ(static_cast<const Sample_Extension&>(*copy).extra, 7);
    EXPECT_EQ(copy->label, "L");
    EXPECT_EQ(copy->path(), "in/a.sample_extension");

    const ORV_Object& as_object = source;
    const std::unique_ptr<ORV_Object> made(as_object.create());
    EXPECT_EQ(typeid(*made), typeid(Sample_Extension));
    EXPECT_EQ(as_object.class_name(), "sample_extension");
    EXPECT_EQ(as_object.version(), 25u);
}

} // namespace
