/*
 * Reads, writes and updates resource archives that carry a library description as a member, and
 * registers two file types for them. Opening goes through the base archive and then loads the
 * description into info; writing the directory stores info as a member first, so a pack without a
 * description neither opens successfully nor gets a directory. Updating walks a folder on disk
 * through mergeFolder, compares its files with this pack's members, and copies the stored bytes or
 * writes the file anew into a second, pending pack. updateFromFolder resets the progress members
 * that the recursive mergeFolder calls share, and it closes the pending pack before renaming it.
 */
#include "media/content/contentpack.h"

#include "base/archive/fattributes.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/files/fpath.h"
#include "base/object/cmref.h"
#include "base/object/finitializer.h"
#include "base/progress/uprogresshook.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utf8text.h"
#include "storage/archives/fvfilesystem.h"
#include "storage/compression/fcompressionengine.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
        // A null item has no path to test, so the wrapped filter decides, and without one the
        // answer is true.
        if (!item) return wrapped ? wrapped->accept(item) : true;
        Veltraxon::String full;
        item->getFullPath(full);
        // A search anywhere in the path, not a comparison of the whole: it catches the member
        // "/.veltraxon/archive.xml" in a pack as well as a file on disk such as
        // "/lib/.veltraxon/archive.xml".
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

// Bytes moved per pass when archive data is copied; the blocks are vectors, so they don't burden
// the stack.
constexpr int32 kContentCopyBlock = 65536;

// The wide spelling of kArchiveInfoPath. This one names the member that is read and written, the
// other is what the filters search for, so the two must change together or the description would
// no longer be hidden.
constexpr const char16* kPackArchiveInfoMember = u"/.veltraxon/archive.xml";

// Resource files without an extension are detected as content archives
// (the kinds' detectors are asked before the resource file's own): one that
// carries no description still opens as the plain resource file it is.
FFileSystem* openContentPackForVfs(FPath* path)
{
    // Without a description the first attempt has already released its pack, and the path is
    // opened a second time as a plain resource file. A result carries one reference for the
    // caller.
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

// The description is filtered from the start: a folder's own description
// file packed as a member would stand beside the one the pack writes.
ContentPack::ContentPack()
{
    // Inside a constructor this virtual call resolves to ContentPack's own version, so the wrapper
    // exists before the object can be used.
    setPathFilter(nullptr);
}

ContentPack::ContentPack(FPath* path) : FResourceArchive(path)
{
    setPathFilter(nullptr);
}

ContentPack::ContentPack(FStream* stream) : FResourceArchive(stream)
{
    setPathFilter(nullptr);
}

ContentPack::~ContentPack()
{
    // The base must not call a filter that is gone.
    FResourceArchive::setPathFilter(nullptr);
    delete wrapper;
}

CmObject* ContentPack::clone() const
{
    // The path comes first, so the copy opens the file for itself; only a pack without a path
    // shares its stream, and with it the stream's position.
    auto* copy = archivePath ? new ContentPack(archivePath)
                 : stream    ? new ContentPack(stream)
                             : new ContentPack;
    copy->info = info;
    // Passes on the caller's filter, not this pack's wrapper, which is deleted with this pack and
    // would leave the copy with a dangling pointer.
    copy->setPathFilter(wrapper ? wrapper->getWrapped() : nullptr);
    return copy;
}

// The alias argument is ignored, and a folder that does not exist gives null rather than an empty
// listing.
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
    // The new wrapper is installed before the old one is deleted, so the base never holds a
    // pointer to a deleted filter. The caller's filter itself is never deleted here.
    auto* made = new DescriptionFilter(filter);
    FResourceArchive::setPathFilter(made);
    delete wrapper;
    wrapper = made;
}

bool ContentPack::writeDirectory()
{
    // The description has to be stored first, because its entry only gets its position and size
    // then, and the directory records them.
    return writeArchiveInfo() && FResourceArchive::writeDirectory();
}

