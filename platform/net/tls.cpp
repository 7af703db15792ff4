/*
 * Hands OpenSSL a socket BIO of its own, so that TLS bytes leave and arrive through the caller's
 * descriptor without the session ever closing it. `Session::start` builds a fresh context and SSL
 * object, sets the trust and the expected name before the handshake, and publishes `state` only
 * when the certificate has passed. `send`, `recv` and `shutdown` then work on that state, where
 * `finished` marks a session that must carry no more traffic. The list of extra trusted files is
 * shared by the whole process under `trustLock`; each `start` reads it afresh. OpenSSL's error
 * queue belongs to the thread and is emptied after use, because SSL_get_error also looks at it.
 */
#include "platform/net/tls.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <vector>

namespace Platform::Tls
{

namespace
{

// Guards `trustedFiles`, which sessions starting on several threads read while another may add or
// clear.
std::mutex trustLock;
std::vector<std::string> trustedFiles;

// A length beyond INT_MAX is cut, not refused: 3000000000 becomes 2147483647, and the caller sees
// the smaller count in the result. Callers have already turned away lengths of 0 and below.
int clampLength(int64_t length)
{
    return length > INT_MAX ? INT_MAX : static_cast<int>(length);
}

// The stock socket BIO writes with write(), which raises SIGPIPE on a closed
// connection. This one sends with MSG_NOSIGNAL, like every other send here.
int descriptorOf(BIO* bio)
{
    // The descriptor number itself is stored in the BIO's data pointer, put there by
    // `Session::start`; nothing is allocated, so there is nothing to free.
    return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
}

int bioWrite(BIO* bio, const char* data, int length)
{
    // Flags left from an earlier call would make OpenSSL take a real error for a call worth
    // repeating.
    BIO_clear_retry_flags(bio);
    ssize_t result = -1;
    do
        result = ::send(descriptorOf(bio), data, static_cast<size_t>(length), MSG_NOSIGNAL);
    while (result < 0 && errno == EINTR);
    // The retry flag is how OpenSSL tells a socket that would block from a broken connection;
    // errno must be read before any other call changes it.
    if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_write(bio);
    return static_cast<int>(result);
}

int bioRead(BIO* bio, char* data, int length)
{
    BIO_clear_retry_flags(bio);
    ssize_t result = -1;
    do
        result = ::recv(descriptorOf(bio), data, static_cast<size_t>(length), 0);
    while (result < 0 && errno == EINTR);
    // A result of 0, the peer's end of stream, sets no retry flag and is passed on as it is.
    if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_read(bio);
    return static_cast<int>(result);
}

int bioPuts(BIO* bio, const char* text)
{
    return bioWrite(bio, text, static_cast<int>(std::strlen(text)));
}

long bioControl(BIO* /*bio*/, int command, long /*number*/, void* /*pointer*/)
{
    // Nothing is buffered here: a flush has nothing to do.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int bioCreate(BIO* bio)
{
    // OpenSSL refuses reads and writes on a BIO that is not marked as initialised.
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* socketMethod()
{
    // Built once, on first use, even when several threads start sessions together. The method is
    // kept for the life of the process, since BIOs refer to it; a failed creation stays null and
    // each `start` then reports it.
    static BIO_METHOD* method = []()
    {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "quivra socket");
        if (made)
        {
            BIO_meth_set_write(made, bioWrite);
            BIO_meth_set_read(made, bioRead);
            BIO_meth_set_puts(made, bioPuts);
            BIO_meth_set_ctrl(made, bioControl);
            BIO_meth_set_create(made, bioCreate);
        }
        return made;
    }();
    return method;
}

bool isAddressLiteral(const char* host)
{
    // Sixteen bytes hold the larger of the two results, an IPv6 address; only the verdict is used.
    unsigned char bytes[16];
    return ::inet_pton(AF_INET, host, bytes) == 1 || ::inet_pton(AF_INET6, host, bytes) == 1;
}

std::string lastErrorText(const char* what)
{
    std::string text = what;
    // Takes the oldest queued error, usually the nearest to the cause; the rest are dropped below
    // so they cannot colour a later call.
    unsigned long code = ERR_get_error();
    if (code != 0)
    {
        char buffer[256] = {};
        ERR_error_string_n(code, buffer, sizeof(buffer));
        text += ": ";
        text += buffer;
    }
    ERR_clear_error();
    return text;
}

} // namespace

struct Session::State
{
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    // Once true, `isOpen` answers false and `shutdown` sends no closing alert, but the memory
    // stays until `shutdown` frees it.
    bool finished = false;

