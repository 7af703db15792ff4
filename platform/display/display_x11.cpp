// The X11 backend of Display: windows of a 24-bit true-colour visual whose
// back buffers are presented with XShmPutImage when the server offers shared
// memory (the buffer then lives in the shared segment), else with XPutImage.
// The drawing library's native-endian ARGB words are exactly the server's
// 32-bit-per-pixel ZPixmap format for such a visual on this machine, so
// presenting copies no pixels of its own.
//
// Transparent windows take a 32-bit visual with alpha while a compositing
// manager runs (the same words then carry the alpha to the server), else the
// 24-bit visual with a shape of their drawn pixels, made again at each
// present. Windows inside another program's window (a foreign host) are
// children of it; the host is watched for moves and its going, never touched.

#include "platform/display/clipboard_x11.h"
#include "platform/display/display.h"
#include "platform/display/overlay.h"
#include "platform/display/x11errors.h"
#include "platform/display/xsettings.h"

#include <poll.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xrender.h>
#include <X11/extensions/shape.h>
#include <cerrno>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstring>
#include <utility>

namespace Platform
{

namespace
{

// The receiving side of XDND version 5: windows advertise version 5; an
// enter names the source and its types (three in the message, more in its
// "XdndTypeList"); each position becomes a move (the first an enter) with
// the pointer in window coordinates, answered by a status; the drop's data
// are asked through the "XdndSelection" selection, and "XdndFinished" tells
// the source the outcome. One drag at a time, from the source that entered.
class XdndTarget
{
public:
    void intern(::Display* connection)
    {
        const char* names[] = {"XdndAware",    "XdndEnter",      "XdndPosition",    "XdndStatus",
                               "XdndLeave",    "XdndDrop",       "XdndFinished",    "XdndSelection",
                               "XdndTypeList", "XdndActionCopy", "QUIVRA_DROP_DATA"};
        XInternAtoms(connection, const_cast<char**>(names), 11, False, atoms);
    }
    void advertise(::Display* connection, Window window)
    {
        long version = 5;
        XChangeProperty(connection, window, atoms[kAware], XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&version), 1);
    }
    bool isMessage(Atom type) const
    {
        return type == atoms[kEnter] || type == atoms[kPosition] || type == atoms[kLeave] ||
               type == atoms[kDrop];
    }

    // Turns a message into an event; false when none is due.
    bool receive(::Display* connection, const XClientMessageEvent& message, DisplayEvent& event)
    {
        const Window from = Window(message.data.l[0]);
        if (message.message_type == atoms[kEnter])
        {
            source = from;
            version = int((unsigned long)(message.data.l[1]) >> 24);
            entered = false;
            types.clear();
            if (message.data.l[1] & 1)
                readTypeList(connection, from);
            else
                for (int i = 2; i < 5; ++i)
                    if (message.data.l[i]) types.push_back(atomName(connection, Atom(message.data.l[i])));
            return false;
        }
        if (from != source || !source) return false;
        if (message.message_type == atoms[kPosition])
        {
            int rootX = int((unsigned long)(message.data.l[2]) >> 16),
                rootY = int(message.data.l[2] & 0xFFFF);
            Window child = 0;
            XTranslateCoordinates(connection, DefaultRootWindow(connection), message.window, rootX, rootY,
                                  &event.x, &event.y, &child);
            event.kind = entered ? DisplayEventKind::kDragMove : DisplayEventKind::kDragEnter;
            event.dragTypes = types;
            entered = true;
            return true;
        }
        if (message.message_type == atoms[kLeave])
        {
            source = 0;
            event.kind = DisplayEventKind::kDragLeave;
            return entered;
        }
        if (message.message_type == atoms[kDrop])
        {
            dropTime = Time(message.data.l[2]);
            event.kind = DisplayEventKind::kDrop;
            event.dragTypes = types;
            return true;
        }
        return false;
    }

    bool answer(::Display* connection, Window window, bool accept)
    {
        if (!source) return false;
        long data[5] = {long(window), accept ? 3 : 2, 0, 0, accept ? long(atoms[kActionCopy]) : 0};
        return send(connection, atoms[kStatus], data);
    }

    bool read(::Display* connection, Window window, const std::string& type, std::vector<uint8_t>& out)
    {
        if (!source) return false;
        Atom target = XInternAtom(connection, type.c_str(), False);
        // At most 16 MiB, within two seconds.
        std::string data;
        if (!convertSelection(connection, window, atoms[kSelection], target, atoms[kData],
                              dropTime ? dropTime : CurrentTime, 2000, 16L * 1024 * 1024, data))
            return false;
        out.assign(data.begin(), data.end());
        return true;
    }

    Atom atom(int index) const { return atoms[index]; }
    enum
    {
        kAware,
        kEnter,
        kPosition,
        kStatus,
        kLeave,
        kDrop,
        kFinished,
        kSelection,
        kTypeList,
        kActionCopy,
        kData,
    };

    void finish(::Display* connection, Window window, bool accepted)
    {
        if (!source) return;
        long data[5] = {long(window), accepted ? 1 : 0, accepted ? long(atoms[kActionCopy]) : 0, 0, 0};
        send(connection, atoms[kFinished], data);
        source = 0;
        entered = false;
    }

private:
    bool send(::Display* connection, Atom type, const long (&data)[5])
    {
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = source;
        message.xclient.message_type = type;
        message.xclient.format = 32;
        for (int i = 0; i < 5; ++i)
            message.xclient.data.l[i] = data[i];
        bool sent = XSendEvent(connection, source, False, NoEventMask, &message) != 0;
        XFlush(connection);
        return sent;
    }

    static std::string atomName(::Display* connection, Atom atom)
    {
        char* name = XGetAtomName(connection, atom);
        std::string text = name ? name : "";
        if (name) XFree(name);
        return text;
    }

    void readTypeList(::Display* connection, Window from)
    {
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* bytes = nullptr;
        if (XGetWindowProperty(connection, from, atoms[kTypeList], 0, 64, False, XA_ATOM, &actualType,
                               &format, &count, &after, &bytes) == Success &&
            bytes && format == 32)
        {
            const auto* list = reinterpret_cast<const Atom*>(bytes);
            for (unsigned long i = 0; i < count; ++i)
                types.push_back(atomName(connection, list[i]));
        }
        if (bytes) XFree(bytes);
    }

    Atom atoms[11] = {};
    Window source = 0;
    int version = 0;
    bool entered = false;
    Time dropTime = 0;
    std::vector<std::string> types;
};

// The sending side of XDND version 5 for a drag we run: the pointer and the
// keyboard are grabbed by the source window for the drag's nested loop; the
// window under the pointer that advertises XDND (its top-level or one of its
// children) gets enter (three types in the message, the full list in our
// "XdndTypeList"), positions and leave; a release over a window that
// accepted sends the drop and serves its selection requests until it
// finishes. Types only our windows may see are never offered. The picture of
// the drag follows the pointer in an override-redirect window.
class XdndSource
{
public:
    XdndSource(::Display* connection, XdndTarget& names, Window source, const DragOffer& offer)
        : connection(connection), names(names), source(source), offer(offer)
    {
    }
    ~XdndSource()
    {
        XUngrabPointer(connection, CurrentTime);
        XUngrabKeyboard(connection, CurrentTime);
        if (imageWindow) XDestroyWindow(connection, imageWindow);
        if (image)
        {
            image->data = nullptr;
            XDestroyImage(image);
        }
        if (imageGc) XFreeGC(connection, imageGc);
        XFlush(connection);
    }

    // The drag is over once the button is up: what the drop does next (a
    // dialog that asks for a name) needs the pointer and keyboard back.
    void release()
    {
        XUngrabPointer(connection, CurrentTime);
        XUngrabKeyboard(connection, CurrentTime);
        if (imageWindow && imageShown) XUnmapWindow(connection, imageWindow);
        imageShown = false;
        XFlush(connection);
    }

    bool grab()
    {
        if (XGrabPointer(connection, source, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                         GrabModeAsync, None, None, CurrentTime) != GrabSuccess)
            return false;
        XGrabKeyboard(connection, source, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        XSetSelectionOwner(connection, names.atom(XdndTarget::kSelection), source, CurrentTime);
        std::vector<Atom> list;
        for (const std::string& type : offer.types)
            list.push_back(XInternAtom(connection, type.c_str(), False));
        typeAtoms = list;
        XChangeProperty(connection, source, names.atom(XdndTarget::kTypeList), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(list.data()), int(list.size()));
        XFlush(connection);
        return true;
    }

    void showImage(Visual* visual, Colormap colormap, const Surface& picture)
    {
        if (!visual || !picture.isValid()) return;
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.colormap = colormap;
        attributes.border_pixel = 0;
        attributes.background_pixel = 0;
        imageWindow =
            XCreateWindow(connection, DefaultRootWindow(connection), 0, 0, unsigned(picture.getWidth()),
                          unsigned(picture.getHeight()), 0, 24, InputOutput, visual,
                          CWOverrideRedirect | CWColormap | CWBorderPixel | CWBackPixel, &attributes);
        if (!imageWindow) return;
        imageGc = XCreateGC(connection, imageWindow, 0, nullptr);
        image = XCreateImage(connection, visual, 24, ZPixmap, 0,
                             reinterpret_cast<char*>(const_cast<uint32_t*>(picture.getRow(0))),
                             unsigned(picture.getWidth()), unsigned(picture.getHeight()), 32,
                             picture.getStride());
        imageWidth = picture.getWidth();
        imageHeight = picture.getHeight();
    }

    void moveImage(int rootX, int rootY)
    {
        if (!imageWindow) return;
        XMoveWindow(connection, imageWindow, rootX + offer.imageOffsetX, rootY + offer.imageOffsetY);
        if (!imageShown)
        {
            XMapRaised(connection, imageWindow);
            imageShown = true;
        }
        if (image)
            XPutImage(connection, imageWindow, imageGc, image, 0, 0, 0, 0, unsigned(imageWidth),
                      unsigned(imageHeight));
    }

    // The deepest window under the root point that is not the drag's picture.
    Window windowAt(int rootX, int rootY)
    {
        Window root = DefaultRootWindow(connection), parent = root, child = 0, found = 0;
        int x = rootX, y = rootY;
        while (XTranslateCoordinates(connection, root, parent, rootX, rootY, &x, &y, &child) && child)
        {
            // The picture follows the pointer and lies over what it points
            // at: the window below it is the one meant.
            if (child == imageWindow && parent == root) child = topLevelBelowImage(rootX, rootY);
            if (!child || child == imageWindow) break;
            found = child;
            if (isAware(child)) return child;
            parent = child;
        }
        return found;
    }

    // The highest shown top-level window other than the picture that holds
    // the point; 0 when none.
    Window topLevelBelowImage(int rootX, int rootY)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(connection, DefaultRootWindow(connection), &root, &parent, &children, &count)) return 0;
        Window hit = 0;
        // Children come bottom first.
        for (unsigned i = count; i-- > 0 && !hit;)
        {
            if (children[i] == imageWindow) continue;
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(connection, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            const int width = attributes.width + 2 * attributes.border_width;
            const int height = attributes.height + 2 * attributes.border_width;
            if (rootX >= attributes.x && rootX < attributes.x + width && rootY >= attributes.y &&
                rootY < attributes.y + height)
                hit = children[i];
        }
        if (children) XFree(children);
        return hit;
    }

