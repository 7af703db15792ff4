/*
 * Lays out, colours and draws a control that shows its value as one line of text in a field, with
 * an optional frame and title around it. Layout runs through updateSizeRect, which derives
 * contentRect from the frame rectangle, the style bits and fieldWidth. Painting is split: draw
 * works inside the field, drawBackground outside it in frame coordinates. Text goes from the value
 * through the virtual getText to getShownText and drawText, so a subclass can change what appears
 * by replacing getText. The bits in ownLook decide whether the stored font and brush or those of
 * the scheme are used.
 */
#include "gui/text/utextdisplay.h"

#include "base/messages/fmessage.h"
#include "base/strings/fstring.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/uformatstring.h"
#include "gui/views/udragpack.h"
#include "gui/views/uwindow.h"

#include <algorithm>

CM_IMPLEMENT_CLASS(UTextDisplay, UControl, 0);

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

UScheme& scheme()
{
    return *UScheme::getDefault();
}

// The caller owns both the colour slot and the flag, so one lookup serves each name. A failed
// lookup is remembered too: the slot then keeps UColor(1) and the scheme is not asked again.
const UColor& namedColor(const char* name, UColor& slot, bool& looked)
{
    if (!looked)
    {
        looked = true;
        if (!scheme().findColor(name, slot)) slot = UColor(1);
    }
    return slot;
}

} // namespace

UTextDisplay::UTextDisplay(const Rect& frame, int32 newStyle, UValue* given, const char16* title, int32 width)
    : UControl(frame, title, given), style(newStyle), fieldWidth(width)
{
    if (!given)
    {
        // The control made a number for null; a display without a value
        // shows and takes text.
        auto* text = new UStringValue;
        // The local reference is dropped once the control has the value. The base versions are
        // called directly, which skips the title redraw that this class adds to setEnabled.
        UControl::setValue(text);
        text->releaseRef();
        UControl::setEnabled(getValue()->isEnabled());
    }
    initLook();
}

UTextDisplay::UTextDisplay() = default;

UTextDisplay::UTextDisplay(const UTextDisplay& other)
    : UControl(other), textFont(other.textFont), fillBrush(other.fillBrush), alignment(other.alignment),
      ownLook(other.ownLook), style(other.style), fieldWidth(other.fieldWidth), unitText(other.unitText)
{
}

UTextDisplay::~UTextDisplay() = default;

int32 UTextDisplay::metric(int32 index)
{
    return scheme().getMetric(index);
}

// Has to match what updateSizeRect takes off the width: one unit at the right for LED, the metric
// on both sides otherwise. With a metric of 2 the framed result is 4.
int32 UTextDisplay::getBorder() const
{
    if (!(style & kFramed)) return 0;
    return (style & kLed) ? 1 : 2 * metric(5);
}

// Picks the font by the same rule as drawTitle; if the two differed, the room reserved for the
// title would not fit the title drawn.
int32 UTextDisplay::getTitleWidth()
{
    UFont font(scheme().getFont((style & kLed) ? 2 : 1));
    return font.getStringWidth(getTitle().text16());
}

void UTextDisplay::initLook()
{
    fillBrush = scheme().getBrush((style & kLed) ? 38 : 12);
    textFont = scheme().getFont((style & kLed) ? 2 : 5);
    textFont.setColor((style & kLed) ? scheme().getLedTextColor() : scheme().getColor(13));
    textFont.setMode(1);
    // A width is worked out when there is a title and the caller gave a negative width. A frame
    // 200 wide with an unframed field and a title of 50 leaves 200 - 56 = 144 under
    // kTitleFieldWidth; otherwise the field gets 100.
    if (!getTitle().isEmpty() && fieldWidth < 0 && !(style & kFixedFieldWidth))
    {
        if (style & kTitleFieldWidth)
            fieldWidth = frame.getWidth() - (getTitleWidth() + 6 + getBorder());
        else
            fieldWidth = 100;
        // Leaves at least 20 units beside the field: in a frame 90 wide the default of 100 becomes
        // 70.
        fieldWidth = std::min(fieldWidth, frame.getWidth() - 20);
        alignment = 1;
    }
    URect size;
    // Called for its effect on contentRect; the out parameter is not used here.
    updateSizeRect(size);
}

