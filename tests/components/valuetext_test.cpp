#include "components/uvalueedit.h"
#include "components/uvaluestatictext.h"

#include "vcl/sysutils.h"

#include <gtest/gtest.h>

using namespace vcl;

namespace {

// The number controls differ only in where their text lives.
template <class Control>
struct Text;

template <>
struct Text<TValueStaticText> {
    static String Get(const TValueStaticText& c) { return c.GetCaption(); }
    static void Set(TValueStaticText& c, const String& s) { c.SetCaption(s); }
};

template <>
struct Text<TValueEdit> {
    static String Get(const TValueEdit& c) { return c.GetText(); }
    static void Set(TValueEdit& c, const String& s) { c.SetText(s); }
};

template <class Control>
class ValueTextTest : public ::testing::Test {
protected:
    String Shown() const { return Text<Control>::Get(control); }
    void Show(const String& s) { Text<Control>::Set(control, s); }

    QWidget window;
    Control control{&window};
};

using Controls = ::testing::Types<TValueStaticText, TValueEdit>;
TYPED_TEST_SUITE(ValueTextTest, Controls);

TYPED_TEST(ValueTextTest, FloatIsWrittenWithTheFormat)
{
    const struct {
        const char* format;
        long double value;
        const char* shown;
    } cases[] = {
        {"0.000", -10.24L, "-10.240"},
        {"", -10.24L, "-10.24"},
        {"0.0", 2.25L, "2.3"},
        {"0.00 'Hz'", 5, "5.00 Hz"},
        {"", 1e20L, "1E20"},
    };
    for (const auto& c : cases) {
        this->control.SetFormat(c.format);
        this->control.SetFloat(c.value);
        EXPECT_EQ(this->Shown(), QString::fromUtf8(c.shown)) << c.format;
    }
}

TYPED_TEST(ValueTextTest, FormatAppliesFromTheNextAssignment)
{
    this->control.SetFormat("0.000");
    this->control.SetFloat(-10.24L);
    this->control.SetFormat("");
    EXPECT_EQ(this->Shown(), "-10.240");
    this->control.SetFloat(-10.24L);
    EXPECT_EQ(this->Shown(), "-10.24");
}

TYPED_TEST(ValueTextTest, IntAndFloatReadTheText)
{
    this->control.SetInt(42);
    EXPECT_EQ(this->Shown(), "42");
    EXPECT_EQ(this->control.GetFloat(), 42.0L);
    this->Show(" -7");
    EXPECT_EQ(this->control.GetInt(), -7);
    this->Show("2.5e-3");
    EXPECT_EQ(this->control.GetFloat(), 2.5e-3L);
}

TYPED_TEST(ValueTextTest, TextsThatAreNotNumbersRaiseAndStay)
{
    for (const char* text : {"3.5", "", "abc", "99999999999"}) {
        this->Show(text);
        EXPECT_THROW(this->control.GetInt(), EConvertError) << text;
        EXPECT_EQ(this->Shown(), text);
    }
    for (const char* text : {"", "1.2.3", "x"}) {
        this->Show(text);
        EXPECT_THROW(this->control.GetFloat(), EConvertError) << text;
    }
}

TEST(ValueEditTest, WritingANumberFiresOnChangeWithTheNewText)
{
    QWidget window;
    TValueEdit edit(&window);
    edit.SetFormat("0.000");
    std::vector<String> seen;
    edit.OnChange = [&](TObject* sender) {
        EXPECT_EQ(sender, &edit);
        seen.push_back(edit.GetText());
    };
    edit.SetFloat(0.125L);
    edit.SetFloat(0.125L); // the same text again
    edit.SetInt(3);
    EXPECT_EQ(seen, (std::vector<String>{"0.125", "3"}));
}

} // namespace