    bool isAware(Window window)
    {
        if (!window) return false;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* bytes = nullptr;
        bool aware = XGetWindowProperty(connection, window, names.atom(XdndTarget::kAware), 0, 1, False,
                                        XA_ATOM, &type, &format, &count, &after, &bytes) == Success &&
                     bytes && count == 1 && reinterpret_cast<long*>(bytes)[0] >= 5;
        if (bytes) XFree(bytes);
        return aware;
    }

    void overForeign(Window window, int rootX, int rootY)
    {
        if (window != target) leaveForeign();
        if (!window || offer.types.empty()) return;
        if (!target)
        {
            target = window;
            accepted = false;
            answered = false;
            long enter[5] = {long(source), long(5) << 24 | (typeAtoms.size() > 3 ? 1 : 0), 0, 0, 0};
            for (size_t i = 0; i < 3 && i < typeAtoms.size(); ++i)
                enter[2 + i] = long(typeAtoms[i]);
            send(names.atom(XdndTarget::kEnter), enter);
        }
        long position[5] = {long(source), 0, long(rootX) << 16 | (rootY & 0xFFFF), long(CurrentTime),
                            long(names.atom(XdndTarget::kActionCopy))};
        send(names.atom(XdndTarget::kPosition), position);
    }

    void leaveForeign()
    {
        if (!target) return;
        long leave[5] = {long(source), 0, 0, 0, 0};
        send(names.atom(XdndTarget::kLeave), leave);
        target = 0;
        accepted = false;
    }

    // Drops on the foreign window when it accepted; true when it took the drop.
    bool dropForeign()
    {
        if (!target) return false;
        // Its answer to the last position may still be on the way.
        waitFor([&] { return answered; }, 500);
        if (!accepted)
        {
            leaveForeign();
            return false;
        }
        long drop[5] = {long(source), 0, long(CurrentTime), 0, 0};
        send(names.atom(XdndTarget::kDrop), drop);
        waitFor([&] { return finished; }, 5000);
        target = 0;
        return finished && finishedAccepted;
    }

    void handle(XEvent& xevent)
    {
        if (xevent.type == ClientMessage && Window(xevent.xclient.data.l[0]) == target && target)
        {
            if (xevent.xclient.message_type == names.atom(XdndTarget::kStatus))
            {
                answered = true;
                accepted = xevent.xclient.data.l[1] & 1;
            }
            else if (xevent.xclient.message_type == names.atom(XdndTarget::kFinished))
            {
                finished = true;
                finishedAccepted = xevent.xclient.data.l[1] & 1;
            }
        }
        else if (xevent.type == SelectionRequest &&
                 xevent.xselectionrequest.selection == names.atom(XdndTarget::kSelection))
            serve(xevent.xselectionrequest);
    }

private:
    template <typename Done>
    void waitFor(Done done, int milliseconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!done())
        {
            XEvent xevent;
            if (XCheckTypedEvent(connection, ClientMessage, &xevent) ||
                XCheckTypedEvent(connection, SelectionRequest, &xevent))
            {
                handle(xevent);
                continue;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return;
            XFlush(connection);
            pollfd descriptor{ConnectionNumber(connection), POLLIN, 0};
            poll(&descriptor, 1, int(std::min<long long>(left.count(), 20)));
            XEventsQueued(connection, QueuedAfterReading);
        }
    }

    void serve(const XSelectionRequestEvent& request)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        char* name = XGetAtomName(connection, request.target);
        std::string type = name ? name : "";
        if (name) XFree(name);
        std::vector<uint8_t> bytes;
        bool offered = std::find(offer.types.begin(), offer.types.end(), type) != offer.types.end();
        if (offered && offer.data && offer.data(type, bytes) && request.property != None)
        {
            XChangeProperty(connection, request.requestor, request.property, request.target, 8,
                            PropModeReplace, bytes.data(), int(bytes.size()));
            reply.xselection.property = request.property;
        }
        XSendEvent(connection, request.requestor, False, NoEventMask, &reply);
        XFlush(connection);
    }

    void send(Atom type, const long (&data)[5])
    {
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = target;
        message.xclient.message_type = type;
        message.xclient.format = 32;
        for (int i = 0; i < 5; ++i)
            message.xclient.data.l[i] = data[i];
        XSendEvent(connection, target, False, NoEventMask, &message);
        XFlush(connection);
    }

    ::Display* connection;
    XdndTarget& names;
    Window source;
    const DragOffer& offer;
    std::vector<Atom> typeAtoms;
    Window target = 0;
    bool answered = false;
    bool accepted = false;
    bool finished = false;
    bool finishedAccepted = false;
    Window imageWindow = 0;
    XImage* image = nullptr;
    GC imageGc = nullptr;
    int imageWidth = 0, imageHeight = 0;
    bool imageShown = false;
};

