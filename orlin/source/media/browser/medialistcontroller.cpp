/*
 * Shows one media list in several numbered matrix views that share rows, selection and sorting.
 * List 0 leads: its selected rows are read to build the selection, and its row count sizes the
 * marks when a selection is restored. Notices and selection changes mostly just set flag bits, and
 * the idle message then rebuilds the selection or pulls new results into the views. Each list has
 * a column layout and, indexed by column number, a row of attribute handlers that turns a clicked
 * column into a sort key. Layouts are kept apart from the views, so a view can go while its layout
 * stays.
 */
#include "media/browser/medialistcontroller.h"

#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"
#include "media/attributes/mediadefaults.h"
#include "media/browser/attributelisteditor.h"
#include "media/browser/medialistdef.h"
#include "media/database/mediabase.h"

#include "audio/media/mediabrowserconfiguration.h"
#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/strings/vstring.h"

#include "base/actions/gaction.h"
#include "base/files/fnfilesystem.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/ucursor.h"
#include "gui/menus/umenu.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uscrollbar.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace WzMedia
{

namespace
{

// The notice code on which MatrixViewer::update forgets a view; other codes are ignored there.
constexpr int32 kViewGone = 2;
constexpr uint16 kColumnSet =
    UColumnList::columnsMovable | UColumnList::columnsResizable | UColumnList::sortable;

// One switch shared by every controller in the process, not a state of a single list.
bool gEditingAllowed = true;

// Null for a null view and for a view with some other definition, so callers can skip such views
// without knowing their kind.
MediaListDef* definitionOf(UMatrixView* view)
{
    UMatrixDef* definition = view ? view->getDefinition() : nullptr;
    return definition && definition->isA("WzMedia::MediaListDef") ? static_cast<MediaListDef*>(definition)
                                                                  : nullptr;
}

// A description attribute that switches: missing gives the default, "0",
// "false" and "no" are off.
bool switchAttribute(FViewNode* node, const char* key, bool byDefault)
{
    const char* text = node ? node->getOption(key) : nullptr;
    if (!text || !*text) return byDefault;
    // The comparison is exact in case, so "False" or "NO" counts as on. An empty text never gets
    // here; it has already taken the default.
    return std::strcmp(text, "0") != 0 && std::strcmp(text, "false") != 0 && std::strcmp(text, "no") != 0;
}

// The path object under "FilePath"; null without one.
FPath* listFilePathOf(IAttributes* attributes)
{
    Variant value;
    if (!attributes || attributes->getAttribute("FilePath", value) != Veltraxon::kResultOk) return nullptr;
    if (value.getKind() != Variant::kObject || !value.object) return nullptr;
    return static_cast<FPath*>(CmObject::castFromUnknown(value.object, "FPath"));
}

// Whether the value is a text with something in it.
bool hasText(const Variant& value)
{
    if (value.getKind() == Variant::kString8) return value.string8 && *value.string8;
    if (value.getKind() == Variant::kString16) return value.string16 && *value.string16;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// MatrixViewer

MatrixViewer::~MatrixViewer()
{
    // The views are not owned: this ends the subscriptions and releases nothing.
    removeAll();
}

UMatrixView* MatrixViewer::getView(int32 list) const
{
    // Looked up with find, because indexing the map would insert an empty entry for an unknown
    // number, and the loops here call through each entry without a null check.
    auto found = views.find(list);
    return found == views.end() ? nullptr : found->second;
}

// Puts a view under a list number, or removes the entry when the view is null. The scroll group
// and scroll control name of a removed view stay on record for its number; a negative group or a
// null name leaves the recorded one as it is.
void MatrixViewer::setView(UMatrixView* view, int32 list, int32 scrollGroup, const char8* scrollControl)
{
    UMatrixView* old = getView(list);
    // Setting the same view again must not subscribe a second time, but it may still bring a new
    // group or control name below.
    if (old != view)
    {
        if (old) old->removeDependent(this);
        if (view)
        {
            view->addDependent(this);
            views[list] = view;
        }
        else
            views.erase(list);
    }
    if (scrollControl) scrollControls[list] = scrollControl;
    if (scrollGroup >= 0)
    {
        // The view is already in the map at this point, which couple needs to find it as leader or
        // follower.
        scrollGroups[list] = scrollGroup;
        couple(scrollGroup);
    }
}

// Lets the views of a group scroll together vertically. The first view of the group with a
// vertical bar leads, and those without a bar take over its vertical value but keep their own
// horizontal one. For example, if list 0 has no bar and list 1 has one, nothing happens when list
// 0 arrives; once list 1 is set, list 0 takes list 1's vertical value.
void MatrixViewer::couple(int32 group)
{
    UMatrixView* leader = nullptr;
    for (const auto& [list, view] : views)
    {
        auto found = scrollGroups.find(list);
        if (found == scrollGroups.end() || found->second != group) continue;
        if (!leader && view->hasVerticalScrollBar())
        {
            leader = view;
            break;
        }
    }
    // No view with a bar has arrived yet; the call made for a later view of the group tries again.
    if (!leader) return;
    for (const auto& [list, view] : views)
    {
        auto found = scrollGroups.find(list);
        if (found == scrollGroups.end() || found->second != group || view == leader) continue;
        if (!view->hasVerticalScrollBar())
            view->setScrollValues(view->getScrollValue(false), leader->getScrollValue(true));
    }
}

void MatrixViewer::removeAll()
{
    for (const auto& entry : views)
        entry.second->removeDependent(this);
    views.clear();
}

// Links a separate scroll bar to the horizontal value of the list whose recorded control name
// matches. If several lists name the same control, the last one visited keeps the bar.
void MatrixViewer::connectScrollBar(UScrollBar* bar, const char8* templateName)
{
    if (!bar || !templateName) return;
    for (const auto& [list, name] : scrollControls)
        if (name == templateName)
            if (UMatrixView* view = getView(list))
                if (UValue* horizontal = view->getScrollValue(false)) bar->setValue(horizontal);
}

// A copy of the keys, so that a caller may remove views while it walks the numbers, as "Reset
// State" does.
std::vector<int32> MatrixViewer::numbers() const
{
    std::vector<int32> out;
    for (const auto& entry : views)
        out.push_back(entry.first);
    return out;
}

int32 MatrixViewer::numberOf(const UView* view) const
{
    for (const auto& [list, held] : views)
        if (held == view) return list;
    return -1;
}

// Marks the definitions as being updated by the program. Callers bracket bulk row changes with
// true and false so that these stay quiet; views without a MediaListDef are passed over.
void MatrixViewer::setUpdating(bool state)
{
    for (const auto& entry : views)
        if (MediaListDef* definition = definitionOf(entry.second)) definition->setUpdating(state);
}

void MatrixViewer::deselectAll()
{
    for (const auto& entry : views)
        entry.second->deselectAll();
}

void MatrixViewer::selectAll()
{
    for (const auto& entry : views)
        entry.second->selectAll();
}

// Drops a view that reports it is gone, under whichever number it stands. The loop goes on from
// the iterator erase returns, since the erased one is no longer valid.
void MatrixViewer::update(CmObject* sender, int32 code)
{
    if (code != kViewGone) return;
    for (auto it = views.begin(); it != views.end();)
        if (it->second == sender)
            it = views.erase(it);
        else
            ++it;
}

// ---------------------------------------------------------------------------
// MediaListController

MediaListController::MediaListController()
{
    values = new UValueContainer;
    values->addIntValue(0, INT_MAX, nullptr, 0, "mediaCount");
    for (auto [tag, name] : {std::pair<int32, const char*>{kManageAttributesTag, "manageAttributes"},
                             {kShowFamilyTag, "showFamily"},
                             {kDeleteTag, "delete"}})
    {
        UValue* value = values->addBoolValue(this, tag, name);
        value->addDependent(this);
        // Showing the family and deleting depend on a selection, and there is none yet;
        // updateValues switches them on later. Managing attributes is available from the start.
        if (tag != kManageAttributesTag) value->setEnabled(false);
    }
    // From here on the "Idle" messages arrive in notify, which runs the pending work.
    UController::instance().addIdleClient(this);
}

// The order matters. Idle and posted messages are cut off first, then the views are let go, and
// only then is the media list taken away, because that step still saves the columns and needs the
// layouts and the type entry. These are released afterwards.
MediaListController::~MediaListController()
{
    UController::instance().removeIdleClient(this);
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    // Left on for good: from here on, changes in the views are no longer to be treated as the
    // user's.
    for (int32 list : views.numbers())
        if (UMatrixView* view = views.getView(list))
            if (MediaListDef* definition = definitionOf(view)) definition->setUpdating(true);
    views.removeAll();
    // Passing null saves the columns of each list before the media list is detached.
    setMediaList(nullptr);
    forgetPending();
    if (selection)
    {
        selection->removeDependent(this);
        selection->releaseRef();
        selection = nullptr;
    }
    for (auto& [list, layout] : layouts)
    {
        layout->removeDependent(this);
        layout->releaseRef();
    }
    layouts.clear();
    // Each entry holds one reference, whether it is a real handler or a placeholder for a column
    // without one.
    for (auto& [list, entries] : handlers)
        for (CmObject* handler : entries)
            handler->releaseRef();
    if (typeEntry)
    {
        typeEntry->removeDependent(this);
        typeEntry->releaseRef();
    }
    for (const char* name : {"manageAttributes", "showFamily", "delete"})
        if (UValue* value = values->findValue(name)) value->removeDependent(this);
    values->releaseRef();
}

tresult MediaListController::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, IMediaListController::iid))
    {
        addRef();
        *obj = static_cast<IMediaListController*>(this);
        return Veltraxon::kResultOk;
    }
    return FController::queryInterface(iid, obj);
}

