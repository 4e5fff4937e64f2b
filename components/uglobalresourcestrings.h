// The translatable texts shared by the component package.
#pragma once

inline constexpr const char* grsInformation = "Information";
inline constexpr const char* grsWarning = "Warning";
inline constexpr const char* grsError = "Error";
inline constexpr const char* grsFatalError = "Fatal Error";
inline constexpr const char* grsProgramWillExit = "Program will exit";
inline constexpr const char* grsCouldNotCreateDirectory = "Could not create directory";
inline constexpr const char* grsCouldNotOpenFileForWriting = "Could not open file for writing";
inline constexpr const char* grsCouldNotOpenFileForReading = "Could not open file for reading";
inline constexpr const char* grsCouldNotWriteToFile = "Could not write to file";
inline constexpr const char* grsCouldNotCloseFile = "Could not close file";
