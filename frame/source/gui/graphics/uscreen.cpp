#include "gui/graphics/uscreen.h"

#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/graphics/cairocontext.h"

#include <algorithm>

namespace
{

int32 liveViewOffscreens = 0;

} // namespace

UScreen::UScreen(UWindow* window, Platform::GraphicsContext* given)
{
    view = window;
    Platform::Surface* buffer = window && !given ? window->getBackBuffer() : nullptr;
    if (given)
    {
        given->save();
        context = given;
    }
    else if (buffer)
    {
        auto made = std::make_unique<Platform::CairoContext>(*buffer);
        if (made->isValid())
        {
            const URect& update = window->getUpdateArea();
            if (!update.isEmpty())
                made->clipToRect(update.left, update.top, update.getWidth(), update.getHeight());
            // The base state agrees with a reset cache: nothing antialiased.
            made->setAntialias(false);
            made->save();
            ownContext = std::move(made);
            context = ownContext.get();
        }
        owning = true;
    }
    else
        owning = true;
    if (window)
    {
        stateCache = &window->getStateCache();
        if (owning && context) stateCache->clipRect = URect(0, 0, buffer->getWidth(), buffer->getHeight());
        window->attachScreen(this);
    }
}

UScreen::UScreen(UView* forView) : owning(true)
{
    view = forView;
    if (view) view->attachScreen(this);
}

UScreen::~UScreen()
{
    if (context)
    {
        if (owning) context->synchronize();
        context->restore();
    }
    context = nullptr;
    ownContext.reset();
    if (view) view->detachScreen(this);
}

UOffscreen::UOffscreen(UView* forView, const Veltraxon::Rect& viewArea) : area(viewArea)
{
    view = forView;
    if (view)
    {
        Veltraxon::Point origin;
        view->toWindowCoords(origin);
        area.offset(origin);
    }
    ++liveViewOffscreens;
}

UOffscreen::~UOffscreen()
{
    --liveViewOffscreens;
}

bool UOffscreen::isUsable() const
{
    return liveViewOffscreens <= 1 && context != nullptr;
}

bool UOffscreen::copyTo(UPhysicalDrawDevice* target, const Veltraxon::Rect*, int16)
{
    return target != nullptr;
}

int32 UOffscreen::countLiveViewOffscreens()
{
    return liveViewOffscreens;
}