// Works in coordinates relative to the frame's top left corner. For a framed 200 x 20 control with
// metric 2 and fieldWidth 100, the field starts as (2, 2, 198, 18) and ends as (2, 2, 102, 18), or
// as (98, 2, 198, 18) with kTitleLeft.
URect& UTextDisplay::updateSizeRect(URect& out)
{
    URect field(0, 0, frame.getWidth(), frame.getHeight());
    if (style & kFramed)
    {
        if (style & kLed)
        {
            field.right -= 1;
            field.bottom -= 1;
        }
        else
        {
            const int32 m = metric(5);
            field = URect(field.left + m, field.top + m, field.right - m, field.bottom - m);
        }
    }
    // Zero or a negative width means that no width is set: the field then keeps all the room
    // inside the frame, less the title and a gap of 6 when the title is at the left.
    if (fieldWidth > 0)
    {
        if (style & kTitleLeft)
            field.left = field.right - fieldWidth;
        else
            field.right = field.left + fieldWidth;
    }
    else if (style & kTitleLeft)
        field.left += getTitleWidth() + 6;
    contentRect = field;
    out = contentRect;
    return out;
}

// Caps the width at that of the frame and recomputes the field; redrawing is left to the caller.
void UTextDisplay::setFieldWidth(int32 width)
{
    fieldWidth = std::min(width, frame.getWidth());
    URect size;
    updateSizeRect(size);
}

// Makes the frame just wide enough for field, title, gap and border; both margins are ignored. A
// field of 100, a title of 50 and a border of 4 give 160. The edge on the field's side stays put:
// the right one with kTitleLeft, the left one otherwise.
void UTextDisplay::sizeToFit(int32, int32)
{
    if (getTitle().isEmpty()) return;
    URect size;
    updateSizeRect(size);
    const int32 wanted = contentRect.getWidth() + getTitleWidth() + 6 + getBorder();
    if (wanted == frame.getWidth()) return;
    Rect r = frame;
    if (style & kTitleLeft)
        r.left = r.right - wanted;
    else
        r.right = r.left + wanted;
    if (parent)
        parent->setChildFrame(this, r, true);
    else
        setFrameRect(r, false);
}

bool UTextDisplay::setFrameRect(const Rect& newFrame, bool redraw)
{
    // The field absorbs the whole change: a frame going from 200 to 240 takes fieldWidth from 144
    // to 184. This must precede the base call, while frame still holds the old width.
    if (style & kTitleFieldWidth) fieldWidth += newFrame.getWidth() - frame.getWidth();
    return UControl::setFrameRect(newFrame, redraw);
}

bool UTextDisplay::onSize(const Rect& oldContent)
{
    UControl::onSize(oldContent);
    if (Rect(contentRect) == oldContent) return true;
    // The title is drawn beside the field, so a changed field affects more than its own area and
    // the whole frame is redrawn.
    if (style & kTitleFieldWidth)
    {
        invalidateFrame();
        return true;
    }
    const bool width = contentRect.getWidth() != oldContent.getWidth();
    const bool height = contentRect.getHeight() != oldContent.getHeight();
    const uint8 a = alignment;
    bool dirty = false;
    if (width && ((a & 0x2) || a == 0x10 || a == 0x20 || (style & kTruncate))) dirty = true;
    if (height && ((a & 0x20) || a == 1 || a == 2 || a == 0)) dirty = true;
    // The rectangles differ but the sizes agree, so the field has only moved; of the three tests
    // this is the one that can ask for a redraw then.
    if (!width && !height && a == 0) dirty = true;
    if (dirty) invalidate();
    return true;
}

// ------------------------------------------------------------------ look

void UTextDisplay::setFont(const UFont& font)
{
    textFont = font;
    textFont.setMode(1);
    // From here on getTextFont uses the stored font instead of asking the scheme. With
    // kSchemeColorFont the scheme's colour still replaces the one the given font came with.
    ownLook |= 0x2;
    if (style & kSchemeColorFont)
        textFont.setColor((style & kLed) ? scheme().getLedTextColor() : scheme().getColor(13));
}

void UTextDisplay::setBackgroundBrush(const UBrush& brush)
{
    fillBrush = brush;
    ownLook |= 0x1;
}

// Until a brush has been set, the scheme is asked on each call, so fillBrush as stored by initLook
// is not what gets painted.
UBrush UTextDisplay::getFillBrush() const
{
    if (ownLook & 0x1) return fillBrush;
    return scheme().getBrush((style & kLed) ? 38 : 12);
}

void UTextDisplay::applyFillBrush(UDrawPort& port)
{
    port.setBrush(getFillBrush());
}

void UTextDisplay::applyTextFont(UDrawPort& port)
{
    port.setFont(getTextFont());
}

const UColor& UTextDisplay::getDefaultValueColor()
{
    static UColor color;
    static bool looked = false;
    return namedColor("datafielddefault", color, looked);
}

