// Media leaving the pool: the history forgets every action that refers to
// them, so "Undo" never brings back an event on a medium that is gone.

#include "audio/pool/ppool.h"

#include "audio/events/pmediadescriptor.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fpath.h"
#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/udialoghook.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreecommand.h"
#include "model/commands/mcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mproject.h"

#include <utility>
#include <vector>

namespace
{

const UTranslatedString kPoolDeleteProgress(u"Deleting Files...");
const UTranslatedString kPoolNotDeleted(u"Error: Some files were not deleted!");
const UTranslatedString kPoolTrashUnused(u"Trash Unused Media");
const UTranslatedString kPoolRecordedNew(
    u"You have recorded new files since the last time you saved the project.\nDo you want to delete these?");
const UTranslatedString kPoolCreatedNew(
    u"You have created new files since the last time you saved the project.\nDo you want to delete these?");
const UTranslatedString kPoolDelete(u"Delete");
const UTranslatedString kPoolNo(u"No");

// Another open project's pool uses one of the medium's files.
bool poolFileUsedElsewhere(const PPool* own, const PMediaDescriptor* medium, const CmContainer& pools)
{
    for (int32 i = 0; i < pools.count(); ++i)
    {
        auto* other = dynamic_cast<PPool*>(pools.at(i));
        if (!other || other == own) continue;
        for (int32 k = 0; k < medium->countPaths(); ++k)
        {
            FPath* path = medium->getPath(k);
            if (!path) break;
            if (other->containsFile(path)) return true;
        }
    }
    return false;
}

// Up to this many media are deleted without a progress dialog.
constexpr int32 kPoolQuietDeleteCount = 100;

} // namespace

// Borrows the container, which must outlive the identifier. The commands taken out of macros stay
// in the extracted list until the identifier is destroyed.
PMediaRemoveIdentifier::PMediaRemoveIdentifier(const CmContainer* media) : media(media), extracted(new CmLinkedList)
{
    // The macros hand each command over with a reference of its own.
    extracted->ownership = 1;
}

PMediaRemoveIdentifier::~PMediaRemoveIdentifier()
{
    extracted->releaseRef();
}

// Compares by identity, so another object for the same file does not count.
bool PMediaRemoveIdentifier::isRemoved(const CmObject* object) const
{
    if (!object) return false;
    for (int32 i = 0; i < media->count(); ++i)
        if (media->at(i) == object) return true;
    return false;
}

// The events that play a medium leave their tracks with it, so the actions
// that would bring them back must go as well.
bool PMediaRemoveIdentifier::playsRemoved(const MEvent* event) const
{
    for (int32 i = 0; i < media->count(); ++i)
        if (auto* medium = dynamic_cast<PMediaDescriptor*>(media->at(i));
            medium && medium->getUsers().containsIdentical(event))
            return true;
    return false;
}

// Used as the test of a history search, but it also changes what it tests: commands that touch the
// media are pulled out of macros on the way. True means the whole action has to go. False may
// still leave a macro shorter than before.
bool PMediaRemoveIdentifier::matches(GAction* action)
{
    if (!media || !action) return false;
    auto* command = dynamic_cast<MCommand*>(action->getObject("Command"));
    if (!command)
    {
        // Actions without a model command may carry a tree command instead, which goes as soon as
        // it affects one of the media.
        auto* tree = dynamic_cast<GTreeCommand*>(action->getObject(GTreeCommand::kCommandKey));
        if (!tree) return false;
        for (int32 i = 0; i < media->count(); ++i)
            if (tree->testAffected(media->at(i))) return true;
        return false;
    }
    // A macro that did more than touch these media keeps its other work.
    auto* macro = dynamic_cast<MMacroCommand*>(command);
    // A macro with fewer than two commands has no other work to keep, so it is judged as a plain
    // command and removed whole.
    if (macro && macro->countCommands() < 2) macro = nullptr;
    if (macro)
    {
        for (int32 i = 0; i < media->count(); ++i)
            if (auto* node = dynamic_cast<MDataNode*>(media->at(i)))
                macro->extractCommandsTouching(node, nullptr, extracted);
        // Nothing is left to undo once every command touched the media, so the empty macro goes as
        // well.
        if (macro->isEmpty()) return true;
    }
    CmLinkedList objects;
    CmLinkedList events;
    objects.ownership = 0;
    events.ownership = 0;
    // For a macro this sees only what the extraction above left in it. Both lists just borrow what
    // the command reports.
    command->collectObjects(&objects, &events);
    if (!macro)
        for (int32 i = 0; i < objects.count(); ++i)
            if (isRemoved(objects.at(i))) return true;
    for (int32 i = 0; i < events.count(); ++i)
    {
        auto* event = dynamic_cast<MEvent*>(events.at(i));
        // An event counts when its parent node is being removed or when it plays one of the media.
        // A plain command goes at the first such event, while a macro loses only the commands
        // touching it and goes if that empties it.
        if (!event || !(isRemoved(event->getParentNode()) || playsRemoved(event))) continue;
        if (!macro) return true;
        macro->extractCommandsTouching(nullptr, event, extracted);
        if (macro->isEmpty()) return true;
    }
    return false;
}