class X11Display : public Display
{
public:
    X11Display(::Display* connection, bool useSharedMemory)
        : connection(connection), clipboard(std::make_unique<X11Clipboard>(connection))
    {
        installX11ErrorFilter();
        deleteAtom = XInternAtom(connection, "WM_DELETE_WINDOW", False);
        const char* names[] = {"WM_STATE",
                               "_NET_WM_STATE",
                               "_NET_WM_STATE_MAXIMIZED_VERT",
                               "_NET_WM_STATE_MAXIMIZED_HORZ",
                               "_NET_WM_STATE_HIDDEN",
                               "_NET_FRAME_EXTENTS",
                               "_NET_ACTIVE_WINDOW"};
        XInternAtoms(connection, const_cast<char**>(names), kAtomCount, False, atoms);
        openInputMethod();
        xdnd.intern(connection);
        int count = 0;
        if (XPixmapFormatValues* formats = XListPixmapFormats(connection, &count))
        {
            for (int i = 0; i < count; ++i)
                pixmapFormats.push_back({formats[i].depth, formats[i].bits_per_pixel});
            XFree(formats);
        }
        int randrError = 0;
        if (XRRQueryExtension(connection, &randrEvent, &randrError))
        {
            int randrMajor = 0, randrMinor = 0;
            // Monitors came with RandR 1.5.
            randr = XRRQueryVersion(connection, &randrMajor, &randrMinor) &&
                    (randrMajor > 1 || (randrMajor == 1 && randrMinor >= 5));
            if (randr) XRRSelectInput(connection, DefaultRootWindow(connection), RRScreenChangeNotifyMask);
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
        // A visual whose fourth byte is alpha, for transparent windows.
        if (XMatchVisualInfo(connection, screen, 32, TrueColor, &info) && info.red_mask == 0xFF0000 &&
            info.green_mask == 0x00FF00 && info.blue_mask == 0x0000FF)
            if (XRenderPictFormat* format = XRenderFindVisualFormat(connection, info.visual);
                format && format->direct.alphaMask != 0)
            {
                argbVisual = info.visual;
                argbColormap =
                    XCreateColormap(connection, RootWindow(connection, screen), argbVisual, AllocNone);
            }
        int shapeError = 0;
        shape = XShapeQueryExtension(connection, &shapeEvent, &shapeError);
    }

    ~X11Display() override
    {
        for (auto& [window, native] : natives)
        {
            if (WindowRecord* record = find(window)) record->backBuffer.release();
            releaseNative(native);
        }
        natives.clear();
        clipboard.reset();
        if (inputMethod) XCloseIM(inputMethod);
        if (cursor) XFreeCursor(connection, cursor);
        if (colormap) XFreeColormap(connection, colormap);
        if (argbColormap) XFreeColormap(connection, argbColormap);
        XCloseDisplay(connection);
    }

    // The displays are the monitors RandR reports (asked afresh each time,
    // the primary first); without RandR, or before it lists any, the whole
    // root window is one display.
    int32_t getScreenCount() const override { return int32_t(monitorBounds().size()); }

    int32_t getDefaultScreen() const override { return 0; }

    ScreenInfo getScreen(int32_t index) const override
    {
        ScreenInfo info;
        const std::vector<PixelRect> monitors = monitorBounds();
        if (index < 0 || index >= int32_t(monitors.size())) return info;
        const int screen = DefaultScreen(connection);
        info.depth = DefaultDepth(connection, screen);
        info.bitsPerPixel = info.depth;
        for (auto [depth, bits] : pixmapFormats)
            if (depth == info.depth) info.bitsPerPixel = bits;
        info.bounds = monitors[size_t(index)];
        PixelRect work;
        if (readWorkArea(work)) info.available = intersect(work, info.bounds);
        return info;
    }

    std::vector<PixelRect> monitorBounds() const
    {
        std::vector<PixelRect> list;
        const int screen = DefaultScreen(connection);
        if (randr)
        {
            int count = 0;
            if (XRRMonitorInfo* monitors =
                    XRRGetMonitors(connection, RootWindow(connection, screen), True, &count))
            {
                for (int i = 0; i < count; ++i)
                {
                    const PixelRect bounds{monitors[i].x, monitors[i].y, monitors[i].width,
                                           monitors[i].height};
                    if (monitors[i].primary)
                        list.insert(list.begin(), bounds);
                    else
                        list.push_back(bounds);
                }
                XRRFreeMonitors(monitors);
            }
        }
        if (list.empty())
            list.push_back({0, 0, DisplayWidth(connection, screen), DisplayHeight(connection, screen)});
        return list;
    }

    static PixelRect intersect(const PixelRect& a, const PixelRect& b)
    {
        const int32_t left = std::max(a.x, b.x), top = std::max(a.y, b.y);
        const int32_t right = std::min(a.x + a.width, b.x + b.width);
        const int32_t bottom = std::min(a.y + a.height, b.y + b.height);
        if (right <= left || bottom <= top) return PixelRect();
        return {left, top, right - left, bottom - top};
    }

    // The window manager's work area of the current desktop (_NET_WORKAREA);
    // false without a manager that sets it.
    bool readWorkArea(PixelRect& area) const
    {
        const Window root = DefaultRootWindow(connection);
        long desktop = 0;
        std::vector<long> current = readCardinals(root, "_NET_CURRENT_DESKTOP");
        if (!current.empty()) desktop = current[0];
        std::vector<long> areas = readCardinals(root, "_NET_WORKAREA");
        if (desktop < 0 || size_t(desktop) * 4 + 4 > areas.size()) desktop = 0;
        if (areas.size() < 4) return false;
        const long* values = areas.data() + desktop * 4;
        if (values[2] <= 0 || values[3] <= 0) return false;
        area = {int32_t(values[0]), int32_t(values[1]), int32_t(values[2]), int32_t(values[3])};
        return true;
    }

    std::vector<long> readCardinals(Window window, const char* name) const
    {
        const Atom property = XInternAtom(connection, name, True);
        if (property == None) return {};
        return readCardinals(window, property);
    }

    // The property's 32-bit CARDINALs (at most 1024); empty when it has none.
    std::vector<long> readCardinals(Window window, Atom property) const
    {
        std::vector<long> values;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(connection, window, property, 0, 1024, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) == Success &&
            data)
        {
            if (type == XA_CARDINAL && format == 32)
            {
                const long* longs = reinterpret_cast<const long*>(data);
                values.assign(longs, longs + count);
            }
            XFree(data);
        }
        return values;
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
        if (right <= left || bottom <= top || !native.image || native.gone) return;
        record->backBuffer.flush();
        record->presented = true;
        // A transparent window without alpha on the server shows only what
        // was drawn.
        if (native.shaped) applyShape(native, record->backBuffer);
        // The transparent layers over the window lie on the back buffer for
        // the copy only.
        LaidOverlays laid(record->overlays, record->backBuffer, {left, top, right - left, bottom - top});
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

    // Only when requests were made since the last flush: Xlib's flush also
    // tries to read, a system call that an idle pass need not make.
    void flush() override
    {
        if (XNextRequest(connection) == flushedRequest) return;
        XFlush(connection);
        flushedRequest = XNextRequest(connection);
    }
    void connectionReadable() override { mayRead = true; }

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

    // A window just mapped may not be viewable yet, and another client may
    // hold the pointer or the keyboard for a moment: the grab is tried for a
    // while on the clock (each try is slow on a loaded machine), then again
    // from the event reading until it holds, the window goes or the input is
    // released, so that a pop-up refused at first still gets the keys.
    bool grabInput(WindowId window) override
    {
        if (natives.find(window) == natives.end() || !isShown(window)) return false;
        wantedGrab = window;
        const auto end = std::chrono::steady_clock::now() + kGrabPatience;
        for (;;)
        {
            if (tryGrab()) return true;
            if (!wantedGrab || std::chrono::steady_clock::now() >= end) return false;
            poll(nullptr, 0, 5);
        }
    }

    void releaseInput() override
    {
        wantedGrab = 0;
        if (!grabbed) return;
        XUngrabKeyboard(connection, CurrentTime);
        XUngrabPointer(connection, CurrentTime);
        XFlush(connection);
        grabbed = 0;
    }

    // One try at the grab still wanted; true once it holds.
    bool tryGrab()
    {
        auto found = natives.find(wantedGrab);
        if (found == natives.end())
        {
            wantedGrab = 0;
            return false;
        }
        const Window native = found->second.window;
        lastGrabTry = std::chrono::steady_clock::now();
        XSync(connection, False);
        if (XGrabPointer(connection, native, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                         GrabModeAsync, GrabModeAsync, None, None, CurrentTime) != GrabSuccess)
            return false;
        if (XGrabKeyboard(connection, native, False, GrabModeAsync, GrabModeAsync, CurrentTime) !=
            GrabSuccess)
        {
            XUngrabPointer(connection, CurrentTime);
            return false;
        }
        grabbed = wantedGrab;
        wantedGrab = 0;
        XFlush(connection);
        return true;
    }
    // Another try once the last is a retry period old.
    void retryGrab()
    {
        if (wantedGrab && std::chrono::steady_clock::now() - lastGrabTry >= kGrabRetry) tryGrab();
    }

    bool answerDrag(WindowId window, bool accept) override
    {
        auto found = natives.find(window);
        return found != natives.end() && xdnd.answer(connection, found->second.window, accept);
    }

    bool readDropData(WindowId window, const std::string& type, std::vector<uint8_t>& out) override
    {
        auto found = natives.find(window);
        return found != natives.end() && xdnd.read(connection, found->second.window, type, out);
    }

    DragOutcome runDrag(WindowId from, const DragOffer& offer, DragTracker& tracker, int32_t& result) override
    {
        result = 0;
        auto found = natives.find(from);
        if (found == natives.end()) return DragOutcome::kCancelled;
        // A press that is already over starts no drag: its release was read
        // with it and waits in our queue, so the server would send nothing
        // that ends the loop below.
        if (hasQueuedEvent(eventKindBit(DisplayEventKind::kButtonRelease),
                           [](const DisplayEvent&) { return true; }))
            return DragOutcome::kCancelled;
        XdndSource drag(connection, xdnd, found->second.window, offer);
        if (!drag.grab()) return DragOutcome::kCancelled;
        if (offer.image) drag.showImage(visual, colormap, *offer.image);
        DragOutcome outcome = DragOutcome::kCancelled;
        WindowId ours = 0;
        bool running = true;
        while (running)
        {
            XEvent xevent;
            XNextEvent(connection, &xevent);
            switch (xevent.type)
            {
            case MotionNotify:
            {
                const int rootX = xevent.xmotion.x_root, rootY = xevent.xmotion.y_root;
                drag.moveImage(rootX, rootY);
                Window under = drag.windowAt(rootX, rootY);
                auto mine = byWindow.find(under);
                if (mine != byWindow.end())
                {
                    drag.leaveForeign();
                    if (ours && ours != mine->second) tracker.left(ours);
                    ours = mine->second;
                    int x = 0, y = 0;
                    Window child = 0;
                    XTranslateCoordinates(connection, DefaultRootWindow(connection), under, rootX, rootY, &x,
                                          &y, &child);
                    tracker.moved(ours, x, y, modifiers(xevent.xmotion.state));
                }
                else
                {
                    if (ours) tracker.left(ours);
                    ours = 0;
                    drag.overForeign(drag.isAware(under) ? under : 0, rootX, rootY);
                }
                break;
            }
            case ButtonRelease:
                if (ours)
                {
                    if (tracker.canDrop())
                    {
                        int x = 0, y = 0;
                        Window child = 0;
                        XTranslateCoordinates(connection, DefaultRootWindow(connection), natives[ours].window,
                                              xevent.xbutton.x_root, xevent.xbutton.y_root, &x, &y, &child);
                        drag.release();
                        result = tracker.dropped(ours, x, y, modifiers(xevent.xbutton.state));
                        outcome = DragOutcome::kDropped;
                    }
                    else
                    {
                        tracker.left(ours);
                        outcome = DragOutcome::kRefused;
                    }
                }
                else
                    outcome = drag.dropForeign() ? DragOutcome::kDropped : DragOutcome::kRefused;
                running = false;
                break;
            case KeyPress:
                if (XLookupKeysym(&xevent.xkey, 0) == XK_Escape)
                {
                    if (ours) tracker.left(ours);
                    drag.leaveForeign();
                    outcome = DragOutcome::kCancelled;
                    running = false;
                }
                break;
            case ClientMessage:
            case SelectionRequest:
            case SelectionClear:
            case PropertyNotify:
                if (!clipboard->handle(xevent)) drag.handle(xevent);
                break;
            case Expose:
            {
                auto mine = byWindow.find(xevent.xany.window);
                if (mine != byWindow.end())
                    invalidate(mine->second, {xevent.xexpose.x, xevent.xexpose.y, xevent.xexpose.width,
                                              xevent.xexpose.height});
                break;
            }
            default:
                break;
            }
        }
        return outcome;
    }

    void finishDrop(WindowId window, bool accepted) override
    {
        auto found = natives.find(window);
        if (found != natives.end()) xdnd.finish(connection, found->second.window, accepted);
    }

    bool hasKeyboardFocus() const override
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(connection, &focus, &revert);
        return byWindow.count(focus) != 0;
    }

