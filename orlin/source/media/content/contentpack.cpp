#include "media/content/contentpack.h"

#include "base/archive/fattributes.h"
#include "base/files/ffiletype.h"
#include "base/files/fpath.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utf8text.h"
#include "storage/archives/fvfilesystem.h"

#include <cstring>
#include <string>
#include <vector>

namespace WzMedia
{

// Keeps the description out of every listing a caller's filter sees, and
// out of what a rebuild takes from a folder.
class ContentPack::DescriptionFilter : public IResourceArchivePathFilter
{
public:
    explicit DescriptionFilter(IResourceArchivePathFilter* wrapped) : wrapped(wrapped) {}

    bool accept(FPath* item) override
    {
        if (!item) return wrapped ? wrapped->accept(item) : true;
        Veltraxon::String full;
        item->getFullPath(full);
        if (utf8Of(full).find(kArchiveInfoPath) != std::string::npos) return false;
        return wrapped ? wrapped->accept(item) : true;
    }
    void willWriteEntry(FResourceArchive* archive, FResourceEntry* entry) override
    {
        if (wrapped) wrapped->willWriteEntry(archive, entry);
    }
    void onOpenError(FResourceArchive* archive, FResourceEntry* entry, bool* abort) override
    {
        if (wrapped) wrapped->onOpenError(archive, entry, abort);
    }
    IResourceArchivePathFilter* getWrapped() const { return wrapped; }

private:
    IResourceArchivePathFilter* wrapped;
};

namespace
{

constexpr int32 kContentCopyBlock = 65536;

constexpr const char16* kArchiveInfoMember = u"/.veltraxon/archive.xml";



// Resource files without an extension are detected as content archives
// (the kinds' detectors are asked before the resource file's own): one that
// carries no description still opens as the plain resource file it is.
FFileSystem* openContentPackForVfs(FPath* path)
{
    if (ContentPack* pack = openContentPack(path)) return pack;
    auto* plain = new FResourceArchive(path);
    if (plain->open()) return plain;
    plain->releaseRef();
    return nullptr;
}

FPreInitializer contentPackKinds(&ContentPack::registerKinds, "ContentPack", 0);

} // namespace

FClass ContentPack::classRecord(
    "ContentPack", &FResourceArchive::classRecord, []() -> CmObject* { return new ContentPack; },
    sizeof(ContentPack), 1);

ContentPack::ContentPack() = default;

ContentPack::ContentPack(FPath* path) : FResourceArchive(path) {}

ContentPack::ContentPack(FStream* stream) : FResourceArchive(stream) {}

ContentPack::~ContentPack()
{
    // The base must not call a filter that is gone.
    FResourceArchive::setPathFilter(nullptr);
    delete wrapper;
}

CmObject* ContentPack::clone() const
{
    auto* copy = archivePath ? new ContentPack(archivePath) : stream ? new ContentPack(stream) : new ContentPack;
    copy->info = info;
    if (wrapper) copy->setPathFilter(wrapper->getWrapped());
    return copy;
}

FFileIterator* ContentPack::newIterator(FPath* folder, bool)
{
    if (!exists(folder)) return nullptr;
    return new ContentPackIterator(this, folder, findNode(folder));
}

bool ContentPack::open()
{
    return FResourceArchive::open() && readArchiveInfo();
}

void ContentPack::setPathFilter(IResourceArchivePathFilter* filter)
{
    auto* made = new DescriptionFilter(filter);
    FResourceArchive::setPathFilter(made);
    delete wrapper;
    wrapper = made;
}

bool ContentPack::writeDirectory()
{
    return writeArchiveInfo() && FResourceArchive::writeDirectory();
}

bool ContentPack::setArchiveInfo(CmObject* source)
{
    if (!source) return false;
    auto* list = new FAttributes;
    source->storeAttributes(*list);
    const bool restored = info.restoreAttributes(*list);
    list->releaseRef();
    return restored;
}

bool ContentPack::getArchiveInfo(CmObject* target)
{
    if (!target) return false;
    auto* list = new FAttributes;
    info.storeAttributes(*list);
    const bool restored = target->restoreAttributes(*list);
    list->releaseRef();
    return restored;
}

bool ContentPack::readArchiveInfo()
{
    FPath member(kArchiveInfoMember, FPath::kFile);
    FStream* stream = openFile(&member, kReadMode, nullptr);
    if (!stream) return false;
    const bool read = info.loadFromStream(stream);
    closeFile(stream);
    return read;
}

bool ContentPack::writeArchiveInfo()
{
    // A pack without a description is no library: nothing of it is written.
    if (!stream || (info.identifier.isEmpty() && info.edition.isEmpty() && info.shortName.isEmpty() &&
                    info.longName.isEmpty()))
        return false;
    FPath member(kArchiveInfoMember, FPath::kFile);
    FFileArchiveNode* node = createNodes(&member);
    if (!node || !node->isA("FResourceEntry") || node->isFolder()) return false;
    auto* document = new FMemoryStream;
    bool written = info.saveToStream(document);
    auto* entry = static_cast<FResourceEntry*>(node);
    written = written && storeStreamRaw(document, entry) && entry->getOriginalSize() > 0;
    document->releaseRef();
    return written;
}

bool ContentPack::storeStreamRaw(FStream* source, FResourceEntry* entry)
{
    if (!source || !entry || !stream) return false;
    if (source->tell() != 0) source->seek(0, 0);
    const int64 offset = stream->tell();
    if (offset < 0) return false;
    std::vector<char> block(kContentCopyBlock);
    int64 total = 0;
    for (;;)
    {
        const int64 read = source->readRaw(block.data(), kContentCopyBlock);
        if (read <= 0) break;
        const int64 written = stream->writeRaw(block.data(), read);
        if (written > 0) total += written;
        if (written < read) return false;
    }
    entry->setFlags(entry->getFlags() & ~FResourceEntry::kCompressed);
    entry->setPositions(offset, total, total);
    return stream->isValid();
}

FFileType* ContentPack::detectQebsound(const void* data, int32 size)
{
    return hasHeader(data, size) ? &qebsoundType() : nullptr;
}

FFileType* ContentPack::detectTonvale(const void* data, int32 size)
{
    return hasHeader(data, size) ? &tonvaleType() : nullptr;
}

FFileType& ContentPack::qebsoundType()
{
    static FFileType type(u"Veltraxon QEB Sound Archive", u"QEBS", u"qebsound", u"qebsound");
    return type;
}

FFileType& ContentPack::tonvaleType()
{
    static FFileType type(u"Veltraxon Tonvale Archive", u"VTAR", u"tonvale", u"tonvale");
    return type;
}

bool ContentPack::registerKinds()
{
    static bool registered = false;
    if (registered) return true;
    registered = true;
    FFileType::registerFileType(&qebsoundType());
    FFileType::addDetector(&detectQebsound);
    registerVfsHandler(&qebsoundType(), &openContentPackForVfs);
    FFileType::registerFileType(&tonvaleType());
    FFileType::addDetector(&detectTonvale);
    registerVfsHandler(&tonvaleType(), &openContentPackForVfs);
    return true;
}

FPath* ContentPackIterator::next()
{
    for (;;)
    {
        FPath* item = FFileArchiveIterator::next();
        if (!item) return nullptr;
        const std::string name = utf8Of(item->getName());
        if (name.empty() || name[0] != '.') return item;
    }
}

ContentPack* openContentPack(FPath* path)
{
    auto* pack = new ContentPack(path);
    if (pack->open()) return pack;
    pack->releaseRef();
    return nullptr;
}

} // namespace WzMedia