bool MediaListController::isEditingAllowed()
{
    return gEditingAllowed;
}

void MediaListController::setEditingAllowed(bool state)
{
    gEditingAllowed = state;
}

UValue* MediaListController::findValue(const char8* name)
{
    return values->findValue(name);
}

// The numbers of views and of layouts together, in ascending order. A list whose view is gone can
// still have a layout, and its columns must not be left out when they are saved or reset.
std::vector<int32> MediaListController::listNumbers() const
{
    std::vector<int32> out = views.numbers();
    for (const auto& entry : layouts)
        if (std::find(out.begin(), out.end(), entry.first) == out.end()) out.push_back(entry.first);
    std::sort(out.begin(), out.end());
    return out;
}

// ---- views

UView* MediaListController::createView(const char8* name, FViewNode* node)
{
    // The digits after the prefix choose the list: "MediaList2" gives list 2, while plain
    // "MediaList" has no digits to read and gives list 0.
    if (!name || std::strncmp(name, "MediaList", 9) != 0) return nullptr;
    int32 list = 0;
    if (std::sscanf(name, "MediaList%d", &list) != 1) list = 0;
    // There is one view per number. A view that has lost its parent is handed out again; one that
    // still sits in a window is not, and the answer is null.
    if (UMatrixView* existing = views.getView(list)) return existing->getParent() ? nullptr : existing;

    resolveEntry();
    // The old layout goes without being saved, so the saveColumns call inside resetColumns finds
    // nothing to write and the stored columns are taken up as they are.
    setLayout(list, nullptr);

    uint64 style = UMatrixView::kRowSelection | UMatrixView::kClickSelects |
                   UMatrixView::kClickOutsideDeselects | UMatrixView::kCellFocus | UMatrixView::kHeader;
    if (switchAttribute(node, "verticalScrollBar", true)) style |= UScrollView::kVerticalBar;
    if (switchAttribute(node, "horizontalScrollBar", true)) style |= UScrollView::kHorizontalBar;
    // In the save and select modes one medium is chosen, so multiple rows must not be selectable.
    if (isSaveMode() || isSelectMode()) style |= UMatrixView::kSingleSelection;
    const char* title = node ? node->getOption("hasTitle") : nullptr;
    // Here just "0" matches; "false" and "no", which turn off the switches above, leave the title
    // in place.
    if (title && std::strcmp(title, "0") == 0) style &= ~UScrollView::kHeader;
    uint32 matrixFlags = UMatrixView::kStriped | UMatrixView::kEmphasizeSorting;
    if (switchAttribute(node, "boldColumnOne", true)) matrixFlags |= UMatrixView::kBoldFirstColumn;
    if (switchAttribute(node, "navigateOutRight", false)) matrixFlags |= UMatrixView::kRightStops;
    if (switchAttribute(node, "navigateOutLeft", false)) matrixFlags |= UMatrixView::kLeftStops;

    // The skin's bitmap fonts when the description names all four.
    MediaListDef* definition = nullptr;
    auto* bitmapDefinition = new MediaListBitmapDef(this, list);
    if (bitmapDefinition->init(node))
        definition = bitmapDefinition;
    else
    {
        bitmapDefinition->releaseRef();
        definition = new MediaListDef(this, list);
    }
    const URect frame = node ? node->getRect() : URect(0, 0, 300, 200);
    auto* view = new UMatrixView(frame, style, definition, nullptr, -1, matrixFlags);
    view->setWantsFocus(true);

    int32 group = -1;
    const char* groupText = node ? node->getOption("verticalScrollGroup") : nullptr;
    // A text that does not start with a number gives 0, which is a real group, unlike the -1 of a
    // missing text.
    if (groupText && *groupText) group = std::atoi(groupText);
    views.setView(view, list, group, node ? node->getOption("horizontalScrollControl") : nullptr);
    // Asked for after setView, since coupling may have exchanged the view's vertical value for the
    // leader's. The snapper then goes to the value the view really scrolls by.
    if (UValue* vertical = view->getScrollValue(true))
        if (vertical->isA("UScrollValue")) static_cast<UScrollValue*>(vertical)->setSnapper(definition);

    // With a list already attached the view is filled at once, as no further change notice may
    // come to do it. The row count goes in before restoreSelection, which sizes its marks by it.
    if (mediaList)
    {
        view->setRowCount(mediaList->count());
        values->findValue("mediaCount")->setValue(mediaList->count());
        resetColumns(list);
        restoreSelection();
    }
    return view;
}

