#include "base/files/furlhandler.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/files/furl.h"
#include "base/object/fseam.h"
#include "base/streams/fstream.h"

#include <vector>

using Veltraxon::ConstString;
using Veltraxon::String;

CM_IMPLEMENT_ABSTRACT_CLASS(FUrlHandler, CmObject, 0);

namespace
{

// The protocol registry. Made on first use with the "file" record, so that it
// is first whatever order the static initialisers of other libraries run in;
// it owns its records until program end.
class ProtocolRegistry
{
public:
    ProtocolRegistry() { records.push_back(new UrlMetaHandler("file", 0, &FUrlFileHandler::create)); }
    ProtocolRegistry(const ProtocolRegistry&) = delete;
    ProtocolRegistry& operator=(const ProtocolRegistry&) = delete;
    ~ProtocolRegistry()
    {
        for (UrlMetaHandler* record : records)
            record->release();
    }

    std::vector<UrlMetaHandler*> records;
};

ProtocolRegistry& registry()
{
    static ProtocolRegistry theRegistry;
    return theRegistry;
}

FUrlHandler::StreamCloser streamCloser = nullptr;

} // namespace

// ---------------------------------------------------------------------------
// FUrlHandler

FUrlHandler::FUrlHandler(FUrl* url) : url(url) {}

FUrlHandler::~FUrlHandler()
{
    if (stream) stream->release();
    stream = nullptr;
}

FStream* FUrlHandler::getStream()
{
    return stream;
}

int64 FUrlHandler::getSize()
{
    return 0;
}

bool FUrlHandler::registerProtocol(const char8* protocol, uint16 defaultPort, CreateFunction create)
{
    registry().records.push_back(new UrlMetaHandler(protocol, defaultPort, create));
    return true;
}

int32 FUrlHandler::countProtocols()
{
    return static_cast<int32>(registry().records.size());
}

UrlMetaHandler* FUrlHandler::getProtocol(int32 index)
{
    const auto& records = registry().records;
    if (index < 0 || static_cast<size_t>(index) >= records.size()) return nullptr;
    return records[static_cast<size_t>(index)];
}

UrlMetaHandler* FUrlHandler::findProtocol(const ConstString& protocol)
{
    for (UrlMetaHandler* record : registry().records)
    {
        const String& name = record->getProtocolName();
        if (name.length() == protocol.length() && name.firstDifference(protocol) < 0) return record;
    }
    return nullptr;
}

QUIVRA_SEAM(fUrlHandlerSetStreamCloserSeam, "FUrlHandler::setStreamCloser", "frame_storage");

void FUrlHandler::setStreamCloser(StreamCloser closer)
{
    fUrlHandlerSetStreamCloserSeam.setInstalled(closer != nullptr);
    streamCloser = closer;
}

bool FUrlHandler::closeUrlStream(FStream* stream)
{
    return stream && streamCloser && streamCloser(stream);
}

// ---------------------------------------------------------------------------
// UrlMetaHandler

UrlMetaHandler::UrlMetaHandler(const char8* protocol, uint16 defaultPort, FUrlHandler::CreateFunction create)
    : protocol(protocol ? protocol : ""), defaultPort(defaultPort), create(create)
{
    this->protocol.toWideString();
}

FUrlHandler* UrlMetaHandler::createHandler(FUrl* url) const
{
    return create ? create(url) : nullptr;
}

// ---------------------------------------------------------------------------
// FUrlFileHandler

FUrlFileHandler::FUrlFileHandler(FUrl* url) : FUrlHandler(url) {}

FUrlFileHandler::~FUrlFileHandler()
{
    // The file system's reference goes back through closeFile, so that the
    // file is closed rather than merely forgotten.
    if (stream) close();
}

FUrlHandler* FUrlFileHandler::create(FUrl* url)
{
    return new FUrlFileHandler(url);
}

bool FUrlFileHandler::open()
{
    // Opening twice would lose the stream held.
    if (stream) return true;
    FNFileSystem* fileSystem = FNFileSystem::instance();
    if (!url || !fileSystem) return false;

    String text(url->getFile());
    FUrl::unescape(text);
    text.toWideString();
    if (FNFileSystem::kSeparator != u'/') text.replaceChars(u"/", FNFileSystem::kSeparator);
    auto* path = new FNPath(text.text16(), FPath::kFile);
    FStream* opened = fileSystem->openFile(path, FNFileSystem::kModeReader, nullptr);
    path->release();
    if (!opened) return false;

    size = fileSystem->getStreamSize(opened);
    // One reference goes back with closeFile, the other is the handler's.
    opened->retain();
    stream = opened;
    return true;
}

bool FUrlFileHandler::close()
{
    FNFileSystem* fileSystem = FNFileSystem::instance();
    if (!stream || !fileSystem) return false;
    if (fileSystem->closeFile(stream))
    {
        stream->release();
        stream = nullptr;
        return true;
    }
    // closeFile gives the stream back even when it fails; the handler keeps
    // the state it had, so that a later close cannot release it twice.
    stream->retain();
    return false;
}

int64 FUrlFileHandler::getSize()
{
    return size;
}
