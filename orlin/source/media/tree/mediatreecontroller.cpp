/*
 * Drives a tree view of media nodes: it keeps one GTree whose root entry shows the focus node, and
 * it translates between slash-separated name paths, nodes and tree entries. Control values arrive
 * in update, where the value's tag picks the action, while commands and posted messages arrive in
 * notify. A changed selection ends in onSelectionChanged, which writes the path, the history and
 * the button states; the busy and navigatingHistory flags tell it which moves not to record. Scan
 * notices queue folder paths under the lock, and a posted message later maps them to entries,
 * frees those nodes' display buffers and posts a redraw. Node references are counted by hand, so
 * the order of retain and release matters throughout.
 */
#include "media/tree/mediatreecontroller.h"

#include "media/browser/mediafileoperations.h"
#include "media/tree/filesystemnodes.h"
#include "media/tree/mediatreeinformer.h"
#include "media/tree/mediatreenode.h"

#include "base/actions/gaction.h"
#include "base/containers/cmarray.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/archive/fattributes.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/ucursor.h"
#include "gui/menus/umenu.h"
#include "gui/presets/fpresetlist.h"
#include "gui/presets/fpresetpool.h"
#include "gui/presets/upresetcontroller.h"
#include "gui/presets/upresetlistvalue.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeselection.h"
#include "gui/tree/gtreeview.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/uview.h"
#include "gui/views/uwindow.h"

#include <cstring>
#include <cwctype>
#include <set>
#include <unordered_map>

CM_IMPLEMENT_CLASS(WzMedia::MediaTreeController, CmObject, 0);

namespace WzMedia
{

namespace
{

// Made at start-up so that the translator knows them; the name callback asks
// with the first.
const UTranslatedString treePresetNameTitle(u"Type In Preset Name");
const UTranslatedString treeRefreshTitle(u"Refresh");
const UTranslatedString treeRescanTitle(u"Rescan");
const UTranslatedString treePasteTitle(u"Paste");

// The one name callback of every location preset list exists from start-up.
[[maybe_unused]] const LocationPresetNameCallback& treePresetNames = LocationPresetNameCallback::instance();

// The scroll view's style, and the viewer's options without and with style
// bit 0x4000; the tree model retains what its entries show and sorts them.
constexpr uint64 kTreeViewStyle = 0x12800;
constexpr uint32 kTreeViewOptions = 0x18003;
constexpr uint32 kTreeViewOptionsWide = 0x18883;
constexpr uint64 kTreeViewWideBit = 0x4000;
constexpr uint32 kTreeFlags = GTree::kRetainData | GTree::kSortEntries;
constexpr int32 kScrollBarWidth = 16;
constexpr int32 kPresetMenuStyle = 0x20020;
constexpr uint32 kAttachAllSides = 0xF00;

// Null covers three cases alike: no entry, an entry without a data object, and a data object of
// another class. The class is checked by name before the cast, so callers can pass whatever entry
// they have.
Node* nodeOfEntry(const GTreeEntry* entry)
{
    CmObject* object = entry ? entry->getDataObject() : nullptr;
    return object && object->isA("WzMedia::Node") ? static_cast<Node*>(object) : nullptr;
}

std::u16string textOf(const Veltraxon::ConstString& text)
{
    return text.isEmpty() ? std::u16string() : utf16Of(text);
}

// Folds one UTF-16 unit at a time, so the result follows the current C locale, and texts of
// different length cannot match: "Straße" (6 units) and "STRASSE" (7) differ at once.
bool sameIgnoringCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
    return true;
}

// The components of a location path. A scheme ("http://host/...") stays
// with the component after it.
std::vector<std::u16string> splitPath(const std::u16string& path)
{
    std::vector<std::u16string> parts;
    if (path.empty()) return parts;
    size_t start = 0;
    size_t slash = path.find(u'/');
    if (slash != std::u16string::npos && slash > 0 && path[slash - 1] == u':' && slash + 1 < path.size() &&
        path[slash + 1] == u'/')
    {
        const size_t next = path.find(u'/', slash + 2);
        parts.push_back(path.substr(0, next));
        if (next == std::u16string::npos) return parts;
        start = next + 1;
    }
    while (start <= path.size())
    {
        slash = path.find(u'/', start);
        parts.push_back(path.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start));
        if (slash == std::u16string::npos) break;
        start = slash + 1;
    }
    return parts;
}

std::u16string joinPath(const std::vector<std::u16string>& parts, size_t from)
{
    std::u16string out;
    for (size_t i = from; i < parts.size(); ++i)
    {
        if (i > from) out += u'/';
        out += parts[i];
    }
    return out;
}

