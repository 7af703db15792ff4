// One definition used from two threads at once: the GUI thread changes a
// parameter and runs the echo, while the backend's thread delivers incoming
// messages through the definition's input to its output.

#include "devicesendingtesting.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Midi::Device;
using DeviceSendingTesting::Bytes;
using MidiTesting::kKeyboard;
using MidiTesting::kSynth;

namespace
{
using DeviceThreads = DeviceSendingTesting::SendingTest;
} // namespace

TEST_F(DeviceThreads, GuiChangesAndIncomingMessagesShareOneDefinition)
{
    constexpr int32 kRounds = 200;
    Node* root = makeDevice("Rack", 0);
    Output* output = connect(root);
    ASSERT_NE(output, nullptr);
    Parameter* volume = addParameter(root, "CC: Main Volume", 1, 0, 127);
    Parameter* pan = addParameter(root, "CC: Pan", 2, 0, 127);
    auto* input = static_cast<Input*>(*root->getInputPortCell());
    PMidiSourcePort* source = PMidiSystem::instance().findSource("Keys", "Port 1");
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(input->connect(source));

    std::thread midi([&] {
        for (int32 i = 0; i < kRounds; ++i)
            loopback.inject(kKeyboard, {0xB0, 0x0A, static_cast<uint8>(i % 100)}, 0);
    });
    FMessage idle("Idle");
    for (int32 i = 0; i < kRounds; ++i)
    {
        change(volume, i % 2 ? 10 : 20);
        output->notify(idle);
    }
    midi.join();
    ASSERT_TRUE(loopback.waitForInput());
    output->notify(idle);

    int32 volumes = 0;
    std::vector<uint8> pans;
    for (const Bytes& bytes : sentTo(kSynth))
    {
        ASSERT_EQ(bytes.size(), 3u);
        if (bytes[1] == 0x07)
            ++volumes;
        else if (bytes[1] == 0x0A)
            pans.push_back(bytes[2]);
    }
    EXPECT_EQ(volumes, kRounds) << "every change left once";
    ASSERT_EQ(pans.size(), static_cast<size_t>(kRounds)) << "every incoming message went through, none echoed back";
    for (int32 i = 0; i < kRounds; ++i)
        EXPECT_EQ(pans[static_cast<size_t>(i)], i % 100);
    EXPECT_EQ(pan->getValueObject()->getValue(), (kRounds - 1) % 100) << "the echo shows the last one";
    EXPECT_EQ(volume->getFlags(), ParameterBase::kTransmit);
    EXPECT_EQ(pan->getFlags(), ParameterBase::kTransmit);
    input->disconnect(source);
}

// Automation sends on the player thread read the formulas' cached numbers
// while the GUI thread works them out again: every message keeps the number
// its formula gives (ThreadSanitizer sees the cells as atomics).
TEST_F(DeviceThreads, AutomationSendsReadCachedFormulasWhileTheGuiRefreshesThem)
{
    Node* root = makeDevice("Rack");
    Output* output = connect(root);
    ASSERT_NE(output, nullptr);
    auto* unit = new Node;
    unit->setID("Unit");
    root->addChild(unit);
    ASSERT_TRUE(unit->addVariable(FString("unit"), 4));
    Parameter* level = addParameter(unit, "CC: Main Volume", 7, 0, 127);
    std::vector<FString> texts = level->getFormulaTexts();
    for (FString& text : texts)
        if (MidiTesting::text8(text) == "channel") text = FString("unit*2+1");
    level->setFormulaTexts(texts);
    root->refreshParameters();

    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    int32 sends = 0;
    std::thread player(
        [&]
        {
            started.store(true);
            // Both sides run over each other for as long as the GUI side does.
            while (!done.load() || sends < 100)
                unit->sendAutomationValue(-1.0, 7, static_cast<float>(sends++ % 100) / 127.0f);
        });
    while (!started.load())
        std::this_thread::yield();
    for (int32 i = 0; i < 2000; ++i)
    {
        if (i % 2)
            root->refreshParameters();
        else
            root->variablesChanged();
    }
    done.store(true);
    player.join();
    FMessage idle("Idle");
    output->notify(idle);
    int32 sent = 0;
    for (const Bytes& bytes : sentTo(kSynth))
    {
        ASSERT_EQ(bytes.size(), 3u);
        EXPECT_EQ(bytes[0], 0xB9) << "channel 4 * 2 + 1";
        EXPECT_EQ(bytes[1], 0x07);
        ++sent;
    }
    EXPECT_EQ(sent, sends);
}
