#pragma once
// Errors of requests on other programs' windows. Xlib reports an error
// asynchronously, and its default handler ends the process: a host window
// that its owner closes, or a clipboard requestor that goes away, must not
// take the program with it. The filter, installed once in front of whatever
// handler was there, drops errors about the resources we were told to
// tolerate, about requests made inside a trap and about windows that are
// gone (BadWindow, BadDrawable), and hands every other error on as before.

#include <X11/Xlib.h>

namespace Platform
{

// Installs the filter (once per process); later calls do nothing.
void installX11ErrorFilter();
// Errors about this resource (a window of another program, or one of ours
// inside it) are dropped from now on, until forgotten.
void tolerateX11Resource(XID resource);
void forgetX11Resource(XID resource);

// While it lives, every error of the connection is counted and dropped. The
// requests made before it are synchronised first, so that their errors stay
// theirs; `failed` synchronises again and tells whether one came.
class X11ErrorTrap
{
public:
    explicit X11ErrorTrap(::Display* connection);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;
    bool failed();

private:
    ::Display* connection;
    int before;
};

} // namespace Platform
