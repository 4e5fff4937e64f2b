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
                << ",\"stall\":" << answer.stall_seconds << "}";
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
