/*
 * Presents a disk folder as a medium and as a container that can be walked. A folder medium owns a
 * path and builds its attribute set on demand; its iterator reads the listing and turns each
 * accepted entry into a nested folder medium or a file medium. The factory and the UI handler are
 * small adapters that recognise folder paths and folder media for the registry. Objects are held
 * by hand-kept reference counts, so each stored pointer is either taken over from the caller or
 * given a reference of its own, and the destructors give back exactly those.
 */
#include "media/browser/foldermedium.h"

#include "media/scanner/filescanner.h"
#include "media/scanner/filesystemcache.h"
#include "media/scanner/scanstates.h"

#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "base/files/ffilesystem.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"

#include <cstring>
#include <string>

namespace WzMedia
{

QUIVRA_DEFINE_IID(IMediaIterator, "7A41C2E95B0D4F3C8E16A2D47B9C0E51");
QUIVRA_DEFINE_IID(IMediaContainer, "E2B6497D13A84C0F9D5E6B21C8A7F043");

namespace
{

// Taking the face as a typed pointer matters: with several bases each interface can sit at its own
// address, so the conversion has to happen at the call, before the pointer becomes a void pointer.
// The reference added belongs to the caller, and on failure `obj` is not written.
template <class Interface>
tresult answerFolderInterface(Interface* face, const Veltraxon::TUID iid, void** obj)
{
    if (!obj || !Veltraxon::iidEqual(iid, Interface::iid)) return Veltraxon::kNoInterface;
    face->addRef();
    *obj = face;
    return Veltraxon::kResultOk;
}

// False covers three cases alike: a null path or one of another class, a failed conversion, and an
// empty text. The iterator can therefore skip an entry on a single test.
bool folderNativeText(FPath* path, std::string& text)
{
    auto* native = dynamic_cast<FNPath*>(path);
    return native && native->toNative(text) && !text.empty();
}

} // namespace

// ----- FolderMedium -----

FolderMedium::FolderMedium(FPath* path) : path(path) {}

// A copy made before getInfo ran shares no set, since there is none yet; each medium then builds
// its own. The references added here balance the two releases in the destructor.
FolderMedium::FolderMedium(const FolderMedium& other)
    : IMedium(), IMediaContainer(), CmObject(other), path(other.path), attributes(other.attributes)
{
    if (path) path->retain();
    if (attributes) attributes->addRef();
}

FolderMedium::~FolderMedium()
{
    if (attributes) attributes->release();
    if (path) path->releaseRef();
}

tresult FolderMedium::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (answerFolderInterface<IMedium>(this, iid, obj) == Veltraxon::kResultOk) return Veltraxon::kResultOk;
    if (answerFolderInterface<IMediaContainer>(this, iid, obj) == Veltraxon::kResultOk)
        return Veltraxon::kResultOk;
    return CmObject::queryInterface(iid, obj);
}

// The set is returned without a reference for the caller, and it stays the medium's. Without a
// path it holds only the media type.
IAttributes* FolderMedium::getInfo()
{
    if (attributes) return attributes;
    attributes = new PAttributes;
    attributes->setAttribute("MediaType", Variant("Folder"), kWriteProtected);
    if (!path) return attributes;
    // The set gets a clone of the path, so the path object it holds is separate from the medium's.
    auto* copy = static_cast<FPath*>(path->clone());
    // The set takes over this reference.
    attributes->setAttribute("FilePath", Variant(static_cast<Veltraxon::FUnknown*>(copy)),
                             kWriteProtected | kFileAttribute);
    const FString& own = path->getName();
    // A named folder gets a writable name: a folder called Drums yields "FileName" Drums without
    // the write protection used for a volume's name below.
    if (!own.isEmpty())
    {
        attributes->setAttribute("FileName", Variant(own.text16()), kFileAttribute);
        return attributes;
    }
    // A volume's root has no name of its own: the volume's stands for it,
    // and renaming it would rename nothing on the disk.
    Veltraxon::String volume;
    FNFileSystem* files = FNFileSystem::instance();
    if (files && files->getVolumeName(path, volume) && !volume.isEmpty())
    {
        // The name is brought into wide form first, because the attribute is built from its 16-bit
        // text.
        volume.toWideString();
        attributes->setAttribute("FileName", Variant(volume.text16()), kWriteProtected | kFileAttribute);
    }
    return attributes;
}

bool FolderMedium::isAvailable()
{
    FNFileSystem* files = FNFileSystem::instance();
    return path && files && files->exists(path);
}

IMediaIterator* FolderMedium::newIterator()
{
    // The path is only lent: the iterator adds its own reference, so it may outlive this medium.
    return new FolderMediumIterator(path);
}

// ----- FolderMediumIterator -----

FolderMediumIterator::FolderMediumIterator(FPath* folder, FileSystemCache* cache) : folder(folder), cache(cache)
{
    // Without a folder all pointers stay null and next() ends at once.
    if (!folder) return;
    folder->retain();
    if (FNFileSystem* fileSystem = FNFileSystem::instance()) files = fileSystem->newIterator(folder, true);
}

// Both iterators draw from one listing, so an entry read by one is no longer delivered to the
// other. The last path is cloned because each iterator releases its own when it moves on.
FolderMediumIterator::FolderMediumIterator(const FolderMediumIterator& other)
    : IMediaIterator(), CmObject(other), files(other.files), folder(other.folder),
      current(other.current ? static_cast<FPath*>(other.current->clone()) : nullptr), cache(other.cache)
{
    if (files) files->retain();
    if (folder) folder->retain();
}

