#pragma once
// PTrackListEntry, one row of a track list: the track it shows (one
// reference), the row height with the track's limits, the enlarged state and
// the edit state (0 the track view, 1 the editor inside the track) with the
// edit unit that goes with it. Header rows and track views register with the
// entry without being held and unregister when they go.
//
// The height of an enlarged row in edit state 0 is one value for the whole
// program; resizing an enlarged row by the user changes only its saved
// (normal) height.

#include "base/object/cmobject.h"

#include <vector>

class EditUnitFactory;
class MTrackEvent;
class PTrackList;
class UView;
class UWindow;

namespace Veltraxon
{
class IEditUnit;
}

class PTrackListEntry : public CmObject
{
    CM_DECLARE_ABSTRACT_CLASS(PTrackListEntry, CmObject)

    // Flags.
    static constexpr uint16 kEditStateChanged = 0x1;
    static constexpr uint16 kEnlarged = 0x2;

    static constexpr int32 kDefaultEditorHeight = 400;

    // Defaults only.
    PTrackListEntry();
    // The entry of `track` in `list` (neither may be null for a real entry).
    PTrackListEntry(MTrackEvent* track, PTrackList* list, int16 editState);
    PTrackListEntry(const PTrackListEntry&) = delete;
    PTrackListEntry& operator=(const PTrackListEntry&) = delete;
    ~PTrackListEntry() override;
    CmObject* clone() const override { return nullptr; }

    // "Height", "TrackViewHeight", "EditorHeight", "EditState", then the edit
    // unit's own.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    MTrackEvent* getTrack() const { return track; }
    PTrackList* getList() const { return list; }

    // With `withEnlarge` the saved (normal) height of an enlarged row.
    int32 getHeight(bool withEnlarge = false) const;
    // 0 for a row at the minimum.
    int32 getRows(bool withEnlarge = false) const;
    int32 getMinHeight() const { return minHeight; }
    int32 getMaxHeight() const { return maxHeight; }
    bool isFixedHeight() const { return minHeight == maxHeight; }
    int32 getTrackViewHeight() const { return trackViewHeight; }
    int32 getEditorHeight() const { return editorHeight; }
    int32 getSavedHeight() const { return savedHeight; }

    // `user`: the user resized the row (an enlarged row keeps its size and
    // the saved height takes the new one). True when it changed.
    bool setHeight(int32 pixels, bool user);
    bool setRows(int32 rows, bool user);
    bool setEnlarged(bool state);
    bool isEnlarged() const { return (flags & kEnlarged) != 0; }
    int16 getEditState() const { return editState; }
    bool setEditState(int16 state);
    bool supportsEditState(int16 state) const;

    uint16 getFlags() const { return flags; }
    void clearEditStateChanged() { flags &= static_cast<uint16>(~kEditStateChanged); }

    // Views showing the entry (not held).
    void addView(UView* view);
    void removeView(UView* view);
    bool hasView(UView* view) const;
    int32 countViews() const { return static_cast<int32>(views.size()); }
    UView* getViewAt(int32 index) const;
    // The first registered view that is a "PTrackControls".
    UView* getTrackControls() const;
    // The window of the first registered view; null without one.
    UWindow* getWindow() const;

    // The view of the edit unit (made when missing), with a reference for the
    // caller; null without a factory.
    UView* getEditUnitView();
    // A new header row from the factory; null without one.
    UView* createTrackControls();
    Veltraxon::IEditUnit* getEditUnit() const { return editUnit; }
    EditUnitFactory* getEditUnitFactory() const { return factory; }

    // The height an enlarged track takes in edit state 0, program-wide.
    static int32 getEnlargedHeight();
    static void setEnlargedHeight(int32 pixels);

private:
    friend class PTrackList;
    void detachFromList() { list = nullptr; }
    bool makeEditUnit();
    void setInPlaceAttribute(bool state);

    int32 minHeight = 13;
    int32 maxHeight = 376;
    PTrackList* list = nullptr;
    std::vector<UView*> views;
    MTrackEvent* track = nullptr;
    int32 height = 36;
    int32 editorHeight = kDefaultEditorHeight;
    int32 trackViewHeight = 36;
    int32 savedHeight = -1;
    int16 editState = 0;
    Veltraxon::IEditUnit* editUnit = nullptr;
    EditUnitFactory* factory = nullptr;
    uint16 flags = 0;
};
