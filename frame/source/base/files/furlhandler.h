#pragma once
// URL handlers: what opens the resource one FUrl names and holds the stream on
// it.
//
// Handlers are not chosen by class but through one registry of protocols: each
// record (UrlMetaHandler) names a protocol, its default port and a function
// that makes a handler for a URL or declines it. A URL walks the records in
// registration order and keeps the first handler made; protocols compare
// exactly. The registry seeds itself with "file" (port 0) when first used, so
// that record stays first whatever order the static initialisers run in;
// "http", "https" and the LAN protocol register from their own start-up code.
// The registry owns its records and lives until program end; it is filled at
// start-up on the main thread and only read afterwards.
//
// The handler belongs to its URL; the stream belongs to the handler while it
// is open (the handler holds one reference), so callers borrow it.
//
// Network URL streams live above base. The native file system closes them
// through a closer that their library installs here at start-up, so base
// never names their class.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

class FUrl;
class FStream;
class UrlMetaHandler;

class FUrlHandler : public CmObject
{
    CM_DECLARE_ABSTRACT_CLASS(FUrlHandler, CmObject)

    using CreateFunction = FUrlHandler* (*)(FUrl* url);
    // Closes a stream of the native file system that is a URL stream; false
    // when the stream is none (the caller then closes it as usual).
    using StreamCloser = bool (*)(FStream* stream);

    // Reference count 1, the URL (not owned), no stream, size 0.
    explicit FUrlHandler(FUrl* url);
    FUrlHandler(const FUrlHandler&) = delete;
    FUrlHandler& operator=(const FUrlHandler&) = delete;
    // Releases a stream still held (callers close before they release the URL).
    ~FUrlHandler() override;

    // A copy would share the open stream: handlers are not cloned.
    CmObject* clone() const override { return nullptr; }

    // Virtual operations, in slot order.
    virtual bool open() = 0;
    virtual bool close() = 0;
    virtual void abort() {}
    virtual FStream* getStream();
    virtual int64 getSize();

    FUrl* getUrl() const { return url; }

    // Appends a record to the registry; always true.
    static bool registerProtocol(const char8* protocol, uint16 defaultPort, CreateFunction create);
    // The records in registration order; null beyond the end.
    static int32 countProtocols();
    static UrlMetaHandler* getProtocol(int32 index);
    // The first record for the protocol (exact match), or null.
    static UrlMetaHandler* findProtocol(const Veltraxon::ConstString& protocol);

    static void setStreamCloser(StreamCloser closer);
    // True when the installed closer took care of the stream.
    static bool closeUrlStream(FStream* stream);

protected:
    FUrl* url;
    FStream* stream = nullptr;
    int64 size = 0;
};

// One record of the protocol registry.
class UrlMetaHandler : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UrlMetaHandler, CmObject)

    UrlMetaHandler(const char8* protocol, uint16 defaultPort, FUrlHandler::CreateFunction create);

    CmObject* clone() const override { return new UrlMetaHandler(*this); }

    const Veltraxon::String& getProtocolName() const { return protocol; }
    uint16 getDefaultPort() const { return defaultPort; }
    FUrlHandler::CreateFunction getCreateFunction() const { return create; }
    // The create function's handler for the URL, or null when it declines.
    FUrlHandler* createHandler(FUrl* url) const;

private:
    Veltraxon::String protocol;
    uint16 defaultPort;
    FUrlHandler::CreateFunction create;
};

// The "file" handler: opens the file through the native file system.
class FUrlFileHandler : public FUrlHandler
{
    CM_DECLARE_CLASS_IDENTITY(FUrlFileHandler, FUrlHandler)

    explicit FUrlFileHandler(FUrl* url);
    // Gives a stream still held back to the file system.
    ~FUrlFileHandler() override;

    CmObject* clone() const override { return nullptr; }

    // The unescaped file part as a native file, opened for reading.
    bool open() override;
    // Gives the stream back to the file system; false, stream kept, on failure.
    bool close() override;
    // The size kept by open.
    int64 getSize() override;

    static FUrlHandler* create(FUrl* url);
};
