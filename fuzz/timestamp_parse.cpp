// Time stamp text parser: the first line of the input holds the separator characters
// (at most eight), the rest is the text. A text that parses must print back and parse
// again to the same time stamp.
#include "utils/timestamp.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t line_end = input.find('\n');
    std::string separators = line_end == std::string::npos ? std::string("-") : input.substr(0, line_end);
    if (separators.size() > 8)
        separators.resize(8);
    const std::string text = line_end == std::string::npos ? input : input.substr(line_end + 1);

    Timestamp ts;
    try {
        ts = Timestamp(text, separators);
    } catch (const std::exception&) {
        return 0;
    }
    const std::string stem = ts.date_time_string("-", true);
    (void)ts.date_time_string(separators, text.substr(0, 16), separators, true, separators);
    (void)ts.year_string(true);
    (void)ts.month_string(true);
    (void)ts.as_double();

    // Years 1970 to 9999 print with four digits and read back unchanged.
    const int64_t sec = static_cast<int64_t>(ts.time_value().sec());
    if (sec >= 0 && sec < 253402300800LL && ts.usec() >= 0) {
        const Timestamp again(stem, "-");
        if (static_cast<int64_t>(again.time_value().sec()) != sec || again.millisecond() != ts.millisecond())
            __builtin_trap();
    }
    return 0;
}
