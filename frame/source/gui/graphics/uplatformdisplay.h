#pragma once
// The connection to the screens that windows, screen devices and the colour
// space use: set by the application (an X11 display) or by tests (a headless
// one). Without one set, a headless display is made on first use.

namespace Platform
{
class Display;
}

class UPlatformDisplay
{
public:
    static Platform::Display& get();
    // Not owned; null returns to the default headless display. Windows made
    // on the previous display must be gone first.
    static void set(Platform::Display* display);
};
