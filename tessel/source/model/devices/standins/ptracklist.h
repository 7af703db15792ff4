#pragma once
// The track list of a project window until the track views exist: the
// root it lists, its number in the window's collection (0 the main list, 1
// the automation list, 2 the global tracks), its flags, the automation
// display mode it takes, its track-height value (rows per track) and the
// row heights of its entries. It records what the window asks of it: being
// laid out, emptied, rebuilt, and the commands handed to it.
//
// Its entries are the rows it shows, in display order: each track of its
// number in the root's track list, the tracks inside a folder after the
// folder, and each track's automation lanes after the track. An entry is
// selected while its track is (the stand-in keeps no selection of its own).
//
// The enlarge-tracks option is program-wide: switching it on re-lays out the
// lists that exist.

#include "base/object/cmobject.h"

#include <string>
#include <vector>

class FMessage;
class MDataNode;
class MEvent;
class MRoot;
class UIntValue;

class PTrackList : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PTrackList, CmObject)

    struct Entry
    {
        MEvent* track = nullptr; // not held
        int32 parent = -1;       // the index of the parent entry; -1 at the top
        bool collapsed = false;  // a folder whose tracks are hidden
        bool selected = false;
        bool lane = false; // an automation lane of the parent entry's track
    };

    // Flags.
    static constexpr int32 kSecondary = 8; // every list but the main one

    // Rows per track of the track-height value.
    static constexpr int32 kMinRows = 1;
    static constexpr int32 kMaxRows = 8;
    // The height of one track row, in pixels.
    static constexpr int32 kRowHeight = 22;

    // Lists `root` (not held: the root holds the collection that holds the list).
    PTrackList(MRoot* root, int32 number);
    PTrackList(const PTrackList&) = delete;
    PTrackList& operator=(const PTrackList&) = delete;
    ~PTrackList() override;
    CmObject* clone() const override { return nullptr; }

    MRoot* getRoot() const { return root; }
    // Binds the list to another root; the entries are rebuilt.
    void setRoot(MRoot* newRoot);
    int32 getNumber() const { return number; }
    int32 getFlags() const { return flags; }
    void setFlags(int32 bits) { flags = bits; }

    // 0 none, 2 shown, 3 shown and editable.
    void setAutomationMode(int32 mode) { automationMode = mode; }
    int32 getAutomationMode() const { return automationMode; }
    // Busy while it rebuilds its entries.
    bool isBusy() const { return busy; }
    void setBusy(bool state) { busy = state; }

    void layout() { ++layoutCount; }
    void rebuild() { ++rebuildCount; }
    void removeAll() { ++emptyCount; }
    int32 getLayoutCount() const { return layoutCount; }
    int32 getRebuildCount() const { return rebuildCount; }
    int32 getEmptyCount() const { return emptyCount; }

    // Rows per track ("dataZoom" of the slider beside the event area).
    UIntValue* getTrackHeightValue();
    // The sum of the entries' row heights: one row per track of the root's
    // track list that this list shows (its 'TLID' equals the list's number,
    // none counting as 0).
    int32 getTotalRowHeight() const;
    // The entries as the root holds them now.
    std::vector<Entry> collectEntries() const;

    // A command of the "Zoom" category: 1 when the list handled it; the
    // stand-in handles none and keeps its name.
    int32 interpretCommand(const char8* category, const char8* name, bool asking);
    const std::vector<std::string>& getCommands() const { return commands; }

    // The program-wide enlarge-tracks option; switching it lays out every list.
    static void setEnlargeTracks(bool state);
    static bool getEnlargeTracks();

private:
    MRoot* root = nullptr;
    int32 number = 0;
    int32 flags = 0;
    int32 automationMode = 0;
    UIntValue* trackHeight = nullptr;
    int32 layoutCount = 0;
    int32 rebuildCount = 0;
    int32 emptyCount = 0;
    bool busy = false;
    std::vector<std::string> commands;
};