// Hands the view back unchanged. For a scroll bar it posts a message instead of connecting
// directly, so that the bar may come before its list in the description and the list is looked up
// once the message arrives.
UView* MediaListController::verifyView(UView* view, FViewNode* node)
{
    if (view && node && node->getClassName() == "scrollbar")
    {
        auto* message = new FMessage("ConnectScrollBar");
        message->setObject("scrollBar", view, 0);
        // The template the bar is made of, else its own name.
        const char* templateName = node->getOption("template");
        message->setString8("scrollBarTemplate", templateName ? templateName : node->getName().c_str());
        if (FMessenger* messenger = FMessenger::instance())
            messenger->postMessage(static_cast<CmObject*>(this), message, false);
        else
            message->releaseRef();
    }
    return view;
}

// Commands answer with the result of MediaListCommands, which may be -1. "Reset State" answers 2
// when at least one view was let go and 0 otherwise, and the remaining messages give 1 or 0 from
// notify.
int32 MediaListController::dispatchMessage(FMessage& message)
{
    if (message.isMessage("Interpret") || message.isMessage("CanInterpret"))
        return MediaListCommands::notify(*this, message);
    if (message.isMessage("Reset State"))
    {
        auto* parent =
            static_cast<UView*>(message.getObject("Parent") && message.getObject("Parent")->isA("UView")
                                    ? message.getObject("Parent")
                                    : nullptr);
        if (!parent) return 0;
        bool removed = false;
        for (int32 list : views.numbers())
        {
            UMatrixView* view = views.getView(list);
            // Concerns the parent itself and any view below it; lists in other windows keep their
            // views.
            if (!view || (view != parent && !view->isDescendantOf(parent))) continue;
            // Saved before the view goes, because a view created later for this number drops the
            // layout and starts from the stored columns.
            saveColumns(list);
            views.setView(nullptr, list);
            removed = true;
        }
        return removed ? 2 : 0;
    }
    return notify(message) ? 1 : 0;
}

