// Text files of the optical sensors.
#include "app/opticalfile.h"

#include "child_process.h"
#include "error_text.h"
#include "special_files.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Parsed {
    std::vector<std::string> labels;
    std::vector<std::vector<float>> columns;
    std::string start; // date and time with milliseconds
};

Parsed Parse(const std::string& text)
{
    Temp_Dir dir;
    put_file(dir / "optical.txt", text);
    OpticalFileResult r = read_optical_file(dir / "optical.txt");
    EXPECT_TRUE(r.event) << r.message;
    Parsed p;
    if (!r.event)
        return p;
    const ORV_ACQ_Data& data = r.event->acq_data;
    EXPECT_EQ(data.sampling_rate(), 512u);
    EXPECT_EQ(data.number_of_digital_channels(), 0u);
    for (unsigned i = 0; i < data.number_of_analogue_channels(); ++i) {
        p.labels.push_back(data.a(i).name());
        p.columns.push_back(data.a(i).v(false));
    }
    p.start = data.timestamp(0, false).date_time_string("-", " ", ":", true, ".");
    return p;
}

// The samples of a column as runs of equal values: "1 0x4000 2".
std::string Runs(const std::vector<float>& samples)
{
    std::ostringstream text;
    for (size_t i = 0, n = 0; i < samples.size(); i += n) {
        for (n = 1; i + n < samples.size() && samples[i + n] == samples[i];)
            ++n;
        text << (i > 0 ? " " : "") << samples[i];
        if (n > 1)
            text << "x" << n;
    }
    return text.str();
}

// The channel count and the distinct columns of an event: "2000 channels: 1 0x4000 2".
std::string Channels(const ORV_Event& event)
{
    const ORV_ACQ_Data& data = event.acq_data;
    std::set<std::string> columns;
    for (unsigned i = 0; i < data.number_of_analogue_channels(); ++i)
        columns.insert(Runs(data.a(i).v(false)));
    std::string text = std::to_string(data.number_of_analogue_channels()) + " channels:";
    for (const std::string& column : columns)
        text += (text.back() == ':' ? " " : " | ") + column;
    return text;
}

// The most memory the process has held so far, in KiB.
long PeakKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The bytes a refusal says the file needs: "... they need 3.0 GiB (3221360004 bytes) of
// memory ..."; 0 when it says none.
std::uint64_t NeededBytes(const std::string& message)
{
    const std::string need = "they need ";
    const size_t at = message.find(need);
    const size_t open = at == std::string::npos ? at : message.find('(', at);
    return open == std::string::npos ? 0 : std::stoull(message.substr(open + 1));
}

// A file of `labels` labels and `rows` rows, of which every `every`-th one, from the
// first on, is full: the k-th full row holds k in every channel, the others are empty.
std::string SparseRows(int labels, int rows, int every)
{
    std::string text = "Timestamp";
    for (int i = 0; i < labels; ++i)
        text += " L" + std::to_string(i);
    text += "\n";
    for (int r = 0; r < rows; ++r) {
        if (r % every == 0) {
            const std::string value = " " + std::to_string(r / every + 1);
            text += "01/01/2010 00:00:00";
            for (int i = 0; i < labels; ++i)
                text += value;
        }
        text += "\n";
    }
    return text;
}

// The room of ReadUnderLimit.
constexpr std::uint64_t kRoom = std::uint64_t{192} << 20;

// The outcome of reading the file in a child process whose address space may grow by
// kRoom: the event's channels, or the message; "exception: ..." when the reader throws.
std::string ReadUnderLimit(const std::string& path)
{
    return orv_test::in_child([&] {
        if (!orv_test::limit_memory(kRoom))
            return std::string("no limit");
        const OpticalFileResult r = read_optical_file(path);
        return r.event ? Channels(*r.event) : r.message;
    });
}

} // namespace

