/*
 * Keeps a project's media as entries of a tree with fixed Audio and Trash folders, and searches,
 * edits, stores and restores that tree. A medium enters through insertMedium, which gives the tree
 * a reference and points the medium at the pool; removeFromTree and releaseTree undo that link.
 * The folder pointers lead into the tree without references of their own, so they are valid only
 * as long as the tree is and are reset with it. Both readers release the old tree first and then
 * pass the stored one to adoptTree. Commands of the category Media arrive in
 * interpretMediaCommand, which either answers for their availability or runs them.
 */
#include "audio/pool/ppool.h"

#include "audio/events/paudioclip.h"
#include "audio/events/pmediadescriptor.h"
#include "audio/pool/puserattributes.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "gui/dialogs/ualert.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeinformer.h"
#include "gui/files/fnpathmapper.h"
#include "gui/windows/udesktop.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmcontainer.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/files/fpath.h"
#include "base/streams/fstream.h"
#include "base/strings/fstring.h"
#include "platform/text/charclass.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <string>
#include <typeinfo>
#include <unordered_map>

#include <atomic>

QUIVRA_DEFINE_IID(Veltraxon::IMediaPool, "5E2B7D9F1A3C4E6F8B0D2F4A6C8E0B97");
QUIVRA_DEFINE_IID(Veltraxon::IMediaPool2, "7A1C3E5F9B2D4F6A8C0E2A4C6E8A0C99");

CM_IMPLEMENT_CLASS(PPool, MProjectPool, 3);

namespace
{

const UTranslatedString strPoolMedia("Media");
const UTranslatedString strPoolAudio("Audio");
const UTranslatedString strPoolTrash("Trash");
const UTranslatedString strPoolNoAudioDirectory("Could not create audio directory!");
const UTranslatedString strPoolEraseWarning("Warning! Continuing will erase files!");
const UTranslatedString strPoolErase("Erase");
const UTranslatedString strPoolCancel("Cancel");

MProjectPool* makePool(MRoot* root)
{
    return new PPool(root);
}

// Installed as the class registers, so that every program holding the pool
// (the tests' too, which never run the start-up) makes pools for new roots;
// the start-up's "PPool" initializer only confirms it.
const bool gMakerInstalled = (MProjectPool::setMaker(&makePool), true);

bool poolStart()
{
    // A maker that is already installed is left alone, so another one set in the meantime survives
    // the start-up.
    if (!gMakerInstalled || !MProjectPool::getMaker()) MProjectPool::setMaker(&makePool);
    return true;
}

// Defined after gMakerInstalled, so it is also constructed after it.
FInitializer gPoolStart(&poolStart, "PPool");

// Milliseconds of the clock, never twice the same and never 0 in one
// process, so that two pools made at once still tell themselves apart.
uint32 poolMakeUniqueNumber()
{
    static std::atomic<uint32> last{0};
    const auto now = static_cast<uint32>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    uint32 previous = last.load();
    uint32 next = 0;
    // If another thread changed last in between, the exchange fails and loads the new value into
    // previous, and the number is worked out again from that.
    do
    {
        // With last at 5000 and the clock also at 5000 the result is 5001, and a further call in
        // the same millisecond gives 5002.
        next = now > previous ? now : previous + 1;
        // 0xFFFFFFFF + 1 wraps to 0, which getPoolID reads as "no number yet".
        if (next == 0) next = 1;
    } while (!last.compare_exchange_weak(previous, next));
    return next;
}

// The folder entries of a tree that accept media: a folder flag or children.
bool poolIsFolder(const GTreeEntry* entry)
{
    // The data object rules an entry out first: one that carries a medium is no folder, whatever
    // its flags say.
    return entry && !entry->getDataObject() && entry->isFolder();
}

PMediaDescriptor* poolMediumOf(const GTreeEntry* entry)
{
    // Folder entries have no data object and the cast of null is null, so walks over the tree can
    // skip them with one test.
    return entry ? dynamic_cast<PMediaDescriptor*>(entry->getDataObject()) : nullptr;
}

// The entries below `from` copied into `to` of the other tree, sharing each
// data object (with a reference of the copy's); `map` learns which copy
// stands for which original.
void poolCopyEntries(GTree& tree, const GTreeEntry& from, GTreeEntry& to,
                     std::unordered_map<const GTreeEntry*, GTreeEntry*>& map)
{
    for (GTreeEntry* sub = from.firstSubEntry(); sub; sub = sub->nextSibling())
    {
        CmObject* data = sub->getDataObject();
        if (data) data->retain();
        // Inserted behind the entries already copied, which keeps the order of the original.
        GTreeEntry* copy = tree.addEntry(&to, data, sub->getNameText(), to.countSubEntries(false));
        if (!copy)
        {
            if (data) data->releaseRef();
            // The branch below a failed entry is left out as well, since it would have no parent
            // in the copy.
            continue;
        }
        // The original's marks, but not whether it owns or observes its
        // object: the copy did its own retain and addDependent, which its
        // destructor must undo (a copy that forgot it still observed would
        // be told of the object after it is gone).
        constexpr uint16 kOwnState = GTreeEntry::kOwnsData | GTreeEntry::kObservesData;
        const uint16 own = copy->getFlags() & kOwnState;
        copy->setFlags(0xFFFF, false);
        // If the original is movable and observes its object while the copy owns it, the copy ends
        // up movable and owning, not observing.
        copy->setFlags(static_cast<uint16>((sub->getFlags() & ~kOwnState) | own), true);
        map[sub] = copy;
        poolCopyEntries(tree, *sub, *copy, map);
    }
}

} // namespace

PPool* PPool::of(const MRoot* root)
{
    // Null also for a root whose pool is of another class.
    return root ? dynamic_cast<PPool*>(root->getPool()) : nullptr;
}

PPool::PPool(MRoot* root) : root(root)
{
    buildTree();
    // A pool without a root takes no user attributes from the defaults.
    if (!root) return;
    FDefaultPool* defaults = FDefaultPool::instance();
    CmObject* stored =
        defaults ? defaults->getObject(kUserAttributesGroup, kUserAttributesKey, "PUserAttributes") : nullptr;
    // Cloned, so that edits in this pool do not reach the stored defaults.
    if (stored && stored->isA("PUserAttributes")) userAttributes = static_cast<PUserAttributes*>(stored->clone());
}

