/*
 * Draws a line of text in a view that can resize itself to the text, and a variant that blinks.
 * With a fit flag set, construction and changes of font or title lead to sizeToFit, which keeps
 * the aligned edge in place. Blinking runs on the controller's idle messages, which hide or show
 * the view by the clock.
 */
#include "gui/controls/ulabel.h"

#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"

using Veltraxon::Rect;

namespace
{

UFont schemeLabelFont()
{
    const UScheme& scheme = *UScheme::getDefault();
    UFont font(scheme.getFont(1));
    font.setColor(scheme.getColor(20));
    return font;
}

} // namespace

ULabel::ULabel(const URect& rect, const char16* title, int32 alignment, int32 fitFlags)
    : UView(rect, title), labelFont(schemeLabelFont()), alignment(alignment), fitFlags(fitFlags)
{
    if (fitFlags & (kFitWidth | kFitHeight)) sizeToFit(0, 0);
}

ULabel::ULabel() : labelFont(schemeLabelFont()) {}

void ULabel::setFont(const UFont& font)
{
    labelFont = font;
    if (fitFlags & (kFitWidth | kFitHeight)) sizeToFit(0, 0);
}

bool ULabel::draw(const Rect&)
{
    UDrawPort port(this);
    Rect r(0, 0, getWidth(), getHeight());
    // These two pixels of side margin are the 2 that sizeToFit adds to the measured width.
    r.left += 1;
    r.right -= 1;
    port.setFont(labelFont);
    if (labelFont.getMode() == 1)
        if (UBrush* brush = getBackgroundBrush()) port.setBrush(*brush);
    port.drawString(getTitle().text16(), r, alignment, 0);
    return true;
}

void ULabel::setTitle(const char16* text)
{
    const char16* given = text ? text : u"";
    if (getTitle() == given) return;
    UView::setTitle(given);
    if (fitFlags & (kFitWidth | kFitHeight)) sizeToFit(0, 0);
    invalidate();
}

bool ULabel::onSize(const Rect& oldContent)
{
    const bool width = contentRect.getWidth() != oldContent.getWidth();
    const bool height = contentRect.getHeight() != oldContent.getHeight();
    const int32 a = alignment;
    // Only a size change that moves the text needs a repaint. Centred text is always repainted; a
    // label aligned right, or only top or bottom, depends on the width, while one aligned top left
    // is never invalidated here.
    bool dirty = a == 0;
    if (width && ((a & kAlignRight) || a == kAlignTop || a == kAlignBottom)) dirty = true;
    if (height && ((a & kAlignBottom) || a == kAlignLeft || a == kAlignRight)) dirty = true;
    if (dirty) invalidate();
    return UView::onSize(oldContent);
}

void ULabel::sizeToFit(int32, int32)
{
    if (getTitle().isEmpty()) return;
    Rect measured;
    labelFont.getStringRect(getTitle().text16(), measured);
    const int32 w = measured.getWidth() + 2;
    const int32 h = measured.getHeight();
    if (w == frame.getWidth() && h == frame.getHeight()) return;
    Rect r = frame;
    if (fitFlags & kFitWidth)
    {
        if (alignment & kAlignLeft)
            r.right = r.left + w;
        else if (alignment & kAlignRight)
            r.left = r.right - w;
        else
        {
            // The left edge moves first, while the width is still the old one: 10..50 fitted to 20
            // becomes 20..40.
            r.left += (r.getWidth() - w) / 2;
            r.right = r.left + w;
        }
    }
    if (fitFlags & kFitHeight)
    {
        if (alignment & kAlignTop)
            r.bottom = r.top + h;
        else if (alignment & kAlignBottom)
            r.top = r.bottom - h;
        else
        {
            r.top = (r.top + r.bottom - h) / 2;
            r.bottom = r.top + h;
        }
    }
    if (parent)
        parent->setChildFrame(this, r, isVisible());
    else
        setFrameRect(r, false);
}

// ------------------------------------------------------------------ blinking

UBlinkLabel::UBlinkLabel(const URect& frame, const char16* title, int32 alignment, int32 fitFlags)
    : ULabel(frame, title, alignment, fitFlags)
{
}

// The controller must not go on sending idle messages to a destroyed label.
UBlinkLabel::~UBlinkLabel()
{
    if (blinking) UController::instance().removeIdleClient(this);
}

bool UBlinkLabel::setBlinking(bool state)
{
    // Ignoring a repeated state keeps the adding and removing of the idle client in pairs.
    if (state == blinking) return false;
    blinking = state;
    if (state)
        UController::instance().addIdleClient(this);
    else
    {
        UController::instance().removeIdleClient(this);
        // Blinking may stop in the hidden half of the period, which would leave the label
        // invisible.
        show();
    }
    return true;
}

bool UBlinkLabel::notify(FMessage& message)
{
    if (!message.isMessage("Idle")) return false;
    // The controller's clock is in milliseconds already; the idle message's
    // own time key differs between paced and unpaced passes.
    const int64 t = UController::getSystemTime();
    // A period of 1000 hides the label for remainders 0 to 500 and shows it for 501 to 999. A
    // period of zero or less keeps it shown and avoids the division by zero.
    if (blinkPeriod > 0 && t % blinkPeriod <= blinkPeriod / 2)
        hide();
    else
        show();
    return true;
}
