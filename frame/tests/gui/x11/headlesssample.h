#pragma once
// The sample window's picture as the headless display draws it: what a
// window on a real server must show too.

#include "frame/tests/gui/support/sampletree.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

namespace GuiTesting
{

inline Platform::Image headlessSamplePicture()
{
    Platform::HeadlessDisplay headless;
    UPlatformDisplay::set(&headless);
    UWindow* window = makeSampleWindow();
    window->show();
    window->updateNow(false);
    Platform::Image picture;
    window->getBackBuffer()->toImage(picture);
    window->release();
    UPlatformDisplay::set(nullptr);
    return picture;
}

} // namespace GuiTesting
