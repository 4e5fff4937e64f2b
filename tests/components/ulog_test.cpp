#include "components/ulog.h"

#include "log_capture.h"
#include "scripted_ui.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

class LogTest : public ::testing::Test {
protected:
    LogCapture log;
};

// Whether text holds "[yyyy.mm.dd hh:nn:ss] " at pos.
bool StampAt(const std::string& text, size_t pos)
{
    const std::string form = "[dddd.dd.dd dd:dd:dd] ";
    if (text.size() < pos + form.size())
        return false;
    for (size_t i = 0; i < form.size(); ++i) {
        const char c = text[pos + i];
        if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(c)) : c != form[i])
            return false;
    }
    return true;
}

// The text with every time stamp taken out; fails the test at a line without one.
std::string WithoutStamps(const std::string& text)
{
    std::string out;
    size_t pos = 0;
    bool lineStart = true;
    while (pos < text.size()) {
        if (lineStart) {
            EXPECT_TRUE(StampAt(text, pos)) << "at " << pos << " of " << text;
            pos += 22;
            lineStart = false;
            continue;
        }
        out.push_back(text[pos]);
        lineStart = text[pos] == '\n';
        ++pos;
    }
    return out;
}

std::string LocalNow()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y.%m.%d %H:%M:%S", &tm);
    return buf;
}

TEST_F(LogTest, AppendsOneLinePerReportInOrder)
{
    const std::string before = LocalNow();
    LogError("TFrameImage.SetWidth", "Width is less than LeftMargin+RightMargin", 2, false, "DEFAULT");
    LogError("TSimpleReduction.Read", "second", 1, false, "DEFAULT");
    const std::string after = LocalNow();

    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_TRUE(StampAt(lines[0], 0)) << lines[0];
    EXPECT_GE(lines[0].substr(1, 19), before);
    EXPECT_LE(lines[0].substr(1, 19), after);
    EXPECT_EQ(lines[0].substr(22), "[E::TFrameImage.SetWidth] Width is less than LeftMargin+RightMargin");
    EXPECT_EQ(lines[1].substr(22), "[W::TSimpleReduction.Read] second");
}

TEST_F(LogTest, LineEndIsAddedUnlessTheMessageEndsInAControlCharacter)
{
    LogError("a", "plain", 2, false, "DEFAULT");
    LogError("b", "with line end\r\n", 2, false, "DEFAULT");
    LogError("c", "", 2, false, "DEFAULT");
    LogError("d", "tab\t", 2, false, "DEFAULT");
    LogError("e", "last", 2, false, "DEFAULT");
    // The tab ends its line without a line break, so the next report follows on it.
    const std::string text = log.Text();
    const size_t joined = text.find("tab\t");
    ASSERT_NE(joined, std::string::npos);
    EXPECT_TRUE(StampAt(text, joined + 4));
    std::string expected = "[E::a] plain\n[E::b] with line end\r\n[E::c] \n[E::d] tab\t";
    EXPECT_EQ(WithoutStamps(text.substr(0, joined + 4)), expected);
    EXPECT_EQ(text.substr(joined + 4 + 22), "[E::e] last\n");
}

TEST_F(LogTest, SeverityLettersAndApplicationName)
{
    LogSetAppName("X");
    LogError("where", "info", 0, false, "DEFAULT");
    LogError("where", "warning", 1, false, "DEFAULT");
    LogError("where", "error", 2, false, "DEFAULT");
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(22), "[I:X:where] info");
    EXPECT_EQ(lines[1].substr(22), "[W:X:where] warning");
    EXPECT_EQ(lines[2].substr(22), "[E:X:where] error");
}

TEST_F(LogTest, OnlyTheExactWordDefaultNamesTheDefaultFile)
{
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(log.Folder());
    LogError("w", "to a file called default", 2, false, "default");
    LogError("w", "to another file", 2, false, log.Folder() + "/other.log");
    std::filesystem::current_path(cwd);

    EXPECT_TRUE(log.Lines().empty());
    EXPECT_NE(LogCapture::ReadFile(log.Folder() + "/default").find("to a file called default"), std::string::npos);
    EXPECT_NE(LogCapture::ReadFile(log.Folder() + "/other.log").find("to another file"), std::string::npos);

    LogSetDefaultFileName(log.Folder() + "/elsewhere.log");
    LogError("w", "moved", 2, false, "DEFAULT");
    EXPECT_NE(LogCapture::ReadFile(log.Folder() + "/elsewhere.log").find("moved"), std::string::npos);

    // "DEFAULT" gives back the file beside the executable (its folder is writable here).
    LogSetDefaultFileName("DEFAULT");
    EXPECT_EQ(std::filesystem::path(LogDefaultFileName()),
              std::filesystem::canonical("/proc/self/exe").parent_path() / "ERROR.LOG");
}