PPool::PPool(FPath* workingDirectory) : root(nullptr)
{
    buildTree();
    // With no root to fall back on, this is the only folder getFolder can return. The pool adds
    // its own reference, and the caller keeps the one it has.
    setFolder(workingDirectory);
}

// The copy gets entries of its own but shares the media, the folder and the document path by
// reference; only the user attributes are cloned. The missing and relinked files, the path mappers
// and the conversions are not carried over.
PPool::PPool(const PPool& other) : MProjectPool(other), root(other.root)
{
    if (other.mediaTree)
    {
        GTreeEntry* top = other.mediaTree->getRootEntry();
        mediaTree = new GTree(top ? top->getNameText() : strPoolMedia.getText(), nullptr,
                              other.mediaTree->getFlags() & ~GTree::kModified);
        std::unordered_map<const GTreeEntry*, GTreeEntry*> map;
        if (top) poolCopyEntries(*mediaTree, *top, *mediaTree->getRootEntry(), map);
        // Translates a folder pointer of the other tree into its copy. Null and entries that were
        // not copied are absent from the map and give null, so no pointer into the other tree can
        // slip through.
        auto mapped = [&map](const GTreeEntry* entry) -> GTreeEntry*
        {
            auto found = map.find(entry);
            return found == map.end() ? nullptr : found->second;
        };
        audioFolder = mapped(other.audioFolder);
        trashFolder = mapped(other.trashFolder);
        videoFolder = mapped(other.videoFolder);
        recordFolder = mapped(other.recordFolder);
        // Set last, because adding entries may mark the new tree as changed.
        mediaTree->setModified(other.mediaTree->isModified());
    }
    // A number not drawn yet stays 0, and each pool then draws its own at first use.
    poolID = other.poolID;
    if (other.userAttributes) userAttributes = static_cast<PUserAttributes*>(other.userAttributes->clone());
    setFolder(other.folder);
    setProjectPath(other.projectPath);
}

PPool::~PPool()
{
    // Goes first, so that the media are let go while the rest of the pool is still whole.
    releaseTree();
    if (folder) folder->releaseRef();
    if (projectPath) projectPath->releaseRef();
    if (userAttributes) userAttributes->releaseRef();
    for (FPath* path : missing)
        path->releaseRef();
    for (FPath* path : relinked)
        path->releaseRef();
    for (FNPathMapper* mapper : pathMappers)
        mapper->releaseRef();
    for (RateConversion& conversion : conversions)
        for (CmObject* clip : conversion.clips)
            clip->releaseRef();
}

void PPool::buildTree()
{
    mediaTree = new GTree(strPoolMedia.getText(), nullptr, GTree::kTakeData | GTree::kSortEntries);
    GTreeEntry* top = mediaTree->getRootEntry();
    // The places 0 and 1 matter: adoptTree finds the two folders again by place, as their names
    // change with the language.
    audioFolder = mediaTree->addEntry(top, strPoolAudio.getText(), 0);
    trashFolder = mediaTree->addEntry(top, strPoolTrash.getText(), 1);
    if (audioFolder) audioFolder->setFlags(kEntryMovable, false);
    if (trashFolder) trashFolder->setFlags(kEntryMovable, false);
    // Adding the fixed folders is no change to be saved.
    mediaTree->setModified(false);
}

void PPool::releaseTree()
{
    if (mediaTree)
    {
        // A medium that outlives the pool (held by an event or an undo step)
        // must not point at it.
        GTreeIterator walk(mediaTree, GTreeIterator::kChildren | GTreeIterator::kDeep);
        // Only the media's link back is cut here; their references go with the tree below.
        while (GTreeEntry* entry = walk.next())
            if (PMediaDescriptor* medium = poolMediumOf(entry)) letGo(medium);
        mediaTree->releaseRef();
    }
    mediaTree = nullptr;
    // These hold no references and would point at freed entries.
    audioFolder = videoFolder = recordFolder = trashFolder = nullptr;
    if (actionProcessor) actionProcessor->releaseRef();
    actionProcessor = nullptr;
}

// Takes over the caller's reference to the tree. It fails only on null: a tree without a root is
// replaced by a fresh one and still counts as success. The previous tree must be released
// beforehand, since mediaTree is simply overwritten.
bool PPool::adoptTree(GTree* tree)
{
    if (!tree) return false;
    mediaTree = tree;
    // The entries the pool adds take the reference it hands them, whatever
    // ownership the stored flags name: without it a medium added and
    // removed again would never be freed, with a second one neither.
    mediaTree->setFlags(GTree::kRetainData, false);
    mediaTree->setFlags(GTree::kTakeData, true);
    GTreeEntry* top = mediaTree->getRootEntry();
    if (!top)
    {
        // A tree without root holds nothing: the pool starts afresh.
        mediaTree->releaseRef();
        // Comes after the release, because buildTree overwrites mediaTree.
        buildTree();
        return true;
    }
    // Stored names are in the language of the saving session, so the root and the two folders are
    // named anew.
    top->setName(strPoolMedia.getText());
    // A first child that is a medium (a damaged file) is no folder to fill.
    audioFolder = top->subEntryAt(0);
    if (audioFolder && !poolIsFolder(audioFolder)) audioFolder = nullptr;
    if (audioFolder) audioFolder->setName(strPoolAudio.getText());
    trashFolder = top->subEntryAt(1);
    if (trashFolder && !poolIsFolder(trashFolder)) trashFolder = nullptr;
    // A missing trash folder is added at place 1, or at 0 when the root has no entries:
    // std::min(1, 0) is 0. A missing audio folder is not made up for, so audioFolder may stay null
    // and its users test for that.
    if (trashFolder)
        trashFolder->setName(strPoolTrash.getText());
    else if ((trashFolder = mediaTree->addEntry(top, strPoolTrash.getText(), std::min(1, top->countSubEntries(false)))))
        trashFolder->setFlags(kEntryMovable, false);
    // The media read with the tree belong to this pool.
    GTreeIterator walk(mediaTree, GTreeIterator::kChildren | GTreeIterator::kDeep);
    // A medium that already names a pool keeps it.
    while (GTreeEntry* entry = walk.next())
        if (PMediaDescriptor* medium = poolMediumOf(entry); medium && !medium->getPool()) medium->setPool(this);
    return true;
}

