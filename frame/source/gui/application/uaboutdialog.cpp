/*
 * Builds a window around one content view, a picture or a label with the application's name, and
 * shows it in one of two ways. The constructors pick the style and hand the view to setContent,
 * which sizes and centres the dialog; a splash then gets its native window. present either shows
 * the window and returns at once or runs it modally and gives up the creator's reference. The
 * mouse handlers share the global window mover: a press may start a drag, moves follow it and the
 * release ends it.
 */
#include "gui/application/uaboutdialog.h"

#include "base/strings/vstring.h"
#include "gui/application/uapplication.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ulabel.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uwindowmover.h"
#include "platform/display/display.h"

namespace
{

// The name label's window flags: these go, the low byte's 0xF0 comes.
constexpr uint32 kAboutDroppedFlags = 0x10000200;
constexpr uint32 kAboutAddedFlags = 0xF0;

// The picture at its size.
class UAboutPicture : public UView
{
public:
    // The view holds its own reference, so the caller may release the bitmap afterwards. The
    // pointer is not checked here; aboutPictureView rejects null first.
    UAboutPicture(const URect& frame, UBitmap* picture) : UView(frame), picture(picture) { picture->addRef(); }
    UAboutPicture(const UAboutPicture& other) : UView(other), picture(other.picture) { picture->addRef(); }
    UAboutPicture& operator=(const UAboutPicture&) = delete;
    ~UAboutPicture() override { picture->releaseRef(); }
    CmObject* clone() const override { return new UAboutPicture(*this); }
    bool draw(const Veltraxon::Rect&) override
    {
        // Source and destination are the same rectangle, so nothing is scaled, and the whole
        // picture is painted whatever part was asked for.
        const URect whole(0, 0, picture->getWidth(), picture->getHeight());
        UDrawPort port(this);
        port.drawBitmapRect(picture, whole, whole, UBitmap::kPlain);
        return true;
    }

private:
    UBitmap* picture;
};

// The picture's view, or null when there is no picture to show.
UView* aboutPictureView(UBitmap* picture)
{
    // setContent turns a null result into the name label, so a missing or zero-sized bitmap still
    // gives a dialog with something in it.
    if (!picture || !picture->isValid() || !picture->getBits() || picture->getWidth() <= 0 ||
        picture->getHeight() <= 0)
        return nullptr;
    return new UAboutPicture(URect(0, 0, picture->getWidth(), picture->getHeight()), picture);
}

} // namespace

// Static, because the constructors need the result for the base class before the dialog's own
// members exist.
int32 UAboutDialog::styleFor(bool splash, bool styleChoice)
{
    if (!styleChoice) return kPlainStyle;
    return splash ? kSplashStyle : kAboutStyle;
}

UAboutDialog::UAboutDialog(bool splashMode, const char16* title, UBitmap* picture, bool styleChoice)
    : UModalDialog(URect(0, 0, 0, 0), styleFor(splashMode, styleChoice), title), splash(splashMode)
{
    setContent(aboutPictureView(picture));
    // The window manager learns the splash kind now that the flag is set.
    if (splash) createNativeWindow();
}

UAboutDialog::UAboutDialog(bool splashMode, const char16* title, int32 pictureNumber, bool styleChoice)
    : UModalDialog(URect(0, 0, 0, 0), styleFor(splashMode, styleChoice), title), splash(splashMode)
{
    // The view takes its own reference; a picture that cannot be loaded
    // leaves the name label.
    auto* picture = new UBitmapResource(pictureNumber, 0);
    setContent(aboutPictureView(picture));
    // Released only after setContent, when the view, if one was made, has already added its
    // reference.
    picture->releaseRef();
    if (splash) createNativeWindow();
}

void UAboutDialog::setContent(UView* view)
{
    URect frame(0, 0, kDefaultWidth, kDefaultHeight);
    if (view)
    {
        const URect& viewFrame = view->getFrameRect();
        frame = URect(0, 0, viewFrame.getWidth(), viewFrame.getHeight());
    }
    else
    {
        // Clearing first and then setting turns 640 (0x280) into 0xF0, and 0x10004000 into 0x40F0.
        setStyleBits(kAboutDroppedFlags, false);
        setStyleBits(kAboutAddedFlags, true);
        Veltraxon::String name;
        if (UApplication* application = UApplication::current()) name = application->getName();
        name.toWideString();
        view = new ULabel(frame, name.text16(), ULabel::kAlignCenter);
    }
    // The content frame starts at 0, 0; the offset keeps the dialog's present corner, which the
    // monitor lookup below starts from.
    URect placed = frame;
    placed.offset(getFrameRect().left, getFrameRect().top);
    setFrameRect(placed, false);
    addView(view);
    // Centred on the main display; with several, on the one the desktop
    // finds for the dialog.
    URect screen;
    URect centred = getFrameRect();
    if (UDesktop::getScreenCount() == 1)
        UDesktop::centerOnMainScreen(centred);
    else if (UDesktop::getScreenRect(UDesktop::getMonitorAt(UPoint(centred.left, centred.top)), screen, true))
    {
        const int32 width = centred.getWidth(), height = centred.getHeight();
        // A dialog 300 wide on a screen from 1920 to 3840 gets left 1920 + (1920 - 300) / 2 = 2730
        // and right 3030; the size stays as it was.
        centred.left = screen.left + (screen.getWidth() - width) / 2;
        centred.top = screen.top + (screen.getHeight() - height) / 2;
        centred.right = centred.left + width;
        centred.bottom = centred.top + height;
    }
    else
    {
        // The return matters: falling through would put the uncentred rectangle back.
        centerOnScreen();
        return;
    }
    setFrameRect(centred, false);
}

