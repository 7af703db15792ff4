#pragma once
// The play-order page's controller: it is pointed at the project's
// play-order track, offers that track to the transport device as its marker
// track, edits the track's active chain one step at a time (each edit one
// undo step), answers its own values and then those of the track's
// controller, builds the page's chain display and keyboard view, keeps
// sixteen chains on the track and stores the pads' assignments and
// "activate" with the window's GUI state.
// Each project window has one: the marker track its accessor gives is the
// transport's while its project is the active one, and only its own is
// taken away again.

#include "app/playorder/ppad.h"
#include "gui/values/fcontroller.h"

#include <vector>

class CmLinkedList;
class FAttributes;
class FMessage;
class MDataNode;
class MEvent;
class MMacroCommand;
class MPlayOrderList;
class MPlayRangeEvent;
class MPlayRangeTrackEvent;
class PMarkerTrackAccessor;
class PPlayOrderStringControl;
class TPlayOrderTrackEngine;
class UMenu;
class UScrollView;
class UValue;
class UValueContainer;

class PPlayOrderController : public FController,
                             public PlayOrder::IKeyboardReceiver,
                             public PlayOrder::IPadReceiver
{
    CM_DECLARE_CLASS_IDENTITY(PPlayOrderController, FController)

public:
    enum Tag : int32
    {
        kNewTag = 8000,
        kActivateTag = 8001,
        kStopTag = 8003,
        kStringTag = 8004,
        kActiveZoneTag = 8005,
        kInsertPositionTag = 8006,
        kLeftScrollTag = 8007,
        kRightScrollTag = 8008,
        kHistoryTag = 8009,
        kGridTag = 1000,
    };
    static constexpr int32 kPadCount = 16;
    // The pad that takes the Stop assignment.
    static constexpr int32 kStopPad = 15;
    static constexpr const char8* kDefaultsGroup = "PPlayOrderController";
    static constexpr const char8* kGridKey = "PlayOrderGrid";
    // Chains the track is given when it has fewer.
    static constexpr int32 kListCount = 16;

    explicit PPlayOrderController(MEvent* track);
    PPlayOrderController(const PPlayOrderController&) = delete;
    PPlayOrderController& operator=(const PPlayOrderController&) = delete;
    // Leaves the transport device without a marker track.
    ~PPlayOrderController() override;
    CmObject* clone() const override { return nullptr; }

    // A different track (or none) first takes this controller's marker track
    // accessor from the transport device (another window's stays), then
    // hands it a new one over an arranger track. The track is held while it
    // is bound.
    void setTrack(MEvent* newTrack);
    MEvent* getTrack() const { return track; }
    // The transport device takes this controller's marker track unless it
    // has one over the same track already (its project became the active one).
    void claimMarkerTrack();

    // Its own values ("activeZone", "insertPosition"), else those of the
    // track's own controller, so that the page binds to the arranger track
    // by value name.
    UValue* findValue(const char8* name) override;
    // The pads, for the skin's sub-controllers; no reference added.
    CmObject* queryValue(const char8* name) override;
    // "stringDisplay": the chain display in its scroll view (the bitmap
    // variant when the skin names all four of its resources);
    // "PlayOrderKeyboardFocus": the view that hands keys to the pads, then
    // to this controller. Nothing for other names.
    UView* createView(const char8* name, FViewNode* node) override;
    UScrollView* getChainDisplay() const { return chainDisplay; }
    PPlayOrderStringControl* getChainControl() const { return chainControl; }
    // The chain's letters: each item's first letter once per repeat.
    static Veltraxon::String buildChainString(const MPlayOrderList* list);
    // Chain list pop-up, one row per chain; the chosen one becomes current.
    void showHistory();

    // ----- Chains, edited step by step -----
    // A range's letter: the first character of its name minus 'A'; -1 for
    // no range or an empty name.
    static int32 padIndexOfRange(const MPlayRangeEvent* range);
    // The first range of the track whose letter is `padIndex`.
    MPlayRangeEvent* rangeForPad(int32 padIndex) const;
    // The chain the pads edit: the track's active chain when it was bound.
    MPlayOrderList* getCurrentList() const { return currentList; }
    // The range of the item that holds the step.
    MPlayRangeEvent* eventAtPosition(int32 step) const;
    // Add to the macro what puts one step of the letter's range before
    // `step`, raising a neighbour's repeats rather than placing the same
    // range twice in a row; true with nothing added when there is no macro.
    bool insertRangeAt(MMacroCommand* macro, MPlayOrderList* list, int32 step, int32 padIndex);
    // Add to the macro what takes the step away.
    bool removeRepeatAt(MMacroCommand* macro, MPlayOrderList* list, int32 step);
    // One undo step each; the caret ("insertPosition") moves behind an
    // inserted step and before a removed one. False when nothing changed.
    bool insertChainLink(int32 step, int32 padIndex);
    bool removeChainLink(int32 step);
    bool moveChainLink(int32 padIndex, int32 fromStep, int32 toStep);
    // Removes the letter's items, every item for -1.
    bool clearChain(int32 padIndex);

    // ----- Pads -----
    // "PlayOrderPad0" to "PlayOrderPad15"; none beyond.
    PlayOrder::PPad* getPad(int32 index) const;
    // A pad by its name, also at the end of a dotted path.
    PlayOrder::PPad* findController(const char8* name) const;
    // A pad-menu index: a letter cues its range or edits the chain, Stop
    // stops at the next switch point. False when nothing was done.
    bool triggerPad(int32 assignment);
    bool padPressed(PlayOrder::PPad* pad) override;
    bool padReleased(PlayOrder::PPad* pad) override;
    void padAssignmentChanged(PlayOrder::PPad* pad) override;
    // Letters trigger their pads, Space the Stop pad; with "activate" on the
    // editing keys move the caret and remove steps.
    bool onKeyDown(UKeyCode key) override;
    bool onKeyUp(UKeyCode /*key*/) override { return false; }
    // "Idle": the pads and the active zone follow the engine.
    bool notify(FMessage& message) override;

    // Every pad's label and assignment in pad order, and "activate". False
    // for a non-pad under a pad's name; restoring also without
    // "PlayOrderActivate".
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // Values, the chain, the track's ranges, the transport and the time
    // mapping.
    void update(CmObject* sender, int32 code) override;

    // Only a chain of the track's own; it becomes the track's active chain.
    void setCurrentList(MPlayOrderList* list);

private:
    void createValues();
    void createPads();
    void valueChanged(UValue* value);
    void refresh();
    void syncPadsWithRanges();
    void unassignPads(int32 assignment);
    void assignFreePad(int32 assignment);
    void updateChainString();
    TPlayOrderTrackEngine* installedEngine() const;
    bool switchEngineOn();
    void switchEngineOff();
    void cuePadRange(int32 padIndex);
    void jumpToChainPosition(int32 step);
    bool scheduleStop();
    void followEngine();
    void updatePadActivity();
    // The first pad, in pad order, of that activity.
    PlayOrder::PPad* padWithActivity(int32 activity) const;
    bool chainIsEmpty() const;
    void dropAccessor();
    void ensureLists();
    void forgetChainDisplay();
    // Both step values reach to the chain's length.
    void syncStepMaxima();
    MPlayRangeTrackEvent* arrangerTrack() const;
    UValue* own(int32 tag) const;
    // Runs the macro as one undo step and, when it ran, joins the same
    // range's neighbours into it.
    bool executeWithMerge(MMacroCommand* macro, const char16* title, bool merge);

    MEvent* track = nullptr;
    UValueContainer* values = nullptr;
    MPlayOrderList* currentList = nullptr;    // held
    CmLinkedList* listContainer = nullptr;    // held
    MDataNode* followedNode = nullptr;        // held
    std::vector<PlayOrder::PPad*> pads;       // held
    PMarkerTrackAccessor* accessor = nullptr; // held
    UScrollView* chainDisplay = nullptr;          // watched, not held
    PPlayOrderStringControl* chainControl = nullptr; // inside the display
    UValue* scrollValue = nullptr;                // held
};
