#pragma once
// The window with the program's picture: the splash during start-up (no
// buttons, a status line the start-up steps write to, shown by the window
// manager as a splash window) or the about box (run modally, closed by a
// click, dragged while the button is held).

#include "gui/dialogs/umodaldialog.h"

class UBitmap;
class UFont;
class ULabel;

class UAboutDialog : public UModalDialog
{
    CM_DECLARE_CLASS_IDENTITY(UAboutDialog, UModalDialog)

    // The window styles: with the style choice a splash is the bare dialog
    // and an about box 640; without it both take kPlainStyle.
    static constexpr int32 kSplashStyle = -2;
    static constexpr int32 kAboutStyle = 640;
    static constexpr int32 kPlainStyle = 0x10004000;
    // The frame without a picture.
    static constexpr int32 kDefaultWidth = 300;
    static constexpr int32 kDefaultHeight = 200;
    // addLabelInset's edges: left, right, top, bottom moved in.
    static constexpr int32 kInsetLeft = 0x1;
    static constexpr int32 kInsetRight = 0x2;
    static constexpr int32 kInsetTop = 0x10;
    static constexpr int32 kInsetBottom = 0x20;

    // The picture (not taken over) is shown at its size; without one the
    // application's name fills a 300 x 200 frame.
    UAboutDialog(bool splash, const char16* title, UBitmap* picture, bool styleChoice);
    // The same with the bundle's numbered picture ("bmp%05d").
    UAboutDialog(bool splash, const char16* title, int32 pictureNumber, bool styleChoice);
    UAboutDialog(const UAboutDialog&) = delete;
    UAboutDialog& operator=(const UAboutDialog&) = delete;
    CmObject* clone() const override { return nullptr; }

    static int32 styleFor(bool splash, bool styleChoice);

    // The view's frame decides the content size and the view is added; null
    // makes the name label. Then the dialog is centred.
    void setContent(UView* view);
    // A splash is opened and drawn at once; an about box runs modally and
    // is released when it closes.
    void present();
    // Without a status label nothing happens.
    void setStatusText(const char16* text);
    void setStatusLabel(ULabel* label) { statusLabel = label; }
    ULabel* getStatusLabel() const { return statusLabel; }
    bool isSplash() const { return splash; }

    // A label in the rect with the text, font and alignment flags, sized to
    // its text and added; the dialog owns it.
    ULabel* addLabel(const URect& rect, const char16* text, const UFont* font, int32 styleFlags);
    // addLabel in the dialog's bounds moved in by dx (left, right) and dy
    // (top, bottom) on the edges the flags name.
    ULabel* addLabelInset(const char16* text, const UFont* font, int32 styleFlags, int32 dx, int32 dy);
    static URect insetRect(const URect& bounds, int32 styleFlags, int32 dx, int32 dy);

    // The base first; a click it did not take drags the dialog while the
    // button is held and the window mover exists, else closes it.
    bool onMouseDown(const Veltraxon::Point& where) override;
    // While the mover drags the dialog it follows the mouse, whatever its
    // style; the release ends the drag.
    bool onMouseMove(const Veltraxon::Point& where) override;
    bool onMouseUp(const Veltraxon::Point& where) override;
    NativeKind getNativeKind() override;

private:
    bool splash;
    ULabel* statusLabel = nullptr;
};
