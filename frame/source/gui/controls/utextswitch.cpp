/*
 * Draws switches with text and lets one kind be renamed in place. A UTextSwitch paints its face
 * first and its title over it, both chosen from isOn, the mode and the style bits. Renaming starts
 * in onMouseDown, where openEditor puts an editor on the shared text value; a message from the
 * editor reaches update, which posts a request to the switch itself, and notify then closes the
 * editor and copies the value into the title. UStateTextSwitch leaves its face to USwitch and adds
 * the text that getShownText selects.
 */
#include "gui/controls/utextswitch.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controller/uinputrouting.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextedit.h"
#include "gui/views/uwindow.h"

CM_IMPLEMENT_CLASS(UTextSwitch, USwitch, 0);
CM_IMPLEMENT_CLASS(UStateTextSwitch, USwitch, 0);

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Posted by update and recognised by notify, so both have to use this one name.
constexpr const char* kRemoveEditControl = "Remove EditControl";
constexpr int32 kTextSwitchColorTitle = 20;
constexpr int32 kTextSwitchColorDisabledTitle = 21;

UScheme& textSwitchScheme()
{
    return *UScheme::getDefault();
}

// Black also stands for "no colour chosen" in a title font: draw then uses the colour that suits
// the face.
bool isBlack(const UColor& color)
{
    return color == UColor(0);
}

// The skin's "rolloverButton", else `fallback`.
UColor rolloverColor(const UColor& fallback)
{
    UColor color;
    if (textSwitchScheme().findColor("rolloverButton", color)) return color;
    return fallback;
}

} // namespace

// ============================================================ UTextSwitch

UTextSwitch::UTextSwitch(const Rect& frame, UBitmap* bitmap, int32 style, UValue* value, UValue* text)
    : USwitch(frame, value, bitmap, style), textValue(text)
{
    // The switch holds its own reference until its destructor. The title is a copy of the value's
    // text, made through UView so that nothing is redrawn during construction.
    if (textValue)
    {
        textValue->retain();
        Veltraxon::String title;
        textValue->toString(title);
        UView::setTitle(title.text16());
    }
    initText();
}

// The new text value's first reference belongs to the switch, so there is no retain here; the
// destructor gives it back.
UTextSwitch::UTextSwitch(const Rect& frame, UBitmap* bitmap, const char16* title, int32 style, UValue* value)
    : USwitch(frame, value, bitmap, style), textValue(new UStringValue(title))
{
    UView::setTitle(title);
    initText();
}

UTextSwitch::UTextSwitch(const Rect& frame, UBitmap* bitmap, const char16* title, int32 style)
    : USwitch(frame, bitmap, style), textValue(new UStringValue(title))
{
    UView::setTitle(title);
    initText();
    // Has to follow initText, which replaces the whole font and its colour with it.
    if (style & 0x3) textFont.setColor(textSwitchScheme().getColor(kTextSwitchColorTitle));
}

UTextSwitch::UTextSwitch()
{
    initText();
}

// The copy shares the text value instead of duplicating it, so an edit in either switch writes to
// the same value. The extra reference matches the release in each destructor.
UTextSwitch::UTextSwitch(const UTextSwitch& other)
    : USwitch(other), textFont(other.textFont), textOffset(other.textOffset), textValue(other.textValue),
      textFlags(other.textFlags)
{
    if (textValue) textValue->retain();
}

void UTextSwitch::initText()
{
    textFont = textSwitchScheme().getFont(1);
}

UTextSwitch::~UTextSwitch()
{
    // Posted messages hold no reference to their receiver.
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    if (editControl)
    {
        // The editor may outlive this destructor, so it must not keep the switch among its
        // dependents.
        editControl->removeDependent(this);
        // The editor is a child view: the view tree releases it.
        editControl = nullptr;
    }
    if (textValue) textValue->releaseRef();
}

// In the modes kOnOff and kOn a press previews the state to come: a switch at its maximum looks
// off while held, one below it looks on. In the other modes a press can only turn the look on. A
// value must be bound.
bool UTextSwitch::isOn()
{
    UValue* v = getValue();
    const bool atMax = v->getValue() == v->getMax();
    const int32 mode = getMode();
    if (mode == kOnOff || mode == kOn) return atMax != isPressed();
    return atMax || isPressed();
}