bool MediaListController::notify(FMessage& message)
{
    if (message.isMessage("Idle"))
    {
        // Work waits while a mouse button is down, so rows do not change under a drag. The flags
        // stay set, so the next idle message with the buttons up catches up.
        if (UController::instance().getMouseButtons() == 0) doIdleWork();
        return true;
    }
    if (message.isMessage("ContextMenu")) return false;
    if (message.isMessage("ConnectScrollBar"))
    {
        CmObject* bar = message.getObject("scrollBar");
        if (bar && bar->isA("UScrollBar"))
            views.connectScrollBar(static_cast<UScrollBar*>(bar), message.getString8("scrollBarTemplate"));
        return true;
    }
    return false;
}

// ---- the media list

void MediaListController::setMediaList(MediaList* list)
{
    // The columns must be saved before detachList, since saveColumns does nothing without a media
    // list. A first list has no predecessor whose columns could be worth saving.
    if (mediaList || !list)
        for (int32 n : listNumbers())
            saveColumns(n);
    const bool replaced = list != mediaList;
    if (replaced)
    {
        detachList();
        if (list) attachList(list);
    }
    // The first list ever attached lays out the columns. Later lists keep them and just move the
    // sort mark; if the media type differs, loadList resets the columns when the results come.
    if (list && !listAttachedOnce)
    {
        listAttachedOnce = true;
        for (int32 n : listNumbers())
            resetColumns(n);
    }
    else if (list && replaced)
        // The headers mark what this list is sorted by, whichever list the
        // columns were laid out for.
        for (int32 n : listNumbers())
            markSortedColumn(n);
}

// Undoes what attachList set up. The member is cleared last, because each step before still uses
// it.
void MediaListController::detachList()
{
    if (!mediaList) return;
    if (MediaBase* base = MediaBase::existingInstance()) base->removeObserver(mediaList);
    mediaList->setListController(nullptr);
    mediaList->removeDependent(this);
    mediaList->releaseRef();
    mediaList = nullptr;
}

void MediaListController::attachList(MediaList* list)
{
    // The controller holds its own reference, given back in detachList.
    list->retain();
    mediaList = list;
    list->addDependent(this);
    list->setListController(this);
    if (MediaBase* base = MediaBase::existingInstance()) base->addObserver(list);
    // Subscribed above, the controller receives this code 1 in update, which sets kListPending.
    // The first load thus runs through the idle work like every later one.
    list->deferChanged(1);
}

// ---- selection

ListMedium* MediaListController::getSelection()
{
    // Made on first demand, which is how callers get an empty selection instead of null.
    // Subscribing lets update redraw the views when media are added to it.
    if (!selection)
    {
        selection = new ListMedium;
        selection->addDependent(this);
    }
    return selection;
}

void MediaListController::dropSelection()
{
    if (selection)
    {
        selection->removeDependent(this);
        selection->releaseRef();
        selection = nullptr;
    }
    views.setUpdating(true);
    views.deselectAll();
    views.setUpdating(false);
}

void MediaListController::selectAllRows()
{
    views.setUpdating(true);
    views.selectAll();
    views.setUpdating(false);
    // An explicit choice of rows replaces the wait for media that have not arrived yet.
    forgetPending();
    flags |= kSelectionPending;
}

// Takes the current row from list 0 and applies the target to each list. Only the sign of the step
// counts. With 5 rows, down from row 4 gives min(5, 4) = 4, down with nothing selected (-1) gives
// 0, and up from row 0 gives max(-1, 0) = 0. The updating mark is left off, so the change counts
// as the user's.
void MediaListController::moveSelection(int32 step)
{
    UMatrixView* first = views.getView(0);
    if (!first) return;
    const int32 rows = first->getRowCount();
    const int32 current = first->firstSelectedRow();
    int32 target;
    if (step < 0)
        target = std::max(current - 1, 0);
    else
    {
        if (rows <= 0) return;
        target = current < 0 ? 0 : std::min(current + 1, rows - 1);
    }
    for (int32 list : views.numbers())
    {
        UMatrixView* view = views.getView(list);
        view->deselectAll();
        view->selectRow(target);
        view->scrollCellIntoView(-1, target);
    }
}

int32 MediaListController::getRowHeight()
{
    UMatrixView* first = views.getView(0);
    return first ? first->getRowHeight() : 0;
}

// The two names are valid just for the length of the notice. Dependents must read them while
// handling kPerformCommand, as they are cleared right after it.
void MediaListController::announceCommand(const char8* category, const char8* name)
{
    commandCategory = category ? category : "";
    commandName = name ? name : "";
    changed(kPerformCommand);
    commandCategory.clear();
    commandName.clear();
}

ListMedium* MediaListController::getPendingSelection()
{
    if (!pending) pending = new ListMedium;
    return pending;
}

// Makes the current selection outlive a reload: media already waiting are skipped, so calling it
// twice adds nothing new.
void MediaListController::addSelectionToPending()
{
    if (!selection) return;
    ListMedium* target = getPendingSelection();
    for (int32 i = 0; i < selection->count(); ++i)
        if (IMedium* medium = selection->getMedium(i))
            if (target->indexOf(medium) < 0) target->addMedium(medium);
}

// Takes over one reference from the caller. The pending list is given the medium first and the
// reference is released afterwards, so the caller must not release it again.
void MediaListController::addPending(IMedium* medium)
{
    if (!medium) return;
    getPendingSelection()->addMedium(medium);
    medium->release();
}

void MediaListController::forgetPending()
{
    if (!pending) return;
    pending->releaseRef();
    pending = nullptr;
}

