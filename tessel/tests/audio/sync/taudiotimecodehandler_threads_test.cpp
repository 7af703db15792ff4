// The time code handler with its two sides on threads of their own: the
// outside component handing in positions while the GUI thread's idle passes
// carry the commands out and push drop-out stops.

#include "audio/sync/taudiotimecodehandler.h"
#include "gui/controller/ucontroller.h"
#include "tessel/tests/audio/audiotesting.h"
#include "tessel/tests/transportdevices/transportdevicetesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

class AudioTimeCodeThreadsTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        // The start-up's device, when another test ran the start-up, comes back afterwards.
        previousDevice = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        handler = static_cast<TAudioTimeCodeHandler*>(CmObject::castFromUnknown(
            FHostClasses::getInstance(Veltraxon::ITimeCodeInterpreter::iid), "TAudioTimeCodeHandler"));
        ASSERT_NE(handler, nullptr);
    }

    void TearDown() override
    {
        if (handler) handler->releaseRef();
        idle();
        TransportDevice::setInstance(previousDevice);
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }

    TAudioTimeCodeHandler* handler = nullptr;
    TransportDevice* previousDevice = nullptr;
};

} // namespace

TEST_F(AudioTimeCodeThreadsTest, PositionsArriveWhileTheGuiTakesCommandsOut)
{
    handler->setActive(true);
    std::atomic<bool> fed{false};
    std::atomic<int32> taken{0};
    std::atomic<int32> torn{0};
    {
        AudioTesting::ThreadGroup threads;
        // The component: running code with jumps and stops; each position is
        // read at a system time derived from it, so a command tells whether
        // its fields belong together.
        threads.start(
            [&]
            {
                int64 position = 0;
                int64 sampleTime = 0;
                for (int32 i = 0; i < 20000; ++i)
                {
                    position += i % 97 == 0 ? 20000 : 441;
                    sampleTime += 441;
                    const bool running = i % 211 < 200;
                    handler->timeCodeReceived(position, running, position * 1000, sampleTime, 441);
                    int64 asked = 0;
                    handler->getPosition(sampleTime + 10, asked);
                    if (i % 500 == 0) handler->setSampleOffset(i);
                    if (i % 1000 == 0) handler->locate(position);
                    // Now and then only: on a busy machine every yield may
                    // give a whole time slice away.
                    if (i % 64 == 63) std::this_thread::yield();
                }
                fed.store(true);
            });
        // The GUI thread: idle passes, and reading commands the way they do.
        threads.start(
            [&]
            {
                for (int32 round = 0; round < 1000000 && !(fed.load() && handler->countQueuedCommands() == 0);
                     ++round)
                {
                    if (round % 3 == 2)
                    {
                        UController::instance().idle();
                        continue;
                    }
                    TAudioTimeCodeHandler::TransportCommand command;
                    while (handler->takeCommand(command))
                    {
                        taken.fetch_add(1);
                        const bool fits =
                            command.kind == TAudioTimeCodeHandler::TransportCommand::kLocate ||
                            command.systemTime == command.position * 1000 ||
                            (command.kind == TAudioTimeCodeHandler::TransportCommand::kStopAndLocate &&
                             command.systemTime ==
                                 (command.position - TAudioTimeCodeHandler::kJumpLocateAhead) * 1000);
                        if (!fits) torn.fetch_add(1);
                    }
                    std::this_thread::yield();
                }
            });
    }
    EXPECT_TRUE(fed.load());
    // How many the reading side saw depends on the scheduling; what it saw
    // must be whole.
    EXPECT_EQ(torn.load(), 0);
    idle();
    EXPECT_EQ(handler->countQueuedCommands(), 0);
}
