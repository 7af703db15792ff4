#pragma once
// The standard controls the scheme makes (createControl), standing in until
// the controls exist: each is a control of its kind bound to a value, with
// the arguments the scheme hands over kept for the real classes.

#include "gui/controls/uslider.h"
#include "gui/guistubs/ucontrol.h"

class UTextButton : public UControl
{
    CM_DECLARE_CLASS_NO_RECORD(UTextButton, UControl)
    UTextButton(const URect& rect, const char16* title, int32 style, UValue* value)
        : UControl(0, rect, value, title), style(style)
    {
    }
    int32 getStyle() const { return style; }
    // The scheme's button face with the title centred, so that dialogs built
    // on the stand-in show their buttons.
    bool draw(const Veltraxon::Rect& update) override;

private:
    int32 style;
};

class UHelpButton : public UTextButton
{
    CM_DECLARE_CLASS_NO_RECORD(UHelpButton, UTextButton)
    UHelpButton(const URect& rect, const char16* title, int32 style, UValue* value)
        : UTextButton(rect, title, style, value)
    {
    }
};

class UCheckBox : public UControl
{
    CM_DECLARE_CLASS_NO_RECORD(UCheckBox, UControl)
    UCheckBox(const URect& rect, int32 style, UValue* value) : UControl(2, rect, value, nullptr), style(style)
    {
    }
    int32 getStyle() const { return style; }
    // The scheme's box at the left, ticked while the value is on, and the
    // title beside it, so that dialogs built on the stand-in show the box.
    bool draw(const Veltraxon::Rect& update) override;

private:
    int32 style;
};

class URadioButton : public UControl
{
    CM_DECLARE_CLASS_NO_RECORD(URadioButton, UControl)
    URadioButton(const URect& rect, int32 style, UValue* value)
        : UControl(3, rect, value, nullptr), style(style)
    {
    }
    int32 getStyle() const { return style; }

private:
    int32 style;
};
