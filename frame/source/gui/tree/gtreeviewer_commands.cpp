// Edit commands of the tree viewers (delete, select all and none, copy,
// paste, open, context menu), renaming in place and new folders.
//
// Structural edits go through the tree commands on the edit controller's
// action processor, so that they undo; entries the informer fills
// (`filled` parents) are changed directly, since the informer rebuilds them.

#include "gui/tree/gtreeviewer.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/geditcontroller.h"
#include "gui/text/utextedit.h"
#include "gui/tree/gtreecommand.h"
#include "gui/tree/gtreeinformer.h"
#include "gui/tree/gtreeselection.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/uwindow.h"
#include "gui/windows/uclipboard.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// "New Folder" is the name a fresh folder starts with in createFolder. The other three texts are
// the titles handed over when a command is performed.
const UTranslatedString kTreeInsertText(u"Insert");
const UTranslatedString kTreeNewFolderText(u"New Folder");
const UTranslatedString kTreeCreateFolderText(u"Create Folder");
const UTranslatedString kTreeRemoveText(u"Remove");

// Set while setEditControl runs: a nested call does nothing.
bool treeSettingEditControl = false;
// The tag of the next edit control: -1000 down to -10000, then again.
int32 treeNextEditTag = -1000;

// Hands out the current tag, then steps the counter down by one. Calls give -1000, -1001 and so
// on; the call that gives -10000 puts the counter back to -1000, so in plain counting a tag comes
// round again only after 9001 controls. That distance lets notify tell a late message for an
// earlier control from one for the present control.
int32 treeTakeEditTag()
{
    const int32 tag = treeNextEditTag;
    treeNextEditTag = treeNextEditTag <= -10000 ? -1000 : treeNextEditTag - 1;
    return tag;
}

// The rectangle handed to the informer with a renamed entry's value; one
// for every tree viewer.
URect& treeRenameRect()
{
    // Allocated once and not deleted, so the address stays good for as long as editRect points at
    // it. Each rename overwrites the contents.
    static URect* rect = new URect;
    return *rect;
}

GActionProcessorBase* treeProcessorOf(GViewer* viewer)
{
    // Without an editor's history the program's own takes the step, so
    // that it still happens and undoes.
    GEditController* controller = viewer->getEditController();
    GActionProcessorBase* processor = controller ? controller->getActionProcessor() : nullptr;
    return processor ? processor : &GActionProcessor::getDefault();
}

// Category and name must both match exactly, case included. A null action matches nothing, so
// editCommand can try one name after another without a null check of its own.
bool treeIsEditAction(GAction* action, const char* name)
{
    return action && action->getCategory() == "Edit" && std::strcmp(action->getName().text8(), name) == 0;
}

} // namespace

int32 GTreeViewerBase::getNextEditTagForTesting()
{
    return treeNextEditTag;
}

void GTreeViewerBase::setNextEditTagForTesting(int32 tag)
{
    treeNextEditTag = tag;
}

int32 GTreeViewerBase::takeEditTag()
{
    return treeTakeEditTag();
}

// ---------------------------------------------------------------------------
// Messages