bool ContentPack::setArchiveInfo(CmObject* source)
{
    if (!source) return false;
    // The two objects exchange only attributes, so the source need not be an ArchiveInfo; any
    // object that stores matching attributes will do. The list is temporary and released before
    // returning.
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
    FPath member(kPackArchiveInfoMember, FPath::kFile);
    FStream* stream = openFile(&member, kReadMode, nullptr);
    if (!stream) return false;
    // The result is held until the member's stream has been closed, so a description that fails to
    // load leaves no stream open.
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
    FPath member(kPackArchiveInfoMember, FPath::kFile);
    FFileArchiveNode* node = createNodes(&member);
    // The type test makes the cast below valid; a folder already standing under the description's
    // name makes the write fail.
    if (!node || !node->isA("FResourceEntry") || node->isFolder()) return false;
    // The description is built in memory first, since storeStreamRaw copies from a finished stream
    // and learns the size by counting what it copies.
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
    // saveToStream leaves the position behind the text it wrote, so the source is wound back
    // before it is copied.
    if (source->tell() != 0) source->seek(0, 0);
    // The bytes go wherever the archive's stream stands, and that position becomes the entry's
    // offset. Nothing here seeks to the end, so the stream must already stand where new data
    // belongs.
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
    // The bytes went in as they are, so the flag must be off and the stored and original sizes are
    // equal: 300 bytes written at 5000 are recorded as (5000, 300, 300).
    entry->setFlags(entry->getFlags() & ~FResourceEntry::kCompressed);
    entry->setPositions(offset, total, total);
    return stream->isValid();
}

namespace
{
// The description a folder to be packed carries on disk.
std::string contentFolderDescription(const std::string& folder)
{
    // The folder comes without a trailing slash, which updateFromFolder has removed.
    return folder + "/.veltraxon/archive.xml";
}

int64 contentFolderBytes(const std::filesystem::path& folder)
{
    // The sum only scales the progress display. An error ends the walk early with what was counted
    // so far, and does not fail the update.
    int64 total = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file(error)) total += static_cast<int64>(it->file_size(error));
    return total;
}

// Compares from the streams' current positions and moves both, so a caller that needs a stream
// again must rewind it. Reads of different lengths count as a difference, which costs mergeFolder
// only a fresh write of the file.
bool sameContentBytes(FStream& a, FStream& b)
{
    char left[1024];
    char right[1024];
    for (;;)
    {
        const int64 got = a.readRaw(left, sizeof left);
        const int64 other = b.readRaw(right, sizeof right);
        if (got != other) return false;
        if (got <= 0) return true;
        if (std::memcmp(left, right, static_cast<size_t>(got)) != 0) return false;
    }
}
} // namespace

int32 ContentPack::getEditionNumber() const
{
    // Converted in a copy, since the conversion works in place and info.edition must keep its
    // text.
    Veltraxon::String text(info.edition);
    text.toMultiByte(65001);
    const std::string edition = text.text8() ? text.text8() : "";
    char* end = nullptr;
    const long value = edition.empty() ? 0 : std::strtol(edition.c_str(), &end, 10);
    // The end pointer must have reached the terminator, so "12" gives 12 and "12a" gives 0.
    // INT32_MAX itself is refused so that updateFromFolder can add 1: the largest accepted
    // edition, 2147483646, still becomes a valid 2147483647.
    return (end && *end == 0 && value > 0 && value < INT32_MAX) ? static_cast<int32>(value) : 0;
}

