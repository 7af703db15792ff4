#include "gui/windows/utooltipcollection.h"

#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"

#include <algorithm>

using namespace Veltraxon;

namespace
{

int32 now32()
{
    return static_cast<int32>(UController::getSystemTime());
}

// Whether `due` milliseconds have passed since `since`; a signed difference
// survives the counter's wrap.
int32 elapsedSince(int32 since)
{
    return static_cast<int32>(static_cast<uint32>(now32()) - static_cast<uint32>(since));
}

// The window under a global point: the windows that hold it, the active
// one first.
UWindow* windowAt(const Point& global, UWindow* tipWindow)
{
    UWindow* found = nullptr;
    for (int32 i = 0; i < UDesktop::countWindows(); ++i)
    {
        UWindow* window = UDesktop::getWindow(i);
        if (!window || window == tipWindow || !window->isVisible()) continue;
        if (!window->getFrameRect().pointInside(global)) continue;
        if (window == UDesktop::getActiveWindow()) return window;
        if (!found) found = window;
    }
    return found;
}

Point globalToWindow(UWindow* window, Point p)
{
    p.offset(-window->getFrameRect().left, -window->getFrameRect().top);
    return p;
}

// The text of a tip on the scheme's tip colours.
class UToolTipView : public UView
{
public:
    UToolTipView(const Rect& frame, const String& text) : UView(frame), text(text) {}

    bool draw(const Rect&) override
    {
        UScheme* scheme = UScheme::getDefault();
        UDrawPort port(this);
        port.setFont(scheme->getFont(1));
        port.drawString(text.text16(), Rect(0, 0, getWidth(), getHeight()), 1, 2);
        return true;
    }

private:
    String text;
};

class UToolTipWindow : public UWindow
{
public:
    UToolTipWindow(const Rect& frame, const String& text) : UWindow(frame, nullptr, nullptr)
    {
        // Pale yellow; the three-channel form takes 16-bit channels, in
        // which 255 is next to black.
        setBackgroundBrush(UBrush(UColor::fromRgb(0xFFFFE1)));
        addView(new UToolTipView(Rect(0, 0, frame.getWidth(), frame.getHeight()), text));
    }
};

// The event bridge hides the tip on clicks and when the application goes to
// the background, and hands it every pointer motion.
const bool hiderInstalled = []
{
    UCarbonEventHandler::setToolTipHider(&UToolTipCollection::hideTip);
    UCarbonEventHandler::setToolTipTracker(
        [](UWindow* window, const Point& where)
        {
            UToolTipCollection& tips = UToolTipCollection::instance();
            if (window != tips.getTipWindow()) tips.mouseMoved(window, where);
        });
    return true;
}();

} // namespace

UToolTipCollection::~UToolTipCollection()
{
    hideTag();
}

UToolTipCollection& UToolTipCollection::instance()
{
    // Lives for the program: views that go late still call it.
    static auto* collection = new UToolTipCollection;
    return *collection;
}

void UToolTipCollection::addDisplay(IToolTipDisplay* display)
{
    if (display && std::find(displays.begin(), displays.end(), display) == displays.end())
        displays.push_back(display);
}

void UToolTipCollection::removeDisplay(IToolTipDisplay* display)
{
    displays.erase(std::remove(displays.begin(), displays.end(), display), displays.end());
}

void UToolTipCollection::leaveIdleClients()
{
    if (state == kWaiting) UController::instance().removeIdleClient(this);
}

void UToolTipCollection::mouseMoved(UWindow* window, const Point& where)
{
    if (!window) return;
    UView* view = window->findViewAt(where, true);
    while (view && !view->hasToolTip())
        view = view->getParent();
    if (!view)
    {
        hide();
        // A view left behind may show a tip again once the mouse comes back.
        candidate = nullptr;
        return;
    }
    if (view == UController::instance().getActiveTextEditor()) return;
    if (state == kShowing)
    {
        if (view == shownView) return;
        hide();
    }
    showDelay = kShowDelay;
    candidate = view;
    arrival = now32();
    if (state != kWaiting && (flags & kShowTags))
    {
        UController::instance().addIdleClient(this);
        state = kWaiting;
    }
    if (flags & kTellDisplays)
        for (IToolTipDisplay* display : std::vector<IToolTipDisplay*>(displays))
            display->showTip(window, where, view);
}

bool UToolTipCollection::notify(FMessage& message)
{
    if (!message.isMessage("Idle")) return false;
    if (state != kWaiting) return true;
    // No tip over an open menu: the click that opened it hid the last one.
    if (UController::instance().isMenuTracking())
    {
        hide();
        return true;
    }
    if (elapsedSince(arrival) <= showDelay) return true;
    leaveIdleClients();
    hideTag();
    state = kIdle;
    shownView = nullptr;
    if (!(flags & kShowTags) || !candidate) return true;

    Point mouse;
    UController::instance().getMousePosition(mouse.x, mouse.y);
    UWindow* window = windowAt(mouse, tipWindow);
    if (!window || candidate->getWindow() != window) return true;
    Point local = globalToWindow(window, mouse);
    candidate->fromWindowCoords(local);
    if (!candidate->isVisible() || !candidate->hitTest(local))
    {
        candidate = nullptr;
        return true;
    }
    candidate->getToolTip(text, local);
    if (!text.isEmpty() && UController::instance().getMouseButtons() == 0) showTag(candidate, text);
    // Shown or not, the view has had its turn until the mouse goes elsewhere.
    state = kShowing;
    shownView = candidate;
    return true;
}

void UToolTipCollection::showTag(UView* view, const String& tip)
{
    URect visible;
    if (!view->getVisibleRect(visible)) visible = URect(0, 0, view->getWidth(), view->getHeight());
    Point below(visible.left, visible.bottom);
    view->localToGlobal(below);
    UFont font = UScheme::getDefault()->getFont(1);
    const int32 width = font.getStringWidth(tip.text16()) + 8;
    const int32 height = 18;
    hideTag();
    tipWindow = new UToolTipWindow(Rect(below.x, below.y + 2, below.x + width, below.y + 2 + height), tip);
    tipWindow->show();
    tipWindow->updateNow(true);
}

void UToolTipCollection::hideTag()
{
    if (!tipWindow) return;
    UWindow* window = tipWindow;
    tipWindow = nullptr;
    window->hide();
    window->release();
}

void UToolTipCollection::hide()
{
    leaveIdleClients();
    hideTag();
    state = kIdle;
    shownView = nullptr;
}

void UToolTipCollection::hideTip()
{
    instance().hide();
}

void UToolTipCollection::viewRemoved(UView* view)
{
    if (!view) return;
    if (view == candidate) candidate = nullptr;
    if (view == shownView) hide();
}
