#include "base/files/furl.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/convert/uconverter.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/files/furlhandler.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "base/streams/fstream.h"

#include <string>

using Veltraxon::ConstString;
using Veltraxon::kInvalidArgument;
using Veltraxon::kResultFalse;
using Veltraxon::kResultOk;
using Veltraxon::String;

QUIVRA_DEFINE_IID(Veltraxon::IUrl, "F9B5EF2921924B75AC5C3C6BB33C54A7");

CM_IMPLEMENT_CLASS(FUrl, FPath, 1);

namespace
{

constexpr int32 kSchemeSeparatorLength = 3;
constexpr uint32 kUrlUtf8 = 65001;

Veltraxon::FUnknown* newUrlInterface()
{
    return (new FUrl)->getUrlInterface();
}

void registerUrlInterface()
{
    FHostClasses::registerClass(Veltraxon::IUrl::iid, &newUrlInterface);
}

const bool urlRegistrarAdded = (FHostClasses::addRegistrar(&registerUrlInterface), true);

void addPathFilters()
{
    UConverter::instance()->addObjectFilter(new PathToUrlFilter);
    UConverter::instance()->addObjectFilter(new UrlToPathFilter);
}

FInitializer pathFiltersRecord(&addPathFilters, "FUrl", "UConverter");

// Every part is kept as 16-bit text, so that exact comparisons never depend on
// the width a text happened to arrive in.
String wide(const ConstString& text)
{
    String result(text);
    result.toWideString();
    return result;
}

String wide(const char8* text)
{
    return wide(ConstString(text ? text : ""));
}

String wide(const char16* text)
{
    return String(text ? text : u"");
}

String trimmed(String text)
{
    text.trim();
    return text;
}

// The text from `index` to the end (empty at or beyond it).
String urlTail(const ConstString& text, int32 index)
{
    String result;
    if (index < text.length()) text.extract(index, text.length() - index, result);
    result.toWideString();
    return result;
}

// The first `count` characters.
String head(const ConstString& text, int32 count)
{
    String result;
    if (count > 0) text.extract(0, count, result);
    result.toWideString();
    return result;
}

bool same(const ConstString& a, const ConstString& b)
{
    return a.length() == b.length() && a.firstDifference(b) < 0;
}

bool endsWithSlash(const ConstString& text)
{
    return text.length() > 0 && text.getChar16(text.length() - 1) == u'/';
}

bool keptByEscape(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c)
    {
    case '-':
    case '.':
    case '/':
    case '&':
    case '+':
    case '=':
    case '?':
    case '_':
    case '~':
        return true;
    default:
        return false;
    }
}

uint8 urlHexValue(char c)
{
    if (c >= '0' && c <= '9') return static_cast<uint8>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<uint8>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<uint8>(c - 'a' + 10);
    return 0;
}

// The UTF-8 bytes of a text; false when it does not convert.
bool utf8Bytes(const ConstString& text, std::string& bytes)
{
    String copy(text);
    if (copy.isEmpty())
    {
        bytes.clear();
        return true;
    }
    if (!copy.toMultiByte(kUrlUtf8)) return false;
    bytes.assign(copy.text8(), static_cast<size_t>(copy.length()));
    return true;
}

// UTF-8 bytes back to 16-bit text; false when they are no UTF-8.
bool fromUtf8Bytes(const std::string& bytes, String& text)
{
    String result;
    if (!bytes.empty())
    {
        result.assign(bytes.c_str(), static_cast<int32>(bytes.size()), false);
        if (!result.toWideString(kUrlUtf8)) return false;
    }
    result.toWideString();
    text.take(result);
    return true;
}

