/*
 * Keeps trees of entries over application objects and answers for them through informers. A GTree
 * owns its root entry and asks its informer for the objects below an entry, wrapping each in a new
 * entry; a GTreeObjectsInformer passes such questions on to its members. Changes run through
 * refreshEntry, which rebuilds or re-sorts an entry and then tells the viewers. UTreeView works
 * differently: it borrows the tree's root entry and builds items of its own below it, when first
 * needed. Objects and entries are reference counted, so each retain here has its release
 * elsewhere.
 */
#include "gui/guistubs/gtree.h"

#include "base/containers/cmarray.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/upen.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <cwctype>
#include <memory>

GTreeEntry::~GTreeEntry()
{
    removeSubEntries();
    // Only an entry that went through holdObject gives a reference back; any other leaves its
    // object alone.
    if (holdsObject && object) object->releaseRef();
}

void GTreeEntry::holdObject()
{
    // A repeated call takes no second reference, which keeps the single release in the destructor
    // balanced.
    if (holdsObject || !object) return;
    object->retain();
    holdsObject = true;
}

void GTreeEntry::removeSubEntries()
{
    std::vector<GTreeEntry*> gone;
    // The list is already empty when the releases run, so code reached from them finds no entry
    // that is about to go.
    gone.swap(subEntries);
    for (GTreeEntry* entry : gone)
        entry->releaseRef();
}

bool GTreeEntry::moveSubEntry(GTreeEntry* entry, size_t position)
{
    auto found = std::find(subEntries.begin(), subEntries.end(), entry);
    if (found == subEntries.end()) return false;
    // Erasing first makes `position` count among the remaining siblings: in A B C D, moving A to 2
    // gives B C A D. A position past the end appends.
    subEntries.erase(found);
    subEntries.insert(subEntries.begin() + static_cast<std::ptrdiff_t>(std::min(position, subEntries.size())),
                      entry);
    return true;
}

GTree::GTree(const char16* titleText, CmObject* rootObject, int32 flags)
    : title(titleText ? titleText : u""), flags(flags), root(new GTreeEntry(rootObject, nullptr))
{
}

// Takes over the title, the flags and the root's object, but neither the informer nor the entries
// below the root.
GTree::GTree(const GTree& other)
    : CmObject(other), title(other.title), flags(other.flags),
      root(new GTreeEntry(other.root->getObject(), nullptr))
{
}

GTree::~GTree()
{
    root->releaseRef();
}

