// The X11 backend of Display: windows of a 24-bit true-colour visual whose
// back buffers are presented with XShmPutImage when the server offers shared
// memory (the buffer then lives in the shared segment), else with XPutImage.
// The drawing library's native-endian ARGB words are exactly the server's
// 32-bit-per-pixel ZPixmap format for such a visual on this machine, so
// presenting copies no pixels of its own.

#include "platform/display/display.h"

#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace Platform
{

namespace
{

class X11Display : public Display
{
public:
    X11Display(::Display* connection, bool useSharedMemory) : connection(connection)
    {
        deleteAtom = XInternAtom(connection, "WM_DELETE_WINDOW", False);
        int count = 0;
        if (XPixmapFormatValues* formats = XListPixmapFormats(connection, &count))
        {
            for (int i = 0; i < count; ++i)
                pixmapFormats.push_back({formats[i].depth, formats[i].bits_per_pixel});
            XFree(formats);
        }
        int major = 0, minor = 0;
        Bool pixmaps = False;
        sharedMemory = useSharedMemory && XShmQueryVersion(connection, &major, &minor, &pixmaps);
        XVisualInfo info;
        int screen = DefaultScreen(connection);
        if (XMatchVisualInfo(connection, screen, 24, TrueColor, &info) && info.red_mask == 0xFF0000 &&
            info.green_mask == 0x00FF00 && info.blue_mask == 0x0000FF)
        {
            visual = info.visual;
            colormap = XCreateColormap(connection, RootWindow(connection, screen), visual, AllocNone);
        }
    }

    ~X11Display() override
    {
        for (auto& [window, native] : natives)
        {
            if (WindowRecord* record = find(window)) record->backBuffer.release();
            releaseNative(native);
        }
        natives.clear();
        if (cursor) XFreeCursor(connection, cursor);
        if (colormap) XFreeColormap(connection, colormap);
        XCloseDisplay(connection);
    }

    int32_t getScreenCount() const override { return ScreenCount(connection); }

    int32_t getDefaultScreen() const override { return DefaultScreen(connection); }

    ScreenInfo getScreen(int32_t index) const override
    {
        ScreenInfo info;
        if (index < 0 || index >= getScreenCount()) return info;
        info.depth = DefaultDepth(connection, index);
        info.bitsPerPixel = info.depth;
        for (auto [depth, bits] : pixmapFormats)
            if (depth == info.depth) info.bitsPerPixel = bits;
        info.bounds = {0, 0, DisplayWidth(connection, index), DisplayHeight(connection, index)};
        return info;
    }

    void present(WindowId window, const PixelRect& area) override
    {
        WindowRecord* record = find(window);
        auto found = natives.find(window);
        if (!record || found == natives.end() || !record->shown) return;
        Native& native = found->second;
        int32_t left = std::max(area.x, 0), top = std::max(area.y, 0);
        int32_t right = std::min(area.x + area.width, record->backBuffer.getWidth());
        int32_t bottom = std::min(area.y + area.height, record->backBuffer.getHeight());
        if (right <= left || bottom <= top || !native.image) return;
        record->backBuffer.flush();
        if (native.shared)
        {
            XShmPutImage(connection, native.window, native.gc, native.image, left, top, left, top,
                         unsigned(right - left), unsigned(bottom - top), False);
            // The segment is the back buffer: the copy must be done before
            // the next drawing changes it.
            XSync(connection, False);
        }
        else
        {
            XPutImage(connection, native.window, native.gc, native.image, left, top, left, top,
                      unsigned(right - left), unsigned(bottom - top));
            XFlush(connection);
        }
    }

    void flush() override { XFlush(connection); }

    void showCursor(const ShownCursor& shown) override
    {
        unsigned long made = 0;
        if (shown.themeCursor != ShownCursor::kNoTheme)
            made = createX11ThemeCursor(connection, shown.themeCursor);
        else if (shown.hasImage)
            made = createX11Cursor(connection, shown.image);
        // Nothing to show, or a cursor the server could not make: the arrow.
        if (!made) made = createX11ThemeCursor(connection, 0);
        for (auto& [window, native] : natives)
            XDefineCursor(connection, native.window, made);
        if (cursor) XFreeCursor(connection, cursor);
        cursor = made;
        XFlush(connection);
    }

    int getConnectionFd() const override { return ConnectionNumber(connection); }

    bool grabInput(WindowId window) override
    {
        auto found = natives.find(window);
        if (found == natives.end() || !isShown(window)) return false;
        const Window native = found->second.window;
        // A window just mapped may not be viewable yet: try for a while.
        for (int attempt = 0; attempt < 200; ++attempt)
        {
            XSync(connection, False);
            const int pointer = XGrabPointer(connection, native, False,
                                             ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                             GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
            if (pointer == GrabSuccess)
            {
                if (XGrabKeyboard(connection, native, False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
                    GrabSuccess)
                {
                    grabbed = window;
                    XFlush(connection);
                    return true;
                }
                XUngrabPointer(connection, CurrentTime);
            }
            poll(nullptr, 0, 5);
        }
        return false;
    }

    void releaseInput() override
    {
        if (!grabbed) return;
        XUngrabKeyboard(connection, CurrentTime);
        XUngrabPointer(connection, CurrentTime);
        XFlush(connection);
        grabbed = 0;
    }

    uint64_t getNativeWindow(WindowId window) const override
    {
        auto found = natives.find(window);
        return found == natives.end() ? 0 : found->second.window;
    }

protected:
    bool createNative(WindowId window, WindowRecord& record) override
    {
        if (!visual) return false;
        Native& native = natives[window];
        XSetWindowAttributes attributes{};
        attributes.colormap = colormap;
        attributes.background_pixmap = None; // the back buffer paints every pixel
        attributes.border_pixel = 0;
        attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                                PointerMotionMask | KeyPressMask | KeyReleaseMask;
        attributes.override_redirect = record.options.popup ? True : False;
        int screen = DefaultScreen(connection);
        native.window = XCreateWindow(
            connection, RootWindow(connection, screen), record.frame.x, record.frame.y,
            unsigned(record.frame.width), unsigned(record.frame.height), 0, 24, InputOutput, visual,
            CWColormap | CWBackPixmap | CWBorderPixel | CWEventMask | CWOverrideRedirect, &attributes);
        if (!native.window)
        {
            natives.erase(window);
            return false;
        }
        XStoreName(connection, native.window, record.title.c_str());
        XSetWMProtocols(connection, native.window, &deleteAtom, 1);
        // Ask the window manager to keep the requested place.
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = record.frame.x;
        hints.y = record.frame.y;
        hints.width = record.frame.width;
        hints.height = record.frame.height;
        XSetWMNormalHints(connection, native.window, &hints);
        if (record.options.popup) markPopup(native.window, record.options.transientFor);
        native.gc = XCreateGC(connection, native.window, 0, nullptr);
        if (cursor) XDefineCursor(connection, native.window, cursor);
        byWindow[native.window] = window;
        return attachImage(native, record);
    }

    void destroyNative(WindowId window, WindowRecord& record) override
    {
        auto found = natives.find(window);
        if (found == natives.end()) return;
        record.backBuffer.release(); // it may lie in the shared segment
        byWindow.erase(found->second.window);
        releaseNative(found->second);
        natives.erase(found);
        XFlush(connection);
    }

    void showNative(WindowId window, WindowRecord&, bool show) override
    {
        auto found = natives.find(window);
        if (found == natives.end()) return;
        if (show)
            XMapWindow(connection, found->second.window);
        else
            XUnmapWindow(connection, found->second.window);
        XFlush(connection);
    }

    bool sizeBackBuffer(WindowId window, WindowRecord& record) override
    {
        auto found = natives.find(window);
        if (found == natives.end()) return Display::sizeBackBuffer(window, record); // before createNative
        detachImage(found->second);
        record.backBuffer.release();
        return attachImage(found->second, record);
    }

    bool waitForInput(int64_t timeoutMicros) override
    {
        XFlush(connection);
        if (XPending(connection)) return true;
        pollfd descriptor{ConnectionNumber(connection), POLLIN, 0};
        // Rounded up: a wait of half a millisecond must not become none.
        int timeoutMs = timeoutMicros < 0 ? -1 : int((timeoutMicros + 999) / 1000);
        return poll(&descriptor, 1, timeoutMs) > 0;
    }

    void readEvents() override
    {
        while (XPending(connection))
        {
            XEvent xevent;
            XNextEvent(connection, &xevent);
            auto found = byWindow.find(xevent.xany.window);
            if (found == byWindow.end()) continue;
            WindowId window = found->second;
            DisplayEvent event;
            event.window = window;
            switch (xevent.type)
            {
            case Expose:
                invalidate(window,
                           {xevent.xexpose.x, xevent.xexpose.y, xevent.xexpose.width, xevent.xexpose.height});
                break;
            case ConfigureNotify:
            {
                PixelRect now{xevent.xconfigure.x, xevent.xconfigure.y, xevent.xconfigure.width,
                              xevent.xconfigure.height};
                if (now != getFrame(window)) configured(window, now);
                break;
            }
            case ClientMessage:
                if (Atom(xevent.xclient.data.l[0]) == deleteAtom)
                {
                    event.kind = DisplayEventKind::kCloseRequest;
                    queue.push_back(event);
                }
                break;
            case ButtonPress:
            case ButtonRelease:
            {
                unsigned button = xevent.xbutton.button;
                event.x = xevent.xbutton.x;
                event.y = xevent.xbutton.y;
                event.modifiers = modifiers(xevent.xbutton.state);
                if (button >= 4 && button <= 7)
                {
                    if (xevent.type == ButtonRelease) break; // a wheel step is its press
                    event.kind = DisplayEventKind::kWheel;
                    event.wheelY = button == 4 ? 1 : button == 5 ? -1 : 0;
                    event.wheelX = button == 6 ? -1 : button == 7 ? 1 : 0;
                }
                else
                {
                    event.kind = xevent.type == ButtonPress ? DisplayEventKind::kButtonPress
                                                            : DisplayEventKind::kButtonRelease;
                    event.button = int32_t(button);
                }
                queue.push_back(event);
                break;
            }
            case MotionNotify:
                event.kind = DisplayEventKind::kMotion;
                event.x = xevent.xmotion.x;
                event.y = xevent.xmotion.y;
                event.modifiers = modifiers(xevent.xmotion.state);
                queue.push_back(event);
                break;
            case KeyPress:
            case KeyRelease:
                event.kind =
                    xevent.type == KeyPress ? DisplayEventKind::kKeyPress : DisplayEventKind::kKeyRelease;
                event.x = xevent.xkey.x;
                event.y = xevent.xkey.y;
                event.modifiers = modifiers(xevent.xkey.state);
                event.keysym = uint32_t(XLookupKeysym(&xevent.xkey, 0));
                event.keycode = xevent.xkey.keycode;
                queue.push_back(event);
                break;
            default:
                break;
            }
        }
    }

private:
    struct Native
    {
        Window window = 0;
        GC gc = nullptr;
        XImage* image = nullptr;
        bool shared = false;
        XShmSegmentInfo segment{};
    };

    // A menu's window: transient for its owner, typed as a pop-up menu.
    void markPopup(Window window, WindowId owner)
    {
        if (auto found = natives.find(owner); found != natives.end())
            XSetTransientForHint(connection, window, found->second.window);
        Atom type = XInternAtom(connection, "_NET_WM_WINDOW_TYPE", False);
        Atom menu = XInternAtom(connection, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
        XChangeProperty(connection, window, type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&menu), 1);
    }

    static uint32_t modifiers(unsigned state)
    {
        return (state & ShiftMask ? DisplayEvent::kShift : 0) |
               (state & ControlMask ? DisplayEvent::kControl : 0) |
               (state & Mod1Mask ? DisplayEvent::kAlt : 0) | (state & Mod4Mask ? DisplayEvent::kMeta : 0);
    }

    // Gives the window a back buffer and an image over its pixels.
    bool attachImage(Native& native, WindowRecord& record)
    {
        int32_t width = record.frame.width, height = record.frame.height;
        int32_t stride = Surface::strideForWidth(width);
        if (sharedMemory)
        {
            native.image = XShmCreateImage(connection, visual, 24, ZPixmap, nullptr, &native.segment,
                                           unsigned(width), unsigned(height));
            if (native.image && native.image->bytes_per_line == stride && native.image->bits_per_pixel == 32)
            {
                native.segment.shmid = shmget(IPC_PRIVATE, size_t(stride) * size_t(height), IPC_CREAT | 0600);
                void* memory =
                    native.segment.shmid >= 0 ? shmat(native.segment.shmid, nullptr, 0) : (void*)-1;
                if (memory != (void*)-1)
                {
                    native.segment.shmaddr = native.image->data = static_cast<char*>(memory);
                    native.segment.readOnly = False;
                    bool attached = XShmAttach(connection, &native.segment);
                    XSync(connection, False);
                    // Marked for removal now: it goes when the last user detaches.
                    shmctl(native.segment.shmid, IPC_RMID, nullptr);
                    if (attached &&
                        record.backBuffer.createOver(static_cast<uint32_t*>(memory), width, height, stride))
                    {
                        native.shared = true;
                        return true;
                    }
                    shmdt(memory);
                }
                else if (native.segment.shmid >= 0)
                    shmctl(native.segment.shmid, IPC_RMID, nullptr);
            }
            if (native.image)
            {
                native.image->data = nullptr;
                XDestroyImage(native.image);
                native.image = nullptr;
            }
            native.segment = XShmSegmentInfo{};
        }
        if (!record.backBuffer.create(width, height)) return false;
        native.image = XCreateImage(connection, visual, 24, ZPixmap, 0,
                                    reinterpret_cast<char*>(record.backBuffer.getRow(0)), unsigned(width),
                                    unsigned(height), 32, record.backBuffer.getStride());
        return native.image != nullptr;
    }

    void detachImage(Native& native)
    {
        if (native.shared)
        {
            XShmDetach(connection, &native.segment);
            XSync(connection, False);
            shmdt(native.segment.shmaddr);
            native.shared = false;
            native.segment = XShmSegmentInfo{};
        }
        if (native.image)
        {
            native.image->data = nullptr; // the back buffer owns the pixels
            XDestroyImage(native.image);
            native.image = nullptr;
        }
    }

    void releaseNative(Native& native)
    {
        detachImage(native);
        if (native.gc) XFreeGC(connection, native.gc);
        if (native.window) XDestroyWindow(connection, native.window);
        native = Native();
    }

    ::Display* connection;
    Atom deleteAtom = 0;
    bool sharedMemory = false;
    Visual* visual = nullptr;
    Colormap colormap = 0;
    Cursor cursor = 0; // the one shown over every window; 0 the server's own
    std::vector<std::pair<int, int>> pixmapFormats;
    std::map<WindowId, Native> natives;
    std::map<Window, WindowId> byWindow;
};

} // namespace

std::unique_ptr<Display> Display::openX11(const char* name, bool useSharedMemory)
{
    ::Display* connection = XOpenDisplay(name);
    if (!connection) return nullptr;
    return std::make_unique<X11Display>(connection, useSharedMemory);
}

} // namespace Platform
