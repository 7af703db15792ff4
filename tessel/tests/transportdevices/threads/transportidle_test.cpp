#include "base/notify/fhostclasses.h"
#include "base/threads/fthread.h"
#include "gui/controller/ucontroller.h"
#include "model/devices/studio/pstudio.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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
