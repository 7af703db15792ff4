#pragma once
// PTrackList, the model behind a project window's track list: one
// PTrackListEntry per shown track in display order, each with its row height,
// limits, enlarged state and edit state. The list is a dependent of the
// document root and rebuilds its entries when the track structure changes: it
// walks folders (open ones into their tracks) and the shown automation tracks
// of each track, and a list with a number of 0 or more shows at its top level
// only the tracks whose 'TLID' is that number and that 'THid' does not hide.
//
// It owns the vertical layout that the header column and the event area
// share: a height scale with the height of every row (cells counted from 1),
// the global track height value (rows while snapped, pixels otherwise) and the
// vertical scroll value. Operations that change many heights keep the scale
// silent and lay out once at the end.
//
// Selection changes are announced once per event-loop pass: the list posts
// "Idle" to itself and then "Selection Changed" to the desktop. The list
// commands (zoom, folding, selection steps, ...) are handled by the command
// handler that the editors install; the list answers "Idle" itself.

#include "base/object/cmobject.h"
#include "base/values/uvalue.h"
#include "gui/views/uscrollbar.h"

#include <vector>

class FMessage;
class MRoot;
class MTrackEvent;
class PTrackListCollection;
class PTrackListEntry;
class UScale;
class UView;
class UWindow;

class PTrackList : public CmObject
{
    CM_DECLARE_ABSTRACT_CLASS(PTrackList, CmObject)

    // Flags.
    static constexpr uint16 kSelectionPending = 0x2;
    static constexpr uint16 kSnapped = 0x4;
    static constexpr uint16 kSecondary = 0x8; // every list of a window but its main one

    // Heights written where no skin define gives them.
    static constexpr int32 kDefaultRowHeight = 17;
    static constexpr int32 kDefaultMinHeight = 13;
    static constexpr int32 kDefaultTopMargin = 2;
    static constexpr int32 kDefaultRows = 2;
    static constexpr int32 kDefaultMaxRows = 22;
    // No row is ever taller than this.
    static constexpr int32 kHeightLimit = 32767;

    // The list commands of the editors: the answer of the command handler
    // (1 or 2 done or available, 0 not handled, -1 refused).
    using CommandHandler = int32 (*)(PTrackList& list, FMessage& message);
    static void setCommandHandler(CommandHandler handler);
    static CommandHandler getCommandHandler();

    // An integer define of the current skin; the fallback without one.
    static int32 getSkinDefine(const char8* name, int32 fallback);

    // Follows `root` (not held); `listId` below 0 shows every track.
    explicit PTrackList(MRoot* root = nullptr, int32 listId = 0);
    PTrackList(const PTrackList&) = delete;
    PTrackList& operator=(const PTrackList&) = delete;
    ~PTrackList() override;
    CmObject* clone() const override { return nullptr; }

    // CmObject slots in order: update, load (the binary form, read and
    // ignored), storeAttributes, restoreAttributes, notify.
    void update(CmObject* sender, int32 message) override;
    bool readBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool notify(FMessage& message) override;
    // The list commands: the command handler's answer, 0 without one.
    int32 interpret(FMessage& message);

    MRoot* getRoot() const { return root; }
    // Leaves the old root, empties the entries and rebuilds them for the new one.
    void setRoot(MRoot* newRoot);
    int32 getNumber() const { return listId; }
    uint16 getFlags() const { return flags; }
    void setFlags(uint16 bits) { flags = bits; }
    PTrackListCollection* getCollection() const { return collection; }
    void setCollection(PTrackListCollection* owner) { collection = owner; }

    // The project window's automation display mode (0 none, 2 shown, 3 shown
    // and editable) and whether it is being changed.
    void setAutomationMode(int32 mode) { automationMode = mode; }
    int32 getAutomationMode() const { return automationMode; }
    bool isBusy() const { return busy; }
    void setBusy(bool state) { busy = state; }