bool GTreeViewerBase::notify(FMessage& message)
{
    // Ends the edit that editControlNotice asked to end. The request was posted, so by now the
    // control may be gone or replaced; the tag decides whether it still concerns the present one.
    if (message.isMessage("ResetEditControl"))
    {
        auto* edit = editControl && editControl->isA("UControl") ? static_cast<UControl*>(editControl) : nullptr;
        UValue* value = edit ? edit->getValue() : nullptr;
        // A stale request is answered like a handled one but changes nothing, so it cannot close a
        // newer control. Without this test a message for tag -1000 would end the edit running
        // under -1001.
        if (!edit || !value || message.getInt("Tag") != value->getTag())
            return GCommandManager::answer(message, 1);
        // Disabling the value is how a cancel reaches setEditControl: a disabled value is neither
        // synchronized nor committed there, so the typed text is dropped.
        if (message.getInt("Canceled") > 0) value->setEnabled(false);
        setEditControl(nullptr);
        // While a mouse button is still held, editRow keeps its value for the click in progress.
        if (!UController::instance().getMouseButtons()) editRow = -1;
        return GCommandManager::answer(message, 1);
    }
    if (message.isMessage("ContextMenu"))
    {
        CmObject* where = message.getObject("Where");
        if (UController::instance().getClickButtons() != 4 || !where || !where->isA("UPoint"))
            return GViewer::notify(message);
        const UPoint& point = *static_cast<UPoint*>(where);
        UController::instance().setFocusView(this);
        GTreeRowInfo info;
        if (!rowAtPoint(Point(point.x, point.y), info)) return GViewer::notify(message);
        GTreeSelection* selection = getTreeSelection();
        // A click on a selected entry leaves the selection alone, so a menu can act on several
        // entries. On an unselected entry trackSelection changes the selection first.
        if (selection && selection->containsEntry(info.entry)) return GViewer::notify(message);
        trackSelection(Point(point.x, point.y));
        return GCommandManager::answer(message, 0);
    }
    // Both messages take the same path: CanInterpret only asks whether the command would run,
    // Interpret runs it. Actions outside the "Edit" category go on to the base class.
    const bool asking = message.isMessage("CanInterpret");
    if (!asking && !message.isMessage("Interpret")) return GViewer::notify(message);
    CmObject* object = message.getObject("Action");
    if (!object || !object->isA("GAction")) return GViewer::notify(message);
    auto* action = static_cast<GAction*>(object);
    if (action->getCategory() != "Edit") return GViewer::notify(message);
    return GCommandManager::answer(message, editCommand(action, asking));
}

int32 GTreeViewerBase::editCommand(GAction* action, bool asking)
{
    // With `asking` set, each branch must return before it changes anything. A positive answer
    // means the command can run, 0 that there is nothing for it to work on, and -1, from Copy and
    // Paste, that the informer's clipboard flag, the selection or, for Paste, the focus entry is
    // missing.
    GTreeSelection* selection = getTreeSelection();
    const uint32 informerFlags = informer ? informer->getFlags() : 0;
    if (treeIsEditAction(action, "Delete"))
    {
        if (asking) return selection && !selection->isEmpty() ? 1 : 0;
        return removeSelection(action);
    }
    if (treeIsEditAction(action, "Select All"))
    {
        if (!hasOption(kMultiSelect)) return 0;
        if (asking) return 1;
        selectAll(true);
        return 2;
    }
    if (treeIsEditAction(action, "Select None"))
    {
        if (asking) return selection && !selection->isEmpty() ? 1 : 0;
        selectAll(false);
        return 1;
    }
    if (treeIsEditAction(action, "Copy"))
    {
        if (!selection || !(informerFlags & kInformerClipboard)) return -1;
        // The selection is probed for one real object before the clipboard is touched, so a Copy
        // with nothing to copy keeps what the clipboard held.
        bool any = false;
        CmIterator* walk = selection->newIterator();
        while (!any && !walk->done())
            any = walk->next() != nullptr;
        delete walk;
        if (!any) return 0;
        if (asking) return 1;
        UClipboard* clipboard = UClipboard::getInstance();
        clipboard->clear();
        walk = selection->newIterator();
        while (CmObject* element = walk->next())
            clipboard->add(element);
        delete walk;
        return 1;
    }
    if (treeIsEditAction(action, "Paste"))
    {
        if (!selection || !(informerFlags & kInformerClipboard) || !focusEntry) return -1;
        return pasteOnFocus(asking);
    }
    if (treeIsEditAction(action, "Open"))
    {
        if (!focusEntry || (informerFlags & kInformerNoCellActions)) return 0;
        if (asking) return 1;
        GTreeRowInfo info(focusEntry);
        URect rect;
        getEntryRowRect(info, rect);
        const int32 nameColumn = informer ? informer->getTreeColumn() : 0;
        int32 left = 0, right = 0;
        // The cell takes its top and bottom from the row and its sides from the column. If the
        // column has no range, the whole row rectangle is passed on.
        if (columns && columns->columnRangeByNumber(nameColumn, left, right))
        {
            rect.left = left;
            rect.right = right;
        }
        // The edit fields are set before the informer gets the click, because a control installed
        // during onCellClick is later committed against editEntry and editColumn.
        editEntry = focusEntry;
        editColumn = nameColumn;
        editRow = -1;
        if (informer) informer->onCellClick(focusEntry, rect, nameColumn, this, 4);
        return 1;
    }
    return 0;
}

