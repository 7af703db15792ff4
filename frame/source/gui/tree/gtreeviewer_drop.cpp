// Dropping onto the tree viewers: finding and highlighting the target,
// moving the viewer's own entries there or inserting dragged objects.
//
// The drop target is the informer's, so every viewer of one informer shows
// the same highlight; it is cleared when the drag leaves or drops.

#include "gui/tree/gtreeinformer.h"
#include "gui/tree/gtreeviewer.h"

#include "base/actions/gactionprocessor.h"
#include "base/strings/utranslator.h"
#include "gui/editing/gselection.h"
#include "gui/editing/geditcontroller.h"
#include "gui/graphics/udrawport.h"
#include "gui/tree/gtreecommand.h"
#include "gui/tree/gtreeselection.h"
#include "gui/views/udragpack.h"

using Veltraxon::Point;

namespace
{

const UTranslatedString kTreeDropMoveText(u"Move");
const UTranslatedString kTreeDropInsertText(u"Insert");

GActionProcessorBase* treeDropProcessorOf(GViewer* viewer)
{
    // Without an editor's history the program's own takes the step, so
    // that it still happens and undoes.
    GEditController* controller = viewer->getEditController();
    GActionProcessorBase* processor = controller ? controller->getActionProcessor() : nullptr;
    return processor ? processor : &GActionProcessor::getDefault();
}

// Whether the entry takes at least one of the objects.
bool treeDropAccepts(GTreeInformer* informer, GTreeEntry* entry, CmContainer& objects)
{
    // A plain entry without a data object takes nothing. Otherwise the informer is asked about the
    // data object if there is one, else about the entry itself.
    if (!entry->isFolder() && !entry->getDataObject()) return false;
    CmObject* target = entry->getDataObject() ? entry->getDataObject() : entry;
    // Asked once without an object, as a quick refusal for the whole target. After that one
    // accepted object is enough; an empty list is refused.
    if (!informer->canInsert(nullptr, target)) return false;
    for (int32 i = 0; i < objects.count(); ++i)
        if (informer->canInsert(objects.at(i), target)) return true;
    return false;
}

} // namespace

// For a drag from this viewer the objects come from its own selection, not from the pack. For a
// foreign drag the first GSelection in the pack supplies them all, and only without one are the
// loose items taken, last to first. Objects are appended; the list is not cleared.
void GTreeViewerBase::collectDraggedObjects(UDragPack* pack, CmContainer& objects)
{
    if (!pack) return;
    if (pack->isSource(this))
    {
        if (GTreeSelection* selection = getTreeSelection())
        {
            CmIterator* walk = selection->newIterator();
            while (CmObject* object = walk->next())
                objects.add(object);
            delete walk;
        }
        return;
    }
    for (int32 i = 0; i < pack->count(); ++i)
        if (CmObject* item = pack->at(i); item && item->isA("GSelection"))
        {
            CmIterator* walk = static_cast<GSelection*>(item)->newIterator();
            while (CmObject* object = walk->next())
                objects.add(object);
            delete walk;
            return;
        }
    for (int32 i = pack->count() - 1; i >= 0; --i)
        if (CmObject* item = pack->at(i, "CmObject")) objects.add(item);
}

// Finds the target under the pointer, stores it in the informer and repaints only if it changed.
// Returns true if a row accepts the drop.
bool GTreeViewerBase::checkDrop(const Point& where, UDragPack* pack)
{
    GTree* tree = getTree();
    if (!informer || !tree) return false;
    const int32 rowCount = countRows();
    if (rowCount <= 0) return false;
    const int32 row = yToRow(where.y);
    CmLinkedList objects;
    objects.ownership = 0;
    collectDraggedObjects(pack, objects);
    GTreeEntry* found = nullptr;
    bool answer = false;
    // If the row under the pointer refuses, the rows above it are tried in turn unless
    // kDropOnRowOnly is set: with the pointer on row 5 and rows 5 and 4 refusing, row 3 may become
    // the target. Outside the rows the root is tried; it is then stored as target, while the
    // answer stays false.
    if (where.y >= rowToY(0) && row >= 0 && row <= rowCount - 1)
    {
        for (int32 r = row; r >= 0 && !found; --r)
        {
            GTreeRowInfo info(r);
            if (findRow(info) && treeDropAccepts(informer, info.entry, objects)) found = info.entry;
            if (hasOption(kDropOnRowOnly)) break;
        }
        answer = found != nullptr;
    }
    else if (GTreeEntry* top = tree->getRootEntry(); top && treeDropAccepts(informer, top, objects))
        found = top;
    GTreeEntry* old = informer->getDropTarget();
    // This runs on every drag movement, so an unchanged target must not cause a repaint.
    if (found == old) return answer;
    // The drag picture of our own drag is taken off the screen while rows are painted beneath it.
    const bool hideFeedback = pack && pack->isSource(this) && (pack->getFlags() & UDragPack::kFeedbackVisible);
    if (hideFeedback) pack->hideFeedback();
    {
        UDrawPort port(this);
        // The old target is painted with no target set and the new one after it is set, so each
        // row is drawn in its right state.
        informer->setDropTarget(nullptr);
        if (old) redrawEntry(port, old, true, false);
        informer->setDropTarget(found);
        if (found) redrawEntry(port, found, false, false);
    }
    if (hideFeedback) pack->showFeedback();
    return answer;
}

