#pragma once
// PPlayRangeTrackController, the controller of one arranger track. The
// track's control row, its inspector, the arranger editor with its lists and
// the remote-control device all bind to its values by name. It carries out
// the chain commands (create, duplicate, remove, rename, choose), steps the
// play-order engine by chain steps and repeats, switches play order on and
// off, fills the chain and item menus, and follows the engine's position at
// idle for the item menu and the repeat counter. GUI thread only.
//
// Play order is on exactly while the track has an engine; the 'poON'
// attribute of the track's parent event carries that across saving.

#include "editors/tracklist/ptrackcontroller.h"
#include "gui/values/umenuvalue.h"

class MPlayOrderList;
class MPlayRangeTrackEvent;
class MRoot;
class UValueContainer;

// A menu value that has its owner fill the menu whenever the menu is about
// to be shown ('mvan' to the owner).
class CConnectedMenuValue : public UMenuValue
{
    CM_DECLARE_CLASS_NO_RECORD(CConnectedMenuValue, UMenuValue)

    static constexpr int32 kFillRequest = 0x6D76616E; // 'mvan'

    CConnectedMenuValue() : UMenuValue(nullptr, false) {}
    CConnectedMenuValue(const CConnectedMenuValue& other) = default;

    void buildMenu() override;
};

class PPlayRangeTrackController : public PTrackController
{
    CM_DECLARE_CLASS_IDENTITY(PPlayRangeTrackController, PTrackController)

public:
    // The values' tags.
    enum Tag : int32
    {
        kNameTag = 1000,
        kActivateTag = 1001,
        kEditSettingTag = 1002,
        kTimeTypeTag = 1003,
        kOrdersOnlyMenuTag = 1004,
        kOrdersFuncsMenuTag = 1005,
        kItemsMenuTag = 1006,
        kItemsExpMenuTag = 1007,
        kItemsExpPopupTag = 1008,
        kCounterTag = 1009,
        kCreateTag = 200000,
        kDuplicateTag = 200001,
        kRemoveTag = 200002,
        kRenameTag = 200003,
        kFlattenTag = 200004,
        kFlattenOptionsTag = 200005,
        kPreviousItemTag = 200006,
        kNextItemTag = 200007,
        kFirstRepeatTag = 200008,
        kLastRepeatTag = 200009,
        kGridMenuTag = 200010,
        kMusicalStopTag = 200011,
    };
    // Chain and item entries of the menus: this plus the chain index or step.
    static constexpr int32 kMenuIdBase = 400000;
    // The key commands' category.
    static constexpr const char8* kCommandCategory = "Arranger";

    // The (tag, name) pairs the remote-control proxies follow, in order: all
    // values but the jump grid and the musical stop.
    struct NamedTag
    {
        int32 tag;
        const char8* name;
    };
    static constexpr int32 kRemoteValueCount = 20;
    static const NamedTag kRemoteValues[kRemoteValueCount];
    // Null for a tag outside the table.
    static const char8* nameOfTag(int32 tag);

    explicit PPlayRangeTrackController(MPlayRangeTrackEvent* track);
    ~PPlayRangeTrackController() override;

    // The own values first (primed from the track), then the transport
    // device's, then the base's.
    UValue* getValue(const char8* name) override;
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // "Idle" and the "Arranger" actions of "Interpret".
    bool notify(FMessage& message) override;
    // "playordereditor" and "playorderevents" (the editor's lists).
    UView* createSubObject(FViewNode* node) override;
    // None for every name.
    CmObject* getSubController(const char8* name) override;

    MPlayRangeTrackEvent* getPlayRangeTrack() const;
    UValueContainer* getValues() const { return values; }

    // The moves of the chain steps; `modifiers` as the key event's (bit 2,
    // the option key, goes to the chain's first or last step).
    void stepChain(int32 itemStep, int32 repeat, int32 modifiers = 0);
    // The one carried out for a menu entry or a button: chain commands,
    // chain choice (kMenuIdBase + index); nothing for value 0.
    void doCommand(int32 id, int32 value);
    // Fills the menu of the value with the tag from the track.
    void fillMenu(int32 tag);
    // The chain menus and the item menu again, the buttons' enabled states.
    void refreshMenus();
    // All four menus filled, each told it changed.
    void rebuildMenus();
    // The engine's position into the item menu and the counter.
    void idleUpdate();

    // "EventController" and "Inspector View" of "MPlayRangeTrackEvent", the
    // key commands of "Arranger"; idempotent.
    static void registerComponents();
    // How many colours the project's event colour set holds: what new
    // ranges take their next colour from.
    static int32 countEventColors(MRoot* root);
    // "PlayOrderTrackInspectorView" bound to the track's controller.
    static CmObject* createInspector(CmObject* object, CmObject* argument);

    // The arranger editor window and the editor's lists live beside the
    // controller; their start-up installs how they are made. `open` brings
    // the controller's open editor to the front or makes one, `close` closes
    // an open one; `makeList` builds "playordereditor" or "playorderevents"
    // over the node's frame (labeled when the node's "labels" is "true").
    struct EditorHooks
    {
        void (*open)(PPlayRangeTrackController* controller) = nullptr;
        void (*close)(PPlayRangeTrackController* controller) = nullptr;
        UView* (*makeList)(PPlayRangeTrackController* controller, FViewNode* node, const char8* name,
                           bool labeled) = nullptr;
    };
    static void setEditorHooks(const EditorHooks& hooks);

private:
    void createValues();
    void activationChanged(UValue* value);
    void transformerChanged();
    void updateEnabledStates();
    void primeValue(UValue* value);
    void popupExpandedItems();
    void scheduleMusicalStop();
    void renameChain();
    void openEditor(bool open);
    MPlayOrderList* activeChain() const;
    UValue* own(int32 tag) const;

    int32 shownItem = -1;
    int32 shownStep = -1;
    UValueContainer* values = nullptr;
    bool constructing = false;
    bool followsNode = false;
    // The last state "playorderactivate" was set to by the track.
    int32 activateState = 0;
    bool reverting = false;
};