    bool isKeyDown(uint32_t keycode) const override
    {
        char keys[32] = {};
        XQueryKeymap(connection, keys);
        return keycode < 256 && (keys[keycode / 8] & (1 << (keycode % 8))) != 0;
    }

    bool isAnyKeyDown() const override
    {
        char keys[32] = {};
        XQueryKeymap(connection, keys);
        for (char byte : keys)
            if (byte) return true;
        return false;
    }

    // "Net/DoubleClickTime" of the XSETTINGS owner of the default screen.
    int32_t getDoubleClickTime() const override
    {
        const int32_t time = readDesktopInteger("Net/DoubleClickTime");
        return time > 0 && time < 10000 ? time : 0;
    }

    // "Net/DndDragThreshold", the same way; more than 1000 pixels is no
    // threshold anyone meant.
    int32_t getDragThreshold() const override
    {
        const int32_t pixels = readDesktopInteger("Net/DndDragThreshold");
        return pixels > 0 && pixels <= 1000 ? pixels : 0;
    }

    // An integer the desktop publishes through XSETTINGS; 0 when none.
    int32_t readDesktopInteger(const char* name) const
    {
        const std::string selection = "_XSETTINGS_S" + std::to_string(DefaultScreen(connection));
        const Window owner =
            XGetSelectionOwner(connection, XInternAtom(connection, selection.c_str(), False));
        if (!owner) return 0;
        const Atom property = XInternAtom(connection, "_XSETTINGS_SETTINGS", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* bytes = nullptr;
        XSettings settings;
        // At most 64 KiB of another program's settings.
        if (XGetWindowProperty(connection, owner, property, 0, 16384, False, property, &type, &format, &count,
                               &after, &bytes) == Success &&
            bytes && format == 8)
            readXSettings(bytes, count, settings);
        if (bytes) XFree(bytes);
        auto found = settings.integers.find(name);
        return found != settings.integers.end() ? found->second : 0;
    }

    // The pointer on the root window and the server's button and modifier
    // state now.
    bool pointerState(int& rootX, int& rootY, unsigned& state) const
    {
        Window root = 0, child = 0;
        int windowX = 0, windowY = 0;
        return XQueryPointer(connection, DefaultRootWindow(connection), &root, &child, &rootX, &rootY,
                             &windowX, &windowY, &state);
    }

    bool queryPointer(int32_t& x, int32_t& y, uint32_t& buttons) const override
    {
        int rootX = 0, rootY = 0;
        unsigned state = 0;
        if (!pointerState(rootX, rootY, state)) return false;
        x = rootX;
        y = rootY;
        buttons = heldButtons(state);
        return true;
    }

    uint64_t getRequestCount() const override { return XNextRequest(connection) - 1; }

    static uint32_t heldButtons(unsigned state)
    {
        return (state & Button1Mask ? 1u : 0u) | (state & Button2Mask ? 2u : 0u) |
               (state & Button3Mask ? 4u : 0u);
    }

    // The popup slider's pointer: moved on the root, hidden with XFixes
    // (which counts hides per client, as the base class does).
    bool beginSystemMove(WindowId window, int32_t x, int32_t y, int32_t button) override
    {
        auto found = natives.find(window);
        if (found == natives.end() || !managerSupports("_NET_WM_MOVERESIZE")) return false;
        // The manager takes the pointer only once this client let it go.
        XUngrabPointer(connection, CurrentTime);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = found->second.window;
        event.xclient.message_type = XInternAtom(connection, "_NET_WM_MOVERESIZE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = x;
        event.xclient.data.l[1] = y;
        event.xclient.data.l[2] = 8; // _NET_WM_MOVERESIZE_MOVE
        event.xclient.data.l[3] = button;
        event.xclient.data.l[4] = 1; // a normal application
        XSendEvent(connection, DefaultRootWindow(connection), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(connection);
        return true;
    }
    // Whether the running window manager lists the atom in _NET_SUPPORTED.
    bool managerSupports(const char* name)
    {
        const Atom wanted = XInternAtom(connection, name, False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(connection, DefaultRootWindow(connection),
                               XInternAtom(connection, "_NET_SUPPORTED", False), 0, 4096, False, XA_ATOM, &type,
                               &format, &count, &after, &data) != Success)
            return false;
        bool found = false;
        if (data && type == XA_ATOM && format == 32)
        {
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count && !found; ++i)
                found = atoms[i] == wanted;
        }
        if (data) XFree(data);
        return found;
    }

    bool warpPointer(int32_t x, int32_t y) override
    {
        XWarpPointer(connection, None, DefaultRootWindow(connection), 0, 0, 0, 0, x, y);
        XFlush(connection);
        return true;
    }
    void hidePointer() override
    {
        Display::hidePointer();
        XFixesHideCursor(connection, DefaultRootWindow(connection));
        XFlush(connection);
    }
    void showPointer() override
    {
        if (!isPointerHidden()) return;
        Display::showPointer();
        XFixesShowCursor(connection, DefaultRootWindow(connection));
        XFlush(connection);
    }

    uint32_t keysymAtLevel0(uint32_t keycode) const override
    {
        // The layout as the server has it now (a setxkbmap since start-up
        // included), in the group the keyboard is in.
        XkbStateRec state{};
        if (XkbGetState(connection, XkbUseCoreKbd, &state) != Success) return 0;
        XkbDescPtr layout = XkbGetMap(connection, XkbAllClientInfoMask, XkbUseCoreKbd);
        if (!layout) return 0;
        uint32_t keysym = 0;
        if (keycode >= layout->min_key_code && keycode <= layout->max_key_code)
        {
            const int groups = XkbKeyNumGroups(layout, keycode);
            if (groups > 0)
            {
                const int group = state.group < groups ? state.group : 0;
                if (XkbKeyGroupWidth(layout, keycode, group) > 0)
                    keysym = uint32_t(XkbKeySymEntry(layout, keycode, 0, group));
            }
        }
        XkbFreeKeyboard(layout, 0, True);
        return keysym;
    }

    bool queryModifiers(uint32_t& held) const override
    {
        int rootX = 0, rootY = 0;
        unsigned state = 0;
        if (!pointerState(rootX, rootY, state)) return false;
        held = modifiers(state);
        return true;
    }

    bool setClipboardText(const std::string& utf8) override { return clipboard->set(utf8); }
    bool setClipboardFiles(const std::vector<std::string>& paths) override
    {
        return clipboard->set(clipboardFileOffers(paths));
    }
    bool getClipboardText(std::string& out, int32_t timeoutMillis) override
    {
        return clipboard->get(out, timeoutMillis);
    }
    bool clearClipboard() override { return clipboard->clear(); }
    bool clipboardOffers(const std::string& type, int32_t timeoutMillis) override
    {
        return clipboard->offers(type, timeoutMillis);
    }

    bool hasForeignWindow(uint64_t host) const override
    {
        if (!host) return false;
        X11ErrorTrap trap(connection);
        XWindowAttributes attributes;
        return XGetWindowAttributes(connection, Window(host), &attributes) && !trap.failed();
    }

    bool getForeignOrigin(uint64_t host, int32_t& x, int32_t& y) const override
    {
        if (!host) return false;
        X11ErrorTrap trap(connection);
        int rootX = 0, rootY = 0;
        Window child = 0;
        if (!XTranslateCoordinates(connection, Window(host), DefaultRootWindow(connection), 0, 0, &rootX,
                                   &rootY, &child) ||
            trap.failed())
            return false;
        x = rootX;
        y = rootY;
        return true;
    }

    // Every window of a host is drawn into it by the server.
    bool isCompositingHost(uint64_t host) const override { return hasForeignWindow(host); }

    uint64_t getNativeWindow(WindowId window) const override
    {
        auto found = natives.find(window);
        return found == natives.end() ? 0 : found->second.window;
    }

    // ----- Embed hosts: a child window of ours another client builds in.
    uint64_t createEmbedHost(WindowId window, const PixelRect& frame) override
    {
        auto found = natives.find(window);
        if (found == natives.end() || !found->second.window) return 0;
        // A child of our own window: nothing of another client is touched.
        const Window host =
            XCreateSimpleWindow(connection, found->second.window, frame.x, frame.y, unsigned(std::max(1, frame.width)),
                                unsigned(std::max(1, frame.height)), 0, 0, BlackPixel(connection, DefaultScreen(connection)));
        if (!host) return 0;
        // Substructure: the client's window made, mapped or reparented in it.
        XSelectInput(connection, host, SubstructureNotifyMask);
        XMapWindow(connection, host);
        XFlush(connection);
        embedHosts[host] = EmbedHost{window, frame, 0};
        return host;
    }

    void placeEmbedHost(uint64_t host, const PixelRect& frame) override
    {
        auto found = embedHosts.find(Window(host));
        if (found == embedHosts.end()) return;
        found->second.frame = frame;
        X11ErrorTrap trap(connection);
        XMoveResizeWindow(connection, Window(host), frame.x, frame.y, unsigned(std::max(1, frame.width)),
                          unsigned(std::max(1, frame.height)));
        if (Window client = found->second.client)
            XMoveResizeWindow(connection, client, 0, 0, unsigned(std::max(1, frame.width)),
                              unsigned(std::max(1, frame.height)));
        XFlush(connection);
    }

    void destroyEmbedHost(uint64_t host) override
    {
        auto found = embedHosts.find(Window(host));
        if (found == embedHosts.end()) return;
        embedHosts.erase(found);
        X11ErrorTrap trap(connection);
        XUnmapWindow(connection, Window(host));
        XDestroyWindow(connection, Window(host));
        XFlush(connection);
    }

    uint64_t getEmbeddedClient(uint64_t host) const override
    {
        auto found = embedHosts.find(Window(host));
        return found == embedHosts.end() ? 0 : found->second.client;
    }

    PixelRect getEmbedHostFrame(uint64_t host) const override
    {
        auto found = embedHosts.find(Window(host));
        return found == embedHosts.end() ? PixelRect() : found->second.frame;
    }

protected:
    bool createNative(WindowId window, WindowRecord& record) override
    {
        if (!visual) return false;
        if (record.options.foreignParent) return createInHost(window, record);
        Native& native = natives[window];
        native.visual = visual;
        native.depth = 24;
        if (record.options.transparent)
        {
            if (argbVisual && compositorRuns())
            {
                native.visual = argbVisual;
                native.depth = 32;
            }
            else
                native.shaped = shape;
        }
        XSetWindowAttributes attributes{};
        attributes.colormap = native.depth == 32 ? argbColormap : colormap;
        attributes.background_pixmap = None; // the back buffer paints every pixel
        attributes.border_pixel = 0;
        // Crossings too: where the pointer went off a window is known without
        // asking the server.
        attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                                PointerMotionMask | EnterWindowMask | LeaveWindowMask | KeyPressMask |
                                KeyReleaseMask | FocusChangeMask | PropertyChangeMask;
        attributes.override_redirect = record.options.popup ? True : False;
        int screen = DefaultScreen(connection);
        native.window = XCreateWindow(
            connection, RootWindow(connection, screen), record.frame.x, record.frame.y,
            unsigned(record.frame.width), unsigned(record.frame.height), 0, native.depth, InputOutput,
            native.visual, CWColormap | CWBackPixmap | CWBorderPixel | CWEventMask | CWOverrideRedirect,
            &attributes);
        if (!native.window)
        {
            natives.erase(window);
            return false;
        }
        XStoreName(connection, native.window, record.title.c_str());
        XSetWMProtocols(connection, native.window, &deleteAtom, 1);
        // WM_CLASS: the program's file name and the product, for window
        // managers and task bars that group by them.
        XClassHint classHint{};
        std::string instanceName = program_invocation_short_name ? program_invocation_short_name : "quivra";
        std::string className = "Quivra";
        classHint.res_name = instanceName.data();
        classHint.res_class = className.data();
        XSetClassHint(connection, native.window, &classHint);
        // Ask the window manager to keep the requested place.
        XSizeHints hints{};
        // Static gravity: the position we ask for is the content's, wherever
        // the manager's frame goes.
        hints.flags = USPosition | USSize | PWinGravity;
        hints.win_gravity = StaticGravity;
        hints.x = record.frame.x;
        hints.y = record.frame.y;
        hints.width = record.frame.width;
        hints.height = record.frame.height;
        XSetWMNormalHints(connection, native.window, &hints);
        if (record.options.popup) markPopup(native.window, record.options.transientFor);
        native.gc = XCreateGC(connection, native.window, 0, nullptr);
        createInputContext(native);
        if (cursor) XDefineCursor(connection, native.window, cursor);
        xdnd.advertise(connection, native.window);
        byWindow[native.window] = window;
        return attachImage(native, record);
    }

    void destroyNative(WindowId window, WindowRecord& record) override
    {
        if (wantedGrab == window) wantedGrab = 0;
        auto found = natives.find(window);
        if (found == natives.end()) return;
        record.backBuffer.release(); // it may lie in the shared segment
        byWindow.erase(found->second.window);
        const Window host = found->second.host;
        releaseNative(found->second);
        natives.erase(found);
        if (host) forgetHost(host);
        XFlush(connection);
    }

    void showNative(WindowId window, WindowRecord& record, bool show) override
    {
        // A grab still wanted goes with the window: shown again, it is not asked for.
        if (!show && wantedGrab == window) wantedGrab = 0;
        auto found = natives.find(window);
        if (found == natives.end()) return;
        if (show)
        {
            if (std::exchange(record.drawnHidden, false)) mapWithPicture(found->second, record);
            XMapWindow(connection, found->second.window);
        }
        else if (found->second.host)
            XUnmapWindow(connection, found->second.window);
        else
            // A top-level window is withdrawn (the unmap and the notice to
            // the root the manager listens to): a manager that has yet to
            // map it for an earlier show would put it on the screen after
            // a bare unmap, which finds nothing to unmap.
            XWithdrawWindow(connection, found->second.window, DefaultScreen(connection));
        XFlush(connection);
    }

    void moveNative(WindowId window, WindowRecord& record) override
    {
        auto found = natives.find(window);
        if (found == natives.end() || !found->second.window) return;
        int32_t x = record.frame.x, y = record.frame.y;
        if (const Window host = found->second.host)
        {
            // The server places a child in its parent's coordinates.
            int32_t hostX = 0, hostY = 0;
            if (!getForeignOrigin(host, hostX, hostY)) return;
            x -= hostX;
            y -= hostY;
        }
        // A fixed size held by the manager would keep the old one.
        if (!found->second.host && !record.hints.resizable && record.hints.kind != WindowHints::Kind::kPopup)
            setSizeHints(found->second.window, record, record.frame);
        XMoveResizeWindow(connection, found->second.window, x, y, unsigned(record.frame.width),
                          unsigned(record.frame.height));
        XFlush(connection);
    }

    void titleNative(WindowId window, WindowRecord& record) override
    {
        auto found = natives.find(window);
        if (found == natives.end()) return;
        const auto* bytes = reinterpret_cast<const unsigned char*>(record.title.data());
        XChangeProperty(connection, found->second.window, XInternAtom(connection, "_NET_WM_NAME", False),
                        XInternAtom(connection, "UTF8_STRING", False), 8, PropModeReplace, bytes,
                        int(record.title.size()));
        XStoreName(connection, found->second.window, record.title.c_str());
        XFlush(connection);
    }

    // WM_NORMAL_HINTS for the window at `frame`: a window the user may not
    // resize is held at that size, so the hints follow every size the
    // program gives it (a manager keeps a window inside them).
    void setSizeHints(Window native, const WindowRecord& record, const PixelRect& frame)
    {
        const WindowHints& hints = record.hints;
        XSizeHints size{};
        size.flags = USPosition | USSize | PMinSize | PMaxSize | PWinGravity;
        size.win_gravity = StaticGravity;
        size.x = frame.x;
        size.y = frame.y;
        size.width = frame.width;
        size.height = frame.height;
        if (hints.resizable)
        {
            size.min_width = hints.minWidth;
            size.min_height = hints.minHeight;
            size.max_width = hints.maxWidth > 0 ? hints.maxWidth : 32767;
            size.max_height = hints.maxHeight > 0 ? hints.maxHeight : 32767;
        }
        else
        {
            size.min_width = size.max_width = frame.width;
            size.min_height = size.max_height = frame.height;
        }
        XSetWMNormalHints(connection, native, &size);
    }

    // The kind, decoration, limits and opacity as EWMH, ICCCM and Motif hints.
    void hintsNative(WindowId window, WindowRecord& record) override
    {
        auto found = natives.find(window);
        if (found == natives.end()) return;
        const Window native = found->second.window;
        const WindowHints& hints = record.hints;
        if (hints.kind == WindowHints::Kind::kPopup) return; // override-redirect: the manager never sees it
        const char* typeName = hints.kind == WindowHints::Kind::kDialog    ? "_NET_WM_WINDOW_TYPE_DIALOG"
                               : hints.kind == WindowHints::Kind::kUtility ? "_NET_WM_WINDOW_TYPE_UTILITY"
                               : hints.kind == WindowHints::Kind::kSplash  ? "_NET_WM_WINDOW_TYPE_SPLASH"
                                                                           : "_NET_WM_WINDOW_TYPE_NORMAL";
        Atom type = XInternAtom(connection, typeName, False);
        XChangeProperty(connection, native, XInternAtom(connection, "_NET_WM_WINDOW_TYPE", False), XA_ATOM,
                        32, PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
        Atom wmState = XInternAtom(connection, "_NET_WM_STATE", False);
        if (hints.modal)
        {
            Atom modal = XInternAtom(connection, "_NET_WM_STATE_MODAL", False);
            XChangeProperty(connection, native, wmState, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&modal), 1);
        }
        if (auto owner = natives.find(hints.transientFor); owner != natives.end())
            XSetTransientForHint(connection, native, owner->second.window);
        // Motif hints: functions and decorations.
        enum : long
        {
            kFunctions = 1,
            kDecorations = 2,
            kFuncResize = 2,
            kFuncMove = 4,
            kFuncMinimize = 8,
            kFuncMaximize = 16,
            kFuncClose = 32,
            kDecorBorder = 2,
            kDecorResize = 4,
            kDecorTitle = 8,
            kDecorMenu = 16,
            kDecorMinimize = 32,
            kDecorMaximize = 64,
        };
        long motif[5] = {kFunctions | kDecorations, kFuncMove, 0, 0, 0};
        if (hints.resizable) motif[1] |= kFuncResize;
        if (hints.collapseBox) motif[1] |= kFuncMinimize;
        if (hints.zoomBox) motif[1] |= kFuncMaximize;
        if (hints.closeBox) motif[1] |= kFuncClose;
        if (hints.titleBar)
        {
            motif[2] = kDecorBorder | kDecorTitle | kDecorMenu;
            if (hints.resizable) motif[2] |= kDecorResize;
            if (hints.collapseBox) motif[2] |= kDecorMinimize;
            if (hints.zoomBox) motif[2] |= kDecorMaximize;
        }
        Atom motifAtom = XInternAtom(connection, "_MOTIF_WM_HINTS", False);
        XChangeProperty(connection, native, motifAtom, motifAtom, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(motif), 5);
        setSizeHints(native, record, record.frame);
        Atom opacity = XInternAtom(connection, "_NET_WM_WINDOW_OPACITY", False);
        if (hints.opacity >= 1.0)
            XDeleteProperty(connection, native, opacity);
        else
        {
            unsigned long value = static_cast<unsigned long>(std::max(0.0, hints.opacity) * 0xFFFFFFFFu);
            XChangeProperty(connection, native, opacity, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&value), 1);
        }
        XFlush(connection);
    }

    // The state is not set here: it is read back from WM_STATE when the
    // manager did it (without a manager nothing iconifies).
    void iconifyNative(WindowId window, WindowRecord&, bool iconify) override
    {
        auto found = natives.find(window);
        if (found == natives.end()) return;
        if (iconify)
            XIconifyWindow(connection, found->second.window, DefaultScreen(connection));
        else
            XMapWindow(connection, found->second.window);
        XFlush(connection);
    }

    // Asks the window manager through _NET_WM_STATE; the state is read back
    // from the property when the manager answers.
    void maximizeNative(WindowId window, WindowRecord&, bool maximize) override
    {
        auto found = natives.find(window);
        if (found == natives.end()) return;
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = found->second.window;
        message.xclient.message_type = XInternAtom(connection, "_NET_WM_STATE", False);
        message.xclient.format = 32;
        message.xclient.data.l[0] = maximize ? 1 : 0;
        message.xclient.data.l[1] = long(XInternAtom(connection, "_NET_WM_STATE_MAXIMIZED_VERT", False));
        message.xclient.data.l[2] = long(XInternAtom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
        message.xclient.data.l[3] = 1;
        XSendEvent(connection, DefaultRootWindow(connection), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &message);
        XFlush(connection);
    }

    // _NET_WM_STATE_DEMANDS_ATTENTION through the window manager, and the
    // bell with the request.
    void requestAttention(WindowId window, bool demand) override
    {
        Display::requestAttention(window, demand);
        auto found = natives.find(window);
        if (found == natives.end()) return;
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = found->second.window;
        message.xclient.message_type = XInternAtom(connection, "_NET_WM_STATE", False);
        message.xclient.format = 32;
        message.xclient.data.l[0] = demand ? 1 : 0;
        message.xclient.data.l[1] = long(XInternAtom(connection, "_NET_WM_STATE_DEMANDS_ATTENTION", False));
        message.xclient.data.l[3] = 1;
        XSendEvent(connection, DefaultRootWindow(connection), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &message);
        if (demand) XBell(connection, 0);
        XFlush(connection);
    }

    void activateNative(WindowId window, WindowRecord&) override
    {
        auto found = natives.find(window);
        if (found == natives.end()) return;
        // Without a window manager that activates windows nobody hands out
        // the keyboard focus: the window takes it, once the server maps it
        // (a window that is not viewable cannot have the focus).
        if (!managerSupports("_NET_ACTIVE_WINDOW"))
        {
            XSync(connection, False);
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(connection, found->second.window, &attributes) &&
                attributes.map_state == IsViewable)
                XSetInputFocus(connection, found->second.window, RevertToParent, CurrentTime);
            XFlush(connection);
            return;
        }
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = found->second.window;
        message.xclient.message_type = atoms[kNetActiveWindow];
        message.xclient.format = 32;
        message.xclient.data.l[0] = 1; // a request from an application
        message.xclient.data.l[1] = long(lastUserTime ? lastUserTime : CurrentTime);
        XSendEvent(connection, DefaultRootWindow(connection), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &message);
        XFlush(connection);
    }

    PixelRect getFrameExtents(WindowId window) const override
    {
        auto found = natives.find(window);
        if (found == natives.end()) return PixelRect();
        const std::vector<long> values = readCardinals(found->second.window, atoms[kNetFrameExtents]);
        if (values.size() < 4) return PixelRect();
        return {int32_t(values[0]), int32_t(values[2]), int32_t(values[1]), int32_t(values[3])};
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
        flush();
        if (XEventsQueued(connection, QueuedAlready) > 0) return true;
        pollfd descriptor{ConnectionNumber(connection), POLLIN, 0};
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline =
            Clock::now() + std::chrono::microseconds(std::max<int64_t>(timeoutMicros, 0));
        for (;;)
        {
            int timeoutMs = -1;
            if (timeoutMicros >= 0)
            {
                const int64_t left =
                    std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
                // Rounded up: a wait of half a millisecond must not become none.
                timeoutMs = int((std::max<int64_t>(left, 0) + 999) / 1000);
            }
            // A grab still wanted is tried again meanwhile.
            if (wantedGrab) timeoutMs = timeoutMs < 0 ? kGrabRetryMs : std::min(timeoutMs, kGrabRetryMs);
            const bool ready = poll(&descriptor, 1, timeoutMs) > 0;
            if (ready) mayRead = true;
            if (ready || !wantedGrab) return ready;
            retryGrab();
            // The try's round trip may have read events.
            if (XEventsQueued(connection, QueuedAlready) > 0) return true;
            if (timeoutMicros >= 0 && Clock::now() >= deadline) return false;
        }
    }

    // What Xlib holds already, and what the connection holds when a wait saw
    // it readable: reading it otherwise finds nothing, one failed system call
    // a look.
    bool eventWaiting()
    {
        if (XEventsQueued(connection, QueuedAlready) > 0) return true;
        if (!mayRead) return false;
        mayRead = false;
        return XEventsQueued(connection, QueuedAfterReading) > 0;
    }

    void readEvents() override
    {
        retryGrab();
        while (eventWaiting())
        {
            XEvent xevent;
            XNextEvent(connection, &xevent);
            // The input method takes the keys of dead keys and compose
            // sequences; what it composes comes back as one key press.
            // The method may rewrite the key it takes (its keycode becomes 0):
            // the key is read first.
            const bool realKey = xevent.type == KeyPress && xevent.xkey.keycode != 0;
            const uint32_t pressedKeycode = realKey ? xevent.xkey.keycode : 0;
            const uint32_t pressedKeysym = realKey ? uint32_t(XLookupKeysym(&xevent.xkey, 0)) : 0;
            if (XFilterEvent(&xevent, None))
            {
                // What it composes comes without a key of its own: it takes
                // the place of the last key the method took.
                if (realKey)
                {
                    composingKeycode = pressedKeycode;
                    composingKeysym = pressedKeysym;
                }
                continue;
            }
            if (clipboard->handle(xevent)) continue;
            if (randr && xevent.type == randrEvent + RRScreenChangeNotify)
            {
                XRRUpdateConfiguration(&xevent);
                DisplayEvent changed;
                changed.kind = DisplayEventKind::kScreensChanged;
                queue.push_back(changed);
                continue;
            }
            if (handleHostEvent(xevent)) continue;
            if (handleEmbedEvent(xevent)) continue;
            auto found = byWindow.find(xevent.xany.window);
            if (found == byWindow.end())
            {
                // The release of a press whose window went before it was
                // read: no window hears it, but the press is over.
                if (xevent.type == ButtonRelease && xevent.xbutton.button >= 1 && xevent.xbutton.button <= 3)
                {
                    DisplayEvent released;
                    released.kind = DisplayEventKind::kButtonRelease;
                    released.button = int32_t(xevent.xbutton.button);
                    released.modifiers = modifiers(xevent.xbutton.state);
                    pointerSeen(xevent.xbutton.x_root, xevent.xbutton.y_root,
                                heldButtons(xevent.xbutton.state) & ~(1u << (xevent.xbutton.button - 1)),
                                released.modifiers);
                    queue.push_back(released);
                }
                continue;
            }
            WindowId window = found->second;
            DisplayEvent event;
            event.window = window;
            switch (xevent.type)
            {
            case MapNotify:
                // Mapped with its picture: what the server paints from now on
                // comes from the back buffer again (a stale picture would
                // show on every exposure and resize).
                if (Native* native = nativeOf(window);
                    native && native->mapPicture && xevent.xmap.window == native->window)
                {
                    native->mapPicture = false;
                    XSetWindowBackgroundPixmap(connection, native->window, None);
                }
                break;
            case DestroyNotify:
                // A window of ours inside a host goes with the host. One of
                // our own windows that another client destroyed is at its end:
                // the window hears a close request, as from the window
                // manager, so that what it shows is closed (or asked about)
                // instead of left behind a window that is no longer there.
                if (Native* native = nativeOf(window);
                    native && xevent.xdestroywindow.window == native->window)
                {
                    native->gone = true;
                    if (!native->host)
                    {
                        event.kind = DisplayEventKind::kCloseRequest;
                        queue.push_back(event);
                    }
                }
                break;
            case Expose:
            {
                // The back buffer holds what the window shows: exposure only
                // copies it out again. Before its first copy it is drawn.
                const PixelRect exposed{xevent.xexpose.x, xevent.xexpose.y, xevent.xexpose.width,
                                        xevent.xexpose.height};
                WindowRecord* record = find(window);
                if (record && record->presented)
                    present(window, exposed);
                else
                    invalidate(window, exposed);
                break;
            }
            case ConfigureNotify:
            {
                PixelRect now{xevent.xconfigure.x, xevent.xconfigure.y, xevent.xconfigure.width,
                              xevent.xconfigure.height};
                // A real configure of a framed window is relative to the
                // manager's frame; a synthetic one is in root coordinates.
                if (!xevent.xconfigure.send_event)
                {
                    Window child = 0;
                    XTranslateCoordinates(connection, xevent.xconfigure.window, DefaultRootWindow(connection),
                                          0, 0, &now.x, &now.y, &child);
                }
                if (now != getFrame(window)) configured(window, now);
                break;
            }
            case PropertyNotify:
                if (xevent.xproperty.atom == atoms[kWmState] || xevent.xproperty.atom == atoms[kNetWmState])
                    readState(window, xevent.xproperty.window);
                break;
            case FocusIn:
            case FocusOut:
            {
                // Our own grabs (pop-up menus) move no activation.
                if (xevent.xfocus.mode == NotifyGrab || xevent.xfocus.mode == NotifyUngrab) break;
                if (xevent.xfocus.detail == NotifyPointer || xevent.xfocus.detail == NotifyInferior) break;
                if (auto ic = natives.find(window); ic != natives.end() && ic->second.inputContext)
                    (xevent.type == FocusIn ? XSetICFocus : XUnsetICFocus)(ic->second.inputContext);
                event.kind =
                    xevent.type == FocusIn ? DisplayEventKind::kFocusIn : DisplayEventKind::kFocusOut;
                if (xevent.type == FocusOut && focusStaysWithUs())
                    event.state = DisplayEvent::kFocusStaysInApplication;
                queue.push_back(event);
                break;
            }
            case ClientMessage:
                if (xdnd.isMessage(xevent.xclient.message_type))
                {
                    if (xdnd.receive(connection, xevent.xclient, event)) queue.push_back(event);
                }
                else if (Atom(xevent.xclient.data.l[0]) == deleteAtom)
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
                event.time = uint32_t(xevent.xbutton.time);
                lastUserTime = xevent.xbutton.time;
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
                    // The state is the one before this press or release.
                    const uint32_t bit = button >= 1 && button <= 3 ? 1u << (button - 1) : 0u;
                    const uint32_t held = heldButtons(xevent.xbutton.state);
                    pointerSeen(xevent.xbutton.x_root, xevent.xbutton.y_root,
                                xevent.type == ButtonPress ? held | bit : held & ~bit,
                                modifiers(xevent.xbutton.state));
                }
                queue.push_back(event);
                break;
            }
            case MotionNotify:
                event.kind = DisplayEventKind::kMotion;
                event.x = xevent.xmotion.x;
                event.y = xevent.xmotion.y;
                event.modifiers = modifiers(xevent.xmotion.state);
                pointerSeen(xevent.xmotion.x_root, xevent.xmotion.y_root, heldButtons(xevent.xmotion.state));
                queue.push_back(event);
                break;
            case EnterNotify:
            case LeaveNotify:
                pointerSeen(xevent.xcrossing.x_root, xevent.xcrossing.y_root,
                            heldButtons(xevent.xcrossing.state));
                break;
            case KeyPress:
            case KeyRelease:
                event.kind =
                    xevent.type == KeyPress ? DisplayEventKind::kKeyPress : DisplayEventKind::kKeyRelease;
                event.x = xevent.xkey.x;
                event.y = xevent.xkey.y;
                event.modifiers = modifiers(xevent.xkey.state);
                event.keysym = uint32_t(XLookupKeysym(&xevent.xkey, 0));
                event.typedKeysym = typedKeysym(xevent.xkey);
                event.keycode = xevent.xkey.keycode;
                lastUserTime = xevent.xkey.time;
                if (xevent.type == KeyPress && xevent.xkey.keycode == 0)
                {
                    std::vector<std::string> composed = composedText(window, xevent.xkey);
                    event.keycode = composingKeycode;
                    event.keysym = composingKeysym;
                    if (!composed.empty())
                    {
                        // Each character the method committed is a key of its own.
                        for (std::string& character : composed)
                        {
                            event.text = std::move(character);
                            queue.push_back(event);
                        }
                        break;
                    }
                }
                queue.push_back(event);
                break;
            default:
                break;
            }
        }
    }