// Accepts a stored entry only if it is a folder somewhere below this tree's audio folder.
// Everything else, the audio folder itself included, leaves recordFolder null, which
// defaultFolderFor reads as "use the audio folder". It must run after adoptTree, which sets the
// audio folder it checks against.
void PPool::takeRecordFolder(CmObject* entry)
{
    auto* folderEntry = dynamic_cast<GTreeEntry*>(entry);
    recordFolder = nullptr;
    if (!folderEntry || !mediaTree || folderEntry == audioFolder || !audioFolder) return;
    if (poolIsFolder(folderEntry) && audioFolder->containsEntry(folderEntry, true)) recordFolder = folderEntry;
}

void PPool::setDocumentPath(FPath* path)
{
    if (path == projectPath) return;
    // Retained before the old path is released, in case the old one was all that kept the new one
    // alive.
    if (path) path->retain();
    if (projectPath) projectPath->releaseRef();
    projectPath = path;
}

void PPool::setWorkingDirectory(FPath* path)
{
    if (root) root->setWorkingDirectory(dynamic_cast<FNPath*>(path));
    setFolder(path);
}

void PPool::convertSampleRate(const CmContainer& clips, double rate)
{
    RateConversion conversion;
    conversion.rate = rate;
    for (int32 i = 0; i < clips.count(); ++i)
        if (CmObject* clip = clips.at(i))
        {
            // The conversion record outlives this call and the caller's container; the destructor
            // gives the reference back.
            clip->retain();
            conversion.clips.push_back(clip);
        }
    conversions.push_back(std::move(conversion));
    conformFiles(&clips, false, true);
}

// Cuts the link only while it leads here: a member that has since joined another pool keeps that
// one.
void PPool::letGo(CmObject* item)
{
    if (auto* member = dynamic_cast<IPoolMember*>(item); member && member->getPool() == this)
        member->setPool(nullptr);
}