// Clears the history first, then takes the playing events from their nodes. It does not touch the
// pool's tree: callers follow with removeFromTree or a move to the trash. A null history skips the
// first step.
void PPool::removeMedia(const CmContainer& media, GActionProcessorBase* history)
{
    if (history && media.count() > 0)
    {
        PMediaRemoveIdentifier identifier(&media);
        // Each round searches again because removing an action changes the history. If an action
        // cannot be removed the loop has to stop, or the search would find the same one forever.
        while (GAction* found = history->findAction(identifier))
            if (!history->removeAction(found)) break;
    }
    // The events that play a medium go with it; their actions left above.
    for (int32 i = 0; i < media.count(); ++i)
    {
        auto* medium = dynamic_cast<PMediaDescriptor*>(media.at(i));
        if (!medium) continue;
        // Copied first, since taking events from their nodes can change the list of users being
        // walked.
        std::vector<MEvent*> players;
        for (int32 k = 0; k < medium->getUsers().count(); ++k)
            if (auto* event = dynamic_cast<MEvent*>(medium->getUsers().at(k))) players.push_back(event);
        for (MEvent* event : players)
            if (MDataNode* node = event->getParentNode())
            {
                // The node may hold the last reference, so the event is kept alive until the node
                // has removed it and sent its notice.
                event->retain();
                if (node->removeEvent(event)) node->changed(1);
                event->releaseRef();
            }
    }
}

// Without deleteFiles every medium leaves the pool and the disk is not touched. With it, only
// media whose deleteFile succeeded leave; the others stay in the tree. The answer is true either
// way, so a caller that must know has to look in the tree, as removeMedium does.
bool PPool::discardMedia(GActionProcessorBase* history, const CmContainer& media, bool deleteFiles, bool reportErrors)
{
    if (!deleteFiles)
    {
        if (media.count() > 0) removeMedia(media, history);
        for (int32 i = 0; i < media.count(); ++i)
            if (auto* medium = dynamic_cast<PMediaDescriptor*>(media.at(i))) removeFromTree(medium);
        if (mediaTree)
        {
            mediaTree->setModified(true);
            mediaTree->changed(1);
        }
        return true;
    }
    // Files of a channel that records stay open: the engine runs on then.
    bool suspended = false;
    // Audio is suspended only when an audio device is found that is not recording. The flag
    // remembers this, so that resumeAudio runs only after a suspend made here.
    if (media.count() > 0)
        if (PStudio* studio = PStudio::instance())
            if (auto* device = dynamic_cast<PAudioDevice*>(studio->findDeviceOfClass("PAudioDevice"));
                device && !device->isRecording())
            {
                suspendAudio(false);
                suspended = true;
            }
    // The deleted media are only noted here and leave the tree after the loop. The list owns
    // nothing, as the tree still holds them.
    CmLinkedList removed;
    removed.ownership = 0;
    CmLinkedList pools;
    pools.ownership = 0;
    if (MProject* projects = MProject::instance()) projects->collectPools(pools);
    bool failed = false;
    {
        UDialogHook progress(kPoolDeleteProgress.getText());
        const bool shown = media.count() > kPoolQuietDeleteCount;
        if (shown)
        {
            progress.begin();
            progress.setText(kPoolDeleteProgress.getText());
            progress.setMinimum(0);
            progress.setMaximum(media.count());
        }
        for (int32 i = 0; i < media.count(); ++i)
        {
            auto* medium = dynamic_cast<PMediaDescriptor*>(media.at(i));
            if (shown) progress.advance(1);
            if (!medium) continue;
            // Another open project may play the file as well.
            if (!isFileUnique(medium) || poolFileUsedElsewhere(this, medium, pools))
            {
                failed = true;
                continue;
            }
            // deleteFile answers true also when there was no file to delete.
            if (medium->deleteFile())
                removed.append(medium);
            else
                failed = true;
        }
        if (shown) progress.end();
    }
    // History and events go before the tree entries, while the media can still be asked for their
    // users.
    if (removed.count() > 0) removeMedia(removed, history);
    for (int32 i = 0; i < removed.count(); ++i)
        removeFromTree(static_cast<PMediaDescriptor*>(removed.at(i)));
    if (mediaTree)
    {
        mediaTree->setModified(true);
        mediaTree->changed(1);
    }
    if (suspended) resumeAudio();
    if (failed && reportErrors) UAlert::showMessage(kPoolNotDeleted.getText());
    return true;
}

