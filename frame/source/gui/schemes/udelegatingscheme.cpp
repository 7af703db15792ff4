/*
 * Answers a scheme's lookups and drawing either from another scheme or from UScheme's own tables.
 * The constructors and destructor keep one counted reference on the delegate, and the forwarding
 * methods test that pointer on each call, so nothing is cached here. UDialogScheme sits on top: it
 * swaps a slot number and hands the result to the forwarding getter. USystemScheme has no delegate
 * and redirects two font numbers within its own fonts.
 */
#include "gui/schemes/udelegatingscheme.h"

CM_IMPLEMENT_CLASS(USystemScheme, UScheme, 0);
CM_IMPLEMENT_CLASS(UDelegatingScheme, UScheme, 0);
CM_IMPLEMENT_CLASS(UDialogScheme, UDelegatingScheme, 0);

const UFont& USystemScheme::getFont(int32 index) const
{
    // Fonts 4 and 5 both become 0, while 6 passes through as 6. Only the lookup is redirected;
    // updateFonts still fills the two slots.
    return UScheme::getFont(index == kDataFont || index == 5 ? kMessageFont : index);
}

// In the body the name means the parameter, which hides the member; both hold the same pointer.
// The base constructor still fills this object's own tables, which answer when the delegate is
// null.
UDelegatingScheme::UDelegatingScheme(UScheme* delegate) : delegate(delegate)
{
    if (delegate) delegate->retain();
}

UDelegatingScheme::UDelegatingScheme(const UDelegatingScheme& other)
    : UScheme(other), delegate(other.delegate)
{
    // The copy shares the delegate instead of cloning it. It needs a reference of its own because
    // each object's destructor gives one back.
    if (delegate) delegate->retain();
}

UDelegatingScheme::~UDelegatingScheme()
{
    if (delegate) delegate->release();
}

// Without a delegate every operation is the plain scheme's.
#define FORWARD(call, plain) return delegate ? delegate->call : UScheme::plain

const UColor& UDelegatingScheme::getColor(int32 index) const
{
    // With a delegate this is a virtual call, so delegates can be chained; the fallback is named
    // with UScheme:: and reads this object's own tables. Colours put here with setSlotColor
    // therefore stay hidden while a delegate is set.
    FORWARD(getColor(index), getColor(index));
}

const UBrush& UDelegatingScheme::getBrush(int32 index) const
{
    FORWARD(getBrush(index), getBrush(index));
}

const UPen& UDelegatingScheme::getPen(int32 index) const
{
    FORWARD(getPen(index), getPen(index));
}

const UFont& UDelegatingScheme::getFont(int32 index) const
{
    FORWARD(getFont(index), getFont(index));
}

bool UDelegatingScheme::findColor(const char* name, UColor& out) const
{
    FORWARD(findColor(name, out), findColor(name, out));
}

UView* UDelegatingScheme::createControl(int32 kind, const URect& rect, const char16* title, int32 style,
                                        UValue* value) const
{
    FORWARD(createControl(kind, rect, title, style, value), createControl(kind, rect, title, style, value));
}

bool UDelegatingScheme::drawElement(UDrawPort* port, const URect& rect, int32 element, const char16* text)
{
    // A forwarded element runs wholly in the delegate, as the delegate's own method, so the slot
    // swaps of UDialogScheme do not reach the pens and brushes it asks for.
    FORWARD(drawElement(port, rect, element, text), drawElement(port, rect, element, text));
}

int32 UDelegatingScheme::getMetric(int32 index) const
{
    FORWARD(getMetric(index), getMetric(index));
}

void UDelegatingScheme::setMetric(int32 index, int32 value)
{
    // Changes the delegate itself, so whatever else uses that scheme sees the new metric too.
    FORWARD(setMetric(index, value), setMetric(index, value));
}

void UDelegatingScheme::drawListFrame(UDrawPort* port, const URect& rect, bool active)
{
    FORWARD(drawListFrame(port, rect, active), drawListFrame(port, rect, active));
}

void UDelegatingScheme::drawGroupBox(UDrawPort* port, const URect& rect, const char16* text)
{
    FORWARD(drawGroupBox(port, rect, text), drawGroupBox(port, rect, text));
}

void UDelegatingScheme::drawInsetGroupBox(UDrawPort* port, const URect& rect, const char16* text)
{
    FORWARD(drawInsetGroupBox(port, rect, text), drawInsetGroupBox(port, rect, text));
}

void UDelegatingScheme::drawBevelButton(UDrawPort* port, const URect& rect, const char16* text)
{
    FORWARD(drawBevelButton(port, rect, text), drawBevelButton(port, rect, text));
}