const UColor& UTextDisplay::getLedGadgetColor()
{
    static UColor color;
    static bool looked = false;
    return namedColor("datafieldledgadget", color, looked);
}

// Chooses in steps, later ones overriding earlier: first font and colour by enabled state and
// ownLook, then mode 0 for transparent displays, last the default colour. A disabled value that
// equals its default therefore shows the default colour under kDefaultColor.
UFont& UTextDisplay::getTextFont()
{
    static UFont shared;
    UValue* v = getValue();
    if (!v->isEnabled())
    {
        shared = ((ownLook & 0x2) || (style & kLed)) ? textFont : scheme().getFont(5);
        shared.setColor(scheme().getColor(14));
        shared.setMode(1);
    }
    else if ((ownLook & 0x2) || (style & kLed))
        shared = textFont;
    else
    {
        shared = scheme().getFont(5);
        shared.setColor(scheme().getColor((style & kTransparent) ? 20 : 13));
        shared.setMode(1);
    }
    if (style & kTransparent) shared.setMode(0);
    int32 standard = 0;
    if ((style & kDefaultColor) && v->getDefault(standard) && v->getValue() == standard)
        shared.setColor(getDefaultValueColor());
    return shared;
}

// ------------------------------------------------------------------ text

void UTextDisplay::getText(Veltraxon::String& out)
{
    UValue* v = getValue();
    if (!v->isEnabled() && (style & kHideDisabled))
    {
        out.assign(u"");
        return;
    }
    v->toString(out);
}

void UTextDisplay::setText(const Veltraxon::String& text)
{
    UValue* v = getValue();
    if (!v->isEnabled()) return;
    Veltraxon::String copy(text);
    v->fromString(copy.text16());
}

// --------------------------------------------------------------- drawing

bool UTextDisplay::draw(const Rect&)
{
    // Skips both fill and text; drawBackground does not test this bit and still paints the frame
    // and title.
    if (style & kNoField) return true;
    UDrawPort port(this);
    const URect field(0, 0, getWidth(), getHeight());
    if (!(style & kTransparent))
    {
        applyFillBrush(port);
        port.fillRect(field);
    }
    drawText(port, field);
    return true;
}

void UTextDisplay::getShownText(Veltraxon::String& out)
{
    getText(out);
    // Tested again because an empty text alone does not tell a hidden value from an enabled empty
    // one, which does get its unit. A value "12" with unit "Hz" gives "12 Hz".
    const bool hidden = !getValue()->isEnabled() && (style & kHideDisabled);
    if (!hidden && !unitText.isEmpty())
    {
        out.append(u" ");
        out.append(unitText);
    }
}

void UTextDisplay::drawText(UDrawPort& port, const URect& rect)
{
    Veltraxon::String text;
    getShownText(text);
    // draw sets no brush for a transparent display, so it is set here.
    applyFillBrush(port);
    applyTextFont(port);
    const int32 inset = ((style & kTransparent) && !(style & kFramed)) ? 0 : (alignment & 0x1) ? 3 : 1;
    // The font has to be in the port by now, since the text is cut to the width it takes there.
    // The right edge is pulled in by the inset to leave that room free.
    if (style & kTruncate)
        UFormatString::truncateText(port, text, Rect(rect.left, rect.top, rect.right - inset, rect.bottom),
                                    1);
    // Changes the mode on a copy, leaving the font object shared by the displays as getTextFont
    // filled it.
    UFont font(port.getFont());
    font.setMode(0);
    port.setFont(font);
    port.drawString(text.text16(), rect, alignment, inset);
}

bool UTextDisplay::drawBackground(const Rect&)
{
    UDrawPort port(this);
    // The frame and the title lie outside the field: draw in frame-relative
    // coordinates, clipped to the whole frame.
    port.prepare();
    URect r = contentRect;
    if (style & kFramed)
    {
        if (style & kLed)
        {
            UPen pen(getTextFont().getColor());
            pen.width = 1;
            port.setPen(pen);
            port.drawRect(r);
        }
        else
        {
            const int32 m = metric(5);
            // Undoes the inset of updateSizeRect: a field (2, 2, 102, 18) with metric 2 becomes
            // (0, 0, 104, 20). The title is then placed against this outer edge, not against the
            // field.
            r = URect(r.left - m, r.top - m, r.right + m, r.bottom + m);
            if (style & kTransparent)
                scheme().drawElement(&port, r, UScheme::kElementFrameRect, nullptr);
            else
            {
                // The scheme's field frames keep two pixels inside their
                // rectangle (room for a focus ring): given R alone, the
                // frame lay on the field's own edge, which draw() fills, and
                // a text field showed no frame at all.
                const URect around(r.left - 2, r.top - 2, r.right + 2, r.bottom + 2);
                scheme().drawElement(&port, around, getValue()->isEnabled() ? 7 : 8, nullptr);
            }
        }
    }
    if (!getTitle().isEmpty()) drawTitle(port, r);
    return true;
}

