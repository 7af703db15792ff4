#include "storage/net/furlhttphandler.h"

#include "base/files/furl.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/floginprompt.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/base64.h"
#include "base/strings/utranslator.h"
#include "platform/net/secretstore.h"
#include "storage/net/furlstream.h"

#include <cstring>
#include <string>

using Veltraxon::ConstString;
using Veltraxon::String;

FClass FUrlHttpHandler::classRecord(
    "FUrlHttpHandler", &FUrlHandler::classRecord, []() -> CmObject* { return new FUrlHttpHandler(nullptr); },
    sizeof(FUrlHttpHandler), 0);

namespace
{

constexpr int32 kTcp = 6;

// The records follow "file" in the registry, "http" before "https".
[[maybe_unused]] const bool protocolsRegistered =
    FUrlHandler::registerProtocol("http", 80, &FUrlHttpHandler::create) &&
    FUrlHandler::registerProtocol("https", 443, &FUrlHttpsHandler::create);

const UTranslatedString authenticationTitle(u"Authentication needed");

bool startsWith(const String& line, const char8* name)
{
    const int32 length = ConstString(name).length();
    return line.length() >= length && line.compareAt(0, ConstString(name), length) == 0;
}

// The text of `line` from `index` on begins with "Basic".
bool isBasicChallenge(const String& line, int32 index)
{
    return line.length() >= index + 5 && line.compareAt(index, ConstString("Basic"), 5) == 0;
}

bool isBlank(const String& line)
{
    return line.isEmpty() || (line.length() == 1 && line.testChar(0, '\n'));
}

int32 readStatus(const String& line)
{
    const int32 space = line.findNext(0, ' ');
    int64 status = 0;
    if (space < 0 || !line.scanInt64(space + 1, status, true)) return 0;
    return static_cast<int32>(status);
}

// "user:password" in Base64; false when it cannot be encoded (a character
// outside 7-bit ASCII, or nothing to encode).
bool encodeLogin(const String& user, const String& password, String& encoded)
{
    encoded = user;
    encoded.append(':');
    encoded.append(password);
    if (!encoded.isAsciiString()) return false;
    return Veltraxon::encodeBase64(encoded);
}

// Reads the head of a response line by line, bounded in line length and
// count. `line` receives each line; answers the readLine result, or -2 when a
// bound is passed.
int32 readHeadLine(FUrlStream& connection, String& line, int32& linesRead)
{
    const int32 length = connection.readLine(line);
    if (length < 0) return length;
    if (line.length() > FUrlHttpHandler::kMaxLineLength) return -2;
    // The status line, at most kMaxHeaderLines header lines and the blank line.
    if (++linesRead > FUrlHttpHandler::kMaxHeaderLines + 2) return -2;
    return length;
}

bool sameEndpoint(const String& hostA, uint16 portA, const String& hostB, uint16 portB)
{
    return portA == portB && hostA.length() == hostB.length() && hostA.compareAt(0, hostB, -1, true) == 0;
}

} // namespace

FUrlHttpHandler::FUrlHttpHandler(FUrl* url) : FUrlHandler(url) {}

FUrlHttpHandler::~FUrlHttpHandler()
{
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
}

FUrlHandler* FUrlHttpHandler::create(FUrl* url)
{
    return new FUrlHttpHandler(url);
}

FUrlHandler* FUrlHttpsHandler::create(FUrl* url)
{
    return new FUrlHttpsHandler(url);
}

String FUrlHttpHandler::getUser() const
{
    std::lock_guard<std::mutex> guard(lock);
    return user;
}

String FUrlHttpHandler::getPassword() const
{
    std::lock_guard<std::mutex> guard(lock);
    return password;
}

