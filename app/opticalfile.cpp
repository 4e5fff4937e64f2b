#include "app/opticalfile.h"

#include "orv/orv_fs.h"
#include "orv/orv_input_file.h"
#include "utils/memory_room.h"
#include "utils/parseline.h"
#include "utils/throw.h"
#include "utils/timestamp.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

// The most rows reserved ahead per column (4 MiB of values).
constexpr size_t kReservedRows = size_t{1} << 20;

constexpr std::uint64_t kMostBytes = std::numeric_limits<std::uint64_t>::max();

// Byte counts that would not fit in 64 bits are the largest count (as saturated_sum's).
std::uint64_t product(std::uint64_t a, std::uint64_t b)
{
    return b != 0 && a > kMostBytes / b ? kMostBytes : a * b;
}

// Bytes of `channels` columns of `rows` samples each.
std::uint64_t sample_bytes(std::uint64_t channels, std::uint64_t rows)
{
    return product(product(channels, rows), sizeof(float));
}

// About what a label costs the reader besides its samples: its text in the list of labels
// and in its channel, its place in the lists of labels and of columns (lists that grow by
// doubling), its channel in the block, whose list grows by doubling too (the old list and
// the new one are held at once while it grows), and the channel's holder of samples.
std::uint64_t label_bytes(const std::string& label)
{
    constexpr std::uint64_t sample_holder = 64;
    const std::uint64_t text = label.size() > std::string().capacity() ? label.size() + 1 : 0;
    return 2 * (sizeof(std::string) + text) + 2 * sizeof(std::vector<float>) + 3 * sizeof(ORV_ACQ_Analogue_Data) +
           sample_holder;
}

// Lines from this length on have their tokens weighed against the room before they are
// split; the tokens of a shorter line take less than small_memory_need.
constexpr size_t kLongLine = size_t{1} << 18;

// What the tokens of a line are separated by (runs of them).
constexpr std::string_view kSeparators = ",\t ";

bool is_separator(char c)
{
    return kSeparators.find(c) != std::string_view::npos;
}

// About the bytes of the tokens a line is split into at runs of commas, tabs and blanks:
// a text each (held apart when longer than a text holds in place), in a list that grows
// by doubling, the old list and the new one held at once while it grows.
std::uint64_t token_bytes(const std::string& text)
{
    const size_t in_place = std::string().capacity();
    std::uint64_t tokens = 0;
    std::uint64_t apart = 0;
    size_t run = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !is_separator(text[i])) {
            ++run;
            continue;
        }
        if (run > 0) {
            ++tokens;
            apart += run > in_place ? run + 1 : 0;
        }
        run = 0;
    }
    const std::uint64_t list = std::bit_ceil(tokens);
    return (list + list / 2) * sizeof(std::string) + apart;
}

// The bytes the tokens of a split line hold.
std::uint64_t held_token_bytes(const ParseLine& line)
{
    const size_t in_place = std::string().capacity();
    std::uint64_t bytes = line.tokens().capacity() * sizeof(std::string);
    for (const std::string& token : line.tokens())
        bytes += token.size() > in_place ? token.size() + 1 : 0;
    return bytes;
}

// The labels and rows read so far.
struct Counts {
    size_t labels = 0;
    size_t rows = 0;
};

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