tresult PPool::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    // Either version answers the one face.
    if (Veltraxon::iidEqual(iid, Veltraxon::IMediaPool2::iid) || Veltraxon::iidEqual(iid, Veltraxon::IMediaPool::iid))
    {
        // The face is a member of the pool, so the reference counted is the pool's own: whoever
        // holds the interface keeps the pool alive.
        addRef();
        *obj = static_cast<Veltraxon::IMediaPool2*>(&face);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

void PPool::didChange(int32 /*code*/)
{
    changeFlags = 0;
}

void PPool::update(CmObject* sender, int32 code)
{
    // Without an informer the message goes no further.
    if (GTreeInformer* informer = mediaTree ? mediaTree->getInformer() : nullptr) informer->update(sender, code);
}

uint32 PPool::getPoolID()
{
    // Drawn at the first request and kept from then on; 0 stands for "not drawn" and is never
    // handed out.
    if (poolID == 0) poolID = poolMakeUniqueNumber();
    return poolID;
}

bool PPool::isModified() const
{
    return mediaTree && mediaTree->isModified();
}

void PPool::setModified()
{
    if (mediaTree) mediaTree->setModified(true);
}

void PPool::clearModified()
{
    if (mediaTree) mediaTree->setModified(false);
}

// ---------------------------------------------------------------------------
// The folder tree

GTreeEntry* PPool::findMediumEntry(const CmObject* medium) const
{
    // Null is answered here, so that it is not compared with folder entries, which carry no object
    // either.
    return mediaTree && medium ? mediaTree->findEntryByObject(medium) : nullptr;
}

bool PPool::containsMedium(const CmObject* object) const
{
    return findMediumEntry(object) != nullptr;
}

// A null class name counts every medium, and media in the trash are included;
// interpretMediaCommand subtracts those itself.
int32 PPool::countMedia(const char* className) const
{
    int32 count = 0;
    if (!mediaTree) return 0;
    GTreeIterator walk(mediaTree, GTreeIterator::kChildren | GTreeIterator::kDeep | GTreeIterator::kObjectsOnly);
    while (GTreeEntry* entry = walk.next())
        if (PMediaDescriptor* medium = poolMediumOf(entry); medium && (!className || medium->isA(className)))
            ++count;
    return count;
}

// The list is a snapshot in the order of the tree, so a caller may change the tree while going
// through it. The pointers carry no references: a medium that may be removed on the way must be
// retained first.
std::vector<PMediaDescriptor*> PPool::getMedia(const char* className) const
{
    std::vector<PMediaDescriptor*> media;
    if (!mediaTree) return media;
    GTreeIterator walk(mediaTree, GTreeIterator::kChildren | GTreeIterator::kDeep | GTreeIterator::kObjectsOnly);
    while (GTreeEntry* entry = walk.next())
        if (PMediaDescriptor* medium = poolMediumOf(entry); medium && (!className || medium->isA(className)))
            media.push_back(medium);
    return media;
}

// True once the container has accepted at least one medium; one it refuses does not count.
bool PPool::collectMusicalMedia(CmContainer& container) const
{
    bool any = false;
    if (!mediaTree) return false;
    GTreeIterator walk(mediaTree, GTreeIterator::kChildren | GTreeIterator::kDeep | GTreeIterator::kObjectsOnly);
    while (GTreeEntry* entry = walk.next())
        if (PMediaDescriptor* medium = poolMediumOf(entry);
            medium && medium->getDomain().getType() == TTimeDomain::kMusical && container.add(medium))
            any = true;
    return any;
}

// Being recorded outweighs the class: a recorded PAudioClip goes to the record folder if one is
// set, otherwise to the audio folder. Null means no folder fits, and insertMedium then uses the
// root entry.
GTreeEntry* PPool::defaultFolderFor(PMediaDescriptor* medium) const
{
    const bool recorded = medium->isRecorded() || (medium->getMediaFlags() & PMediaDescriptor::kMediaRecorded);
    if (recorded) return recordFolder ? recordFolder : audioFolder;
    if (medium->isA("PAudioClip")) return audioFolder;
    if (medium->isA("PVideoClip")) return videoFolder;
    return nullptr;
}

PMediaDescriptor* PPool::insertMedium(PMediaDescriptor* medium, GTreeEntry* folderEntry, int32 index)
{
    if (!medium || !mediaTree) return nullptr;
    // A medium already in the tree stays where it is, and folderEntry and index are ignored, so
    // inserting twice makes no second entry.
    if (containsMedium(medium))
    {
        if (!medium->getPool()) medium->setPool(this);
        return medium;
    }
    // The root comes with the events that place the medium (attachMedium
    // gives it at import): a clip being recorded that got it now would be
    // measured in the project's time before its first frames are written.
    if (!medium->getPool()) medium->setPool(this);
    GTreeEntry* target = folderEntry ? folderEntry : defaultFolderFor(medium);
    // A folder of another tree, such as that of a copied pool, is no valid target here and is
    // replaced by the root entry.
    if (!target || target->getTree() != mediaTree) target = mediaTree->getRootEntry();
    if (!target) return nullptr;
    // The entry takes over this reference.
    medium->retain();
    // With three entries, an index of -1 or 7 appends at 3, while 1 inserts at 1.
    const int32 last = target->countSubEntries(false);
    GTreeEntry* entry =
        mediaTree->addEntry(target, medium, medium->getName().text16(), index < 0 || index > last ? last : index);
    if (!entry)
    {
        medium->releaseRef();
        return nullptr;
    }
    entry->setFlags(kEntryFolder, false);
    // The folder is opened only when the pool chose it itself and an informer is there to be told.
    if (!folderEntry && mediaTree->getInformer()) mediaTree->setOpen(target, true);
    mediaTree->deferChanged(1);
    return medium;
}

// Links a medium to root and pool and has a history number assigned, without placing it in the
// tree. Unlike insertMedium it replaces a pool the medium already names.
PMediaDescriptor* PPool::attachMedium(PMediaDescriptor* medium)
{
    if (!medium) return nullptr;
    if (root) medium->setRoot(root);
    medium->setPool(this);
    assignHistoryNumber(medium);
    return medium;
}

// Moves a medium from wherever it lies, the trash included, to the folder for its class. Fails
// when the medium has no entry, or when its entry has no parent.
bool PPool::putMediumBack(PMediaDescriptor* medium)
{
    GTreeEntry* entry = findMediumEntry(medium);
    GTreeEntry* from = entry ? entry->getParentEntry() : nullptr;
    if (!entry || !from) return false;
    GTreeEntry* target = nullptr;
    bool known = true;
    // The class name must match exactly; any other class goes to the root entry and the answer is
    // false.
    if (std::strcmp(medium->className(), "PAudioClip") == 0)
        target = (medium->getMediaFlags() & PMediaDescriptor::kMediaRecorded) && recordFolder ? recordFolder
                                                                                                : audioFolder;
    else if (std::strcmp(medium->className(), "PVideoClip") == 0)
        target = videoFolder;
    else
        known = false;
    if (!target) target = mediaTree->getRootEntry();
    if (!target) return false;
    // Already in place: nothing moves and the tree is not marked as changed.
    if (target == from) return known;
    medium->retain();
    // Out of the old folder and in again as the last of the new one.
    entry->retain();
    bool moved = from->removeSubEntry(entry);
    // A successful insert keeps the reference taken on the entry above; only the failure branch
    // gives it back.
    if (moved) moved = mediaTree->insertEntry(target, entry, target->countSubEntries(false));
    if (!moved)
    {
        entry->releaseRef();
        // The entry went with its list: the medium needs a new one.
        if (!containsMedium(medium))
        {
            // The replacement entry takes over this reference, just as in insertMedium; if it
            // cannot be made, the reference is returned at once.
            medium->retain();
            if (!mediaTree->addEntry(target, medium, medium->getName().text16(), target->countSubEntries(false)))
                medium->releaseRef();
        }
    }
    medium->releaseRef();
    if (!known) return false;
    mediaTree->setModified(true);
    mediaTree->deferChanged(1);
    return moved;
}

// Moves the entry only; no file is touched. A medium already in the trash, at any depth, counts as
// success and sends no notice.
bool PPool::moveEntryToTrash(PMediaDescriptor* medium)
{
    GTreeEntry* entry = findMediumEntry(medium);
    if (!entry || !trashFolder) return false;
    if (trashFolder->containsEntry(entry, true)) return true;
    if (!mediaTree->moveEntry(entry, trashFolder)) return false;
    mediaTree->deferChanged(1);
    return true;
}

// Counts the siblings in front of the entry, so the third one gives 2; a medium that is not in the
// tree gives -1.
int32 PPool::getPlaceInFolder(const PMediaDescriptor* medium) const
{
    GTreeEntry* entry = findMediumEntry(medium);
    GTreeEntry* above = entry ? entry->getParentEntry() : nullptr;
    int32 place = 0;
    for (GTreeEntry* each = above ? above->firstSubEntry() : nullptr; each; each = each->nextSibling(), ++place)
        if (each == entry) return place;
    return -1;
}

GTreeEntry* PPool::getMediumFolder(const PMediaDescriptor* medium) const
{
    GTreeEntry* entry = findMediumEntry(medium);
    return entry ? entry->getParentEntry() : nullptr;
}

// Takes the medium out of the tree and cuts its links to root and pool. True also for null and for
// a medium without an entry, where there is nothing to take out.
bool PPool::removeFromTree(PMediaDescriptor* medium)
{
    if (!medium) return true;
    // The tree's reference may be the last one, and the medium is still needed after its entry is
    // gone.
    medium->retain();
    bool removed = false;
    if (GTreeEntry* entry = findMediumEntry(medium))
        if (GTreeEntry* above = entry->getParentEntry()) removed = above->removeSubEntry(entry);
    if (removed)
    {
        // The root first: the medium hears of it while it still knows this
        // pool, so its update cannot take it for a new medium and put it
        // back.
        if (root && medium->getRoot() == root) medium->setRoot(nullptr);
        // Only a link to this pool is cut, in case the medium names another by now.
        if (medium->getPool() == this) medium->setPool(nullptr);
        mediaTree->setModified(true);
        mediaTree->changed(1);
    }
    medium->releaseRef();
    return true;
}

bool PPool::isMediumInTrash(const PMediaDescriptor* medium) const
{
    // The very medium: equal clips (same file and length) may lie elsewhere.
    GTreeEntry* entry = findMediumEntry(medium);
    // Also true for a medium in a subfolder of the trash.
    return entry && trashFolder && trashFolder->containsEntry(entry, true);
}

// Returns 2 for an ID of 0 or one the tree does not know, and 1 for an entry outside the audio
// folder.
tresult PPool::setRecordFolder(uint32 folderID)
{
    GTreeEntry* entry = mediaTree && folderID > 0 ? mediaTree->findEntryById(folderID) : nullptr;
    if (!entry) return 2;
    if (!audioFolder || (entry != audioFolder && !audioFolder->containsEntry(entry, true))) return 1;
    // The audio folder is the default and is kept as null, the same form takeRecordFolder leaves.
    recordFolder = entry == audioFolder ? nullptr : entry;
    changeFlags |= 0x1;
    setModified();
    changed(0);
    return Veltraxon::kResultOk;
}

// Returns a processor the caller must release. Without a root or an action history it is a plain
// one that the pool keeps as well; otherwise it joins a new processor with a filtered view of the
// project's history.
GActionProcessorBase* PPool::createActionProcessor()
{
    auto* own = new GActionProcessor;
    GActionProcessor* base = root ? root->getActionHistory() : nullptr;
    if (!root || !base)
    {
        if (actionProcessor) actionProcessor->releaseRef();
        actionProcessor = own;
        // Two holders: the creation's reference belongs to actionProcessor, this one to the
        // caller.
        own->retain();
        return own;
    }
    auto* combined = new GCombinedActionProcessor;
    combined->addProcessor(own);
    // The new processor is the target, while the history takes part only through the filter for
    // pool actions.
    combined->setTarget(own);
    auto* filtered = new GFilteredActionProcessor(base, createPoolActionIdentifier());
    combined->addProcessor(filtered);
    filtered->releaseRef();
    // The combined processor holds its parts from here on, so the local references are given back.
    // The pool keeps nothing in this case.
    own->releaseRef();
    return combined;
}

namespace
{

PAudioDevice* poolAudioDevice()
{
    PStudio* studio = PStudio::instance();
    return studio ? dynamic_cast<PAudioDevice*>(studio->findDeviceOfClass("PAudioDevice")) : nullptr;
}

// The pool's own count of suspends: only the outermost one decides whether
// the transport stops, and only its resume starts it again.
int32 gPoolSuspends = 0;
// Tells the last resume whether an exclusive section was opened at all.
bool gPoolStoppedTransport = false;

} // namespace

// Must be paired with resumeAudio. Two nested calls with true count 1, 2 and then 1, 0: the
// exclusive section begins at the first suspend and ends at the last resume. If the outermost call
// passes false, a nested true does not stop the transport.
void PPool::suspendAudio(bool stopTransport)
{
    PAudioDevice* device = poolAudioDevice();
    if (gPoolSuspends++ == 0 && stopTransport && device)
    {
        // The device's exclusive section stops a running transport and
        // starts it again when the section ends.
        device->beginExclusive(true);
        gPoolStoppedTransport = true;
    }
    // Done at every level, since each resumeAudio resumes once as well.
    if (device) device->suspendProcessing();
}

void PPool::resumeAudio()
{
    PAudioDevice* device = poolAudioDevice();
    // Undone in reverse: processing resumes before the exclusive section ends.
    if (device) device->resumeProcessing();
    // A resume without its suspend would end a section somebody else holds.
    if (gPoolSuspends <= 0 || --gPoolSuspends != 0) return;
    if (gPoolStoppedTransport && device) device->endExclusive();
    gPoolStoppedTransport = false;
}

// ---------------------------------------------------------------------------
// Stored forms

bool PPool::storeAttributes(FAttributes& list)
{
    // Only the tree, the pool ID and existing user attributes decide on success; the paths and the
    // record folder are written when they are set.
    if (!mediaTree || !list.setObject("Media Tree", mediaTree, 2)) return false;
    if (folder) list.setObject("Working Directory", folder, 2);
    if (projectPath) list.setObject("Document Path", projectPath, 2);
    if (recordFolder) list.setObject("Record Folder", recordFolder, 2);
    // Draws a number if there is none yet, so a stored ID is not 0.
    if (!list.setInt("Pool ID", getPoolID())) return false;
    return !userAttributes || list.setObject("User Attributes", userAttributes, 2);
}

bool PPool::restoreAttributes(FAttributes& list)
{
    releaseTree();
    CmObject* tree = list.getXmlObject("Media Tree", "GTree");
    if (tree)
    {
        // The list keeps its own reference, while adoptTree takes one over, so one is added for
        // it.
        tree->retain();
        adoptTree(static_cast<GTree*>(tree));
    }
    else
    {
        // The form of projects saved before the pool kept its media: an ID,
        // the user attributes, and the media gathered from the events.
        int64 stored = 0;
        if (!list.getInt64("ID", stored)) return false;
        buildTree();
        // Only the low 32 bits of the stored 64 are kept.
        poolID = static_cast<uint32>(stored);
    }
    auto path = [&list](const char8* key) -> FPath*
    {
        CmObject* object = list.getXmlObject(key, "FNPath");
        return object ? static_cast<FPath*>(object) : nullptr;
    };
    setFolder(path("Working Directory"));
    setDocumentPath(path("Document Path"));
    // Has to follow adoptTree: the folder is checked against the audio folder of the tree just
    // taken.
    takeRecordFolder(list.getXmlObject("Record Folder", "GTreeEntry"));
    uint32 storedID = 0;
    // The ID from the older form stands unless this key is there too.
    if (list.getInt("Pool ID", storedID)) poolID = storedID;
    CmObject* attributes = list.getXmlObject("User Attributes", "PUserAttributes");
    // setUserAttributes adds no reference, so the one it keeps is made here.
    if (attributes) attributes->retain();
    setUserAttributes(static_cast<PUserAttributes*>(attributes));
    changeFlags = 0;
    // Comes last, because setUserAttributes marks the tree as modified and a pool just read has no
    // changes to save.
    mediaTree->setModified(false);
    return true;
}

bool PPool::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !mediaTree) return false;
    // This order is the file format, and readBinary must follow it step by step. The chain stops
    // at the first write that fails.
    return archive.writeObject(mediaTree) && archive.writeObject(folder) && archive.writeObject(projectPath) &&
           archive.writeObject(recordFolder) && stream->writeInt32(static_cast<int32>(getPoolID())) &&
           archive.writeObject(userAttributes) && archive.getError() == 0;
}