bool FUrlHttpHandler::readProxyPassword(FDefaults* group, String& result)
{
    result.assign("");
    std::string secret;
    if (Platform::SecretStore::lookup(kProxySecretService, kProxySecretAccount, secret))
    {
        const bool converted = result.fromUtf8(secret.c_str());
        explicit_bzero(secret.data(), secret.size());
        if (converted) return true;
        result.assign("");
    }
    const char16* legacy = group ? group->getWideString(kLegacyProxyPassword) : nullptr;
    if (!legacy || !*legacy) return false;
    result.assign(legacy);
    return true;
}

bool FUrlHttpHandler::storeProxyPassword(const ConstString& text)
{
    String wide(text);
    std::string utf8;
    if (!wide.isEmpty())
    {
        if (!wide.toMultiByte(65001)) return false;
        utf8.assign(wide.text8(), static_cast<size_t>(wide.length()));
    }
    const bool stored = Platform::SecretStore::store(kProxySecretService, kProxySecretAccount, utf8);
    if (!utf8.empty()) explicit_bzero(utf8.data(), utf8.size());
    return stored;
}

bool FUrlHttpHandler::followsRedirectTo(const String& protocol) const
{
    return protocol.length() == 4 && protocol.compareAt(0, ConstString("http"), 4, true) == 0;
}

// A redirect of an "https" request would either go to "https" again, which
// the exchange does not follow, or to "http", where TLS on a plain port fails
// (and would be a downgrade were it to succeed): both end the open.
bool FUrlHttpsHandler::followsRedirectTo(const String& /*protocol*/) const
{
    return false;
}

bool FUrlHttpHandler::notify(FMessage& message)
{
    if (!message.isMessage(kAuthenticateMessage)) return false;
    // Nobody waits any more (the open was aborted): nothing to ask.
    if (!promptPending.load()) return true;
    String enteredUser = getUser();
    String enteredPassword = getPassword();
    const bool accepted = FLoginPrompt::ask(authenticationTitle.getText(), u"", enteredUser.text16(),
                                            enteredPassword.text16(), enteredUser, enteredPassword);
    {
        std::lock_guard<std::mutex> guard(lock);
        if (accepted)
        {
            user = enteredUser;
            password = enteredPassword;
        }
        promptAccepted = accepted;
    }
    promptEvent.signal();
    return true;
}

bool FUrlHttpHandler::open()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (stream) return true;
    }
    if (!url) return false;
    aborted = false;
    int32 redirects = 0;
    int32 authentications = 0;
    for (;;)
    {
        switch (exchange(authentications))
        {
        case Outcome::Opened:
            return true;
        case Outcome::Failed:
            return false;
        case Outcome::Redirected:
            if (++redirects > kMaxRedirects) return false;
            break;
        case Outcome::RetryWithCredentials:
            ++authentications;
            break;
        }
        if (aborted) return false;
    }
}

bool FUrlHttpHandler::close()
{
    FStream* held = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        held = stream;
        stream = nullptr;
    }
    if (!held) return false;
    const bool result = static_cast<FUrlStream*>(held)->disconnect();
    held->release();
    return result;
}

void FUrlHttpHandler::abort()
{
    aborted = true;
    FStream* held = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        held = stream;
        if (held) held->addRef();
    }
    if (held)
    {
        static_cast<FUrlStream*>(held)->abort();
        held->release();
    }
    // Ends a wait for the prompt (set after the flag, see askForCredentials).
    promptEvent.signal();
}

int64 FUrlHttpHandler::getSize()
{
    return size;
}

void FUrlHttpHandler::holdStream(FUrlStream* connection)
{
    std::lock_guard<std::mutex> guard(lock);
    stream = connection;
}

void FUrlHttpHandler::dropStream(bool disconnectFirst)
{
    FStream* held = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        held = stream;
        stream = nullptr;
    }
    if (!held) return;
    if (disconnectFirst) static_cast<FUrlStream*>(held)->disconnect();
    held->release();
}

