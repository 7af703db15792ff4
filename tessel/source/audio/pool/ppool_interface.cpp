// The pool as plug-ins reach it: media by type and file, folders by entry ID,
// the trash, the record folder and the Audio folder on disk, answered in
// result codes.

#include "audio/pool/ppool.h"

#include "audio/events/imedium.h"
#include "audio/events/pmediadescriptor.h"
#include "base/actions/gactionprocessor.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeinformer.h"
#include "model/commands/mcommand.h"

#include <strings.h>

namespace
{

// A null medium stays null, so callers test only the result. The class name asked for is what
// makes the static cast valid.
PMediaDescriptor* poolFaceMedium(Veltraxon::IMedium* medium)
{
    return medium ? static_cast<PMediaDescriptor*>(CmObject::castFromUnknown(medium, "PMediaDescriptor")) : nullptr;
}

// "audio" and "video" (any case) name their clip classes; anything else, or
// none, every medium.
const char* poolFaceClassOf(const char8* typeName)
{
    if (typeName && strcasecmp(typeName, "audio") == 0) return "PAudioClip";
    if (typeName && strcasecmp(typeName, "video") == 0) return "PVideoClip";
    return "PMediaDescriptor";
}

// An entry with a data object stands for a medium and never counts as a folder, whatever its flags
// say.
bool poolFaceIsFolder(const GTreeEntry* entry)
{
    return entry && !entry->getDataObject() && entry->isFolder();
}

// Compares exactly, case included. The loop stops at the first difference or at the end of a, so
// the last test is true only when both texts end together. A null text equals nothing, not even
// another null.
bool poolFaceSameText(const char16* a, const char16* b)
{
    if (!a || !b) return false;
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

} // namespace

// ID 0 means "no entry", as in getFolderID, and is never looked up. Without a tree the answer is
// null too, so a method that got an entry from here may use owner.mediaTree without testing it.
GTreeEntry* PPool::Face::entryOf(uint32 id) const
{
    GTree* tree = owner.mediaTree;
    return tree && id > 0 ? tree->findEntryById(id) : nullptr;
}

// Maps the type name the same way as getMedium, so the indexes of getMedium run from 0 to this
// count less one, provided both calls get the same type.
int32 PPool::Face::countMedia(const char8* typeName)
{
    return owner.countMedia(poolFaceClassOf(typeName));
}

Veltraxon::IMedium* PPool::Face::getMedium(int32 index, const char8* typeName)
{
    PMediaDescriptor* medium = owner.getMediumAt(index, poolFaceClassOf(typeName));
    return medium ? medium->getMedium() : nullptr;
}

Veltraxon::IMedium* PPool::Face::findMediumByPath(Veltraxon::FUnknown* path)
{
    PMediaDescriptor* medium = owner.findMediumByPath(CmObject::castFromUnknown(path, "FNPath"));
    return medium ? medium->getMedium() : nullptr;
}

tresult PPool::Face::moveMediumToTrash(Veltraxon::IMedium* medium)
{
    PMediaDescriptor* descriptor = poolFaceMedium(medium);
    if (!descriptor) return 2;
    return owner.moveEntryToTrash(descriptor) ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

// An ID that is unknown or belongs to a medium is no error here: the pool is handed a null folder
// instead. moveMediumToFolder refuses such an ID.
tresult PPool::Face::insertMediumIntoFolder(Veltraxon::IMedium* medium, uint32 folderID)
{
    PMediaDescriptor* descriptor = poolFaceMedium(medium);
    if (!descriptor) return 2;
    GTreeEntry* folder = entryOf(folderID);
    if (!poolFaceIsFolder(folder)) folder = nullptr;
    return owner.insertMedium(descriptor, folder) ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

// Only the first viewer of the tree is asked. Having no viewer or an empty selection answers 4
// before the medium is looked at, so even a null medium gives 2 only when something is selected.
tresult PPool::Face::isMediumSelected(Veltraxon::IMedium* medium)
{
    GTreeInformer* informer = owner.mediaTree ? owner.mediaTree->getInformer() : nullptr;
    GTreeViewerBase* viewer = informer && informer->countViewers() > 0 ? informer->getViewer(0) : nullptr;
    if (!viewer) return 4;
    CmLinkedList selected;
    // The list only borrows the selected objects, so its end releases nothing.
    selected.ownership = 0;
    if (!informer->collectSelection(selected, true, viewer) || selected.count() == 0) return 4;
    PMediaDescriptor* descriptor = poolFaceMedium(medium);
    if (!descriptor) return 2;
    return selected.indexOf(descriptor) >= 0 ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

tresult PPool::Face::selectInPoolWindow(Veltraxon::IMedium* medium)
{
    // Showing media needs the pool window, which tells the tree its informer.
    if (!owner.mediaTree || !owner.mediaTree->getInformer()) return 4;
    if (!poolFaceMedium(medium)) return 2;
    return Veltraxon::kResultFalse;
}

tresult PPool::Face::getFolderID(const char8* name, uint32& folderID)
{
    // An unknown name answers 1 with 0, never what the caller left there.
    GTreeEntry* folder = nullptr;
    if (name && strcasecmp(name, "audio") == 0)
        folder = owner.audioFolder;
    else if (name && strcasecmp(name, "video") == 0)
        folder = owner.videoFolder;
    else if (name && strcasecmp(name, "trash") == 0)
        folder = owner.trashFolder;
    // The ID is written on every path. A folder the pool does not have ends like an unknown name,
    // with 0 and kResultFalse.
    folderID = folder ? folder->getId() : 0;
    return folderID != 0 ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

// Searches all levels below the parent, not just its direct entries, and takes the first folder
// the walk meets with exactly this name. The parent itself is not a candidate. When nothing
// matches, folderID keeps the caller's value.
tresult PPool::Face::findFolder(uint32 parentID, const char16* name, uint32& folderID)
{
    GTreeEntry* parent = entryOf(parentID);
    if (!parent) return 2;
    GTreeIterator walk(owner.mediaTree, parent, GTreeIterator::kChildren | GTreeIterator::kDeep);
    while (GTreeEntry* entry = walk.next())
        if (poolFaceIsFolder(entry) && poolFaceSameText(entry->getNameText(), name))
        {
            folderID = entry->getId();
            return Veltraxon::kResultOk;
        }
    return Veltraxon::kResultFalse;
}

// The index counts folders at every depth below the parent, in the order of the walk. An index
// past the last folder answers kResultFalse and leaves folderID alone, so a caller can count up
// from 0 until that happens.
tresult PPool::Face::getFolderAt(uint32 parentID, int32 index, uint32& folderID)
{
    GTreeEntry* parent = entryOf(parentID);
    if (!parent) return 2;
    if (index < 0) return Veltraxon::kResultFalse;
    GTreeIterator walk(owner.mediaTree, parent, GTreeIterator::kChildren | GTreeIterator::kDeep);
    // The index drops only at folders, because the folder test comes first. With a folder, a
    // medium and a folder, index 1 becomes 0 at the first, is untouched by the medium and matches
    // at the last.
    while (GTreeEntry* entry = walk.next())
        if (poolFaceIsFolder(entry) && index-- == 0)
        {
            folderID = entry->getId();
            return Veltraxon::kResultOk;
        }
    return Veltraxon::kResultFalse;
}

tresult PPool::Face::checkFolderID(uint32 folderID)
{
    return entryOf(folderID) ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

const char16* PPool::Face::getFolderName(uint32 folderID)
{
    GTreeEntry* entry = entryOf(folderID);
    return entry ? owner.mediaTree->getEntryText(entry) : nullptr;
}

tresult PPool::Face::setFolderName(uint32 folderID, const char16* name)
{
    GTreeEntry* entry = entryOf(folderID);
    if (!entry) return 2;
    // Media entries are refused, so this cannot rename a medium. The tree is marked modified and
    // its viewers told only after the new name was accepted.
    if (!poolFaceIsFolder(entry) || !entry->setName(name)) return Veltraxon::kResultFalse;
    owner.mediaTree->setModified(true);
    owner.mediaTree->changed(1);
    return Veltraxon::kResultOk;
}

tresult PPool::Face::createFolder(uint32 parentID, const char16* name, uint32* folderID)
{
    GTreeEntry* parent = entryOf(parentID);
    if (!parent) return 2;
    // A medium holds no folders.
    if (!poolFaceIsFolder(parent)) return Veltraxon::kResultFalse;
    // The count of direct entries is used as the position, so the folder goes last: below a parent
    // with three entries it gets position 3.
    GTreeEntry* folder = owner.mediaTree->addEntry(parent, name, parent->countSubEntries(false));
    if (!folder) return Veltraxon::kResultFalse;
    // The folder flag is what poolFaceIsFolder looks for. Without it the new entry could not take
    // subfolders or be found by name.
    folder->setFlags(kEntryFolder, true);
    if (folderID) *folderID = folder->getId();
    owner.mediaTree->changed(1);
    return Veltraxon::kResultOk;
}

tresult PPool::Face::setFolderExpanded(uint32 folderID, bool expanded)
{
    GTreeEntry* entry = entryOf(folderID);
    if (!entry) return 2;
    // Acts only on a real change, so setting the state an entry already has causes no notice.
    if (entry->hasFlags(kEntryExpanded) != expanded)
    {
        owner.mediaTree->setOpen(entry, expanded);
        owner.mediaTree->deferChanged(1);
    }
    return Veltraxon::kResultOk;
}

tresult PPool::Face::copyAudioFolderPath(Veltraxon::IPath2* path)
{
    auto* native = path ? static_cast<FNPath*>(CmObject::castFromUnknown(path, "FNPath")) : nullptr;
    if (!native) return 2;
    // The path comes with a reference that has to be released on both ways out, also when it is
    // not a native path and the answer is 4.
    FPath* audio = owner.getAudioFolderPath();
    auto* folder = dynamic_cast<FNPath*>(audio);
    if (!folder)
    {
        if (audio) audio->releaseRef();
        return 4;
    }
    *native = *folder;
    audio->releaseRef();
    return Veltraxon::kResultOk;
}

tresult PPool::Face::setAudioSuspended(bool suspended)
{
    if (suspended)
        suspendAudio(false);
    else
        resumeAudio();
    return Veltraxon::kResultOk;
}

tresult PPool::Face::isInTrash(Veltraxon::IMedium* medium)
{
    PMediaDescriptor* descriptor = poolFaceMedium(medium);
    if (!descriptor) return 2;
    return owner.isMediumInTrash(descriptor) ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

tresult PPool::Face::removeMedium(Veltraxon::IMedium* medium)
{
    PMediaDescriptor* descriptor = poolFaceMedium(medium);
    if (!descriptor) return 2;
    // A medium whose file stayed (another medium uses it, or it could not be
    // deleted) is still in the pool: the caller must not think it went.
    descriptor->retain();
    CmLinkedList media;
    media.ownership = 0;
    media.append(descriptor);
    owner.discardMedia(MCommand::getGlobalHistory(), media, true, true);
    const bool stayed = owner.findMediumEntry(descriptor) != nullptr;
    descriptor->releaseRef();
    return stayed ? Veltraxon::kResultFalse : Veltraxon::kResultOk;
}

tresult PPool::Face::getMediumFolderID(Veltraxon::IMedium* medium, uint32* folderID)
{
    PMediaDescriptor* descriptor = poolFaceMedium(medium);
    if (!descriptor || !folderID) return 2;
    GTreeEntry* folder = owner.getMediumFolder(descriptor);
    if (!folder) return Veltraxon::kResultFalse;
    *folderID = folder->getId();
    return Veltraxon::kResultOk;
}

// A medium that is not in this pool's tree answers 2, like an unknown folder ID. A medium already
// in the folder answers kResultOk without moving or notifying.
tresult PPool::Face::moveMediumToFolder(Veltraxon::IMedium* medium, uint32 folderID)
{
    PMediaDescriptor* descriptor = poolFaceMedium(medium);
    GTreeEntry* entry = descriptor ? owner.findMediumEntry(descriptor) : nullptr;
    GTreeEntry* folder = entryOf(folderID);
    if (!entry || !folder) return 2;
    if (entry->getParentEntry() == folder) return Veltraxon::kResultOk;
    if (!poolFaceIsFolder(folder) || !owner.mediaTree->moveEntry(entry, folder)) return Veltraxon::kResultFalse;
    owner.mediaTree->deferChanged(1);
    return Veltraxon::kResultOk;
}

// ---------------------------------------------------------------------------

PMediaDescriptor* PPool::findMediumByPath(const CmObject* path) const
{
    auto* native = dynamic_cast<const FNPath*>(path);
    if (!native) return nullptr;
    for (PMediaDescriptor* medium : getMedia())
        if (FPath* own = medium->getPath(0); own && own->isEqual(native)) return medium;
    return nullptr;
}