// Discards the trashed media first. If that leaves the folder empty, the work is done. Otherwise
// the rest is forced out: what remains leaves the pool although its file stays on disk.
bool PPool::emptyTrash(GActionProcessorBase* history, bool deleteFiles, bool reportErrors)
{
    if (!trashFolder) return false;
    CmLinkedList media;
    media.ownership = 0;
    for (PMediaDescriptor* medium : getMedia())
        if (isMediumInTrash(medium)) media.append(medium);
    const bool done = discardMedia(history, media, deleteFiles, reportErrors);
    if (!done || trashFolder->countSubEntries(false) == 0) return done;
    // Steps of the main history could still refer to the entries about to be removed, so it is
    // cleared as a whole.
    if (auto* combined = dynamic_cast<GCombinedActionProcessor*>(history))
        if (GActionProcessorBase* main = combined->getTarget()) main->clear();
    // Media whose files stayed forget the pool before their entries go.
    for (PMediaDescriptor* medium : getMedia())
        if (isMediumInTrash(medium)) removeFromTree(medium);
    // Takes the first entry each time until none is left. An entry that refuses to go ends the
    // loop, which would otherwise never finish.
    while (trashFolder->countSubEntries(false) > 0)
        if (!trashFolder->removeSubEntry(trashFolder->subEntryAt(0))) break;
    mediaTree->setModified(true);
    mediaTree->changed(1);
    return done;
}

// Unused means that no event plays the medium. With a history, the move to the trash is a single
// step that can be undone. In the other cases the change is made directly, after removeMedia has
// cleaned the history if there is one.
bool PPool::removeUnusedMedia(GActionProcessorBase* history, bool toTrash, bool includeTrash)
{
    if (!mediaTree || !trashFolder) return true;
    // Collected first: the walk must not see the tree change under it.
    std::vector<std::pair<PMediaDescriptor*, GTreeEntry*>> unused;
    GTreeIterator walk(mediaTree, GTreeIterator::kChildren | GTreeIterator::kDeep | GTreeIterator::kObjectsOnly);
    while (GTreeEntry* entry = walk.next())
    {
        auto* medium = dynamic_cast<PMediaDescriptor*>(entry->getDataObject());
        // An event held only by an undo step still counts: undo may bring it back.
        if (!medium || medium->getUsers().count() > 0) continue;
        // Media already in the trash are taken only when includeTrash is set and the media are to
        // be removed; moving them to the trash again would do nothing.
        if (trashFolder->containsEntry(entry, true) && !(includeTrash && !toTrash)) continue;
        unused.emplace_back(medium, entry);
    }
    if (history && toTrash)
    {
        auto* command = new GTreeMacroCommand(mediaTree, history);
        for (const auto& [medium, entry] : unused)
            command->addCommand(new GTreeMoveCommand(mediaTree, entry, trashFolder, false, history));
        // All moves form one macro, so one undo brings every medium back. With nothing unused, no
        // empty step is left in the history.
        if (command->countCommands() > 0) command->perform(kPoolTrashUnused.getText(), history);
        command->releaseRef();
        return true;
    }
    CmLinkedList media;
    media.ownership = 0;
    for (const auto& [medium, entry] : unused)
        media.append(medium);
    if (media.count() > 0) removeMedia(media, history);
    for (const auto& [medium, entry] : unused)
        if (toTrash)
            moveEntryToTrash(medium);
        else
            removeFromTree(medium);
    mediaTree->setModified(true);
    mediaTree->changed(1);
    return true;
}