bool MediaListController::hasPending() const
{
    return pending && pending->count() > 0;
}

// Moves a medium that was waited for from the pending list into the selection. With A, B and C
// pending, the arrival of B gives index 1 and leaves A and C. Its row is marked by a later
// restoreSelection, and the flag has doIdleWork announce kPendingFound.
void MediaListController::mediumArrived(IMedium* medium)
{
    if (!medium || !pending) return;
    const int32 index = pending->indexOf(medium);
    if (index < 0) return;
    getSelection()->addMedium(medium);
    // The pending list has no removal of one item: it is rebuilt without it.
    auto* rest = new ListMedium;
    for (int32 i = 0; i < pending->count(); ++i)
        if (i != index) rest->addMedium(pending->getMedium(i));
    pending->releaseRef();
    pending = rest;
    flags |= kPendingSelected;
}

// Repeats a change of one row in the other views. The selection object is then thrown away rather
// than adjusted, and the idle work builds it anew from list 0, so many quick changes cost one
// rebuild.
void MediaListController::mirrorRow(UMatrixView* source, int32 row, bool selected)
{
    views.setUpdating(true);
    for (int32 list : views.numbers())
    {
        UMatrixView* view = views.getView(list);
        if (view == source) continue;
        if (selected)
            view->selectRow(row);
        else
            view->deselectRow(row);
    }
    views.setUpdating(false);
    // Once the user picks rows, media still awaited must not be added to that choice.
    forgetPending();
    if (selection)
    {
        selection->removeDependent(this);
        selection->releaseRef();
        selection = nullptr;
    }
    flags |= kSelectionPending;
}

// Copies the complete row selection of one view to the others, for changes that touch more than
// one row.
void MediaListController::mirrorSelection(UMatrixView* source)
{
    if (!source) return;
    UWaitCursor wait;
    views.setUpdating(true);
    for (int32 list : views.numbers())
    {
        UMatrixView* view = views.getView(list);
        if (view == source) continue;
        view->deselectAll();
        for (int32 row = 0; row < source->getRowCount(); ++row)
            if (source->isRowSelected(row)) view->selectRow(row);
    }
    views.setUpdating(false);
    // Row -1 stands for no row: the call is made for its second half, which drops the pending
    // media and the selection and requests the rebuild.
    mirrorRow(source, -1, false);
}

void MediaListController::addCommandItem(UMenu* menu, const char8* category, const char8* name,
                                         const char16* title)
{
    if (!menu || !category || !name) return;
    UCommandMenuItem* item = menu->addCommand(category, name, title);
    if (!item) return;
    FMessage query("CanInterpret");
    query.setObject("Action", new GAction(category, name), 1);
    // Both 0 (not handled) and -1 (cannot be done) disable the item.
    item->setEnabled(MediaListCommands::notify(*this, query) > 0);
}

// Reads the selection from the rows of list 0, where a row number is also the index in the media
// list. Without that view or without a media list the result is an empty selection, not null.
void MediaListController::rebuildSelection()
{
    auto* made = new ListMedium;
    UMatrixView* first = views.getView(0);
    if (first && mediaList)
        for (int32 row = 0; row < first->getRowCount(); ++row)
            if (first->isRowSelected(row))
                if (IMedium* medium = mediaList->getMedium(row)) made->addMedium(medium);
    if (selection)
    {
        selection->removeDependent(this);
        selection->releaseRef();
    }
    selection = made;
    // Subscribed after filling, so that adding the media does not call update and redraw the views
    // once for each of them.
    selection->addDependent(this);
    updateValues();
}

// Sets which switches are usable for the current selection. One medium with a family is enough for
// showing the family, while deleting needs every selected medium to pass.
void MediaListController::updateValues()
{
    const int32 count = selection ? selection->count() : 0;
    UValue* family = values->findValue("showFamily");
    Variant value;
    bool hasFamily = false;
    for (int32 i = 0; i < count && !hasFamily; ++i)
    {
        IMedium* medium = selection->getMedium(i);
        IAttributes* attributes = medium ? medium->getInfo() : nullptr;
        if (attributes && attributes->getAttribute("MediaFamily", value) == Veltraxon::kResultOk)
            hasFamily = hasText(value);
    }
    // The switch stays usable while it is on, even if the selection has no family; otherwise the
    // user could not turn it off again.
    family->setEnabled(hasFamily || family->getValue() != 0);

    bool deletable = count > 0;
    FNFileSystem* files = FNFileSystem::instance();
    for (int32 i = 0; i < count && deletable; ++i)
    {
        IMedium* medium = selection->getMedium(i);
        FPath* path = listFilePathOf(medium ? medium->getInfo() : nullptr);
        // A medium without a path does not stand in the way. With three media selected and the
        // second one's file not writable, the loop ends there and "delete" is disabled; a path
        // without a file system object has the same effect.
        if (path) deletable = files && files->isWritable(path);
    }
    values->findValue("delete")->setEnabled(deletable);
}

