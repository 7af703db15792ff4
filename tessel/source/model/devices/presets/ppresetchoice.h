#pragma once
// The preset choice control and the tree behind its preset browser.
//
// PPresetChoice shows the name of a device node's selected preset and lets the
// user pick another. A small choice (the node holds at most one device, and
// its root bank has no sub-banks and at most 30 presets) is a popup menu; any
// other opens a popup preset browser: a tree of the banks and presets with a
// filter field, built from the GUI description "PopupPresetBrowser" with the
// control as its controller. The browser applies a preset as soon as the
// selection has rested on it for 101 ms (in the informer's idle), and opens a
// selected folder only when no event came for 601 ms, so that moving through
// the tree with the keys stays quick.
//
// PPresetInformerBase tells the tree what a device node, a bank and a preset
// look like and what is below them; its preset rows are new PBrowsePreset
// objects. PPresetChoiceInformer adds the target node, the active preset, the
// filter (one text for every browser of the process, so that the next browser
// opens with it) and the idle apply. ActivePresetFilter finds the row of the
// active preset.

#include "base/controller/icontroller.h"
#include "base/strings/fstring.h"
#include "gui/controls/uvaluebox.h"
#include "gui/tree/gtreeinformer.h"

class FViewNode;
class PDeviceNode;
class PPresetBank;
class GTreeViewer;
class UMenu;

class PPresetInformerBase : public GTreeInformer
{
    CM_DECLARE_CLASS_NO_RECORD(PPresetInformerBase, GTreeInformer)

    // The root object (a device node or a bank) is not held.
    explicit PPresetInformerBase(CmObject* root);
    PPresetInformerBase(const PPresetInformerBase& other) = default;

    CmObject* getRoot() const { return root; }

    const char16* getTitle(CmObject* object) override;
    // Presets and banks have icons; 0 (undecided) for the rest.
    int32 getObjectIcon(CmObject* object, bool open, UBitmap*& icon) override;
    // One column, 100 wide, "Patch Banks".
    bool setupColumns(CmObject* object, UColumnList& list, int32 flag) override;
    // Device nodes and banks.
    bool isFolder(CmObject* object, GTreeEntry* parent) override;
    // A device node's preset sources; a bank's sub-banks, then one
    // PBrowsePreset per preset.
    bool getSubObjects(CmObject* object, CmContainer& out, int32& options) override;
    int32 hasSubObjects(CmObject* object, bool foldersOnly) override;

    // The nearest bank, respectively device node, at or above the entry.
    static PPresetBank* findBankOf(GTreeEntry* entry);
    static PDeviceNode* findNodeOf(GTreeEntry* entry);

protected:
    // The sub-banks of a bank, each with a reference for the container.
    static void addSubBanks(PPresetBank* bank, CmContainer& out);

private:
    CmObject* root;
    Veltraxon::String text;
};

class PPresetChoiceInformer : public PPresetInformerBase
{
    CM_DECLARE_CLASS_IDENTITY(PPresetChoiceInformer, PPresetInformerBase)

    // A selection not applied yet (an option bit of the informer).
    static constexpr uint32 kPending = 32;
    // How long the selection or the last event must rest before the idle
    // applies a preset, respectively opens a folder.
    static constexpr int64 kApplyDelay = 101;
    static constexpr int64 kOpenFolderDelay = 601;

    // Registers as an idle client of the controller.
    PPresetChoiceInformer(CmObject* root, PDeviceNode* defaultTarget);
    PPresetChoiceInformer(const PPresetChoiceInformer&) = delete;
    PPresetChoiceInformer& operator=(const PPresetChoiceInformer&) = delete;
    // Leaves the idle clients and drops its posted messages.
    ~PPresetChoiceInformer() override;
    CmObject* clone() const override { return nullptr; }

    // The node of the entry, else the default target.
    PDeviceNode* getTargetNode(GTreeEntry* entry);
    // Whether the entry is the preset the target node has selected.
    bool isActive(GTreeEntry* entry);
    // The entry's bank selects the preset for the target node.
    bool applyEntry(GTreeEntry* entry);

    int32 getObjectIcon(CmObject* object, bool open, UBitmap*& icon) override;
    bool isFolder(CmObject* object, GTreeEntry* parent) override;
    bool getSubObjects(CmObject* object, CmContainer& out, int32& options) override;
    int32 hasSubObjects(CmObject* object, bool foldersOnly) override;
    void selectionChanged(GTreeViewerBase* viewer) override;
    // A preset that is already active closes the browser; another is applied
    // (and closes it when `options` bit 1 asks). A folder opens or closes.
    bool activateEntry(GTreeEntry* entry, int32 options) override;
    // The viewer's Return (mode 0) activates with closing, a double click
    // (mode 1) without.
    bool onCellClick(GTreeEntry* entry, const URect& cell, int32 column, GTreeViewerBase* viewer,
                     int32 mode) override;

