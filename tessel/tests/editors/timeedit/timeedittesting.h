#pragma once
// A small time editor for the tests: a PTimeEditController with one or more
// test lanes (each a PTimeEditFrame around a test time view in its scroll
// view) and the ruler, in a window on the headless display, over a
// transport device on a transport the test drives by hand. The GUI's clock
// is the test's: every wait of the editor reads `fakeNow`.

#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "editors/timeedit/peditunitcontroller.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timeedit/ptimeeditframe.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimescaleview.h"
#include "editors/timeview/ptimeview.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "tessel/tests/transportdevices/transportdevicetesting.h"

#include <gtest/gtest.h>

#include <vector>

namespace TimeEditTesting
{

inline int64 fakeNow = 100000;
inline int64 fakeClock()
{
    return fakeNow;
}

inline TTime seconds(double value)
{
    return TTime(TTimeDomain::secondsDomain, value);
}

// Counts its drawings and invalidations; hits the objects it is given.
class TestTimeView : public PTimeView
{
public:
    explicit TestTimeView(const Veltraxon::Rect& frame) : PTimeView(frame) {}
    bool draw(const Veltraxon::Rect& update) override
    {
        ++draws;
        return PTimeView::draw(update);
    }
    bool invalidRect(const Veltraxon::Rect& r) override
    {
        ++invalidations;
        return PTimeView::invalidRect(r);
    }
    // A band at the bottom when asked: the grid is drawn over it.
    bool drawUnderlay(UDrawPort& port, const Veltraxon::Rect& rect) override
    {
        if (underlay)
        {
            port.setBrush(UBrush(UColor::fromRgb(0xF0C000)));
            port.fillRect(URect(rect.left, 70, rect.right, 90));
        }
        return PTimeView::drawUnderlay(port, rect);
    }
    bool findObjectsInRect(const Veltraxon::Rect&, CmContainer& out) override
    {
        ++probes;
        for (CmObject* object : hits)
            out.add(object);
        return !hits.empty();
    }
    int32 draws = 0;
    int32 invalidations = 0;
    int32 probes = 0;
    bool underlay = false;
    std::vector<CmObject*> hits;
};

// A lane whose content spans [start, end] seconds.
class TestLane : public PEditUnitController
{
public:
    TestLane(double start, double end) : start(start), end(end) {}
    bool getContentStart(TTime& time) override
    {
        time.setTime(seconds(start));
        return true;
    }
    bool getContentEnd(TTime& time) override
    {
        time.setTime(seconds(end));
        return true;
    }
    UView* createWorkView(const Veltraxon::Rect& rect, int32, int32) override
    {
        auto* frame = new PTimeEditFrame(rect, this);
        URect local(0, 0, rect.right - rect.left, rect.bottom - rect.top);
        view = new TestTimeView(URect(0, 0, local.getWidth(), viewHeight));
        auto* controller = static_cast<PTimeEditController*>(getController());
        // The scroll view takes the view over.
        controller->embedTimeView(this, frame, view, local, 0);
        return frame;
    }
    double start;
    double end;
    int32 viewHeight = 100;
    TestTimeView* view = nullptr;
};

class EditorTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    static constexpr int32 kWidth = 615;
    static constexpr int32 kHeight = 200;

    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        previousDevice = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        // Ahead of every pass the controller ran on the real clock.
        fakeNow = UController::getSystemTime() + 100000;
        previousClock = UController::setClock(&fakeClock);
        UPlatformDisplay::set(&display);
    }

    void TearDown() override
    {
        close();
        UPlatformDisplay::set(nullptr);
        UController::setClock(previousClock);
        TransportDevice::setInstance(previousDevice);
        PTimeEditController::setStationaryCursors(false);
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }

    // An editor of `count` lanes over [0, 1800] s, opened.
    // The editor's controller; derived fixtures make their own kind.
    virtual PTimeEditController* makeController() { return new PTimeEditController; }

    void open(int32 count = 1, double end = 1800.0)
    {
        controller = makeController();
        for (int32 i = 0; i < count; ++i)
        {
            auto* lane = new TestLane(0.0, end);
            lane->viewHeight = lanesHeight;
            lanes.push_back(lane);
            controller->addUnit(lane);
        }
        window = new UWindow(URect(0, 0, kWidth, kHeight), u"editor");
        frame = controller->createMainView(URect(0, 0, kWidth, kHeight));
        // An editor of several lanes places them itself: one below the other.
        if (count > 1)
            for (int32 i = 0; i < count; ++i)
                if (UView* work = lanes[static_cast<size_t>(i)]->createWorkView(
                        URect(0, 20 + i * 50, kWidth, 20 + (i + 1) * 50), 0, kWidth))
                    frame->addView(work);
        window->addView(frame);
        window->show();
        FMessage message("Before Open");
        controller->notify(message);
    }

    void close()
    {
        if (window)
        {
            window->hide();
            window->releaseRef();
            window = nullptr;
        }
        if (controller)
        {
            controller->releaseRef();
            controller = nullptr;
        }
        lanes.clear();
    }

    TestTimeView* view(int32 lane = 0) { return lanes[static_cast<size_t>(lane)]->view; }
    PTimeScale* scale() { return controller->getTimeScale(); }
    int32 scrollPosition() { return controller->getScrollValue()->getValue(); }
    // The ruler's visible rectangle, in its own (scrolled) coordinates.
    URect visible()
    {
        URect r;
        controller->getRuler()->getVisibleRect(r);
        return r;
    }
    // The time at a pixel column of the work area.
    TTime atPixel(int32 x)
    {
        TTime t = seconds(0.0);
        scale()->pixelToTime(x, t);
        return t;
    }
    void idleFor(int64 milliseconds)
    {
        fakeNow += milliseconds;
        controller->onIdle(fakeNow);
    }

    Platform::HeadlessDisplay display;
    UController::Clock previousClock = nullptr;
    TransportDevice* previousDevice = nullptr;
    int32 lanesHeight = 100;
    PTimeEditController* controller = nullptr;
    std::vector<TestLane*> lanes;
    UWindow* window = nullptr;
    UView* frame = nullptr;
};

} // namespace TimeEditTesting
