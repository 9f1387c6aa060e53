// Test support: a throwaway PKI (a CA and a server certificate for 127.0.0.1, made with OpenSSL
// at run time) and a small HTTPS/1.1 server on 127.0.0.1 whose answers each test scripts.
//
// The CA is written to a temporary file and named in SSL_CERT_FILE, which the transport honours,
// so the machine's trust store is never touched.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ostrel_test {

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;

inline void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("openssl: ") + what);
    }
}

inline void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

inline Cert make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key,
                      long serial, bool ca, const char* san = "IP:127.0.0.1,DNS:localhost") {
    Cert cert(X509_new());
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2 * 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn),
                               -1, -1, 0);
    X509* signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (ca) {
        add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        add_ext(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        add_ext(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        add_ext(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
        add_ext(cert.get(), signer, NID_subject_alt_name, san);
        add_ext(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        add_ext(cert.get(), signer, NID_authority_key_identifier, "keyid");
    }
    check(X509_sign(cert.get(), issuer_key, EVP_sha256()) > 0, "sign");
    return cert;
}

// A CA and a server certificate signed by it; the CA's PEM file lives in a temporary folder.
struct TestPki {
    Pkey ca_key, server_key;
    Cert ca_cert, server_cert;
    std::filesystem::path dir;
    std::filesystem::path ca_file;

    // `san`: the names of the server certificate.
    explicit TestPki(const char* san = "IP:127.0.0.1,DNS:localhost") {
        ca_key.reset(EVP_EC_gen("P-256"));
        server_key.reset(EVP_EC_gen("P-256"));
        check(ca_key && server_key, "key generation");
        ca_cert = make_cert(ca_key.get(), "ostrel unit-test CA", nullptr, ca_key.get(), 1, true);
        server_cert =
            make_cert(server_key.get(), "127.0.0.1", ca_cert.get(), ca_key.get(), 2, false, san);
        std::string templ = (std::filesystem::temp_directory_path() / "ostrel-pki.XXXXXX").string();
        check(mkdtemp(templ.data()) != nullptr, "mkdtemp");
        dir = templ;
        ca_file = dir / "ca.pem";
        FILE* f = std::fopen(ca_file.c_str(), "w");
        check(f != nullptr, "ca file");
        PEM_write_X509(f, ca_cert.get());
        std::fclose(f);
    }
    ~TestPki() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

    // Makes the transport trust this CA (process-wide; tests set it before any exchange).
    void trust() const { ::setenv("SSL_CERT_FILE", ca_file.c_str(), 1); }

    // A process-wide PKI shared by the tests of one executable.
    static TestPki& shared() {
        static TestPki pki;
        return pki;
    }
};

struct Request {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers; // names in lower case; the last value wins
    std::vector<std::string> header_names;      // lower-case names in the order sent
    std::string body;

    bool has_header(const std::string& name) const { return headers.contains(name); }
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

class Connection;
// Answers one request on a connection (write bytes, stall, or close).
using Handler = std::function<void(Connection&, const Request&)>;

class Connection {
public:
    Connection(SSL* ssl, int fd, const std::atomic<bool>& stop) : ssl_(ssl), fd_(fd), stop_(stop) {}

    // Writes raw bytes; false when the peer is gone.
    bool write(std::string_view bytes) {
        while (!bytes.empty()) {
            const int n = SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
            if (n <= 0) {
                const int err = SSL_get_error(ssl_, n);
                if ((err == SSL_ERROR_WANT_WRITE || err == SSL_ERROR_WANT_READ) && !stop_) {
                    continue;
                }
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // A complete answer with Content-Length (or chunked, when `chunked`).
    bool respond(int status, const std::string& body,
                 const std::vector<std::pair<std::string, std::string>>& headers = {},
                 bool chunked = false) {
        std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
        for (const auto& [k, v] : headers) {
            head += k + ": " + v + "\r\n";
        }
        if (chunked) {
            head += "Transfer-Encoding: chunked\r\n\r\n";
            if (!write(head)) {
                return false;
            }
            constexpr std::size_t kChunk = 1 << 20;
            for (std::size_t at = 0; at < body.size(); at += kChunk) {
                const auto piece = std::string_view(body).substr(at, kChunk);
                char size[32];
                std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
                if (!write(size) || !write(piece) || !write("\r\n")) {
                    return false;
                }
            }
            return write("0\r\n\r\n");
        }
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        return write(head) && write(body);
    }

    // Waits (without answering) until `d` has passed or the server stops.
    void hold(std::chrono::milliseconds d) {
        const auto until = std::chrono::steady_clock::now() + d;
        while (!stop_ && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Ends the connection after this request.
    void close() { close_ = true; }
    bool closing() const { return close_; }

    static std::string reason(int status) {
        switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
        }
    }

    SSL* ssl() const { return ssl_; }
    int fd() const { return fd_; }

private:
    SSL* ssl_;
    int fd_;
    const std::atomic<bool>& stop_;
    bool close_ = false;
};

// An HTTPS/1.1 server on 127.0.0.1 with a port of the system's choice. Every request is
// recorded and handed to the handler; connections are kept alive unless the handler closes.
class TlsServer {
public:
    explicit TlsServer(Handler handler, TestPki& pki = TestPki::shared())
        : handler_(std::move(handler)) {
        ::signal(SIGPIPE, SIG_IGN); // a client that hangs up must not end the test process
        ctx_ = SSL_CTX_new(TLS_server_method());
        check(ctx_ != nullptr, "ctx");
        check(SSL_CTX_use_certificate(ctx_, pki.server_cert.get()) == 1, "use cert");
        check(SSL_CTX_use_PrivateKey(ctx_, pki.server_key.get()) == 1, "use key");
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        check(listener_ >= 0, "socket");
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        check(::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0, "bind");
        check(::listen(listener_, 64) == 0, "listen");
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }

    ~TlsServer() {
        stop_ = true;
        if (acceptor_.joinable()) {
            acceptor_.join();
        }
        {
            std::lock_guard lock(mutex_);
            for (int fd : open_fds_) {
                ::shutdown(fd, SHUT_RDWR);
            }
        }
        for (auto& t : workers_) {
            if (t.joinable()) {
                t.join();
            }
        }
        ::close(listener_);
        SSL_CTX_free(ctx_);
    }

    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    int port() const { return port_; }
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return origin() + path; }

    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::size_t request_count() const {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }
    std::size_t connection_count() const { return connections_.load(); }

private:
    void accept_loop() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) {
                continue;
            }
            ++connections_;
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            timeval tv{0, 50'000};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            std::lock_guard lock(mutex_);
            open_fds_.push_back(fd);
            workers_.emplace_back([this, fd] { serve(fd); });
        }
    }

    // Reads up to `n` more bytes into `buf`; false at the end, on failure or at stop.
    bool read_more(SSL* ssl, std::string& buf) {
        char tmp[16384];
        for (;;) {
            if (stop_) {
                return false;
            }
            const int n = SSL_read(ssl, tmp, sizeof tmp);
            if (n > 0) {
                buf.append(tmp, static_cast<std::size_t>(n));
                return true;
            }
            const int err = SSL_get_error(ssl, n);
            if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE ||
                (err == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK))) {
                ERR_clear_error();
                continue;
            }
            return false;
        }
    }

    void serve(int fd) {
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        bool ok = false;
        for (;;) {
            const int r = SSL_accept(ssl);
            if (r == 1) {
                ok = true;
                break;
            }
            const int err = SSL_get_error(ssl, r);
            if (!stop_ && (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE ||
                           (err == SSL_ERROR_SYSCALL && errno == EAGAIN))) {
                ERR_clear_error();
                continue;
            }
            break;
        }
        std::string buf;
        Connection conn(ssl, fd, stop_);
        while (ok && !stop_) {
            std::size_t head_end;
            while ((head_end = buf.find("\r\n\r\n")) == std::string::npos) {
                if (!read_more(ssl, buf)) {
                    ok = false;
                    break;
                }
            }
            if (!ok) {
                break;
            }
            Request req = parse_head(buf.substr(0, head_end));
            buf.erase(0, head_end + 4);
            if (req.header("expect") == "100-continue") {
                conn.write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            const std::size_t length =
                req.has_header("content-length")
                    ? static_cast<std::size_t>(std::stoull(req.header("content-length")))
                    : 0;
            while (buf.size() < length) {
                if (!read_more(ssl, buf)) {
                    ok = false;
                    break;
                }
            }
            if (!ok) {
                break;
            }
            req.body = buf.substr(0, length);
            buf.erase(0, length);
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(req);
            }
            handler_(conn, req);
            if (conn.closing()) {
                break;
            }
        }
        SSL_shutdown(ssl);
        SSL_free(ssl);
        {
            std::lock_guard lock(mutex_);
            open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
        }
        ::close(fd);
    }

    static Request parse_head(const std::string& head) {
        Request req;
        std::size_t pos = head.find("\r\n");
        const std::string first = head.substr(0, pos);
        const auto sp1 = first.find(' ');
        const auto sp2 = first.find(' ', sp1 + 1);
        req.method = first.substr(0, sp1);
        req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        while (pos != std::string::npos && pos < head.size()) {
            const std::size_t start = pos + 2;
            pos = head.find("\r\n", start);
            const std::string line =
                head.substr(start, pos == std::string::npos ? std::string::npos : pos - start);
            const auto colon = line.find(':');
            if (colon == std::string::npos) {
                continue;
            }
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            req.headers[name] = value;
            req.header_names.push_back(name);
        }
        return req;
    }

    Handler handler_;
    SSL_CTX* ctx_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> connections_{0};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::vector<int> open_fds_;
    std::vector<Request> requests_;
};

} // namespace ostrel_test