bool UTextSwitch::draw(const Rect& update)
{
    UValue* v = getValue();
    const bool enabled = v->isEnabled();
    // A disabled switch keeps the face of its state, so that a switch that is
    // on does not read as off; its grey title says it is disabled. (A bitmap
    // switch shows its dimmed first frame instead.)
    const bool on = isOn();
    const int32 mode = getMode();
    UColor titleColor(0);
    const Rect local(0, 0, getWidth(), getHeight());
    if (bitmap)
        USwitch::draw(update);
    else
    {
        UDrawPort port(this);
        if (style & kRollover)
        {
            // Neither lit nor on: no face is painted, only the title later, and what lies behind
            // the view stays visible.
            if (!(flags & kHighlight) && !on)
                titleColor = textSwitchScheme().getColor(kTextSwitchColorTitle);
            else
            {
                port.setBrush(UBrush(rolloverColor(textSwitchScheme().getColor(0))));
                port.fillRect(local);
                URect edge(0, 0, getWidth() - 1, getHeight() - 1);
                textSwitchScheme().drawButtonFrame(&port, edge, on);
                if (!isBlack(textFont.getColor())) titleColor = textFont.getColor();
            }
        }
        else if (!(style & kNoDraw))
        {
            // The later lines override the earlier ones. A held kOff switch counts as on and first
            // gets 5, then falls back to 4, so its frame never changes.
            int32 kind = on ? 5 : 4;
            if (mode == kOnOff) kind = on ? 6 : 4;
            if (mode == kOff) kind = 4;
            textSwitchScheme().drawElement(&port, URect(getSizeRect()), kind, nullptr);
            if (isFocusView()) drawFocus(true);
        }
    }

    if (!enabled && (style & kNoTitleDisabled)) return true;
    UDrawPort port(this);
    Rect r = local;
    r.offset(textOffset.x, textOffset.y);
    if (style & kRollover) r.left += 3;
    // The title moves one unit right and down together with the pushed face.
    if ((mode == kPush || mode == kButton) && on) r.offset(1, 1);
    // Colour and mode are set on a copy, so textFont keeps the colour its owner gave it, and a
    // switch enabled again gets it back.
    UFont font(textFont);
    if (!enabled)
        font.setColor(textSwitchScheme().getColor(kTextSwitchColorDisabledTitle));
    else
        font.setColor(isBlack(textFont.getColor()) ? titleColor : textFont.getColor());
    font.setMode(0);
    if (textOffset.x != 0) textFlags |= 0x1;
    if (textOffset.y != 0) textFlags |= 0x10;
    port.setFont(font);
    port.drawString(title.text16(), r, textFlags, 0);
    return true;
}

// A rollover switch that goes dark paints no background, so its lit face disappears only when the
// area behind it is drawn again. That is why the area is invalidated here instead of being left to
// USwitch.
bool UTextSwitch::redrawRect(const Rect& r)
{
    if (!(style & kRollover)) return USwitch::redrawRect(r);
    // The lit look does not cover what lies behind it.
    if (!isVisible()) return false;
    invalidRect(r);
    if (!isDeferredDrawing())
        if (UWindow* window = getWindow()) window->updateNow(false);
    return true;
}

bool UTextSwitch::onMouseDown(const Point& where)
{
    if (!getValue()->isEnabled()) return true;
    // The second click of a double click is consumed here and does not reach the switch, even when
    // openEditor finds an editor already open.
    if ((style & kEdit) && UInputRouting::isDoubleClick())
    {
        openEditor();
        return true;
    }
    return USwitch::onMouseDown(where);
}

// The editor works directly on textValue, so the title itself stays as it was until closeEditor.
// The guard allows one editor at a time and none without a text value.
void UTextSwitch::openEditor()
{
    if (editControl || !textValue) return;
    editControl = new UTextEdit(Rect(0, 0, getWidth(), getHeight()), 0x20, textValue, nullptr, 0);
    editControl->setFont(textFont);
    editControl->setBackgroundBrush(UBrush(UColor(1)));
    editControl->setAlignment(1);
    editControl->addDependent(this);
    addView(editControl);
    UController::instance().setFocusView(editControl);
}

void UTextSwitch::closeEditor()
{
    // The editor may send several messages before the first request is delivered; the requests
    // that come after it find no editor and do nothing.
    if (!editControl) return;
    UTextEdit* editor = editControl;
    // Cleared before the focus and the view tree are touched, so that a call coming back into the
    // switch meanwhile sees no open editor.
    editControl = nullptr;
    editor->removeDependent(this);
    if (UController::instance().getFocusView() == editor) UController::instance().setFocusView(nullptr);
    removeView(editor);
    editor->releaseRef();
    if (textValue)
    {
        Veltraxon::String text;
        textValue->toString(text);
        setTitle(text.text16());
    }
}