bool FUrlHttpHandler::askForCredentials()
{
    FMessenger* messenger = FMessenger::instance();
    // Without a messenger nobody would ever answer the wait.
    if (!messenger) return false;
    promptEvent.reset();
    {
        std::lock_guard<std::mutex> guard(lock);
        promptAccepted = false;
    }
    promptPending = true;
    // abort() sets the flag before it signals: either it is seen here, or its
    // signal comes after the reset above and ends the wait.
    if (aborted)
    {
        promptPending = false;
        return false;
    }
    messenger->postMessage(this, new FMessage(kAuthenticateMessage), false);
    promptEvent.wait();
    promptPending = false;
    if (aborted) return false;
    std::lock_guard<std::mutex> guard(lock);
    return promptAccepted;
}

void FUrlHttpHandler::appendProxyCredentials(String& request, const ProxySettings& proxy) const
{
    String proxyPassword;
    FDefaultPool* pool = FDefaultPool::instance();
    readProxyPassword(pool ? pool->getDefaults(kDefaultsGroup, 0, false) : nullptr, proxyPassword);
    String encoded;
    if (encodeLogin(proxy.user, proxyPassword, encoded))
    {
        request.append("Proxy-Authorization: Basic ");
        request.append(encoded);
        request.append("\r\n");
    }
}

FUrlHttpHandler::Outcome FUrlHttpHandler::openTunnel(FUrlStream* connection, const ProxySettings& proxy,
                                                     int32 authentications)
{
    String port;
    port.printInt64(url->getPort());
    String request("CONNECT ");
    request.append(url->getHost());
    request.append(':');
    request.append(port);
    request.append(" HTTP/1.0\r\n");
    if (sendProxyCredentials) appendProxyCredentials(request, proxy);
    request.append("\r\n");
    if (!request.toMultiByte() || connection->writeRaw(request.text8(), request.length()) < request.length())
        return Outcome::Failed;

    String line;
    int32 linesRead = 0;
    int32 status = 0;
    for (;;)
    {
        // A head that ends without its blank line leaves no usable tunnel.
        if (readHeadLine(*connection, line, linesRead) < 0 || aborted) return Outcome::Failed;
        if (linesRead == 1) status = readStatus(line);
        if (isBlank(line)) break;
        response.append(line);
        response.append('\n');
        if (status == 407 && startsWith(line, "Proxy-Authenticate:") && isBasicChallenge(line, 20) &&
            authentications < kMaxAuthentications)
        {
            sendProxyCredentials = 1;
            return Outcome::RetryWithCredentials;
        }
    }
    return status >= 200 && status <= 299 ? Outcome::Opened : Outcome::Failed;
}

FUrlHttpHandler::Outcome FUrlHttpHandler::connectStream(FUrlStream* connection, const ProxySettings& proxy,
                                                        int32 authentications)
{
    String host = proxy.use ? proxy.host : url->getHost();
    const uint16 port = proxy.use ? proxy.port : url->getPort();
    if (!host.toMultiByte() || !connection->connect(host.text8(), port, kTcp) || aborted)
        return Outcome::Failed;
    if (!usesTls()) return Outcome::Opened;
    if (proxy.use)
    {
        const Outcome tunnel = openTunnel(connection, proxy, authentications);
        if (tunnel != Outcome::Opened) return tunnel;
    }
    // TLS with the URL's own host: its name goes out for SNI and is what the
    // certificate must name.
    String serverName(url->getHost());
    if (!serverName.toMultiByte() || !connection->startTls(serverName.text8()) || aborted)
        return Outcome::Failed;
    return Outcome::Opened;
}