bool PPool::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // The version tells how much follows the two paths: from 1 the record folder, from 2 the pool
    // ID, from 3 the user attributes. A version 1 record therefore ends after the record folder.
    const int32 version = archive.getClassVersion("PPool");
    releaseTree();
    // Nothing the pool holds may hold the pool: a record naming it would
    // keep it alive for good.
    const FArchive::ClosedTo closed(archive, this);
    CmObject* tree = archive.readObject("GTree");
    if (!tree) return false;
    adoptTree(static_cast<GTree*>(tree));
    CmObject* working = archive.readObject("FNPath");
    setFolder(static_cast<FPath*>(working));
    // setFolder took a reference of its own, so the one from reading is given back. The tree above
    // is different: adoptTree keeps the reference it is handed.
    if (working) working->releaseRef();
    CmObject* document = archive.readObject("FNPath");
    setDocumentPath(static_cast<FPath*>(document));
    if (document) document->releaseRef();
    if (version >= 1)
    {
        CmObject* entry = archive.readObject("GTreeEntry");
        takeRecordFolder(entry);
        // A reference into the tree: the tree holds it.
        if (entry) entry->releaseRef();
    }
    // A record older than version 2 has no ID, and getPoolID will draw a new one.
    poolID = 0;
    if (version >= 2)
    {
        int32 stored = 0;
        if (!stream->readInt32(stored)) return false;
        poolID = static_cast<uint32>(stored);
    }
    if (version >= 3)
    {
        CmObject* attributes = archive.readObject("PUserAttributes");
        // The reference from reading passes to the pool, so nothing is released here.
        setUserAttributes(static_cast<PUserAttributes*>(attributes));
    }
    else
        setUserAttributes(nullptr);
    changeFlags = 0;
    mediaTree->setModified(false);
    return archive.getError() == 0;
}