bool ContentPack::updateFromFolder(FNPath* folder, FNPath* target, UProgressHook* progress)
{
    std::string folderText;
    std::string targetText;
    if (!folder || !target || !folder->toNative(folderText) || !target->toNative(targetText) ||
        folderText.empty() || targetText.empty())
        return false;
    // Turns "/music/lib//" into "/music/lib" but leaves a lone "/" as it is.
    while (folderText.size() > 1 && folderText.back() == '/')
        folderText.pop_back();
    // The archive being read is never the one written over.
    std::string ownText;
    if (archivePath && archivePath->isA("FNPath") && static_cast<FNPath*>(archivePath)->toNative(ownText))
    {
        std::error_code error;
        // Equal text is the quick case; equivalent also finds the same file behind a link or
        // another spelling. It answers false when the target does not exist yet, and the update
        // goes on.
        if (ownText == targetText || std::filesystem::equivalent(ownText, targetText, error)) return false;
    }

    auto* description = new ArchiveInfo;
    const bool described =
        description->loadFromFile(FNPath::fromNative(contentFolderDescription(folderText), FPath::kFile)) &&
        description->isValid();
    // The number counted up is this pack's, not the folder's: with this pack at edition 7 and a
    // folder description saying 3, the new archive becomes 8. A pack whose edition is no positive
    // number cannot be updated.
    const int32 previous = described ? getEditionNumber() : 0;
    if (!described || previous <= 0)
    {
        description->releaseRef();
        return false;
    }
    description->edition.assign(std::to_string(previous + 1).c_str());

    // Written beside the target and put in its place once finished.
    const std::string pendingText = targetText + ".pending";
    FNPath pendingPath = FNPath::fromNative(pendingText, FPath::kFile);
    auto* written = new ContentPack(&pendingPath);
    bool done = written->create(0, nullptr) && written->setArchiveInfo(description);
    description->releaseRef();
    // Members copied raw keep the bytes this pack's engine compressed, so the new pack has to name
    // the same engine to be able to read them.
    if (done && getCompressionEngine())
    {
        Veltraxon::FUID engineId;
        getCompressionEngine()->getID(engineId);
        done = written->setCompressionEngine(&engineId);
    }
    FFileArchiveNode* root = written->getRootNode();
    done = done && root && root->isA("FResourceEntry");
    mergedBytes = 0;
    progressScale = 1;
    if (done && progress)
    {
        const int64 total = contentFolderBytes(folderText);
        // The hook counts in int32, so the scale grows until the total fits: 5,000,000,000 bytes
        // give a scale of 10 and a maximum of 500,000,000.
        while (total / progressScale >= (int64(1) << 31))
            progressScale *= 10;
        progress->setText(u"");
        progress->setMaximum(static_cast<int32>(total / progressScale));
        progress->begin();
        progress->setProgress(0);
    }
    done = done && mergeFolder(static_cast<FResourceEntry*>(root), folder, written, progress);
    done = done && written->writeDirectory();
    // The close comes first in the expression so that it also runs after a failure; the file must
    // be let go before it is renamed or removed.
    done = written->close() && done;
    written->releaseRef();
    if (progress) progress->end();
    std::error_code error;
    if (done) std::filesystem::rename(pendingText, targetText, error);
    if (!done || error)
    {
        std::filesystem::remove(pendingText, error);
        return false;
    }
    return true;
}

