/*
 * Lists one native folder and reports its usable entries through a single reused path object, and
 * builds on that a walk through whole folder trees. Setting a folder reads all names at once; each
 * step then examines the next name on disk and skips what cannot be named or no longer exists. The
 * walker keeps a list of folders still to enter, adds subfolders as it meets them, and opens one
 * iterator at a time. Paths handed out by either must be cloned to outlive the next call.
 */
#include "base/files/fnfileiterator.h"

#include "base/files/fnfilesystem.h"
#include "base/notify/fhostclasses.h"

namespace
{

// The platform text of a native path; empty when it has none.
void iteratorPosixText(FNPath& path, char (&buffer)[1024])
{
    // Emptied first, so the text is defined even when the path writes nothing; the array reference
    // in the signature fixes the buffer size at compile time.
    buffer[0] = 0;
    path.getPOSIXPath(buffer);
}

// Asking the host classes for the iterator interface makes a new empty
// iterator; the caller gets its interface part with the one reference.
struct IteratorHostClass
{
    IteratorHostClass()
    {
        FHostClasses::addRegistrar(
            []
            {
                FHostClasses::registerClass(Veltraxon::IFileIterator::iid,
                                            []() -> Veltraxon::FUnknown*
                                            { return (new FNFileIterator())->getInterface(); });
            });
    }
} iteratorHostClass;

} // namespace

FNFileIterator::FNFileIterator() = default;

FNFileIterator::FNFileIterator(FNPath* folder, bool resolveAliases)
{
    setFolder(folder, resolveAliases);
}

// The copy continues at the same position with its own listing. The interface part is not taken
// from the other iterator, since a `Face` forwards to its owner.
FNFileIterator::FNFileIterator(const FNFileIterator& other)
    : FFileIterator(other), entry(other.entry), aliasTarget(other.aliasTarget),
      resolveAliases(other.resolveAliases), index(other.index), count(other.count), listing(other.listing)
{
}

FNFileIterator::~FNFileIterator() = default;

tresult FNFileIterator::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (!obj) return Veltraxon::kResultFalse;
    if (Veltraxon::IFileIterator::iid == iid)
    {
        // The reference is counted on the iterator itself, because the interface part has no count
        // of its own.
        addRef();
        *obj = static_cast<Veltraxon::IFileIterator*>(&face);
        return Veltraxon::kResultOk;
    }
    return FFileIterator::queryInterface(iid, obj);
}

void FNFileIterator::setFolder(FNPath* newFolder, bool resolve)
{
    setFolderPath(newFolder);
    resolveAliases = resolve;
    index = 1;
    listing.clear();
    count = 0;
    if (!newFolder) return;

    char text[1024];
    iteratorPosixText(*newFolder, text);
    // A failed listing gives -1 and a null folder 0. Positions start at 1, so in both cases
    // `current` ends at once.
    count = listing.read(text) ? listing.count() : -1;

    // The entry stands inside the folder from the start, so that only its
    // leaf name changes from entry to entry.
    entry = FNPath(FPath::kFolder);
    entry.setPOSIXPath(text);
    entry.descend(u"undefined", FPath::kFile);
}

// Skipped entries advance the position for good, but the entry found does not, so repeated calls
// answer the same entry, examined anew each time. Position 1 is name 0 of the listing.
FPath* FNFileIterator::current()
{
    while (index <= count)
    {
        const std::string& name = listing.name(index - 1);
        // The folder itself and its parent are left out; the walker would otherwise take them for
        // subfolders.
        if (name != "." && name != ".." && examineCurrent()) return &entry;
        index++;
    }
    return nullptr;
}

FPath* FNFileIterator::next()
{
    FPath* result = current();
    if (result) index++;
    return result;
}

void FNFileIterator::reset()
{
    // Only the position goes back. Names added to the folder since it was listed stay unseen until
    // `setFolder` runs again, while names removed since then fail the examination and are skipped.
    index = 1;
}

bool FNFileIterator::examineCurrent()
{
    const std::string& name = listing.name(index - 1);
    Veltraxon::String leaf;
    // A name that is no UTF-8 cannot be named by a path.
    if (!leaf.fromUtf8(name.c_str()) || leaf.isEmpty()) return false;
    entry.setName(leaf.text16());
    // The same path object serves every name, so the mark left by an earlier dot name has to be
    // taken off.
    entry.setHidden(false);

    char text[1024];
    iteratorPosixText(entry, text);
    Platform::EntryInfo info;
    if (!Platform::examineEntry(text, info)) return false;
    switch (info.kind)
    {
    case Platform::EntryKind::File:
        entry.setKind(FPath::kFile);
        break;
    case Platform::EntryKind::Folder:
        entry.setKind(FPath::kFolder);
        break;
    case Platform::EntryKind::DanglingLink:
        entry.setKind(FPath::kLink);
        break;
    default:
        return false;
    }

    entry.setSize(static_cast<int32>(static_cast<uint32>(info.size & 0xFFFFFFFF)));
    entry.determineFileType(false);
    if (!name.empty() && name[0] == '.') entry.setHidden(true);

    // The extension of the name itself, whatever the file type step found.
    int32 dot = leaf.findPrev(-1, u'.');
    // "archive.tar.gz" has its last dot at 11 and gives "gz" for both styles; "page.HTML" gives
    // "html", too long for the DOS style, so only the Unix extension is set. Without a dot, the
    // result of `determineFileType` stands.
    if (dot >= 0)
    {
        Veltraxon::String extension(Veltraxon::ConstString(leaf, dot + 1));
        extension.toLower();
        entry.peekFileType().setUnixType(extension);
        if (extension.length() <= 3) entry.peekFileType().setDosType(extension);
    }
    // There are no alias files on this system: links are followed by `stat`.
    return true;
}

