// The HTTPS picture server of tests/peers (picture-server) with the certificate of the test CA
// that tests/peers/up made, run for one test: started by the constructor, ended with the object.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace ostrel_test {

class PictureServer {
public:
    // `peers_dir`: OSTREL_PEERS_DIR. `origin` stays empty when the server did not start.
    explicit PictureServer(const std::string& peers_dir) {
        int out[2];
        if (peers_dir.empty() || ::pipe(out) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            const std::string cert = peers_dir + "/tls/server.pem";
            const std::string key = peers_dir + "/tls/server.key";
            ::execl("/usr/bin/python3", "python3", OSTREL_PICTURE_SERVER, "--cert", cert.c_str(),
                    "--key", key.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        FILE* from = ::fdopen(out[0], "r");
        char line[32] = {};
        if (std::fgets(line, sizeof line, from) != nullptr)
            origin = "https://127.0.0.1:" + std::string(line, std::strcspn(line, "\n"));
        std::fclose(from);
    }
    ~PictureServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    PictureServer(const PictureServer&) = delete;
    PictureServer& operator=(const PictureServer&) = delete;

    std::string origin;

private:
    pid_t pid_ = -1;
};

} // namespace ostrel_test
