/*
 * Keeps one process-wide table from an archive's identifier to its scheme and a counted reference
 * on the archive, and answers path questions with it. A path is flattened to text, the host after
 * "://" is cut out and looked up, and the text behind it becomes the path inside the archive.
 * Table access goes through one lock, which is let go before archives are released, listed or
 * handed to a container. Iterators turn the archive's own items back into full URLs. A resolver
 * object, installed while the program's static objects are constructed, lets the native file
 * system reach the manager without creating it.
 */
#include "storage/archives/farchivemanager.h"
#include "base/object/cmref.h"

#include "base/containers/cmcontainer.h"
#include "base/files/fnfilesystem.h"
#include "base/files/furl.h"
#include "base/object/fuid.h"
#include "base/threads/flock.h"
#include "storage/archives/ffilearchive.h"

#include <vector>

using Veltraxon::ConstString;
using Veltraxon::String;

CM_IMPLEMENT_CLASS(ArchiveEntry, CmObject, 1);
CM_IMPLEMENT_CLASS(FArchiveManager, CmObject, 1);

namespace
{

constexpr const char16* kSeparatorText = u"://";

// Guards the instance and its table. Never destroyed: the native file system
// ends the manager while the program's static objects are destroyed.
FLock& managerLock()
{
    // The language makes the first initialisation of a local static thread-safe, so the lock is
    // usable even from another file's static constructors.
    static FLock* lock = new FLock("FArchiveManager");
    return *lock;
}

FArchiveManager* theInstance = nullptr;

// Only the key takes part; the value is ignored. That is why a probe with a null value lands in
// the same bucket as the stored entry.
int32 hashAssociation(const CmTAssociation<FArchiveManager::Key, ArchiveEntry*>& association, int32 buckets)
{
    return static_cast<int32>(FArchiveManager::hashKey(association.key.text, static_cast<uint32>(buckets)));
}

// The key form of a text: 8-bit (UTF-8), so that wide and narrow texts meet.
String keyText(const ConstString& text)
{
    String key(text);
    if (!key.isEmpty()) key.toMultiByte(65001);
    return key;
}

// A URL counts with its escapes decoded, so that "%20" and a space name the
// same entry.
String fullText(FPath* path)
{
    String text;
    if (path) path->getFullPath(text);
    // Only a FUrl is decoded: in a plain path a "%20" is part of the name and stays. A null path
    // gives an empty text.
    if (path && path->isA("FUrl")) FUrl::unescape(text);
    return text;
}

String identifierText(const Veltraxon::FUID& identifier)
{
    char digits[33];
    identifier.toString(digits);
    String text(digits);
    // Upper case is the stored form; getHostOfText raises hosts to the same case, so the first
    // lookup normally hits.
    text.toUpper();
    return text;
}

// The path inside the archive, see FArchiveManager::getInnerPath.
FPath* innerPathOf(FPath* path)
{
    String key;
    if (!path || !FArchiveManager::getArchiveKey(path, key)) return nullptr;
    String text = fullText(path);
    if (text.length() < key.length() || text.compareAt(0, key, key.length(), true) != 0) return nullptr;
    String rest;
    text.extract(key.length(), text.length() - key.length(), rest);
    if (rest.isEmpty()) rest.assign(u"/");
    rest.toWideString();
    return new FPath(rest.text16(), path->isFolder() ? FPath::kFolder : FPath::kFile);
}

// A root folder path of an archive, made from scheme "://" identifier.
FNPath* newRootPath(const String& prefix)
{
    auto* root = new FNPath(FPath::kFolder);
    String text(prefix);
    text.toWideString();
    root->setFullPath(text.text16(), FPath::kFolder);
    root->setKind(FPath::kFolder);
    return root;
}

} // namespace

// ---------------------------------------------------------------------------
// ArchiveEntry

ArchiveEntry::ArchiveEntry(const String& scheme, const String& identifier, FFileArchive* archive)
    : scheme(scheme), identifier(identifier), archive(archive)
{
    // The entry holds its own reference, so a registered archive stays alive when its creator
    // releases it.
    if (archive) archive->retain();
}

