#pragma once
// KarnboxProgramEdit, the field of a plug-in editor's header that shows the
// name of the preset last loaded or saved; a click on it opens the preset
// browser at the click. Unframed, its field is the ground's colour: while
// no preset is named it outlines the field, so that the place to click shows.

#include "gui/text/utextedit.h"

class QebCtrlInternalEffect;

class KarnboxProgramEdit : public UTextEdit
{
    CM_DECLARE_CLASS_NO_RECORD(KarnboxProgramEdit, UTextEdit)

public:
    // Justification of the text.
    static constexpr int32 kCentred = 0;
    static constexpr int32 kLeft = 1;
    static constexpr int32 kRight = 2;

    // The device is not held: the device's views go before the device.
    KarnboxProgramEdit(const URect& rect, int32 style, UValue* value, QebCtrlInternalEffect* device,
                       int32 justification);
    KarnboxProgramEdit(const KarnboxProgramEdit& other) = default;

    // With a device: the browser at the click in screen coordinates; taken.
    bool onMouseDown(const Veltraxon::Point& where) override;
    // The display's drawing; an empty name's field outlined besides.
    bool draw(const Veltraxon::Rect& update) override;
    QebCtrlInternalEffect* getDevice() const { return device; }
    int32 getJustification() const { return justification; }

private:
    QebCtrlInternalEffect* device;
    int32 justification;
};