void UDelegatingScheme::drawBevelButtonOn(UDrawPort* port, const URect& rect, const char16* text, bool flag)
{
    FORWARD(drawBevelButtonOn(port, rect, text, flag), drawBevelButtonOn(port, rect, text, flag));
}

void UDelegatingScheme::drawInactiveListFrame(UDrawPort* port, const URect& rect)
{
    FORWARD(drawInactiveListFrame(port, rect), drawInactiveListFrame(port, rect));
}

void UDelegatingScheme::drawTextFieldFrame(UDrawPort* port, const URect& rect)
{
    FORWARD(drawTextFieldFrame(port, rect), drawTextFieldFrame(port, rect));
}

void UDelegatingScheme::drawButtonFace(UDrawPort* port, const URect& rect)
{
    FORWARD(drawButtonFace(port, rect), drawButtonFace(port, rect));
}

void UDelegatingScheme::drawButtonFacePressed(UDrawPort* port, const URect& rect)
{
    FORWARD(drawButtonFacePressed(port, rect), drawButtonFacePressed(port, rect));
}

void UDelegatingScheme::drawTabPane(UDrawPort* port, const URect& rect, bool north)
{
    FORWARD(drawTabPane(port, rect, north), drawTabPane(port, rect, north));
}

void UDelegatingScheme::drawTab(UDrawPort* port, const URect& rect, bool front, bool flag)
{
    FORWARD(drawTab(port, rect, front, flag), drawTab(port, rect, front, flag));
}

void UDelegatingScheme::drawBottomTab(UDrawPort* port, const URect& rect, bool front, bool flag)
{
    FORWARD(drawBottomTab(port, rect, front, flag), drawBottomTab(port, rect, front, flag));
}

void UDelegatingScheme::drawSeparator(UDrawPort* port, const URect& rect)
{
    FORWARD(drawSeparator(port, rect), drawSeparator(port, rect));
}

void UDelegatingScheme::drawDataField(UDrawPort* port, const URect& rect, bool sidesOnly)
{
    FORWARD(drawDataField(port, rect, sidesOnly), drawDataField(port, rect, sidesOnly));
}

void UDelegatingScheme::drawProgress(UDrawPort* port, const URect& rect, float fraction, const char16* text)
{
    FORWARD(drawProgress(port, rect, fraction, text), drawProgress(port, rect, fraction, text));
}

void UDelegatingScheme::drawProgressBar(UDrawPort* port, const URect& rect, float fraction,
                                        const char16* text, const UBrush& bar, const UFont& font)
{
    FORWARD(drawProgressBar(port, rect, fraction, text, bar, font),
            drawProgressBar(port, rect, fraction, text, bar, font));
}

void UDelegatingScheme::drawRaisedFrame(UDrawPort* port, const URect& rect, int32 unused)
{
    FORWARD(drawRaisedFrame(port, rect, unused), drawRaisedFrame(port, rect, unused));
}

void UDelegatingScheme::drawTriangle(UDrawPort* port, const URect& rect, bool pointsDown)
{
    FORWARD(drawTriangle(port, rect, pointsDown), drawTriangle(port, rect, pointsDown));
}

void UDelegatingScheme::measureMenuItem(const UMenuItemLook& item, UPoint& size)
{
    // Measuring and drawing are both forwarded, so an entry's size and its painting come from the
    // same scheme; override one without the other and they may disagree.
    FORWARD(measureMenuItem(item, size), measureMenuItem(item, size));
}

void UDelegatingScheme::drawMenuItem(const UMenuItemLook& item, UDrawPort* port, const URect& rect,
                                     int32 flags)
{
    FORWARD(drawMenuItem(item, port, rect, flags), drawMenuItem(item, port, rect, flags));
}

#undef FORWARD

const UColor& UDialogScheme::getColor(int32 index) const
{
    // Slot 17 becomes 18 before the delegate is asked, and 18 stays 18, so dialog schemes stacked
    // on one another give the same answer. Brush and pen need the same swap, since views may ask
    // for a slot in either form.
    return UDelegatingScheme::getColor(index == kWindowBack ? kDialogBack : index);
}

const UBrush& UDialogScheme::getBrush(int32 index) const
{
    return UDelegatingScheme::getBrush(index == kWindowBack ? kDialogBack : index);
}

const UPen& UDialogScheme::getPen(int32 index) const
{
    return UDelegatingScheme::getPen(index == kWindowBack ? kDialogBack : index);
}

const UFont& UDialogScheme::getFont(int32 index) const
{
    // Font 1 becomes 10, which is 12 point instead of 11 in the plain font table.
    return UDelegatingScheme::getFont(index == kLabelFont ? kTabFont : index);
}