    ~State()
    {
        // Freeing the SSL object also frees the BIO attached to it. Either member may be null when
        // setup stopped early.
        if (ssl) SSL_free(ssl);
        if (context) SSL_CTX_free(context);
    }
};

bool addTrustedCertificateFile(const char* path)
{
    if (!path || !*path) return false;
    // Load it once now, so that a file that cannot be used fails here.
    SSL_CTX* probe = SSL_CTX_new(TLS_client_method());
    bool usable = probe && SSL_CTX_load_verify_locations(probe, path, nullptr) == 1;
    if (probe) SSL_CTX_free(probe);
    ERR_clear_error();
    if (!usable) return false;
    // Taken only after the probe, so reading the file does not hold up other threads. A path added
    // twice is kept twice.
    std::lock_guard<std::mutex> guard(trustLock);
    trustedFiles.emplace_back(path);
    return true;
}

void clearTrustedCertificateFiles()
{
    // Sessions already started keep the certificates loaded into their own context.
    std::lock_guard<std::mutex> guard(trustLock);
    trustedFiles.clear();
}

Session::Session() = default;

Session::~Session()
{
    shutdown();
}

bool Session::start(int descriptor, const char* hostName)
{
    // An earlier session is closed first, and its alert goes to the old descriptor, which must
    // therefore still belong to the caller.
    shutdown();
    error.clear();
    ERR_clear_error();
    if (descriptor < 0 || !hostName || !*hostName)
    {
        error = "no connection or no host name";
        return false;
    }
    BIO_METHOD* method = socketMethod();
    if (!method)
    {
        error = "no socket method";
        return false;
    }

    auto* made = new State;
    made->context = SSL_CTX_new(TLS_client_method());
    bool ready = made->context && SSL_CTX_set_min_proto_version(made->context, TLS1_2_VERSION) == 1;
    if (ready)
    {
        // A missing system store is no failure here: the chain check fails
        // later unless a trusted file covers the server.
        SSL_CTX_set_default_verify_paths(made->context);
        // Held to the end of this block, so the list cannot change while its files are loaded.
        std::lock_guard<std::mutex> guard(trustLock);
        for (const std::string& file : trustedFiles)
            SSL_CTX_load_verify_locations(made->context, file.c_str(), nullptr);
        // With SSL_VERIFY_PEER a client handshake fails on a bad chain or name instead of only
        // recording it.
        SSL_CTX_set_verify(made->context, SSL_VERIFY_PEER, nullptr);
        ERR_clear_error();
    }
    if (ready) made->ssl = SSL_new(made->context);
    ready = ready && made->ssl;
    if (ready)
    {
        // An address is matched against the certificate's IP entries and sent without server name
        // indication, which carries host names only.
        if (isAddressLiteral(hostName))
            ready = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(made->ssl), hostName) == 1;
        else
        {
            SSL_set_hostflags(made->ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            ready =
                SSL_set_tlsext_host_name(made->ssl, hostName) == 1 && SSL_set1_host(made->ssl, hostName) == 1;
        }
    }
    BIO* bio = ready ? BIO_new(method) : nullptr;
    if (!bio)
    {
        error = lastErrorText("cannot set up the session");
        delete made;
        return false;
    }
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(descriptor)));
    // The SSL object now owns the BIO for both directions, so no path below frees it separately.
    SSL_set_bio(made->ssl, bio, bio);

    if (SSL_connect(made->ssl) != 1)
    {
        // The reason must be read before `made` is deleted. A certificate verdict is preferred, as
        // the queued error would only say that verification failed.
        long verify = SSL_get_verify_result(made->ssl);
        error = verify != X509_V_OK ? std::string("certificate: ") + X509_verify_cert_error_string(verify)
                                    : lastErrorText("handshake failed");
        ERR_clear_error();
        // No closing alert: the peer is not one we speak with.
        made->finished = true;
        delete made;
        return false;
    }
    X509* certificate = SSL_get1_peer_certificate(made->ssl);
    // The verify result is also X509_V_OK when no certificate was presented, so its presence is
    // checked as well.
    bool checked = certificate && SSL_get_verify_result(made->ssl) == X509_V_OK;
    if (certificate) X509_free(certificate);
    if (!checked)
    {
        error = "the server's certificate did not check out";
        delete made;
        return false;
    }
    state = made;
    return true;
}

bool Session::isOpen() const
{
    return state && !state->finished;
}

int64_t Session::send(const void* buffer, int64_t length)
{
    if (!isOpen() || !buffer || length <= 0) return 0;
    size_t written = 0;
    if (SSL_write_ex(state->ssl, buffer, static_cast<size_t>(clampLength(length)), &written) == 1)
        return static_cast<int64_t>(written);
    // The _ex calls report failure as 0, which is the value SSL_get_error expects here. A closing
    // alert from the peer gives 0 and leaves `finished` unset, so `shutdown` can still answer with
    // its own alert.
    int reason = SSL_get_error(state->ssl, 0);
    ERR_clear_error();
    if (reason == SSL_ERROR_ZERO_RETURN) return 0;
    // A failed session cannot be trusted for anything more.
    state->finished = true;
    return -1;
}

int64_t Session::recv(void* buffer, int64_t length)
{
    if (!isOpen() || !buffer || length <= 0) return 0;
    size_t read = 0;
    if (SSL_read_ex(state->ssl, buffer, static_cast<size_t>(clampLength(length)), &read) == 1)
        return static_cast<int64_t>(read);
    int reason = SSL_get_error(state->ssl, 0);
    ERR_clear_error();
    if (reason == SSL_ERROR_ZERO_RETURN) return 0;
    state->finished = true;
    return -1;
}

void Session::shutdown()
{
    if (!state) return;
    if (!state->finished)
    {
        // Set before the alert, which is sent once and not waited on for the peer's reply. The
        // descriptor must still be open at this point.
        state->finished = true;
        SSL_shutdown(state->ssl);
        ERR_clear_error();
    }
    delete state;
    state = nullptr;
}

} // namespace Platform::Tls