bool GTreeViewerBase::onDragOver(const Point& where, UDragPack* pack)
{
    return checkDrop(where, pack);
}

bool GTreeViewerBase::onDragLeave(const Point& where, UDragPack* pack)
{
    const bool answer = GViewer::onDragLeave(where, pack);
    // clearDropHighlight puts the target back after painting, so it has to be cleared separately,
    // and only afterwards.
    clearDropHighlight(pack);
    if (informer) informer->setDropTarget(nullptr);
    return answer;
}

void GTreeViewerBase::clearDropHighlight(UDragPack*)
{
    GTreeEntry* target = informer ? informer->getDropTarget() : nullptr;
    if (!target) return;
    // Painted as if it were not the target; it stays set.
    informer->setDropTarget(nullptr);
    {
        UDrawPort port(this);
        redrawEntry(port, target, true, false);
    }
    informer->setDropTarget(target);
}

// Returns 0 if nothing was done, 1 for a drop of the viewer's own entries and 2 for inserted
// objects. A foreign drop is filtered by canDropOn and converted by the informer before anything
// is inserted.
int32 GTreeViewerBase::onDrop(const Point& where, UDragPack* pack)
{
    GTree* tree = getTree();
    if (!informer || !tree) return 0;
    GTreeEntry* target = informer->getDropTarget();
    // With no target from the drag, the position is checked once more, and getDropTargetEntry may
    // supply a fallback, such as the partner's current folder in a folder viewer.
    if (!target)
    {
        checkDrop(where, pack);
        target = getDropTargetEntry();
    }
    clearDropHighlight(pack);
    informer->setDropTarget(nullptr);
    if (!target) return 0;
    if (pack && pack->isSource(this))
    {
        GTreeSelection* selection = getTreeSelection();
        if (!selection) return 0;
        CmLinkedList moving;
        moving.ownership = 0;
        bool filledSeen = false;
        CmIterator* walk = selection->newEntryIterator();
        bool refused = false;
        while (CmObject* element = walk->next())
        {
            auto* entry = static_cast<GTreeEntry*>(element);
            GTreeEntry* parent = entry->getParentEntry();
            // An entry without a parent, such as the root, cannot be moved and calls off the whole
            // drop.
            if (!parent)
            {
                refused = true;
                break;
            }
            if (parent->hasFlags(GTreeEntry::kFilled))
                filledSeen = true;
            else if (filledSeen)
            {
                refused = true;
                break;
            }
            // Entries that may not go to this target are left out and the others still move.
            if (tree->canMoveEntry(entry, target)) moving.add(entry);
        }
        delete walk;
        if (refused || moving.isEmpty()) return 0;
        // The informer may carry out the move itself. Only if it declines are the entries moved
        // here: directly if one of them has a filled parent, otherwise by one macro command that
        // undoes as a single step.
        if (informer->moveEntries(moving, target)) return 1;
        if (filledSeen)
        {
            if (tree->moveEntries(moving, target)) tree->deferChanged(1);
            return 1;
        }
        auto* macro = new GTreeMacroCommand(tree);
        walk = moving.newIterator();
        while (CmObject* element = walk->next())
            macro->addCommand(new GTreeMoveCommand(tree, static_cast<GTreeEntry*>(element), target, false));
        delete walk;
        macro->perform(kTreeDropMoveText.getText(), treeDropProcessorOf(this));
        macro->releaseRef();
        return 1;
    }
    CmLinkedList dragged;
    dragged.ownership = 0;
    collectDraggedObjects(pack, dragged);
    CmLinkedList objects;
    objects.ownership = 0;
    for (int32 i = 0; i < dragged.count(); ++i)
        if (CmObject* object = dragged.at(i); object && tree->canDropOn(target, object)) objects.add(object);
    CmLinkedList insert;
    insert.ownership = 2;
    if (!objects.isEmpty()) informer->prepareInsert(objects, insert);
    // What counts is whether the informer produced something to insert; with nothing the drop
    // reports 0.
    if (insert.isEmpty()) return 0;
    if (target->hasFlags(GTreeEntry::kFilled))
    {
        if (tree->addObjects(target, insert)) tree->deferChanged(1);
        return 2;
    }
    auto* macro = new GTreeMacroCommand(tree);
    CmIterator* walk = insert.newIterator();
    while (CmObject* object = walk->next())
        macro->addCommand(new GTreeInsertCommand(tree, target, object, nullptr, false));
    delete walk;
    macro->perform(kTreeDropInsertText.getText(), treeDropProcessorOf(this));
    macro->releaseRef();
    return 2;
}

GTreeEntry* GTreeViewer::getDropTargetEntry()
{
    return informer ? informer->getDropTarget() : nullptr;
}

// Dropping on no entry, or on the root, means the folder whose contents are shown: the partner's
// current folder. Without a partner there is no target.
GTreeEntry* GFolderViewer::getDropTargetEntry()
{
    GTreeEntry* target = informer ? informer->getDropTarget() : nullptr;
    GTree* tree = getTree();
    if (target && (!tree || target != tree->getRootEntry())) return target;
    return partner ? partner->getCurrentFolder() : nullptr;
}
