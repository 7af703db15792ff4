#include "base/notify/fdependencies.h"
#include "base/notify/fhostclasses.h"
#include "base/threads/fthread.h"
#include "gui/controller/ucontroller.h"
#include "model/devices/studio/pstudio.h"
#include "transport/transport/tgtransport.h"
#include "transport/transport/toptionvalueaccess.h"
#include "transportdevices/transportdevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

// Counts the transport's punch-ins: a recording between punches that fall due
// in one tick is over before any idle turn could see it.
class IdlePunchCounter : public IRecord
{
public:
    void punchIn(double) override { ++ins; }
    void punchOut(double) override {}
    std::atomic<int> ins{0};
};

// The transport runs on its own timer thread; the test's thread is the GUI.
// While the GUI turns its idle passes, a punch-in falls due on the timer
// thread (which holds the tick lock and takes the idle lock) and the idle turn
// finds the play position past the project end (which must stop the transport
// without taking the tick lock under the idle lock). Both must get through.
TEST(TransportIdleThreads, PunchInAndProjectEndDoNotBlockEachOther)
{
    FHostClasses::runRegistrars();
    auto* transport = new TGTransport;
    IdlePunchCounter punches;
    transport->addRecordListener(&punches);
    auto* studio = new PStudio;
    auto* device = new TransportDevice;
    device->retain();
    ASSERT_TRUE(studio->addDevice(device, TransportDevice::kStudioFlags));
    TransportDevice::setActivationTimer(nullptr);
    device->activatePorts();
    device->setProjectLength(TTime(TTimeDomain::secondsDomain, 0.4));
    device->setPunchIn(true);
    transport->setPunchInTime(TTime(TTimeDomain::secondsDomain, 0.2));
    // Out again before the end, so that the idle turn may stop there.
    device->setPunchOut(true);
    transport->setPunchOutTime(TTime(TTimeDomain::secondsDomain, 0.3));
    device->setRecord(false);
    device->start();

    using Clock = std::chrono::steady_clock;
    const auto limit = Clock::now() + std::chrono::seconds(20);
    bool stoppedAtEnd = false;
    bool punched = false;
    while (Clock::now() < limit)
    {
        UController::instance().idle();
        punched = punches.ins.load() > 0;
        // Stopped, and located back to the end of the project.
        if (punched && !device->isRunning() && transport->getRequestedState() != TGTransport::kRequestPlay &&
            transport->getPositionSeconds() >= 0.4 - 1e-9)
        {
            stoppedAtEnd = true;
            break;
        }
        Veltraxon::FThread::sleep(1);
    }
    EXPECT_TRUE(punched);
    EXPECT_TRUE(stoppedAtEnd) << "the transport ran on past the project end: at "
                              << transport->getPositionSeconds() << ", requested "
                              << transport->getRequestedState() << ", device running " << device->isRunning()
                              << ", recording " << device->isRecording();

    device->deactivatePorts();
    studio->removeAllDevices();
    device->releaseRef();
    studio->releaseRef();
    transport->removeRecordListener(&punches);
    transport->releaseRef();
}

} // namespace

namespace
{

// A wind command from a held key winds until another thread says the key was
// let go.
TEST(TransportKeyHeld, WindingLastsWhileTheKeyIsDown)
{
    UController& controller = UController::instance();
    controller.setKeyHeld(true);
    std::atomic<bool> released{false};
    std::thread letGo(
        [&]
        {
            Veltraxon::FThread::sleep(30);
            released.store(true);
            controller.setKeyHeld(false);
        });
    EXPECT_TRUE(controller.waitWhileKeyHeld(20000));
    EXPECT_TRUE(released.load());
    letGo.join();
    // Nothing held: the wait ends at once; a key never let go ends with the limit.
    EXPECT_TRUE(controller.waitWhileKeyHeld(0));
    controller.setKeyHeld(true);
    EXPECT_FALSE(controller.waitWhileKeyHeld(5));
    controller.setKeyHeld(false);
}

} // namespace

namespace
{

// The MIDI threads note activity while the GUI turns its idle passes: the
// lamps only change on the GUI thread.
TEST(TransportMidiThreads, ActivityFromOtherThreadsReachesTheLampsOnIdle)
{
    auto* device = new TransportDevice;
    UController::instance().addIdleClient(device);
    std::atomic<bool> done{false};
    std::thread input(
        [&]
        {
            for (int i = 0; i < 2000; ++i)
                device->noteMidiInActivity(40 + i % 80);
            done.store(true);
        });
    std::thread output(
        [&]
        {
            for (int i = 0; i < 2000; ++i)
                device->noteMidiOutActivity(90);
        });
    bool lit = false;
    bool litOut = false;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done.load() && std::chrono::steady_clock::now() < limit)
    {
        UController::instance().idle();
        lit = lit || device->findValueByPath("midiInActivity")->getValue() > 0;
        litOut = litOut || device->findValueByPath("midiOutActivity")->getValue() > 0;
    }
    input.join();
    output.join();
    UController::instance().idle();
    EXPECT_TRUE(lit || device->findValueByPath("midiInActivity")->getValue() > 0);
    EXPECT_TRUE(litOut || device->findValueByPath("midiOutActivity")->getValue() > 0);
    UController::instance().removeIdleClient(device);
    device->releaseRef();
}

} // namespace

namespace
{

// Hears a value's notices and the thread they come on.
class OptionValueListener : public CmObject
{
public:
    void update(CmObject*, int32 code) override
    {
        heard.push_back(code);
        onGuiThread = onGuiThread && UController::isMainThread();
    }
    std::vector<int32> heard;
    bool onGuiThread = true;
};

// The transport punches on its timer thread and clears "prerolling" then,
// while the GUI draws the value outside any lock: a touch from another thread
// waits for the device's idle turn, and the value's views hear it on the GUI
// thread. A touch on the GUI thread takes effect at once.
TEST(TransportOptionValues, ATouchFromAnotherThreadWaitsForTheIdleTurn)
{
    auto* device = new TransportDevice;
    UValue* prerolling = device->getPrerolling();
    prerolling->setValue(1);
    OptionValueListener listener;
    prerolling->addDependent(&listener);
    const TOptionValueAccess* access = TransportDevice::optionValueAccess();
    Veltraxon::IValue2* value = device->getOptionValue("prerolling");
    ASSERT_NE(value, nullptr);

    std::thread timer(
        [&]
        {
            access->setValue(value, 0);
            access->announce(value, 7);
        });
    timer.join();
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(prerolling->getValue(), 1) << "another thread's touch took effect at once";
    EXPECT_TRUE(listener.heard.empty());
    TransportDevice::applyOptionTouches();
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(prerolling->getValue(), 0);
    EXPECT_EQ(listener.heard, (std::vector<int32>{UValue::kChanged, 7}));
    EXPECT_TRUE(listener.onGuiThread);

    listener.heard.clear();
    access->setValue(value, 1);
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(prerolling->getValue(), 1) << "the GUI thread's own touch waited";
    EXPECT_EQ(listener.heard, (std::vector<int32>{UValue::kChanged}));

    access->release(value);
    prerolling->removeDependent(&listener);
    device->releaseRef();
}

} // namespace
