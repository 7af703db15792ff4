/*
 * Draws a group frame and keeps its content rectangle in step with it. That rectangle depends on
 * the frame's size, kind and title, so the constructors that take a rectangle, setFrameRect and
 * setTitle all run updateSizeRect. Drawing fills the whole view first and then lets the scheme
 * draw the kind on top.
 */
#include "gui/windows/uframe.h"

#include "base/messages/fmessage.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/schemes/uscheme.h"

using namespace Veltraxon;

UFrame::UFrame() = default;

UFrame::UFrame(const URect& rect, int32 kind, int32 brushIndex, const char16* title)
    : UView(rect, title), kind(kind), backgroundBrush(UScheme::getDefault()->getBrush(brushIndex))
{
    URect content;
    updateSizeRect(content);
}

UFrame::UFrame(const URect& rect, int32 kind, const char16* title) : UFrame(rect, kind, kDefaultBrush, title)
{
}

UFrame::UFrame(const UFrame& other) : UView(other), kind(other.kind), backgroundBrush(other.backgroundBrush)
{
}

URect& UFrame::updateSizeRect(URect& out)
{
    const int32 width = frame.getWidth();
    const int32 height = frame.getHeight();
    // For a 200 by 100 frame, kind -1 gives (0, 0, 200, 100) and an untitled kind 2 gives (2, 2,
    // 198, 98). With a title 12 high, kind 2 gives (2, 16, 198, 98).
    if (kind == -1 || kind == -3)
        contentRect = URect(0, 0, width, height);
    else if ((kind == 2 || kind == 3) && !title.isEmpty())
    {
        UFont font = UScheme::getDefault()->getFont(1);
        Rect bounds;
        font.getStringRect(title.text16(), bounds);
        contentRect = URect(2, bounds.getHeight() + 4, width - 2, height - 2);
    }
    else
        contentRect = URect(2, 2, width - 2, height - 2);
    out = contentRect;
    return out;
}

bool UFrame::setFrameRect(const Rect& newFrame, bool redraw)
{
    const bool result = UView::setFrameRect(newFrame, redraw);
    URect content;
    updateSizeRect(content);
    return result;
}

void UFrame::setContentSize(const URect& content, bool redraw)
{
    URect current;
    updateSizeRect(current);
    // Only the difference is applied, so the borders keep their width and the top left stays put:
    // content 196 wide asked to be 296 moves the right side by 100.
    const int32 dx = content.getWidth() - current.getWidth();
    const int32 dy = content.getHeight() - current.getHeight();
    if (dx == 0 && dy == 0) return;
    URect r = frame;
    r.right += dx;
    r.bottom += dy;
    setFrameRect(r, redraw);
}

bool UFrame::notify(FMessage& message)
{
    if (kind == -6 && message.isMessage("Wheel")) return true;
    return CmObject::notify(message);
}

bool UFrame::drawBackground(const Rect&)
{
    // The frame and its title lie outside the content: draw in frame
    // coordinates with the port widened to the whole view.
    const URect local(0, 0, frame.getWidth(), frame.getHeight());
    UDrawPort port(this);
    port.prepare();
    port.setBrush(*getBackgroundBrush());
    port.fillRect(local);
    if (kind == -3 || kind == 17)
    {
        // The colour has to be in the port before drawElement, which draws through the same port.
        UFont font = port.getFont();
        font.setColor(getBackgroundBrush()->getColor());
        port.setFont(font);
    }
    if (kind != -4)
        UScheme::getDefault()->drawElement(&port, local, kind, title.isEmpty() ? nullptr : title.text16());
    return true;
}

UBrush* UFrame::getBackgroundBrush()
{
    // With a parent, kinds 0 and above ignore their own brush, so setBackgroundBrush does not show
    // on them.
    if (kind < 0 || !parent) return &backgroundBrush;
    return parent->getBackgroundBrush();
}

bool UFrame::onMouseDown(const Point& where)
{
    if (kind == -5) return true;
    return UView::onMouseDown(where);
}

void UFrame::setTitle(const char16* text)
{
    // The title is stored first because updateSizeRect measures it for kinds 2 and 3.
    UView::setTitle(text);
    URect content;
    updateSizeRect(content);
}
