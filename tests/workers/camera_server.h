// The test camera (camera_server.py) run as a child process on 127.0.0.1: routes are set
// from the test, every request it received can be read back.
#pragma once

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class Camera_Server {
public:
    struct Answer {
        int status = 200;
        std::string body;
        int stall_seconds = 0;
        // Closes the connection without an answer.
        bool drop = false;
    };

    Camera_Server()
    {
        set_routes({});
        int out[2];
        if (::pipe(out) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string script = ORV_FIXTURES_DIR "/../workers/camera_server.py";
        const std::string routes = dir_ / "routes.json";
        const std::string log = dir_ / "requests.log";
        char* argv[] = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str()),
                        const_cast<char*>(routes.c_str()), const_cast<char*>(log.c_str()), nullptr};
        const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            throw std::runtime_error("cannot start the test camera");
        }
        std::string line;
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        port_ = line.empty() ? 0 : std::stoi(line);
        if (port_ == 0) {
            stop();
            throw std::runtime_error("the test camera gave no port");
        }
    }
    Camera_Server(const Camera_Server&) = delete;
    Camera_Server& operator=(const Camera_Server&) = delete;
    ~Camera_Server() { stop(); }

    // The camera's address as the client is configured with it.
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    // Answers by request target (path and query); other targets get a 404 page.
    void set_routes(const std::map<std::string, Answer>& routes)
    {
        std::ofstream out(dir_ / "routes.json.new", std::ios::binary);
        out << "{";
        const char* comma = "";
        for (const auto& [target, answer] : routes) {
            out << comma << json(target) << ":{\"status\":" << answer.status << ",\"body\":" << json(answer.body)
                << ",\"stall\":" << answer.stall_seconds
                << ",\"drop\":" << (answer.drop ? "true" : "false") << "}";
            comma = ",";
        }
        out << "}";
        out.close();
        std::rename((dir_ / "routes.json.new").c_str(), (dir_ / "routes.json").c_str());
    }

    // The request targets received so far, in order.
    std::vector<std::string> targets() const
    {
        std::vector<std::string> result;
        for (const std::string& line : log_lines()) {
            if (line.rfind("GET ", 0) == 0)
                result.push_back(line.substr(4, line.rfind(' ') - 4));
        }
        return result;
    }

    // Every line logged: request lines, headers and empty lines between requests.
    std::vector<std::string> log_lines() const
    {
        std::ifstream in(dir_ / "requests.log", std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    void clear_log() const { std::ofstream(dir_ / "requests.log", std::ios::trunc); }

private:
    void stop()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = 0;
        }
    }

    // A JSON string whose characters are the text's bytes (read back as Latin-1).
    static std::string json(const std::string& text)
    {
        std::string out = "\"";
        for (const unsigned char c : text) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20 || c >= 0x7f) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
        return out + "\"";
    }

    Temp_Dir dir_;
    pid_t pid_ = 0;
    int port_ = 0;
};

// A test suite sharing one test camera; each test starts with no routes and an empty
// request log.
class Camera_Server_Test : public testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new Camera_Server; }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        server_->set_routes({});
        server_->clear_log();
    }

    static inline Camera_Server* server_ = nullptr;
};

// Pages as the cameras write them.

// The mark that opens a row of the player list.
inline const std::string camera_row_mark =
    "<td align=center><a title=\"Show event image\" onclick=\"return do_goto";

// A player-list row: the event number's text between parentheses, the image path at
// position path_at, and date and time of day in the cells after it.
inline std::string player_row(const std::string& id, size_t path_at, const std::string& path,
                       const std::string& date = "2010-07-29", const std::string& time = "08:05:03")
{
    std::string row = camera_row_mark + "(" + id + ")\">";
    row.append(path_at > row.size() ? path_at - row.size() : 0, ' ');
    return row + path + "\"></a></td><td>" + date + "</td><td>" + time + "</td></tr>";
}

// One pair of the alarm list: the event's sequence text and its time text.
inline std::string alarm_pair(const std::string& sequence, const std::string& stamp)
{
    return "{\"alarmimage\": \"" + sequence + "\", \"timestamp\": \"" + stamp + "\"},\n";
}