MediaTreeInformer* informerOf(GTreeViewerBase* viewer)
{
    GTreeInformer* informer = viewer ? viewer->getInformer() : nullptr;
    return informer && informer->isA("WzMedia::MediaTreeInformer") ? static_cast<MediaTreeInformer*>(informer)
                                                                    : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

MediaTreeController::MediaTreeController() : MediaTreeController(ScanStates::getInstance()) {}

// A null states pointer is allowed: the controller then registers with no one and gets no scan
// notices.
MediaTreeController::MediaTreeController(ScanStates* states) : scanStates(states)
{
    construct();
}

// The copy takes over the path, the modes and the scan states, but builds a tree, a view and a
// value container of its own. The root node, the focus and the history are not taken from the
// other controller.
MediaTreeController::MediaTreeController(const MediaTreeController& other)
    : FController(other), IScanStateObserver(), IMediaTreeLocation(), focusMode(other.focusMode),
      path(other.path), titlePath(other.titlePath), flags(other.flags), scanStates(other.scanStates)
{
    construct();
    // Relies on the value tags forming one unbroken run from kFocusPathTag to kHideExcludedTag.
    // The path value is set from its text, the others from their number.
    for (int32 tag = kFocusPathTag; tag <= kHideExcludedTag; ++tag)
    {
        UValue* mine = values->findValueByTag(tag);
        UValue* theirs = other.values->findValueByTag(tag);
        if (!mine || !theirs) continue;
        mine->setEnabled(theirs->isEnabled());
        if (tag == kFocusPathTag)
            values->setStringValueOf(tag, titlePath.text16());
        else
            mine->setValue(theirs->getValue());
    }
}

// The order counts: the view's informer is given the tree, so the tree must exist first, and
// registering with the scan states comes last because a notice may follow at once and
// scanStatesChanged looks at the tree.
void MediaTreeController::construct()
{
    buildValues();
    tree = new GTree(nullptr, nullptr, kTreeFlags);
    treeView = createTreeView(nullptr);
    if (scanStates) scanStates->addObserver(this);
}

void MediaTreeController::buildValues()
{
    values = new UValueContainer;
    values->addStringValue(this, kFocusPathTag, "focusPath");
    values->addBoolValue(this, kFocusModeTag, "focusMode");
    values->addBoolValue(this, kBackTag, "back");
    values->addBoolValue(this, kForwardTag, "forward");
    values->addBoolValue(this, kUpTag, "up");
    values->addBoolValue(this, kNewFolderTag, "newFolder");
    values->addBoolValue(this, kAutoRescanTag, "autoRescan");
    values->addBoolValue(this, kHideExcludedTag, "hideExcluded");
    // Nothing is selected yet and the history is empty, so there is nowhere to go.
    // onSelectionChanged and updateHistoryButtons switch these on later.
    values->setEnabledOf(kBackTag, false);
    values->setEnabledOf(kForwardTag, false);
    values->setEnabledOf(kUpTag, false);
}

// A style attribute on the node is parsed into the default style, and the result then chooses the
// viewer options. Without one, 0x12800 lacks bit 0x4000, so the view gets kTreeViewOptions.
// Construction passes no node, and the 100 by 100 frame it gets is replaced in createView.
GTreeView* MediaTreeController::createTreeView(FViewNode* node)
{
    uint32 style = static_cast<uint32>(kTreeViewStyle);
    if (node)
        if (const char* text = node->getAttribute("style")) GTreeViewerBase::parseTreeViewOptions(text, style);
    const uint32 options = (style & kTreeViewWideBit) ? kTreeViewOptionsWide : kTreeViewOptions;
    auto* informer = new MediaTreeInformer(this, tree);
    const URect frame = node ? node->getRect() : URect(0, 0, 100, 100);
    auto* view = new GTreeView(frame, informer, options, style, kScrollBarWidth);
    // The viewer holds the informer now.
    informer->releaseRef();
    return view;
}

// Takes the controller apart from the outside in: first the sources that could still call it (scan
// states, messages, root node, views), then the objects it holds. Changing that order would let a
// notice or a view reach members that are already released.
MediaTreeController::~MediaTreeController()
{
    if (scanStates) scanStates->removeObserver(this);
    GTree* gone = nullptr;
    {
        // scanStatesChanged tests the tree under the same lock, so from here on it finds none and
        // queues nothing. The tree itself is released further down, after the view that shows it.
        FGuard guard(lock);
        gone = tree;
        tree = nullptr;
        changedPaths.clear();
    }
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    if (rootNode && rootNode->isA("WzMedia::RootNode"))
    {
        auto* root = static_cast<RootNode*>(rootNode);
        // Another controller may have taken over the root node in the meantime; its link must
        // stay.
        if (root->getTreeController() == this) root->setTreeController(nullptr);
    }
    if (containerView) containerView->removeDependent(this);
    if (presetMenu)
    {
        presetMenu->removeDependent(this);
        // A menu that outlives this controller must not keep the preset
        // value, which holds the controller.
        presetMenu->setValue(nullptr);
    }
    containerView = nullptr;
    presetMenu = nullptr;
    if (treeView)
    {
        // The informer is counted and may live longer than this controller, so its way back is cut
        // before the view is released.
        if (MediaTreeInformer* informer = informerOf(treeView->getViewer())) informer->forgetController();
        treeView->releaseRef();
        treeView = nullptr;
    }
    // The preset value holds this controller; its release must not end an
    // object that is being destroyed already.
    retain();
    retain();
    if (presetController) presetController->releaseRef();
    presetController = nullptr;
    if (locationList) locationList->releaseRef();
    locationList = nullptr;
    if (gone) gone->releaseRef();
    for (Node* node : ancestors)
        node->releaseRef();
    ancestors.clear();
    if (focusNode) focusNode->releaseRef();
    if (rootNode) rootNode->releaseRef();
    values->releaseRef();
}

// ---------------------------------------------------------------------------
// Set-up

void MediaTreeController::setRootNode(Node* node)
{
    // Setting the same root again keeps the present focus. A new node is retained before the old
    // one is released, in case the old root is what keeps it alive.
    if (node == rootNode) return;
    if (node) node->retain();
    if (rootNode)
    {
        if (rootNode->isA("WzMedia::RootNode"))
        {
            auto* root = static_cast<RootNode*>(rootNode);
            if (root->getTreeController() == this) root->setTreeController(nullptr);
        }
        rootNode->releaseRef();
    }
    rootNode = node;
    if (rootNode && rootNode->isA("WzMedia::RootNode")) static_cast<RootNode*>(rootNode)->setTreeController(this);
    // The old focus belongs to the old root.
    if (focusNode)
    {
        focusNode->releaseRef();
        focusNode = nullptr;
    }
    setFocusNode(nullptr);
}

// With a vector the controller gets a private list of its own, each place stored as attributes
// with its path under kPathKey. With null it shares the pool's list, which is created if needed.
// Either way locationList holds one reference: a new list comes with it, and the pool's list is
// retained for it. An empty vector still gives a list, without presets.
void MediaTreeController::setLocations(const std::vector<Location>* locations)
{
    if (locationList) locationList->releaseRef();
    locationList = nullptr;
    if (locations)
    {
        locationList = new FPresetList(Veltraxon::ConstString(u"ContentLocations"));
        for (const Location& location : *locations)
        {
            auto* attributes = new FAttributes;
            attributes->setString16(kPathKey, location.path.text16());
            locationList->addPreset(attributes, location.name.text16(), false, -1);
        }
    }
    else
    {
        locationList = FPresetPool::instance().findList(Veltraxon::ConstString(u"MediaBrowserLocations"),
                                                        FPresetPool::kCreate);
        if (locationList) locationList->retain();
    }
    if (presetController)
    {
        // Its value gives back the hold that was dropped when it was made.
        retain();
        presetController->releaseRef();
    }
    presetController = nullptr;
    if (!locationList) return;
    // Attributes mode: storing keeps this controller's "path", applying one
    // navigates there.
    auto* value = new UPresetListValue(this, locationList, UPresetListValue::kAttributesMode);
    // The value's hold on this controller would keep it alive for ever.
    releaseRef();
    value->setNameCallback(&LocationPresetNameCallback::instance());
    presetController = new UPresetController(value);
}

// The setting lives in the value container alone, with no member beside it, so the control and
// this accessor cannot disagree.
bool MediaTreeController::isAutoRescan() const
{
    return values->getIntValueOf(kAutoRescanTag) != 0;
}

void MediaTreeController::setAutoRescan(bool on)
{
    values->editValueOf(kAutoRescanTag, on ? 1 : 0);
}

bool MediaTreeController::isHideExcluded() const
{
    return values->getIntValueOf(kHideExcludedTag) != 0;
}

void MediaTreeController::setHideExcluded(bool on)
{
    values->editValueOf(kHideExcludedTag, on ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Focus and navigation

GTreeViewerBase* MediaTreeController::getViewer() const
{
    return treeView ? treeView->getViewer() : nullptr;
}

// Goes by the viewer's focus entry, not by its selection, so it can answer a node while the
// selection is empty.
Node* MediaTreeController::getSelectedNode() const
{
    GTreeViewerBase* viewer = getViewer();
    return viewer ? nodeOfEntry(viewer->getFocusEntry()) : nullptr;
}

// Both texts are emptied before the test, so a null node and the root leave them empty rather than
// with what the caller had in them. The names serve as the path that can be looked up again, the
// titles are for display.
void MediaTreeController::getNodePath(Node* node, Veltraxon::String& names, Veltraxon::String* titles) const
{
    names = u"";
    if (titles) *titles = u"";
    // The root itself has the empty path.
    if (!node || node == rootNode) return;
    Node::buildNodePath(node, names, titles, rootNode);
}

FString MediaTreeController::getHistoryLocation() const
{
    BrowseHistory::Entry* current = history.getCurrent();
    return current ? current->getLocation() : FString();
}

// The root entry is compared apart from the search. Null means that the node has no entry in the
// present tree, as with a node above the focus, and callers take it as nothing to do.
GTreeEntry* MediaTreeController::findEntry(Node* node) const
{
    if (!tree || !node) return nullptr;
    GTreeEntry* root = tree->getRootEntry();
    if (root && root->getDataObject() == node) return root;
    return tree->findEntryByObject(node);
}

// Makes the node the root of the tree; null stands for the root node. The ancestors list starts
// with the node itself and runs upwards without the root node: for a focus on A/B/C it holds C, B,
// A. findNodeByPath depends on that order.
void MediaTreeController::setFocusNode(Node* node)
{
    if (!node) node = rootNode;
    if (!tree || node == focusNode) return;
    // The ancestors are held: a node built for the path knows its parent only
    // by an uncounted pointer, and the old tree entries held them.
    std::vector<Node*> above;
    for (Node* up = node; up && up != rootNode; up = up->getParent())
    {
        up->retain();
        above.push_back(up);
    }
    // Released after the new chain is retained, since both chains may share nodes that would
    // otherwise be destroyed in between. The same goes for the old focus node below.
    for (Node* old : ancestors)
        old->releaseRef();
    ancestors = std::move(above);
    if (node) node->retain();
    if (focusNode) focusNode->releaseRef();
    focusNode = node;
    tree->resetRoot(node);
    if (GTreeEntry* root = tree->getRootEntry(); root && node) tree->setOpen(root, true);
    tree->changed(1);
}

// Walks down by building children afresh, without using the tree, so it also reaches nodes that
// have no entry. The node returned carries a reference the caller must release. The nodes passed
// on the way go into held with one reference each, also when the search fails: for "A/B" held gets
// the start node and A, and B is returned.
Node* MediaTreeController::findByNames(Node* start, const std::u16string& namePath, std::vector<Node*>& held)
{
    if (!start) return nullptr;
    const std::vector<std::u16string> parts = splitPath(namePath);
    if (parts.empty()) return nullptr;
    Node* at = start;
    at->retain();
    for (const std::u16string& part : parts)
    {
        CmLinkedList children;
        // The list owns the children and goes at the end of each round, so the match needs a
        // reference of its own before that.
        children.ownership = 1;
        at->buildChildren(children);
        Node* found = nullptr;
        for (int32 i = 0; i < children.count() && !found; ++i)
        {
            CmObject* child = children.at(i);
            if (child && child->isA("WzMedia::Node") &&
                sameIgnoringCase(textOf(static_cast<Node*>(child)->getName()), part))
                found = static_cast<Node*>(child);
        }
        if (found) found->retain();
        // The found node keeps the one it came from alive through the
        // ancestors once it is the focus; until then the caller's chain does.
        held.push_back(at);
        at = found;
        if (!at) break;
    }
    return at;
}

void MediaTreeController::releaseChain()
{
    for (Node* node : chainHold)
        node->releaseRef();
    chainHold.clear();
}

// An empty path puts the focus back on the root node, and a path that leads nowhere leaves the
// focus as it is.
void MediaTreeController::focusOnPath(const Veltraxon::String& namePath)
{
    const std::u16string text = textOf(namePath);
    Node* node = text.empty() ? nullptr : findByNames(rootNode, text, chainHold);
    if (text.empty() || node) setFocusNode(node);
    // Given up only now: setFocusNode climbs through the uncounted parent pointers and takes its
    // own holds, so the node and the chain must live until it returns.
    if (node) node->releaseRef();
    releaseChain();
}

// Matches the parts below the entry, not the entry itself: for "D/E" it looks for D among the
// children and then for E among those of D. With loadedOnly nothing is filled and entries the
// informer hides are passed over; otherwise unfilled entries are built on the way. The node
// returned is not retained.
Node* MediaTreeController::findInEntry(GTreeEntry* entry, const std::u16string& rest, bool loadedOnly)
{
    if (!entry || !tree) return nullptr;
    const std::vector<std::u16string> parts = splitPath(rest);
    for (size_t index = 0; index < parts.size(); ++index)
    {
        if (!loadedOnly && !entry->hasFlags(GTreeEntry::kFilled)) tree->fillEntry(entry);
        GTreeInformer* informer = tree->getInformer();
        GTreeEntry* match = nullptr;
        for (GTreeEntry* child = entry->firstSubEntry(); child && !match; child = child->nextSibling())
        {
            Node* node = nodeOfEntry(child);
            if (!node) continue;
            if (loadedOnly && informer && !informer->isShown(child)) continue;
            if (sameIgnoringCase(textOf(node->getName()), parts[index])) match = child;
        }
        if (!match) return nullptr;
        entry = match;
    }
    return nodeOfEntry(entry);
}

// Looks up a path counted from the root node in a tree that may start further down; the second
// argument is ignored. With the focus on A/B, "A/B/C" uses up A and B on the ancestors and looks
// for "C" below the root entry, while "A" alone answers the ancestor, which has no entry. A path
// that leaves the chain of ancestors gives null. Unlike the result of findByNames, the node is
// borrowed.
Node* MediaTreeController::findNodeByPath(const Veltraxon::String& namePath, bool, bool loadedOnly)
{
    if (!tree) return nullptr;
    const std::u16string text = textOf(namePath);
    GTreeEntry* root = tree->getRootEntry();
    Node* rootShown = nodeOfEntry(root);
    if (text.empty()) return rootShown ? rootShown : rootNode;
    // The bare name of the shown root is accepted as well as its full path, but here the case must
    // match.
    if (rootShown && textOf(rootShown->getName()) == text) return rootShown;
    const std::vector<std::u16string> parts = splitPath(text);
    size_t next = 0;
    // The path runs through the focus node's ancestors, topmost first.
    for (auto up = ancestors.rbegin(); up != ancestors.rend(); ++up)
    {
        if (next >= parts.size()) return nullptr;
        if (!sameIgnoringCase(textOf((*up)->getName()), parts[next])) return nullptr;
        ++next;
        if (next == parts.size()) return *up;
    }
    return findInEntry(root, joinPath(parts, next), loadedOnly);
}

// Three ways to go to a path: until the container view exists the path is just remembered, and
// createView comes back with it; in focus mode the target becomes the root of the tree; otherwise,
// or with keepFocus, it is revealed inside the present tree.
void MediaTreeController::selectPath(const Veltraxon::String& newPath, bool keepFocus)
{
    if (!treeView || !containerView)
    {
        path = newPath.text16() ? newPath.text16() : u"";
        return;
    }
    if (focusMode && !keepFocus)
    {
        focusOnPath(newPath);
        selectNodeEntry(focusNode);
    }
    else
        revealPath(newPath, false);
}

void MediaTreeController::selectEntry(GTreeEntry* entry)
{
    GTreeViewerBase* viewer = getViewer();
    if (!viewer || !entry) return;
    // Moving the focus entry selects it alone and tells the informer.
    viewer->setFocusEntry(entry, false, true);
    updatePresetMenuTitle();
}

void MediaTreeController::selectNodeEntry(Node* node)
{
    GTreeViewerBase* viewer = getViewer();
    GTreeEntry* entry = findEntry(node);
    if (!viewer || !entry) return;
    if (GTreeSelection* selection = viewer->getTreeSelection(); selection && viewer->getFocusEntry() != entry)
    {
        // A new focus entry: the viewer drops its selection first.
        viewer->setFocusEntry(nullptr, false, false);
    }
    selectEntry(entry);
}

// Leaves the root of the tree alone and builds the entries on the way down. A node above the focus
// is found but has no entry, so the selection stays where it is.
void MediaTreeController::revealPath(const Veltraxon::String& newPath, bool expand)
{
    Node* node = findNodeByPath(newPath, false, false);
    if (!node) return;
    GTreeEntry* entry = findEntry(node);
    if (getViewer() && entry)
    {
        if (expand && tree) tree->setOpen(entry, true);
        selectEntry(entry);
    }
    updatePresetMenuTitle();
}

void MediaTreeController::updatePresetMenuTitle()
{
    // With nothing selected the menu keeps its last title.
    Node* current = getSelectedNode();
    if (presetMenu && current) presetMenu->setTitle(current->getTitle().text16());
}

// Switches between a tree that starts at the selected node and one that starts at the root node,
// and keeps the selected node across the change. Calling it with the present mode does nothing.
void MediaTreeController::setFocusMode(bool on)
{
    if ((focusMode != 0) == on) return;
    if (FMessenger* messenger = FMessenger::instance())
    {
        CmObject* self = this;
        messenger->cancelMessages(self, nullptr);
        // The scan notices waiting for the GUI thread stay.
        FGuard guard(lock);
        // Cancelling took away the message but not the queued paths. Without a new message they
        // would wait until the next scan notice.
        if (!changedPaths.empty()) messenger->postMessage(self, new FMessage(kChangedPathsMessage), true);
    }
    // Set before the value, so that a call coming back through update ends at the first test, and
    // before selectPath, which reads the mode to decide between moving the focus and revealing.
    focusMode = on ? 1 : 0;
    values->setIntValueOf(kFocusModeTag, on ? 1 : 0);
    // While this is set, onSelectionChanged still updates the path and the up button but adds no
    // history entry, leaves the presets alone and announces no new location, since the place
    // itself stays the same.
    busy = 1;
    if (on)
    {
        if (Node* current = getSelectedNode())
        {
            Veltraxon::String names;
            getNodePath(current, names, nullptr);
            selectPath(names, false);
        }
    }
    else
    {
        // The path and the open state must be read before the tree is reset, because the entries
        // go with it. With the focus on A/B and C selected below it, "A/B/C" is remembered, the
        // tree starts at the root again, and C is revealed and opened if it was open before.
        Veltraxon::String remembered;
        bool expanded = false;
        if (Node* current = getSelectedNode())
        {
            getNodePath(current, remembered, nullptr);
            GTreeEntry* entry = findEntry(current);
            expanded = entry && entry->hasFlags(GTreeEntry::kOpen);
        }
        else
            getNodePath(focusNode, remembered, nullptr);
        focusOnPath(Veltraxon::String(u""));
        revealPath(remembered, expanded);
    }
    busy = 0;
}

// Derives the controller's state from the viewer's focus entry. Calls from a viewer other than its
// own are ignored.
void MediaTreeController::onSelectionChanged(GTreeViewerBase* viewer)
{
    if (!viewer || viewer != getViewer()) return;
    GTreeSelection* selection = viewer->getTreeSelection();
    Node* node = nodeOfEntry(viewer->getFocusEntry());
    // An empty selection keeps the last path, titles and history, so the place can still be
    // stored; listeners are told of the change all the same.
    if (!selection || selection->isEmpty() || !node)
    {
        if (!busy) deferChanged(kLocationChanged);
        return;
    }
    Veltraxon::String names, titles;
    getNodePath(node, names, &titles);
    path = names.text16() ? names.text16() : u"";
    titlePath = titles.text16() ? titles.text16() : u"";
    values->setStringValueOf(kFocusPathTag, titlePath.text16());
    if (!navigatingHistory && !busy)
    {
        history.push(path);
        updateHistoryButtons();
    }
    // The focus node is the top of the tree, so there is no entry to go up to. goUp makes the same
    // test.
    values->setEnabledOf(kUpTag, node != focusNode);
    if (!busy)
    {
        updatePresetSelection();
        deferChanged(kLocationChanged);
    }
}

void MediaTreeController::updateHistoryButtons()
{
    BrowseHistory::Entry* current = history.getCurrent();
    values->setEnabledOf(kBackTag, current && current->getPreviousEntry());
    values->setEnabledOf(kForwardTag, current && current->getNextEntry());
}

// Marks the first preset whose stored path equals the current one apart from case, or none. The
// search works because kNoPreset is below zero, which is what the loop tests.
void MediaTreeController::updatePresetSelection()
{
    UValue* found = presetController ? presetController->findValue(kPresetMenuName) : nullptr;
    if (!found || !found->isA("UPresetListValue")) return;
    auto* value = static_cast<UPresetListValue*>(found);
    FPresetList* list = value->getList();
    int32 match = UPresetListValue::kNoPreset;
    const std::u16string mine = textOf(path);
    for (int32 i = 0; list && i < value->countPresets() && match < 0; ++i)
    {
        // resolveIndex may change both arguments, the index and the list it belongs to, so it gets
        // copies and the loop's own i stays the index that is set as the match.
        int32 local = i;
        FPresetList* in = list;
        if (!UPresetListValue::resolveIndex(local, in) || !in) continue;
        CmObject* object = in->getObject(local);
        if (object && object->isA("FAttributes"))
        {
            Veltraxon::String stored;
            if (static_cast<FAttributes*>(object)->getString(kPathKey, stored) &&
                sameIgnoringCase(textOf(stored), mine))
                match = i;
        }
        if (object && in->kind() == 2) object->releaseRef();
    }
    if (match >= 0 && match == value->getValue()) return;
    // Selecting the preset must not apply it again: only its mark moves.
    const bool wasOn = value->isNotifyEnabled();
    value->enableNotify(false);
    value->setValue(match);
    if (wasOn) value->enableNotify(true);
    value->changed(1);
}

// Moves the history mark first and then goes to the place. The flag keeps onSelectionChanged from
// recording the step as a new visit; it also skips the button update there, which is why that is
// done at the end. A save browser keeps the root of its tree while stepping.
void MediaTreeController::stepHistory(bool forward)
{
    navigatingHistory = 1;
    BrowseHistory::Entry* current = history.getCurrent();
    BrowseHistory::Entry* target = current ? (forward ? current->getNextEntry() : current->getPreviousEntry())
                                           : nullptr;
    if (target && history.setCurrent(target)) selectPath(target->getLocation(), (flags & kSaveBrowser) != 0);
    navigatingHistory = 0;
    updateHistoryButtons();
}

void MediaTreeController::goUp()
{
    Node* current = getSelectedNode();
    if (!current || current == focusNode || !current->getParent()) return;
    selectNodeEntry(current->getParent());
}

void MediaTreeController::makeNewFolder()
{
    Node* holder = nullptr;
    // Climbs to the nearest folder or virtual folder that has a path, so with a file selected the
    // new folder is made in the folder that holds the file.
    for (Node* up = getSelectedNode(); up && !holder; up = up->getParent())
        if ((up->isA("WzMedia::FolderNode") || up->isA("WzMedia::VirtualFolderNode")) && up->getPath())
            holder = up;
    if (!holder) return;
    FPath* folder = holder->getPath();
    FNPath parent(FPath::kFolder);
    Veltraxon::String text;
    if (!folder->getFullPath(text)) return;
    parent = FNPath(text.text16(), FPath::kFolder);
    FNPath* made = askNewFolder(&parent);
    // Null means that no folder was made. Otherwise the path is owned here and released at the
    // end, after the new node has been built from it.
    if (!made) return;
    // A save browser shows the new folder at once, to save into it.
    if (flags & kSaveBrowser)
        if (Node* child = createChildNode(made, holder))
        {
            insertNode(holder, child, true);
            // The entry holds the child from now on, as the tree retains its data, so the
            // reference from its creation can go.
            child->releaseRef();
        }
    made->releaseRef();
}

// ---------------------------------------------------------------------------
// Node services

namespace
{

// A node of the child's class, name and path below the entry.
bool listsTheSame(GTreeEntry* entry, Node* child)
{
    if (!entry->hasSubEntries()) return false;
    SubNodesIterator walk(entry->getSubEntries());
    const FPath* path = child->getPath();
    while (CmObject* object = walk.next())
    {
        auto* shown = static_cast<Node*>(object);
        if (std::strcmp(shown->className(), child->className()) != 0) continue;
        if (!(shown->getName() == child->getName().text16())) continue;
        const FPath* other = shown->getPath();
        // A missing path matches a missing path: two nodes without one are taken as the same on
        // class and name alone.
        if ((path == nullptr) != (other == nullptr)) continue;
        if (path && !(*path == *other)) continue;
        return true;
    }
    return false;
}

} // namespace

// Answers true when the parent has an entry, even if the child was listed already and nothing was
// added. The last argument does not open the entry: it is the value the sorted flag takes during
// the insertion, after which the entry's own setting is put back.
bool MediaTreeController::insertNode(Node* parent, Node* child, bool open)
{
    GTreeEntry* entry = findEntry(parent);
    if (!entry || !child || !tree) return false;
    child->setParent(parent);
    // An entry whose children were never built would take the new one as its
    // only child and never build the others. Built now, they may hold a node
    // of their own for what the new one shows (the project just opened, the
    // file just written): it is not added beside it.
    const bool filledNow = !entry->hasFlags(GTreeEntry::kFilled);
    if (filledNow) tree->fillEntry(entry);
    if (!entry->findSubEntry(child) && !(filledNow && listsTheSame(entry, child)))
    {
        const bool sorted = entry->hasFlags(GTreeEntry::kSorted);
        entry->setFlags(GTreeEntry::kSorted, open);
        tree->addEntry(entry, child, nullptr, -1);
        entry->setFlags(GTreeEntry::kSorted, sorted);
    }
    tree->changed(1);
    return true;
}

// The root entry cannot be removed. If the entry has the viewer's focus, the parent is selected
// first, while both entries still exist, so the viewer is not left on a removed entry and the path
// follows.
bool MediaTreeController::removeNode(Node* node)
{
    GTreeEntry* entry = findEntry(node);
    if (!entry || !tree || entry == tree->getRootEntry()) return false;
    GTreeViewerBase* viewer = getViewer();
    if (viewer && viewer->getFocusEntry() == entry)
        if (GTreeEntry* parent = entry->getParentEntry()) selectEntry(parent);
    tree->removeEntry(entry);
    tree->changed(1);
    return true;
}

bool MediaTreeController::expandNode(Node* node, bool open)
{
    GTreeEntry* entry = findEntry(node);
    if (!entry || !tree) return false;
    const bool done = tree->setOpen(entry, open);
    tree->changed(1);
    return done;
}

bool MediaTreeController::updateNode(Node* node)
{
    GTreeEntry* entry = findEntry(node);
    GTreeInformer* informer = tree ? tree->getInformer() : nullptr;
    if (!entry || !informer) return false;
    informer->refreshEntry(entry, true, false);
    return true;
}

bool MediaTreeController::reloadNode(Node* node)
{
    GTreeEntry* entry = findEntry(node);
    GTreeInformer* informer = tree ? tree->getInformer() : nullptr;
    if (!entry || !informer) return false;
    // Differs from updateNode in the last argument. refreshOrRescan makes the same call for a node
    // that does not refresh itself.
    informer->refreshEntry(entry, true, true);
    return true;
}

// The caller owns the iterator. Null stands both for a node without an entry and for one without
// children.
SubNodesIterator* MediaTreeController::newChildEntryIterator(Node* node)
{
    GTreeEntry* entry = findEntry(node);
    if (!entry || !entry->hasSubEntries()) return nullptr;
    return new SubNodesIterator(entry->getSubEntries());
}

// ---------------------------------------------------------------------------
// Persistence, values, views

bool MediaTreeController::storeAttributes(FAttributes& attributes)
{
    attributes.setString16(kPathKey, path.text16());
    return true;
}

bool MediaTreeController::restoreAttributes(FAttributes& attributes)
{
    Veltraxon::String stored;
    attributes.getString(kPathKey, stored);
    // May run before the view exists: selectPath then keeps the path, and createView applies it.
    selectPath(stored, false);
    return true;
}

UValue* MediaTreeController::findValue(const char8* name)
{
    return values->findValue(name);
}

CmObject* MediaTreeController::findSubController(const char8* name)
{
    if (!name || std::strcmp(name, kPresetControllerName) != 0 || !presetController) return nullptr;
    return presetController;
}

// Builds the two views this controller knows by name and answers null for others, including the
// preset menu while there is no preset controller. The pointers kept to the container and the menu
// are not counted; being a dependent of each is what lets update clear them in time.
UView* MediaTreeController::createView(const char8* name, FViewNode* node)
{
    if (!name) return nullptr;
    if (std::strcmp(name, kTreeViewName) == 0)
    {
        const URect frame = node ? node->getRect() : URect(0, 0, 100, 100);
        auto* container = new UView(frame);
        if (treeView)
        {
            treeView->setFrameRect(URect(0, 0, frame.getWidth(), frame.getHeight()), false);
            // Adding the view to the container uses up one reference. This one is for the
            // container, so the controller keeps its own and the tree view can outlive it.
            treeView->retain();
            treeView->setAttachment(kAttachAllSides);
            container->addView(treeView);
        }
        if (node) container->setAttachment(static_cast<uint16>(node->getAttach()));
        if (containerView) containerView->removeDependent(this);
        // Must be set before selectPath, which would otherwise just store the path again.
        containerView = container;
        containerView->addDependent(this);
        if (!path.isEmpty()) selectPath(path, false);
        return container;
    }
    if (std::strcmp(name, kPresetMenuName) == 0 && presetController)
    {
        UValue* value = presetController->findValue(kPresetMenuName);
        Node* current = getSelectedNode();
        const URect frame = node ? node->getRect() : URect(0, 0, 100, 20);
        auto* menu = new UOptionMenu(frame, value, kPresetMenuStyle, current ? current->getTitle().text16() : u"");
        if (presetMenu) presetMenu->removeDependent(this);
        presetMenu = menu;
        presetMenu->addDependent(this);
        return menu;
    }
    return nullptr;
}

void MediaTreeController::forgetView(CmObject* view)
{
    if (view == containerView) containerView = nullptr;
    if (view == presetMenu) presetMenu = nullptr;
}

// Sorts the senders: its own views with code 2 are forgotten, values outside its container go to
// the base class, and its own values are handled by tag.
void MediaTreeController::update(CmObject* sender, int32 code)
{
    if (!sender) return;
    if (code == 2 && (sender == containerView || sender == presetMenu))
    {
        forgetView(sender);
        return;
    }
    auto* value = dynamic_cast<UValue*>(sender);
    if (!value || values->indexOfValue(value) < 0)
    {
        FController::update(sender, code);
        return;
    }
    // The back, forward, up and new folder values act when they turn on; going back to zero does
    // nothing. Focus mode uses both states. The auto rescan value needs no action here, as
    // isAutoRescan reads it when asked.
    const bool pressed = value->getValue() != 0;
    switch (value->getTag())
    {
    case kFocusModeTag:
        setFocusMode(pressed);
        break;
    case kBackTag:
    case kForwardTag:
        if (pressed) stepHistory(value->getTag() == kForwardTag);
        break;
    case kUpTag:
        if (pressed) goUp();
        break;
    case kNewFolderTag:
        if (pressed) makeNewFolder();
        break;
    case kHideExcludedTag:
        if (tree)
        {
            // The viewers ask the informer again which entries show.
            tree->invalidateRowCounts();
            tree->changed(1);
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Commands and messages

int32 MediaTreeController::refreshOrRescan(bool rescan)
{
    // Both commands first bring the focus entry up to date, by the node itself or, if it declines,
    // through the informer. They differ in the notice: a refresh is announced even with no entry,
    // a rescan is asked for only when there is one. The answer is 1 in either case.
    GTreeViewerBase* viewer = getViewer();
    GTreeEntry* entry = viewer ? viewer->getFocusEntry() : nullptr;
    if (entry && tree)
    {
        UWaitCursor wait;
        Node* node = nodeOfEntry(entry);
        if (!node || !node->refresh())
            if (GTreeInformer* informer = tree->getInformer()) informer->refreshEntry(entry, true, true);
    }
    if (rescan)
    {
        if (entry) changed(kRescanAsked);
    }
    else
        changed(kRefreshAsked);
    return 1;
}

void MediaTreeController::buildContextMenu(UMenu* menu, Node* node)
{
    if (!menu || !node) return;
    const int32 before = menu->getItemCount();
    node->appendContextMenu(menu);
    {
        // The question goes to this controller, whose notify hands Edit actions on to the viewer,
        // so the viewer decides whether Paste is offered.
        FMessage ask("CanInterpret");
        ask.setObject("Action", new GAction("Edit", "Paste"), 1);
        if (GCommandManager::ask(this, ask) > 0) menu->addCommand("Edit", "Paste", treePasteTitle.getText());
    }
    // The separator appears only if something was added above it: with 3 items before and 3 now,
    // the menu goes straight on with Refresh.
    if (menu->getItemCount() > before) menu->addCommandItem(UMenu::kSeparatorText, 0, nullptr);
    menu->addCommand("Browser", "Refresh", treeRefreshTitle.getText());
    menu->addCommand("Browser", "Rescan", treeRescanTitle.getText());
}

int32 MediaTreeController::contextMenu(FMessage& message)
{
    // Answers -1 if the message lacks a place or a menu, or if the apply-only flag is set.
    // Otherwise it answers 2, also for a click in another view, where the menu is left as it is.
    CmObject* menuObject = message.getObject("Menu");
    if (!message.hasAttribute("Where") || !menuObject || !menuObject->isA("UMenu") || (flags & kApplyOnly))
        return -1;
    GTreeViewerBase* viewer = getViewer();
    if (!viewer || message.getObject("BaseView") != viewer) return 2;
    Veltraxon::Point where;
    viewer->getMousePosition(where);
    GTreeEntry* clicked = nullptr;
    int32 row = -1;
    // The clicked entry is selected first so that the menu is about it. A click beside the entries
    // leaves the focus entry, and the menu is then built for that one.
    if (viewer->entryAtPoint(where, clicked, row) && clicked && clicked != viewer->getFocusEntry())
        selectEntry(clicked);
    buildContextMenu(static_cast<UMenu*>(menuObject), nodeOfEntry(viewer->getFocusEntry()));
    return 2;
}

// Takes its own two posted messages first, then the context menu, then commands. CanInterpret for
// Refresh and Rescan must answer 1 without doing the work, since menus ask it just to learn what
// is possible. An Edit action gets the viewer's answer, or 0 if there is no viewer.
bool MediaTreeController::notify(FMessage& message)
{
    if (message.isMessage(kRedrawMessage))
    {
        redrawTree();
        return true;
    }
    if (message.isMessage(kChangedPathsMessage))
    {
        applyChangedPaths();
        return true;
    }
    if (message.isMessage("ContextMenu")) return GCommandManager::answer(message, contextMenu(message));
    const bool interpret = message.isMessage("Interpret");
    if (!interpret && !message.isMessage("CanInterpret")) return FController::notify(message);
    CmObject* object = message.getObject("Action");
    if (!object || !object->isA("GAction")) return false;
    auto* action = static_cast<GAction*>(object);
    if (action->isAction("Browser", "Refresh") || action->isAction("Browser", "Rescan"))
    {
        if (!interpret) return GCommandManager::answer(message, 1);
        return GCommandManager::answer(message, refreshOrRescan(action->isAction("Browser", "Rescan")));
    }
    if (const char8* category = action->getCategory().text8(); category && std::strcmp(category, "Edit") == 0)
    {
        GTreeViewerBase* viewer = getViewer();
        return GCommandManager::answer(message, viewer ? GCommandManager::ask(viewer, message) : 0);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Scan states

void MediaTreeController::scanStatesChanged(const CmArray& changed)
{
    bool waiting = false;
    {
        // The lock guards the tree pointer and the queue, which applyChangedPaths empties on the
        // GUI thread. Paths are copied here and no node or entry is touched.
        FGuard guard(lock);
        if (!tree) return;
        for (int32 i = 0; i < changed.count(); ++i)
        {
            CmObject* object = changed.at(i);
            if (!object || !object->isA("WzMedia::PathState")) continue;
            auto* state = static_cast<PathState*>(object);
            const int32 word = state->getState() & kScanStateMask;
            // States without a path, or whose masked word lies outside kScanNone to kScanExcluded,
            // are passed over.
            if (state->getPath().empty() || word < kScanNone || word > kScanExcluded) continue;
            changedPaths.push_back(state->getPath());
        }
        // Also true when this batch added nothing but earlier paths still wait, so a message is
        // asked for again in that case.
        waiting = !changedPaths.empty();
    }
    // One message carries every batch that arrives before the GUI thread
    // takes them (the messenger drops a second one). Posted outside the lock:
    // the scan states let this controller go only once this call returned.
    if (waiting)
        if (FMessenger* messenger = FMessenger::instance())
            messenger->postMessage(static_cast<CmObject*>(this), new FMessage(kChangedPathsMessage), true);
}

// Turns the queued folders into the entries that show them and throws away their cached display. A
// folder's entries come from two sides, the focus node's own search and a map of the shown entries
// by folder path, and a set joins the two.
void MediaTreeController::applyChangedPaths()
{
    std::vector<std::string> paths;
    {
        FGuard guard(lock);
        // Swapping empties the queue in one short step, so new notices do not have to wait for the
        // work below. Without a tree or a focus node the batch is dropped.
        paths.swap(changedPaths);
        if (!tree || !focusNode) return;
    }
    // The entries by their node's own folder: a node that resolves a path
    // may answer a node of its own making rather than the one shown.
    std::unordered_map<std::string, std::vector<GTreeEntry*>> byFolder;
    bool mapped = false;
    auto entriesOf = [&](const std::string& folder) -> const std::vector<GTreeEntry*>&
    {
        // The whole tree is walked once, at the first folder asked for, and the map serves the
        // rest of the batch. If there are no paths the walk is saved.
        if (!mapped)
        {
            mapped = true;
            GTreeIterator all(tree, GTreeIterator::kChildren | GTreeIterator::kDeep);
            while (GTreeEntry* entry = all.next())
                if (Node* node = nodeOfEntry(entry); node && node->getPath())
                {
                    Veltraxon::String text;
                    if (!node->getPath()->getFullPath(text) || text.isEmpty()) continue;
                    std::string native = utf8Of(text);
                    // Folder paths may end in a slash, and the keys must not: "/m/a/" becomes
                    // "/m/a". The size test keeps "/" from becoming empty.
                    while (native.size() > 1 && native.back() == '/')
                        native.pop_back();
                    byFolder[native].push_back(entry);
                }
        }
        return byFolder[folder];
    };
    std::set<std::string> seen;
    std::set<GTreeEntry*> hit;
    for (const std::string& folder : paths)
    {
        // The same folder may have been queued several times before the message was handled; it is
        // looked up once.
        if (!seen.insert(folder).second) continue;
        FNPath where = FNPath::fromNative(folder, FPath::kFolder);
        CmLinkedList found;
        found.ownership = 0;
        focusNode->findNodes(&where, true, false, found);
        if (found.isEmpty())
            if (Node* single = focusNode->findNode(&where, true, false)) found.add(single);
        for (int32 i = 0; i < found.count(); ++i)
            if (GTreeEntry* entry = findEntry(static_cast<Node*>(found.at(i)))) hit.insert(entry);
        for (GTreeEntry* entry : entriesOf(folder))
            hit.insert(entry);
    }
    // A set, because entries share their ancestors: if "/m/a" and "/m/b" both changed, the node of
    // "/m" is reached twice but its buffer is freed once.
    std::set<Node*> touched;
    for (GTreeEntry* entry : hit)
    {
        // The entry, its subtree (shown or not) and the entries above it,
        // whose summaries take in the folders below them.
        for (GTreeEntry* up = entry; up; up = up->getParentEntry())
            if (Node* node = nodeOfEntry(up)) touched.insert(node);
        GTreeIterator below(tree, entry, GTreeIterator::kChildren | GTreeIterator::kDeep);
        while (GTreeEntry* sub = below.next())
            if (Node* node = nodeOfEntry(sub)) touched.insert(node);
    }
    for (Node* node : touched)
        node->freeDisplayBuffer();
    // The redraw is posted rather than done here, so that several batches in a row can end in a
    // single one. If no shown node was touched there is nothing to draw.
    if (!touched.empty())
        if (FMessenger* messenger = FMessenger::instance())
            messenger->postMessage(static_cast<CmObject*>(this), new FMessage(kRedrawMessage), true);
}

void MediaTreeController::redrawTree()
{
    GTreeViewerBase* viewer = getViewer();
    GTreeInformer* informer = viewer ? viewer->getInformer() : nullptr;
    if (!informer) return;
    // Goes through the informer to reach each viewer that shows this tree, not just the
    // controller's own. The update lock lives for that one statement; creating and ending it is
    // all that is wanted.
    for (int32 i = 0; i < informer->countViewers(); ++i)
        if (GTreeViewerBase* each = informer->getViewer(i)) UWindowUpdateLock redraw(each, true);
}

} // namespace WzMedia