ArchiveEntry::ArchiveEntry(const ArchiveEntry& other)
    : CmObject(other), scheme(other.scheme), identifier(other.identifier), archive(other.archive)
{
    // Every copy needs a reference of its own, since every destructor gives one back.
    if (archive) archive->retain();
}

ArchiveEntry::~ArchiveEntry()
{
    if (archive) archive->release();
}

// Gives scheme "://" identifier without a closing slash, because the inner paths appended to it
// bring their own.
void ArchiveEntry::getPrefix(String& prefix) const
{
    prefix = String(scheme);
    prefix.append(kSeparatorText);
    prefix.append(identifier);
}

// ---------------------------------------------------------------------------
// FArchiveManager

FArchiveManager::FArchiveManager() : entries(kBucketCount)
{
    entries.setHashFunction(&hashAssociation);
}

FArchiveManager::~FArchiveManager()
{
    // The table stores bare pointers, so the entries are released one by one before it is emptied.
    // Each release may in turn drop the last reference on an archive.
    CmTIterator<CmTAssociation<Key, ArchiveEntry*>>* it = entries.newIterator();
    while (it && !it->done())
        if (ArchiveEntry* entry = it->next()->value) entry->release();
    delete it;
    entries.removeAll();
}

FArchiveManager* FArchiveManager::instance()
{
    // Test and creation share the lock, so two threads cannot each make a manager. The pointer is
    // not retained for the caller.
    FGuard guard(managerLock());
    if (!theInstance) theInstance = new FArchiveManager;
    return theInstance;
}

void FArchiveManager::terminate()
{
    FArchiveManager* manager = nullptr;
    {
        // The instance is detached first, so a second call finds null and does nothing, while a
        // later instance() starts over with an empty table.
        FGuard guard(managerLock());
        manager = theInstance;
        theInstance = nullptr;
    }
    // Outside the lock: releasing the archives may reach the native file system.
    if (manager) manager->release();
}

uint32 FArchiveManager::hashKey(const ConstString& key, uint32 bucketCount)
{
    if (bucketCount == 0) return 0;
    const String bytes = keyText(key);
    const char8* text = bytes.isEmpty() ? nullptr : bytes.text8();
    uint32 h = 0;
    // Reducing at each step keeps h below bucketCount. For "AB" and 10 buckets: 65 % 10 = 5, then
    // (5 * 64 + 66) % 10 = 6. The bytes are read as unsigned, so UTF-8 bytes above 127 cannot turn
    // negative.
    for (int32 i = 0; text && i < bytes.length(); ++i)
        h = (h * 64 + static_cast<uint8>(text[i])) % bucketCount;
    return h;
}

// Takes no lock itself: the caller must hold the manager lock, and the entry returned is not
// retained.
ArchiveEntry* FArchiveManager::lookUp(const String& key) const
{
    Key probe{FString(keyText(key))};
    ArchiveEntry** found = entries.get(probe);
    return found ? *found : nullptr;
}

// The caller holds the lock. The host is tried as given, then in upper and in lower case, so
// "ab12" finds an entry stored as "AB12" on the second try.
ArchiveEntry* FArchiveManager::findEntryLocked(const String& host) const
{
    if (ArchiveEntry* entry = lookUp(host)) return entry;
    String upper(host);
    upper.toUpper();
    if (ArchiveEntry* entry = lookUp(upper)) return entry;
    String lower(host);
    lower.toLower();
    return lookUp(lower);
}

bool FArchiveManager::registerArchive(FFileArchive* archive, const String& scheme,
                                      const Veltraxon::FUID* identifier)
{
    if (!archive || scheme.isEmpty() || !identifier || !identifier->isValid()) return false;
    const String text = identifierText(*identifier);
    FGuard guard(managerLock());
    // The identifier alone decides: a second archive with the same one is refused even under
    // another scheme. The check and the insertion stay under one guard, so no other thread can
    // register it in between.
    if (findEntryLocked(text)) return false;
    auto* entry = new ArchiveEntry(scheme, text, archive);
    if (!entries.add(CmTAssociation<Key, ArchiveEntry*>(Key{FString(keyText(text))}, entry)))
    {
        // Destroying the entry also gives back its reference on the archive; the caller's own
        // reference is untouched.
        entry->release();
        return false;
    }
    return true;
}

