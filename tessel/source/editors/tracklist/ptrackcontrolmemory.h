#pragma once
// PTrackControlMemory, the small zoom-preset button beside the track list:
// one switch whose press opens a menu of track zoom presets (rows per track,
// tracks per view, minimal, full) and the "Snap Track Heights" option. A
// chosen preset goes to the track list as a "Zoom" action, which performs it.

#include "gui/views/uview.h"

class PTrackList;
class UIntValue;
class UMenu;

class PTrackControlMemory : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PTrackControlMemory, UView)

    // The menu's tags, in the order of the presets' names.
    static constexpr int32 kFirstZoomTag = 1234;
    static constexpr int32 kLastZoomTag = 1243;
    static constexpr int32 kSnapTag = 1244;

    // The list is not held: the window's collection holds it.
    PTrackControlMemory(const Veltraxon::Rect& frame, PTrackList* list);
    PTrackControlMemory(const PTrackControlMemory&) = delete;
    PTrackControlMemory& operator=(const PTrackControlMemory&) = delete;
    ~PTrackControlMemory() override;
    CmObject* clone() const override { return nullptr; }

    PTrackList* getTrackList() const { return list; }
    UView* getControl() const { return control; }
    UIntValue* getSwitchValue() const { return switchValue; }

    // The switch turned on: the menu opens.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // "MenuSelect" of the menu's items.
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;

    // The preset menu, its items targeting this view; the caller releases it.
    UMenu* createMenu();
    // The action name of a zoom tag; null for another tag.
    static const char8* zoomNameOf(int32 tag);
    // Performs a chosen tag: a zoom preset or the snap option.
    bool select(int32 tag);

private:
    void openMenu();

    PTrackList* list;
    UView* control = nullptr;
    UIntValue* switchValue = nullptr;
    bool opening = false;
};
