/*
 * Supplies the media browser's own tab height and check marks over a parent scheme that answers
 * everything else. instance() makes the one shared object at first use, and createControl puts it
 * in force while the parent's code builds a control. drawCheckBox draws the outline itself and
 * leaves the tick to drawCheckMark.
 */
#include "media/browser/mediabrowserscheme.h"

#include "gui/graphics/ucolor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/urect.h"

#include <cstdlib>
#include <mutex>

namespace
{

constexpr int32 kTabHeightMetric = 12;
constexpr int32 kCheckMarkInset = 3;

MediaBrowserScheme* gMediaBrowserScheme = nullptr;

void releaseMediaBrowserScheme()
{
    if (gMediaBrowserScheme) gMediaBrowserScheme->releaseRef();
    gMediaBrowserScheme = nullptr;
}

} // namespace

MediaBrowserScheme* MediaBrowserScheme::instance()
{
    static std::once_flag once;
    std::call_once(once, [] {
        UScheme* parent = UScheme::getDialogScheme();
        if (!parent) parent = UScheme::getDefault();
        gMediaBrowserScheme = new MediaBrowserScheme(parent);
        std::atexit(&releaseMediaBrowserScheme);
    });
    return gMediaBrowserScheme;
}

UView* MediaBrowserScheme::createControl(int32 kind, const URect& rect, const char16* title, int32 style,
                                         UValue* value) const
{
    UScheme* before = UScheme::peekCurrent();
    UScheme::setCurrent(const_cast<MediaBrowserScheme*>(this));
    // The destructor runs after the return value is made, and also on an exception, so the earlier
    // scheme comes back either way.
    struct Restore
    {
        UScheme* scheme;
        ~Restore() { UScheme::setCurrent(scheme); }
    } restore{before};
    return UDelegatingScheme::createControl(kind, rect, title, style, value);
}

int32 MediaBrowserScheme::getMetric(int32 index) const
{
    return index == kTabHeightMetric ? kTabHeight : UDelegatingScheme::getMetric(index);
}

void MediaBrowserScheme::drawCheckMark(UDrawPort* port, const URect& rect, const UColor& color)
{
    drawSmallCheckMark(port, rect, color);
}

void MediaBrowserScheme::drawCheckBox(UDrawPort* port, const URect& rect, bool ticked, const UColor& mark,
                                      int32 size)
{
    if (!port) return;
    // Centres the square: a rectangle 20 by 16 with size 12 gives dx 4 and dy 2.
    const int32 dx = (rect.right - rect.left - size) / 2;
    const int32 dy = (rect.bottom - rect.top - size) / 2;
    URect square(rect.left + dx, rect.top + dy, rect.left + dx + size, rect.top + dy + size);
    port->setPenColor(UColor::kGray40);
    port->drawRect(square);
    if (!ticked) return;
    // Of a square of 12, insets of 3 leave 6 for the mark.
    URect inner(square.left + kCheckMarkInset, square.top + kCheckMarkInset, square.right - kCheckMarkInset,
                square.bottom - kCheckMarkInset);
    drawCheckMark(port, inner, mark);
}