FUrlHttpHandler::Outcome FUrlHttpHandler::exchange(int32 authentications)
{
    response.assign("");
    size = 0;

    ProxySettings proxy;
    FDefaultPool* pool = FDefaultPool::instance();
    if (FDefaults* group = pool ? pool->getDefaults(kDefaultsGroup, 0, false) : nullptr)
    {
        proxy.use = group->getInt(kUseProxy) != 0;
        const char16* proxyHost = group->getWideString(kProxyHost);
        proxy.host.assign(proxyHost ? proxyHost : u"");
        proxy.port = static_cast<uint16>(group->getInt(kProxyPort) & 0xFFFF);
        const char16* proxyUser = group->getWideString(kProxyUser);
        proxy.user.assign(proxyUser ? proxyUser : u"");
    }

    auto* connection = new FUrlStream;
    connection->setUrl(url);
    holdStream(connection);
    if (aborted)
    {
        dropStream(false);
        return Outcome::Failed;
    }
    const Outcome connected = connectStream(connection, proxy, authentications);
    if (connected != Outcome::Opened)
    {
        dropStream(true);
        return connected;
    }

    // Through a tunnel the request goes to the server itself; a plain proxy
    // gets the whole URL and, once it asked, its own credentials.
    const bool viaPlainProxy = proxy.use && !usesTls();
    String request("GET ");
    if (viaPlainProxy)
    {
        String fullText;
        url->getFullPath(fullText);
        request.append(fullText);
    }
    else
    {
        request.append('/');
        request.append(url->getFile());
    }
    request.append(" HTTP/1.0\r\nHost: ");
    request.append(url->getHost());
    request.append("\r\n");
    if (sendProxyCredentials && viaPlainProxy) appendProxyCredentials(request, proxy);
    if (sendCredentials)
    {
        String encoded;
        if (encodeLogin(getUser(), getPassword(), encoded))
        {
            request.append("Authorization: Basic ");
            request.append(encoded);
            request.append("\r\n");
        }
    }
    request.append("User-Agent: ");
    request.append(kUserAgent);
    request.append("\r\n\r\n");
    if (!request.toMultiByte() || connection->writeRaw(request.text8(), request.length()) < request.length())
    {
        dropStream(true);
        return Outcome::Failed;
    }

    String line;
    int32 linesRead = 0;
    int32 status = 0;
    for (;;)
    {
        const int32 length = readHeadLine(*connection, line, linesRead);
        if (length == -2 || aborted)
        {
            dropStream(true);
            return Outcome::Failed;
        }
        if (length < 0)
        {
            // The data ended before a blank line: what came is the response,
            // unless nothing came or it was an error.
            if (linesRead == 0 || (status >= 400 && status <= 599))
            {
                dropStream(true);
                return Outcome::Failed;
            }
            return Outcome::Opened;
        }
        if (linesRead == 1) status = readStatus(line);
        if (isBlank(line)) break;
        response.append(line);
        response.append('\n');

        if (startsWith(line, "Content-Length:"))
        {
            // From behind the colon, so that a value without the space reads whole.
            int64 value = 0;
            size = line.scanInt64(15, value, true) && value > 0 ? value : 0;
        }
        else if (startsWith(line, "Location:") && (status == 301 || status == 302 || status == 307))
        {
            const String oldHost(url->getHost());
            const uint16 oldPort = url->getPort();
            String location(line, -1);
            location.remove(0, 9);
            location.toWideString();
            url->setUrl(location.text16());
            // Credentials belong to the server that asked for them.
            if (!sameEndpoint(oldHost, oldPort, url->getHost(), url->getPort()))
            {
                sendCredentials = 0;
                sendProxyCredentials = 0;
            }
            dropStream(true);
            return followsRedirectTo(url->getProtocol()) ? Outcome::Redirected : Outcome::Failed;
        }
        else if (status == 407 && startsWith(line, "Proxy-Authenticate:") && isBasicChallenge(line, 20) &&
                 authentications < kMaxAuthentications)
        {
            sendProxyCredentials = 1;
            dropStream(true);
            return Outcome::RetryWithCredentials;
        }
        else if (status == 401 && startsWith(line, "WWW-Authenticate:") && isBasicChallenge(line, 18) &&
                 authentications < kMaxAuthentications)
        {
            sendCredentials = 1;
            dropStream(true);
            return askForCredentials() ? Outcome::RetryWithCredentials : Outcome::Failed;
        }
    }
    if (status >= 400 && status <= 599)
    {
        dropStream(true);
        return Outcome::Failed;
    }
    return Outcome::Opened;
}