int32 GTreeViewerBase::pasteOnFocus(bool asking)
{
    // Filters the clipboard by canDropOn, lets the informer turn the accepted objects into
    // insertable ones, and inserts those under the focus entry. When asking, the first acceptable
    // object settles the answer and nothing is converted.
    GTree* tree = getTree();
    if (!tree || !focusEntry) return 0;
    UClipboard* clipboard = UClipboard::getInstance();
    CmLinkedList objects;
    objects.ownership = 0;
    for (int32 i = clipboard->count() - 1; i >= 0; --i)
    {
        CmObject* object = clipboard->at(i, "CmObject");
        if (!object || !tree->canDropOn(focusEntry, object)) continue;
        if (asking) return 1;
        objects.add(object);
    }
    if (asking) return 0;
    CmLinkedList insert;
    insert.ownership = 2;
    bool converted = false;
    if (!objects.isEmpty()) converted = !informer || informer->prepareInsert(objects, insert);
    // If the informer accepted the objects but left nothing to insert, the paste still counts as
    // handled and gives 1; a refusal gives 0.
    if (insert.isEmpty()) return converted ? 1 : 0;
    // A filled parent is changed directly. The change is announced only if the tree took the
    // objects, but the command counts as handled either way.
    if (focusEntry->hasFlags(GTreeEntry::kFilled))
    {
        if (tree->addObjects(focusEntry, insert)) tree->deferChanged(1);
        return 1;
    }
    // One macro holds an insert command for each object, so a paste of five objects is performed,
    // and undone, as one step.
    auto* macro = new GTreeMacroCommand(tree);
    CmIterator* walk = insert.newIterator();
    while (CmObject* object = walk->next())
        macro->addCommand(new GTreeInsertCommand(tree, focusEntry, object, nullptr, false));
    delete walk;
    macro->perform(kTreeInsertText.getText(), treeProcessorOf(this));
    macro->releaseRef();
    return 1;
}

// ---------------------------------------------------------------------------
// Deleting

int32 GTreeViewerBase::removeSelection(GAction* action)
{
    // Works in three stages: note where the selection begins, delete through the informer, the
    // tree or a macro command, then put the focus on the row that took the place of the first
    // deleted one. Returns 0 only if there is no selection or no tree; a refused deletion also
    // returns 1, with the selection kept.
    GTreeSelection* selection = getTreeSelection();
    GTree* tree = getTree();
    if (!selection || selection->isEmpty() || !tree) return 0;
    // Found before the deletion, since the selected entries have no rows afterwards. It stays 0 if
    // none of them shows.
    int32 firstRow = 0;
    if (std::unique_ptr<GTreeRowIterator> walk{newRowIterator()})
        for (int32 row = 0; !walk->isDone(); walk->next(), row++)
            if (selection->containsEntry(walk->current()))
            {
                firstRow = row;
                break;
            }
    CmLinkedList list;
    list.ownership = 0;
    GTreeEntry* commonParent = nullptr;
    bool mixed = false;
    CmIterator* walk = selection->newEntryIterator();
    while (CmObject* element = walk->next())
    {
        auto* entry = static_cast<GTreeEntry*>(element);
        if (entry == tree->getRootEntry()) continue;
        // The first parent found becomes the common one. Entries under different parents may go
        // together as long as neither parent is filled: plain A with plain B is fine, filled F
        // with plain A sets `mixed`. A filled parent needs the direct removal and a plain one the
        // undoable commands, and one deletion does not combine the two.
        GTreeEntry* parent = entry->getParentEntry();
        if (parent && !commonParent)
            commonParent = parent;
        else if (parent != commonParent &&
                 ((parent && parent->hasFlags(GTreeEntry::kFilled)) ||
                  (commonParent && commonParent->hasFlags(GTreeEntry::kFilled))))
            mixed = true;
        list.add(entry);
    }
    delete walk;
    if (list.isEmpty()) return 1;
    // 0 leaves the deletion to the code below, 1 skips it and goes on to repair the selection, and
    // any other answer ends here with selection and focus as they were. The informer is asked
    // before `mixed` counts, so it may handle a mixed list.
    const int32 byInformer = informer ? informer->deleteEntries(list) : 0;
    if (byInformer != 0 && byInformer != 1) return 1;
    if (byInformer == 0)
    {
        // Refused entries are gathered first and taken out afterwards, so that the list does not
        // change under the iterator walking it.
        std::vector<CmObject*> refused;
        walk = list.newIterator();
        while (CmObject* element = walk->next())
            if (!tree->canRemoveEntry(static_cast<GTreeEntry*>(element), false)) refused.push_back(element);
        delete walk;
        for (CmObject* element : refused)
            list.remove(element);
        if (mixed || list.isEmpty()) return 1;
        if (commonParent && commonParent->hasFlags(GTreeEntry::kFilled))
        {
            if (!tree->removeEntries(list)) return 1;
            tree->deferChanged(1);
        }
        else
        {
            auto* macro = new GTreeMacroCommand(tree);
            walk = list.newIterator();
            while (CmObject* element = walk->next())
                macro->addCommand(new GTreeRemoveCommand(tree, static_cast<GTreeEntry*>(element), false));
            delete walk;
            macro->perform(action, kTreeRemoveText.getText(), treeProcessorOf(this));
            macro->releaseRef();
        }
    }
    // Delivers the deferred change notices now, so that the rows counted below are those left
    // after the deletion.
    FDependencies::instance()->flushDeferred();
    const bool notifying = selection->isNotifying();
    selection->setNotify(false);
    selection->removeAll();
    // The old focus entry may be among the deleted ones. Clearing it also keeps it out of the
    // selection code that setFocusRow runs.
    focusEntry = nullptr;
    const int32 count = countRows();
    // The row number is kept unless the list became too short. With rows 7 to 9 of ten deleted,
    // count is 7 and row 7 becomes 6; with rows 2 and 3 deleted, row 2 stays and now shows the
    // former row 4. No rows left means no focus.
    int32 row = firstRow;
    if (count >= 1 && row > count - 1) row = count - 1;
    GTreeRowInfo info(row);
    if (count >= 1 && findRow(info)) setFocusRow(info, true);
    if (notifying) selection->setNotify(true);
    return 1;
}