tresult FNFileIterator::Face::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    return owner.queryInterface(iid, obj);
}

uint32 FNFileIterator::Face::addRef()
{
    // Interface and iterator share one lifetime: references taken through either side count on the
    // owner.
    return owner.addRef();
}

uint32 FNFileIterator::Face::release()
{
    return owner.release();
}

tresult FNFileIterator::Face::setFolder(Veltraxon::IPath2* folder, bool resolve)
{
    // The cast by class name keeps paths of other kinds out; the owner is touched only after it
    // succeeds.
    CmObject* object = CmObject::castFromUnknown(folder, "FNPath");
    if (!object) return 2;
    owner.setFolder(static_cast<FNPath*>(object), resolve);
    return Veltraxon::kResultOk;
}

Veltraxon::IPath2* FNFileIterator::Face::next()
{
    FPath* path = owner.next();
    return path ? path->getInterface() : nullptr;
}

tresult FNFileIterator::Face::reset()
{
    owner.reset();
    return Veltraxon::kResultOk;
}

// Takes over the caller's reference to the root, whether it is used or released at once. Null
// means all volumes, while a path that is not native leaves nothing to walk.
FNFolderWalker::FNFolderWalker(FPath* root)
{
    pending.ownership = 1;
    roots.ownership = 1;
    if (!root)
        addVolumes(kAllVolumes);
    else if (root->isA("FNPath"))
        roots.append(root);
    else
        root->releaseRef(); // only native folders can be walked
    reset();
}

FNFolderWalker::FNFolderWalker(int32 kindMask)
{
    pending.ownership = 1;
    roots.ownership = 1;
    addVolumes(kindMask);
    reset();
}

FNFolderWalker::FNFolderWalker(CmContainer* rootList)
{
    pending.ownership = 1;
    roots.ownership = 1;
    if (rootList && !rootList->isEmpty())
    {
        CmIterator* it = rootList->newIterator();
        while (it && !it->done())
        {
            CmObject* element = it->next();
            if (element && element->isA("FNPath"))
            {
                // The caller's list keeps its own references, so each root needs another one for
                // `roots`, which gives up a reference when it drops an element.
                element->retain();
                roots.append(element);
            }
        }
        delete it;
    }
    else
        addVolumes(kAllVolumes);
    reset();
}

FNFolderWalker::~FNFolderWalker()
{
    dropFolder();
}

// Takes over the reference. The root joins the walk only at the next `reset`, which is where
// `pending` is filled from `roots`.
void FNFolderWalker::addRoot(FNPath* root)
{
    if (root) roots.append(root);
}

void FNFolderWalker::addVolumes(int32 kindMask)
{
    if (FNFileSystem* system = FNFileSystem::instance()) system->getVolumes(&roots, kindMask);
}

void FNFolderWalker::reset()
{
    dropFolder();
    pending.removeAll();
    visited.clear();
    CmIterator* it = roots.newIterator();
    while (it && !it->done())
    {
        // Clones are queued because entering a folder uses up its queue element, while the roots
        // must remain for the next reset.
        if (CmObject* root = it->next()) pending.append(root->clone());
    }
    delete it;
}

// Hands out all entries of a folder before entering its subfolders; the roots themselves are not
// reported. If R holds folders A and B, the walk gives A and B, then the contents of B, then those
// of A, since each subfolder is put at the front of the queue.
FPath* FNFolderWalker::next()
{
    for (;;)
    {
        if (!iterator && !enterNextFolder()) return nullptr;
        FPath* entry = iterator->next();
        if (!entry)
        {
            dropFolder();
            continue;
        }
        // Kind folder excludes links without target, aliases and packages.
        if (entry->isFolder() && entry->isVisible()) pending.prepend(entry->clone());
        return entry;
    }
}

// Clearing both pointers makes repeated calls harmless, and a null iterator tells `next` to enter
// another folder.
void FNFolderWalker::dropFolder()
{
    delete iterator;
    iterator = nullptr;
    if (folder) folder->releaseRef();
    folder = nullptr;
}

bool FNFolderWalker::enterNextFolder()
{
    // Each element taken from the queue brings its reference along, so it must either be released
    // or become `folder`.
    while (CmObject* next = pending.removeFirst())
    {
        FNPath* candidate = static_cast<FNPath*>(next);
        char text[1024];
        iteratorPosixText(*candidate, text);
        Platform::EntryInfo info;
        // Folders that are gone, and folders already walked (reached again
        // through a link), are dropped.
        if (!Platform::examineEntry(text, info) || info.kind != Platform::EntryKind::Folder ||
            !visited.insert({info.device, info.inode}).second)
        {
            candidate->releaseRef();
            continue;
        }
        folder = candidate;
        iterator = new FNFileIterator(folder, false);
        return true;
    }
    return false;
}