// ---------------------------------------------------------------------------

namespace
{

// Whether the full text of a path may be `wanted` (16-bit), judged by its
// name alone without building the text: a plain path's full text ends with
// its name, so a name that does not end the wanted text rules it out. Names
// with other than ASCII in 8 bits, and paths of classes that build their
// text otherwise, are left to the full comparison.
bool poolFullPathMayBe(const FPath* path, const Veltraxon::String& wanted, bool ignoreCase)
{
    if (typeid(*path) != typeid(FNPath) && typeid(*path) != typeid(FPath)) return true;
    const FString& name = path->getName();
    const int32 count = name.length();
    const int32 total = wanted.length();
    const char16* text = wanted.text16();
    const void* raw = name.rawText();
    if (!raw) return true;
    // Compares from the end: for "kick.wav" against "/a/snare.wav" the four characters of ".wav"
    // agree, then k meets e and the path is ruled out without its text being built.
    for (int32 i = 1; i <= count; ++i)
    {
        char16 c = 0;
        if (name.isWide())
            c = static_cast<const char16*>(raw)[count - i];
        else if (const auto byte = static_cast<uint8>(static_cast<const char8*>(raw)[count - i]); byte < 0x80)
            c = byte;
        else
            return true;
        // Every character so far is one in 16 bits too: the text is longer.
        if (i > total) return false;
        char16 d = text[total - i];
        if (ignoreCase)
        {
            c = Platform::toUpper16(c);
            d = Platform::toUpper16(d);
        }
        if (c != d) return false;
    }
    // Only "perhaps": "kick.wav" also passes against "/a/xkick.wav", and the full comparison has
    // to reject it.
    return true;
}

} // namespace

bool PPool::containsFile(const FPath* path) const
{
    if (!path) return false;
    Veltraxon::String wanted;
    if (!path->getFullPath(wanted)) return false;
    // Both texts are widened, so that characters and lengths are compared in the same units.
    wanted.toWideString();
    // The path asked about decides whether case matters, not the medium's own.
    const bool ignoreCase = !path->isCaseSensitive();
    const std::vector<PMediaDescriptor*> media = getMedia();
    for (std::size_t i = 0; i < media.size(); ++i)
    {
        FPath* own = media[i]->getMemberPath();
        // The cheap test by name spares building the full text for paths that cannot match.
        if (!own || !poolFullPathMayBe(own, wanted, ignoreCase)) continue;
        Veltraxon::String text;
        if (!own->getFullPath(text)) continue;
        text.toWideString();
        // The lengths must agree too, so a path that merely begins with the other is no match.
        if (text.compareAt(0, wanted, -1, ignoreCase) == 0 && text.length() == wanted.length()) return true;
    }
    return false;
}

bool PPool::renameClip(CmObject* clip, const char16* name)
{
    auto* node = dynamic_cast<MDataNode*>(clip);
    // Null and empty names are refused, and so is a clip that is not in this pool's tree.
    if (!node || !name || !*name || !containsMedium(clip)) return false;
    node->setName(name);
    setModified();
    return true;
}

bool PPool::importTransfer(MTransferMatrix* matrix)
{
    return matrix && adoptTransferredMedia(matrix);
}

