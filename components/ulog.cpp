#include "components/ulog.h"

#include "components/uglobalresourcestrings.h"
#include "vcl/dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogFile = "ERROR.LOG";
constexpr char kSeverityLetters[] = "IWEF";
constexpr const char* kSeverityNames[] = {grsInformation, grsWarning, grsError, grsFatalError};

std::string InitialFileName()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return kLogFile;
    const fs::path folder = exe.parent_path();
    const fs::path beside = folder / kLogFile;
    const bool writable = fs::exists(beside, ec) ? ::access(beside.c_str(), W_OK) == 0
                                                 : ::access(folder.c_str(), W_OK) == 0;
    const char* home = std::getenv("HOME");
    std::string pwHome;
    if (!home || !*home) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
            pwHome = pw->pw_dir;
            home = pwHome.c_str();
        }
    }
    return LogInitialFileName(exe.string(), writable, std::getenv("XDG_STATE_HOME"), home);
}

struct LogState {
    std::recursive_mutex lock;
    uint8_t haltThreshold = 3;
    std::string initialFile = InitialFileName();
    std::string defaultFile = initialFile;
    std::string appName;
};

LogState& State()
{
    static LogState state;
    return state;
}

std::string Now()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y.%m.%d %H:%M:%S", &tm);
    return buf;
}

// Reports a failure of the log's own file handling, with the line that was lost.
void FileFailure(const char* what, const std::string& name, const std::string& line)
{
    std::fprintf(stderr, "%s: %s \"%s\".\n%s", grsError, what, name.c_str(), line.c_str());
    if (line.empty() || line.back() != '\n')
        std::fputc('\n', stderr);
}

void Append(const std::string& fileName, const std::string& line)
{
    const fs::path path(fileName);
    std::error_code ec;
    if (!fs::exists(path, ec) && path.has_parent_path()) {
        const fs::path folder = path.parent_path();
        if (!fs::is_directory(folder, ec)) {
            fs::create_directories(folder, ec);
            if (ec) {
                FileFailure(grsCouldNotCreateDirectory, folder.string(), line);
                return;
            }
        }
    }
    std::FILE* f = std::fopen(fileName.c_str(), "ab");
    if (!f) {
        FileFailure(grsCouldNotOpenFileForWriting, fileName, line);
        return;
    }
    const bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    const bool closed = std::fclose(f) == 0;
    if (!written)
        FileFailure(grsCouldNotWriteToFile, fileName, line);
    else if (!closed)
        FileFailure(grsCouldNotCloseFile, fileName, line);
}

} // namespace

std::string LogInitialFileName(const std::string& exePath, bool exeFolderWritable, const char* stateHome,
                               const char* home)
{
    const fs::path exe(exePath);
    if (exeFolderWritable)
        return (exe.parent_path() / kLogFile).string();
    fs::path state;
    if (stateHome && fs::path(stateHome).is_absolute())
        state = stateHome;
    else if (home && *home)
        state = fs::path(home) / ".local" / "state";
    else
        state = fs::temp_directory_path();
    return (state / exe.filename() / kLogFile).string();
}

void LogSetAppName(const std::string& name)
{
    LogState& s = State();
    const std::lock_guard guard(s.lock);
    s.appName = name;
}

void LogSetHaltAboveSeverity(uint8_t severity)
{
    LogState& s = State();
    const std::lock_guard guard(s.lock);
    s.haltThreshold = severity;
}

void LogSetDefaultFileName(const std::string& name)
{
    LogState& s = State();
    const std::lock_guard guard(s.lock);
    s.defaultFile = name == kLogDefaultFile ? s.initialFile : name;
}

std::string LogDefaultFileName()
{
    LogState& s = State();
    const std::lock_guard guard(s.lock);
    return s.defaultFile;
}

void LogError(const std::string& where, const std::string& message, uint8_t severity, bool showDialog,
              const std::string& fileName)
{
    bool halt = false;
    try {
        LogState& s = State();
        const std::lock_guard guard(s.lock);
        const size_t level = severity < 4 ? severity : 3;
        std::string line;
        line.reserve(64 + s.appName.size() + where.size() + message.size());
        line.append("[").append(Now()).append("] [");
        line.push_back(kSeverityLetters[level]);
        line.append(":").append(s.appName).append(":").append(where).append("] ").append(message);
        if (message.empty() || static_cast<unsigned char>(message.back()) >= ' ')
            line += '\n';
        Append(fileName == kLogDefaultFile ? s.defaultFile : fileName, line);
        halt = severity >= s.haltThreshold;
        if (showDialog) {
            std::string text = where + ": " + kSeverityNames[level] + ": \"" + message + "\"";
            if (halt)
                text += std::string(" (") + grsProgramWillExit + ")";
            const vcl::TMsgDlgType type = level == 0 ? vcl::mtInformation : level == 1 ? vcl::mtWarning : vcl::mtError;
            vcl::MessageDlg(vcl::String::fromStdString(text), type, {vcl::mbOK});
        }
    } catch (...) {
        // the log reports failures; it never raises them
    }
    if (halt)
        std::exit(severity);
}
