#pragma once
// The arranger editor's chain list: one row per item of the arranger track's
// active chain, in chain order. The user renames an item's range in place,
// types its repeats, chooses its repeat mode, drags items to move or copy
// them, drops ranges to insert them, removes items from the context menu and
// jumps play order to an item or one of its repeats. While the engine plays
// the chain, the marker and the counter show the item and the repeat it
// plays; Duration and Song Time show each item's length and where the chain
// stands after it.

#include "base/containers/cmlinkedlist.h"
#include "gui/graphics/ucolor.h"
#include "gui/views/udragpack.h"
#include "gui/views/umatrixview.h"

#include <memory>
#include <vector>

class IPlayRangeListHost;
class MPlayOrderList;
class MPlayRangeListItem;
class MPlayRangeTrackEvent;
class PlayRangeControllerHost;
class PlayRangeListView;
class PPlayRangeTrackController;
class TTimeValue;
class UColumnList;
class UValue;

// The payload of a drag from the chain list: its items, not owned.
class MPlayOrderItemSelection : public CmLinkedList
{
    CM_DECLARE_CLASS_NO_RECORD(MPlayOrderItemSelection, CmLinkedList)

    MPlayOrderItemSelection() = default;
    MPlayOrderItemSelection(const MPlayOrderItemSelection& other) = default;
};

class PlayRangeListMatrixDef : public UMatrixDef
{
    CM_DECLARE_CLASS_IDENTITY(PlayRangeListMatrixDef, UMatrixDef)

    enum Column : int32
    {
        kMarkerColumn = 0,
        kColorColumn = 1,
        kNameColumn = 2,
        kRepeatsColumn = 3,
        kModeColumn = 4,
        kCounterColumn = 5,
        kDurationColumn = 6,
        kSongTimeColumn = 7,
    };
    static constexpr int32 kRenameTag = 2;
    static constexpr int32 kRepeatsTag = 3;
    // The repeat-mode menu's entries.
    enum RepeatMode : int32
    {
        kModeNormal = 0,
        kModeRepeatForever = 1,
        kModePauseAfterRepeats = 2,
    };
    // The chain's notice that moves the selection a row down.
    static constexpr int32 kSelectNextRow = 1001;
    // The counter's geometry: boxes of 5 pixels every 7, inset 3 and 2.
    static constexpr int32 kBoxStep = 7;
    static constexpr int32 kBoxWidth = 5;
    static constexpr int32 kCounterInsetH = 3;
    static constexpr int32 kCounterInsetV = 2;

    PlayRangeListMatrixDef(IPlayRangeListHost* host, bool labeled);
    // The definition owns the host.
    PlayRangeListMatrixDef(std::unique_ptr<PlayRangeControllerHost> host, bool labeled);
    PlayRangeListMatrixDef(const PlayRangeListMatrixDef&) = delete;
    ~PlayRangeListMatrixDef() override;
    CmObject* clone() const override { return nullptr; }

    // The chains, the chain, the view's selection, the range node, the root
    // and the open edit's value.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // "Idle": the marker follows the engine.
    bool notify(FMessage& message) override;
    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override;
    bool cellClicked(const URect& cell, int32 column, int32 row, bool byKeyboard) override;
    void updateColors() override;
    bool acceptsDrop(UDragPack* drag, int32 column, int32 row) override;
    bool drop(UDragPack* drag, int32 column, int32 row) override;
    void setView(UMatrixView* newView) override;
    // A drawing pass reads the rows' items, durations and song times from
    // one walk along the chain: asked row by row, each would walk the
    // links from the start again, and the list would draw in the square of
    // its length.
    void beginDraw() override;
    void endDraw() override;

    // Binds to the track's active chain and refreshes.
    void bindChain();
    // The row count from the chain; a multiple selection keeps its first row.
    void refresh();
    // The marker and counter from the engine's position.
    void followPosition();
    // The drop target for a drag over `row` (the row count or more: below
    // the last row; -1: the drag left).
    void updateDropTarget(UDragPack* drag, int32 row);
    // The repeat a click at `x` (client) in the counter cell jumps to.
    static int32 counterRepeatAt(const URect& cell, int32 x, int32 repeats);
    // Boxes a counter of `repeats` shows in the cell, and whether the last
    // of them is the overflow arrow.
    static int32 counterBoxes(const URect& cell, int32 repeats, bool& overflow);
    // Sets the item's repeat mode as one undo step.
    void chooseRepeatMode(int32 row, int32 mode);