bool readString(Veltraxon::FStreamer& stream, String& part)
{
    FString text;
    if (!text.readBinary(stream)) return false;
    part = wide(text);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

FUrl::FUrl(const char16* text)
{
    kind = kFolder;
    protocol.toWideString();
    setUrl(text ? text : u"");
}

FUrl::FUrl(const char8* protocol, const char8* host, const char16* file)
    : protocol(wide(protocol)), host(trimmed(wide(host))), file(trimmed(wide(file)))
{
    setDefaultPort();
    updatePath();
}

FUrl::FUrl(const char8* protocol, const char8* host, uint16 port, const char16* file, const char8* user,
           const char8* password)
    : protocol(wide(protocol)), host(trimmed(wide(host))), port(port), file(trimmed(wide(file))),
      user(wide(user)), password(wide(password))
{
    updatePath();
}

FUrl::FUrl(const FUrl& other)
    : FPath(other), Veltraxon::IUrl(), protocol(other.protocol), host(other.host), port(other.port),
      file(other.file), user(other.user), password(other.password)
{
    if (other.handler) findHandler();
}

FUrl& FUrl::operator=(const FUrl& other)
{
    if (&other == this) return *this;
    folderPath = other.folderPath;
    name = other.name;
    kind = other.kind;
    protocol = other.protocol;
    host = other.host;
    port = other.port;
    file = other.file;
    user = other.user;
    password = other.password;
    releaseHandler();
    if (other.handler) findHandler();
    return *this;
}

FUrl::~FUrl()
{
    releaseHandler();
}

void FUrl::releaseHandler()
{
    if (handler) handler->release();
    handler = nullptr;
}

// ---------------------------------------------------------------------------
// Interfaces

tresult FUrl::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    if (Veltraxon::iidEqual(iid, Veltraxon::IUrl::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IUrl*>(this);
        return kResultOk;
    }
    if (Veltraxon::iidEqual(iid, Veltraxon::IPath2::iid) || Veltraxon::iidEqual(iid, Veltraxon::IPath::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IPath2*>(&pathFace);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

uint32 FUrl::addRef()
{
    return CmObject::addRef();
}

uint32 FUrl::release()
{
    return CmObject::release();
}

// ---------------------------------------------------------------------------
// Comparison and persistence

bool FUrl::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other || !other->isA("FUrl")) return false;
    const auto* url = static_cast<const FUrl*>(other);
    return same(protocol, url->protocol) && same(host, url->host) && port == url->port &&
           same(file, url->file) && same(user, url->user) && same(password, url->password);
}

bool FUrl::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    if (!readString(*stream, protocol) || !readString(*stream, host) || !stream->readInt16u(port) ||
        !readString(*stream, file))
        return false;
    if (archive.getVersion() > 0)
    {
        // Earlier files may hold a password here; it is taken, never written.
        if (!readString(*stream, user) || !readString(*stream, password)) return false;
    }
    updatePath();
    return true;
}

bool FUrl::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // The password goes to the credential store, never into a file.
    return FString::writeString(*stream, protocol) && FString::writeString(*stream, host) &&
           stream->writeInt16u(port) && FString::writeString(*stream, file) &&
           FString::writeString(*stream, user) && FString::writeString(*stream, String(u"")) &&
           archive.getError() == 0;
}

bool FUrl::storeAttributes(FAttributes& attributes)
{
    attributes.setStringObject("Protocol", protocol);
    attributes.setStringObject("Host", host);
    attributes.setInt("Port", port);
    if (!file.isEmpty()) attributes.setStringObject("File", file);
    if (!user.isEmpty()) attributes.setStringObject("User", user);
    return true;
}

bool FUrl::restoreAttributes(FAttributes& attributes)
{
    auto restore = [&attributes](const char8* key, String& part)
    {
        String text;
        part = attributes.getString(key, text) ? wide(text) : wide(u"");
    };
    restore("Protocol", protocol);
    restore("Host", host);
    int32 storedPort = 0;
    if (attributes.getInt("Port", storedPort)) port = static_cast<uint16>(storedPort);
    restore("File", file);
    restore("User", user);
    restore("Password", password);
    updatePath();
    return true;
}

// ---------------------------------------------------------------------------
// Path operations

void FUrl::setName(const char16* text)
{
    String escaped(text ? text : u"");
    escape(escaped);
    name.assign(escaped);
}

const FString& FUrl::getName() const
{
    return name;
}

