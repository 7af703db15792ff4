#pragma once
// The location tree of a media browser window ("mediaTree"): it shows a tree
// of location nodes (mediatreenode.h) below a root node, keeps the current
// location (the selected node) with its name path, a back/forward history,
// a focus mode in which the tree shows only one node's subtree, a menu of
// location presets, and the commands "Refresh" and "Rescan". Its dependents
// (the browser) hear 100 when the location changed (always deferred), 101
// when a rescan and 102 when a refresh was asked. It also serves the nodes'
// requests to insert, remove, expand, update and reload their entries.
//
// A location path is the names of the nodes from below the root node down to
// the node, joined by "/"; the root itself has the empty path. Names compare
// ignoring letter case while a path is resolved.
//
// Threads: everything runs on the GUI thread but the scan-state notice, which
// the scan states deliver from whatever thread changed a state. The nodes take
// no locks and the GUI thread changes the tree freely, so the notice only
// copies the changed paths under the controller's lock and posts
// "changedPathStates"; the GUI thread then finds the nodes, drops their cached
// scan summaries and redraws. Destruction takes the tree away under the same
// lock, so a late notice does nothing.

#include "media/browser/browsehistory.h"
#include "media/scanner/scanstates.h"

#include "base/strings/fstring.h"
#include "base/threads/flock.h"
#include "gui/values/fcontroller.h"

#include <string>
#include <vector>

class FAttributes;
class FPresetList;
class GTree;
class GTreeEntry;
class GTreeView;
class GTreeViewerBase;
class UMenu;
class UOptionMenu;
class UPresetController;
class UPresetListValue;
class UValue;
class UValueContainer;
class UView;

namespace WzMedia
{

class MediaTreeInformer;
class Node;
class SubNodesIterator;

class MediaTreeController : public FController, public IScanStateObserver, public IMediaTreeLocation
{
    CM_DECLARE_CLASS(WzMedia::MediaTreeController, FController)

public:
    // Value tags.
    static constexpr int32 kFocusPathTag = 100;
    static constexpr int32 kFocusModeTag = 101;
    static constexpr int32 kBackTag = 102;
    static constexpr int32 kForwardTag = 103;
    static constexpr int32 kUpTag = 104;
    static constexpr int32 kNewFolderTag = 105;
    static constexpr int32 kAutoRescanTag = 106;
    static constexpr int32 kHideExcludedTag = 107;

    // What the dependents hear.
    static constexpr int32 kLocationChanged = 100;
    static constexpr int32 kRescanAsked = 101;
    static constexpr int32 kRefreshAsked = 102;

    // Flags the browser sets.
    static constexpr int32 kApplyOnly = 0x1;
    static constexpr int32 kSaveBrowser = 0x2;

    // The tree view's columns.
    static constexpr int32 kScanColumn = 0;
    static constexpr int32 kNodeColumn = 1;

    static constexpr const char8* kTreeViewName = "MediaTree";
    static constexpr const char8* kPresetMenuName = "preset list";
    static constexpr const char8* kPresetControllerName = "locationPresets";
    static constexpr const char8* kPathKey = "path";
    static constexpr const char8* kRedrawMessage = "redrawTree";
    static constexpr const char8* kChangedPathsMessage = "changedPathStates";

    // Over the program's scan states.
    MediaTreeController();
    // Over given scan states (not held; they outlive the controller).
    explicit MediaTreeController(ScanStates* states);
    // A controller of its own (tree, view, history) with this one's values,
    // paths and flags; the root node stays with this one, since a root knows
    // one controller.
    MediaTreeController(const MediaTreeController& other);
    MediaTreeController& operator=(const MediaTreeController&) = delete;
    ~MediaTreeController() override;

    // ----- Set-up by the browser -----
    // Keeps a reference to the node and becomes its controller; the tree
    // then shows it.
    void setRootNode(Node* node);
    // The node of the names below `start` (letter case ignored), with a
    // reference for the caller. The nodes passed on the way go to `held`,
    // each with a reference, for the caller to release after the node: a
    // node built on the way knows its parent by an uncounted pointer.
    static Node* findByNames(Node* start, const std::u16string& path, std::vector<Node*>& held);
    Node* getRootNode() const { return rootNode; }
    // One preset per entry, each a "path" and a "name"; without entries the
    // program's list "MediaBrowserLocations".
    struct Location
    {
        Veltraxon::String path;
        Veltraxon::String name;
    };
    void setLocations(const std::vector<Location>* locations);
    void setFlags(int32 value) { flags = value; }
    int32 getFlags() const { return flags; }

    void setFocusMode(bool on);
    bool isFocusMode() const { return focusMode != 0; }
    bool isAutoRescan() const;
    void setAutoRescan(bool on);
    bool isHideExcluded() const;
    void setHideExcluded(bool on);

