#pragma once
// The key command editor's key field: the next key stroke it gets becomes its
// key, shown in the display form ("Ctrl+Shift+A"); the keys the dialog
// itself needs (focus travel, paging, help) and modifier keys alone pass on.
// While it has the focus it shows inverted, text and background colours
// swapped.

#include "gui/commands/ukeycode.h"
#include "gui/text/utextdisplay.h"

class UKeyCodeEdit : public UTextDisplay
{
    CM_DECLARE_CLASS_NO_RECORD(UKeyCodeEdit, UTextDisplay)

    UKeyCodeEdit(const Veltraxon::Rect& frame, int32 style);
    UKeyCodeEdit(const UKeyCodeEdit& other) = default;

    const UKeyCode& getKeyCode() const { return keyCode; }
    // False for a key the field leaves to the dialog.
    static bool isCapturable(const UKeyCode& key);

    bool onKeyDown(const UKeyCode& key) override;
    void onFocusIn() override;
    void onFocusOut() override;

private:
    void swapColors();

    UKeyCode keyCode;
};
