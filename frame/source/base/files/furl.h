#pragma once
// FUrl, the path of a resource named by a URL: "file" URLs, documents on web
// servers ("http", "https") and endpoints of the LAN messenger's protocol.
//
// A URL is kept as its six parts (protocol, host, port, file, user, password);
// the FPath fields (name, folder text, kind) are derived from them after every
// change, so that any code taking a path also takes a URL. The file part of a
// network URL is kept escaped and without its leading '/'; that of a "file" URL
// is the whole path beginning with '/'. User and password never appear in the
// URL text, and the password is never written out in the clear.
//
// Opening is not the URL's business: the first handler the protocol registry
// (FUrlHandler) yields for the protocol is kept and asked for the stream. Two
// object filters registered with the converter turn native paths into "file"
// URLs and back.

#include "base/convert/uobjectfilter.h"
#include "base/files/fpath.h"

class FUrlHandler;

namespace Veltraxon
{

class IBStream;

// The URL face for plug-ins. Buffers are 16-bit; getPath writes at most 1023
// units and a terminating zero.
class IUrl : public FUnknown
{
public:
    virtual tresult setUrl(const char16* text) = 0;
    virtual tresult getPath(char16* buffer) = 0;
    virtual tresult set(const char8* protocol, const char8* host, uint16 port, const char16* file) = 0;
    // The stream belongs to the URL's handler: no reference is added.
    virtual tresult openStream(IBStream** stream) = 0;

    static const FUID iid;

protected:
    ~IUrl() = default;
};

} // namespace Veltraxon

class FUrl : public FPath, public Veltraxon::IUrl
{
    CM_DECLARE_CLASS(FUrl, FPath)

    static constexpr const char16* kFileProtocol = u"file";
    static constexpr const char16* kSchemeSeparator = u"://";

    // Empty, then setUrl with the text.
    explicit FUrl(const char16* text = nullptr);
    // User and password empty; host and file trimmed; the protocol's default port.
    FUrl(const char8* protocol, const char8* host, const char16* file);
    // As given (the port even when 0); host and file trimmed.
    FUrl(const char8* protocol, const char8* host, uint16 port, const char16* file,
         const char8* user = nullptr, const char8* password = nullptr);
    // Neither shares the handler: the copy finds its own when the source had one.
    FUrl(const FUrl& other);
    FUrl& operator=(const FUrl& other);
    // Releases the handler.
    ~FUrl() override;

    // Answers IUrl, and IPath/IPath2 with a face whose getPath is bounded; one
    // reference added.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;
    // The IPath2 face, without adding a reference.
    Veltraxon::IPath2* getInterface() { return &pathFace; }
    Veltraxon::IUrl* getUrlInterface() { return this; }

    // Another FUrl (or derived) with the same six parts, compared exactly.
    bool isEqual(const CmObject* other) const override;
    // The binary form: protocol, host, port, file, user, and an empty password.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    // "Protocol", "Host", "Port", then "File" and "User" when not empty; never
    // "Password" (still read from earlier files).
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // FPath operations with the URL's rules.
    void setName(const char16* text) override;
    const FString& getName() const override;
    void descend(const char16* name, int16 kind) override;
    bool ascend() override;
    bool isRoot() const override;
    bool getFullPath(Veltraxon::String& out) const override;

    // New virtual operations, in slot order; each answers a result code and
    // also serves the IUrl face.
    tresult setUrl(const char16* text) override;
    tresult set(const char8* protocol, const char8* host, uint16 port, const char16* file) override;
    // 2 for a null out pointer, 1 when no handler is found or it cannot open.
    tresult openStream(Veltraxon::IBStream** stream) override;
    // The URL text, at most 1023 units and a terminating zero; 2 for null.
    tresult getPath(char16* buffer) override;

    // The file part becomes the text, escaped first when asked.
    void setFile(const char16* text, bool escapeIt);
    // Keeps the first handler the registry yields for the protocol.
    bool findHandler();
    FUrlHandler* getHandler() const { return handler; }
    // The registry's default port for the protocol; false, port unchanged, when
    // the protocol is not registered.
    bool setDefaultPort();

    const Veltraxon::String& getProtocol() const { return protocol; }
    const Veltraxon::String& getHost() const { return host; }
    uint16 getPort() const { return port; }
    const Veltraxon::String& getFile() const { return file; }
    const Veltraxon::String& getUser() const { return user; }
    const Veltraxon::String& getPassword() const { return password; }
    // Each setter rebuilds the path parts.
    void setProtocol(const char16* text);
    void setHost(const char16* text);
    void setPort(uint16 value);
    void setUser(const char16* text);
    void setPassword(const char16* text);
    bool isFileUrl() const;

    // Percent escapes of the URL standard, in place. Escaping keeps
    // A-Z a-z 0-9 - . / & + = ? _ ~ and writes every other UTF-8 byte as a
    // lower-case %xx; unescaping reads both cases.
    static void escape(Veltraxon::String& text);
    static void unescape(Veltraxon::String& text);

protected:
    // Rebuilds name, folder text and kind from the parts.
    void updatePath();

private:
    void releaseHandler();

    // The IPath2 face of a URL: FPath's, except that getPath is bounded by the
    // URL's own rule and clones hand out the clone's URL face.
    class PathFace final : public Veltraxon::IPath2
    {
    public:
        explicit PathFace(FUrl& owner) : owner(owner) {}
        PathFace(const PathFace&) = delete;
        PathFace& operator=(const PathFace&) = delete;
        ~PathFace() = default;

        tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
        uint32 addRef() override;
        uint32 release() override;
        tresult getPath(char16* buffer) override;
        tresult setPath(const char16* text, int32 kind) override;
        tresult setName(const char16* name) override;
        tresult getName(char16* buffer) override;
        tresult getFolder(char16* buffer) override;
        tresult getKind(int32* kind) override;
        tresult descend(const char16* name, int32 kind) override;
        tresult ascend() override;
        tresult getFileType(FileTypeRecord* record) override;
        tresult setFileType(const FileTypeRecord* record) override;
        tresult makeUnique() override;
        tresult clone(Veltraxon::IPath2** path) override;
        tresult appendExtension(bool replace) override;
        tresult getExtension(char16* buffer) override;
        tresult getBaseName(char16* buffer) override;

    private:
        Veltraxon::IPath2* base() { return owner.FPath::getInterface(); }
        FUrl& owner;
    };

    FUrlHandler* handler = nullptr;
    Veltraxon::String protocol;
    Veltraxon::String host;
    uint16 port = 0;
    Veltraxon::String file;
    Veltraxon::String user;
    Veltraxon::String password;
    PathFace pathFace{*this};
};

// Native path to "file" URL (not escaped).
class PathToUrlFilter : public UObjectFilter
{
    CM_DECLARE_CLASS_NO_RECORD(PathToUrlFilter, UObjectFilter)

    PathToUrlFilter();
    bool canConvert(CmObject* object) override;
    CmObject* convert(CmObject* object) override;
};

// "file" URL to native path (unescaped, as a file).
class UrlToPathFilter : public UObjectFilter
{
    CM_DECLARE_CLASS_NO_RECORD(UrlToPathFilter, UObjectFilter)

    UrlToPathFilter();
    bool canConvert(CmObject* object) override;
    CmObject* convert(CmObject* object) override;
};
