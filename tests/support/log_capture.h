// Points the error log's default file into a fresh temporary folder for one test,
// and reads back what was written.
#pragma once

#include "components/ulog.h"

#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class LogCapture {
public:
    LogCapture()
    {
        LogSetDefaultFileName(Path());
        LogSetHaltAboveSeverity(3);
        LogSetAppName("");
    }

    std::string Folder() const { return dir_.path().toStdString(); }
    std::string Path() const { return Folder() + "/ERROR.LOG"; }

    std::string Text() const { return ReadFile(Path()); }

    // The lines of the log without their line ends.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(Text());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

private:
    QTemporaryDir dir_;
};
