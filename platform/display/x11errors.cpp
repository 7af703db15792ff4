#include "platform/display/x11errors.h"

#include <algorithm>
#include <vector>

namespace Platform
{

namespace
{

using X11ErrorHandler = int (*)(::Display*, XErrorEvent*);

// The GUI thread alone makes requests, so the state needs no lock.
struct X11ErrorFilterState
{
    bool installed = false;
    X11ErrorHandler previous = nullptr;
    std::vector<XID> tolerated;
    int trapDepth = 0;
    int trappedErrors = 0;
};

X11ErrorFilterState& x11ErrorFilterState()
{
    static X11ErrorFilterState state;
    return state;
}

int filterX11Error(::Display* connection, XErrorEvent* error)
{
    X11ErrorFilterState& state = x11ErrorFilterState();
    if (state.trapDepth > 0)
    {
        state.trappedErrors++;
        return 0;
    }
    if (std::find(state.tolerated.begin(), state.tolerated.end(), error->resourceid) != state.tolerated.end())
        return 0;
    // A window can go at any moment (another client may destroy it), and the
    // error of a request made before its DestroyNotify was read comes
    // later: a window that is gone is that window's end, never the program's.
    if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
    return state.previous ? state.previous(connection, error) : 0;
}

} // namespace

void installX11ErrorFilter()
{
    X11ErrorFilterState& state = x11ErrorFilterState();
    if (state.installed) return;
    state.installed = true;
    state.previous = XSetErrorHandler(filterX11Error);
}

void tolerateX11Resource(XID resource)
{
    installX11ErrorFilter();
    std::vector<XID>& list = x11ErrorFilterState().tolerated;
    if (resource && std::find(list.begin(), list.end(), resource) == list.end()) list.push_back(resource);
}

void forgetX11Resource(XID resource)
{
    std::erase(x11ErrorFilterState().tolerated, resource);
}

X11ErrorTrap::X11ErrorTrap(::Display* display) : connection(display)
{
    installX11ErrorFilter();
    XSync(connection, False);
    X11ErrorFilterState& state = x11ErrorFilterState();
    state.trapDepth++;
    before = state.trappedErrors;
}

X11ErrorTrap::~X11ErrorTrap()
{
    XSync(connection, False);
    x11ErrorFilterState().trapDepth--;
}

bool X11ErrorTrap::failed()
{
    XSync(connection, False);
    return x11ErrorFilterState().trappedErrors != before;
}

} // namespace Platform
