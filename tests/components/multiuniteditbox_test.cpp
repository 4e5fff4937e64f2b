#include "components/multiuniteditbox.h"

#include "error_text.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace vcl;
using orv_test::error_text;

namespace {

// Restores the display unit of a kind when the test ends.
template <class Box>
class DisplayUnit {
public:
    explicit DisplayUnit(const std::string& unit) : saved_(Box::displayUnit_) { Box::displayUnit_ = unit; }
    ~DisplayUnit() { Box::displayUnit_ = saved_; }

private:
    std::string saved_;
};

String Label(const TMultiUnitEditBox& box)
{
    return box.GetEditLabel()->GetCaption();
}

TEST(MultiUnitEditBoxTest, ANewBoxShowsZeroAndTheDisplayUnit)
{
    QWidget window;
    TDistanceEditBox distance(&window);
    TVelocityEditBox velocity(&window);
    TWeightEditBox weight(&window);
    TTemperatureEditBox temperature(&window);
    EXPECT_EQ(distance.GetText(), "0");
    EXPECT_EQ(Label(distance), "[m]");
    EXPECT_EQ(Label(velocity), "[km/h]");
    EXPECT_EQ(Label(weight), "[kg]");
    EXPECT_EQ(temperature.GetText(), "0");
    EXPECT_EQ(Label(temperature), QStringLiteral("[\u00B0C]"));
    EXPECT_EQ(distance.GetColor(), clWindow);
    EXPECT_EQ(distance.getValue("m"), 0.0f);
}

TEST(MultiUnitEditBoxTest, TypedDecimalsAreKeptAndInvalidTextsLeaveTheValue)
{
    QWidget window;
    TDistanceEditBox box(&window);
    auto* line = box.findChild<QLineEdit*>();
    line->clear();
    QTest::keyClicks(line, "5,3");
    EXPECT_EQ(box.GetColor(), clWindow);
    EXPECT_FLOAT_EQ(box.getValue("cm"), 530.0f);

    const struct {
        const char* text;
        bool valid;
        float value; // in m, 5.3 when the text leaves it
    } cases[] = {
        {"5.", false, 5.3f},  {"-4.25", true, -4.25f}, {"- 5", true, -5.0f}, {" 5", true, 5.0f},
        {"+5", false, 5.0f},  {".5", false, 5.0f},     {"5 ", false, 5.0f},  {"1e3", false, 5.0f},
        {"", false, 5.0f},    {"7", true, 7.0f},       {"abc", false, 7.0f}, {"2.0625", true, 2.0625f},
    };
    box.setValue(5.3f, "m");
    float kept = 5.3f;
    for (const auto& c : cases) {
        box.SetText(c.text);
        EXPECT_EQ(box.GetColor(), c.valid ? clWindow : clRed) << c.text;
        if (c.valid)
            kept = c.value;
        EXPECT_FLOAT_EQ(box.getValue("m"), kept) << c.text;
    }
}

TEST(MultiUnitEditBoxTest, SetValueConvertsShowsAndHoldsWhatIsShown)
{
    QWidget window;
    TDistanceEditBox distance(&window);
    TVelocityEditBox velocity(&window);
    TTemperatureEditBox temperature(&window);
    TWeightEditBox weight(&window);
    const struct {
        TMultiUnitEditBox* box;
        float value;
        const char* units;
        const char* shown;
        const char* displayUnit;
        float held;
    } cases[] = {
        {&distance, 1.23456f, "m", "1.23", "m", 1.23f},
        {&distance, 1.234f, "km", "1234", "m", 1234.0f},
        {&distance, 250.0f, "cm", "2.5", "m", 2.5f},
        {&velocity, 27.78f, "m/s", "100", "km/h", 100.0f},
        {&temperature, 212.0f, "F", "100", "C", 100.0f},
        {&temperature, 21.06f, "C", "21.1", "C", 21.1f},
        {&weight, 1.0f, "kN", "102", "kg", 102.0f},
        {&weight, 2.5f, "t", "2500", "kg", 2500.0f},
    };
    for (const auto& c : cases) {
        c.box->setValue(c.value, c.units);
        EXPECT_EQ(c.box->GetText(), c.shown) << c.value << " " << c.units;
        EXPECT_FLOAT_EQ(c.box->getValue(c.displayUnit), c.held) << c.value << " " << c.units;
    }
}

TEST(MultiUnitEditBoxTest, AUnitOfAnotherQuantityThrowsAndChangesNothing)
{
    QWidget window;
    TDistanceEditBox box(&window);
    box.setValue(2.5f, "m");
    EXPECT_EQ(error_text<std::invalid_argument>([&] { box.setValue(5, "kg"); }), "Unknown units");
    EXPECT_EQ(error_text<std::invalid_argument>([&] { box.getValue("C"); }), "Unknown units");
    EXPECT_EQ(box.GetText(), "2.5");
    EXPECT_EQ(box.getValue("m"), 2.5f);
}

TEST(MultiUnitEditBoxTest, ADisplayUnitWithoutAPrecisionThrowsAtEveryShowing)
{
    QWidget window;
    TWeightEditBox box(&window);
    box.setValue(3.0f, "kg");
    const DisplayUnit<TWeightEditBox> unit("yd");
    EXPECT_EQ(error_text<std::invalid_argument>([&] { box.presentValue("yd"); }),
              "std::string float2str(const float& _value, const std::string& _units)");
    EXPECT_THROW(box.setValue(1.0f, "yd"), std::invalid_argument);
    EXPECT_EQ(box.GetText(), "3");
    EXPECT_EQ(box.getValue("yd"), 3.0f);
}

TEST(MultiUnitEditBoxTest, AChangedDisplayUnitCountsFromTheNextOperationWithoutConverting)
{
    QWidget window;
    TDistanceEditBox box(&window);
    box.setValue(2.0f, "m");
    const DisplayUnit<TDistanceEditBox> unit("cm");
    EXPECT_EQ(box.GetText(), "2");
    EXPECT_FLOAT_EQ(box.getValue("m"), 0.02f); // the 2 held now counts as centimetres
    box.presentLabel();
    EXPECT_EQ(Label(box), "[cm]");
    box.setValue(1.5f, "m");
    EXPECT_EQ(box.GetText(), "150");
}

TEST(MultiUnitEditBoxTest, WithoutCheckingEveryTextIsValidAndOnlyNumbersAreKept)
{
    QWidget window;
    TVelocityEditBox box(&window);
    box.setValue(80.0f, "km/h");
    box.CheckValidity = false;
    box.SetText("abc");
    EXPECT_EQ(box.GetColor(), clWindow);
    EXPECT_EQ(box.getValue("km/h"), 80.0f);
    box.SetText("90,5");
    EXPECT_EQ(box.getValue("km/h"), 90.5f);
}

TEST(MultiUnitEditBoxTest, AnAllowedEmptyTextIsValidAndKeepsTheValue)
{
    QWidget window;
    TTemperatureEditBox box(&window);
    box.setValue(21.5f, "C");
    box.SetText("");
    EXPECT_EQ(box.GetColor(), clRed);
    box.SetText("21.5");
    box.AllowEmptyText = true;
    box.SetText("");
    EXPECT_EQ(box.GetColor(), clWindow);
    EXPECT_EQ(box.getValue("C"), 21.5f);
}

struct GrammarCase {
    const char* text;
    bool valid;
    float value; // the value held afterwards, from 1.5 before the text
};

void ExpectGrammar(TDistanceEditBox& box, const char* unit, const GrammarCase* begin, const GrammarCase* end)
{
    for (const GrammarCase* c = begin; c != end; ++c) {
        box.setValue(1.5f, unit);
        box.SetText(c->text);
        EXPECT_EQ(box.GetColor(), c->valid ? clWindow : clRed) << unit << " " << c->text;
        EXPECT_FLOAT_EQ(box.getValue(unit), c->value) << unit << " " << c->text;
    }
}

TEST(MultiUnitEditBoxTest, InchesReadWholeInchesAndFractionsBelowOne)
{
    const DisplayUnit<TDistanceEditBox> unit("in");
    QWidget window;
    TDistanceEditBox box(&window);
    const GrammarCase cases[] = {
        {"5 3/4", true, 5.75f},  {"5\" 3/4", true, 5.75f}, {"3/4", true, 0.75f},    {"-1/2", true, -0.5f},
        {"5\"", true, 5.0f},     {"- 7", true, -7.0f},     {"12 1/8", true, 12.125f}, {"4/4", false, 1.5f},
        {"5 3/0", false, 1.5f},  {"5\"3/4", false, 1.5f},  {"5 7/4", false, 1.5f},  {"5 10/16", false, 1.5f},
        {"5.5", false, 1.5f},    {"", false, 1.5f},        {"-", false, 1.5f},      {"5'", false, 1.5f},
    };
    ExpectGrammar(box, "in", std::begin(cases), std::end(cases));
    EXPECT_EQ(Label(box), "[in]");
}

TEST(MultiUnitEditBoxTest, InchesShowInEighthsAndHoldWhatTheyShow)
{
    const DisplayUnit<TDistanceEditBox> unit("in");
    QWidget window;
    TDistanceEditBox box(&window);
    box.setValue(5.3f, "in");
    EXPECT_EQ(box.GetText(), "5\" 1/4");
    EXPECT_EQ(box.getValue("in"), 5.25f);
    box.setValue(0.0254f, "m");
    EXPECT_EQ(box.GetText(), "1\"");
    box.setValue(-0.5f, "in");
    EXPECT_EQ(box.GetText(), "-0\" 1/2");
    EXPECT_EQ(box.getValue("in"), -0.5f);
}

TEST(MultiUnitEditBoxTest, FeetReadFeetInchesAndBoth)
{
    const DisplayUnit<TDistanceEditBox> unit("ft");
    QWidget window;
    TDistanceEditBox box(&window);
    const GrammarCase cases[] = {
        {"5' 4\"", true, 5.0f + 4.0f / 12}, {"7'-2\"", true, 7.0f + 2.0f / 12}, {"34\"", true, 34.0f / 12},
        {"5", true, 5.0f},                  {"5'", true, 5.0f},                {"-5' 6\"", true, -5.5f},
        {"5'6", true, 5.5f},                {"5' 12\"", false, 1.5f},          {"5' 4.5\"", false, 1.5f},
        {"5.5", false, 1.5f},               {"\"", false, 1.5f},               {"5 4", false, 1.5f},
        // The empty text and a lone "-" match but give no number: the value stays.
        {"", true, 1.5f},                   {"-", true, 1.5f},
    };
    ExpectGrammar(box, "ft", std::begin(cases), std::end(cases));
    box.setValue(5.999f, "ft");
    EXPECT_EQ(box.GetText(), "5' 11\"");
    EXPECT_FLOAT_EQ(box.getValue("ft"), 5.0f + 11.0f / 12);
}

TEST(MultiUnitEditBoxTest, ADistanceUnitWithoutAGrammarAcceptsNothing)
{
    QWidget window;
    TDistanceEditBox box(&window);
    box.setValue(2.0f, "m");
    const DisplayUnit<TDistanceEditBox> unit("%");
    box.SetText("3");
    EXPECT_EQ(box.GetColor(), clRed);
    EXPECT_EQ(box.getValue("%"), 2.0f);
    box.CheckValidity = false;
    box.SetText("4");
    EXPECT_EQ(box.GetColor(), clWindow);
    EXPECT_EQ(box.getValue("%"), 2.0f);
}

} // namespace