bool FArchiveManager::unregisterArchive(const String& scheme, const Veltraxon::FUID* identifier)
{
    if (!identifier || !identifier->isValid()) return false;
    const String text = identifierText(*identifier);
    ArchiveEntry* entry = nullptr;
    {
        FGuard guard(managerLock());
        entry = lookUp(text);
        // A registration can only be undone under its own scheme; on a mismatch the entry stays in
        // the table.
        if (!entry || entry->getScheme().firstDifference(scheme) >= 0) return false;
        // This association is a mere probe with a null value, so the real entry, fetched above,
        // still has to be released afterwards.
        entries.remove(CmTAssociation<Key, ArchiveEntry*>(Key{FString(keyText(text))}, nullptr));
    }
    // Outside the lock: this may be the archive's last reference.
    entry->release();
    return true;
}

ArchiveEntry* FArchiveManager::findEntry(const String& host)
{
    // The guard ends with the return and nothing is retained, so the pointer holds only as long as
    // the entry stays registered. containsHost merely compares it with null.
    FGuard guard(managerLock());
    return findEntryLocked(host);
}

bool FArchiveManager::containsHost(const String& host)
{
    return findEntry(host) != nullptr;
}

bool FArchiveManager::isRegistered(FPath* path)
{
    String host;
    return getHost(path, host) && containsHost(host);
}

// The archive is borrowed, not retained; retainArchive is the form for use while other threads may
// unregister.
FFileArchive* FArchiveManager::getArchive(FPath* path)
{
    String host;
    if (!getHost(path, host)) return nullptr;
    FGuard guard(managerLock());
    ArchiveEntry* entry = findEntryLocked(host);
    return entry ? entry->getArchive() : nullptr;
}

FFileArchive* FArchiveManager::retainArchive(const String& host)
{
    FGuard guard(managerLock());
    ArchiveEntry* entry = findEntryLocked(host);
    FFileArchive* archive = entry ? entry->getArchive() : nullptr;
    // Retained while the lock is held, so an unregistration on another thread cannot drop the last
    // reference first. The caller must release it.
    if (archive) archive->retain();
    return archive;
}

FPath* FArchiveManager::getInnerPath(FPath* path)
{
    return innerPathOf(path);
}

FFileIterator* FArchiveManager::newIterator(FPath* folder)
{
    String host;
    if (!getHost(folder, host)) return nullptr;
    ArchiveEntry* found = nullptr;
    {
        FGuard guard(managerLock());
        found = findEntryLocked(host);
        // Held past the lock: the entry may be unregistered meanwhile.
        if (found) found->retain();
    }
    if (!found) return nullptr;
    CmRef<ArchiveEntry> entry(found);
    // The wrapper copies the prefix and retains the archive itself, so it needs the entry only
    // during construction. One that cannot list is released, and the caller gets null.
    auto* wrapper = new FFileIteratorUrlWrapper(folder, entry.get());
    if (wrapper->isListing()) return wrapper;
    wrapper->release();
    return nullptr;
}

FNPath* FArchiveManager::getRootUrl(const String& host)
{
    String prefix;
    {
        FGuard guard(managerLock());
        ArchiveEntry* entry = findEntryLocked(host);
        if (!entry) return nullptr;
        // The prefix is copied under the lock, so the entry may go away before the path is built.
        entry->getPrefix(prefix);
    }
    return newRootPath(prefix);
}

void FArchiveManager::appendRoots(CmContainer* container)
{
    if (!container) return;
    // Texts are gathered under the lock and the container is filled after it, so code run by the
    // container's add never runs with the lock held.
    std::vector<String> prefixes;
    {
        FGuard guard(managerLock());
        CmTIterator<CmTAssociation<Key, ArchiveEntry*>>* it = entries.newIterator();
        while (it && !it->done())
            if (ArchiveEntry* entry = it->next()->value)
            {
                String prefix;
                entry->getPrefix(prefix);
                prefixes.push_back(prefix);
            }
        delete it;
    }
    for (const String& prefix : prefixes)
    {
        FNPath* root = newRootPath(prefix);
        // A root the container does not accept still belongs to this method.
        if (!container->add(root)) root->release();
    }
}