void UTextSwitch::update(CmObject* subject, int32 message)
{
    if (editControl && subject == editControl)
    {
        // Never inside the editor's own notification: the editor goes later.
        if (FMessenger* messenger = FMessenger::instance())
            messenger->postMessage(this, new FMessage(kRemoveEditControl), false);
        return;
    }
    USwitch::update(subject, message);
}

bool UTextSwitch::notify(FMessage& message)
{
    if (message.isMessage(kRemoveEditControl))
    {
        closeEditor();
        return true;
    }
    return USwitch::notify(message);
}

// Null counts as an empty text. Only the view's title changes here; the text value is not written,
// so an editor opened later starts from the value's text.
void UTextSwitch::setTitle(const char16* text)
{
    const char16* given = text ? text : u"";
    if (title == given) return;
    UView::setTitle(given);
    redrawRect(getSizeRect());
}

void UTextSwitch::sizeToFit(int32, int32)
{
    if (bitmap || title.isEmpty()) return;
    const int32 width = textFont.getStringWidth(title.text16()) + 25;
    if (frame.getWidth() >= width) return;
    setWidthByAttachment(width);
}

void UTextSwitch::setWidthByAttachment(int32 width)
{
    Rect r = frame;
    // Attachment to both sides counts like attachment to neither. With a frame from 40 to 100 and
    // a width of 90, left gives 40 to 130, right 10 to 100, and the centred case 25 to 115.
    const uint32 attach = getAttachment() & (kAttachLeft | kAttachRight);
    if (attach == kAttachLeft)
        r.right = r.left + width;
    else if (attach == kAttachRight)
        r.left = r.right - width;
    else
    {
        r.left = (r.left + r.right - width) / 2;
        r.right = r.left + width;
    }
    if (parent)
        parent->setChildFrame(this, r, isVisible());
    else
        setFrameRect(r, false);
}

// ======================================================== UStateTextSwitch

UStateTextSwitch::UStateTextSwitch(const Rect& frame, UBitmap* bitmap, const char16* inactive,
                                   const char16* active, UValue* value, int32 style)
    : USwitch(frame, value, bitmap, style)
{
    initTexts(frame, inactive, active);
}

UStateTextSwitch::UStateTextSwitch(const Rect& frame, UBitmap* bitmap, const char16* inactive,
                                   const char16* active, int32 style)
    : USwitch(frame, bitmap, style)
{
    initTexts(frame, inactive, active);
}

// Does not run initTexts: both texts are empty, and the fonts do not come from the scheme.
UStateTextSwitch::UStateTextSwitch() = default;

void UStateTextSwitch::initTexts(const Rect& frame, const char16* inactive, const char16* active)
{
    inactiveText.assign(inactive ? inactive : u"");
    activeText.assign(active ? active : u"");
    for (UFont* font : {&activeFont, &inactiveFont})
    {
        *font = textSwitchScheme().getFont(6);
        font->setColor(UColor(0));
        font->setMode(0);
    }
    // In the view's own coordinates, from the size at construction. Later only setTextRect changes
    // it, so a resized switch needs a new rectangle from its owner.
    textRect = URect(0, 0, frame.getWidth(), frame.getHeight());
}

// Styles 0 and 4 follow the press state, styles 1 and 2 the frame on show: frames 1 and 2 give the
// active text, frames 0 and 3 the inactive one. A disabled switch returns -1 whatever its style.
int32 UStateTextSwitch::getShownText()
{
    if (!getValue()->isEnabled()) return -1;
    // The whole style word decides: a switch with any style bit shows no text.
    switch (style)
    {
    case 0:
    case 4:
        return getPressState() != 0 ? 1 : 0;
    case 1:
    case 2:
    {
        const int32 index = getFrameIndex();
        return index == 1 || index == 2 ? 1 : 0;
    }
    default:
        return -1;
    }
}

bool UStateTextSwitch::draw(const Rect& update)
{
    // The face comes first because the text is written over it; with -1 the face alone is the
    // whole picture.
    USwitch::draw(update);
    const int32 shown = getShownText();
    if (shown < 0) return true;
    UDrawPort port(this);
    port.setFont(shown ? activeFont : inactiveFont);
    port.drawString((shown ? activeText : inactiveText).text16(), textRect, 0, 0);
    return true;
}
