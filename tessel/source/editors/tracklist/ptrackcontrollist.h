#pragma once
// PTrackControlList, the column of track headers at the left of the project
// window: one PTrackControls row per entry of a PTrackList, each exactly as
// high and as far down as its track in the event area beside it, because
// both read the list's height scale. The column keeps its rows in step with
// the list (rows of entries that left go, new entries get rows, an entry
// whose edit state changed gets a new row), selects tracks on clicks
// (Shift extends, Command toggles), adds a track on a double click below the
// rows, reorders tracks by dragging headers, builds the header area's
// context menu, moves the keyboard focus between the rows' name fields and
// passes hover to the controls inside a row.
//
// A header drag shows its drop place through PTrackReorderFeedback: a mark
// drawn into a sprite overlay over the column (a line between rows, an arrow
// into a folder, a thin red band where the drop is refused), so the
// column's own picture never changes while the mouse moves.

#include "gui/controller/iinputhooks.h"
#include "gui/views/udragpack.h"
#include "gui/views/uview.h"

#include <vector>

class CmContainer;
class MDataNode;
class MTrackEvent;
class PTrackList;
class PTrackListEntry;
class UMenu;
class UScale;
class USprite;

class PTrackControlList : public UView, public IFocusNavigator
{
    CM_DECLARE_CLASS_IDENTITY(PTrackControlList, UView)

    // Options.
    static constexpr uint32 kAdjustHeight = 0x1;

    // Menu tags.
    static constexpr int32 kCreateTrackPresetTag = 1000;
    static constexpr int32 kApplyTrackPresetTag = 1001;

    PTrackControlList();
    // Holds the list and follows it; wants the keyboard focus.
    PTrackControlList(const Veltraxon::Rect& frame, PTrackList* list);
    PTrackControlList(const PTrackControlList&) = delete;
    PTrackControlList& operator=(const PTrackControlList&) = delete;
    ~PTrackControlList() override;
    CmObject* clone() const override { return nullptr; }

    // The focus navigator is the view itself: its count is the view's.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    PTrackList* getTrackList() const { return trackList; }
    UScale* getHeightScale() const { return heightScale; }
    // Each moves the dependency and the reference.
    void setTrackList(PTrackList* list);
    void setHeightScale(UScale* scale);
    uint32 getOptions() const { return options; }
    void setAdjustHeight(bool state);
    bool getAdjustHeight() const { return (options & kAdjustHeight) != 0; }

    // Rows.
    void addRow(PTrackListEntry* entry);
    void createRow(PTrackListEntry* entry);
    void removeRowView(PTrackListEntry* entry);
    void removeRow(PTrackListEntry* entry);
    void rebuildRows();
    int32 computeHeight();
    int32 countRows() const { return static_cast<int32>(rows.size()); }
    PTrackListEntry* getRowEntry(int32 index) const;
    // The row view of the entry; null when it has none.
    UView* findRowView(PTrackListEntry* entry) const;
    // The entry whose row lies at the y (the height scale); null below the
    // rows.
    PTrackListEntry* entryAtY(int32 y) const;
    // The top and bottom of the row at that display index.
    bool getRowBounds(int32 index, int32& top, int32& bottom) const;

    // The track list's changes (the rows follow) and the height scale's (the
    // rows are laid out).
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // "ContextMenu" and the choices of its preset items.
    bool notify(FMessage& message) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseMove(const Veltraxon::Point& where) override;
    bool onMouseLeave(const Veltraxon::Point& where) override;
    void onFocusIn() override;
    bool onDragEnter(const Veltraxon::Point& where, UDragPack* pack) override;
    bool onDragOver(const Veltraxon::Point& where, UDragPack* pack) override;
    int32 onDrop(const Veltraxon::Point& where, UDragPack* pack) override;
    bool onSize(const Veltraxon::Rect& oldContent) override;
    // Whether a drop is possible at the point.
    bool acceptsDrop(const Veltraxon::Point& where, UDragPack* pack);
    // The name field of the next (forward) or previous row; `current` stays
    // at the first and the last row.
    UView* getNextFocus(UView* current, bool forward) override;
    UView* nextFocus(UView* current, bool forward) { return getNextFocus(current, forward); }

