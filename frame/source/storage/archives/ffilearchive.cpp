#include "storage/archives/ffilearchive.h"
#include "base/object/cmref.h"

#include "base/files/fnfileiterator.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/memory/fatomic.h"
#include "base/strings/vstring.h"
#include "base/time/cmtime.h"
#include "platform/files/fileops.h"
#include "storage/streams/ffilearchivesubstream.h"
#include "storage/streams/fstreamproxy.h"

#include <limits>
#include <vector>

using Veltraxon::String;

namespace
{

int32 sign(int32 value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

bool sameName(const String& first, const String& second)
{
    return first.length() == second.length() && first.compareAt(0, second, -1, true) == 0;
}

// The components of a path's full text, each trimmed, empty ones dropped.
std::vector<String> splitPath(FPath* path)
{
    std::vector<String> result;
    String full;
    if (!path || !path->getFullPath(full)) return result;
    full.toWideString();
    const int32 length = full.length();
    int32 start = 0;
    while (start <= length)
    {
        int32 end = full.findNext(start, u'/');
        if (end < 0) end = length;
        String piece;
        if (end > start) full.extract(start, end - start, piece);
        piece.trim();
        if (!piece.isEmpty())
        {
            piece.toWideString();
            result.push_back(piece);
        }
        start = end + 1;
    }
    return result;
}

FNFileSystem* nativeSystem()
{
    return FNFileSystem::instance();
}

// The native file system's answer for a symbolic link, false without one.
bool isLinkOnDisk(FNPath* path)
{
    return FNFileSystem::isLink(path);
}

// An entry window that keeps the shared archive stream alive: when the archive
// is closed while such a window is still open, the window reads from a closed
// file (nothing) instead of from freed memory.
class FFileArchiveEntryStream : public FStreamProxy
{
    CM_DECLARE_CLASS_IDENTITY(FFileArchiveEntryStream, FStreamProxy)

    FFileArchiveEntryStream(FStream* shared, int64 start, int64 length) : FStreamProxy(shared, start, length)
    {
        if (inner) inner->retain();
    }
    FFileArchiveEntryStream(const FFileArchiveEntryStream& other) : FStreamProxy(other)
    {
        if (inner) inner->retain();
    }
    ~FFileArchiveEntryStream() override
    {
        if (inner) inner->releaseRef();
    }
    CmObject* clone() const override { return new FFileArchiveEntryStream(*this); }
};

} // namespace

// ---------------------------------------------------------------------------
// FFileArchiveNode

CM_IMPLEMENT_ABSTRACT_CLASS(FFileArchiveNode, CmILink, 1);

FFileArchiveNode::FFileArchiveNode()
{
    children.ownership = 1;
}

FFileArchiveNode::FFileArchiveNode(const FFileArchiveNode& other)
    : CmILink(other), state(other.state), contentFile(other.contentFile)
{
    children.ownership = 1;
    if (contentFile) contentFile->retain();
}

FFileArchiveNode::~FFileArchiveNode()
{
    children.removeAll();
    if (contentFile) contentFile->releaseRef();
}

bool FFileArchiveNode::isEqual(const CmObject* other) const
{
    if (!other || !other->isA("FFileArchiveNode")) return false;
    auto* node = static_cast<const FFileArchiveNode*>(other);
    if (node->isFolder() != isFolder()) return false;
    String mine, theirs;
    getName(mine);
    node->getName(theirs);
    return sameName(mine, theirs);
}

int32 FFileArchiveNode::compare(const CmObject* other) const
{
    if (!other || !other->isA("FFileArchiveNode")) return CmObject::compare(other);
    auto* node = static_cast<const FFileArchiveNode*>(other);
    if (isFolder() != node->isFolder()) return isFolder() ? -1 : 1;
    String mine, theirs;
    getName(mine);
    node->getName(theirs);
    return sign(mine.compareAt(0, theirs, -1, true));
}

void FFileArchiveNode::addChild(FFileArchiveNode* child)
{
    if (!child) return;
    child->parent = this;
    children.append(child);
}

FFileArchiveNode* FFileArchiveNode::findChild(const String& name, bool foldersOnly) const
{
    String childName;
    for (CmILink* link = static_cast<CmILink*>(children.at(0)); link; link = link->getNext())
    {
        auto* child = static_cast<FFileArchiveNode*>(link);
        if (foldersOnly && !child->isFolder()) continue;
        child->getName(childName);
        if (sameName(childName, name)) return child;
    }
    return nullptr;
}

void FFileArchiveNode::setContentFile(FPath* file)
{
    if (file) file->retain();
    if (contentFile) contentFile->releaseRef();
    contentFile = file;
}

int32 FFileArchiveNode::getDepth() const
{
    int32 depth = 0;
    for (const FFileArchiveNode* node = parent; node; node = node->parent)
        ++depth;
    return depth;
}

// ---------------------------------------------------------------------------
// Progress hooks

bool UProgressProxyHook::isActive() const
{
    return target ? target->isActive() : UProgressHook::isActive();
}
bool UProgressProxyHook::isCanceled() const
{
    return target ? target->isCanceled() : UProgressHook::isCanceled();
}
void UProgressProxyHook::begin()
{
    if (target) target->begin();
}
void UProgressProxyHook::end()
{
    if (target) target->end();
}
void UProgressProxyHook::setText(const char16* text)
{
    if (target) target->setText(text);
}
void UProgressProxyHook::setCancelFlag(bool* flag)
{
    if (target)
        target->setCancelFlag(flag);
    else
        UProgressHook::setCancelFlag(flag);
}
bool* UProgressProxyHook::getCancelFlag() const
{
    return target ? target->getCancelFlag() : UProgressHook::getCancelFlag();
}
void UProgressProxyHook::setMinimum(int32 value)
{
    if (target) target->setMinimum(value);
}
void UProgressProxyHook::setMaximum(int32 value)
{
    if (target) target->setMaximum(value);
}
void UProgressProxyHook::setProgress(int32 value)
{
    if (target) target->setProgress(value);
}
int32 UProgressProxyHook::getProgress() const
{
    return target ? target->getProgress() : 0;
}
void UProgressProxyHook::advance(int32 amount)
{
    if (target) target->advance(amount);
}
void UProgressProxyHook::setIndeterminate(bool state)
{
    if (target)
        target->setIndeterminate(state);
    else
        UProgressHook::setIndeterminate(state);
}
bool UProgressProxyHook::isIndeterminate() const
{
    return target ? target->isIndeterminate() : UProgressHook::isIndeterminate();
}
int32 UProgressProxyHook::getScale() const
{
    return target ? target->getScale() : UProgressHook::getScale();
}

UFileArchiveLocalHook::UFileArchiveLocalHook(UProgressHook* target)
    : UProgressProxyHook(target), baseValue(target ? target->getProgress() : 0)
{
}

void UFileArchiveLocalHook::setProgress(int32 value)
{
    if (target) target->setProgress(baseValue + value);
}

int32 UFileArchiveLocalHook::getProgress() const
{
    return target ? target->getProgress() - baseValue : 0;
}

// ---------------------------------------------------------------------------
// FFileArchive

FFileArchive::FFileArchive(FPath* path)
{
    if (path) archivePath = static_cast<FPath*>(path->clone());
}

FFileArchive::FFileArchive(FStream* givenStream) : stream(givenStream)
{
    if (stream) stream->retain();
}

FFileArchive::~FFileArchive()
{
    if (ownsStream() && stream)
    {
        if (FNFileSystem* native = nativeSystem())
            native->closeFile(stream);
        else
            stream->releaseRef();
    }
    else if (stream)
    {
        stream->releaseRef();
    }
    stream = nullptr;
    setRootNode(nullptr);
    if (archivePath) archivePath->releaseRef();
    if (cacheFolder)
    {
        FNFileSystem* native = nativeSystem();
        if (native && native->folderExists(cacheFolder)) native->removeFolder(cacheFolder, true);
        cacheFolder->releaseRef();
    }
}

bool FFileArchive::isValidEntryName(const String& name)
{
    const int32 length = name.length();
    if (length == 0) return false;
    if (name == ".") return false;
    if (name == "..") return false;
    for (int32 index = 0; index < length; ++index)
    {
        const char16 c = name.getChar16(index);
        if (c == 0 || c == u'/' || c == u'\\') return false;
    }
    return true;
}

void FFileArchive::setRootNode(FFileArchiveNode* node)
{
    if (rootNode) rootNode->releaseRef();
    rootNode = node;
}

FFileArchiveNode* FFileArchive::takeRootNode()
{
    FFileArchiveNode* node = rootNode;
    rootNode = nullptr;
    return node;
}

int64 FFileArchive::getArchiveLength()
{
    if (!stream) return -1;
    const int64 position = stream->tell();
    const int64 length = stream->seek(0, 2);
    if (position >= 0) stream->seek(position, 0);
    return length;
}

FFileArchiveNode* FFileArchive::findNode(FPath* path) const
{
    if (!rootNode || !path) return nullptr;
    if (path->isRoot()) return rootNode;
    FFileArchiveNode* node = rootNode;
    for (const String& component : splitPath(path))
    {
        node = node->findChild(component, false);
        if (!node) return nullptr;
    }
    return node;
}

FFileArchiveNode* FFileArchive::createNodes(FPath* path)
{
    if (!path) return nullptr;
    std::vector<String> components = splitPath(path);
    const bool isFile = !path->isFolder();
    if (isFile && components.empty()) return nullptr;
    // The whole path is checked before anything is made.
    if (static_cast<int32>(components.size()) > kMaxDepth + (isFile ? 1 : 0)) return nullptr;
    for (const String& component : components)
        if (!isValidEntryName(component)) return nullptr;

    if (!rootNode)
    {
        rootNode = newNode(true);
        if (!rootNode) return nullptr;
    }
    const size_t folderCount = isFile ? components.size() - 1 : components.size();
    FFileArchiveNode* current = rootNode;
    for (size_t index = 0; index < folderCount; ++index)
    {
        FFileArchiveNode* child = current->findChild(components[index], true);
        if (!child)
        {
            child = newNode(true);
            if (!child) return nullptr;
            child->setName(components[index].text16());
            current->addChild(child);
        }
        current = child;
    }
    if (!isFile) return current;
    FFileArchiveNode* file = newNode(false);
    if (!file) return nullptr;
    file->setName(components.back().text16());
    current->addChild(file);
    return file;
}

void FFileArchive::nodeToPath(FFileArchiveNode* node, FPath& out) const
{
    if (!node) return;
    std::vector<FFileArchiveNode*> ancestors;
    for (FFileArchiveNode* up = node->getParent(); up; up = up->getParent())
        ancestors.push_back(up);
    String folder;
    String name;
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
    {
        (*it)->getName(name);
        folder.append(name);
        folder.append(u'/');
    }
    if (folder.isEmpty()) folder.assign(u"/");
    folder.toWideString();
    out.setFolderPath(folder.text16());
    node->getName(name);
    name.toWideString();
    out.setName(name.isEmpty() ? u"" : name.text16());
    out.setKind(node->isFolder() ? FPath::kFolder : FPath::kFile);
}

FNPath* FFileArchive::needCacheFolder()
{
    if (cacheFolder) return cacheFolder;
    FNFileSystem* native = nativeSystem();
    if (!native) return nullptr;

    auto* folder = new FNPath(FPath::kFolder);
    String name(u"File Archive");
    if (archivePath && !archivePath->getName().isEmpty()) name = archivePath->getName();
    name.toWideString();
    folder->setName(name.text16());
    if (!folder->resolveLocation(FNPath::kTemporaryFolder, u"~Cache", true))
    {
        folder->releaseRef();
        return nullptr;
    }
    folder->makeLegal('_');
    // The name cannot leave the cache location: it is one plain component.
    if (!isValidEntryName(folder->getName())) folder->setName(u"File Archive");
    folder->makeUnique();
    // Made at once, so that another archive of the same name finds it taken.
    if (!native->createFolder(folder))
    {
        folder->releaseRef();
        return nullptr;
    }
    cacheFolder = folder;
    return cacheFolder;
}

FPath* FFileArchive::getCacheFile(FFileArchiveNode* node, bool makeFolder)
{
    if (!node) return nullptr;
    if (FPath* named = node->getContentFile())
    {
        named->retain();
        return named;
    }
    FNPath* folder = makeFolder ? needCacheFolder() : cacheFolder;
    if (!folder) return nullptr;

    auto* entryPath = new FPath;
    nodeToPath(node, *entryPath);
    String entryText;
    entryPath->getFullPath(entryText);
    entryPath->releaseRef();
    if (entryText.length() > kMaxCachePathLength) return nullptr;

    String text;
    folder->getFullPath(text);
    if (!text.isEmpty() && text.getChar16(text.length() - 1) != u'/') text.append(u'/');
    entryText.toWideString();
    int32 skip = 0;
    while (skip < entryText.length() && entryText.getChar16(skip) == u'/')
        ++skip;
    text.append(entryText.text16() + skip);
    text.toWideString();
    auto* file = new FNPath(text.text16(), FPath::kFile);
    // Entry names are plain components, so this holds; checked all the same,
    // since the file is written to.
    if (!file->isDescendantOf(*folder))
    {
        file->releaseRef();
        return nullptr;
    }
    return file;
}

bool FFileArchive::copyEntryOut(FFileArchiveNode* node, FNPath* destination, UProgressHook* progress,
                                int* error)
{
    FNFileSystem* native = nativeSystem();
    if (!node || !destination || !native || node->isFolder()) return false;
    CmRef<FPath> entryPath(new FPath);
    nodeToPath(node, *entryPath.get());
    if (!copyBetween(this, entryPath.get(), native, destination, progress, true, error)) return false;
    // A window past the end of a damaged file or damaged compressed data ends
    // early, which the copy cannot tell from the end of the data.
    if (!node->hasState(FFileArchiveNode::kContentOutside) &&
        native->getFileSize(destination) != node->getOriginalSize())
    {
        native->removeFile(destination);
        return false;
    }
    return true;
}

FStream* FFileArchive::createFile(FPath* path, int32 mode, int* error)
{
    FNFileSystem* native = nativeSystem();
    if (!native || !path || !path->isFile()) return nullptr;
    FFileArchiveNode* node = findNode(path);
    if (!node) node = createNodes(path);
    // A removed entry stays removed, so what is written there could never be read.
    if (!node || node->isFolder() || node->hasState(FFileArchiveNode::kRemoved)) return nullptr;
    CmRef<FPath> file(getCacheFile(node, true));
    if (!file) return nullptr;
    node->addState(FFileArchiveNode::kContentOutside);
    return native->createFile(file.get(), mode, error);
}

FStream* FFileArchive::openFile(FPath* path, int32 mode, int* error)
{
    FNFileSystem* native = nativeSystem();
    if (!path || !path->isFile() || !stream) return nullptr;
    FFileArchiveNode* node = findNode(path);
    if (!node || node->hasState(FFileArchiveNode::kRemoved)) return nullptr;

    if ((mode & 2) && !node->hasState(FFileArchiveNode::kContentOutside) && native && !node->isFolder())
    {
        CmRef<FPath> cacheFile(getCacheFile(node, true));
        if (cacheFile && cacheFile->isA("FNPath") &&
            copyEntryOut(node, static_cast<FNPath*>(cacheFile.get()), nullptr, error))
        {
            node->addState(FFileArchiveNode::kContentOutside);
            return native->openFile(cacheFile.get(), mode, error);
        }
        // Not copied: the entry can still be read where it is.
    }
    else if (node->hasState(FFileArchiveNode::kContentOutside))
    {
        if (!native) return nullptr;
        CmRef<FPath> file(getCacheFile(node, false));
        if (!file) return nullptr;
        return native->openFile(file.get(), node->getContentFile() ? mode | 4 : mode, error);
    }

    if (node->isFolder()) return nullptr;
    if (node->getOffset() < 0 || node->getStoredSize() <= 0) return nullptr;
    return openEntryStream(node);
}

bool FFileArchive::closeFile(FStream* fileStream)
{
    if (!fileStream) return false;
    if (FNFileSystem* native = nativeSystem()) return native->closeFile(fileStream);
    fileStream->releaseRef();
    return true;
}

bool FFileArchive::removeFile(FPath* path)
{
    FFileArchiveNode* node = findNode(path);
    if (!node) return false;
    if (node->hasState(FFileArchiveNode::kContentOutside))
    {
        FNFileSystem* native = nativeSystem();
        CmRef<FPath> file(getCacheFile(node, false));
        if (native && file) native->removeFile(file.get());
    }
    node->addState(FFileArchiveNode::kRemoved);
    return true;
}

bool FFileArchive::exists(FPath* path)
{
    FFileArchiveNode* node = findNode(path);
    return node && !node->hasState(FFileArchiveNode::kRemoved);
}

bool FFileArchive::rename(FPath* path, const char16* newName)
{
    FFileArchiveNode* node = findNode(path);
    if (!node || node == rootNode || node->hasState(FFileArchiveNode::kRemoved) || !newName) return false;
    // The name becomes part of cache and extraction paths.
    String name(newName);
    if (!isValidEntryName(name)) return false;
    node->setName(newName);
    return true;
}

bool FFileArchive::getFileDates(FPath* path, CmTime& modified, CmTime& created)
{
    FFileArchiveNode* node = findNode(path);
    FNFileSystem* native = nativeSystem();
    if (!node || !native) return false;
    if (node->hasState(FFileArchiveNode::kContentOutside))
    {
        CmRef<FPath> file(getCacheFile(node, false));
        return file && native->getFileDates(file.get(), modified, created);
    }
    return archivePath && native->getFileDates(archivePath, modified, created);
}

int64 FFileArchive::getFileSize(FPath* path)
{
    FFileArchiveNode* node = findNode(path);
    if (!node) return 0;
    if (node->hasState(FFileArchiveNode::kContentOutside))
    {
        FNFileSystem* native = nativeSystem();
        CmRef<FPath> file(getCacheFile(node, false));
        return native && file ? native->getFileSize(file.get()) : 0;
    }
    if (node->isFolder()) return 0;
    return node->getStoredSize();
}

int64 FFileArchive::getStreamSize(FStream* fileStream)
{
    if (!fileStream) return 0;
    if (fileStream->isA("FFileStream"))
    {
        FNFileSystem* native = nativeSystem();
        return native ? native->getStreamSize(fileStream) : 0;
    }
    if (fileStream->isA("FStreamProxy")) return static_cast<FStreamProxy*>(fileStream)->getLength();
    return 0;
}

FFileIterator* FFileArchive::newIterator(FPath* folder, bool)
{
    if (!exists(folder)) return nullptr;
    return new FFileArchiveIterator(this, folder, findNode(folder));
}

bool FFileArchive::packFolder(FPath*, int16, UProgressHook*, const Veltraxon::FUID*)
{
    return false;
}

bool FFileArchive::open()
{
    if (!archivePath) return stream != nullptr;
    if (stream) close();
    FNFileSystem* native = nativeSystem();
    if (!native) return false;
    stream = native->openFile(archivePath, kReadMode, nullptr);
    return stream != nullptr;
}

bool FFileArchive::saveChanges(uint8, FPath*, UProgressHook*)
{
    return false;
}

bool FFileArchive::close()
{
    bool result = true;
    if (archivePath && stream)
    {
        // A written archive whose last bytes do not reach the disk is no archive.
        if (FNFileSystem* native = nativeSystem())
            result = native->closeFile(stream);
        else
            stream->releaseRef();
        stream = nullptr;
    }
    setRootNode(nullptr);
    return result;
}

bool FFileArchive::mapOverlayFolder(bool addMissing)
{
    FNFileSystem* native = nativeSystem();
    if (!archivePath || !native || !archivePath->isA("FNPath")) return false;

    auto* overlay = new FNPath(*static_cast<FNPath*>(archivePath));
    String baseName;
    archivePath->getBaseName(baseName, false);
    baseName.toWideString();
    overlay->setName(baseName.isEmpty() ? u"" : baseName.text16());
    overlay->setKind(FPath::kFolder);
    if (baseName.isEmpty() || !native->folderExists(overlay))
    {
        overlay->releaseRef();
        return false;
    }
    String overlayText;
    overlay->getFullPath(overlayText);
    if (overlayText.getChar16(overlayText.length() - 1) != u'/') overlayText.append(u'/');
    overlayText.toWideString();

    // The walker takes over the reference.
    FNFolderWalker walker(overlay);
    while (FPath* item = walker.next())
    {
        if (item->isFolder() || !item->isA("FNPath")) continue;
        String itemText;
        item->getFullPath(itemText);
        itemText.toWideString();
        if (itemText.length() <= overlayText.length() ||
            itemText.compareAt(0, overlayText, overlayText.length(), false) != 0)
            continue;
        String entryText(u"/");
        entryText.append(itemText.text16() + overlayText.length());
        entryText.toWideString();
        CmRef<FPath> entryPath(new FPath(entryText.text16(), FPath::kFile));
        FFileArchiveNode* node = findNode(entryPath.get());
        if (!node)
        {
            if (!addMissing) continue;
            node = createNodes(entryPath.get());
            if (!node) continue;
        }
        if (node->isFolder()) continue;
        node->addState(FFileArchiveNode::kContentOutside);
        CmRef<FNPath> copy(new FNPath(*static_cast<FNPath*>(item)));
        node->setContentFile(copy.get());
    }
    return true;
}

bool FFileArchive::setEntryFile(FPath* entry, FPath* file)
{
    if (!entry || !entry->isFile()) return false;
    FFileArchiveNode* node = findNode(entry);
    if (!node) node = createNodes(entry);
    if (!node || node->isFolder()) return false;
    node->addState(FFileArchiveNode::kContentOutside);
    node->setContentFile(file);
    return true;
}

FFileArchiveNode* FFileArchive::newNode(bool)
{
    return nullptr;
}

FStream* FFileArchive::openEntryStream(FFileArchiveNode* node)
{
    if (!node || !stream) return nullptr;
    const int64 offset = node->getOffset();
    const int64 size = node->getStoredSize();
    // A window with a length of 0 or less would be open-ended; one beyond the
    // file would hand out less than the entry holds.
    const int64 length = getArchiveLength();
    if (offset < 0 || size <= 0 || length < 0 || offset > length || size > length - offset) return nullptr;

    if ((flags & kOwnHandles) && archivePath)
    {
        FNFileSystem* native = nativeSystem();
        FStream* handle = native ? native->openFile(archivePath, kReadMode, nullptr) : nullptr;
        if (!handle) return nullptr;
        auto* window = new FFileArchiveSubStream(handle, offset, size, true);
        atomicIncrement(openEntryStreams);
        window->setArchive(this, &openEntryStreams);
        return window;
    }
    return new FFileArchiveEntryStream(stream, offset, size);
}

bool FFileArchive::extractAll(FNPath* folder, UProgressHook* progress)
{
    CmRef<FPath> rootPath(new FPath(FPath::kRootText, FPath::kFolder));
    return extractFolder(rootPath.get(), folder, progress);
}

bool FFileArchive::extractFile(FPath* entry, FNPath* folder, UProgressHook* progress)
{
    if (!folder || !folder->isA("FNPath") || !entry || !entry->isFile()) return false;
    FFileArchiveNode* node = findNode(entry);
    if (!node || node->isFolder()) return false;
    const String name(entry->getName());
    if (!isValidEntryName(name)) return false;
    CmRef<FNPath> destination(new FNPath(name.text16(), *folder, FPath::kFile));
    return copyEntryOut(node, destination.get(), progress, nullptr);
}

namespace
{

int64 totalOriginalSize(FFileArchiveNode* node)
{
    int64 total = 0;
    for (CmILink* link = static_cast<CmILink*>(node->getChildren().at(0)); link; link = link->getNext())
    {
        auto* child = static_cast<FFileArchiveNode*>(link);
        if (child->hasState(FFileArchiveNode::kRemoved)) continue;
        const int64 size = child->isFolder() ? totalOriginalSize(child) : child->getOriginalSize();
        if (size > 0 && total <= std::numeric_limits<int64>::max() - size) total += size;
    }
    return total;
}

// A folder to extract into: made when missing, and never a link, which would
// let an archive write through it to a place outside the folder.
bool makeExtractFolder(FNFileSystem* native, FNPath* folder)
{
    return native->createFolder(folder) && !isLinkOnDisk(folder);
}

} // namespace

bool FFileArchive::extractFolder(FPath* entryFolder, FNPath* folder, UProgressHook* progress)
{
    FNFileSystem* native = nativeSystem();
    if (!native || !folder || !folder->isA("FNPath") || !entryFolder || !entryFolder->isFolder())
        return false;
    FFileArchiveNode* node = findNode(entryFolder);
    if (!node || !node->isFolder() || node->hasState(FFileArchiveNode::kRemoved)) return false;

    CmRef<FNPath> destination(nullptr);
    const String leaf(entryFolder->getName());
    if (leaf.isEmpty())
    {
        destination.reset(new FNPath(*folder));
    }
    else
    {
        if (!isValidEntryName(leaf)) return false;
        destination.reset(new FNPath(leaf.text16(), *folder, FPath::kFolder));
        if (!makeExtractFolder(native, destination.get())) return false;
    }

    bool cancel = false;
    bool* previousFlag = nullptr;
    if (progress)
    {
        const int64 total = totalOriginalSize(node);
        constexpr int64 kLargest = std::numeric_limits<int32>::max();
        int64 scale = 1;
        if (total > kLargest)
        {
            scale = 10;
            while (total / scale > kLargest)
                scale *= 10;
        }
        progress->setScale(static_cast<int32>(scale));
        previousFlag = progress->getCancelFlag();
        progress->setCancelFlag(&cancel);
        progress->setText(u"");
        progress->setMinimum(0);
        const int32 divisor = progress->getScale() != 0 ? progress->getScale() : 1;
        progress->setMaximum(static_cast<int32>(total / divisor));
        progress->setProgress(0);
        progress->begin();
    }
    const bool result = extractChildren(node, destination.get(), progress, &cancel);
    if (progress)
    {
        progress->end();
        progress->setCancelFlag(previousFlag);
    }
    return result;
}

bool FFileArchive::extractChildren(FFileArchiveNode* node, FNPath* folder, UProgressHook* progress,
                                   bool* cancelFlag)
{
    FNFileSystem* native = nativeSystem();
    if (!native) return false;
    String name;
    for (CmILink* link = static_cast<CmILink*>(node->getChildren().at(0)); link; link = link->getNext())
    {
        if (*cancelFlag) return true;
        auto* child = static_cast<FFileArchiveNode*>(link);
        // A removed entry is no longer part of the archive.
        if (child->hasState(FFileArchiveNode::kRemoved)) continue;
        child->getName(name);
        name.toWideString();
        if (!isValidEntryName(name)) return false;
        if (child->isFolder())
        {
            CmRef<FNPath> subFolder(new FNPath(name.text16(), *folder, FPath::kFolder));
            if (!makeExtractFolder(native, subFolder.get())) return false;
            if (!extractChildren(child, subFolder.get(), progress, cancelFlag)) return false;
            continue;
        }
        CmRef<FPath> childPath(new FPath);
        nodeToPath(child, *childPath.get());
        bool done;
        if (progress)
        {
            progress->setText(name.text16());
            UFileArchiveLocalHook local(progress);
            done = extractFile(childPath.get(), folder, &local);
        }
        else
        {
            done = extractFile(childPath.get(), folder, nullptr);
        }
        if (!done) return *cancelFlag;
    }
    return true;
}

namespace
{

void dumpNode(FFileArchiveNode* node, FStream* out, int32 level)
{
    String name;
    node->getName(name);
    String utf8(name);
    if (!utf8.isEmpty()) utf8.toMultiByte(65001);
    String line;
    line.append('\t', level);
    if (node->isFolder())
    {
        line.append("<");
        line.append(utf8.isEmpty() ? "root" : utf8.text8());
        line.append(">\n");
        out->writeRaw(line.text8(), line.length());
        for (CmILink* link = static_cast<CmILink*>(node->getChildren().at(0)); link; link = link->getNext())
            dumpNode(static_cast<FFileArchiveNode*>(link), out, level + 1);
        return;
    }
    String tail;
    tail.printf("\" size = %lld Bytes, offset = %lld\n", static_cast<long long>(node->getStoredSize()),
                static_cast<long long>(node->getOffset()));
    line.append("\"");
    if (!utf8.isEmpty()) line.append(utf8.text8());
    line.append(tail);
    out->writeRaw(line.text8(), line.length());
}

} // namespace

void FFileArchive::dump(FStream* out)
{
    if (!rootNode || !out) return;
    dumpNode(rootNode, out, 0);
}

// ---------------------------------------------------------------------------
// FFileArchiveIterator

FFileArchiveIterator::FFileArchiveIterator(FFileArchive* archive, FPath* folder, FFileArchiveNode* folderNode)
    : FFileIterator(folder), archive(archive), folderNode(folderNode)
{
    if (folderNode) position = folderNode->getChildren().newIterator();
}

FFileArchiveIterator::FFileArchiveIterator(const FFileArchiveIterator& other)
    : FFileIterator(other), archive(other.archive), folderNode(other.folderNode)
{
    if (folderNode) position = folderNode->getChildren().newIterator();
}

FFileArchiveIterator::~FFileArchiveIterator()
{
    delete position;
}

FPath* FFileArchiveIterator::current()
{
    if (!position || position->done()) return nullptr;
    archive->nodeToPath(static_cast<FFileArchiveNode*>(position->current()), entryPath);
    return &entryPath;
}

FPath* FFileArchiveIterator::next()
{
    if (!position || position->done()) return nullptr;
    archive->nodeToPath(static_cast<FFileArchiveNode*>(position->next()), entryPath);
    return &entryPath;
}

void FFileArchiveIterator::reset()
{
    if (position) position->first();
}