bool FArchiveManager::isRegisteredText(const char16* text)
{
    if (!text) return false;
    String host;
    return getHostOfText(ConstString(text), host) && containsHost(host);
}

bool FArchiveManager::isArchiveRootText(const char16* text)
{
    if (!text) return false;
    const ConstString string(text);
    const int32 separator = findSchemeSeparator(string);
    if (separator < 0) return false;
    const int32 hostStart = separator + 3;
    const int32 slash = string.findNext(hostStart, u'/');
    if (slash < 0) return string.length() > hostStart;
    return slash == string.length() - 1;
}

bool FArchiveManager::isArchiveRoot(FPath* path)
{
    if (!path) return false;
    String text = fullText(path);
    text.toWideString();
    return isArchiveRootText(text.isEmpty() ? u"" : text.text16());
}

// ---------------------------------------------------------------------------
// URL text helpers

int32 FArchiveManager::findSchemeSeparator(const ConstString& text)
{
    int32 matched = 0;
    for (int32 i = 0; i < text.length(); ++i)
    {
        const char16 c = text.getChar16(i);
        if (c == kSeparatorText[matched])
        {
            if (++matched == 3) return i - 2;
            continue;
        }
        // A '/' that is no part of a whole "://" ends the scan, also one that
        // belonged to the partial match just broken.
        if (c == u'/' || matched == 2) return -1;
        // The mismatching character does not start a new match.
        matched = 0;
    }
    return -1;
}

bool FArchiveManager::getHostOfText(const ConstString& text, String& host)
{
    const int32 separator = findSchemeSeparator(text);
    if (separator < 0) return false;
    const int32 start = separator + 3;
    if (start >= text.length()) return false;
    int32 end = text.findNext(start, u'/');
    if (end < 0) end = text.length();
    host = String();
    if (end > start) text.extract(start, end - start, host);
    host.toUpper();
    return true;
}

bool FArchiveManager::getScheme(FPath* path, String& scheme)
{
    const String text = fullText(path);
    const int32 at = text.isEmpty() ? -1 : text.findNext(0, ConstString(kSeparatorText));
    // Position 0 would mean an empty scheme, so it is refused along with a missing separator.
    if (at < 1) return false;
    scheme = String();
    text.extract(0, at, scheme);
    return true;
}

bool FArchiveManager::getHost(FPath* path, String& host)
{
    return path && getHostOfText(fullText(path), host);
}

bool FArchiveManager::getArchiveKey(FPath* path, String& key)
{
    String scheme, host;
    if (!getScheme(path, scheme) || !getHost(path, host)) return false;
    key = scheme;
    key.append(kSeparatorText);
    if (!(scheme == "file")) key.append(host);
    return true;
}

// The caller owns one reference on the result in either case: a new plain path with decoded text
// for a FUrl, or the same object retained for any other path.
FPath* FArchiveManager::toPath(CmObject* object)
{
    if (!object || !object->isA("FPath")) return nullptr;
    auto* path = static_cast<FPath*>(object);
    if (path->isA("FUrl"))
    {
        String text = fullText(path);
        text.toWideString();
        return new FPath(text.text16(), path->isFolder() ? FPath::kFolder : FPath::kFile);
    }
    path->retain();
    return path;
}

bool FArchiveManager::isContentArchiveUrl(FPath* path)
{
    const String text = fullText(path);
    // The counts 9 and 8 are the prefix lengths with their colons; what follows the colon is not
    // looked at.
    return text.compareAt(0, ConstString(u"qebsound:"), 9) == 0 ||
           text.compareAt(0, ConstString(u"tonvale:"), 8) == 0;
}

// ---------------------------------------------------------------------------
// FFileIteratorUrlWrapper

