// Text files of the optical sensors.
#include "app/opticalfile.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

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

TEST(OpticalFile, AFirstRowWithoutADateThrows)
{
    Temp_Dir dir;
    put_file(dir / "format.txt", "Timestamp A B C\nTimestamp Format: dd/mm/yyyy\n");
    EXPECT_THROW(read_optical_file(dir / "format.txt"), std::exception);
}