// Marks the rows of the selected media again after the rows have changed. With B and D selected
// and the rows now A, B, C, D, the marks are 0, 1, 0, 1. Selected media without a row are skipped
// but stay in the selection, so they are marked again should their row return.
void MediaListController::restoreSelection()
{
    UMatrixView* first = views.getView(0);
    if (!selection || selection->count() == 0 || !first || !mediaList) return;
    std::vector<bool> marked(static_cast<size_t>(std::max(first->getRowCount(), 0)), false);
    for (int32 i = 0; i < selection->count(); ++i)
    {
        const int32 row = mediaList->indexOf(selection->getMedium(i));
        if (row >= 0 && row < first->getRowCount()) marked[static_cast<size_t>(row)] = true;
    }
    // Rows that already stand right are left alone, which spares deselecting and selecting them in
    // every view.
    bool same = true;
    for (int32 row = 0; row < first->getRowCount() && same; ++row)
        same = first->isRowSelected(row) == marked[static_cast<size_t>(row)];
    if (same)
    {
        // The rows stand as they were, but a new result holds objects of its
        // own: the selection takes them from the rows (on a busy machine the
        // whole result comes in one update, with the same rows selected).
        for (int32 i = 0; i < selection->count(); ++i)
        {
            IMedium* medium = selection->getMedium(i);
            const int32 row = mediaList->indexOf(medium);
            // An index was found although the objects differ, so indexOf also matches an equal
            // medium. That case asks for a rebuild from the rows.
            if (row >= 0 && mediaList->getMedium(row) != medium)
            {
                flags |= kSelectionPending;
                break;
            }
        }
        return;
    }
    views.setUpdating(true);
    for (int32 list : views.numbers())
    {
        UMatrixView* view = views.getView(list);
        view->deselectAll();
        for (int32 row = 0; row < static_cast<int32>(marked.size()); ++row)
            if (marked[static_cast<size_t>(row)]) view->selectRow(row);
    }
    views.setUpdating(false);
}

// ---- idle work

void MediaListController::doIdleWork()
{
    // Tested before the wait cursor is made, as idle messages arrive constantly and mostly find
    // nothing to do.
    if (!(flags & (kSelectionPending | kPendingSelected | kListPending))) return;
    UWaitCursor wait;
    if (flags & kSelectionPending)
    {
        flags &= ~kSelectionPending;
        rebuildSelection();
        changed(kSelectionChanged);
        // The selection goes first and alone. Loading waits for the next idle message, so a slow
        // load does not delay the notice of a new selection.
        return;
    }
    if (flags & kListPending)
    {
        // Cleared before the call, because loadList sets the flag again when more results are to
        // come; clearing it afterwards would stop the loading halfway.
        flags &= ~kListPending;
        loadList();
    }
    // Comes after the load, so a medium found during it is announced in the same turn, when its
    // row can already be marked.
    if (flags & kPendingSelected)
    {
        flags &= ~kPendingSelected;
        changed(kPendingFound);
    }
}

// Takes the next part of the result into the views. A large result may come over several idle
// messages, each asking for the next through kListPending.
void MediaListController::loadList()
{
    if (!mediaList) return;
    bool more = false;
    const bool listChanged = mediaList->update(more);
    // Set before the early return below, so loading goes on even when this part changed nothing or
    // list 0 has no view.
    if (more) flags |= kListPending;
    UMatrixView* first = views.getView(0);
    if (!listChanged || !first) return;
    UWindowUpdateLock lock(first);
    // The media type can change with the result. The columns are reset only in that case, since
    // doing it each time would rebuild the layouts for every part loaded.
    const bool entryChanged = resolveEntry();
    for (int32 list : views.numbers())
    {
        if (entryChanged) resetColumns(list);
        UMatrixView* view = views.getView(list);
        view->setRowCount(mediaList->count());
        view->redrawRow(-1);
    }
    values->findValue("mediaCount")->setValue(mediaList->count());
    // Needs the new row counts set in the loop above, because the marks are sized by the rows of
    // list 0.
    restoreSelection();
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred();
}

// ---- type entry and layouts

bool MediaListController::resolveEntry()
{
    // The type fixed for this controller wins over the type of the list, and "Mixed" stands in
    // when both are empty. The answer tells whether the entry changed, which is the caller's sign
    // to reset the columns.
    std::string type = fixedMediaType;
    if (type.empty() && mediaList) type = mediaList->getMediaType();
    if (type.empty()) type = "Mixed";
    MediaSpecificDefaults* found = MediaDefaults::instance().findSpecific(type.c_str(), true);
    if (found == typeEntry) return false;
    if (typeEntry)
    {
        typeEntry->removeDependent(this);
        typeEntry->releaseRef();
    }
    typeEntry = found;
    if (typeEntry)
    {
        typeEntry->retain();
        typeEntry->addDependent(this);
    }
    return true;
}

UColumnList* MediaListController::getLayout(int32 list) const
{
    auto found = layouts.find(list);
    return found == layouts.end() ? nullptr : found->second;
}

// Takes over the caller's reference to the new layout and releases the one held on the old. It
// does not retain, so whoever also gives the layout to a view must retain it for the view.
void MediaListController::setLayout(int32 list, UColumnList* layout)
{
    UColumnList* old = getLayout(list);
    if (old == layout) return;
    if (old)
    {
        old->removeDependent(this);
        old->releaseRef();
        layouts.erase(list);
    }
    if (layout)
    {
        layouts[list] = layout;
        layout->addDependent(this);
    }
}

void MediaListController::saveColumns(int32 list)
{
    UColumnList* layout = getLayout(list);
    // A layout without columns is not written, so it cannot replace stored columns with nothing.
    if (!mediaList || !layout || layout->countColumns() < 1) return;
    if (typeEntry)
        typeEntry->setColumns(layout, list);
    else
        MediaDefaults::instance().setColumns(layout, list);
}

