/*
 * Supplies tree viewers with what they show and how they react, and passes changes of entries on
 * to them. The base informer answers most questions with a neutral default, such as no title or
 * not handled, which derived informers override. It holds a reference to its tree, a list of
 * viewers that sign on and off, and a style whose gaps are filled from the scheme. The combining
 * informer at the end asks its members in the order they were added; for most questions the first
 * one that answers wins, while sub-objects are gathered from all of them.
 */
#include "gui/tree/gtreeinformer.h"

#include "base/containers/cmarray.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/upen.h"
#include "gui/tree/gtreeselection.h"
#include "gui/tree/gtreeviewer.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <cwctype>

namespace
{

// The font all informers hand out, and whether a selected row is drawn.
UFont& treeSharedFont()
{
    // One font object serves all informers and getFont overwrites it on each call, so a reference
    // from an earlier call changes with it. Copy the font to keep it.
    static UFont font;
    return font;
}
// Shared by all informers, so it must be switched off again after a selected row, or later rows
// get the selected text colour as well.
bool treeDrawingSelected = false;

// Compares one code unit at a time after lower-casing; null counts as empty. A shorter text sorts
// before a longer one that starts with it: for "ab" and "ABC" the third step compares 0 with 'c'
// and gives -1.
int32 treeCompareIgnoringCase(const char16* a, const char16* b)
{
    a = a ? a : u"";
    b = b ? b : u"";
    for (;; ++a, ++b)
    {
        const auto ca = static_cast<char16>(std::towlower(static_cast<wint_t>(*a)));
        const auto cb = static_cast<char16>(std::towlower(static_cast<wint_t>(*b)));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
}

} // namespace

GTreeInformer::GTreeInformer()
{
    resetStyle();
}

GTreeInformer::GTreeInformer(GTree* servedTree, uint32 informerFlags) : tree(servedTree), flags(informerFlags)
{
    if (tree)
    {
        tree->retain();
        // Only a tree without an informer gets this one; a later informer still holds the tree but
        // does not displace the first.
        if (!tree->getInformer()) tree->setInformer(this);
    }
    resetStyle();
}

// The copy starts without the tree and the viewers of the original. Brush and font are duplicated,
// so each informer releases its own, while colours and scheme come fresh from resetStyle.
GTreeInformer::GTreeInformer(const GTreeInformer& other) : CmObject(other), flags(other.flags)
{
    resetStyle();
    style.closedIcon = other.style.closedIcon;
    style.openIcon = other.style.openIcon;
    if (other.style.brush) setBrush(*other.style.brush);
    if (other.style.font) setFont(*other.style.font);
}

GTreeInformer::~GTreeInformer()
{
    if (tree)
    {
        // The tree must forget this informer before the reference goes, as that may be the last
        // one. Another informer set in the meantime is left in place.
        if (tree->getInformer() == this) tree->setInformer(nullptr);
        tree->releaseRef();
    }
    if (style.brush) style.brush->releaseRef();
    if (style.font) style.font->releaseRef();
}

const char16* GTreeInformer::getTitle(CmObject*)
{
    return nullptr;
}

bool GTreeInformer::renameObject(GTreeEntry*, const char16*)
{
    return false;
}

int32 GTreeInformer::getObjectIcon(CmObject*, bool, UBitmap*&)
{
    return 0;
}

bool GTreeInformer::getEntryIcon(GTreeEntry*, bool, UBitmap*& icon)
{
    icon = nullptr;
    return false;
}

bool GTreeInformer::drawCell(GTreeEntry*, UDrawPort&, const URect&, int32, int32)
{
    return false;
}

bool GTreeInformer::setupColumns(CmObject*, UColumnList&, int32)
{
    return false;
}

bool GTreeInformer::acceptsClickInColumn(int32)
{
    return true;
}

bool GTreeInformer::onCellClick(GTreeEntry*, const URect&, int32, GTreeViewerBase*, int32)
{
    return false;
}

bool GTreeInformer::commitCellEdit(GTreeEntry*, int32, const char16*, CmObject*)
{
    return false;
}

bool GTreeInformer::isFolder(CmObject*, GTreeEntry*)
{
    return false;
}

bool GTreeInformer::isShown(GTreeEntry*)
{
    return true;
}

bool GTreeInformer::getSubObjects(CmObject*, CmContainer&, int32&)
{
    return false;
}

bool GTreeInformer::getSubObjectsOfEntry(GTreeEntry*, CmContainer&, int32&)
{
    return false;
}

// Neither yes nor no; GTreeObjectsInformer takes just values above zero as a yes.
int32 GTreeInformer::hasSubObjects(CmObject*, bool)
{
    return -1;
}

bool GTreeInformer::insertObjects(CmContainer&, GTreeEntry*)
{
    return false;
}

bool GTreeInformer::moveObjects(CmContainer&, CmObject*, CmObject*)
{
    return true;
}

int32 GTreeInformer::deleteEntries(CmContainer&)
{
    return 0;
}

bool GTreeInformer::moveEntries(CmContainer&, GTreeEntry*)
{
    return false;
}

// Passes the objects on unchanged except that nulls are left out; an override can put other
// objects in the list.
bool GTreeInformer::prepareInsert(CmContainer& objects, CmContainer& list)
{
    for (int32 i = 0; i < objects.count(); ++i)
        if (CmObject* object = objects.at(i)) list.add(object);
    return true;
}

bool GTreeInformer::canInsert(CmObject*, CmObject*)
{
    return true;
}

bool GTreeInformer::canRename(CmObject*)
{
    return true;
}

// Folders come before other entries whatever their titles: folder "Zoo" sorts before plain entry
// "alpha". Within the same kind the titles decide, ignoring case, so "Alpha" and "alpha" give 0. A
// null entry counts as a plain one with an empty title.
int32 GTreeInformer::compareEntries(GTreeEntry* a, GTreeEntry* b)
{
    const bool folderA = a && a->isFolder();
    const bool folderB = b && b->isFolder();
    if (folderA != folderB) return folderA ? -1 : 1;
    const char16* titleA = a ? getTitle(a->getDataObject()) : nullptr;
    // The first title may live only until the next call.
    const Veltraxon::String keptA(titleA ? titleA : u"");
    const char16* titleB = b ? getTitle(b->getDataObject()) : nullptr;
    return treeCompareIgnoringCase(keptA.text16(), titleB);
}

void GTreeInformer::saveSelection(CmContainer&, CmContainer&) {}

int64 GTreeInformer::saveFocus(GTreeEntry*)
{
    return 0;
}

GTreeEntry* GTreeInformer::restoreFocus(GTreeEntry*, int64)
{
    return nullptr;
}

void GTreeInformer::restoreSelection(GTreeEntry*, CmContainer&, CmContainer&) {}

void GTreeInformer::mouseOver(GTreeEntry*, int32, int32) {}

// A hook for collectSelection: an override can put another object in place of an entry's data
// object, and null there falls back to the data object itself.
CmObject* GTreeInformer::resolveObject(CmObject* object)
{
    return object;
}

GTree* GTreeInformer::getTree()
{
    return tree;
}

void GTreeInformer::selectionChanged(GTreeViewerBase*) {}

bool GTreeInformer::removeObjects(CmContainer&, CmObject*)
{
    return true;
}

bool GTreeInformer::canRemove(CmObject*, bool)
{
    return true;
}

// A viewer is listed once however often it signs on, so it gets each update once. No reference is
// taken, so a viewer has to call removeViewer before it goes.
void GTreeInformer::addViewer(GTreeViewerBase* viewer)
{
    if (viewer && std::find(viewers.begin(), viewers.end(), viewer) == viewers.end())
        viewers.push_back(viewer);
}

void GTreeInformer::removeViewer(GTreeViewerBase* viewer)
{
    std::erase(viewers, viewer);
}

GTreeViewerBase* GTreeInformer::getViewer(int32 index) const
{
    return index >= 0 && index < countViewers() ? viewers[static_cast<size_t>(index)] : nullptr;
}

void GTreeInformer::setBrush(const UBrush& brush)
{
    if (style.brush) style.brush->releaseRef();
    style.brush = new UBrush(brush);
}

void GTreeInformer::setBrush(int32 standardColor)
{
    setBrush(UBrush(UColor(static_cast<int>(standardColor))));
}

void GTreeInformer::setFont(const UFont& font)
{
    if (style.font) style.font->releaseRef();
    style.font = new UFont(font);
}

// Without a brush of its own the informer follows the scheme, so the reference may belong to
// either; setBrush and resetStyle end the life of an own brush.
const UBrush& GTreeInformer::getBrush() const
{
    if (style.brush) return *style.brush;
    UScheme* scheme = style.scheme ? style.scheme : UScheme::getDefault();
    return scheme->getBrush(28);
}

const UFont& GTreeInformer::getFont() const
{
    UFont& shared = treeSharedFont();
    UScheme* scheme = style.scheme ? style.scheme : UScheme::getDefault();
    // Assigned afresh on each call, which also wipes out the selected colour that an earlier call
    // may have left in the shared font.
    shared = style.font ? *style.font : scheme->getFont(9);
    if (treeDrawingSelected) shared.setColor(style.colors[8]);
    return shared;
}

void GTreeInformer::setDrawingSelected(bool state)
{
    treeDrawingSelected = state;
}

// The icons are kept as bare pointers, with no reference taken here or released in the destructor,
// so they must outlive their use by this informer.
void GTreeInformer::setDefaultIcons(UBitmap* closed, UBitmap* open)
{
    style.closedIcon = closed;
    style.openIcon = open;
}

// Throws away an own brush, font and icons and reads the default scheme again, so anything set
// before has to be set anew.
void GTreeInformer::resetStyle()
{
    if (style.brush) style.brush->releaseRef();
    if (style.font) style.font->releaseRef();
    style.brush = nullptr;
    style.font = nullptr;
    style.closedIcon = nullptr;
    style.openIcon = nullptr;
    style.scheme = UScheme::getDefault();
    const UColor& brush24 = style.scheme->getBrush(24).getColor();
    const UColor& brush30 = style.scheme->getBrush(30).getColor();
    // When the two scheme brushes have the same colour, a standard colour stands in for the first
    // so that entries 0 and 1 do not simply repeat each other.
    style.colors[0] = brush24 == brush30 ? UColor(12) : brush24;
    style.colors[1] = brush30;
    style.colors[2] = UColor(1);
    style.colors[3] = UColor(9);
    style.colors[4] = UColor(24);
    style.colors[5] = UColor(7);
    style.colors[6] = UColor(1);
    style.colors[7] = UColor(7);
    style.colors[8] = style.scheme->getBrush(31).getColor();
}

CmObject* GTreeInformer::findObject(CmObject* object, const char* className) const
{
    if (!tree || !object || !className) return nullptr;
    GTreeEntry* entry = tree->findEntry(object);
    // The search starts at the parent, so the object itself is never the answer, even if it is of
    // the wanted class; findObjectFrom does include the entry it is given.
    return entry ? findObjectFrom(entry->getParentEntry(), className) : nullptr;
}

CmObject* GTreeInformer::findObjectFrom(GTreeEntry* entry, const char* className)
{
    if (!className) return nullptr;
    for (; entry; entry = entry->getParentEntry())
        if (CmObject* object = entry->getDataObject(); object && object->isA(className)) return object;
    return nullptr;
}

// Appends to the list and returns whether anything was added, not whether anything is selected: if
// the one selected item is already in the list, the answer is false. Without a particular viewer,
// all signed-on viewers are asked.
bool GTreeInformer::collectSelection(CmContainer& list, bool objectsWanted, GTreeViewerBase* onlyViewer)
{
    const int32 before = list.count();
    std::vector<GTreeViewerBase*> asked = onlyViewer ? std::vector<GTreeViewerBase*>{onlyViewer} : viewers;
    for (GTreeViewerBase* viewer : asked)
    {
        GTreeSelection* selection = viewer->getTreeSelection();
        if (!selection) continue;
        CmIterator* walk = selection->newEntryIterator();
        while (CmObject* element = walk->next())
        {
            auto* entry = static_cast<GTreeEntry*>(element);
            CmObject* item = entry;
            if (objectsWanted)
            {
                CmObject* resolved = resolveObject(entry->getDataObject());
                item = resolved ? resolved : entry->getDataObject();
                // Entries with no data object, or whose object is itself a tree entry, are left
                // out when objects are wanted.
                if (!item || item->isA("GTreeEntry")) continue;
            }
            // The same item can be selected in several viewers but is listed once.
            if (!list.containsIdentical(item)) list.add(item);
        }
        delete walk;
    }
    return list.count() > before;
}

// Brings an entry up to date after its object changed. A filled entry is rebuilt on request;
// otherwise it is only put back in its sorted place among its siblings. Viewers then get one
// update whose value combines both parts: 512 for a rebuild and 256 for a redraw, so 768 for both
// and 256 for a redraw alone.
void GTreeInformer::refreshEntry(CmObject* objectOrEntry, bool redraw, bool rebuild)
{
    if (!objectOrEntry || !tree) return;
    GTreeEntry* entry = objectOrEntry->isA("GTreeEntry") ? static_cast<GTreeEntry*>(objectOrEntry)
                                                         : tree->findEntryByObject(objectOrEntry);
    if (!entry) return;
    int32 notification = 0;
    if (rebuild && entry->hasFlags(GTreeEntry::kFilled))
    {
        // The mark is on just while the viewers are told, so they can recognise an entry about to
        // lose its contents, and is off again before the tree refreshes it.
        entry->setFlags(GTreeEntry::kBeingRebuilt, true);
        // A copy, because a viewer may sign on or off during its update, which would upset a loop
        // over the member list.
        const std::vector<GTreeViewerBase*> told = viewers;
        for (GTreeViewerBase* viewer : told)
            viewer->update(entry, 0);
        const bool isRoot = entry == tree->getRootEntry();
        entry->setFlags(GTreeEntry::kBeingRebuilt, false);
        tree->refreshEntry(entry);
        // Opens the root again if the refresh left it closed.
        if (isRoot && !entry->hasFlags(GTreeEntry::kOpen)) tree->setOpen(entry, true);
        notification = 512;
    }
    else
    {
        GTreeEntry* parent = entry->getParentEntry();
        if ((tree->getFlags() & GTree::kSortEntries) && parent && parent->hasFlags(GTreeEntry::kSorted))
        {
            // A move is detected by the neighbours. If B in A, B, C is renamed to D, the order
            // becomes A, C, D and its neighbours change from A and C to C and none, so it is
            // marked; if it stays between A and C it is not.
            GTreeEntry* before = entry->previousSibling();
            GTreeEntry* after = entry->nextSibling();
            parent->resortSubEntry(tree, entry);
            if (entry->previousSibling() != before || entry->nextSibling() != after)
                entry->setFlags(GTreeEntry::kMoved, true);
        }
        notification = rebuild ? 512 : 0;
    }
    if (redraw)
    {
        notification |= 256;
        UWindow* locked = nullptr;
        const std::vector<GTreeViewerBase*> told = viewers;
        for (size_t i = 0; i < told.size(); ++i)
        {
            // Only the first viewer's window is locked, and only if it does not defer its drawing
            // already. It is unlocked and invalidated after all viewers were told, so it repaints
            // once.
            if (i == 0)
                if (UWindow* window = told[0]->getWindow(); window && !window->isDeferredDrawing())
                {
                    window->setUpdateLocked(true);
                    locked = window;
                }
            told[i]->update(entry, notification);
        }
        if (locked)
        {
            locked->setUpdateLocked(false);
            locked->invalidate();
        }
    }
    // The moved mark is meant for the updates of this call alone; left on, it would report a move
    // again at the next refresh.
    entry->setFlags(GTreeEntry::kMoved, false);
}

void GTreeInformer::redraw(CmObject* object)
{
    if (!object || !tree) return;
    GTreeEntry* entry = object->isA("GTreeEntry") ? static_cast<GTreeEntry*>(object) : tree->findEntryByObject(object);
    if (!entry) return;
    const std::vector<GTreeViewerBase*> told = viewers;
    for (GTreeViewerBase* viewer : told)
        viewer->redrawEntryRow(entry, -1, true, false);
}

void GTreeInformer::redrawAll()
{
    const std::vector<GTreeViewerBase*> told = viewers;
    for (GTreeViewerBase* viewer : told)
        viewer->invalidate();
}

// The first viewer that has a selection object decides, even if that selection is empty; later
// viewers are then not asked.
GTreeEntry* GTreeInformer::getSelectedEntry() const
{
    for (GTreeViewerBase* viewer : viewers)
        if (GTreeSelection* selection = viewer->getTreeSelection()) return selection->firstEntry();
    return nullptr;
}

void GTreeInformer::setTree(GTree* newTree)
{
    if (newTree == tree) return;
    // The new tree is retained before the old one is released, in case the old one held the last
    // other reference to it.
    if (newTree) newTree->retain();
    if (tree)
    {
        if (tree->getInformer() == this) tree->setInformer(nullptr);
        tree->releaseRef();
    }
    tree = newTree;
    if (tree && !tree->getInformer()) tree->setInformer(this);
}

// ---------------------------------------------------------------------------

GTreeObjectsInformer::GTreeObjectsInformer(const GTreeObjectsInformer& other)
    : GTreeInformer(other), members(other.members)
{
    // Members are shared with the original, not duplicated, and each informer's destructor
    // releases them, so the copy needs its own references.
    for (GTreeInformer* member : members)
        member->retain();
}

GTreeObjectsInformer::~GTreeObjectsInformer()
{
    for (GTreeInformer* member : members)
        member->releaseRef();
}

void GTreeObjectsInformer::addInformer(GTreeInformer* informer)
{
    // Takes over the caller's reference, as the destructor releases it and none is added here. The
    // order of adding is the order of asking, so special informers belong before general ones.
    if (informer) members.push_back(informer);
}

const char16* GTreeObjectsInformer::getTitle(CmObject* object)
{
    // Only null passes the question on; an empty title counts as an answer and ends the search.
    for (GTreeInformer* member : members)
        if (const char16* title = member->getTitle(object)) return title;
    return nullptr;
}

bool GTreeObjectsInformer::renameObject(GTreeEntry* entry, const char16* title)
{
    if (!entry || !title) return false;
    for (GTreeInformer* member : members)
        if (member->renameObject(entry, title)) return true;
    return false;
}

int32 GTreeObjectsInformer::getObjectIcon(CmObject* object, bool open, UBitmap*& icon)
{
    for (GTreeInformer* member : members)
        if (member->getObjectIcon(object, open, icon) >= 1) return 1;
    // A member that declined may still have written to the icon, so it is cleared when nobody
    // supplied one.
    icon = nullptr;
    return 0;
}

bool GTreeObjectsInformer::getEntryIcon(GTreeEntry* entry, bool open, UBitmap*& icon)
{
    if (entry)
        for (GTreeInformer* member : members)
            if (member->getEntryIcon(entry, open, icon)) return true;
    icon = nullptr;
    return false;
}

bool GTreeObjectsInformer::drawCell(GTreeEntry* entry, UDrawPort& port, const URect& rect, int32 column,
                                    int32 extra)
{
    if (!entry) return false;
    for (GTreeInformer* member : members)
        if (member->drawCell(entry, port, rect, column, extra)) return true;
    return false;
}

bool GTreeObjectsInformer::setupColumns(CmObject* object, UColumnList& list, int32 flag)
{
    if (!object) return false;
    for (GTreeInformer* member : members)
        if (member->setupColumns(object, list, flag)) return true;
    return false;
}

bool GTreeObjectsInformer::onCellClick(GTreeEntry* entry, const URect& cell, int32 column,
                                       GTreeViewerBase* viewer, int32 clickFlags)
{
    if (!entry || !viewer) return false;
    for (GTreeInformer* member : members)
        if (member->onCellClick(entry, cell, column, viewer, clickFlags)) return true;
    return false;
}

bool GTreeObjectsInformer::commitCellEdit(GTreeEntry* entry, int32 column, const char16* value,
                                          CmObject* viewerData)
{
    if (!entry) return false;
    for (GTreeInformer* member : members)
        if (member->commitCellEdit(entry, column, value, viewerData)) return true;
    return false;
}

bool GTreeObjectsInformer::isFolder(CmObject* object, GTreeEntry* parent)
{
    if (!object) return false;
    for (GTreeInformer* member : members)
        if (member->isFolder(object, parent)) return true;
    return false;
}

bool GTreeObjectsInformer::isShown(GTreeEntry* entry)
{
    for (GTreeInformer* member : members)
        if (member->isShown(entry)) break;
    return true;
}

bool GTreeObjectsInformer::getSubObjects(CmObject* object, CmContainer& list, int32& options)
{
    bool any = false;
    for (GTreeInformer* member : members)
        any = member->getSubObjects(object, list, options) || any;
    return any;
}

int32 GTreeObjectsInformer::hasSubObjects(CmObject* object, bool flag)
{
    bool any = false;
    // The call stands before the "|| any" so that it is not skipped once a member said yes. A
    // member's -1 counts as no, so the result is 1 or 0.
    for (GTreeInformer* member : members)
        any = member->hasSubObjects(object, flag) > 0 || any;
    return any ? 1 : 0;
}

bool GTreeObjectsInformer::canRename(CmObject* object)
{
    bool any = false;
    // One willing member is enough, and the base class answers true, so a member that does not
    // override canRename allows renaming for all objects. Without members the answer is false.
    for (GTreeInformer* member : members)
        any = member->canRename(object) || any;
    return any;
}

// ---------------------------------------------------------------------------