    // The hovered control; none while the mouse is outside every one.
    UView* getHoveredView() const { return hovered; }

    // Where a drop at the y goes, for the dragged track: the row (-1 below
    // the rows), whether it lies at or above the dragged track, whether the
    // drop goes into the folder of that row.
    struct DropPlace
    {
        int32 row = -1;
        bool before = false;
        bool intoFolder = false;
    };
    DropPlace dropPlaceAt(int32 y, int32 draggedIndex) const;
    // The node and index a drop goes to; false when nothing can be dropped
    // there.
    bool dropDestination(const DropPlace& place, MDataNode*& node, int32& index) const;
    // Moves the selected tracks to where a drop of `track` at y puts them;
    // 1 when any moved (one undoable step), 0 when nothing did.
    int32 reorder(MTrackEvent* track, int32 y);

    // The dragged set: the track, every track of its content node and of its
    // automation node, deeply.
    static void collectTrackTree(MTrackEvent* track, std::vector<MTrackEvent*>& out);
    // Whether a node takes the track: a node of the class of the track's own
    // node; a track of an automation node only its own node.
    static bool nodeAcceptsTrack(MDataNode* node, MTrackEvent* track);

private:
    void syncRows();
    void layoutRows();
    void resizeSelf(int32 height);
    void selectOnly(PTrackListEntry* entry);
    void updateWindow();
    bool contextMenu(FMessage& message);
    void addTrackItems(UMenu* menu, bool activeProject);
    void collectPresetTracks(CmContainer& out, PTrackListEntry* onRow);
    bool showsActiveProject() const;
    UView* rowViewAt(const Veltraxon::Point& where, PTrackListEntry** entry = nullptr) const;
    int32 rowIndexOfView(UView* view) const;

    std::vector<PTrackListEntry*> rows;
    PTrackList* trackList = nullptr;
    UScale* heightScale = nullptr;
    UView* hovered = nullptr;
    uint32 options = 0;
};

// The insertion mark of a header drag.
class PTrackReorderFeedback : public IDragFeedback
{
public:
    // The kinds of mark.
    enum Mark
    {
        kNoMark,
        kLineMark,
        kFolderMark,
        kRefusalMark,
    };

    PTrackReorderFeedback(MTrackEvent* track, PTrackControlList* list);
    PTrackReorderFeedback(const PTrackReorderFeedback&) = delete;
    PTrackReorderFeedback& operator=(const PTrackReorderFeedback&) = delete;
    ~PTrackReorderFeedback() override;

    void show(UDragPack* pack, UView* target) override;
    void hide(UDragPack* pack, UView* target) override;
    void move(UDragPack* pack, UView* target, const UPoint& global) override;

    // The drag's steps in the list's coordinates: begin takes the x that the
    // mark keeps, move computes and shows the mark, end takes it away.
    void begin(const Veltraxon::Point& where);
    void moveTo(const Veltraxon::Point& where);
    void end();

    // The mark and its y (in the list) the last move computed.
    Mark getMark() const { return mark; }
    int32 getMarkY() const { return markY; }
    USprite* getOverlay() const { return overlay; }
    // Draws a mark into a rectangle around its vertical middle.
    static void drawMark(UDrawDevice& port, const Veltraxon::Rect& rect, Mark mark);

private:
    void compute(const Veltraxon::Point& where);

    PTrackControlList* list;
    USprite* overlay = nullptr;
    int32 startX = 0;
    MTrackEvent* track;
    int32 trackIndex = -1;
    std::vector<MTrackEvent*> tracks;
    Mark mark = kNoMark;
    int32 markY = 0;
};
