#pragma once
// The CLIPBOARD selection of an X server as UTF-8 text (UTF8_STRING). Setting
// it makes a small window of ours the owner; other programs' requests are
// served from the event stream (handle). Reading asks the owner and waits a
// bounded time, so that a hung owner cannot hang the GUI thread.

#include <X11/Xlib.h>

#include <string>

namespace Platform
{

// Asks the owner of `selection` for its data as `target` into `property` of
// `window` and waits at most `timeoutMillis` for the answer. The data is 8-bit
// and comes whole (never the incremental protocol), at most `maxBytes`;
// false otherwise.
bool convertSelection(::Display* connection, Window window, Atom selection, Atom target, Atom property,
                      Time time, int timeoutMillis, long maxBytes, std::string& out);

class X11Clipboard
{
public:
    explicit X11Clipboard(::Display* connection);
    ~X11Clipboard();
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    // Takes the selection with `text`; false when the server gives it to
    // someone else.
    bool set(const std::string& text);
    // The text on the clipboard; our own without asking the server. False
    // when nobody owns it, the owner offers no UTF-8 text or does not answer
    // within `timeoutMillis`.
    bool get(std::string& out, int timeoutMillis);
    // Serves a request for our selection or notes its loss; true when the
    // event was the clipboard's.
    bool handle(const XEvent& event);

private:
    void serve(const XSelectionRequestEvent& request);

    ::Display* connection;
    Window window = 0;
    Atom clipboard = 0, utf8 = 0, targets = 0, property = 0;
    std::string text;
    bool owned = false;
};

} // namespace Platform