void FUrl::descend(const char16* text, int16 newKind)
{
    if (!file.isEmpty() && !endsWithSlash(file)) file.append(u'/');
    String escaped(text ? text : u"");
    escape(escaped);
    file.append(escaped);
    if (newKind == kFolder) file.append(u'/');
    updatePath();
}

bool FUrl::ascend()
{
    kind = kFolder;
    if (file.isEmpty()) return false;
    String rest(file);
    if (endsWithSlash(rest)) rest.remove(rest.length() - 1);
    const int32 slash = rest.isEmpty() ? -1 : rest.findPrev(rest.length() - 1, u'/');
    file = slash >= 0 ? head(rest, slash + 1) : wide(u"");
    updatePath();
    return true;
}

bool FUrl::isRoot() const
{
    return file.isEmpty();
}

bool FUrl::getFullPath(String& out) const
{
    String text(protocol);
    text.toWideString();
    text.append(kSchemeSeparator);
    if (!isFileUrl())
    {
        text.append(host);
        if (port != 0)
        {
            String number;
            number.printf(u"%u", static_cast<unsigned>(port));
            text.append(u':');
            text.append(number);
        }
        if (!file.isEmpty())
        {
            text.append(u'/');
            text.append(file);
        }
        else if (!host.isEmpty())
            text.append(u'/');
    }
    else
        text.append(file);
    out.take(text);
    return !out.isEmpty();
}

tresult FUrl::getPath(char16* buffer)
{
    if (!buffer) return kInvalidArgument;
    String text;
    getFullPath(text);
    // The interface passes no size: the URL's texts are bounded by this rule.
    text.copyTo16(buffer, kMaxPathUnits);
    return kResultOk;
}

// ---------------------------------------------------------------------------
// URL operations

tresult FUrl::setUrl(const char16* source)
{
    if (!source) return kInvalidArgument;
    String text(source);
    text.toWideString();
    text.trim();

    const int32 separator = text.findNext(0, ConstString(kSchemeSeparator));
    if (separator >= 0)
    {
        protocol = head(text, separator);
        text = urlTail(text, separator + kSchemeSeparatorLength);
    }
    if (isFileUrl())
    {
        file = text;
        updatePath();
        return kResultOk;
    }

    const int32 slash = text.findNext(0, u'/');
    if (slash >= 0)
    {
        file = urlTail(text, slash + 1);
        text = head(text, slash);
    }

    const int32 at = text.findNext(0, u'@');
    if (at >= 0)
    {
        const String userInfo = head(text, at);
        text = urlTail(text, at + 1);
        const int32 colon = userInfo.findNext(0, u':');
        if (colon >= 0)
        {
            user = head(userInfo, colon);
            password = urlTail(userInfo, colon + 1);
        }
    }

    const int32 colon = text.findNext(0, u':');
    if (colon >= 0)
    {
        int64 number = 0;
        const String portText = urlTail(text, colon + 1);
        // The low 16 bits of the first integer in the text; none gives 0.
        port = portText.scanInt64(0, number, true) ? static_cast<uint16>(static_cast<uint64>(number) & 0xFFFF)
                                                   : uint16(0);
        text = head(text, colon);
    }
    host = text;
    if (colon < 0) setDefaultPort();

    updatePath();
    return kResultOk;
}

tresult FUrl::set(const char8* newProtocol, const char8* newHost, uint16 newPort, const char16* newFile)
{
    FUrl url(newProtocol, newHost, newPort, newFile);
    *this = url;
    return kResultOk;
}

tresult FUrl::openStream(Veltraxon::IBStream** stream)
{
    if (!stream) return kInvalidArgument;
    *stream = nullptr;
    if (!findHandler() || !handler->open()) return kResultFalse;
    FStream* opened = handler->getStream();
    // A handler that opened without a stream has nothing to give.
    if (!opened) return kResultFalse;
    *stream = static_cast<Veltraxon::IBStream*>(opened);
    return kResultOk;
}

