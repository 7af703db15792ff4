#pragma once
// The "http" and "https" URL handlers.
//
// open() fetches the URL's resource with one HTTP/1.0 GET over a TCP
// connection, directly or through the proxy of the settings group
// "HttpHandlerDefaults", and leaves the connection at the start of the body,
// which the caller reads through getStream(). Redirects (301, 302, 307) to
// another "http" URL are followed, and a Basic challenge is answered: by the
// proxy's credentials for 407, by asking the user for 401. The "https" handler
// runs the same exchange inside TLS, checking the server's certificate for the
// URL's host; through a proxy it first opens a tunnel with CONNECT, so TLS
// runs with the real host and the proxy sees neither the request nor the
// credentials sent to the server.
//
// open() blocks and runs on a worker thread. The login prompt must run on the
// GUI thread, so open() posts "authenticate WWW" to the handler through the
// global messenger and waits for notify() to answer it; abort() from any
// thread closes the connection and ends that wait too. Every redirect and
// every challenge starts a new exchange, so each open follows at most
// kMaxRedirects redirects and answers at most kMaxAuthentications challenges.
// Credentials never go to a redirect's new host or port. Status and header
// lines are bounded (kMaxLineLength, kMaxHeaderLines): a peer cannot make the
// handler read without limit.
//
// The proxy password is kept in the platform's credential store under
// kProxySecretService / kProxySecretAccount, never in the settings file; a
// "Proxy Passwd" text that earlier versions left in the group is still read
// when the store holds none. The proxy preference page writes the same entry.

#include "base/files/furlhandler.h"
#include "base/strings/vstring.h"
#include "base/threads/fcondition.h"

#include <atomic>
#include <mutex>

class FDefaults;
class FUrlStream;

class FUrlHttpHandler : public FUrlHandler
{
    // A record with a create function (a handler without URL), but no copying
    // clone: a copy would share the connection.
    CM_DECLARE_CLASS_IDENTITY(FUrlHttpHandler, FUrlHandler)
    FClass* classInfo() const override { return &FUrlHttpHandler::classRecord; }
    static FClass classRecord;

    static constexpr const char8* kDefaultsGroup = "HttpHandlerDefaults";
    static constexpr const char8* kUseProxy = "Use Proxy";
    static constexpr const char8* kProxyHost = "Proxy Host";
    static constexpr const char8* kProxyPort = "Proxy Port";
    static constexpr const char8* kUseProxyAuthentication = "Use Proxy Authentication";
    static constexpr const char8* kProxyUser = "Proxy User";
    // Where earlier versions kept the proxy password in the clear.
    static constexpr const char8* kLegacyProxyPassword = "Proxy Passwd";
    // The credential store entry of the proxy password.
    static constexpr const char8* kProxySecretService = "Quivra HTTP Proxy";
    static constexpr const char8* kProxySecretAccount = "proxy";

    static constexpr const char8* kUserAgent = "Veltraxon HTTP URL Handler";
    static constexpr const char8* kAuthenticateMessage = "authenticate WWW";

    static constexpr int32 kMaxRedirects = 10;
    static constexpr int32 kMaxAuthentications = 3;
    static constexpr int32 kMaxLineLength = 8192;
    static constexpr int32 kMaxHeaderLines = 100;

    explicit FUrlHttpHandler(FUrl* url);
    // Cancels a prompt message still queued for the handler.
    ~FUrlHttpHandler() override;

    CmObject* clone() const override { return nullptr; }

    // "authenticate WWW": shows the login prompt (GUI thread), keeps what was
    // entered and wakes the waiting open. Other messages are not handled.
    bool notify(FMessage& message) override;

    // The exchange; true at once when a stream is held. False leaves the
    // handler closed.
    bool open() override;
    // Disconnects and releases the stream: the disconnect's result; false
    // when none is held.
    bool close() override;
    // From any thread: closes the connection so that a blocked read returns,
    // and ends a wait for the login prompt.
    void abort() override;
    // The "Content-Length" of the response; 0 without one.
    int64 getSize() override;

    // The status and header lines received by the last exchange, each
    // followed by "\n".
    const Veltraxon::String& getResponse() const { return response; }
    bool isSendingCredentials() const { return sendCredentials != 0; }
    bool isSendingProxyCredentials() const { return sendProxyCredentials != 0; }
    // The user name and password entered in the prompt.
    Veltraxon::String getUser() const;
    Veltraxon::String getPassword() const;

    // The proxy password: the credential store's, else the legacy text of the
    // group (may be null). False, `password` empty, when neither has one.
    static bool readProxyPassword(FDefaults* group, Veltraxon::String& password);
    // Keeps the proxy password in the credential store (an empty one removes
    // the entry).
    static bool storeProxyPassword(const Veltraxon::ConstString& password);

    static FUrlHandler* create(FUrl* url);

protected:
    enum class Outcome
    {
        Failed,
        Opened,
        Redirected,
        RetryWithCredentials
    };

    // What the settings group says, read at every exchange.
    struct ProxySettings
    {
        bool use = false;
        Veltraxon::String host;
        uint16 port = 0;
        Veltraxon::String user;
    };

    // Whether the connection runs inside TLS.
    virtual bool usesTls() const { return false; }
    // The protocol whose redirects are followed ("http").
    virtual bool followsRedirectTo(const Veltraxon::String& protocol) const;

    // One request and the head of its response.
    Outcome exchange(int32 authentications);
    // Connects the stream directly or through the proxy (with the tunnel and
    // TLS for https); false when the connection fails.
    Outcome connectStream(FUrlStream* connection, const ProxySettings& proxy, int32 authentications);
    // CONNECT through the proxy to the URL's host and port.
    Outcome openTunnel(FUrlStream* connection, const ProxySettings& proxy, int32 authentications);
    // The "Proxy-Authorization" line, or nothing when it cannot be encoded.
    void appendProxyCredentials(Veltraxon::String& request, const ProxySettings& proxy) const;
    // Posts the prompt and waits for its answer; false when declined, aborted
    // or when no messenger can carry the prompt.
    bool askForCredentials();
    // Holds `connection` as the stream (under the stream lock).
    void holdStream(FUrlStream* connection);
    // Disconnects (when asked) and releases the stream held.
    void dropStream(bool disconnectFirst);

    Veltraxon::String response;
    int32 sendProxyCredentials = 0;
    int32 sendCredentials = 0;
    Veltraxon::String user;
    Veltraxon::String password;
    bool promptAccepted = false;
    FCondition promptEvent;
    // Set while open waits for the prompt; a prompt message that comes later
    // (the wait was aborted) is answered without showing anything.
    std::atomic<bool> promptPending{false};

    // Guards `stream` against abort() from another thread, and the prompt's
    // user and password against the GUI thread.
    mutable std::mutex lock;
    std::atomic<bool> aborted{false};
};

class FUrlHttpsHandler : public FUrlHttpHandler
{
    CM_DECLARE_CLASS_IDENTITY(FUrlHttpsHandler, FUrlHttpHandler)

    explicit FUrlHttpsHandler(FUrl* url) : FUrlHttpHandler(url) {}

    CmObject* clone() const override { return nullptr; }

    static FUrlHandler* create(FUrl* url);

protected:
    bool usesTls() const override { return true; }
    // None: a redirect ends the open with false (see the source).
    bool followsRedirectTo(const Veltraxon::String& protocol) const override;
};
