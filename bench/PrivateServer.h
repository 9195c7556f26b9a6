#pragma once

// The PulseAudio server a benchmark measures through: the one in PULSE_SERVER when set, else a
// private one started with tests/audio/PulseServer.sh for the whole run and stopped at exit
// (PULSE_SERVER then names it, for whatever opens the default server).
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace vantrel {

struct PrivateServer {
    std::string address;  // empty: none could be had
    std::filesystem::path folder;

    PrivateServer() {
        if (const char* given = std::getenv("PULSE_SERVER")) {
            address = given;
            return;
        }
        folder = std::filesystem::temp_directory_path() /
                 ("vantrel-bench-pulse-" + std::to_string(::getpid()));
        if (std::system((Script() + " start " + folder.string()).c_str()) == 0) {
            address = "unix:" + (folder / "runtime" / "native").string();
            ::setenv("PULSE_SERVER", address.c_str(), 1);
        }
    }
    ~PrivateServer() {
        if (folder.empty()) return;
        if (std::system((Script() + " stop " + folder.string()).c_str()) != 0) {
            std::fputs("could not stop the server\n", stderr);
        }
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    static std::string Script() { return VANTREL_SOURCE_DIR "/tests/audio/PulseServer.sh"; }
};

inline PrivateServer& Server() {
    static PrivateServer server;
    return server;
}

}  // namespace vantrel