// The reading itself; `counts` follows the labels and rows read.
OpticalFileResult read_file(const std::string& path, Counts& counts)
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
    size_t& rows = counts.rows;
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
    // are not. Every column grows by doubling, and the block takes each column over
    // once the file is read, a column with room to spare being copied to its size
    // first. Before the reader takes memory (for labels, for a column's growth, for
    // handing the columns over, and for the tokens of a long line) it checks that the
    // process can hold the most it will hold at once: what its labels cost and the
    // larger of its columns (with their spare room, and a growing column's old room) and
    // the samples the block will hold, besides the tokens of a long line. Otherwise the
    // message says so and no event is made.
    Memory_Room room;
    // What the labels cost besides their samples (see label_bytes), the room of the
    // columns, and what the tokens of the last long line hold, in bytes.
    std::uint64_t label_cost = 0;
    std::uint64_t column_bytes = 0;
    std::uint64_t line_bytes = 0;
    // What is short for `needed` bytes and the last long line's tokens; empty if nothing.
    const auto shortfall_for = [&](std::uint64_t needed) {
        return room.shortfall(saturated_sum(needed, line_bytes), column_bytes + line_bytes);
    };
    const auto can_hold = [&](size_t channels, std::uint64_t needed) {
        const std::string shortfall = shortfall_for(needed);
        needed = saturated_sum(needed, line_bytes);
        if (shortfall.empty())
            return true;
        result.message = "File " + path + " has " + std::to_string(channels) + " channels of " +
                         std::to_string(rows) + " samples: they need " + size_text(needed) +
                         " of memory, more than " + shortfall + ".";
        return false;
    };
    // Gives the column room for the rows as the vector itself would grow (by its size,
    // at least to the rows).
    const auto grow = [&](std::vector<float>& column) {
        const size_t capacity = std::max(rows, 2 * column.size());
        const std::uint64_t grown = product(capacity, sizeof(float));
        if (!can_hold(labels.size(), saturated_sum(label_cost, std::max(saturated_sum(column_bytes, grown),
                                                              sample_bytes(labels.size(), rows)))))
            return false;
        column_bytes -= column.capacity() * sizeof(float);
        column.reserve(capacity);
        column_bytes += column.capacity() * sizeof(float);
        return true;
    };
    while (next_line()) {
        ++line_number;
        // Lines written on the other platform end in "\r\n".
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        // The tokens of a long line are made while those of the line before are held.
        const bool long_line = text.size() >= kLongLine;
        if (long_line &&
            !can_hold(labels.size(), saturated_sum(saturated_sum(label_cost, column_bytes), token_bytes(text))))
            return result;
        line = ParseLine(text, std::string(kSeparators), 0, true);
        line_bytes = long_line ? held_token_bytes(line) : 0;
        if (is_header(line)) {
            const auto is_label = [](const std::string& token) { return token.compare(0, 3, "FBG") != 0; };
            size_t channels = labels.size();
            std::uint64_t cost = label_cost;
            for (size_t i = 1; i < line.size(); ++i)
                if (is_label(line.tokens()[i])) {
                    ++channels;
                    cost = saturated_sum(cost, label_bytes(line.tokens()[i]));
                }
            // Room for the rows the file can hold at about 8 bytes per value; never
            // more than the file's size allows, and no estimate for a single label. The
            // estimate is only a start (columns grow with their rows), so it stops at
            // kReservedRows: a huge file whose lines turn out too long costs no memory,
            // and it is left out where the process cannot hold it. Columns already sized
            // keep their room: the estimate only shrinks with more labels, so each header
            // costs its own labels alone.
            size_t estimate = 0;
            if (channels > 1)
                estimate = std::min(static_cast<size_t>(size / ((channels - 1) * 8)), kReservedRows);
            const std::uint64_t padded = sample_bytes(channels, rows);
            if (estimate > 0 &&
                !shortfall_for(saturated_sum(cost, std::max(saturated_sum(column_bytes, sample_bytes(channels - sized, estimate)), padded)))
                     .empty())
                estimate = 0;
            if (!can_hold(channels, saturated_sum(cost, std::max(column_bytes, padded))))
                return result;
            label_cost = cost;
            for (size_t i = 1; i < line.size(); ++i)
                if (is_label(line.tokens()[i]))
                    labels.push_back(line.tokens()[i]);
            counts.labels = labels.size();
            columns.resize(labels.size());
            if (labels.size() > 1) {
                for (; sized < columns.size(); ++sized) {
                    column_bytes -= columns[sized].capacity() * sizeof(float);
                    columns[sized].reserve(estimate);
                    column_bytes += columns[sized].capacity() * sizeof(float);
                }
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
                if (rows > column.capacity() && !grow(column))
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

    // The columns are handed to the block in order, each padded with zeros to the rows;
    // one with another room than the rows is copied first, into room for the rows alone.
    // At column i the reader holds the columns handed so far, the others with their
    // room, and that copy.
    const std::uint64_t row_bytes = sample_bytes(1, rows);
    std::uint64_t left = 0;
    for (const std::vector<float>& column : columns)
        left += column.capacity() * sizeof(float);
    std::uint64_t handed = 0;
    std::uint64_t most = 0;
    for (const std::vector<float>& column : columns) {
        most = std::max(most, saturated_sum(saturated_sum(handed, left), column.capacity() != rows ? row_bytes : 0));
        left -= column.capacity() * sizeof(float);
        handed = saturated_sum(handed, row_bytes);
    }
    if (!can_hold(labels.size(), saturated_sum(label_cost, most)))
        return result;

    ORV_ACQ_Data data(512, 0, 0, static_cast<unsigned>(rows), 2147483647u);
    for (size_t i = 0; i < columns.size(); ++i) {
        std::vector<float>& column = columns[i];
        if (column.capacity() != rows) {
            std::vector<float> exact;
            exact.reserve(rows);
            exact.assign(column.begin(), column.end());
            column.swap(exact);
        }
        column.resize(rows, 0.0f);
        data.add_a(std::move(column));
        data.a(i).set_label(labels[i]);
    }
    ORV_Event& event = result.event.emplace();
    event.acq_data = std::move(data);
    event.acq_data.set_timestamp(0, start);
    return result;
}

} // namespace

// A failed allocation is told as a file the reader refuses, with the memory the process
// may take once the reader has let go of what it held.
OpticalFileResult read_optical_file(const std::string& path)
{
    Counts counts;
    try {
        return read_file(path, counts);
    } catch (const std::bad_alloc&) {
        OpticalFileResult result;
        result.message = "File " + path + " has " + std::to_string(counts.labels) + " channels of " +
                         std::to_string(counts.rows) + " samples: they need more memory than " +
                         memory_room_text() + ".";
        return result;
    }
}