FolderMediumIterator::~FolderMediumIterator()
{
    if (files) files->releaseRef();
    if (current) current->releaseRef();
    if (folder) folder->releaseRef();
}

tresult FolderMediumIterator::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (answerFolderInterface<IMediaIterator>(this, iid, obj) == Veltraxon::kResultOk) return Veltraxon::kResultOk;
    return CmObject::queryInterface(iid, obj);
}

IMedium* FolderMediumIterator::next()
{
    // The cache is looked up on each call and not remembered, so the iterator holds no stale
    // pointer to the process's cache between steps.
    FileSystemCache* source = cache ? cache : FileSystemCache::getInstance();
    FNFileSystem* fileSystem = FNFileSystem::instance();
    if (!source || !fileSystem || !folder) return nullptr;
    // Second chance for a listing that could not be made when the iterator was constructed.
    if (!files) files = fileSystem->newIterator(folder, true);
    if (!files) return nullptr;

    ScanStates& states = source->getScanStates();
    // Inside a folder the scan leaves out every sub-folder reads as
    // excluded: only a folder excluded on its own is skipped there.
    std::string folderText;
    // The mask leaves only the state proper, without other bits. When this folder is itself
    // excluded, a sub-folder that reads as excluded passes the second state test below and only
    // accept() can still drop it; in any other folder it is skipped.
    const bool folderExcluded = folderNativeText(folder, folderText) &&
                                (states.getState(folderText) & kScanStateMask) == kScanExcluded;
    while (FPath* entry = files->next())
    {
        // The former path is replaced even when the new entry is then skipped, so on return
        // currentPath() belongs to the medium just delivered.
        if (current) current->releaseRef();
        current = static_cast<FPath*>(entry->clone());
        std::string text;
        if (!folderNativeText(current, text)) continue;
        if (current->isFolder())
        {
            if (!states.accept(text)) continue;
            if (!folderExcluded && (states.getState(text) & kScanStateMask) == kScanExcluded) continue;
            // The medium takes over the path it is given, hence a second clone; `current` remains
            // the iterator's.
            return new FolderMedium(static_cast<FPath*>(current->clone()));
        }
        if (fileSystem->isHidden(current)) continue;
        // A file no medium factory takes (no media type) is no medium here.
        if (IMedium* medium = createMedium(*static_cast<FNPath*>(current), true)) return medium;
    }
    // Cleared as well as released, so that the destructor does not release it again and
    // currentPath() answers null at the end.
    if (current) current->releaseRef();
    current = nullptr;
    return nullptr;
}

// ----- FolderMediumFactory -----

tresult FolderMediumFactory::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (answerFolderInterface<IMediumFactory>(this, iid, obj) == Veltraxon::kResultOk) return Veltraxon::kResultOk;
    return CmObject::queryInterface(iid, obj);
}

IMedium* FolderMediumFactory::createMedium(Veltraxon::FUnknown* object)
{
    auto* path = dynamic_cast<FNPath*>(CmObject::castFromUnknown(object, "FNPath"));
    if (!path || !path->isFolder()) return nullptr;
    // The medium takes over the copy's first reference, and the caller's path is left untouched.
    return new FolderMedium(new FNPath(*path));
}

// ----- FolderMediumUIHandler -----

tresult FolderMediumUIHandler::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (answerFolderInterface<IMediaUIHandler>(this, iid, obj) == Veltraxon::kResultOk) return Veltraxon::kResultOk;
    return CmObject::queryInterface(iid, obj);
}

bool FolderMediumUIHandler::canHandle(Veltraxon::FUnknown* medium)
{
    // The name is the class identity declared for the folder medium; the cast then confirms the
    // type, and null means it is something else.
    return dynamic_cast<FolderMedium*>(CmObject::castFromUnknown(medium, "WzMedia::FolderMedium")) != nullptr;
}

tresult FolderMediumUIHandler::handleCommand(PMediaSelection* selection, const char* category, const char* name,
                                             bool /*checkOnly*/)
{
    // Nothing is opened here: the result only tells whether the command applies, so a check and a
    // real command get the same answer.
    if (!category || !name || std::strcmp(category, "Navigate") != 0 || std::strcmp(name, "Inside") != 0) return 1;
    CmObject* first = selection ? selection->getItemObject(0) : nullptr;
    void* found = nullptr;
    if (!first || first->queryInterface(IMedium::iid, &found) != Veltraxon::kResultOk || !found) return 1;
    auto* medium = static_cast<IMedium*>(found);
    IMedium* file = resolveMedium(medium);
    const bool folder = file && dynamic_cast<FolderMedium*>(file) != nullptr;
    // Balances the reference from queryInterface. The folder test is finished before this, because
    // `file` was obtained through the medium.
    medium->release();
    return folder ? 0 : 1;
}

// ----- Registration -----

bool registerFolderMedium()
{
    static bool registered = false;
    // Both the start-up initialiser and a direct call may come here; the flag keeps the second
    // from adding a second factory and handler.
    if (registered) return true;
    registered = true;
    auto* factory = new FolderMediumFactory;
    PMediaRegistry::instance().addMediumFactory(factory);
    // The creation reference is given up once the factory is added; from then on its life is in
    // the registry's hands. The handler below is treated the same way.
    factory->release();
    auto* handler = new FolderMediumUIHandler;
    PMediaRegistry::instance().addMediaUIHandler(handler);
    handler->release();
    addMediumToPathFilter("WzMedia::FolderMedium");
    return true;
}

namespace
{
FInitializer folderMediumInitializer(&registerFolderMedium, "FolderMedium");
} // namespace

} // namespace WzMedia
