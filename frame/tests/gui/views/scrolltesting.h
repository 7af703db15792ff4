#pragma once
// What the scroll tests share: a shown window on the headless display that
// logs the messages it is sent, a settable clock, and a script that runs at
// every idle step, which is how a tracking loop is driven from a test.

#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ScrollTesting
{

class LoggingWindow : public UWindow
{
public:
    LoggingWindow(const Veltraxon::Rect& frame, std::vector<std::string>* log)
        : UWindow(frame, u"scroll"), log(log)
    {
    }
    bool notify(FMessage& message) override
    {
        const std::string name = message.getName();
        if (name == "VerticalScroll" || name == "HorizontalScroll" || name == "ScrollDone" ||
            name == "WillScroll")
            log->push_back(name);
        return UWindow::notify(message);
    }
    std::vector<std::string>* log;
};

// Runs its function at every "Idle" the controller sends.
class IdleScript : public CmObject
{
public:
    explicit IdleScript(std::function<void(int)> step) : step(std::move(step))
    {
        UController::instance().addIdleClient(this);
    }
    ~IdleScript() override { UController::instance().removeIdleClient(this); }
    bool notify(FMessage& message) override
    {
        if (message.isMessage("Idle")) step(passes++);
        return true;
    }
    std::function<void(int)> step;
    int passes = 0;
};

inline int64 fakeNow = 0;

class ScrollFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        fakeNow = 10000;
        previousClock = UController::setClock([] { return fakeNow; });
        window = new LoggingWindow(Veltraxon::Rect(100, 100, 400, 400), &log);
        window->show();
        // Draw at once, as after the first update.
        window->setUpdateLocked(false);
    }
    void TearDown() override
    {
        UController& controller = UController::instance();
        controller.setFocusView(nullptr);
        controller.setModifiers(0);
        controller.setMouseButtons(0);
        controller.setClickButtons(0);
        controller.setCursor(-1, nullptr);
        window->hide();
        window->releaseRef();
        UController::setClock(previousClock);
        UPlatformDisplay::set(nullptr);
    }
    Platform::DisplayEvent event(Platform::DisplayEventKind kind, int32_t x, int32_t y, int32_t button = 1)
    {
        Platform::DisplayEvent e;
        e.kind = kind;
        e.window = window->getPlatformWindow();
        e.x = x;
        e.y = y;
        e.button = button;
        return e;
    }
    void press(int32_t x, int32_t y, int32_t button = 1)
    {
        UWindow::dispatchEvent(event(Platform::DisplayEventKind::kButtonPress, x, y, button));
    }
    void post(Platform::DisplayEventKind kind, int32_t x, int32_t y, int32_t button = 1)
    {
        display.postEvent(event(kind, x, y, button));
    }

    Platform::HeadlessDisplay display;
    LoggingWindow* window = nullptr;
    std::vector<std::string> log;
    UController::Clock previousClock = nullptr;
};

} // namespace ScrollTesting
