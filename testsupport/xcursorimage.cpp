/*
 * Reads back the cursor image an X server shows, over the probe's own window or over another
 * client's. The constructor makes the connection and window that the other methods share; when it
 * fails, the connection stays null and they do nothing or answer an empty result. Showing a cursor
 * only defines it on the probe's window, then hands over to the polling read, which warps the
 * pointer and looks again until an image fits or time runs out.
 */
#include "testsupport/xcursorimage.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <thread>

namespace QuivraTesting
{

XCursorProbe::XCursorProbe(const std::string& displayName)
{
    Display* x = XOpenDisplay(displayName.c_str());
    if (!x) return;
    int event = 0, error = 0;
    if (!XFixesQueryExtension(x, &event, &error))
    {
        XCloseDisplay(x);
        return;
    }
    display = x;
    window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 100, 100, 0, 0, 0);
    XMapRaised(x, window);
    XSync(x, False);
}

XCursorProbe::~XCursorProbe()
{
    if (!display) return;
    auto* x = static_cast<Display*>(display);
    XDestroyWindow(x, window);
    XCloseDisplay(x);
}

ShownCursor XCursorProbe::show(unsigned long cursor, int width)
{
    if (display) XDefineCursor(static_cast<Display*>(display), window, cursor);
    return readOver(window, width);
}

ShownCursor XCursorProbe::readCurrent()
{
    ShownCursor shown;
    auto* x = static_cast<Display*>(display);
    if (!x) return shown;
    XSync(x, False);
    if (XFixesCursorImage* image = XFixesGetCursorImage(x))
    {
        shown.width = image->width;
        shown.height = image->height;
        shown.hotX = image->xhot;
        shown.hotY = image->yhot;
        // XFIXES hands each 32-bit pixel in an unsigned long, eight bytes on 64-bit Linux, so the
        // pixels are narrowed one by one, not copied as a block.
        for (int i = 0; i < image->width * image->height; ++i)
            shown.pixels.push_back(uint32_t(image->pixels[i]));
        XFree(image);
    }
    return shown;
}

ShownCursor XCursorProbe::readOver(unsigned long target, int width)
{
    ShownCursor shown;
    auto* x = static_cast<Display*>(display);
    if (!x) return shown;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end)
    {
        // The window may be mapped by another connection whose requests the
        // server has not yet run: a warp onto it then does nothing, and the
        // cursor read would be whatever the pointer was over before.
        XWindowAttributes attributes;
        const bool viewable =
            XGetWindowAttributes(x, target, &attributes) != 0 && attributes.map_state == IsViewable;
        if (viewable) XWarpPointer(x, None, target, 0, 0, 0, 0, 50, 50);
        XSync(x, False);
        ::Window root = 0, child = 0;
        int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
        unsigned int buttons = 0;
        // The attributes are filled only for a viewable window, so that test comes first. In a
        // window 40 wide the pointer at 50 counts as outside: nothing is read and the result stays
        // empty.
        const bool over =
            viewable &&
            XQueryPointer(x, target, &root, &child, &rootX, &rootY, &windowX, &windowY, &buttons) &&
            windowX >= 0 && windowY >= 0 && windowX < attributes.width && windowY < attributes.height;
        if (XFixesCursorImage* image = over ? XFixesGetCursorImage(x) : nullptr)
        {
            // With 32 asked for, an image 24 wide is freed and the loop looks again after 50 ms.
            bool wanted = width <= 0 || image->width == width;
            if (wanted)
            {
                shown.width = image->width;
                shown.height = image->height;
                shown.hotX = image->xhot;
                shown.hotY = image->yhot;
                for (int i = 0; i < image->width * image->height; ++i)
                    shown.pixels.push_back(uint32_t(image->pixels[i]));
            }
            XFree(image);
            if (wanted) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return shown;
}

void XCursorProbe::freeCursor(unsigned long cursor)
{
    // The server keeps a freed cursor alive while a window still uses it.
    if (display && cursor) XFreeCursor(static_cast<Display*>(display), cursor);
}

} // namespace QuivraTesting
