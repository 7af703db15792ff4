#pragma once
// The button of one tool in a tool bar or the tool box: an icon switch that
// shows the tool's icon over a four-state button bitmap. It holds the tool;
// a tool with options has the button as a dependent, so the icon follows
// the current option.

#include "gui/controls/uiconswitch.h"

class GTool;

class GToolButton : public UIconSwitch
{
    CM_DECLARE_CLASS_NO_RECORD(GToolButton, UIconSwitch)

    // Takes over the reference the creator took on `tool` for the button.
    GToolButton(const Veltraxon::Rect& frame, UBitmap* bitmap, GTool* tool, int32 style, int32 extra);
    // Holds the tool too (a reference of its own).
    GToolButton(const GToolButton& other);
    GToolButton& operator=(const GToolButton&) = delete;
    ~GToolButton() override;

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // On and with options: the menu of the options below the button; a
    // choice other than the checked one becomes the tool's option.
    bool onMouseDown(const Veltraxon::Point& where) override;

    GTool* getTool() const { return tool; }

private:
    void showOptionIcon();

    GTool* tool;
};