void PPool::refreshEntry(CmObject* item, int32 /*mode*/)
{
    if (containsMedium(item)) ++refreshCount;
}

// The pool's own folder takes precedence over the root's working directory. No reference is added,
// so a caller that keeps the path must retain it.
FPath* PPool::getFolder() const
{
    if (folder) return folder;
    return root ? root->getWorkingDirectory() : nullptr;
}

// Null removes the pool's own folder, and getFolder falls back to the root's.
void PPool::setFolder(FPath* newFolder)
{
    if (newFolder == folder) return;
    if (newFolder) newFolder->retain();
    if (folder) folder->releaseRef();
    folder = newFolder;
}

void PPool::addMissingFile(FPath* path)
{
    if (!path) return;
    path->retain();
    // Added without looking for duplicates: a path reported twice takes two places.
    missing.push_back(path);
}

// Moves an entry from the missing list to the relinked one, provided the new file exists. No
// medium is changed here. Later indices move down by one: after index 0 is relinked, the former 1
// is 0.
bool PPool::relinkMissingFile(int32 index, FPath* file)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!file || index < 0 || index >= countMissingFiles() || !files || !files->exists(file)) return false;
    file->retain();
    relinked.push_back(file);
    missing[static_cast<std::size_t>(index)]->releaseRef();
    missing.erase(missing.begin() + index);
    setModified();
    return true;
}

// Returns the named folder below the pool's folder and creates it if needed. The caller must
// release the result; null means there is no base folder or it could not be made.
FPath* PPool::subFolder(const char16* name) const
{
    FPath* base = getFolder();
    if (!base) return nullptr;
    // descend changes the path it is called on, so it works on a clone and not on the pool's own
    // folder.
    auto* path = static_cast<FPath*>(base->clone());
    path->descend(name, FPath::kFolder);
    FNFileSystem* files = FNFileSystem::instance();
    if (!files || (!files->exists(path) && !files->createFolder(path)))
    {
        path->releaseRef();
        return nullptr;
    }
    return path;
}

FPath* PPool::getAudioFolderPath() const
{
    FPath* base = getFolder();
    if (!base) return nullptr;
    FPath* audio = subFolder(u"Audio");
    // Shown only when a base folder exists; without one the answer is a silent null.
    if (!audio) UAlert::showMessage(strPoolNoAudioDirectory.getText());
    return audio;
}

// When asking is set, nothing is run and the result tells whether the command is available. 1
// means available or done, -1 means known but not possible now or cancelled, and 0 means the
// message is not one the pool handles.
int32 PPool::interpretMediaCommand(FMessage& message, bool asking)
{
    auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
    if (!action || std::string(action->getCategory().text8()) != "Media") return 0;
    const std::string name = action->getName().text8();
    GActionProcessorBase* history = root ? root->getActionHistory() : nullptr;
    const bool someMissing = collectMissingFiles(nullptr);
    // With ten media, three of them in the trash, this is 7; a pool whose media all lie in the
    // trash has nothing to archive or remove.
    const int32 outsideTrash = countMedia() - (trashFolder ? trashFolder->countObjects(true) : 0);
    if (name == "Check Files")
    {
        if (asking) return someMissing ? 1 : -1;
        checkFiles(true, false);
        return 1;
    }
    if (name == "Conform Files" || name == "Prepare Archive")
    {
        // A pool of its own (no project) has no format to conform to.
        const bool conform = name == "Conform Files";
        // Missing files block "Conform Files" both when asked and when run. They block "Prepare
        // Archive" only in the answer: when run, it goes on to prepareArchive.
        if ((asking || conform) && (someMissing || (conform && !root && folder))) return -1;
        // Conforming is available once it gets here; an archive also needs a medium outside the
        // trash.
        if (asking) return conform || outsideTrash > 0 ? 1 : -1;
        if (conform)
            conformFiles(nullptr, true, false);
        else
            prepareArchive();
        return 1;
    }
    if (name == "Convert Files")
    {
        // As conforming: a project's clips, none known to be missing.
        if (someMissing || !root) return -1;
        if (asking) return 1;
        convertFiles(nullptr);
        return 1;
    }
    if (name == "Export Pool")
    {
        if (asking) return 1;
        exportPool();
        return 1;
    }
    if (name == "Import into Pool")
    {
        if (asking) return 1;
        importPool();
        return 1;
    }
    if (name == "Save Pool")
    {
        if (asking) return 1;
        savePool();
        return 1;
    }
    if (name == "Empty Trash")
    {
        if (asking) return trashFolder && trashFolder->countSubEntries(false) > 0 ? 1 : -1;
        // Only the first button, Erase, answers 1; any other answer leaves the trash untouched and
        // reports -1.
        if (UAlert::ask(strPoolEraseWarning.getText(), strPoolErase.getText(), strPoolCancel.getText()) != 1)
            return -1;
        emptyTrash(history, true, true);
        return 1;
    }
    if (name == "Remove Unused Media")
    {
        if (asking) return outsideTrash > 0 ? 1 : -1;
        removeUnusedMedia(history, true, false);
        return 1;
    }
    if (name == "Import Medium")
    {
        // Into the pool window's selected folder: it is there while open.
        UWindow* window = findPoolWindow();
        if (asking) return window ? 1 : -1;
        if (window) window->bringToFront();
        // The media go into the pool only: nothing is placed.
        CmLinkedList imported;
        imported.ownership = 0;
        importMediumWithDialog(imported);
        return 1;
    }
    // A Media command not known here is noted by name, when asked as well as when run, and 0
    // leaves it to others.
    mediaCommands.push_back(name);
    return 0;
}

UWindow* PPool::findPoolWindow() const
{
    // Without an informer on the tree no window is looked for.
    if (!mediaTree || !mediaTree->getInformer()) return nullptr;
    return UDesktop::findWindowForModel("UWindow", const_cast<PPool*>(this));
}

// ---------------------------------------------------------------------------
// Choosing the project folder