// Adds the contents of one folder on disk below the parent entry, which belongs to the target's
// tree, and calls itself for subfolders. Items that are filtered out or have no valid entry name
// are skipped without failing; a file that cannot be opened or written ends the whole merge with
// false.
bool ContentPack::mergeFolder(FResourceEntry* parent, FPath* folder, ContentPack* target,
                              UProgressHook* progress)
{
    FNFileSystem* native = FNFileSystem::instance();
    if (!native || !parent || !target) return false;
    FFileIterator* iterator = native->newIterator(folder, true);
    if (!iterator) return false;
    iterator->reset();
    bool result = true;
    while (result)
    {
        FPath* item = iterator->next();
        if (!item) break;
        // The folder's description file: the new archive writes its own.
        Veltraxon::String full;
        item->getFullPath(full);
        if (utf8Of(full).find(kArchiveInfoPath) != std::string::npos) continue;
        if (getPathFilter() && !getPathFilter()->accept(item)) continue;
        Veltraxon::String wide(item->getName());
        wide.toWideString();
        if (!isValidEntryName(wide)) continue;
        if (item->isFolder())
        {
            CmRef<FResourceEntry> entry(new FResourceEntry(FResourceEntry::kFolder));
            entry->setName(wide.text16());
            CmRef<FPath> sub(static_cast<FPath*>(item->clone()));
            FResourceEntry* made = entry.get();
            // The parent takes over the reference, so `made` is a borrowed pointer from here on.
            // The folder entry stays even if nothing below it gets packed.
            parent->addChild(entry.take());
            result = mergeFolder(made, sub.get(), target, progress);
            continue;
        }
        const int64 size = native->getFileSize(item);
        // Skipped before an entry is made, so an empty file leaves no trace in the new directory.
        if (size == 0) continue;
        FStream* source = native->openFile(item, kReadMode, nullptr);
        if (!source) result = false;
        if (!result) break;
        CmRef<FResourceEntry> entry(new FResourceEntry(FResourceEntry::kFile));
        entry->setName(wide.text16());
        FResourceEntry* made = entry.get();
        // Attached before nodeToPath, because the entry's full path follows from its place in the
        // tree. The same path then finds the earlier member in this pack.
        parent->addChild(entry.take());
        FPath member;
        target->nodeToPath(made, member);
        FFileArchiveNode* previous = findNode(&member);
        // The sizes are compared first to save opening members that cannot match: 4096 against
        // 4100 bytes goes straight to a fresh write.
        FStream* old = previous && !previous->isFolder() && previous->getOriginalSize() == size
                           ? openFile(&member, kReadMode, nullptr)
                           : nullptr;
        const bool same = old && sameContentBytes(*old, *source);
        Veltraxon::String report(same ? u"Raw copy of " : u"Inserting new or changed ");
        report.append(wide);
        if (progress) progress->setText(report.text16());
        if (same)
            result = copyEntryRaw(&member, target, made);
        else
        {
            // The comparison has read some or all of the source, and the write needs it from the
            // start.
            source->rewind();
            result = target->writeEntryData(source, made, nullptr);
        }
        if (old) closeFile(old);
        native->closeFile(source);
        if (progress && result)
        {
            mergedBytes += size;
            progress->setProgress(static_cast<int32>(mergedBytes / progressScale));
        }
    }
    iterator->releaseRef();
    return result;
}

bool ContentPack::copyEntryRaw(FPath* member, ContentPack* target, FResourceEntry* targetEntry)
{
    FFileArchiveNode* node = findNode(member);
    if (!node || node->isFolder() || !target || !target->getStream() || !targetEntry) return false;
    // Taken before the copy, which moves the stream; afterwards it would point behind the member's
    // data.
    const int64 position = target->getStream()->tell();
    if (position < 0) return false;
    const int64 count = copyEntryBytes(node, target);
    if (count <= 0) return false;
    // The flag must follow the stored bytes, as they are not recoded. A 1000-byte member held
    // compressed in 400 bytes and copied to 5000 is recorded as (5000, 400, 1000).
    const bool compressed = node->isA("FResourceEntry") && static_cast<FResourceEntry*>(node)->isCompressed();
    targetEntry->setFlags(compressed ? targetEntry->getFlags() | FResourceEntry::kCompressed
                                     : targetEntry->getFlags() & ~FResourceEntry::kCompressed);
    targetEntry->setPositions(position, count, node->getOriginalSize());
    return true;
}

int64 ContentPack::copyEntryBytes(FFileArchiveNode* node, ContentPack* target)
{
    // Reads the entry's stored bytes rather than its unpacked content, which openFile is used for
    // in mergeFolder.
    FStream* raw = openEntryStream(node);
    if (!raw) return 0;
    std::vector<char> block(kContentCopyBlock);
    int64 total = 0;
    for (;;)
    {
        const int64 read = raw->readRaw(block.data(), kContentCopyBlock);
        if (read <= 0) break;
        const int64 written = target->getStream()->writeRaw(block.data(), read);
        if (written > 0) total += written;
        if (written < read) break;
    }
    raw->releaseRef();
    return total;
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
    // Built on first use, so it is ready whenever startup code asks for it, and its address stays
    // the same for the registry that keeps hold of it.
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
    // Without the flag a second call would add the detectors and handlers again.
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
        // Dropping names with a leading "." also hides the ".veltraxon" folder, and with it the
        // description, from listings. An item without a name is passed on.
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
