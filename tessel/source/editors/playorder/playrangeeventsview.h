#pragma once
// The arranger editor's range list: one row per range of the arranger track,
// in the order of the track's range node. A click on the play marker cues
// the range for looped playback (and starts the transport); a double click
// adds the range to the active chain, with the option key it renames the
// range in place; selected rows drag onto the chain list, and the context
// menu inserts them at the chain's cursor. The marker shows which range the
// engine loops and which one it loops next.

#include "base/containers/cmlinkedlist.h"
#include "gui/graphics/ucolor.h"
#include "gui/views/umatrixview.h"

#include <memory>
#include <vector>

class IPlayRangeListHost;
class MContext;
class MDataNode;
class MEvent;
class MPlayRangeEvent;
class MPlayRangeTrackEvent;
class MRelativeTimeValue;
class PlayRangeControllerHost;
class PlayRangeEventsMatrixDef;
class PPlayRangeTrackController;
class TPlayOrderTrackEngine;
class TTimeValue;
class UColumnList;

// The colour a range (or any event) is shown in: its own packed RGB
// ('Colr') before a palette index ('Farb') into its project's event
// colours, else what the event that owns its node has. False, with
// `defaultColor` copied, when neither gives one.
bool getEventDisplayColor(MEvent* event, UColor& color, const UColor& defaultColor);

// The engine installed in the transport's time transformer, whichever
// arranger track it plays; no reference.
TPlayOrderTrackEngine* installedPlayOrderEngine();

// The payload of a drag from the range list: the ranges, not owned.
class MPlayOrderEventSelection : public CmLinkedList
{
    CM_DECLARE_CLASS_NO_RECORD(MPlayOrderEventSelection, CmLinkedList)

    MPlayOrderEventSelection() = default;
    MPlayOrderEventSelection(const MPlayOrderEventSelection& other) = default;
};

// Follows the engine on idle passes and redraws the rows whose marker
// changes colour.
class PadStateManager : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PadStateManager, CmObject)

    explicit PadStateManager(PlayRangeEventsMatrixDef* owner);
    PadStateManager(const PadStateManager&) = delete;
    ~PadStateManager() override;
    CmObject* clone() const override { return nullptr; }

    bool notify(FMessage& message) override;
    // The marker colour of a row: looping, queued or idle.
    const UColor& rowColor(int32 row) const;
    // The definition is going.
    void forgetOwner() { owner = nullptr; }

    int32 getPlayingRow() const { return playingRow; }
    int32 getQueuedRow() const { return queuedRow; }

private:
    void idle();

    PlayRangeEventsMatrixDef* owner;
    int32 playingRow = -1;
    int32 queuedRow = -1;
    UColor idleColor;
    UColor playingColor;
    UColor queuedColor;
};

class PlayRangeEventsMatrixDef : public UMatrixDef
{
    CM_DECLARE_CLASS_IDENTITY(PlayRangeEventsMatrixDef, UMatrixDef)

    enum Column : int32
    {
        kMarkerColumn = 0,
        kColorColumn = 1,
        kNameColumn = 2,
        kStartColumn = 3,
        kLengthColumn = 4,
    };
    static constexpr int32 kRenameTag = 2;

    PlayRangeEventsMatrixDef(IPlayRangeListHost* host, bool labeled);
    // The definition owns the host.
    PlayRangeEventsMatrixDef(std::unique_ptr<PlayRangeControllerHost> host, bool labeled);
    PlayRangeEventsMatrixDef(const PlayRangeEventsMatrixDef&) = delete;
    ~PlayRangeEventsMatrixDef() override;
    CmObject* clone() const override { return nullptr; }

    // The range node's changes; the rename edit's value.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override;
    bool cellClicked(const URect& cell, int32 column, int32 row, bool byKeyboard) override;
    void updateColors() override;
    void setView(UMatrixView* newView) override;

    // The row count from the range node; only a redraw when it is unchanged.
    void refreshRows();
    // The selected rows' ranges, in row order.
    std::vector<MPlayRangeEvent*> selectedRanges() const;
    void redrawRow(int32 row);

    MPlayRangeTrackEvent* getTrack() const;
    IPlayRangeListHost* getHost() const { return host; }
    MPlayRangeEvent* rangeAt(int32 row) const;
    PadStateManager* getPadState() const { return padState; }
    int32 getEditedRow() const { return editedRow; }

private:
    void cueRow(int32 row);
    void openNameEditor(const URect& cell, int32 row);
    void renameRow(int32 row, const char16* name);
    void watchNode(bool on);
    void formatStart(MPlayRangeEvent* range, Veltraxon::String& out);
    void formatLength(MPlayRangeEvent* range, Veltraxon::String& out);

    std::unique_ptr<PlayRangeControllerHost> ownedHost;
    IPlayRangeListHost* host;
    bool labeled;
    MDataNode* watchedNode = nullptr;
    int32 editedRow = -1;
    CmObject* spentValue = nullptr;
    TTimeValue* startValue = nullptr;
    MRelativeTimeValue* lengthValue = nullptr;
    MContext* lengthContext = nullptr;
    UColor lineColor;
    UColor selectedColor;
    UColor subduedTextColor;
    UColor eventBack;
    PadStateManager* padState = nullptr;
};

class PlayRangeEventsView : public UMatrixView
{
    CM_DECLARE_CLASS_IDENTITY(PlayRangeEventsView, UMatrixView)

    static constexpr uint32 kLabeled = 0x1;
    static constexpr int32 kInsertCommand = 1001;
    // The preference groups of the two forms' columns.
    static constexpr const char8* kLabeledColumnsGroup = "PlayOrderEventsLabeledColumns";
    static constexpr const char8* kPlainColumnsGroup = "PlayOrderEventsPlainColumns";

    // `host` outlives the view.
    PlayRangeEventsView(const URect& frame, IPlayRangeListHost* host, uint32 flags);
    // For the arranger track's controller, held while the view lives.
    PlayRangeEventsView(const URect& frame, PPlayRangeTrackController* controller, uint32 flags);
    PlayRangeEventsView(const PlayRangeEventsView&) = delete;
    CmObject* clone() const override { return nullptr; }

    // The context menu's insert command.
    bool notify(FMessage& message) override;

    bool isLabeled() const { return (viewFlags & kLabeled) != 0; }
    const char8* columnsGroup() const { return isLabeled() ? kLabeledColumnsGroup : kPlainColumnsGroup; }
    // The default columns of a form.
    static UColumnList* makeColumns(bool labeled);
    // Stores both forms' defaults unless stored already (the start-up step).
    static void storeDefaultColumns();
    // Inserts the selected ranges into the active chain at its cursor, or
    // appends them when the cursor is on the first item or before.
    void insertSelectedIntoChain();
    // The context menu's text for the chain's cursor.
    static const char16* insertCommandTitle(int32 cursor);

private:
    PlayRangeEventsView(const URect& frame, PlayRangeEventsMatrixDef* definition, uint32 flags);

    IPlayRangeListHost* host;
    uint32 viewFlags;
};