void UAboutDialog::present()
{
    if (splash)
    {
        show();
        updateNow(true);
        return;
    }
    runModal();
    // This may delete the dialog, so after present an about box must not be used through the old
    // pointer. A splash keeps its reference for its owner to release.
    releaseRef();
}

void UAboutDialog::setStatusText(const char16* text)
{
    if (!statusLabel) return;
    statusLabel->setTitle(text);
    statusLabel->invalidate();
    // Start-up steps run before the main loop does, so the new text is drawn now instead of
    // waiting for events.
    updateNow(true);
}

ULabel* UAboutDialog::addLabel(const URect& rect, const char16* text, const UFont* font, int32 styleFlags)
{
    auto* label = new ULabel(rect, text, styleFlags);
    if (font) label->setFont(*font);
    label->sizeToFit(0, 0);
    addView(label);
    return label;
}

// Each named edge moves inward alone and the opposite one stays. Bounds of 300 x 200 with
// kInsetLeft and kInsetTop, dx 10 and dy 20 give 10, 20, 300, 200.
URect UAboutDialog::insetRect(const URect& bounds, int32 styleFlags, int32 dx, int32 dy)
{
    URect rect = bounds;
    if (styleFlags & kInsetLeft) rect.left += dx;
    if (styleFlags & kInsetRight) rect.right -= dx;
    if (styleFlags & kInsetTop) rect.top += dy;
    if (styleFlags & kInsetBottom) rect.bottom -= dy;
    return rect;
}

ULabel* UAboutDialog::addLabelInset(const char16* text, const UFont* font, int32 styleFlags, int32 dx, int32 dy)
{
    const URect& frame = getFrameRect();
    // The same flags serve twice: they name the edges to move in and go on to the label as its
    // style.
    return addLabel(insetRect(URect(0, 0, frame.getWidth(), frame.getHeight()), styleFlags, dx, dy), text, font,
                    styleFlags);
}

bool UAboutDialog::onMouseDown(const Veltraxon::Point& where)
{
    if (UModalDialog::onMouseDown(where)) return true;
    UWindowMover* mover = UWindowMover::getMover();
    UController& controller = UController::instance();
    if (!mover || controller.getMouseButtons() == 0)
    {
        close();
        return true;
    }
    // The window manager drags it when it offers to; else the mover does.
    int32_t x = 0, y = 0;
    uint32_t buttons = 0;
    Platform::Display& display = UPlatformDisplay::get();
    // The display is asked afresh because the button may have gone up since the press was sent.
    // When the window manager takes the drag, the mover is never started, and later moves go to
    // the base class.
    if (getPlatformWindow() && display.queryPointer(x, y, buttons) && buttons != 0 &&
        display.beginSystemMove(getPlatformWindow(), x, y, 1))
        return true;
    mover->beginMove(this);
    return true;
}

bool UAboutDialog::onMouseMove(const Veltraxon::Point& where)
{
    UWindowMover* mover = UWindowMover::getMover();
    if (!mover || !mover->isMoving()) return UModalDialog::onMouseMove(where);
    // A move without the left button means the release went unseen, so the drag ends here too.
    if (UController::instance().getMouseButtons() & 1)
        mover->trackMove(this);
    else
        mover->endMove(this);
    return true;
}

bool UAboutDialog::onMouseUp(const Veltraxon::Point& where)
{
    if (UWindowMover* mover = UWindowMover::getMover(); mover && mover->isMoving()) mover->endMove(this);
    return UModalDialog::onMouseUp(where);
}

UWindow::NativeKind UAboutDialog::getNativeKind()
{
    // A virtual call from the base constructor would not reach this override, and the flag is not
    // set by then. That is why the constructors make the splash's native window themselves, as
    // their last step.
    return splash ? NativeKind::kSplash : UModalDialog::getNativeKind();
}
