#include "app/opticalfile.h"

#include "utils/parseline.h"
#include "utils/timestamp.h"

#include <fstream>
#include <vector>

namespace {

bool is_header(const ParseLine& line)
{
    return line.size() >= 4 && line.tokens()[0] == "Timestamp" && line.tokens()[1] != "Format:";
}

} // namespace

OpticalFileResult read_optical_file(const std::string& path)
{
    OpticalFileResult result;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.message = "Cannot open file " + path;
        return result;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size <= 0) {
        result.message = "File " + path + " is empty";
        return result;
    }

    std::vector<std::string> labels;
    std::vector<std::vector<float>> columns;
    size_t rows = 0;
    Timestamp start(0, 0);
    bool header_seen = false;
    std::string text;
    ParseLine line;
    while (std::getline(in, text)) {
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
            // more than the file's size allows, and no estimate for a single label.
            if (labels.size() > 1) {
                const auto estimate = static_cast<size_t>(size) / ((labels.size() - 1) * 8);
                for (auto& column : columns)
                    column.reserve(estimate);
            }
            header_seen = true;
            continue;
        }
        if (!header_seen)
            continue;
        if (start.as_double() == 0) {
            const ParseLine date(line.tokens().at(0), "/", 0, true);
            const std::string& time = line.tokens().at(1);
            start = Timestamp(date.tokens().at(2) + "/" + date.tokens().at(1) + "/" + date.tokens().at(0) + " " + time,
                              "/ :.");
        }
        ++rows;
        for (size_t i = 0; i < labels.size() && i + 2 < line.size(); ++i) {
            std::vector<float>& column = columns[i];
            if (column.size() < rows)
                column.resize(rows, 0.0f);
            try {
                column[rows - 1] = line.getFloat(i + 2);
            } catch (const std::invalid_argument&) {
                result.message = "Cannot convert " + line.tokens()[i + 2] + " to number";
                return result;
            }
        }
    }
    if (rows == 0) {
        result.message = "No data found in file" + path;
        return result;
    }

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