void FUrl::setFile(const char16* text, bool escapeIt)
{
    file = wide(text);
    if (escapeIt) escape(file);
    updatePath();
}

bool FUrl::findHandler()
{
    if (handler) return true;
    const int32 count = FUrlHandler::countProtocols();
    for (int32 i = 0; i < count; i++)
    {
        UrlMetaHandler* record = FUrlHandler::getProtocol(i);
        if (!record || !same(record->getProtocolName(), protocol)) continue;
        if (FUrlHandler* made = record->createHandler(this))
        {
            handler = made;
            return true;
        }
    }
    return false;
}

bool FUrl::setDefaultPort()
{
    UrlMetaHandler* record = FUrlHandler::findProtocol(protocol);
    if (!record) return false;
    port = record->getDefaultPort();
    return true;
}

void FUrl::setProtocol(const char16* text)
{
    protocol = wide(text);
    updatePath();
}

void FUrl::setHost(const char16* text)
{
    host = wide(text);
    updatePath();
}

void FUrl::setPort(uint16 value)
{
    port = value;
    updatePath();
}

void FUrl::setUser(const char16* text)
{
    user = wide(text);
}

void FUrl::setPassword(const char16* text)
{
    password = wide(text);
}

bool FUrl::isFileUrl() const
{
    return same(protocol, ConstString(kFileProtocol));
}

void FUrl::updatePath()
{
    String folder(protocol);
    folder.toWideString();
    folder.append(kSchemeSeparator);
    String leaf;
    kind = kFolder;
    if (!isFileUrl())
    {
        folder.append(host);
        if (port != 0)
        {
            String number;
            number.printf(u"%u", static_cast<unsigned>(port));
            folder.append(u':');
            folder.append(number);
        }
        if (!file.isEmpty())
        {
            leaf = file;
            if (endsWithSlash(leaf))
                leaf.remove(leaf.length() - 1);
            else
                kind = kFile;
            const int32 slash = leaf.isEmpty() ? -1 : leaf.findPrev(leaf.length() - 1, u'/');
            if (slash >= 0)
            {
                folder.append(u'/');
                folder.append(head(leaf, slash));
                leaf = urlTail(leaf, slash + 1);
            }
        }
    }
    else
    {
        leaf = file;
        if (endsWithSlash(leaf))
            leaf.remove(leaf.length() - 1);
        else if (!leaf.isEmpty())
            kind = kFile;
        // The file part begins with '/', so no further separator goes between.
        const int32 slash = leaf.isEmpty() ? -1 : leaf.findPrev(leaf.length() - 1, u'/');
        if (slash >= 0)
        {
            folder.append(head(leaf, slash));
            leaf = urlTail(leaf, slash + 1);
        }
    }
    leaf.toWideString();
    folderPath.assign(folder);
    name.assign(leaf);
}

// ---------------------------------------------------------------------------
// Escapes

void FUrl::escape(String& text)
{
    std::string bytes;
    if (!utf8Bytes(text, bytes)) return;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(bytes.size());
    for (const char byte : bytes)
    {
        const auto c = static_cast<unsigned char>(byte);
        if (keptByEscape(c))
            escaped.push_back(byte);
        else
        {
            escaped.push_back('%');
            escaped.push_back(kHex[c >> 4]);
            escaped.push_back(kHex[c & 15]);
        }
    }
    String result;
    if (!fromUtf8Bytes(escaped, result)) return;
    result.trim();
    text.take(result);
}

void FUrl::unescape(String& text)
{
    std::string bytes;
    if (!utf8Bytes(text, bytes)) return;
    std::string decoded;
    decoded.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); i++)
    {
        if (bytes[i] != '%')
        {
            decoded.push_back(bytes[i]);
            continue;
        }
        // Digits missing at the end count as 0.
        const char high = i + 1 < bytes.size() ? bytes[i + 1] : '0';
        const char low = i + 2 < bytes.size() ? bytes[i + 2] : '0';
        const auto value = static_cast<uint8>((urlHexValue(high) << 4) | urlHexValue(low));
        // A zero byte would cut the text short behind the caller's back (a
        // path checked as a whole would open as its head): the escape stays.
        if (value == 0)
        {
            decoded.push_back('%');
            continue;
        }
        decoded.push_back(static_cast<char>(value));
        i += 2;
    }
    // Bytes that are no UTF-8 leave the text as it was.
    String result;
    if (fromUtf8Bytes(decoded, result)) text.take(result);
}

