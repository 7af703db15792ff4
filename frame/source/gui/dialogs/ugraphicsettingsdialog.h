#pragma once
// The options dialog of a graphic file handler: the handler's settings view
// with OK and Cancel below it. A value tagged 1 (OK) or -1 (Cancel) that the
// dialog hears closes it with that answer.

#include "gui/dialogs/umodaldialog.h"

class UGraphicSettingsDialog : public UModalDialog
{
public:
    UGraphicSettingsDialog(const Veltraxon::Rect& rect, int32 style, const char16* title);

    void update(CmObject* subject, int32 message) override;
    bool getResult() const { return result; }

    // Shows `options` (taken over) in a dialog titled "Image Options" and
    // answers whether the user agreed.
    static bool ask(UView* options);

private:
    bool result = false;
};