FFileIteratorUrlWrapper::FFileIteratorUrlWrapper(FPath* folder, ArchiveEntry* entry) : FFileIterator(folder)
{
    // Without an archive there is no inner iterator, and current and next answer null.
    if (!entry || !entry->getArchive()) return;
    String text;
    entry->getPrefix(text);
    prefix = FString(text);
    archive = entry->getArchive();
    // The archive is held here as well, so a listing survives the entry's unregistration.
    archive->retain();
    archiveFolder = innerPathOf(folder);
    if (archiveFolder) inner = archive->newIterator(archiveFolder, true);
}

FFileIteratorUrlWrapper::~FFileIteratorUrlWrapper()
{
    // The inner iterator may refer to the archive: it goes first.
    if (inner) inner->release();
    if (archiveFolder) archiveFolder->release();
    if (archive) archive->release();
}

// Returns the address of a member that the next call to current or next overwrites, so a caller
// that wants to keep an item must copy it.
FPath* FFileIteratorUrlWrapper::toUrl(FPath* item)
{
    if (!item) return nullptr;
    String text(prefix);
    text.append(fullText(item));
    text.toWideString();
    const int16 kind = item->isFolder() ? FPath::kFolder : FPath::kFile;
    // The path is reused: nothing of the previous item may stay.
    currentPath.setHidden(false);
    currentPath.setSize(-1);
    currentPath.setFullPath(text.text16(), kind);
    currentPath.setKind(kind);
    currentPath.determineFileType(false);
    return &currentPath;
}

FPath* FFileIteratorUrlWrapper::current()
{
    return inner ? toUrl(inner->current()) : nullptr;
}

FPath* FFileIteratorUrlWrapper::next()
{
    return inner ? toUrl(inner->next()) : nullptr;
}

// ---------------------------------------------------------------------------
// The native file system's view of the manager

namespace
{

class ManagerResolver final : public FArchivePathResolver
{
public:
    // On success the caller owns two references, the archive returned and innerPath. On failure
    // both are null.
    FFileSystem* resolve(FPath* path, FPath*& innerPath) override
    {
        innerPath = nullptr;
        FArchiveManager* manager = current();
        String host;
        if (!manager || !FArchiveManager::getHost(path, host)) return nullptr;
        FFileArchive* archive = manager->retainArchive(host);
        if (!archive) return nullptr;
        innerPath = innerPathOf(path);
        if (!innerPath)
        {
            // The caller gets null and could not release the archive, so its reference is given
            // back here.
            archive->release();
            return nullptr;
        }
        return archive;
    }

    bool folderExists(FPath* path) override
    {
        FPath* inner = nullptr;
        // Both references from resolve go into holders, so each early return below gives them
        // back.
        CmRef<FFileSystem> archive(resolve(path, inner));
        CmRef<FPath> innerRef(inner);
        if (!archive) return false;
        // The cast holds because resolve returns nothing but a FFileArchive. A node marked as
        // removed counts as missing.
        FFileArchiveNode* node = static_cast<FFileArchive*>(archive.get())->findNode(inner);
        if (!node || !node->isFolder() || node->hasState(FFileArchiveNode::kRemoved)) return false;
        // Success also changes the caller's path, which may have arrived without a folder kind.
        path->setKind(FPath::kFolder);
        return true;
    }

    FFileIterator* newIterator(FPath* folder) override
    {
        FArchiveManager* manager = current();
        return manager ? manager->newIterator(folder) : nullptr;
    }

    bool isRegisteredText(const char16* text) override
    {
        FArchiveManager* manager = current();
        return manager && manager->isRegisteredText(text);
    }

    bool isArchiveRootText(const char16* text) override { return FArchiveManager::isArchiveRootText(text); }

    void appendRoots(CmContainer* result) override
    {
        if (FArchiveManager* manager = current()) manager->appendRoots(result);
    }

    void terminate() override { FArchiveManager::terminate(); }

private:
    // Only an existing manager can know a path: asking makes none.
    static FArchiveManager* current()
    {
        FGuard guard(managerLock());
        return theInstance;
    }
};

// Declared before the installation object: statics of one file are constructed in order and
// destroyed in reverse, so the resolver exists before its address is handed out.
ManagerResolver theResolver;

struct ResolverInstallation
{
    ResolverInstallation() { FNFileSystem::setArchiveResolver(&theResolver); }
} resolverInstallation;

} // namespace
