#pragma once
// The tool box: a pop-up window at the mouse with one button per visible
// tool of an editor, in a grid of at least four columns. Choosing a button
// posts "Select Tool" ("Index": the tool's position in the editor's full
// list) to the editor, so the switch happens after the click; the box closes
// at the next mouse-up or when it loses the front.

#include "gui/windows/upopupwindow.h"

class GToolSetOwner;

class GToolPopup : public UPopupWindow
{
    CM_DECLARE_CLASS_IDENTITY(GToolPopup, UPopupWindow)

    // The bitmap of the box's buttons, four states stacked.
    static constexpr const char* kButtonBitmap = "bmOnOffButtonToolBox";

    // Without the bitmap or an owner the box stays empty and is not shown.
    // The window keeps itself: the desktop releases it when it closes.
    GToolPopup(GToolSetOwner* owner, bool releaseSelects);
    GToolPopup(const GToolPopup&) = delete;
    GToolPopup& operator=(const GToolPopup&) = delete;

    // Opens the box for the owner: true when it is shown (the desktop holds
    // it then); otherwise the box is gone again.
    static bool open(GToolSetOwner* owner, bool releaseSelects);

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool onMouseUp(const Veltraxon::Point& where) override;
    // The buttons under the point are hovered, the others not.
    bool onMouseMove(const Veltraxon::Point& where) override;
    bool onMouseEnter(const Veltraxon::Point& where) override;
    bool onMouseLeave(const Veltraxon::Point& where) override;

    GToolSetOwner* getOwner() const { return owner; }

private:
    GToolSetOwner* owner; // not held
    bool releaseSelects;
};