    MPlayOrderList* getChain() const { return chain; }
    MPlayRangeTrackEvent* getTrack() const;
    IPlayRangeListHost* getHost() const { return host; }
    MPlayRangeListItem* itemAt(int32 row) const;
    // What the Duration and Song Time cells of `row` show: the item's
    // duration and the song time at its end.
    double durationAt(int32 row) const;
    double songTimeAt(int32 row) const;
    int32 getMarkedRow() const { return markedRow; }
    int32 getMarkedRepeat() const { return markedRepeat; }
    int32 getDropRow() const { return dropRow; }
    bool isDropBelowLast() const { return belowLast; }
    bool isDropAcceptable() const { return acceptable; }
    int32 getEditedRow() const { return editedRow; }

private:
    void watch(bool on);
    void setChain(MPlayOrderList* newChain);
    void jumpTo(int32 row, int32 repeat);
    void openEdit(const URect& cell, int32 row, int32 tag);
    void closeEdit();
    void editReported(CmObject* value);
    void formatSeconds(double seconds, Veltraxon::String& out);
    void drawCounter(UDrawPort& port, const URect& cell, int32 row, MPlayRangeListItem* item);
    std::vector<int32> selectedRows() const;

    std::unique_ptr<PlayRangeControllerHost> ownedHost;
    IPlayRangeListHost* host;
    bool labeled;
    MPlayOrderList* chain = nullptr;
    CmObject* watchedChains = nullptr;
    CmObject* watchedRoot = nullptr;
    CmObject* watchedNode = nullptr;
    UValue* editValue = nullptr;
    UValue* retiredValue = nullptr;
    int32 editedRow = -1;
    int32 editedTag = 0;
    TTimeValue* secondsValue = nullptr;
    int32 shownStep = -1;
    int32 markedRow = 0;
    int32 markedFirstStep = 0;
    int32 markedRepeat = 0;
    int32 dropRow = -1;
    bool belowLast = false;
    bool wasBelowLast = true;
    bool acceptable = true;
    bool wasAcceptable = false;
    UColor eventBack;
    UColor arrowBack;
    UColor lineColor;
    UColor selectedColor;
    UColor subduedTextColor;
    UColor normalObject;
    UColor selectedObject;
    UColor subduedObject;
    // While a drawing pass runs: every row's item, duration and song time.
    struct DrawnRow
    {
        MPlayRangeListItem* item;
        double duration;
        double songTime;
    };
    std::vector<DrawnRow> drawnRows;
    bool drawing = false;
};

// Shows where a drag over the chain list would drop.
class PlayRangeListDragFeedback : public IDragFeedback
{
public:
    explicit PlayRangeListDragFeedback(PlayRangeListView* view) : view(view) {}

    void show(UDragPack* pack, UView* target) override;
    void hide(UDragPack* pack, UView* target) override;
    void move(UDragPack* pack, UView* target, const UPoint& global) override;

private:
    PlayRangeListView* view;
};

class PlayRangeListView : public UMatrixView
{
    CM_DECLARE_CLASS_IDENTITY(PlayRangeListView, UMatrixView)

    static constexpr uint32 kLabeled = 0x1;
    static constexpr int32 kRemoveSelectedCommand = 1001;
    static constexpr int32 kRemoveTouchedCommand = 1002;
    static constexpr const char8* kLabeledColumnsGroup = "PlayOrderCollatedLabeledColumns";
    static constexpr const char8* kPlainColumnsGroup = "PlayOrderCollatedPlainColumns";

    // `host` outlives the view.
    PlayRangeListView(const URect& frame, IPlayRangeListHost* host, uint32 flags);
    // For the arranger track's controller, held while the view lives.
    PlayRangeListView(const URect& frame, PPlayRangeTrackController* controller, uint32 flags);
    PlayRangeListView(const PlayRangeListView&) = delete;
    CmObject* clone() const override { return nullptr; }

    // The context menu's remove commands.
    bool notify(FMessage& message) override;

    bool isLabeled() const { return (viewFlags & kLabeled) != 0; }
    PlayRangeListMatrixDef* getListDefinition() const;
    static UColumnList* makeColumns(bool labeled);
    static void storeDefaultColumns();
    // The row the context menu was asked for (-1: none).
    void setTouchedRow(int32 row) { touchedRow = row; }

private:
    PlayRangeListView(const URect& frame, PlayRangeListMatrixDef* definition, uint32 flags);

    IPlayRangeListHost* host;
    uint32 viewFlags;
    int32 touchedRow = -1;
};