// ---------------------------------------------------------------------------
// IPath2 face

tresult FUrl::PathFace::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    return owner.queryInterface(iid, obj);
}

uint32 FUrl::PathFace::addRef()
{
    return owner.addRef();
}

uint32 FUrl::PathFace::release()
{
    return owner.release();
}

tresult FUrl::PathFace::getPath(char16* buffer)
{
    return owner.getPath(buffer);
}

tresult FUrl::PathFace::setPath(const char16* text, int32 kind)
{
    return base()->setPath(text, kind);
}

tresult FUrl::PathFace::setName(const char16* text)
{
    return base()->setName(text);
}

tresult FUrl::PathFace::getName(char16* buffer)
{
    return base()->getName(buffer);
}

tresult FUrl::PathFace::getFolder(char16* buffer)
{
    return base()->getFolder(buffer);
}

tresult FUrl::PathFace::getKind(int32* kind)
{
    return base()->getKind(kind);
}

tresult FUrl::PathFace::descend(const char16* text, int32 kind)
{
    return base()->descend(text, kind);
}

tresult FUrl::PathFace::ascend()
{
    return base()->ascend();
}

tresult FUrl::PathFace::getFileType(FileTypeRecord* record)
{
    return base()->getFileType(record);
}

tresult FUrl::PathFace::setFileType(const FileTypeRecord* record)
{
    return base()->setFileType(record);
}

tresult FUrl::PathFace::makeUnique()
{
    return base()->makeUnique();
}

tresult FUrl::PathFace::clone(Veltraxon::IPath2** path)
{
    if (!path) return kInvalidArgument;
    CmObject* copy = owner.clone();
    *path = copy && copy->isA("FUrl") ? static_cast<FUrl*>(copy)->getInterface() : nullptr;
    if (copy && !*path) copy->release();
    return kResultOk;
}

tresult FUrl::PathFace::appendExtension(bool replace)
{
    return base()->appendExtension(replace);
}

tresult FUrl::PathFace::getExtension(char16* buffer)
{
    return base()->getExtension(buffer);
}

tresult FUrl::PathFace::getBaseName(char16* buffer)
{
    return base()->getBaseName(buffer);
}

// ---------------------------------------------------------------------------
// Path filters

PathToUrlFilter::PathToUrlFilter() : UObjectFilter("FNPath", "FUrl") {}

bool PathToUrlFilter::canConvert(CmObject* object)
{
    return object && object->isTypeOf("FNPath");
}

CmObject* PathToUrlFilter::convert(CmObject* object)
{
    if (!canConvert(object)) return nullptr;
    String text;
    static_cast<FNPath*>(object)->getFullPath(text);
    text.toWideString();
    if (FNFileSystem::kSeparator != u'/')
    {
        const char16 native[] = {FNFileSystem::kSeparator, 0};
        text.replaceChars(native, u'/');
    }
    auto* url = new FUrl("file", "", u"");
    url->setFile(text.text16(), false);
    return url;
}

UrlToPathFilter::UrlToPathFilter() : UObjectFilter("FUrl", "FNPath") {}

bool UrlToPathFilter::canConvert(CmObject* object)
{
    return object && object->isA("FUrl") && static_cast<FUrl*>(object)->isFileUrl();
}

CmObject* UrlToPathFilter::convert(CmObject* object)
{
    if (!canConvert(object)) return nullptr;
    String text(static_cast<FUrl*>(object)->getFile());
    FUrl::unescape(text);
    text.toWideString();
    if (FNFileSystem::kSeparator != u'/') text.replaceChars(u"/", FNFileSystem::kSeparator);
    return new FNPath(text.text16(), FPath::kFile);
}