    // ----- Entries -----
    void rebuild();
    int32 count() const { return static_cast<int32>(entries.size()); }
    PTrackListEntry* entryAt(int32 index) const;
    PTrackListEntry* findEntry(MTrackEvent* track) const;
    int32 indexOfTrack(MTrackEvent* track) const;
    bool containsTrack(MTrackEvent* track) const { return findEntry(track) != nullptr; }
    // Every entry of the track; all entries for null. True.
    bool removeEntriesOf(MTrackEvent* track);
    // False when the entry is not in the list; else removed and released.
    bool removeEntry(PTrackListEntry* entry);
    // A new entry for `newTrack` before or after the entry of `track`, at the
    // end when `track` has none.
    PTrackListEntry* insertEntryBefore(MTrackEvent* track, MTrackEvent* newTrack);
    PTrackListEntry* insertEntryAfter(MTrackEvent* track, MTrackEvent* newTrack);
    int16 getDefaultEditState() const { return defaultEditState; }
    void setDefaultEditState(int16 state) { defaultEditState = state; }

    // ----- Selection -----
    PTrackListEntry* firstSelectedEntry() const;
    int32 selectedCount() const;
    void setEntrySelected(PTrackListEntry* entry, bool state);
    void deselectAll();
    // One "Selection Changed" for every burst of changes.
    void signalSelectionChanged();
    // Enlarges the selected entries and reduces the others while "Enlarge
    // Selected Track" is on; `forced` also reduces them all while it is off.
    void enlargeBySelection(bool forced);
    // The first selected entry (for null) brought into view in its header row.
    void scrollIntoView(PTrackListEntry* entry);
    bool isFullyVisible(PTrackListEntry* entry) const;

    // ----- Layout -----
    bool isSnapped() const { return (flags & kSnapped) != 0; }
    void setSnapped(bool state);
    // Refills the height scale and the global track height; the scale tells
    // at once or deferred.
    void updateLayout(bool immediate);
    // Scales every height so that the rows fill `pixels`.
    void applyTotalHeight(int32 pixels);
    // Stretches the rows between two pixel positions over the visible height
    // of the scroll view around `view`.
    bool fitRange(int32 top, int32 bottom, UView* view, bool onlyRange);
    // The heights as a new scale (one reference for the caller), and a
    // scale of that kind applied back.
    UScale* createHeightSnapshot() const;
    void applyHeightSnapshot(CmObject* snapshot);
    // The sum of the row heights.
    int32 getTotalHeight() const;

    UScale* getHeightScale() const { return heightScale; }
    UIntValue* getHeightValue() { return &heightValue; }
    UScrollValue* getScrollValue() { return &scrollValue; }

    int32 getRowHeight() const { return rowHeight; }
    int32 getTopMargin() const { return topMargin; }
    int32 getMinHeight() const { return minHeight; }
    int32 getMaxRows() const { return maxRows; }
    int32 getDefaultRows() const { return defaultRows; }
    int32 getDefaultHeight() const { return topMargin + defaultRows * rowHeight; }
    int32 getMaxHeight() const { return topMargin + maxRows * rowHeight; }

    // The window of the first view of the first entry, and its controller
    // when that is a time edit controller; null without them.
    UWindow* getWindow() const;
    CmObject* getTimeEditController() const;

private:
    void readSkinSizes();
    void applyHeightRange();
    struct RebuildWalk;
    void walkNode(class MDataNode* node, RebuildWalk& walk, bool topLevel, int32 depth);
    void heightValueChanged();
    void deliverSelectionChanged();

    std::vector<PTrackListEntry*> entries; // held
    MRoot* root = nullptr;
    UScale* heightScale = nullptr;
    UIntValue heightValue{0, kDefaultMaxRows};
    int32 lastHeightValue = 0;
    UScrollValue scrollValue;
    uint16 flags = 0;
    int32 listId = 0;
    int16 defaultEditState = 0;
    int32 rowHeight = kDefaultRowHeight;
    int32 topMargin = kDefaultTopMargin;
    int32 minHeight = kDefaultMinHeight;
    int32 maxRows = kDefaultMaxRows;
    int32 defaultRows = kDefaultRows;
    PTrackListCollection* collection = nullptr;
    int32 automationMode = 0;
    bool busy = false;
};
