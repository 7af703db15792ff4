#pragma once
// A small borderless window holding one slider for a value, alive for one
// mouse drag: a control too small to drag precisely opens it on mouse-down,
// the pointer moves onto the slider's handle and hides, the drag runs in the
// popup until the button is released anywhere, then the window closes and
// the pointer reappears where it was. The content is the skin's template
// "PopupSliderHorizontal"/"PopupSliderVertical" when there is one, else a
// plain slider with a group frame.

#include "gui/windows/upopupwindow.h"

class USlider;
class UValue;

class UPopupSlider : public UPopupWindow
{
    CM_DECLARE_CLASS_IDENTITY(UPopupSlider, UPopupWindow)

    // Style bits of popupFor.
    static constexpr int32 kVertical = 0x1;
    static constexpr int32 kHorizontal = 0x8;
    static constexpr int32 kLength = 150;
    static constexpr int32 kThickness = 20;

    UPopupSlider(UValue* value, int32 style);
    UPopupSlider(const UPopupSlider&) = delete;
    UPopupSlider& operator=(const UPopupSlider&) = delete;
    // Releases the value and puts the pointer back.
    ~UPopupSlider() override;

    // Opens a popup slider for the value at the screen point, runs the drag
    // and closes it; `owner` (may be null) loses the focus afterwards.
    static void popupFor(UView* owner, const Veltraxon::Point& screenPoint, UValue* value, int32 style);
    // The open popup slider, or null.
    static UPopupSlider* getOpen();

    // Leaves the registry of the open popup.
    void dispose() override;
    // A value notice of tag 1 closes the popup.
    void update(CmObject* subject, int32 message) override;
    using CmObject::update;

    // Moves the pointer onto the slider's handle, saving where it was.
    void placePointerOnHandle(bool vertical);

    // Puts the pointer back where it was before placePointerOnHandle (once).
    void restorePointer();

    USlider* getSlider() const { return slider; }
    UValue* getPopupValue() const { return value; }
    const Veltraxon::Point& getSavedMousePosition() const { return savedMousePosition; }

private:
    USlider* slider = nullptr;
    UValue* value = nullptr;
    Veltraxon::Point savedMousePosition;
    bool pointerSaved = false;
};