// ---------------------------------------------------------------------------
// Folders

void GTreeViewerBase::createFolder(GTreeEntry* parent)
{
    GTree* tree = getTree();
    if (!parent || !tree) return;
    // The tree command makes nothing of a missing object: the folder is made
    // here and handed to it, which inserts it (and takes it back on undo).
    auto* folder = new GTreeEntry(tree, kTreeNewFolderText.getText(), nullptr, nullptr);
    folder->setFlags(GTreeEntry::kFolder, true);
    auto* command = new GTreeInsertCommand(tree, parent, folder, nullptr, false);
    command->perform(kTreeCreateFolderText.getText(), treeProcessorOf(this));
    GTreeEntry* created = command->getEntry();
    // If the command ended up with some other entry or none, the folder made here is not the one
    // in use and its reference is given back.
    if (created != folder) folder->releaseRef();
    if (created && created->isLinked())
    {
        // The insertion's waiting notices go out before the row is looked up, since selecting and
        // renaming both need the new entry's row.
        FDependencies::instance()->flushDeferred();
        GTreeRowInfo info(created);
        if (findRow(info))
        {
            setFocusRow(info, true);
            URect rect;
            if (getRowRect(info, rect)) beginEditEntry(created, rect);
        }
    }
    // The command is released last, because `created` was obtained from it and is used until here.
    command->releaseRef();
}

// ---------------------------------------------------------------------------
// Renaming in place