    // ----- Navigation -----
    // Before the tree view exists the path is only kept, and applied when the
    // view is made.
    void selectPath(const Veltraxon::String& path, bool keepFocus);
    // The node of the viewer's focus entry; null when none.
    Node* getSelectedNode() const;
    // The name path and, when asked, the title path relative to the root node.
    void getNodePath(Node* node, Veltraxon::String& names, Veltraxon::String* titles) const;
    const FString& getPath() const { return path; }
    const FString& getTitlePath() const { return titlePath; }
    // The node of a location path; null when a component is not found.
    Node* findNodeByPath(const Veltraxon::String& path, bool includeHidden, bool loadedOnly);
    Node* getFocusNode() const { return focusNode; }

    // ----- Node services -----
    // The child's entry goes below the parent's (filled first, so that the
    // parent's other children still come); false without the parent's entry.
    bool insertNode(Node* parent, Node* child, bool open);
    bool removeNode(Node* node);
    bool expandNode(Node* node, bool open);
    bool updateNode(Node* node);
    bool reloadNode(Node* node);
    // Over the node's loaded child entries (the caller deletes it); null when
    // the node has no entry or no loaded children.
    SubNodesIterator* newChildEntryIterator(Node* node);

    // ----- FController -----
    bool storeAttributes(FAttributes& attributes) override;
    // Reads "path" and navigates there.
    bool restoreAttributes(FAttributes& attributes) override;
    // "Interpret"/"CanInterpret" of "Browser"/"Refresh", "Browser"/"Rescan"
    // and "Edit" commands, "ContextMenu", and the posted "redrawTree" and
    // "changedPathStates".
    bool notify(FMessage& message) override;
    using CmObject::notify;
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    UValue* findValue(const char8* name) override;
    // "locationPresets": the preset controller (no reference added).
    CmObject* findSubController(const char8* name);
    CmObject* queryValue(const char8* name) override { return findSubController(name); }
    // "MediaTree" and "preset list".
    UView* createView(const char8* name, FViewNode* node) override;

    // ----- IScanStateObserver (any thread) -----
    void scanStatesChanged(const CmArray& changed) override;

    // ----- IMediaTreeLocation: what the preset name callback proposes from.
    FString getLocationPath() const override { return titlePath; }

    // ----- For the informer and the browser -----
    // The viewer's selection changed (only the tree's own viewer counts).
    void onSelectionChanged(GTreeViewerBase* viewer);
    ScanStates* getScanStates() const { return scanStates; }
    GTree* getTree() const { return tree; }
    GTreeView* getTreeView() const { return treeView; }
    GTreeViewerBase* getViewer() const;
    UValueContainer* getValues() const { return values; }
    UPresetController* getPresetController() const { return presetController; }
    FPresetList* getLocationList() const { return locationList; }
    UView* getContainerView() const { return containerView; }
    UOptionMenu* getPresetMenu() const { return presetMenu; }
    // The history's current path; empty while it is empty.
    FString getHistoryLocation() const;
    // The context menu's items for the node (none without one).
    void buildContextMenu(UMenu* menu, Node* node);
    // The tree entry of a node; null when it has none.
    GTreeEntry* findEntry(Node* node) const;
    // The node's entry becomes the viewer's one selection (the location).
    void selectNodeEntry(Node* node);

private:
    void construct();
    void buildValues();
    GTreeView* createTreeView(FViewNode* node);
    void setFocusNode(Node* node);
    void focusOnPath(const Veltraxon::String& path);
    void revealPath(const Veltraxon::String& path, bool expand);
    void selectEntry(GTreeEntry* entry);
    void releaseChain();
    Node* findInEntry(GTreeEntry* entry, const std::u16string& path, bool loadedOnly);
    void updateHistoryButtons();
    void updatePresetSelection();
    void updatePresetMenuTitle();
    void stepHistory(bool forward);
    void goUp();
    void makeNewFolder();
    int32 refreshOrRescan(bool rescan);
    int32 contextMenu(FMessage& message);
    void applyChangedPaths();
    void redrawTree();
    void forgetView(CmObject* view);

    UValueContainer* values = nullptr;
    UView* containerView = nullptr; // watched, not held
    GTreeView* treeView = nullptr;  // counted
    GTree* tree = nullptr;          // null once destruction began
    mutable FLock lock;
    std::vector<Node*> ancestors;   // from the focus node up, below the root; held
    std::vector<Node*> chainHold;   // held while a path is resolved
    Node* rootNode = nullptr;       // counted
    Node* focusNode = nullptr;      // counted
    uint8 focusMode = 0;
    uint8 busy = 0;
    uint8 navigatingHistory = 0;
    FString path;
    FString titlePath;
    FPresetList* locationList = nullptr; // counted
    UOptionMenu* presetMenu = nullptr;   // watched, not held
    UPresetController* presetController = nullptr;
    BrowseHistory history;
    int32 flags = 0;
    ScanStates* scanStates = nullptr;
    // Paths of scan notices waiting for the GUI thread (under the lock).
    std::vector<std::string> changedPaths;
};

} // namespace WzMedia