TEST(OpticalFile, HeaderLabelsWithoutFbgAndOneColumnPerLabel)
{
    const std::string text = "Timestamp CH1 FBG1 CH2 CH3\n12/05/2010 13:45:30.125 1.5 2.5 3.5\n";
    std::string crlf; // as written on the other platform
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string& file : {text, crlf}) {
        const Parsed p = Parse(file);
        EXPECT_EQ(p.labels, (std::vector<std::string>{"CH1", "CH2", "CH3"}));
        EXPECT_EQ(p.columns, (std::vector<std::vector<float>>{{1.5f}, {2.5f}, {3.5f}}));
        EXPECT_EQ(p.start, "2010-05-12 13:45:30.125");
    }
}

TEST(OpticalFile, RowsShortLongEmptyAndLinesBeforeTheHeader)
{
    const Parsed p = Parse("Plant 7, recorded by the interrogator\n"
                           "Timestamp Format: dd/mm/yyyy\n"
                           "Timestamp,A,B,C\n"
                           "01/02/2011,00:00:01,1,2,3,99\n"
                           "01/02/2011,00:00:02,4\n"
                           "\n"
                           "01/02/2011\t00:00:03\t7\t8\t9");
    EXPECT_EQ(p.labels, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(p.columns, (std::vector<std::vector<float>>{{1, 4, 0, 7}, {2, 0, 0, 8}, {3, 0, 0, 9}}));
    EXPECT_EQ(p.start, "2011-02-01 00:00:01.000");
}

TEST(OpticalFile, ASecondHeaderAddsLabelsAndASingleLabelNeedsNoEstimate)
{
    Parsed p = Parse("Timestamp X Y Z\nTimestamp W V U\n03/04/2012 10:00:00 1 2 3 4 5 6\n");
    EXPECT_EQ(p.labels, (std::vector<std::string>{"X", "Y", "Z", "W", "V", "U"}));
    EXPECT_EQ(p.columns.back(), std::vector<float>{6});

    p = Parse("Timestamp only FBG9 FBG8\n03/04/2012 10:00:00 5\n03/04/2012 10:00:00 6\n");
    EXPECT_EQ(p.labels, std::vector<std::string>{"only"});
    EXPECT_EQ(p.columns, (std::vector<std::vector<float>>{{5, 6}}));
}

TEST(OpticalFile, FailuresGiveTheirMessages)
{
    Temp_Dir dir;
    const struct {
        const char* name;
        const char* text; // null: no file
        std::string message;
    } cases[] = {
        {"missing.txt", nullptr, "Cannot open file " + (dir / "missing.txt")},
        {"empty.txt", "", "File " + (dir / "empty.txt") + " is empty"},
        {"word.txt", "Timestamp A B C\n01/01/2010 00:00:00 1 x1 3\n", "Cannot convert x1 to number"},
        {"header.txt", "Timestamp A B C\n", "No data found in file" + (dir / "header.txt")},
        {"noheader.txt", "01/01/2010 00:00:00 1 2 3\n", "No data found in file" + (dir / "noheader.txt")},
    };
    for (const auto& c : cases) {
        if (c.text)
            put_file(dir / c.name, c.text);
        const OpticalFileResult r = read_optical_file(dir / c.name);
        EXPECT_FALSE(r.event) << c.name;
        EXPECT_EQ(r.message, c.message);
    }
}

// An open that fails for another cause than a missing file adds the system's cause.
TEST(OpticalFile, AnOpenWithoutDescriptorsLeftNamesTheCause)
{
    Temp_Dir dir;
    const std::string path = dir / "optical.txt";
    put_file(path, "Timestamp A B C\n01/01/2010 00:00:00 1 2 3\n");
    EXPECT_EQ(orv_test::in_child([&] {
                  if (!orv_test::exhaust_descriptors())
                      return std::string("no limit");
                  return read_optical_file(path).message;
              }),
              "Cannot open file " + path + ": 24 (Too many open files)");
}

// The first row's date and time give the start; where they cannot be read the error
// names the file and the line.
TEST(OpticalFile, AFirstRowWithoutADateNamesItsFileAndLine)
{
    Temp_Dir dir;
    const struct {
        const char* text;
        std::string message;
    } cases[] = {
        {"Timestamp A B C\nTimestamp Format: dd/mm/yyyy\n", "line 2: the date and time \"Timestamp Format:\""},
        {"Timestamp A B C\n12/05 13:45:30 1 2 3\n", "line 2: the date and time \"12/05 13:45:30\""},
        {"Timestamp A B C\n\n\n", "line 2: the date and time \"\""},
        {"x\nTimestamp A B C\n12/05/2010 13:45 1 2 3\n", "line 3: the date and time \"12/05/2010 13:45\""},
        {"Timestamp A B C\n12/05/2010\n", "line 2: the date and time \"12/05/2010\""},
    };
    for (const auto& c : cases) {
        put_file(dir / "date.txt", c.text);
        EXPECT_EQ(orv_test::error_text<std::invalid_argument>([&] { read_optical_file(dir / "date.txt"); }),
                  dir / "date.txt" + ", " + c.message + " cannot be read (dd/mm/yyyy hh:mm:ss[.fff] expected)");
    }
}

// A file cut off in its last row: the row lacks values and its line end. The rows
// before it are shown and the user is told that the file ends early; a whole last row
// without a line end counts, and a short row within the file keeps its zeros.
TEST(OpticalFile, ALastRowCutShortIsLeftOutAndTold)
{
    Temp_Dir dir;
    const std::string path = dir / "cut.txt";
    const std::string whole = "Timestamp A B C\n01/02/2011 00:00:01 1 2 3\n01/02/2011 00:00:02 4\n";
    const struct {
        std::string text;
        std::vector<std::vector<float>> columns;
        std::string message;
    } cases[] = {
        {whole + "01/02/2011 00:00:03 7 8", {{1, 4}, {2, 0}, {3, 0}},
         "File " + path + " ends early: its last line (line 4) is cut short and is left out"},
        {whole + "01/02/20", {{1, 4}, {2, 0}, {3, 0}},
         "File " + path + " ends early: its last line (line 4) is cut short and is left out"},
        {whole + "01/02/2011 00:00:03 7 8 9", {{1, 4, 7}, {2, 0, 8}, {3, 0, 9}}, ""},
        {whole, {{1, 4}, {2, 0}, {3, 0}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        put_file(path, c.text);
        const OpticalFileResult r = read_optical_file(path);
        ASSERT_TRUE(r.event) << r.message;
        EXPECT_EQ(r.message, c.message);
        std::vector<std::vector<float>> columns;
        for (unsigned i = 0; i < r.event->acq_data.number_of_analogue_channels(); ++i)
            columns.push_back(r.event->acq_data.a(i).v(false));
        EXPECT_EQ(columns, c.columns);
    }

    // Nothing whole is left: no data.
    put_file(path, "Timestamp A B C\n01/02/2011 00:00:01 1");
    const OpticalFileResult r = read_optical_file(path);
    EXPECT_FALSE(r.event);
    EXPECT_EQ(r.message, "No data found in file" + path);
}

// A FIFO, a device or a directory is refused at once with its name: the open does not
// wait for a writer, and nothing is read from a device that never ends.
TEST(OpticalFile, SpecialFilesAreRefusedWithoutBeingRead)
{
    Temp_Dir dir;
    const std::vector<orv_test::Special_File> files = orv_test::special_files(dir, ".txt");
    for (const orv_test::Special_File& file : files) {
        SCOPED_TRACE(file.kind);
        OpticalFileResult r;
        const bool returned = orv_test::returns_without_blocking([&] { r = read_optical_file(file.path); }, files[0].path);
        EXPECT_TRUE(returned) << "blocked in the open";
        EXPECT_FALSE(r.event);
        EXPECT_EQ(r.message, "'" + file.path + "' is not a regular file");
    }
}

TEST(OpticalFile, ALineLongerThan64MiBIsToldWithItsFileAndLine)
{
    // Two lines (free text, or a header whose columns would reserve room by the file's
    // size), then a line of 1 GiB of nothing (no disk blocks), read under a limit of
    // 256 MiB more than the reader maps.
    for (const char* head : {"sensor export\nunits: microstrain\n",
                             "sensor export\nTimestamp,A,B,C\n"}) {
        SCOPED_TRACE(head);
        Temp_Dir dir;
        const std::string path = dir / "long.txt";
        put_file(path, head);
        ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 30), 0);
        EXPECT_EQ(orv_test::in_child([&] {
                      if (!orv_test::limit_memory(256ull << 20))
                          return std::string("no limit");
                      const OpticalFileResult r = read_optical_file(path);
                      return (r.event ? "an event; " : "") + r.message;
                  }),
                  "Cannot read '" + path + "': line 3 is longer than 64 MiB");
    }
}

// Every row pads all columns to its number, so a small file of many labels and empty
// lines asks for samples as labels x rows. Where they cannot be held the file is refused
// before a column is padded, whether the final padding or a full row after empty ones
// would make them: no event, and the message gives the channels, the samples, the memory
// they need (the samples, and little besides for what the labels cost) and the memory
// the process may still take. Read under a limit of 1 GiB more than the reader
// maps: the reader's peak memory stays far below what the padding would fill. Files of
// that shape that fit are read whole with their rows of zeros, also when their samples
// are large enough to be measured.
TEST(OpticalFile, ColumnsPaddedBeyondTheMemoryLeftAreRefusedBeforeAnyIsPadded)
{
    Temp_Dir dir;
    const std::string path = dir / "padded.txt";
    const struct {
        int labels;
        int empty_rows;
        bool full_last_row; // of 2s; the first row holds 1s
        bool refused;
        std::string outcome; // the message's start, or the event's channels
    } cases[] = {
        {20000, 40000, false, true, "File " + path + " has 20000 channels of 40001 samples: they need 3.0 GiB ("},
        {20000, 40000, true, true, "File " + path + " has 20000 channels of 40002 samples: they need 3.0 GiB ("},
        {2000, 4000, true, false, "2000 channels: 1 0x4000 2"},
        {3, 3, false, false, "3 channels: 1 0x3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.labels) + " labels, " + std::to_string(c.empty_rows) + " empty rows");
        std::string text = "Timestamp";
        for (int i = 0; i < c.labels; ++i)
            text += " L" + std::to_string(i);
        text += "\n01/01/2010 00:00:00";
        for (int i = 0; i < c.labels; ++i)
            text += " 1";
        text += "\n" + std::string(static_cast<size_t>(c.empty_rows), '\n');
        if (c.full_last_row) {
            text += "01/01/2010 00:00:01";
            for (int i = 0; i < c.labels; ++i)
                text += " 2";
            text += "\n";
        }
        put_file(path, text);
        const std::string outcome = orv_test::in_child([&] {
            if (!orv_test::limit_memory(1ull << 30))
                return std::string("no limit");
            const long before = PeakKiB();
            const OpticalFileResult r = read_optical_file(path);
            const long grown = (PeakKiB() - before) >> 10;
            std::string text = r.event ? Channels(*r.event) : r.message;
            if (grown > 256)
                text += " (the peak grew by " + std::to_string(grown) + " MiB)";
            return text;
        });
        if (c.refused) {
            EXPECT_EQ(outcome.substr(0, c.outcome.size()), c.outcome);
            const std::uint64_t samples =
                std::uint64_t{4} * static_cast<std::uint64_t>(c.labels) * (c.empty_rows + (c.full_last_row ? 2 : 1));
            EXPECT_GE(NeededBytes(outcome), samples) << outcome;
            EXPECT_LE(NeededBytes(outcome), samples + samples / 100) << outcome;
            EXPECT_NE(outcome.find(" bytes) of memory, more than this process may still take: "), std::string::npos)
                << outcome;
            EXPECT_EQ(outcome.back(), '.') << outcome;
        } else {
            EXPECT_EQ(outcome, c.outcome);
        }
    }
}

// At its peak the reader holds the samples and what it takes to gather them, and that is
// what is weighed against the room: a file of 20,000 labels, one full row and empty lines
// whose samples need 0.6 or 0.9 of the room is read whole or refused by the message
// naming it, never ended by a failed allocation; one needing 0.3 of the room is read
// whole, and one needing more than the room is refused.
TEST(OpticalFile, AFileIsReadWholeOrRefusedByItsMessageWhateverShareOfTheRoomItNeeds)
{
    Temp_Dir dir;
    const std::string path = dir / "share.txt";
    constexpr int labels = 20000;
    const struct {
        double share;
        bool whole;   // read whole for certain
        bool refused; // refused for certain
    } cases[] = {
        {0.3, true, false},
        {0.6, false, false},
        {0.9, false, false},
        {1.1, false, true},
    };
    for (const auto& c : cases) {
        const int rows = static_cast<int>(c.share * double(kRoom) / (4.0 * labels));
        SCOPED_TRACE(std::to_string(c.share) + " of the room: " + std::to_string(rows) + " rows");
        put_file(path, SparseRows(labels, rows, rows));
        const std::string outcome = ReadUnderLimit(path);
        const std::string whole = "20000 channels: 1 0x" + std::to_string(rows - 1);
        const std::string refusal =
            "File " + path + " has 20000 channels of " + std::to_string(rows) + " samples: they need ";
        if (c.whole)
            EXPECT_EQ(outcome, whole);
        else if (c.refused)
            EXPECT_EQ(outcome.substr(0, refusal.size()), refusal) << outcome;
        else
            EXPECT_TRUE(outcome == whole || outcome.substr(0, refusal.size()) == refusal) << outcome;
    }
}

// A column that grows by doubling holds up to twice its samples, and the room found
// early is not trusted once the columns have taken it: a file of 20,000 labels with a
// full row every 200 rows, whose samples reach 3 times the room, is refused by the
// message naming it. A small file of that shape is read whole.
TEST(OpticalFile, AFullRowEvery200RowsBeyondTheRoomIsRefused)
{
    Temp_Dir dir;
    const std::string path = dir / "every200.txt";
    constexpr int labels = 20000;
    put_file(path, SparseRows(labels, static_cast<int>(3 * kRoom / (4 * labels)), 200));
    const std::string outcome = ReadUnderLimit(path);
    const std::string refusal = "File " + path + " has 20000 channels of ";
    EXPECT_EQ(outcome.substr(0, refusal.size()), refusal) << outcome;
    EXPECT_NE(outcome.find("more than this process may still take: "), std::string::npos) << outcome;

    put_file(path, SparseRows(labels, 601, 200));
    EXPECT_EQ(ReadUnderLimit(path), "20000 channels: 1 0x199 2 0x199 3 0x199 4");
}

// The tokens of a line are held as texts in a list, far more than the line's bytes: a
// row of 6 million values (12 MB) that the room cannot hold as tokens is refused by the
// message naming the file before it is split.
TEST(OpticalFile, ALineWhoseTokensCannotBeHeldIsRefused)
{
    Temp_Dir dir;
    const std::string path = dir / "long.txt";
    std::string text = "Timestamp A B C\n01/01/2010 00:00:00";
    for (int i = 0; i < 6000000; ++i)
        text += " 1";
    put_file(path, text + "\n");
    const std::string outcome = ReadUnderLimit(path);
    const std::string refusal = "File " + path + " has 3 channels of 0 samples: they need ";
    EXPECT_EQ(outcome.substr(0, refusal.size()), refusal) << outcome;
}
