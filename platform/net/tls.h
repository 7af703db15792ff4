#pragma once
// Client TLS over a connected socket descriptor. A session checks the server's
// certificate chain against the system's trusted certificates (plus any file
// added through the test hook below) and the certificate's name against the
// host asked for; it sends the host name for server name indication and speaks
// TLS 1.2 or later. A handshake or certificate check that fails leaves the
// session closed: nothing is ever sent over an unchecked connection.
//
// The descriptor stays the caller's: the session neither closes it nor changes
// its blocking mode. A thread blocked in recv is woken by shutting the socket
// down from another thread.

#include <cstdint>
#include <string>

namespace Platform::Tls
{

// Test hook: trusts the certificates of a PEM file in every session started
// afterwards, in addition to the system store. False when the file cannot be
// read. Meant for tests with their own certificate authority; the program
// itself never calls it.
bool addTrustedCertificateFile(const char* path);
// Forgets the files added by addTrustedCertificateFile.
void clearTrustedCertificateFiles();

class Session
{
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs the handshake over `descriptor` for `hostName` (a name or a dotted
    // IPv4 address, checked against the certificate). False on any failure;
    // getError then says why.
    bool start(int descriptor, const char* hostName);
    bool isOpen() const;

    // Bytes moved; 0 when the peer closed the session or the session is not
    // open; -1 on failure.
    int64_t send(const void* buffer, int64_t length);
    int64_t recv(void* buffer, int64_t length);

    // Sends the closing alert (once) and frees the session.
    void shutdown();

    // A short text on the last failure, for logs and tests.
    const std::string& getError() const { return error; }

private:
    struct State;
    State* state = nullptr;
    std::string error;
};

} // namespace Platform::Tls