// Exchanges the layout of a list for the stored one and then lets updateColumns match it to the
// attributes wanted now. When nothing is stored, the list is left without a layout and
// updateColumns makes one.
void MediaListController::resetColumns(int32 list)
{
    UColumnList* stored =
        typeEntry ? typeEntry->getColumns(list, true) : MediaDefaults::instance().getColumns(list, true);
    saveColumns(list);
    setLayout(list, stored);
    if (stored)
    {
        rebuildHandlers(list);
        if (UMatrixView* view = views.getView(list))
        {
            stored->setWidthProvider(definitionOf(view));
            // The layouts map holds the first reference; this second one is for the view.
            stored->retain();
            view->setColumnList(stored);
        }
    }
    updateColumns(list);
}

// Builds the columns wanted now as a fresh layout and compares the current one with it, so that
// surviving columns keep their width and place. With Name, Tempo, Key present and Name, Key,
// Length wanted, Tempo is removed and Length added at the end.
void MediaListController::updateColumns(int32 list)
{
    std::vector<std::string> wanted;
    if (typeEntry)
        wanted = typeEntry->ids(list);
    else if (!mediaList || list != 0)
        wanted.push_back("FileName");
    else
        for (int32 i = 0; i < mediaList->countStatistics(); ++i)
            wanted.push_back(mediaList->statisticAt(i)->attributeID);

    AttributeRegistry& registry = AttributeRegistry::instance();
    auto* made = new UColumnList(kColumnSet);
    // Sorted only by what the media list is sorted by.
    made->setSortingColumn(-1);
    for (const std::string& id : wanted)
    {
        AttributeHandler* handler = registry.findHandler(id.c_str(), false);
        // Columns are matched by display name, so two attributes shown under one name share a
        // column. An attribute without a handler gets none.
        if (!handler || made->findColumnByName(handler->getDisplayName())) continue;
        const ColumnWidthDefault& width = defaultColumnWidth(id.c_str());
        if (id == "FileName")
            made->insertColumnAtFront(width.width, handler->getDisplayName(), width.minimum,
                                      UColumnList::noTranslation);
        else
            made->addColumn(width.width, handler->getDisplayName(), width.minimum,
                            UColumnList::noTranslation);
    }

    UColumnList* stored = getLayout(list);
    UMatrixView* view = views.getView(list);
    if (!stored)
    {
        // With nothing to compare, the fresh layout itself becomes the list's layout. setLayout
        // takes its reference, which is why this path does not release it.
        setLayout(list, made);
        rebuildHandlers(list);
        if (view)
        {
            made->setWidthProvider(definitionOf(view));
            made->retain();
            view->setColumnList(made);
        }
        return;
    }

    bool changedLayout = false;
    // Runs from the end, so that removing a column does not shift the positions still to be
    // visited.
    for (int32 position = stored->countColumns() - 1; position >= 0; --position)
    {
        UColumn* column = stored->columnAt(position);
        if (column && !made->findColumnByName(column->getTitle().text16()))
        {
            // Numbers run densely over the columns; the index among the
            // visible ones removes it.
            const int32 visible = stored->visibleIndexOfColumn(column->getNumber());
            if (visible >= 0 && stored->removeColumnAt(visible)) changedLayout = true;
        }
    }
    AttributeHandler* name = registry.findHandler("FileName", false);
    for (int32 position = 0; position < made->countColumns(); ++position)
    {
        UColumn* column = made->columnAt(position);
        if (!column || stored->findColumnByName(column->getTitle().text16())) continue;
        const char16* title = column->getTitle().text16();
        if (name && std::u16string(title) == name->getDisplayName())
            stored->insertColumnAtFront(column->getWidth(), title, column->getMinWidth(),
                                        UColumnList::noTranslation);
        else
            stored->addColumn(column->getWidth(), title, column->getMinWidth(), UColumnList::noTranslation);
        changedLayout = true;
    }
    made->releaseRef();
    if (changedLayout)
    {
        // Removing or inserting columns renumbers them, so the handlers must be lined up again
        // before the notice goes out; a dependent looking up a handler would otherwise get the
        // wrong one.
        rebuildHandlers(list);
        stored->changed(1);
    }
}

void MediaListController::rebuildHandlers(int32 list)
{
    std::vector<CmObject*>& entries = handlers[list];
    for (CmObject* handler : entries)
        handler->releaseRef();
    entries.clear();
    UColumnList* layout = getLayout(list);
    if (!layout) return;
    AttributeRegistry& registry = AttributeRegistry::instance();
    // By column number, the number the view draws and clicks with.
    for (int32 number = 0; number < layout->countColumns(); ++number)
    {
        UColumn* column = layout->findColumn(number);
        AttributeHandler* handler =
            column ? registry.findHandlerByName(column->getTitle().text16(), false) : nullptr;
        // A column without a handler gets a plain object, so that the entries behind it keep the
        // index equal to their column number. getHandler answers null for it.
        CmObject* entry = handler ? static_cast<CmObject*>(handler) : new CmObject;
        // The registry only lends the handler; the placeholder already comes with a reference of
        // its own.
        if (handler) handler->retain();
        entries.push_back(entry);
    }
    markSortedColumn(list);
}

