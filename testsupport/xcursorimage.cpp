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

ShownCursor XCursorProbe::readOver(unsigned long target, int width)
{
    ShownCursor shown;
    auto* x = static_cast<Display*>(display);
    if (!x) return shown;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end)
    {
        XWarpPointer(x, None, target, 0, 0, 0, 0, 50, 50);
        XSync(x, False);
        if (XFixesCursorImage* image = XFixesGetCursorImage(x))
        {
            bool wanted = image->width == width;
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
    if (display && cursor) XFreeCursor(static_cast<Display*>(display), cursor);
}

} // namespace QuivraTesting