private:
    enum
    {
        kWmState,
        kNetWmState,
        kNetMaximizedVert,
        kNetMaximizedHorz,
        kNetHidden,
        kNetFrameExtents,
        kNetActiveWindow,
        kAtomCount,
    };

    struct Native
    {
        Window window = 0;
        XIC inputContext = nullptr;
        GC gc = nullptr;
        XImage* image = nullptr;
        bool shared = false;
        XShmSegmentInfo segment{};
        Visual* visual = nullptr;
        int depth = 24;
        bool shaped = false; // transparent without alpha on the server
        Window host = 0;     // the foreign window it lives in
        bool gone = false;   // destroyed by the server (its host or another client)
        bool mapPicture = false; // its background is the picture it mapped with
    };

    // The window's background until it is mapped is its back buffer: the
    // server paints it as the window appears, before any client can look.
    void mapWithPicture(Native& native, WindowRecord& record)
    {
        if (native.host || native.shaped || native.gone || !native.image) return;
        const unsigned width = unsigned(record.backBuffer.getWidth());
        const unsigned height = unsigned(record.backBuffer.getHeight());
        if (width == 0 || height == 0) return;
        record.backBuffer.flush();
        const Pixmap picture =
            XCreatePixmap(connection, native.window, width, height, unsigned(native.depth));
        if (!picture) return;
        if (native.shared)
        {
            XShmPutImage(connection, picture, native.gc, native.image, 0, 0, 0, 0, width, height, False);
            // The segment is the back buffer, which the next drawing changes.
            XSync(connection, False);
        }
        else
            XPutImage(connection, picture, native.gc, native.image, 0, 0, 0, 0, width, height);
        XSetWindowBackgroundPixmap(connection, native.window, picture);
        // The window keeps what it needs of it.
        XFreePixmap(connection, picture);
        native.mapPicture = true;
    }

    // The first window another client makes, maps or reparents into an
    // embed host is its client: kept at (0, 0) and watched for the input
    // focus (X reports no clicks on another client's window).
    void adoptEmbedClient(Window host, Window client)
    {
        auto found = embedHosts.find(host);
        if (found == embedHosts.end() || found->second.client || client == host) return;
        found->second.client = client;
        // Inside event reading no trap may synchronise: errors about the
        // client's window (it may go at any moment) are dropped instead.
        tolerateX11Resource(client);
        XSelectInput(connection, client, FocusChangeMask | StructureNotifyMask);
        XMoveWindow(connection, client, 0, 0);
        XFlush(connection);
    }

    bool handleEmbedEvent(const XEvent& xevent)
    {
        if (embedHosts.empty()) return false;
        switch (xevent.type)
        {
        case CreateNotify:
            if (!embedHosts.count(xevent.xcreatewindow.parent)) return false;
            adoptEmbedClient(xevent.xcreatewindow.parent, xevent.xcreatewindow.window);
            return true;
        case ReparentNotify:
            if (!embedHosts.count(xevent.xreparent.parent)) return false;
            adoptEmbedClient(xevent.xreparent.parent, xevent.xreparent.window);
            return true;
        case MapNotify:
            if (!embedHosts.count(xevent.xmap.event)) return false;
            adoptEmbedClient(xevent.xmap.event, xevent.xmap.window);
            return true;
        case DestroyNotify:
        case UnmapNotify:
        case ConfigureNotify:
        case GravityNotify:
        case CirculateNotify:
        {
            const Window window = xevent.xany.window;
            for (auto& [host, record] : embedHosts)
                if (window == host || window == record.client)
                {
                    if (xevent.type == DestroyNotify && xevent.xdestroywindow.window == record.client)
                    {
                        forgetX11Resource(record.client);
                        record.client = 0;
                    }
                    return true;
                }
            return false;
        }
        case FocusIn:
            for (auto& [host, record] : embedHosts)
                if (record.client && xevent.xfocus.window == record.client)
                {
                    if (xevent.xfocus.mode == NotifyGrab || xevent.xfocus.mode == NotifyUngrab) return true;
                    DisplayEvent event;
                    event.kind = DisplayEventKind::kEmbeddedFocus;
                    event.window = record.window;
                    event.embedHost = host;
                    queue.push_back(event);
                    return true;
                }
            return false;
        case FocusOut:
            for (auto& [host, record] : embedHosts)
                if (record.client && xevent.xfocus.window == record.client) return true;
            return false;
        default:
            return false;
        }
    }

    Native* nativeOf(WindowId window)
    {
        auto found = natives.find(window);
        return found == natives.end() ? nullptr : &found->second;
    }

    // A compositing manager owns the screen's _NET_WM_CM_S<n> selection.
    bool compositorRuns() const
    {
        const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(connection));
        return XGetSelectionOwner(connection, XInternAtom(connection, name.c_str(), False)) != None;
    }

    // A window of ours inside a foreign host: a child of the host, in its
    // coordinates; the host is watched (structure events of our own
    // selection, which leave the host's other clients alone).
    bool createInHost(WindowId window, WindowRecord& record)
    {
        const Window host = Window(record.options.foreignParent);
        int32_t hostX = 0, hostY = 0;
        if (!getForeignOrigin(host, hostX, hostY)) return false;
        Native& native = natives[window];
        native.visual = visual;
        native.depth = 24;
        native.host = host;
        native.shaped = record.options.transparent && shape;
        XSetWindowAttributes attributes{};
        attributes.colormap = colormap;
        attributes.background_pixmap = None;
        attributes.border_pixel = 0;
        attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                                PointerMotionMask | EnterWindowMask | LeaveWindowMask | KeyPressMask |
                                KeyReleaseMask | FocusChangeMask | PropertyChangeMask;
        tolerateX11Resource(host);
        {
            X11ErrorTrap trap(connection);
            native.window =
                XCreateWindow(connection, host, record.frame.x - hostX, record.frame.y - hostY,
                              unsigned(record.frame.width), unsigned(record.frame.height), 0, 24, InputOutput,
                              visual, CWColormap | CWBackPixmap | CWBorderPixel | CWEventMask, &attributes);
            if (trap.failed()) native.window = 0;
        }
        if (!native.window)
        {
            natives.erase(window);
            forgetHost(host);
            return false;
        }
        tolerateX11Resource(native.window);
        {
            XWindowAttributes current;
            X11ErrorTrap trap(connection);
            if (XGetWindowAttributes(connection, host, &current))
                XSelectInput(connection, host, current.your_event_mask | StructureNotifyMask);
        }
        // Above what the host shows of its own.
        XRaiseWindow(connection, native.window);
        native.gc = XCreateGC(connection, native.window, 0, nullptr);
        createInputContext(native);
        if (cursor) XDefineCursor(connection, native.window, cursor);
        byWindow[native.window] = window;
        return attachImage(native, record);
    }

    // When no window of ours is left in the host, it is neither watched nor
    // excused any more.
    void forgetHost(Window host)
    {
        for (const auto& [id, native] : natives)
            if (native.host == host) return;
        {
            X11ErrorTrap trap(connection);
            XWindowAttributes current;
            if (XGetWindowAttributes(connection, host, &current))
                XSelectInput(connection, host, current.your_event_mask & ~StructureNotifyMask);
        }
        forgetX11Resource(host);
    }

    // A host moved: our windows in it moved on the screen with it. A host
    // destroyed: so are our windows in it. True when the event was a host's.
    bool handleHostEvent(const XEvent& xevent)
    {
        if (xevent.type != ConfigureNotify && xevent.type != DestroyNotify) return false;
        const Window host =
            xevent.type == ConfigureNotify ? xevent.xconfigure.window : xevent.xdestroywindow.window;
        if (byWindow.count(host)) return false;
        bool hosted = false;
        for (auto& [id, native] : natives)
        {
            if (native.host != host) continue;
            hosted = true;
            if (xevent.type == DestroyNotify)
            {
                native.gone = true;
                continue;
            }
            int x = 0, y = 0;
            Window child = 0;
            X11ErrorTrap trap(connection);
            if (!XTranslateCoordinates(connection, native.window, DefaultRootWindow(connection), 0, 0, &x, &y,
                                       &child) ||
                trap.failed())
                continue;
            PixelRect frame = getFrame(id);
            if (frame.x != x || frame.y != y)
            {
                frame.x = x;
                frame.y = y;
                configured(id, frame);
            }
        }
        return hosted;
    }

    // The window's shape: the drawn pixels of its back buffer.
    void applyShape(Native& native, const Surface& buffer)
    {
        if (native.gone) return;
        std::vector<PixelRect> drawn = drawnArea(buffer);
        std::vector<XRectangle> rects;
        rects.reserve(drawn.size());
        for (const PixelRect& r : drawn)
            rects.push_back({short(r.x), short(r.y), (unsigned short)(r.width), (unsigned short)(r.height)});
        XShapeCombineRectangles(connection, native.window, ShapeBounding, 0, 0, rects.data(),
                                int(rects.size()), ShapeSet, Unsorted);
    }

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
            native.image = XShmCreateImage(connection, native.visual, unsigned(native.depth), ZPixmap,
                                           nullptr, &native.segment, unsigned(width), unsigned(height));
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
        native.image = XCreateImage(connection, native.visual, unsigned(native.depth), ZPixmap, 0,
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

    // The local input method (compose tables, dead keys) unless the user's
    // XMODIFIERS name another. Xlib reads the locale when the method opens: in
    // the plain C locale it would compose nothing, so a UTF-8 C locale stands in
    // for that moment only.
    void openInputMethod()
    {
        const char* current = setlocale(LC_CTYPE, nullptr);
        std::string saved = current ? current : "C";
        const bool plain = saved == "C" || saved == "POSIX";
        if (plain) setlocale(LC_CTYPE, "C.UTF-8");
        if (XSupportsLocale())
        {
            if (XSetLocaleModifiers("")) inputMethod = XOpenIM(connection, nullptr, nullptr, nullptr);
            if (!inputMethod && XSetLocaleModifiers("@im=none"))
                inputMethod = XOpenIM(connection, nullptr, nullptr, nullptr);
        }
        if (plain) setlocale(LC_CTYPE, saved.c_str());
    }

    void createInputContext(Native& native)
    {
        if (!inputMethod) return;
        native.inputContext = XCreateIC(inputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                                        XNClientWindow, native.window, XNFocusWindow, native.window, nullptr);
        if (!native.inputContext) return;
        long filter = 0;
        if (!XGetICValues(native.inputContext, XNFilterEvents, &filter, nullptr) && filter)
        {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(connection, native.window, &attributes))
                XSelectInput(connection, native.window, attributes.your_event_mask | filter);
        }
    }

    // The keysym of a key with the layout's levels applied: Shift, Caps Lock
    // and the third-level key choose it, Control does not (Ctrl+Shift+1 still
    // types '!').
    static uint32_t typedKeysym(const XKeyEvent& key)
    {
        XKeyEvent plain = key;
        plain.state &= ~static_cast<unsigned>(ControlMask);
        char buffer[16];
        KeySym keysym = NoSymbol;
        XLookupString(&plain, buffer, sizeof buffer, &keysym, nullptr);
        return uint32_t(keysym);
    }

    // The characters the input method committed (a dead key's accent on a
    // letter): it hands them over as a key press of keycode 0.
    std::vector<std::string> composedText(WindowId window, XKeyEvent& key)
    {
        std::vector<std::string> out;
        auto found = natives.find(window);
        if (found == natives.end() || !found->second.inputContext) return out;
        char buffer[64];
        KeySym keysym = NoSymbol;
        Status status = 0;
        int length =
            Xutf8LookupString(found->second.inputContext, &key, buffer, sizeof buffer - 1, &keysym, &status);
        if ((status != XLookupChars && status != XLookupBoth) || length <= 0) return out;
        for (int i = 0; i < length;)
        {
            int size = 1;
            const auto lead = static_cast<unsigned char>(buffer[i]);
            if (lead >= 0xF0)
                size = 4;
            else if (lead >= 0xE0)
                size = 3;
            else if (lead >= 0xC0)
                size = 2;
            size = std::min(size, length - i);
            out.emplace_back(buffer + i, size_t(size));
            i += size;
        }
        return out;
    }

    bool focusStaysWithUs() const
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(connection, &focus, &revert);
        return byWindow.count(focus) != 0;
    }

    // Minimized from WM_STATE (IconicState), maximized from _NET_WM_STATE
    // (both directions).
    void readState(WindowId window, Window native)
    {
        bool iconified = false, maximizedVert = false, maximizedHorz = false;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* bytes = nullptr;
        if (XGetWindowProperty(connection, native, atoms[kWmState], 0, 2, False, atoms[kWmState], &type,
                               &format, &count, &after, &bytes) == Success &&
            bytes && format == 32 && count >= 1)
            iconified = reinterpret_cast<const long*>(bytes)[0] == IconicState;
        if (bytes) XFree(bytes);
        bytes = nullptr;
        if (XGetWindowProperty(connection, native, atoms[kNetWmState], 0, 32, False, XA_ATOM, &type, &format,
                               &count, &after, &bytes) == Success &&
            bytes && format == 32)
        {
            const auto* list = reinterpret_cast<const Atom*>(bytes);
            for (unsigned long i = 0; i < count; ++i)
            {
                maximizedVert |= list[i] == atoms[kNetMaximizedVert];
                maximizedHorz |= list[i] == atoms[kNetMaximizedHorz];
            }
        }
        if (bytes) XFree(bytes);
        stateReported(window, iconified, maximizedVert && maximizedHorz);
    }

    void releaseNative(Native& native)
    {
        detachImage(native);
        if (native.inputContext) XDestroyIC(native.inputContext);
        if (native.gc) XFreeGC(connection, native.gc);
        if (native.window && !native.gone)
        {
            // Ours alone: a host's window is never destroyed here.
            X11ErrorTrap trap(connection);
            XDestroyWindow(connection, native.window);
        }
        if (native.host) forgetX11Resource(native.window);
        native = Native();
    }

    ::Display* connection;
    // How long grabInput tries, and how often a grab still wanted is tried
    // after that.
    static constexpr std::chrono::milliseconds kGrabPatience{1000};
    static constexpr int kGrabRetryMs = 10;
    static constexpr std::chrono::milliseconds kGrabRetry{kGrabRetryMs};
    // The window whose grab grabInput could not take yet; 0 when none.
    WindowId wantedGrab = 0;
    std::chrono::steady_clock::time_point lastGrabTry;
    // The serial of the next request when the connection was last flushed.
    unsigned long flushedRequest = 0;
    // The connection may hold bytes nobody read: true from the start and
    // whenever a wait saw it readable, until one read took them.
    bool mayRead = true;
    std::unique_ptr<X11Clipboard> clipboard;
    XdndTarget xdnd;
    Atom deleteAtom = 0;
    Atom atoms[kAtomCount] = {};
    XIM inputMethod = nullptr;
    Time lastUserTime = 0;
    uint32_t composingKeycode = 0, composingKeysym = 0;
    bool sharedMemory = false;
    // RandR 1.5 (monitors) is there; its event base.
    bool randr = false;
    int randrEvent = 0;
    Visual* visual = nullptr;
    Colormap colormap = 0;
    Visual* argbVisual = nullptr;
    Colormap argbColormap = 0;
    bool shape = false;
    int shapeEvent = 0;
    Cursor cursor = 0; // the one shown over every window; 0 the server's own
    std::vector<std::pair<int, int>> pixmapFormats;
    std::map<WindowId, Native> natives;
    std::map<Window, WindowId> byWindow;
    struct EmbedHost
    {
        WindowId window = 0;
        PixelRect frame;
        Window client = 0;
    };
    std::map<Window, EmbedHost> embedHosts;
};

} // namespace

std::unique_ptr<Display> Display::openX11(const char* name, bool useSharedMemory)
{
    ::Display* connection = XOpenDisplay(name);
    if (!connection) return nullptr;
    // A held key sends presses only, no release between them: the key waits
    // see one release at the end.
    XkbSetDetectableAutoRepeat(connection, True, nullptr);
    return std::make_unique<X11Display>(connection, useSharedMemory);
}

} // namespace Platform
