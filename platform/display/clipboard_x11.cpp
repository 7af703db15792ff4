#include "platform/display/clipboard_x11.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <chrono>

namespace Platform
{

namespace
{

// Larger texts would need the incremental protocol, which is not spoken.
constexpr long kMaxBytes = 4 * 1024 * 1024;

} // namespace

bool convertSelection(::Display* connection, Window window, Atom selection, Atom target, Atom property,
                      Time time, int timeoutMillis, long maxBytes, std::string& out)
{
    XDeleteProperty(connection, window, property);
    XConvertSelection(connection, selection, target, property, window, time);
    XFlush(connection);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    XEvent reply;
    while (!XCheckTypedWindowEvent(connection, window, SelectionNotify, &reply))
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd descriptor{ConnectionNumber(connection), POLLIN, 0};
        poll(&descriptor, 1, int(left.count()));
        XEventsQueued(connection, QueuedAfterReading);
    }
    if (reply.xselection.property == None) return false;
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* bytes = nullptr;
    if (XGetWindowProperty(connection, window, property, 0, maxBytes / 4, True, AnyPropertyType, &actualType,
                           &format, &count, &after, &bytes) != Success)
        return false;
    const bool good =
        bytes && format == 8 && after == 0 && actualType != XInternAtom(connection, "INCR", False);
    if (good) out.assign(reinterpret_cast<const char*>(bytes), count);
    if (bytes) XFree(bytes);
    return good;
}

X11Clipboard::X11Clipboard(::Display* connection) : connection(connection)
{
    clipboard = XInternAtom(connection, "CLIPBOARD", False);
    utf8 = XInternAtom(connection, "UTF8_STRING", False);
    targets = XInternAtom(connection, "TARGETS", False);
    property = XInternAtom(connection, "QUIVRA_CLIPBOARD", False);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    window = XCreateWindow(connection, DefaultRootWindow(connection), -10, -10, 1, 1, 0, CopyFromParent,
                           InputOnly, CopyFromParent, CWOverrideRedirect, &attributes);
    XSelectInput(connection, window, PropertyChangeMask);
}

X11Clipboard::~X11Clipboard()
{
    if (window) XDestroyWindow(connection, window);
}

bool X11Clipboard::set(const std::string& newText)
{
    text = newText;
    XSetSelectionOwner(connection, clipboard, window, CurrentTime);
    owned = XGetSelectionOwner(connection, clipboard) == window;
    XFlush(connection);
    return owned;
}

bool X11Clipboard::get(std::string& out, int timeoutMillis)
{
    out.clear();
    const Window owner = XGetSelectionOwner(connection, clipboard);
    if (owner == None) return false;
    if (owner == window && owned)
    {
        out = text;
        return true;
    }
    return convertSelection(connection, window, clipboard, utf8, property, CurrentTime, timeoutMillis,
                            kMaxBytes, out);
}

bool X11Clipboard::handle(const XEvent& event)
{
    if (event.type == SelectionClear && event.xselectionclear.window == window &&
        event.xselectionclear.selection == clipboard)
    {
        owned = false;
        text.clear();
        return true;
    }
    if (event.type == SelectionRequest && event.xselectionrequest.owner == window &&
        event.xselectionrequest.selection == clipboard)
    {
        serve(event.xselectionrequest);
        return true;
    }
    return false;
}

void X11Clipboard::serve(const XSelectionRequestEvent& request)
{
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    // Old clients name no property: the target's name serves as one.
    const Atom into = request.property != None ? request.property : request.target;
    if (owned && request.target == targets)
    {
        const Atom offered[] = {targets, utf8};
        XChangeProperty(connection, request.requestor, into, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 2);
        reply.xselection.property = into;
    }
    else if (owned && request.target == utf8 && long(text.size()) <= kMaxBytes)
    {
        XChangeProperty(connection, request.requestor, into, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
        reply.xselection.property = into;
    }
    XSendEvent(connection, request.requestor, False, NoEventMask, &reply);
    XFlush(connection);
}

} // namespace Platform
