#pragma once
// A scripted HTTP server on 127.0.0.1 for the URL handler tests. It listens on
// a port the system chooses and serves one connection after the other on its
// own thread: it reads the head of a request (up to the blank line), records
// it, answers with the next scripted response (the last one again once the
// script is used up) and closes. Optionally every connection runs TLS, or a
// CONNECT that it answers with a 2xx status turns into a TLS session on the
// same connection, as a proxy tunnel to the real server would.
//
// Every wait of the server is limited, so that a test never hangs on it. The
// TLS identity (key and self-signed certificate for chosen names) is made at
// run time.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace HttpTesting
{

constexpr int kLimitMilliseconds = 10000;

// A key and a self-signed certificate naming `altNames` (OpenSSL's
// "DNS:...,IP:..." form), valid from a minute ago for a day.
class Identity
{
public:
    explicit Identity(const char* altNames)
    {
        key = EVP_EC_gen("P-256");
        certificate = X509_new();
        if (!key || !certificate) return;
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), ++serial());
        X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("Quivra test"), -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
        addExtension(context, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(context, NID_subject_alt_name, altNames);
        X509_sign(certificate, key, EVP_sha256());
        serverContext = SSL_CTX_new(TLS_server_method());
        if (serverContext)
        {
            SSL_CTX_use_certificate(serverContext, certificate);
            SSL_CTX_use_PrivateKey(serverContext, key);
        }
    }
    Identity(const Identity&) = delete;
    Identity& operator=(const Identity&) = delete;
    ~Identity()
    {
        SSL_CTX_free(serverContext);
        X509_free(certificate);
        EVP_PKEY_free(key);
    }

    bool isValid() const { return key && certificate && serverContext; }
    SSL_CTX* context() const { return serverContext; }

    bool writeCertificate(const std::string& path) const
    {
        FILE* file = std::fopen(path.c_str(), "w");
        if (!file) return false;
        const bool written = PEM_write_X509(file, certificate) == 1;
        return std::fclose(file) == 0 && written;
    }

private:
    static long& serial()
    {
        static long value = 1;
        return value;
    }
    void addExtension(X509V3_CTX& context, int nid, const char* value)
    {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        if (extension) X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }

    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    SSL_CTX* serverContext = nullptr;
};

class Server
{
public:
    enum class Mode
    {
        Plain,
        // Every connection is TLS from its start.
        Tls,
        // A CONNECT answered with 2xx continues as TLS on the same connection.
        Tunnel
    };

    // For TLS and Tunnel, `identity` must outlive the server.
    explicit Server(Mode mode = Mode::Plain, const Identity* identity = nullptr)
        : mode(mode), identity(identity)
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::listen(listener, 8) == 0 &&
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        if (port != 0) worker = std::thread([this]() { serve(); });
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server()
    {
        stopping = true;
        if (worker.joinable()) worker.join();
        if (listener >= 0) ::close(listener);
    }

    // 0 when the server could not be set up.
    uint16_t getPort() const { return port; }

    // The responses, in order; the last one is repeated for later requests.
    void setResponses(std::vector<std::string> list)
    {
        std::lock_guard<std::mutex> guard(lock);
        responses = std::move(list);
    }
    // The response to the request inside a tunnel.
    void setTunnelResponse(std::string text)
    {
        std::lock_guard<std::mutex> guard(lock);
        tunnelResponse = std::move(text);
    }
    // Answers nothing: each connection is held open until the client closes
    // it or the server stops.
    void setHolding(bool state) { holding = state; }

    // Every request head read, in order (a tunnel's inner request after its
    // CONNECT).
    std::vector<std::string> getRequests() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return requests;
    }
    std::string getRequest(size_t index) const
    {
        std::lock_guard<std::mutex> guard(lock);
        return index < requests.size() ? requests[index] : std::string();
    }
    size_t countRequests() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return requests.size();
    }
    // Connections accepted.
    int countConnections() const { return connections.load(); }
    // The server name a TLS client announced (empty without one).
    std::string getServerName() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return serverName;
    }
    // Whether a TLS handshake failed (the client refused the certificate).
    bool handshakeFailed() const { return failedHandshakes.load() > 0; }

    // Waits (at most the limit) until `count` requests were read.
    bool waitForRequests(size_t count) const
    {
        std::unique_lock<std::mutex> guard(lock);
        return arrived.wait_for(guard, std::chrono::milliseconds(kLimitMilliseconds),
                                [this, count]() { return requests.size() >= count; });
    }