namespace
{

// Searches depth first and tests an entry before those below it. With `identical` only the same
// pointer matches; without it the carried object's isEqual may decide too.
GTreeEntry* treeFindEntry(GTreeEntry* entry, const CmObject* object, bool identical)
{
    if (!entry) return nullptr;
    CmObject* carried = entry->getObject();
    if (carried && (carried == object || (!identical && object && carried->isEqual(object)))) return entry;
    for (GTreeEntry* sub : entry->getSubEntries())
        if (GTreeEntry* found = treeFindEntry(sub, object, identical)) return found;
    return nullptr;
}

// The font all informers hand out, and whether a selected row is drawn.
UFont& treeSharedFont()
{
    static UFont font;
    return font;
}
bool treeDrawingSelected = false;

int32 treeCompareIgnoringCase(const char16* a, const char16* b)
{
    a = a ? a : u"";
    b = b ? b : u"";
    // Compares lowered code units one by one, with no language rules: "B" against "a" is 98
    // against 97 and gives 1. The end counts as 0, so a prefix sorts before the longer text.
    for (;; ++a, ++b)
    {
        const auto ca = static_cast<char16>(std::towlower(static_cast<wint_t>(*a)));
        const auto cb = static_cast<char16>(std::towlower(static_cast<wint_t>(*b)));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
}

} // namespace

GTreeEntry* GTree::findEntry(const CmObject* object, bool identical) const
{
    return object ? treeFindEntry(root, object, identical) : nullptr;
}

void GTree::rebuildEntry(GTreeEntry* entry)
{
    if (!entry) return;
    // Ends the old sub entries, so whoever keeps pointers to them must drop those first;
    // refreshEntry warns the viewers for that reason.
    entry->removeSubEntries();
    if (informer)
    {
        CmArray objects(0, 10);
        objects.ownership = 1;
        int32 options = 0;
        // The question by entry comes first, and the one by object only when that returns false.
        // The loop then goes by what the array holds, not by the second answer.
        if (!informer->getSubObjectsOfEntry(entry, objects, options))
            informer->getSubObjects(entry->getObject(), objects, options);
        for (int32 i = 0; i < objects.count(); ++i)
        {
            auto* sub = new GTreeEntry(objects.at(i), entry);
            // The entry takes its own reference while the array still exists, so the object does
            // not depend on the array afterwards.
            sub->holdObject();
            entry->addSubEntry(sub);
        }
    }
    entry->setFlags(GTreeEntry::kNeedsRebuild, false);
}

void GTree::openEntry(GTreeEntry* entry, bool open)
{
    if (entry) entry->setFlags(GTreeEntry::kOpen, open);
}

// Relies on the other siblings being in order already. For C A D with C to be placed, A is passed
// and D stops the search, so `place` is 1; C was at 0, hence the order becomes A C D and the
// result is true.
bool GTree::sortEntry(GTreeEntry* entry)
{
    GTreeEntry* parent = entry ? entry->getParentEntry() : nullptr;
    if (!parent || !informer) return false;
    const std::vector<GTreeEntry*>& siblings = parent->getSubEntries();
    // Worked out before the move, because `siblings` refers to the live list that moveSubEntry
    // changes.
    const auto before = std::find(siblings.begin(), siblings.end(), entry) - siblings.begin();
    size_t place = 0;
    for (GTreeEntry* sibling : siblings)
    {
        if (sibling == entry) continue;
        // An equal sibling does not stop the search, so the entry lands behind those it ties with.
        if (informer->compareEntries(entry, sibling) < 0) break;
        ++place;
    }
    parent->moveSubEntry(entry, place);
    return static_cast<std::ptrdiff_t>(place) != before;
}

// ---------------------------------------------------------------------------

GTreeInformer::GTreeInformer()
{
    resetStyle();
}

GTreeInformer::GTreeInformer(GTree* servedTree, uint32 informerFlags) : tree(servedTree), flags(informerFlags)
{
    if (tree)
    {
        tree->retain();
        // The first informer made for a tree becomes the tree's own; later ones serve it without
        // replacing that one.
        if (!tree->getInformer()) tree->setInformer(this);
    }
    resetStyle();
}

// The tree and the viewers are not taken over. Brush and font are duplicated and the icons shared
// as plain pointers, while the colours come fresh from the default scheme.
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
        // Another informer may have been set since, and that one must stay. The pointer is cleared
        // before the release, which may end the tree.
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

bool GTreeInformer::onCellClick(GTreeEntry*, const URect&, int32, GTreeViewer*, int32)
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

// The base accepts any entry.
bool GTreeInformer::queryEntry(GTreeEntry*)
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

// A negative answer is neither yes nor no; GTreeObjectsInformer counts only values above 0 as yes.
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

bool GTreeInformer::prepareInsert(CmContainer& objects, CmContainer& list)
{
    // Null objects are dropped; everything else goes into `list` in the same order.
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

// Folders come before other entries, and titles decide only within each group. A missing title
// compares as empty and so sorts first.
int32 GTreeInformer::compareEntries(GTreeEntry* a, GTreeEntry* b)
{
    const bool folderA = a && a->isFolder();
    const bool folderB = b && b->isFolder();
    if (folderA != folderB) return folderA ? -1 : 1;
    const char16* titleA = a ? getTitle(a->getObject()) : nullptr;
    // The first title may live only until the next call.
    const Veltraxon::String keptA(titleA ? titleA : u"");
    const char16* titleB = b ? getTitle(b->getObject()) : nullptr;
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

CmObject* GTreeInformer::resolveObject(CmObject* object)
{
    return object;
}

GTree* GTreeInformer::getTree()
{
    return tree;
}

void GTreeInformer::selectionChanged(GTreeViewer*) {}

// Adding a viewer twice has no effect, so refreshEntry tells it once. The pointers are plain ones,
// and a viewer must be removed before it ends, as ~GTreeViewer does.
void GTreeInformer::addViewer(GTreeViewer* viewer)
{
    if (viewer && std::find(viewers.begin(), viewers.end(), viewer) == viewers.end())
        viewers.push_back(viewer);
}

void GTreeInformer::removeViewer(GTreeViewer* viewer)
{
    std::erase(viewers, viewer);
}

GTreeViewer* GTreeInformer::getViewer(int32 index) const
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

// An own brush wins; otherwise the style's scheme supplies it, or the default scheme when the
// style has none.
const UBrush& GTreeInformer::getBrush() const
{
    if (style.brush) return *style.brush;
    UScheme* scheme = style.scheme ? style.scheme : UScheme::getDefault();
    return scheme->getBrush(28);
}

const UFont& GTreeInformer::getFont() const
{
    // One font object serves all informers and is rewritten here, so the returned reference is
    // right only until the next getFont call on any informer. A caller that needs it longer has to
    // copy it.
    UFont& shared = treeSharedFont();
    UScheme* scheme = style.scheme ? style.scheme : UScheme::getDefault();
    shared = style.font ? *style.font : scheme->getFont(9);
    // The colour goes onto the shared copy, which leaves the informer's own font unchanged for
    // unselected rows.
    if (treeDrawingSelected) shared.setColor(style.colors[8]);
    return shared;
}

// The state applies to every informer, so it has to be switched off again once the selected row is
// drawn.
void GTreeInformer::setDrawingSelected(bool state)
{
    treeDrawingSelected = state;
}

void GTreeInformer::setDefaultIcons(UBitmap* closed, UBitmap* open)
{
    style.closedIcon = closed;
    style.openIcon = open;
}

void GTreeInformer::resetStyle()
{
    // Runs from the constructors as well, so the style's pointers must be null or hold a reference
    // on entry.
    if (style.brush) style.brush->releaseRef();
    if (style.font) style.font->releaseRef();
    style.brush = nullptr;
    style.font = nullptr;
    style.closedIcon = nullptr;
    style.openIcon = nullptr;
    style.scheme = UScheme::getDefault();
    const UColor& brush24 = style.scheme->getBrush(24).getColor();
    const UColor& brush30 = style.scheme->getBrush(30).getColor();
    // When the scheme gives both brushes the same colour, the first slot takes standard colour 12
    // in its place.
    style.colors[0] = brush24 == brush30 ? UColor(12) : brush24;
    style.colors[1] = brush30;
    style.colors[2] = UColor(1);
    style.colors[3] = UColor(9);
    style.colors[4] = UColor(24);
    style.colors[5] = UColor(7);
    style.colors[6] = UColor(1);
    style.colors[7] = UColor(7);
    // This is the text colour getFont applies while a selected row is drawn.
    style.colors[8] = style.scheme->getBrush(31).getColor();
}

// Looks for an enclosing object of the class: the search starts at the parent, so `object` itself
// is never the answer. The entry is found by equality, not just by identity.
CmObject* GTreeInformer::findObject(CmObject* object, const char* className) const
{
    if (!tree || !object || !className) return nullptr;
    GTreeEntry* entry = tree->findEntry(object, false);
    return entry ? findObjectFrom(entry->getParentEntry(), className) : nullptr;
}

CmObject* GTreeInformer::findObjectFrom(GTreeEntry* entry, const char* className)
{
    if (!className) return nullptr;
    for (; entry; entry = entry->getParentEntry())
        if (CmObject* object = entry->getObject(); object && object->isA(className)) return object;
    return nullptr;
}

// Adds the selected entries, or the objects behind them, and reports whether the list grew. An
// item selected in two viewers is added once, and one that was in the list before does not count.
bool GTreeInformer::collectSelection(CmContainer& list, bool objectsWanted, GTreeViewer* onlyViewer)
{
    const int32 before = list.count();
    // A copy of the viewers, so that an overridden resolveObject may add or remove some without
    // upsetting the loop.
    std::vector<GTreeViewer*> asked = onlyViewer ? std::vector<GTreeViewer*>{onlyViewer} : viewers;
    for (GTreeViewer* viewer : asked)
        for (GTreeEntry* entry : viewer->getSelection())
        {
            CmObject* item = entry;
            if (objectsWanted)
            {
                CmObject* resolved = resolveObject(entry->getObject());
                // An informer that resolves to nothing leaves the entry's own object in place.
                item = resolved ? resolved : entry->getObject();
                if (!item || item->isA("GTreeEntry")) continue;
            }
            if (!list.containsIdentical(item)) list.add(item);
        }
    return list.count() > before;
}

// Brings one entry up to date in up to three steps: rebuild or re-sort, notify the viewers, clear
// the move mark. An object is looked up by identity; an entry is used as it is.
void GTreeInformer::refreshEntry(CmObject* objectOrEntry, bool redraw, bool rebuild)
{
    if (!objectOrEntry || !tree) return;
    GTreeEntry* entry = objectOrEntry->isA("GTreeEntry") ? static_cast<GTreeEntry*>(objectOrEntry)
                                                         : tree->findEntry(objectOrEntry, true);
    if (!entry) return;
    int32 notification = 0;
    // Asking for a rebuild is not enough: the entry must also be marked as needing one. Otherwise
    // it is only re-sorted, though the notification still carries 512.
    if (rebuild && entry->hasFlags(GTreeEntry::kNeedsRebuild))
    {
        // This first round reaches the viewers while the old sub entries still exist. They can
        // recognise it by the flag and let go of those entries before rebuildEntry releases them.
        entry->setFlags(GTreeEntry::kBeingRebuilt, true);
        const std::vector<GTreeViewer*> told = viewers;
        for (GTreeViewer* viewer : told)
            viewer->update(entry, 0);
        const bool isRoot = entry == tree->getRootEntry();
        entry->setFlags(GTreeEntry::kBeingRebuilt, false);
        tree->rebuildEntry(entry);
        // A closed root would hide the whole tree, so it is opened after its rebuild.
        if (isRoot && !entry->hasFlags(GTreeEntry::kOpen)) tree->openEntry(entry, true);
        notification = 512;
    }
    else
    {
        GTreeEntry* parent = entry->getParentEntry();
        // sortEntry stands last because it really moves the entry; the flags must first show that
        // both tree and parent want sorting.
        if ((tree->getFlags() & GTree::kKeepSorted) && parent && parent->hasFlags(GTreeEntry::kSorted) &&
            tree->sortEntry(entry))
            entry->setFlags(GTreeEntry::kMoved, true);
        notification = rebuild ? 512 : 0;
    }
    // Without `redraw` the viewers hear nothing after the change. With it they get 256, or 768
    // when a rebuild was asked for too.
    if (redraw)
    {
        notification |= 256;
        UWindow* locked = nullptr;
        const std::vector<GTreeViewer*> told = viewers;
        for (size_t i = 0; i < told.size(); ++i)
        {
            // Only the first viewer's window is locked, and only if it is not deferring its
            // drawing already, so that an outer lock is not ended below.
            if (i == 0)
                if (UWindow* window = told[0]->getViewerWindow(); window && !window->isDeferredDrawing())
                {
                    window->setUpdateLocked(true);
                    locked = window;
                }
            told[i]->update(entry, notification);
        }
        // Uses the remembered window, so the lock comes off where it was set even if a viewer
        // changed windows during its update. One invalidation then covers all that was held back.
        if (locked)
        {
            locked->setUpdateLocked(false);
            locked->invalidate();
        }
    }
    // The viewers could see the move mark during their update; left set, it would report an old
    // move at the next refresh.
    entry->setFlags(GTreeEntry::kMoved, false);
}

void GTreeInformer::redraw(CmObject* object)
{
    if (view) view->redrawObject(object);
}

void GTreeInformer::redrawAll()
{
    if (view) view->invalidate();
}

GTreeEntry* GTreeInformer::getSelectedEntry() const
{
    return view ? view->getSelectedEntry() : nullptr;
}

// ---------------------------------------------------------------------------

GTreeObjectsInformer::GTreeObjectsInformer(const GTreeObjectsInformer& other)
    : GTreeInformer(other), members(other.members)
{
    // The vector copied only the pointers. Both composites share the same members, and each needs
    // a reference for its destructor to give back.
    for (GTreeInformer* member : members)
        member->retain();
}

GTreeObjectsInformer::~GTreeObjectsInformer()
{
    for (GTreeInformer* member : members)
        member->releaseRef();
}

// Takes over the caller's reference: nothing is retained here, yet the destructor releases each
// member.
void GTreeObjectsInformer::addInformer(GTreeInformer* informer)
{
    if (informer) members.push_back(informer);
}

// Members are asked in the order they were added, and the first with a title wins, so that order
// is their priority.
const char16* GTreeObjectsInformer::getTitle(CmObject* object)
{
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
    // Any answer of 1 or more is passed on as 1. If no member has an icon, `icon` is cleared so
    // that no earlier value remains in it.
    for (GTreeInformer* member : members)
        if (member->getObjectIcon(object, open, icon) >= 1) return 1;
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
                                       GTreeViewer* viewer, int32 clickFlags)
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

// The first member that accepts ends the round; the answer is true in either case.
bool GTreeObjectsInformer::queryEntry(GTreeEntry* entry)
{
    for (GTreeInformer* member : members)
        if (member->queryEntry(entry)) break;
    return true;
}

// Unlike the first-match questions, this one lets each member add its objects to the same list.
// The call stands left of `||` on purpose: the other way round, one success would keep later
// members from being asked.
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
    // Both 0 and the base's -1 count as no, so the combined answer is only 1 or 0.
    for (GTreeInformer* member : members)
        any = member->hasSubObjects(object, flag) > 0 || any;
    return any ? 1 : 0;
}

bool GTreeObjectsInformer::canRename(CmObject* object)
{
    bool any = false;
    // Every member is asked here too, and a single yes is enough.
    for (GTreeInformer* member : members)
        any = member->canRename(object) || any;
    return any;
}

// ---------------------------------------------------------------------------

GTreeViewer::GTreeViewer(const URect& rect, GTreeInformer* viewerInformer)
    : UView(rect), informer(viewerInformer)
{
    // Takes no reference, so the informer must outlive the viewer, whose destructor still calls
    // it.
    if (informer) informer->addViewer(this);
}

GTreeViewer::~GTreeViewer()
{
    if (informer) informer->removeViewer(this);
}

UWindow* GTreeViewer::getViewerWindow()
{
    // A test window takes precedence over the real one.
    return testWindow ? testWindow : getWindow();
}

void GTreeViewer::update(GTreeEntry* entry, int32 flags)
{
    UWindow* window = getViewerWindow();
    // Records the call and draws nothing. The last field keeps whether the window was deferring
    // its drawing at that moment, as it is between the two lock calls in refreshEntry.
    updates.push_back({entry, flags, window && window->isDeferredDrawing()});
}

// One entry as the view built it: the entry, a reference to its object (the
// root's object belongs to the tree), the entries below once built, and
// whether the folder is open.
struct UTreeView::Item
{
    GTreeEntry* entry = nullptr;
    // False for the root item, whose entry belongs to the tree.
    bool ownsEntry = true;
    bool built = false;
    bool expanded = false;
    std::vector<std::unique_ptr<Item>> children;
    // The entries of `children` in the same order, kept apart so that getChildEntries can return a
    // reference to a plain list.
    std::vector<GTreeEntry*> childEntries;

    Item() = default;
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;
    ~Item()
    {
        // The children go first, because their entries name this item's entry as parent.
        children.clear();
        if (!ownsEntry || !entry) return;
        // Pairs with the retain in `build`. The object is fetched while the entry still exists.
        if (CmObject* object = entry->getObject()) object->releaseRef();
        entry->releaseRef();
    }
};

// Takes over one reference each to the tree and the informer: they are not retained here, but the
// destructor releases them.
UTreeView::UTreeView(const URect& rect, GTree* tree, GTreeInformer* informer)
    : UView(rect), tree(tree), informer(informer), columns(new UColumnList(0))
{
    if (informer)
    {
        informer->setView(this);
        informer->setupColumns(nullptr, *columns, 0);
    }
}

UTreeView::~UTreeView()
{
    // The items must go before the tree, whose root entry is the parent of the topmost ones.
    delete root;
    if (informer)
    {
        // Others may still hold the informer, and its redraw calls would otherwise reach a view
        // that has ended.
        informer->setView(nullptr);
        informer->releaseRef();
    }
    if (tree) tree->releaseRef();
    columns->releaseRef();
}

std::vector<CmObject*> UTreeView::takeRedrawn()
{
    // The swap hands the collected objects over and leaves the view's list empty for the next
    // round.
    std::vector<CmObject*> objects;
    objects.swap(redrawn);
    return objects;
}

UTreeView::Item* UTreeView::findItem(Item* item, GTreeEntry* entry)
{
    if (!item) return nullptr;
    if (item->entry == entry) return item;
    for (auto& child : item->children)
        if (Item* found = findItem(child.get(), entry)) return found;
    return nullptr;
}

UTreeView::Item* UTreeView::itemOf(GTreeEntry* entry) const
{
    return entry ? findItem(root, entry) : nullptr;
}

void UTreeView::build(Item* item)
{
    if (item->built) return;
    // Set before the informer is asked, so an item is filled once even if it has no sub objects or
    // the informer calls back into the view. Asking anew requires dropEntries.
    item->built = true;
    if (!informer) return;
    CmArray objects(0, 10);
    objects.ownership = 1;
    int32 options = 0;
    informer->getSubObjects(item->entry->getObject(), objects, options);
    for (int32 i = 0; i < objects.count(); ++i)
    {
        CmObject* object = objects.at(i);
        // The item's own reference, independent of the array; ~Item gives it back.
        object->retain();
        auto child = std::make_unique<Item>();
        child->entry = new GTreeEntry(object, item->entry);
        item->childEntries.push_back(child->entry);
        item->children.push_back(std::move(child));
    }
}

// Null stands for the root, and an entry the view does not know yields an empty list. The
// reference stays good until the items are dropped.
const std::vector<GTreeEntry*>& UTreeView::getChildEntries(GTreeEntry* entry)
{
    static const std::vector<GTreeEntry*> none;
    if (!tree) return none;
    if (!root)
    {
        root = new Item;
        root->entry = tree->getRootEntry();
        // Must be false, or deleting the items would release an entry that belongs to the tree.
        root->ownsEntry = false;
        root->expanded = true;
    }
    Item* item = itemOf(entry ? entry : root->entry);
    if (!item) return none;
    build(item);
    return item->childEntries;
}

void UTreeView::dropEntries()
{
    delete root;
    root = nullptr;
    // Both may point to entries that have just ended with their items.
    selected = nullptr;
    scrolled = nullptr;
}

void UTreeView::setExpanded(GTreeEntry* entry, bool state)
{
    Item* item = itemOf(entry);
    if (!item) return;
    item->expanded = state;
    // Opening an entry opens all those above it, or it would stay hidden; closing affects the
    // entry alone.
    if (state)
        for (GTreeEntry* above = entry->getParentEntry(); above; above = above->getParentEntry())
            if (Item* parent = itemOf(above)) parent->expanded = true;
}

bool UTreeView::isExpanded(GTreeEntry* entry) const
{
    Item* item = itemOf(entry);
    return item && item->expanded;
}

void UTreeView::expandAll(Item* item)
{
    // The root is expanded whatever its object is. Below it, an entry that is no folder ends the
    // descent, so it is neither opened nor built.
    if (informer && item != root &&
        !informer->isFolder(item->entry->getObject(), item->entry->getParentEntry()))
        return;
    item->expanded = true;
    build(item);
    for (auto& child : item->children)
        expandAll(child.get());
}

void UTreeView::expandAll()
{
    // Called for its effect: it makes the root item if there is none yet.
    getChildEntries(nullptr);
    if (root) expandAll(root);
}

// Never opens anything, only closes. The root stays open and its children are level 0, so `levels`
// of 1 leaves them as they are and closes all built items below; 0 closes those children too.
void UTreeView::collapse(Item* item, int32 level, int32 levels)
{
    if (item != root) item->expanded = level < levels && item->expanded;
    for (auto& child : item->children)
        collapse(child.get(), item == root ? 0 : level + 1, levels);
}

void UTreeView::collapse(int32 levels)
{
    if (root) collapse(root, 0, levels);
}

// Lists each entry before those below it, as rows run from top to bottom. A closed folder is
// listed without its contents, and the root itself is left out.
void UTreeView::collectVisible(Item* item, std::vector<GTreeEntry*>& out)
{
    build(item);
    for (auto& child : item->children)
    {
        out.push_back(child->entry);
        if (child->expanded) collectVisible(child.get(), out);
    }
}

std::vector<GTreeEntry*> UTreeView::getVisibleEntries()
{
    std::vector<GTreeEntry*> out;
    getChildEntries(nullptr);
    if (root) collectVisible(root, out);
    return out;
}

// Builds items as it goes, so it also finds entries in folders that were never opened. An entry is
// tested before those below it, and the root is not offered to the filter.
GTreeEntry* UTreeView::findEntry(Item* item, GTreeFilter& filter)
{
    build(item);
    for (auto& child : item->children)
    {
        if (filter.accept(child->entry)) return child->entry;
        if (GTreeEntry* found = findEntry(child.get(), filter)) return found;
    }
    return nullptr;
}

GTreeEntry* UTreeView::findEntry(GTreeFilter& filter)
{
    getChildEntries(nullptr);
    return root ? findEntry(root, filter) : nullptr;
}

// Null clears the selection, while an entry unknown to the view leaves it as it was. The informer
// gets a null viewer, as this view is not a GTreeViewer.
void UTreeView::selectEntry(GTreeEntry* entry, bool tellInformer)
{
    if (entry && !itemOf(entry)) return;
    selected = entry;
    if (informer && tellInformer) informer->selectionChanged(nullptr);
}

void UTreeView::scrollToEntry(GTreeEntry* entry)
{
    if (!itemOf(entry)) return;
    // Opens everything above the entry so that it has a row; its own open state is not touched.
    if (GTreeEntry* parent = entry->getParentEntry()) setExpanded(parent, true);
    scrolled = entry;
}

bool UTreeView::activateSelection(int32 options)
{
    // Needs both a selection and an informer; the result is then the informer's answer.
    return selected && informer && informer->activateEntry(selected, options);
}