void UTextDisplay::drawTitle(UDrawPort& port, const URect& field)
{
    UFont font(scheme().getFont((style & kLed) ? 2 : 1));
    if (style & kLed)
    {
        UColor led;
        font.setColor(scheme().findColor("ledLabelColor", led) ? led : UColor(3));
    }
    else
        font.setColor(scheme().getColor(getValue()->isEnabled() ? 20 : 21));
    font.setMode(0);
    port.setFont(font);
    const int32 w = font.getStringWidth(getTitle().text16());
    if (style & kTitleLeft)
    {
        // With the outer edge at 56, a title of 50 and metric 2, the title starts at 3 and ends at
        // 53, three units short of the frame.
        const int32 x = field.left - w + metric(5) - 5;
        port.drawString(getTitle().text16(), Rect(x, field.top, x + w, field.bottom), 2, 0);
    }
    else
    {
        const int32 x = field.right;
        port.drawString(getTitle().text16(), Rect(x, field.top, x + w, field.bottom), 1, 5);
    }
}

// Paints at once unless drawing is deferred; an invisible display marks nothing and answers false.
bool UTextDisplay::redrawRect(const Rect& r)
{
    if (!isVisible()) return false;
    invalidRect(r);
    if (!isDeferredDrawing())
        if (UWindow* window = getWindow()) window->updateNow(false);
    return true;
}

// ----------------------------------------------------------------- input

bool UTextDisplay::notify(FMessage& message)
{
    if (message.isMessage("Wheel")) return false;
    return UControl::notify(message);
}

// Offers a click that the base did not take to the value's owner, whose answer decides whether the
// click counts as handled. A disabled value or one without an owner leaves it unhandled.
bool UTextDisplay::onMouseDown(const Point& where)
{
    if (UControl::onMouseDown(where)) return true;
    UValue* v = getValue();
    CmObject* owner = v->getOwner();
    if (!owner || !v->isEnabled()) return false;
    FMessage message("TD Mouse Down");
    message.setInt("Tag", v->getTag());
    message.setObject("Control", this, 0);
    return owner->notify(message);
}

bool UTextDisplay::onMouseEnter(const Point&)
{
    // The tip is filled on each entry, because the text may have changed since the last one.
    if (style & kTextToolTip)
    {
        Veltraxon::String text;
        getText(text);
        setToolTip(text.text16());
    }
    return false;
}

bool UTextDisplay::setEnabled(bool enable)
{
    const bool before = isEnabled();
    const bool answer = UControl::setEnabled(enable);
    // The title's colour depends on the enabled state and the title lies outside the field, so the
    // frame is invalidated. The state is compared before and after, since the request alone does
    // not show a change.
    if (before != isEnabled() && isVisible() && !getTitle().isEmpty()) invalidateFrame();
    return answer;
}

void UTextDisplay::setTitle(const char16* text)
{
    // Invalidated before and after the change, so that going from a title to none, or from none to
    // a title, is redrawn as well.
    if (!getTitle().isEmpty()) invalidateFrame();
    UControl::setTitle(text);
    if (!getTitle().isEmpty()) invalidateFrame();
}

bool UTextDisplay::onDragEnter(const Point&, UDragPack* pack)
{
    if (!(style & kAcceptsDrop) || !pack || !pack->canProvide(0, "CmString")) return false;
    UController::instance().setCursor(11, this);
    return true;
}

bool UTextDisplay::onDragLeave(const Point&, UDragPack*)
{
    if (style & kAcceptsDrop) UController::instance().setCursor(-1, this);
    return true;
}

int32 UTextDisplay::onDrop(const Point&, UDragPack* pack)
{
    if (!(style & kAcceptsDrop) || !pack) return 0;
    auto* text = dynamic_cast<CmString*>(pack->getAs(0, "CmString"));
    if (!text)
    {
        return 0;
    }
    // Goes through the virtual setText, so a subclass decides where dropped text lands. The
    // reference from getAs is released after that, once the text is no longer needed.
    setText(*text);
    text->releaseRef();
    invalidate();
    return 2;
}
