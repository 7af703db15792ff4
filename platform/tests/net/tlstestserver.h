#pragma once
// A loopback TLS server for tests. The key and the self-signed certificate
// (names "localhost" and 127.0.0.1) are made at run time; no secret is kept
// anywhere. The server takes one connection on 127.0.0.1 on a port the system
// chooses, runs the handshake and echoes what it reads until the client
// closes. Every wait of the server is limited (10 s), so a test never hangs
// on it, and it records how its reading ended so that tests can tell a close
// from a time-out without measuring time.

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

class TlsTestServer
{
public:
    static constexpr int kLimitMilliseconds = 10000;

    // A key pair and a certificate for `commonName` with the alternative
    // names localhost and 127.0.0.1, valid from a minute ago for a day.
    struct Identity
    {
        EVP_PKEY* key = nullptr;
        X509* certificate = nullptr;

        Identity(const Identity&) = delete;
        Identity& operator=(const Identity&) = delete;
        explicit Identity(const char* commonName)
        {
            key = EVP_EC_gen("P-256");
            certificate = X509_new();
            if (!key || !certificate) return;
            X509_set_version(certificate, 2);
            ASN1_INTEGER_set(X509_get_serialNumber(certificate), std::rand() & 0x7FFFFFFF);
            X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
            X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
            X509_set_pubkey(certificate, key);
            X509_NAME* name = X509_get_subject_name(certificate);
            X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
            X509_set_issuer_name(certificate, name);
            X509V3_CTX context;
            X509V3_set_ctx_nodb(&context);
            X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
            addExtension(context, NID_basic_constraints, "critical,CA:TRUE");
            addExtension(context, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
            X509_sign(certificate, key, EVP_sha256());
        }
        ~Identity()
        {
            X509_free(certificate);
            EVP_PKEY_free(key);
        }
        bool isValid() const { return key && certificate; }

        bool writeCertificate(const std::string& path) const
        {
            FILE* file = std::fopen(path.c_str(), "w");
            if (!file) return false;
            bool written = PEM_write_X509(file, certificate) == 1;
            return std::fclose(file) == 0 && written;
        }

    private:
        void addExtension(X509V3_CTX& context, int nid, const char* value)
        {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
            if (extension) X509_add_ext(certificate, extension, -1);
            X509_EXTENSION_free(extension);
        }
    };

    explicit TlsTestServer(const Identity& identity)
    {
        context = SSL_CTX_new(TLS_server_method());
        if (context)
        {
            SSL_CTX_use_certificate(context, identity.certificate);
            SSL_CTX_use_PrivateKey(context, identity.key);
        }
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::listen(listener, 4) == 0 &&
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        if (port != 0 && context) worker = std::thread([this]() { serve(); });
    }

    ~TlsTestServer()
    {
        join();
        if (listener >= 0) ::close(listener);
        SSL_CTX_free(context);
    }

    // 0 when the server could not be set up.
    uint16_t getPort() const { return port; }
    void join()
    {
        if (worker.joinable()) worker.join();
    }

    // After join: whether the handshake completed, whether reading ended
    // because the client closed (not by the time limit), and the bytes echoed.
    bool handshakeDone() const { return handshake; }
    bool endedByClient() const { return clientClosed; }
    const std::string& received() const { return echoed; }

private:
    void serve()
    {
        // Writing to a client that went away must not end the test program.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

        pollfd entry{listener, POLLIN, 0};
        if (::poll(&entry, 1, kLimitMilliseconds) != 1) return;
        int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return;
        timeval limit{kLimitMilliseconds / 1000, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, connection);
        if (SSL_accept(ssl) == 1)
        {
            handshake = true;
            char buffer[4096];
            for (;;)
            {
                errno = 0;
                int count = SSL_read(ssl, buffer, sizeof(buffer));
                if (count <= 0)
                {
                    int reason = SSL_get_error(ssl, count);
                    bool timedOut = errno == EAGAIN || errno == EWOULDBLOCK;
                    clientClosed = !timedOut && (reason == SSL_ERROR_ZERO_RETURN ||
                                                 reason == SSL_ERROR_SYSCALL || reason == SSL_ERROR_SSL);
                    break;
                }
                echoed.append(buffer, size_t(count));
                if (SSL_write(ssl, buffer, count) <= 0) break;
            }
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ERR_clear_error();
        ::close(connection);
    }

    SSL_CTX* context = nullptr;
    int listener = -1;
    uint16_t port = 0;
    std::thread worker;
    std::atomic<bool> handshake{false};
    std::atomic<bool> clientClosed{false};
    std::string echoed;
};
