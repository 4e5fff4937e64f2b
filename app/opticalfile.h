// Text files of the optical strain sensors: header lines "Timestamp <label> ..." name
// the channels (labels beginning "FBG" are skipped), every later line is a row of
// "dd/mm/yyyy hh:mm:ss[.fff] value value ...". Tokens are separated by runs of commas,
// tabs and blanks; lines may end in "\n" or "\r\n".
#pragma once

#include "orv/orv_event.h"

#include <optional>
#include <string>

struct OpticalFileResult {
    // The parsed event when the file could be read; otherwise the message to show.
    std::optional<ORV_Event> event;
    // With an event: empty, or what the user is told besides (a file that ends early).
    std::string message;
};

// Reads the file into an event with one analogue channel per label at 512 samples per
// second, sample 0 stamped with the first row's time. Only a regular file is read (see
// ORV_Input_File; the message is then its error), and a file that fails to read or holds
// a line longer than ORV_Input_File reads gives no event and that error as the message
// (it names the file, and the line). A row with fewer values than labels
// keeps 0 in the channels it lacks, but a last line without its line end that lacks
// values was cut off with the file: it is left out and the message says that the file
// ends early. A first row whose date or time does not parse throws
// std::invalid_argument naming the file and the line. Columns are padded with zeros to
// the rows: a file whose labels and rows need more memory than the process can take
// (see Memory_Room), counted as the most the reader holds at once, gives no event, and
// the message names the file, its channels and samples, the memory they need and the
// memory that is short. Memory that cannot be had while the file is read gives no event
// either: the message names the file, its channels and samples so far, and the memory
// the process may take.
OpticalFileResult read_optical_file(const std::string& path);
