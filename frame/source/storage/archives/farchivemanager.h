#pragma once
// FArchiveManager, the registry that makes opened file archives reachable
// through archive URLs: an archive registered under a scheme and a 16-byte
// identifier is addressed as scheme "://" identifier "/" path, for example
// "qebsound://<32 hex digits>/Sounds/a.wav". The native file system asks the
// manager on every path operation whether the path lies in a registered
// archive and then serves it from the archive; it also lists the archives as
// roots beside the volumes.
//
// Registrations are keyed by the identifier text in upper case in a hash table
// of 10 buckets. Each registration holds a reference to its archive, so an
// archive that its owner closes or releases while registered never leaves a
// dangling entry; `unregisterArchive` removes the entry and releases it. The
// native file system works on an archive from any thread it is called on, so
// the table is guarded by a lock and look-ups hand out references.
//
// The URL text helpers read scheme, host and the path inside the archive from
// a path's text; they need no manager.

#include "base/containers/cmthashtable.h"
#include "base/files/ffilesystem.h"
#include "base/files/fnpath.h"
#include "base/strings/fstring.h"

class CmContainer;
class FFileArchive;
namespace Veltraxon
{
class FUID;
}

// One registration.
class ArchiveEntry : public CmObject
{
    CM_DECLARE_CLASS(ArchiveEntry, CmObject)

    ArchiveEntry() = default;
    // Takes one reference to the archive (may be null).
    ArchiveEntry(const Veltraxon::String& scheme, const Veltraxon::String& identifier, FFileArchive* archive);
    // The copy holds its own reference to the same archive.
    ArchiveEntry(const ArchiveEntry& other);
    ArchiveEntry& operator=(const ArchiveEntry&) = delete;
    ~ArchiveEntry() override;

    const FString& getScheme() const { return scheme; }
    // 32 upper-case hexadecimal digits.
    const FString& getIdentifier() const { return identifier; }
    FFileArchive* getArchive() const { return archive; }
    // scheme "://" identifier.
    void getPrefix(Veltraxon::String& prefix) const;

private:
    FString scheme;
    FString identifier;
    FFileArchive* archive = nullptr;
};

class FArchiveManager : public CmObject
{
    CM_DECLARE_ABSTRACT_CLASS(FArchiveManager, CmObject)

    static constexpr int32 kBucketCount = 10;

    FArchiveManager();
    FArchiveManager(const FArchiveManager&) = delete;
    FArchiveManager& operator=(const FArchiveManager&) = delete;
    // Releases every entry and with it the entry's archive reference.
    ~FArchiveManager() override;

    // The manager is one per process.
    CmObject* clone() const override { return nullptr; }

    // The one manager, made empty on the first call.
    static FArchiveManager* instance();
    // Releases the manager; a later instance() makes a new, empty one.
    static void terminate();

    // False, nothing kept, for a null archive, an empty scheme, a missing or
    // all-zero identifier, or an identifier already registered.
    bool registerArchive(FFileArchive* archive, const Veltraxon::String& scheme,
                         const Veltraxon::FUID* identifier);
    // Removes the registration of that identifier under that scheme and
    // releases the manager's reference to its archive; false when there is none.
    bool unregisterArchive(const Veltraxon::String& scheme, const Veltraxon::FUID* identifier);

    // Asked as given, then in upper case, then in lower case. The entry is
    // only valid while it stays registered.
    ArchiveEntry* findEntry(const Veltraxon::String& host);
    bool containsHost(const Veltraxon::String& host);
    // The path's host is registered.
    bool isRegistered(FPath* path);
    // The archive of the path's host, or null. No reference is added: the
    // archive stays valid while it is registered.
    FFileArchive* getArchive(FPath* path);
    // The path inside the archive (a new reference), with the folder kind of
    // the given path; null when the path is no archive URL.
    FPath* getInnerPath(FPath* path);
    // Lists a folder of a registered archive as archive URLs; null when the
    // folder lies in no registered archive or cannot be listed.
    FFileIterator* newIterator(FPath* folder);
    // A new folder path scheme "://" identifier, or null when the host is not
    // registered.
    FNPath* getRootUrl(const Veltraxon::String& host);
    // Adds such a root folder path for every registration; the container takes
    // them.
    void appendRoots(CmContainer* container);
    // The host of a raw text is registered.
    bool isRegisteredText(const char16* text);
    // A separator is found and the text ends after a non-empty host, or its
    // first '/' after the separator is its last character.
    static bool isArchiveRootText(const char16* text);
    static bool isArchiveRoot(FPath* path);

    // URL text helpers.
    // The index of the ':' of the first "://" met before any other '/'; -1
    // when there is none.
    static int32 findSchemeSeparator(const Veltraxon::ConstString& text);
    // The text after the separator up to the next '/', in upper case; false
    // without a separator or when the text ends right after it.
    static bool getHostOfText(const Veltraxon::ConstString& text, Veltraxon::String& host);
    static bool getScheme(FPath* path, Veltraxon::String& scheme);
    static bool getHost(FPath* path, Veltraxon::String& host);
    // scheme "://" host, or "file://" for the scheme "file".
    static bool getArchiveKey(FPath* path, Veltraxon::String& key);
    // A new reference: URLs become plain paths of their unescaped text, other
    // paths are the same object; null for anything else.
    static FPath* toPath(CmObject* object);
    // The full text begins with "qebsound:" or "tonvale:".
    static bool isContentArchiveUrl(FPath* path);

    // The archive of a host with one reference for the caller, or null.
    FFileArchive* retainArchive(const Veltraxon::String& host);

    // The dictionary key: the identifier text, compared exactly.
    struct Key
    {
        FString text;
        bool operator==(const Key& other) const { return text.firstDifference(other.text) < 0; }
    };
    // (h * 64 + c) modulo the bucket count over the key's 8-bit characters.
    static uint32 hashKey(const Veltraxon::ConstString& key, uint32 bucketCount);

private:
    // Asks the table for exactly this key; call with the lock held.
    ArchiveEntry* lookUp(const Veltraxon::String& key) const;
    ArchiveEntry* findEntryLocked(const Veltraxon::String& host) const;

    CmTHashDictionary<Key, ArchiveEntry*> entries;
};

// Lists one folder of a registered archive and hands out archive URLs. It
// keeps a reference to the archive, so it stays usable when the archive is
// unregistered meanwhile.
class FFileIteratorUrlWrapper : public FFileIterator
{
    CM_DECLARE_CLASS_IDENTITY(FFileIteratorUrlWrapper, FFileIterator)

    // Lists `folder` (an archive URL) inside the entry's archive.
    FFileIteratorUrlWrapper(FPath* folder, ArchiveEntry* entry);
    FFileIteratorUrlWrapper(const FFileIteratorUrlWrapper&) = delete;
    FFileIteratorUrlWrapper& operator=(const FFileIteratorUrlWrapper&) = delete;
    ~FFileIteratorUrlWrapper() override;

    CmObject* clone() const override { return nullptr; }

    // The shared current path (owned by the iterator, changed by the next
    // call), or null at the end.
    FPath* current() override;
    FPath* next() override;

private:
    friend class FArchiveManager;
    bool isListing() const { return inner != nullptr; }
    FPath* toUrl(FPath* item);

    FNPath currentPath;
    FPath* archiveFolder = nullptr;
    FString prefix;
    FFileIterator* inner = nullptr;
    FFileArchive* archive = nullptr;
};
