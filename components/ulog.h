// The package's error log: one time-stamped line per report, appended to a text file,
// optionally a message box, and the end of the program for severe reports.
//
//   [2024.05.17 14:03:27] [E::TXYMultiGraph.LineTo] ID is greater than number of graphs
//
// Severities: 0 information, 1 warning, 2 error, 3 fatal error. A report at or above
// the halt threshold (3 unless set) ends the program with the severity as exit code.
//
// The default file is ERROR.LOG beside the executable when that folder is writable,
// else ERROR.LOG in the user's state folder ($XDG_STATE_HOME, or ~/.local/state)
// under the program's name. A log that cannot be written never ends the program:
// the report goes to the standard error stream instead.
//
// Every function may be called from any thread; reports are written as whole lines.
#pragma once

#include <cstdint>
#include <string>

// The file name that stands for the default file.
inline constexpr const char* kLogDefaultFile = "DEFAULT";

void LogSetAppName(const std::string& name);

// Reports at or above this severity end the program.
void LogSetHaltAboveSeverity(uint8_t severity);

// "DEFAULT" (exactly) restores the initial default file; any other text becomes it.
void LogSetDefaultFileName(const std::string& name);

// The file that "DEFAULT" names now.
std::string LogDefaultFileName();

// Appends one line for the report to fileName ("DEFAULT": the default file), shows
// it in a message box when showDialog is set, and ends the program when severity
// reaches the halt threshold. Never throws.
void LogError(const std::string& where, const std::string& message, uint8_t severity, bool showDialog,
              const std::string& fileName);

// The initial default file for an executable at exePath: beside it when its folder
// is writable, else under the state folder. stateHome and home are the values of
// $XDG_STATE_HOME and $HOME (null when unset).
std::string LogInitialFileName(const std::string& exePath, bool exeFolderWritable, const char* stateHome,
                               const char* home);
