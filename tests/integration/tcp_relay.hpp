// A TCP relay on 127.0.0.1 in front of a peer, for tests that take the peer out of reach
// without stopping it (the peers are shared): while the relay is down its port refuses
// connections, as a server that is off would, and the connections it carried are cut.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ostrel_test {

// "127.0.0.1:port" → a connected socket, or -1.
inline int connect_tcp(const std::string& host_port) {
    const auto colon = host_port.rfind(':');
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(host_port.substr(colon + 1))));
    if (::inet_pton(AF_INET, host_port.substr(0, colon).c_str(), &address.sin_addr) != 1) {
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class TcpRelay {
public:
    // `port` 0 lets the kernel choose one at the first up; a test that outlives its process (one
    // run of the program after another) names its own.
    explicit TcpRelay(std::string target, int port = 0) : target_(std::move(target)), port_(port) {}
    ~TcpRelay() { down(); }
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    // The port stays the same across down and up.
    int port() const { return port_; }

    void up() {
        if (listener_ >= 0) {
            return;
        }
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("relay: cannot listen: " + std::to_string(errno));
        }
        port_ = ntohs(address.sin_port);
        stop_ = false;
        acceptor_ = std::thread([this] { accept_loop(); });
    }

    void down() {
        if (listener_ < 0) {
            return;
        }
        stop_ = true;
        acceptor_.join();
        ::close(listener_);
        listener_ = -1;
        {
            std::lock_guard lock(mutex_);
            for (int fd : open_) {
                ::shutdown(fd, SHUT_RDWR);
            }
        }
        for (std::thread& t : pumps_) {
            t.join();
        }
        pumps_.clear();
    }

private:
    void accept_loop() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            const int server = connect_tcp(target_);
            if (server < 0) {
                ::close(client);
                continue;
            }
            {
                std::lock_guard lock(mutex_);
                open_.push_back(client);
                open_.push_back(server);
            }
            pumps_.emplace_back([this, client, server] { pump(client, server); });
        }
    }

    void pump(int a, int b) {
        char buffer[16384];
        pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        for (bool open = true; open;) {
            if (::poll(p, 2, 1000) < 0 && errno != EINTR) {
                break;
            }
            for (int i = 0; i < 2 && open; ++i) {
                if (p[i].revents == 0) {
                    continue;
                }
                const ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
                open = n > 0 && write_all(p[1 - i].fd, buffer, static_cast<std::size_t>(n));
            }
        }
        std::lock_guard lock(mutex_);
        std::erase(open_, a);
        std::erase(open_, b);
        ::close(a);
        ::close(b);
    }

    static bool write_all(int fd, const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    const std::string target_;
    int port_ = 0;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::vector<std::thread> pumps_; // touched by the acceptor while up, by down() after
    std::mutex mutex_;
    std::vector<int> open_;
};

} // namespace ostrel_test