bool GTreeViewerBase::beginEditEntry(GTreeEntry* entry, const URect& rowRect)
{
    // Opens a text field over the entry's label. Only movable entries with a text can be renamed,
    // and if there is a data object the informer may refuse; each refusal returns before editEntry
    // or the present control is touched.
    GTree* tree = getTree();
    URect& shared = treeRenameRect();
    // Copied into the shared rectangle because editRect keeps a pointer beyond this call, while
    // rowRect may be a caller's local. takeTypedName repaints this area once the name is taken.
    shared = rowRect;
    if (!entry || !tree || !entry->hasFlags(GTreeEntry::kMovable)) return false;
    if (entry->getDataObject() && informer && !informer->canRename(entry->getDataObject())) return false;
    const char16* title = tree->getEntryText(entry);
    if (!title) return false;
    editEntry = entry;
    editColumn = informer ? informer->getTreeColumn() : 0;
    editRow = -1;
    // The field starts 2 before the label and is 2 taller at top and bottom. For a row at left 10,
    // top 32, bottom 48 and an icon width of 20, it begins at 28 and reaches from 30 to 50.
    URect rect(rowRect.left + iconWidth(entry) - 2, rowRect.top - 2, rowRect.right, rowRect.bottom + 2);
    // In this viewer the field may be wider than the present name, to leave room for typing. It
    // ends at the row's right plus 5, or further right at the end of the first visible column or
    // of the visible area, and is at least 60 wide. A row ending at 100 in a column ending at 180
    // gives 180.
    if (isA("GTreeViewer"))
    {
        int32 right = rowRect.right + 5;
        URect visible;
        int32 left = 0, columnRight = 0;
        if (columns && columns->countVisible() >= 2)
        {
            if (columns->columnRangeByIndex(0, left, columnRight)) right = std::max(right, columnRight);
        }
        else if (getVisibleRect(visible))
            right = std::max(right, int32(visible.right));
        rect.right = std::max(right, rect.left + 60);
    }
    auto* edit = new UTextEdit(rect, 3, Veltraxon::String(title), nullptr, -1);
    // The old control goes before editRect and editState are set: closing it commits with the old
    // editRect and can run takeTypedName, which would turn a fresh -1000 into -1 and lose the new
    // name.
    setEditControl(nullptr);
    editRect = &shared;
    editState = -1000;
    setEditControl(edit);
    // setEditControl took references of its own, so the one from `new` is given back.
    edit->releaseRef();
    return true;
}

// Fails if the entry has no row at the moment, for instance inside a closed folder; it opens
// nothing to reach it.
bool GTreeViewerBase::beginEdit(GTreeEntry* entry)
{
    GTreeRowInfo info(entry);
    URect rect;
    if (!entry || !findRow(info) || !getRowRect(info, rect)) return false;
    return beginEditEntry(entry, rect);
}

// Installs a control the caller made. With a `state` other than -1000 its text is not taken as an
// entry name by takeTypedName; it still goes to the informer's commitCellEdit when the control
// closes.
bool GTreeViewerBase::setEditControlFor(UView* control, CmObject* rect, int32 state)
{
    setEditControl(nullptr);
    editRect = rect;
    editState = state;
    setEditControl(control);
    return true;
}

void GTreeViewerBase::setEditControl(UView* control)
{
    if (treeSettingEditControl) return;
    treeSettingEditControl = true;
    if (editControl)
    {
        UView* old = editControl;
        auto* edit = old->isA("UControl") ? static_cast<UControl*>(old) : nullptr;
        UValue* value = edit ? edit->getValue() : nullptr;
        if (value)
        {
            // The value is held here because it is still needed after the control has been removed
            // and released.
            value->retain();
            if (value->isEnabled())
            {
                FMessage sync("SyncValue");
                old->notify(sync);
                // A typed name whose notice still waits is taken now, before
                // the control goes.
                FDependencies::instance()->flushDeferred(value);
                Veltraxon::String text;
                value->toString(text);
                if (informer) informer->commitCellEdit(editEntry, editColumn, text.text16(), editRect);
            }
        }
        // Cleared before the control is taken down, so that editControlNotice ignores notices sent
        // during the removal.
        editControl = nullptr;
        old->removeDependent(this);
        URect frame = old->getFrameRect();
        // Two references are held on an installed control, one for editControl and one for its
        // place in the view. The second is dropped only if the control was still a child and was
        // removed here; the release at the end of this block drops the first.
        if (old->getParent() == this && removeView(old)) old->release();
        invalidRect(frame);
        if (value)
        {
            // Notices still waiting would arrive for an edit that is over, so they are cancelled
            // before the viewer is detached as formatter.
            FDependencies::instance()->cancelDeferred(value);
            value->setFormatter(nullptr, 0, false);
            value->release();
        }
        if (UWindow* window = getWindow()) window->setFocus(this);
        old->release();
    }
    editControl = control;
    if (control)
    {
        control->retain();
        auto* edit = control->isA("UControl") ? static_cast<UControl*>(control) : nullptr;
        UValue* value = edit ? edit->getValue() : nullptr;
        // Notices left from filling the control with its first text are dropped; otherwise they
        // would count as typing and use up the rename.
        if (value) FDependencies::instance()->cancelDeferred(value);
        if (control->isA("UTextDisplay") && informer)
        {
            UFont font = informer->getFont();
            static_cast<UTextDisplay*>(control)->setFont(font);
        }
        control->retain();
        addView(control);
        // Each control gets a fresh tag, the one a posted ResetEditControl is compared with.
        if (value) value->setFormatter(this, treeTakeEditTag(), false);
        control->addDependent(this);
        if (UWindow* window = getWindow()) window->setFocus(control);
    }
    treeSettingEditControl = false;
}