// Shows in the header what the media list is sorted by at its first level. If this list has no
// such column, its layout is left untouched.
void MediaListController::markSortedColumn(int32 list)
{
    UColumnList* layout = getLayout(list);
    if (!layout || !mediaList) return;
    const MediaListImp::SortLevel& sort = mediaList->getSortLevel(0);
    if (sort.attributeID.empty()) return;
    AttributeHandler* sorted = AttributeRegistry::instance().findHandler(sort.attributeID.c_str(), false);
    UColumn* column = sorted ? layout->findColumnByName(sorted->getDisplayName()) : nullptr;
    if (!column) return;
    layout->setSortingColumn(column->getNumber());
    layout->setFlag(UColumnList::descending, sort.descending);
    // Raised just for the direct call below, which ignores layouts without this flag. The call
    // clears the mark in the other lists.
    layout->setFlag(UColumnList::sortingChanged, true);
    layoutChanged(layout);
    layout->setFlag(UColumnList::sortingChanged, false);
}

AttributeHandler* MediaListController::getHandler(int32 column, int32 list) const
{
    auto found = handlers.find(list);
    if (found == handlers.end() || column < 0 || column >= static_cast<int32>(found->second.size()))
        return nullptr;
    // The index is the column number, as filled in by rebuildHandlers.
    CmObject* entry = found->second[static_cast<size_t>(column)];
    return entry->isA("WzMedia::AttributeHandler") ? static_cast<AttributeHandler*>(entry) : nullptr;
}

// Keeps a single sort column across the lists and passes it to the media list. When column 2 of
// list 1 is clicked, the mark of list 0 goes to -1 and the handler of column 2 in list 1 gives the
// key.
void MediaListController::layoutChanged(UColumnList* layout)
{
    // Announcing the other layouts comes back here through update, and the sorting flag stops that
    // round. Changes without the sortingChanged flag, such as a new width, need no sorting.
    if (sorting || !layout->hasFlag(UColumnList::sortingChanged)) return;
    sorting = true;
    for (auto& [list, other] : layouts)
    {
        if (other == layout || other->getSortingColumn() < 0) continue;
        other->setSortingColumn(-1);
        other->announce(UColumnList::sortingChanged);
    }
    for (auto& [list, candidate] : layouts)
    {
        const int32 column = candidate->getSortingColumn();
        if (column < 0) continue;
        AttributeHandler* handler = getHandler(column, list);
        if (handler && mediaList && mediaList->setSortKey(handler->getId(), candidate->isDescending()))
        {
            // Sorting moves the media but not the marked rows: a selected medium that went from
            // row 0 to row 4 would otherwise leave row 0 marked.
            restoreSelection();
            for (int32 n : views.numbers())
                views.getView(n)->redrawRow(-1);
        }
        break;
    }
    sorting = false;
}

// ---- notices

void MediaListController::update(CmObject* sender, int32 code)
{
    // The members compared below can be null, and a null sender would match them.
    if (!sender) return;
    if (sender == mediaList)
    {
        // Sets just the flag, so several notices between two idle messages lead to one load.
        if (code == 1) flags |= kListPending;
        return;
    }
    if (sender == typeEntry)
    {
        const int32 count = mediaList ? mediaList->count() : 0;
        values->findValue("mediaCount")->setValue(count);
        if (UMatrixView* first = views.getView(0))
        {
            // A change of the type entry is applied to list 0 alone; the other lists keep their
            // columns until they are reset.
            updateColumns(0);
            first->setRowCount(count);
            if (first->isVisible()) first->redrawRow(-1);
        }
        return;
    }
    for (auto& entry : layouts)
        if (entry.second == sender)
        {
            layoutChanged(entry.second);
            return;
        }
    if (sender == selection)
    {
        for (int32 list : views.numbers())
            views.getView(list)->redrawRow(-1);
        return;
    }
    if (sender->isA("UValue")) performValue(static_cast<UValue*>(sender));
}

void MediaListController::openAttributeEditor()
{
    // Looks for the type as resolveEntry does, with one step more: after the fixed type, the type
    // of the selected media comes before that of the list.
    std::string type = fixedMediaType;
    Variant value;
    if (type.empty() && selection && selection->count() > 0 &&
        selection->getAttribute("MediaType", value) == Veltraxon::kResultOk &&
        value.getKind() == Variant::kString8 && value.string8 && *value.string8)
        type = value.string8;
    if (type.empty() && mediaList) type = mediaList->getMediaType();
    if (type.empty()) type = "Mixed";
    if (MediaSpecificDefaults* entry = MediaDefaults::instance().findSpecific(type.c_str(), true))
        openTagEditor(entry, isSaveMode());
}

void MediaListController::performValue(UValue* value)
{
    switch (value->getTag())
    {
    case kShowFamilyTag:
        // Enabling and disabling the switch tell its dependents too.
        if ((value->getValue() != 0) != showFamilyOn)
        {
            showFamilyOn = value->getValue() != 0;
            changed(showFamilyOn ? kShowFamilyOn : kShowFamilyOff);
        }
        break;
    case kManageAttributesTag:
        if (value->getValue())
        {
            openAttributeEditor();
            // The switch works like a push button and returns to 0 once the work is done. Notices
            // are off meanwhile, so the reset does not lead back into performValue.
            value->enableNotify(false);
            value->setValue(0);
            value->enableNotify(true);
        }
        break;
    case kDeleteTag:
        if (value->getValue())
        {
            // The false makes it perform the command rather than ask whether it is available.
            MediaListCommands::interpret(*this, "Edit", "Delete", false);
            value->enableNotify(false);
            value->setValue(0);
            value->enableNotify(true);
        }
        break;
    default:
        break;
    }
}

} // namespace WzMedia
