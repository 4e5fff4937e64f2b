#include "app/opticalfile.h"

#include "orv/orv_fs.h"
#include "orv/orv_input_file.h"
#include "utils/memory_room.h"
#include "utils/parseline.h"
#include "utils/throw.h"
#include "utils/timestamp.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// The most rows reserved ahead per column (4 MiB of values).
constexpr size_t kReservedRows = size_t{1} << 20;

// Bytes of `channels` columns of `rows` samples each; the largest count when that does
// not fit in 64 bits.
std::uint64_t sample_bytes(std::uint64_t channels, std::uint64_t rows)
{
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    if (rows != 0 && channels > most / sizeof(float) / rows)
        return most;
    return channels * rows * sizeof(float);
}

bool is_header(const ParseLine& line)
{
    return line.size() >= 4 && line.tokens()[0] == "Timestamp" && line.tokens()[1] != "Format:";
}

// The time of a data row: its date (day/month/year) and time of day. A row whose date
// and time cannot be read throws std::invalid_argument naming the file and the line.
Timestamp row_time(const ParseLine& line, const std::string& path, size_t line_number)
{
    const auto refuse = [&] {
        std::string text;
        for (size_t i = 0; i < line.size() && i < 2; ++i)
            text += (i > 0 ? " " : "") + line.tokens()[i];
        ORV_THROW(std::invalid_argument, path + ", line " + std::to_string(line_number) + ": the date and time \"" +
                                             text + "\" cannot be read (dd/mm/yyyy hh:mm:ss[.fff] expected)");
    };
    if (line.size() < 2)
        refuse();
    const ParseLine date(line.tokens()[0], "/", 0, true);
    if (date.size() < 3)
        refuse();
    try {
        return Timestamp(date.tokens()[2] + "/" + date.tokens()[1] + "/" + date.tokens()[0] + " " + line.tokens()[1],
                         "/ :.");
    } catch (const std::exception&) {
        refuse();
    }
    return Timestamp(0, 0);
}

} // namespace

OpticalFileResult read_optical_file(const std::string& path)
{
    OpticalFileResult result;
    std::optional<ORV_Input_File> in;
    try {
        in.emplace(path);
    } catch (const file_error& e) {
        result.message = e.what();
        return result;
    }
    if (!in->is_open()) {
        result.message = open_failure("Cannot open file " + path, in->error());
        return result;
    }
    const auto size = in->size();
    if (size == 0) {
        result.message = "File " + path + " is empty";
        return result;
    }

    std::vector<std::string> labels;
    std::vector<std::vector<float>> columns;
    // Columns given their room ahead.
    size_t sized = 0;
    size_t rows = 0;
    Timestamp start(0, 0);
    bool header_seen = false;
    std::string text;
    bool ended = false;
    size_t line_number = 0;
    ParseLine line;
    // A read that fails, or a line beyond the reader's bound, ends the file with the
    // reader's error.
    std::optional<std::string> failure;
    const auto next_line = [&] {
        try {
            return in->read_line(text, ended);
        } catch (const file_error& e) {
            failure = e.what();
            return false;
        }
    };
    // Padding a column with zeros commits the file to every label's column holding
    // every row so far: a file of many labels and empty lines is small, its samples
    // are not. Before a column is padded the reader checks that the process can hold
    // them; otherwise the message says so and no event is made.
    Memory_Room room;
    const auto can_hold_rows = [&] {
        const std::uint64_t needed = sample_bytes(labels.size(), rows);
        const std::string shortfall = room.shortfall(needed);
        if (shortfall.empty())
            return true;
        result.message = "File " + path + " has " + std::to_string(labels.size()) + " channels of " +
                         std::to_string(rows) + " samples: they need " + size_text(needed) +
                         " of memory, more than " + shortfall + ".";
        return false;
    };
    while (next_line()) {
        ++line_number;
        // Lines written on the other platform end in "\r\n".
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        line = ParseLine(text, ",\t ", 0, true);
        if (is_header(line)) {
            for (size_t i = 1; i < line.size(); ++i)
                if (line.tokens()[i].compare(0, 3, "FBG") != 0)
                    labels.push_back(line.tokens()[i]);
            columns.resize(labels.size());
            // Room for the rows the file can hold at about 8 bytes per value; never
            // more than the file's size allows, and no estimate for a single label. The
            // estimate is only a start (columns grow with their rows), so it stops at
            // kReservedRows: a huge file whose lines turn out too long costs no memory.
            // Columns already sized keep their room: the estimate only shrinks with more
            // labels, so each header costs its own labels alone.
            if (labels.size() > 1) {
                const auto estimate =
                    std::min(static_cast<size_t>(size / ((labels.size() - 1) * 8)), kReservedRows);
                for (; sized < columns.size(); ++sized)
                    columns[sized].reserve(estimate);
            }
            header_seen = true;
            continue;
        }
        if (!header_seen)
            continue;
        // A last line without its line end that lacks values was cut off with the file:
        // it is left out, its last number may be cut too.
        if (!ended && line.size() > 0 && line.size() < labels.size() + 2) {
            result.message = "File " + path + " ends early: its last line (line " + std::to_string(line_number) +
                             ") is cut short and is left out";
            break;
        }
        if (start.as_double() == 0)
            start = row_time(line, path, line_number);
        ++rows;
        for (size_t i = 0; i < labels.size() && i + 2 < line.size(); ++i) {
            std::vector<float>& column = columns[i];
            if (column.size() < rows) {
                if (column.size() + 1 < rows && !can_hold_rows())
                    return result;
                column.resize(rows, 0.0f);
            }
            try {
                column[rows - 1] = line.getFloat(i + 2);
            } catch (const std::invalid_argument&) {
                result.message = "Cannot convert " + line.tokens()[i + 2] + " to number";
                return result;
            }
        }
    }
    if (failure) {
        result.message = *failure;
        return result;
    }
    if (rows == 0) {
        result.message = "No data found in file" + path;
        return result;
    }
    if (std::any_of(columns.begin(), columns.end(), [&](const std::vector<float>& c) { return c.size() < rows; }) &&
        !can_hold_rows())
        return result;

    ORV_ACQ_Data data(512, static_cast<unsigned>(columns.size()), 0, static_cast<unsigned>(rows), 2147483647u);
    ORV_Event& event = result.event.emplace();
    event.acq_data = std::move(data);
    event.acq_data.set_timestamp(0, start);
    for (size_t i = 0; i < columns.size(); ++i) {
        columns[i].resize(rows, 0.0f);
        event.acq_data.a(i).v(columns[i]);
        event.acq_data.a(i).set_label(labels[i]);
    }
    return result;
}