// Returns true if the notice came from the present edit, either its value or the control itself. A
// notice from the value takes the name, except for message 2; one from the control asks for the
// edit to end.
bool GTreeViewerBase::editControlNotice(CmObject* sender, int32 message)
{
    if (!sender || !editControl) return false;
    auto* edit = editControl->isA("UControl") ? static_cast<UControl*>(editControl) : nullptr;
    UValue* value = edit ? edit->getValue() : nullptr;
    if (value && sender == value)
    {
        if (message == 2) return true;
        takeTypedName(value);
        return true;
    }
    if (sender != editControl) return false;
    if (hasOption(kEndingEdit)) return true;
    if (!value) return true;
    // Posted, not carried out at once, because the sender is the very control that would be
    // removed. The tag protects whatever control is present when the message arrives.
    auto* reset = new FMessage("ResetEditControl");
    reset->setInt("Tag", value->getTag());
    if (!value->isEnabled()) reset->setInt("Canceled", 1);
    FMessenger::instance()->postMessage(this, reset, false);
    return true;
}

void GTreeViewerBase::takeTypedName(UValue* value)
{
    // Takes effect at most once per rename: the first call turns editState from -1000 to -1 and
    // later notices return here. This keeps the flush in setEditControl from renaming again after
    // the name was already taken.
    const int32 nameColumn = informer ? informer->getTreeColumn() : 0;
    if (editState != -1000 || editColumn != nameColumn) return;
    editState = -1;
    GTree* tree = getTree();
    GTreeEntry* entry = editEntry;
    if (!tree || !entry) return;
    Veltraxon::String text;
    value->toString(text);
    const char16* present = tree->getEntryText(entry);
    // An empty or unchanged text leaves the entry as it is, with no sorting or repainting.
    if (text.isEmpty() || (present && text == present)) return;
    // A NUL would cut the name short behind the user's back.
    const char16* typed = text.text16();
    if (!typed || std::char_traits<char16>::length(typed) != static_cast<size_t>(text.length())) return;
    // The name of a data object belongs to the informer, which may refuse it; an entry without one
    // is renamed directly. In both cases no tree command is made here.
    if (entry->getDataObject())
    {
        if (!informer || !informer->renameObject(entry, text.text16())) return;
    }
    else
        entry->setName(text.text16());
    bool replaced = false;
    GTreeEntry* parent = entry->getParentEntry();
    // Sorting can move the entry to another row, so the saved rectangle no longer covers what
    // changed and the whole viewer is repainted.
    if (parent && parent->hasFlags(GTreeEntry::kSorted))
    {
        parent->resortSubEntry(tree, entry);
        replaced = true;
    }
    updateScrollSize(true, true);
    if (informer)
        for (int32 i = 0; i < informer->countViewers(); ++i)
            if (GTreeViewerBase* other = informer->getViewer(i); other && other != this) other->invalidate();
    if (replaced || entry->hasFlags(GTreeEntry::kFilled))
        invalidate();
    else
        invalidRect(treeRenameRect());
}

// Return: a cell action, else a rename, else opening or closing.
bool GTreeViewer::editFocusEntry()
{
    if (!focusEntry) return false;
    const uint32 informerFlags = informer ? informer->getFlags() : 0;
    // With cell actions switched off, Return neither reaches the informer nor starts a rename; it
    // only opens or closes the entry.
    if (informerFlags & kInformerNoCellActions)
    {
        toggleFocusExpanded();
        return true;
    }
    GTreeRowInfo info(focusEntry);
    URect rect;
    getEntryRowRect(info, rect);
    int32 left = 0, right = 0;
    if (columns && columns->columnRangeByNumber(0, left, right))
    {
        // The left edge is the further right of row and column start, so the cell does not reach
        // into the indentation.
        rect.left = std::max(rect.left, left);
        rect.right = right;
    }
    editEntry = focusEntry;
    editColumn = 0;
    editRow = -1;
    if (informer && informer->onCellClick(focusEntry, rect, 0, this, 0)) return true;
    if (!(informerFlags & kInformerNoRename) && beginEditEntry(focusEntry, rect)) return true;
    toggleFocusExpanded();
    return true;
}