    // The tree viewer of the open browser; null when none.
    GTreeViewer* getTreeViewer() const;
    // Opens every folder of the tree (filling them), respectively closes
    // every entry below the root.
    void expandAll();
    void collapseAll();
    // Forgets the entries filled so far, the selection and focus with them.
    void dropEntries();

    // The filter field's value tells its text here.
    void update(CmObject* sender, int32 code) override;
    // "Idle" applies the resting selection; "WantFocus" gives the tree view
    // the keyboard focus.
    bool notify(FMessage& message) override;

    // Expands the tree (only the first level without filter), selects the
    // active preset's row (else the first row) and asks for the focus.
    void refreshTree();
    // A new filter text rebuilds and refreshes the tree.
    void setFilter(const char16* text);
    // Keeps the value of the filter field (held) to leave its dependents when
    // the informer goes.
    void watchFilterValue(UValue* value);

    // The process-wide filter text.
    static const FString& getFilter();
    // Whether the text contains the filter, ignoring case.
    static bool matchesFilter(const Veltraxon::ConstString& text);

private:
    bool isRootBank(PPresetBank* bank);
    // The bank's title or the title of a bank above it (the root's excepted)
    // matches the filter.
    bool bankMatches(PPresetBank* bank);
    // The presets a filtered bank shows: all when the bank matches, else the
    // matching ones.
    void addShownPresets(PPresetBank* bank, CmContainer& out);
    bool showsAnyPreset(PPresetBank* bank);
    // Below the root with a filter: the banks that match or show a preset,
    // depth first, in one level.
    void addMatchingBanks(PPresetBank* bank, CmContainer& out);
    void closeBrowser();
    void openFolders(GTreeEntry* entry);
    // The viewer measures and repaints its rows again.
    void rowsChanged();

    PDeviceNode* defaultTarget;
    UValue* filterValue = nullptr;
};

class ActivePresetFilter : public GTreeFilter
{
public:
    explicit ActivePresetFilter(PPresetChoiceInformer& informer) : informer(informer) {}
    bool accept(GTreeEntry* entry) override { return informer.isActive(entry); }

private:
    PPresetChoiceInformer& informer;
};

class PPresetChoice : public UValueBox, public IController
{
    CM_DECLARE_CLASS_IDENTITY(PPresetChoice, UValueBox)

    // Option bit: a click on a renamable preset edits its name in place.
    static constexpr int32 kRenameInPlace = 8;
    // The largest root bank that the popup menu shows.
    static constexpr int32 kMaxMenuPresets = 30;
    static constexpr int32 kBrowserWidth = 230;
    static constexpr int32 kPopupFlags = 0x1800;

    // Binds the node's preset choice; takes no keyboard focus.
    PPresetChoice(const URect& rect, int32 style, PDeviceNode* node);
    PPresetChoice(const PPresetChoice&) = delete;
    PPresetChoice& operator=(const PPresetChoice&) = delete;
    ~PPresetChoice() override;
    CmObject* clone() const override { return nullptr; }

    // The control for a description element "Presets" of a node; the
    // element's integer attribute "options" gives the option bits.
    static UView* createForNode(FViewNode* element, PDeviceNode* node);

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    int32 getOptions() const { return options; }
    void setOptions(int32 bits) { options = bits; }
    PDeviceNode* getTargetNode() const { return node; }
    // The first device the node holds, else the node.
    PDeviceNode* getPresetNode() const;
    // Made over the preset node's first preset source on first use.
    PPresetChoiceInformer* getInformer();
    // The tree viewer of the open browser; not held.
    GTreeViewer* getTreeClient() const { return treeClient; }

    // Shows the preset node's choice (else an empty text value).
    void bindValue();
    // The popup menu or the preset browser.
    void doPresetChoice();
    bool onMouseDown(const Veltraxon::Point& where) override;

    // Where the browser opens for a control at `control` (screen coordinates)
    // on a work area: 230 wide from the control's left edge, below it, or
    // above it when less than 0.3 of the work area's height is left below.
    static URect browserFrame(const URect& control, const URect& workArea);

    // IController, in slot order.
    tresult handleMessage(FMessage* message) override;
    UValue* getValue(const char8* /*path*/) override { return nullptr; }
    bool hasProperty(const char8* /*name*/) override { return false; }
    CmObject* queryValue(const char8* /*name*/) override { return nullptr; }
    // "tree": a tree view over the informer, its root hidden.
    UView* createSubView(FViewNode* element) override;
    // "filter": a text edit shows the filter and tells the informer.
    UView* verifyView(UView* view, FViewNode* element) override;
    void reservedControllerSlot() override {}
    using UValueBox::getValue;

private:
    // One walk builds the menu of a bank tree (menu given) or finds the
    // picked tag (menu null) and sets the value to that preset.
    bool walkMenu(PPresetBank* bank, PDeviceNode* presetNode, UMenu* menu, int32& tag, int32 picked);
    void openBrowser();
    void releaseInformer();

    PDeviceNode* node;
    PPresetChoiceInformer* informer = nullptr;
    GTreeViewer* treeClient = nullptr;
    int32 options = 0;
};