// Deletes the files of media flagged as recorded or marked but not yet as stored. Only the files
// go: the media stay in the tree. Without askUser all of them are deleted unasked.
void PPool::deleteNewFiles(bool askUser)
{
    if (!mediaTree) return;
    CmLinkedList pools;
    pools.ownership = 0;
    if (MProject* projects = MProject::instance()) projects->collectPools(pools);
    std::vector<PMediaDescriptor*> candidates;
    bool recorded = false;
    bool created = false;
    for (PMediaDescriptor* medium : getMedia())
    {
        const uint32 flags = medium->getMediaFlags();
        if ((flags & PMediaDescriptor::kMediaStored) ||
            !(flags & (PMediaDescriptor::kMediaRecorded | PMediaDescriptor::kMediaMarked)))
            continue;
        // Nothing to ask about: a file already gone (the unsaved project's
        // recordings folder, an earlier close) or one another project plays.
        if (!medium->isFileAvailable(0) || poolFileUsedElsewhere(this, medium, pools)) continue;
        candidates.push_back(medium);
        if (flags & PMediaDescriptor::kMediaRecorded)
            recorded = true;
        else
            created = true;
    }
    // From here the two flags mean "delete this kind" instead of "this kind exists". Answering No,
    // or anything but the first button, turns the kind off.
    if (askUser && recorded)
        recorded = UAlert::ask(kPoolRecordedNew.getText(), kPoolDelete.getText(), kPoolNo.getText()) == 1;
    if (askUser && created)
        created = UAlert::ask(kPoolCreatedNew.getText(), kPoolDelete.getText(), kPoolNo.getText()) == 1;
    if (!recorded && !created) return;
    // Reached only when something will be deleted, so answering No to everything leaves audio
    // running.
    suspendAudio(true);
    for (PMediaDescriptor* medium : candidates)
    {
        const uint32 flags = medium->getMediaFlags();
        if ((recorded && (flags & PMediaDescriptor::kMediaRecorded)) ||
            (created && (flags & PMediaDescriptor::kMediaMarked)))
            medium->deleteFile();
    }
    resumeAudio();
}

// The pool and its media must agree on the root, so both are set here. Media are reached through
// the tree, trashed ones included.
void PPool::setRootOfMedia(MRoot* newRoot)
{
    root = newRoot;
    for (PMediaDescriptor* medium : getMedia())
        medium->setRoot(newRoot);
}

bool PPool::forgetMissingMedia(GActionProcessorBase* history)
{
    CmLinkedList missingMedia;
    missingMedia.ownership = 0;
    // A file that came back since the last check keeps its medium.
    for (PMediaDescriptor* medium : getMedia())
        if (!medium->isAvailableCached() && !medium->checkAvailability()) missingMedia.append(medium);
    if (missingMedia.count() == 0) return false;
    removeMedia(missingMedia, history);
    for (int32 i = 0; i < missingMedia.count(); ++i)
        removeFromTree(static_cast<PMediaDescriptor*>(missingMedia.at(i)));
    mediaTree->setModified(true);
    mediaTree->changed(1);
    return true;
}

bool PPool::checkAllMedia()
{
    for (PMediaDescriptor* medium : getMedia())
    {
        // Called for its effect: it refreshes the remembered state that collectMissingFiles reads.
        // A medium that already has a pool keeps it.
        medium->checkAvailability();
        if (!medium->getPool()) medium->setPool(this);
    }
    return true;
}

void PPool::notifyMedia(FMessage& message)
{
    // Held, since a medium's answer may take another out of the tree.
    const std::vector<PMediaDescriptor*> media = getMedia();
    // All are held before the first one is notified, so each pointer in the copy stays valid until
    // the last loop. A medium taken out of the tree meanwhile still gets the message.
    for (PMediaDescriptor* medium : media)
        medium->retain();
    for (PMediaDescriptor* medium : media)
        medium->notify(message);
    for (PMediaDescriptor* medium : media)
        medium->releaseRef();
}