TEST_F(LogTest, MissingFoldersAreCreatedOnTheFirstReport)
{
    const std::string path = log.Folder() + "/a/b/ERROR.LOG";
    LogSetDefaultFileName(path);
    LogError("w", "deep", 2, false, "DEFAULT");
    EXPECT_NE(LogCapture::ReadFile(path).find("deep"), std::string::npos);
}

TEST_F(LogTest, ALogThatCannotBeWrittenGoesToStandardErrorAndReturns)
{
    std::ofstream(log.Folder() + "/plainfile") << "x";
    const struct {
        std::string file;
        const char* complaint;
    } cases[] = {
        {log.Folder() + "/plainfile/sub/ERROR.LOG", "Could not create directory"},
        {log.Folder(), "Could not open file for writing"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        LogError("where", "lost report", 2, false, c.file);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.complaint), std::string::npos) << err;
        EXPECT_NE(err.find("[E::where] lost report"), std::string::npos) << err;
    }
}

TEST_F(LogTest, DialogShowsWhereSeverityAndQuotedMessage)
{
    InstalledScriptedUi ui;
    LogError("TFrameImage.Paint", "broken", 1, true, "DEFAULT");
    LogError("TFrameImage.Paint", "quiet", 2, false, "DEFAULT");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "TFrameImage.Paint: Warning: \"broken\"");
    EXPECT_EQ(log.Lines().size(), 2u);
}

TEST_F(LogTest, FatalReportEndsTheProgramWithItsSeverity)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // the child writes into this test's folder
    EXPECT_EXIT(LogError("TXYMultiGraph.Create", "cannot build", 3, false, "DEFAULT"), ::testing::ExitedWithCode(3), "");
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(22), "[F::TXYMultiGraph.Create] cannot build");

    LogSetHaltAboveSeverity(4);
    LogError("TXYMultiGraph.Create", "survived", 3, false, "DEFAULT");
    EXPECT_EQ(log.Lines().size(), 2u);

    LogSetHaltAboveSeverity(1);
    EXPECT_EXIT(LogError("w", "a warning now halts", 1, false, "DEFAULT"), ::testing::ExitedWithCode(1), "");
}

// Shows message boxes on the standard error stream, where a death test can see them.
struct PrintingUi : ScriptedUi {
    vcl::TModalResult MessageDlg(const vcl::String& text, vcl::TMsgDlgType, vcl::TMsgDlgButtons) override
    {
        std::fprintf(stderr, "box: %s\n", text.toStdString().c_str());
        return vcl::mrOk;
    }
};

TEST_F(LogTest, DialogOfAFatalReportSaysTheProgramWillExit)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            PrintingUi ui;
            vcl::ScopedUserInterface guard(ui);
            LogError("where", "gone", 3, true, "DEFAULT");
        },
        ::testing::ExitedWithCode(3), "box: where: Fatal Error: \"gone\" \\(Program will exit\\)");
}

TEST(LogLocation, BesideTheExecutableOrInTheUsersStateFolder)
{
    const struct {
        bool writable;
        const char* stateHome;
        const char* home;
        const char* expected;
    } cases[] = {
        {true, "/state", "/home/u", "/opt/wim/bin/ERROR.LOG"},
        {false, "/state", "/home/u", "/state/eventview/ERROR.LOG"},
        {false, nullptr, "/home/u", "/home/u/.local/state/eventview/ERROR.LOG"},
        {false, "", "/home/u", "/home/u/.local/state/eventview/ERROR.LOG"},
        {false, "relative/state", "/home/u", "/home/u/.local/state/eventview/ERROR.LOG"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogInitialFileName("/opt/wim/bin/eventview", c.writable, c.stateHome, c.home), c.expected);
}

} // namespace