private:
    // Reads or writes through TLS when a session runs.
    struct Connection
    {
        int descriptor = -1;
        SSL* ssl = nullptr;
    };

    void serve()
    {
        // Writing to a client that went away must not end the test program.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        while (!stopping)
        {
            pollfd entry{listener, POLLIN, 0};
            if (::poll(&entry, 1, 20) != 1) continue;
            const int descriptor = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (descriptor < 0) continue;
            const int index = connections++;
            Connection connection{descriptor, nullptr};
            handle(connection, index);
            if (connection.ssl)
            {
                SSL_shutdown(connection.ssl);
                SSL_free(connection.ssl);
            }
            ::close(descriptor);
        }
    }

    void handle(Connection& connection, int index)
    {
        timeval limit{kLimitMilliseconds / 1000, 0};
        ::setsockopt(connection.descriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        ::setsockopt(connection.descriptor, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
        if (mode == Mode::Tls && !startTls(connection)) return;
        std::string head;
        if (!readHead(connection, head)) return;
        record(head);
        if (holding)
        {
            hold(connection);
            return;
        }
        const std::string answer = responseFor(index);
        if (!send(connection, answer)) return;
        if (mode == Mode::Tunnel && head.rfind("CONNECT ", 0) == 0 && answer.rfind("HTTP/1.0 2", 0) == 0)
        {
            if (!startTls(connection) || !readHead(connection, head)) return;
            record(head);
            std::string inner;
            {
                std::lock_guard<std::mutex> guard(lock);
                inner = tunnelResponse;
            }
            send(connection, inner);
        }
    }

    bool startTls(Connection& connection)
    {
        if (!identity || !identity->isValid()) return false;
        connection.ssl = SSL_new(identity->context());
        SSL_set_fd(connection.ssl, connection.descriptor);
        if (SSL_accept(connection.ssl) != 1)
        {
            ++failedHandshakes;
            return false;
        }
        const char* name = SSL_get_servername(connection.ssl, TLSEXT_NAMETYPE_host_name);
        std::lock_guard<std::mutex> guard(lock);
        serverName = name ? name : "";
        return true;
    }

    // Byte by byte, so that nothing after the blank line is taken away from
    // a TLS handshake that follows.
    bool readHead(Connection& connection, std::string& head)
    {
        head.clear();
        while (head.size() < 1000000)
        {
            char c = 0;
            const long got =
                connection.ssl ? SSL_read(connection.ssl, &c, 1) : ::recv(connection.descriptor, &c, 1, 0);
            if (got != 1) return false;
            head.push_back(c);
            if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) return true;
        }
        return false;
    }

    bool send(Connection& connection, const std::string& text)
    {
        size_t sent = 0;
        while (sent < text.size())
        {
            const long done =
                connection.ssl
                    ? SSL_write(connection.ssl, text.data() + sent, int(text.size() - sent))
                    : ::send(connection.descriptor, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (done <= 0) return false;
            sent += size_t(done);
        }
        return true;
    }

    void hold(Connection& connection)
    {
        for (int waited = 0; !stopping && waited < kLimitMilliseconds; waited += 20)
        {
            pollfd entry{connection.descriptor, POLLIN, 0};
            if (::poll(&entry, 1, 20) == 1)
            {
                char c = 0;
                if (::recv(connection.descriptor, &c, 1, MSG_PEEK) <= 0) return;
            }
        }
    }

    void record(const std::string& head)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            requests.push_back(head);
        }
        arrived.notify_all();
    }

    std::string responseFor(int index)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (responses.empty()) return std::string();
        return responses[std::min(size_t(index), responses.size() - 1)];
    }

    const Mode mode;
    const Identity* identity;
    int listener = -1;
    uint16_t port = 0;
    std::thread worker;
    std::atomic<bool> stopping{false};
    std::atomic<bool> holding{false};
    std::atomic<int> connections{0};
    std::atomic<int> failedHandshakes{0};
    mutable std::mutex lock;
    mutable std::condition_variable arrived;
    std::vector<std::string> responses;
    std::string tunnelResponse;
    std::vector<std::string> requests;
    std::string serverName;
};

} // namespace HttpTesting