namespace
{

const UTranslatedString strSetProjectFolder("Set Project Folder");
const UTranslatedString strMinutesLeft(
    "There is only about %d minute(s) of recording time left on the disk you selected!\nDo you want to go on?");
const UTranslatedString strNoSpace("The disk you have selected does not have enough free space!");
const UTranslatedString strReadOnly("The directory you specified is read only!\n\nPlease make a new selection!");
const UTranslatedString strWriteProtected(
    "The selected folder was write protected!\nDo you want to disable write protection and go on?");
const UTranslatedString strSelectOther("Select Other");
const UTranslatedString strGoOn("Go on");


// The translated text with its one "%d" replaced by the number; the source
// text when the translation lost its directive (a translation is no format).
Veltraxon::String withMinutes(const UTranslatedString& text, int64 minutes)
{
    std::u16string format(text.getText());
    std::size_t at = format.find(u"%d");
    // A translation with no "%d", or with more than one, is dropped in favour of the source text,
    // so that exactly one place is left to fill.
    if (at == std::u16string::npos || format.find(u"%d", at + 2) != std::u16string::npos)
    {
        Veltraxon::String source;
        source.fromUtf8("There is only about %d minute(s) of recording time left on the disk you selected!\nDo "
                        "you want to go on?");
        source.toWideString();
        format = source.text16();
        at = format.find(u"%d");
    }
    std::u16string number;
    for (char c : std::to_string(minutes))
        number.push_back(static_cast<char16>(c));
    // Replaces the two characters of "%d": with 7 minutes, "about %d minute(s)" becomes "about 7
    // minute(s)". The text is not run through a formatter, so other percent signs in a translation
    // do no harm.
    format.replace(at, 2, number);
    Veltraxon::String out;
    out.assign(format.c_str());
    return out;
}

// The owner's write permission of a folder, as the user sees it.
bool setFolderWritable(FNPath* folder, bool writable)
{
    std::string native;
    if (!folder->toNative(native) || native.empty()) return false;
    std::error_code error;
    // Adds or removes the owner's write bit alone; the other permissions stay as they are.
    std::filesystem::permissions(native, std::filesystem::perms::owner_write,
                                 writable ? std::filesystem::perm_options::add
                                          : std::filesystem::perm_options::remove,
                                 error);
    return !error;
}

} // namespace

// Asks until a folder is accepted or the user cancels. The caller must release the folder
// returned; null means cancelled, no file system, or a path of another class. Each way round the
// loop releases the rejected folder first.
FNPath* PPool::selectProjectFolder(const char16* title, CmObject* /*parentWindow*/)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return nullptr;
    const char16* prompt = title ? title : strSetProjectFolder.getText();
    for (;;)
    {
        FPath* chosen = files->askForFolder(prompt, nullptr);
        if (!chosen) return nullptr;
        if (!chosen->isA("FNPath"))
        {
            chosen->releaseRef();
            return nullptr;
        }
        auto* folder = static_cast<FNPath*>(chosen);
        if (files->isWritable(folder))
        {
            uint64 volume = 0;
            uint64 free = 0;
            // If the free space cannot be found out, the folder is accepted without a question.
            if (!queryDiskSpace(folder, volume, free)) return folder;
            // Whole minutes, rounded down: space for 9.5 minutes gives 9 and asks, 10 is accepted
            // at once, and half a minute gives 0 and counts as no space.
            const int64 minutes = static_cast<int64>(free / kBytesPerRecordingMinute);
            if (minutes > 9) return folder;
            int32 answer = 0;
            if (minutes >= 1)
            {
                const Veltraxon::String text = withMinutes(strMinutesLeft, minutes);
                // The answers follow the order of the buttons: 1 goes on, 2 chooses again,
                // anything else cancels.
                answer = UAlert::ask(text.text16(), strContinue.getText(), strSelectOther.getText(),
                                     strCancel.getText());
                if (answer == 1) return folder;
                folder->releaseRef();
                if (answer == 2) continue;
                return nullptr;
            }
            // This alert has no button to go on, so here 1 means choosing another folder.
            answer = UAlert::ask(strNoSpace.getText(), strSelectOther.getText(), strCancel.getText());
            folder->releaseRef();
            if (answer == 1) continue;
            return nullptr;
        }
        // Write permission is tried before the user is asked, so the question below appears only
        // when lifting the protection works.
        if (!setFolderWritable(folder, true) || !files->isWritable(folder))
        {
            setFolderWritable(folder, false);
            UAlert::showMessage(strReadOnly.getText());
            folder->releaseRef();
            continue;
        }
        const int32 answer = UAlert::ask(strWriteProtected.getText(), strGoOn.getText(), strSelectOther.getText(),
                                         strCancel.getText());
        if (answer == 1) return folder;
        // The user did not agree, so the permission added for the trial is taken away again.
        setFolderWritable(folder, false);
        folder->releaseRef();
        if (answer == 2) continue;
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// User attributes

void PPool::setUserAttributes(PUserAttributes* list)
{
    // Takes over the caller's reference, unlike setFolder, which adds its own. Passing the list
    // already held changes nothing and does not mark the pool as modified.
    if (list == userAttributes) return;
    if (userAttributes) userAttributes->releaseRef();
    userAttributes = list;
    setModified();
}

int32 PPool::countUserAttributes() const
{
    return userAttributes ? userAttributes->count() : 0;
}

const char16* PPool::getUserAttributeTitle(int32 index) const
{
    PUserAttribute* attribute = userAttributes ? userAttributes->at(index) : nullptr;
    return attribute ? attribute->getTitle().text16() : nullptr;
}

tresult PPool::getUserAttributeKey(int32 index, char8* key) const
{
    // No list at all gives kResultFalse, whereas a missing attribute or a null buffer gives 2.
    if (!userAttributes) return Veltraxon::kResultFalse;
    PUserAttribute* attribute = userAttributes->at(index);
    if (!attribute || !key) return 2;
    // The caller's buffer must hold 20 characters: 8 for "UserAttr", up to 11 for a negative
    // 32-bit number and the closing zero. An ID of 12 gives "UserAttr12".
    std::snprintf(key, 20, "UserAttr%d", static_cast<int>(attribute->getID()));
    return Veltraxon::kResultOk;
}
