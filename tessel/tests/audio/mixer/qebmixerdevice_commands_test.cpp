// The mixer device as a command handler: which commands it takes and what it
// answers, the meter and delay-compensation commands, the settings-file
// commands, the commands it hands to the track mixer device, and the
// channel-settings views it brings to the front or closes.
#include "audio/channels/qebchannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/mixer/trackmixer/ptrackmixerdevice.h"
#include "base/actions/gaction.h"
#include "base/containers/cmarray.h"
#include "gui/files/ufileselector.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/udocwindow.h"
#include "gui/windows/upanel.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace Veltraxon;

namespace
{

std::string qcmdText(const ConstString& text)
{
    String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// Counts the change notices of the values it watches.
class QcmdNoticeCounter : public CmObject
{
public:
    void update(CmObject*, int32 code) override
    {
        if (code == UValue::kChanged) ++notices;
    }
    int32 notices = 0;
};

// A track mixer device that records the commands handed to it and takes
// them or not as the test says.
class QcmdTrackMixer : public PTrackMixerDevice
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Interpret")) return PTrackMixerDevice::notify(message);
        CmObject* object = message.getObject("Action");
        commands.push_back(object && object->isA("GAction")
                               ? qcmdText(static_cast<GAction*>(object)->getName())
                               : std::string("(no action)"));
        return takes;
    }
    bool takes = true;
    std::vector<std::string> commands;
};

// A channel-settings view; windows hold it.
class QcmdSettingsView : public UView
{
public:
    QcmdSettingsView() : UView(Rect(0, 0, 100, 50)) {}
    bool isA(const char* name) const override
    {
        return (name && std::strcmp(name, QEBMixerDevice::kSettingsViewClass) == 0) || UView::isA(name);
    }
};

// What the windowizer was asked, and whether it moves the view into a new
// window of its own on the desktop or refuses.
struct QcmdWindowizerLog
{
    std::vector<std::pair<UView*, int32>> calls;
    bool refuse = false;
};
QcmdWindowizerLog qcmdWindowizer;

bool qcmdWindowize(UView* view, int32 kind)
{
    qcmdWindowizer.calls.emplace_back(view, kind);
    UView* parent = view->getParent();
    if (qcmdWindowizer.refuse || !parent) return false;
    auto* window = new UPanel(URect{0, 0, 200, 100}, 0, u"Settings");
    // The parent hands its reference over to the new window.
    parent->removeView(view);
    window->addView(view);
    UDesktop::addWindow(window);
    return true;
}

// What the file dialogs were asked; every dialog is cancelled.
std::vector<std::pair<std::string, int32>> qcmdDialogs;

void qcmdRunDialog(const UFileSelector::Request& request, UFileSelector::Answer&)
{
    std::string prompt;
    for (const char16* c = request.prompt; c && *c; ++c)
        prompt += static_cast<char>(*c);
    qcmdDialogs.emplace_back(prompt, request.kind);
}

// A bare mixer device with a few channels on the suspended root; the track
// mixer device, the windowizer, the file dialogs and the desktop are put back
// as they were found.
class QcmdCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.emplace();
        ASSERT_NE(engine->root(), nullptr);
        previousTrackMixer = PTrackMixerDevice::setInstance(nullptr);
        previousWindowizer = UBaseView::setWindowizer(&qcmdWindowize);
        previousRunner = UFileSelector::setRunner(&qcmdRunDialog);
        qcmdWindowizer = QcmdWindowizerLog();
        qcmdDialogs.clear();
        for (int32 i = 0; i < UDesktop::countWindows(); ++i)
            windowsBefore.push_back(UDesktop::getWindow(i));
        device = new QEBMixerDevice;
        for (int32 kind : {PMixerChannel::kDisk, PMixerChannel::kSubmixer, PMixerChannel::kFxMixer})
            ASSERT_NE(device->createChannel(nullptr, kind), nullptr) << kind;
    }

    void TearDown() override
    {
        // Windows a failed test left open go; the others stay.
        for (int32 i = UDesktop::countWindows() - 1; i >= 0; --i)
            if (UWindow* window = UDesktop::getWindow(i);
                std::find(windowsBefore.begin(), windowsBefore.end(), window) == windowsBefore.end())
                window->close();
        FDependencies::instance()->flushDeferred(device);
        device->releaseRef();
        if (trackMixer) trackMixer->releaseRef();
        PTrackMixerDevice::setInstance(previousTrackMixer);
        UFileSelector::setRunner(previousRunner);
        UBaseView::setWindowizer(previousWindowizer);
        engine.reset();
    }

    QcmdTrackMixer& installTrackMixer()
    {
        if (!trackMixer) trackMixer = new QcmdTrackMixer;
        PTrackMixerDevice::setInstance(trackMixer);
        return *trackMixer;
    }

    // Sends the message with an action of that category and name (none for
    // a null category) and answers what notify answered.
    bool send(const char8* messageName, const char8* category, const char8* name)
    {
        FMessage message(messageName);
        if (category)
        {
            auto* action = new GAction(category, name);
            message.setObject("Action", action, 1);
        }
        return device->notify(message);
    }
    bool interpret(const char8* category, const char8* name) { return send("Interpret", category, name); }
    bool canInterpret(const char8* category, const char8* name)
    {
        return send("CanInterpret", category, name);
    }

    // The three-way answer of "Interpret".
    int32 answerOf(FMessage& message)
    {
        int32 answer = 99;
        EXPECT_TRUE(device->interpretCommand(message, answer));
        return answer;
    }

    std::vector<int32> channelMeterPositions() const
    {
        std::vector<int32> positions;
        for (int32 i = 0; i < device->countChannels(); ++i)
        {
            auto* value =
                dynamic_cast<UValue*>(device->getChannelAtIndex(i)->getValueByTag(QEBChannel::kVuSelectTag));
            positions.push_back(value ? value->getValue() : -1);
        }
        return positions;
    }

    // A window of the given kind holding `views` settings views (inside a
    // plain panel view), opened on the desktop.
    template <typename Window = UWindow>
    Window* openWindow(int32 views, std::vector<UView*>* made = nullptr)
    {
        auto* window = new Window(URect{0, 0, 300, 200}, 0, u"Window");
        auto* panel = new UView(Rect(0, 0, 300, 200));
        for (int32 i = 0; i < views; ++i)
        {
            auto* view = new QcmdSettingsView;
            panel->addView(view);
            if (made) made->push_back(view);
        }
        window->addView(panel);
        // Behind the others: the desktop's walk, front to back, meets the
        // windows in the order they were opened.
        UDesktop::addWindow(window);
        UDesktop::sendToBack(window);
        return window;
    }

    static bool isOpen(UWindow* window)
    {
        for (int32 i = 0; i < UDesktop::countWindows(); ++i)
            if (UDesktop::getWindow(i) == window) return true;
        return false;
    }

    std::optional<QebTestEngineState> engine;
    QEBMixerDevice* device = nullptr;
    QcmdTrackMixer* trackMixer = nullptr;
    PTrackMixerDevice* previousTrackMixer = nullptr;
    UBaseView::Windowizer previousWindowizer = nullptr;
    UFileSelector::Runner previousRunner = nullptr;
    std::vector<UWindow*> windowsBefore;
};

} // namespace

// ---------------------------------------------------------------------------
// What the device takes and answers

TEST_F(QcmdCommandsTest, CanInterpretTakesEveryMixerCommandAndTheDelayToggleOnly)
{
    struct Case
    {
        const char8* category;
        const char8* name;
        bool taken;
    };
    const Case cases[] = {
        {"Mixer", "Meters: Input", true},
        {"Mixer", "Windows: Close All", true},
        {"Mixer", "No Such Command", true},
        {"Audio", "Constrain Delay Compensation", true},
        {"Audio", "constrain delay compensation", false},
        {"Audio", "Meters: Input", false},
        {"Transport", "Cycle", false},
        {"mixer", "Meters: Input", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canInterpret(c.category, c.name), c.taken) << c.category << " / " << c.name;
    // Without an action the base answers.
    EXPECT_FALSE(canInterpret(nullptr, nullptr));
}

TEST_F(QcmdCommandsTest, InterpretAnswersMinusOneWithoutAnActionAndZeroForOtherCommands)
{
    FMessage bare("Interpret");
    EXPECT_EQ(answerOf(bare), -1);
    EXPECT_FALSE(device->notify(bare));

    // An object that is no action counts as none.
    FMessage wrong("Interpret");
    auto* notAnAction = new UValue;
    wrong.setObject("Action", notAnAction, 1);
    EXPECT_EQ(answerOf(wrong), -1);

    struct Case
    {
        const char8* category;
        const char8* name;
        int32 answer;
    };
    const Case cases[] = {
        {"Transport", "Cycle", 0},
        {"Audio", "Constrain Delay", 0},
        {"Mixer", "Meters: Post Fader", 1},
        {"Audio", "Constrain Delay Compensation", 1},
    };
    for (const Case& c : cases)
    {
        FMessage message("Interpret");
        message.setObject("Action", new GAction(c.category, c.name), 1);
        EXPECT_EQ(answerOf(message), c.answer) << c.category << " / " << c.name;
    }

    // Other messages are not commands.
    FMessage idle("Some Message");
    int32 answer = 99;
    EXPECT_FALSE(device->interpretCommand(idle, answer));
    EXPECT_EQ(answer, 99);
}

TEST_F(QcmdCommandsTest, CommandsReachTheDeviceThroughTheCommandManager)
{
    GCommandManager& manager = GCommandManager::instance();
    const bool wasHandler = manager.isInterpreter(device);
    manager.addInterpreter(device);
    device->getMeterPosition().setValue(1);
    EXPECT_TRUE(GCommand("Mixer", "Meters: Pre Fader").execute());
    EXPECT_EQ(device->getMeterPosition().getValue(), 3);
    EXPECT_FALSE(GCommand("Mixer", "An Unknown Command").execute()) << "no track mixer device";
    if (!wasHandler) manager.removeInterpreter(device);
}

// ---------------------------------------------------------------------------
// Meters and delay compensation

TEST_F(QcmdCommandsTest, MeterPositionCommandsSetThePositionWithAnUpdateEvenWhenUnchanged)
{
    struct Case
    {
        const char8* name;
        int32 position;
    };
    const Case cases[] = {
        {"Meters: Input", 0},
        {"Meters: Pre Fader", 3},
        {"Meters: Post Fader", 2},
        {"Meters: Post Panner", 1},
    };
    QcmdNoticeCounter counter;
    device->getMeterPosition().addDependent(&counter);
    for (const Case& c : cases)
    {
        // The same number twice: the reaction runs both times.
        for (int32 round = 0; round < 2; ++round)
        {
            const int32 before = counter.notices;
            EXPECT_TRUE(interpret("Mixer", c.name));
            EXPECT_EQ(device->getMeterPosition().getValue(), c.position) << c.name;
            EXPECT_EQ(counter.notices, before + 1) << c.name << ", round " << round;
        }
    }
    device->getMeterPosition().removeDependent(&counter);
}

TEST_F(QcmdCommandsTest, InputThenPostPannerLeavesThePositionAndEveryChannelAtPostPanner)
{
    EXPECT_TRUE(interpret("Mixer", "Meters: Input"));
    EXPECT_EQ(device->getMeterPosition().getValue(), 0);
    EXPECT_TRUE(interpret("Mixer", "Meters: Post Panner"));
    EXPECT_EQ(device->getMeterPosition().getValue(), 1);
    EXPECT_EQ(channelMeterPositions(), std::vector<int32>(static_cast<size_t>(device->countChannels()), 1));
}

TEST_F(QcmdCommandsTest, MeterTogglesFlipTheirValueWithAnUpdate)
{
    struct Case
    {
        const char8* name;
        int32 tag;
    };
    const Case cases[] = {
        {"Meters: Hold Peaks", PMixerDevice::kMeterHoldTag},
        {"Meters: Hold Forever", PMixerDevice::kMeterHoldModeTag},
        {"Meters: Fast Release", PMixerDevice::kMeterFastTag},
    };
    for (const Case& c : cases)
    {
        UValue* value = device->getParameterByTag(c.tag);
        ASSERT_NE(value, nullptr) << c.name;
        QcmdNoticeCounter counter;
        value->addDependent(&counter);
        const int32 start = value->getValue();
        EXPECT_TRUE(interpret("Mixer", c.name));
        EXPECT_EQ(value->getValue(), start ? 0 : 1) << c.name;
        EXPECT_TRUE(interpret("Mixer", c.name));
        EXPECT_EQ(value->getValue(), start) << c.name;
        EXPECT_EQ(counter.notices, 2) << c.name;
        value->removeDependent(&counter);
    }
}

TEST_F(QcmdCommandsTest, MetersResetResetsEveryChannelsMeters)
{
    std::vector<int32> before;
    for (int32 i = 0; i < device->countChannels(); ++i)
        before.push_back(device->getChannelAtIndex(i)->getCalls().meterResets);
    EXPECT_TRUE(interpret("Mixer", "Meters: Reset"));
    for (int32 i = 0; i < device->countChannels(); ++i)
        EXPECT_EQ(device->getChannelAtIndex(i)->getCalls().meterResets, before[static_cast<size_t>(i)] + 1)
            << i;
}

TEST_F(QcmdCommandsTest, ConstrainDelayCompensationTogglesOnlyWhileEnabledAndIsAlwaysTaken)
{
    UValue& constrained = device->getDelayCompConstrained();
    QcmdNoticeCounter counter;
    constrained.addDependent(&counter);
    ASSERT_EQ(constrained.getValue(), 0);

    constrained.setEnabled(false);
    EXPECT_TRUE(interpret("Audio", "Constrain Delay Compensation"));
    EXPECT_EQ(constrained.getValue(), 0);
    EXPECT_EQ(counter.notices, 0);

    EXPECT_FALSE(device->isConstraintOn());

    // The toggle's reaction runs at once: the constraint follows the value.
    constrained.setEnabled(true);
    EXPECT_TRUE(interpret("Audio", "Constrain Delay Compensation"));
    EXPECT_EQ(constrained.getValue(), 1);
    EXPECT_TRUE(device->isConstraintOn());
    EXPECT_TRUE(interpret("Audio", "Constrain Delay Compensation"));
    EXPECT_EQ(constrained.getValue(), 0);
    EXPECT_FALSE(device->isConstraintOn());
    EXPECT_EQ(counter.notices, 3); // enabling it again is a change too
    constrained.removeDependent(&counter);
}

// ---------------------------------------------------------------------------
// Settings files

TEST_F(QcmdCommandsTest, FileCommandsOpenTheSettingsFileDialogOfTheirCode)
{
    struct Case
    {
        const char8* name;
        const char8* title;
        int32 kind;
    };
    const Case cases[] = {
        {"File: Save Selected Channels", "Save Selected Channels", UFileSelector::kSaveFile},
        {"File: Load Selected Channels", "Load Selected Channels", UFileSelector::kOpenFile},
        {"File: Save Instruments", "Save Qeb Synths", UFileSelector::kSaveFile},
        {"File: Load Instruments", "Load Qeb Synths", UFileSelector::kOpenFile},
        {"File: Save All Mixer Settings", "Save All Mixer Settings", UFileSelector::kSaveFile},
        {"File: Load All Mixer Settings", "Load All Mixer Settings", UFileSelector::kOpenFile},
    };
    for (const Case& c : cases)
    {
        qcmdDialogs.clear();
        EXPECT_TRUE(interpret("Mixer", c.name));
        ASSERT_EQ(qcmdDialogs.size(), 1u) << c.name;
        EXPECT_EQ(qcmdDialogs[0].first, c.title);
        EXPECT_EQ(qcmdDialogs[0].second, c.kind) << c.name;
    }
}

// ---------------------------------------------------------------------------
// The track mixer device

TEST_F(QcmdCommandsTest, AnUnknownMixerCommandIsTakenOnlyWhenTheTrackMixerDeviceTakesIt)
{
    // No track mixer device: not taken.
    EXPECT_FALSE(interpret("Mixer", "Windows: Close All"));

    QcmdTrackMixer& trackMixer = installTrackMixer();
    trackMixer.takes = true;
    FMessage message("Interpret");
    message.setObject("Action", new GAction("Mixer", "Windows: Close All"), 1);
    EXPECT_EQ(answerOf(message), 1);
    trackMixer.takes = false;
    EXPECT_FALSE(interpret("Mixer", "Show Inputs"));
    // Names are whole and case-sensitive: these are not the device's own.
    EXPECT_FALSE(interpret("Mixer", "meters: input"));
    EXPECT_FALSE(interpret("Mixer", "Meters: Input "));
    EXPECT_EQ(trackMixer.commands, (std::vector<std::string>{"Windows: Close All", "Show Inputs",
                                                             "meters: input", "Meters: Input "}));

    // The device's own commands and the other categories never reach it.
    trackMixer.commands.clear();
    EXPECT_TRUE(interpret("Mixer", "Meters: Input"));
    EXPECT_FALSE(interpret("Transport", "Windows: Close All"));
    EXPECT_TRUE(trackMixer.commands.empty());
}

TEST_F(QcmdCommandsTest, TheTrackMixerDeviceStopsBeingTheProgramsWhenItGoes)
{
    auto* standIn = new PTrackMixerDevice;
    PTrackMixerDevice::setInstance(standIn);
    // With no track mixer window the command is handled and does nothing.
    EXPECT_TRUE(interpret("Mixer", "Windows: Close All"));
    standIn->releaseRef();
    EXPECT_EQ(PTrackMixerDevice::getInstance(), nullptr);
    EXPECT_FALSE(interpret("Mixer", "Windows: Close All"));
}

// ---------------------------------------------------------------------------
// Channel-settings views

TEST_F(QcmdCommandsTest, NextSettingsWithOneOpenViewDoesNothing)
{
    UWindow* window = openWindow(1);
    EXPECT_TRUE(interpret("Mixer", "Settings: Next Settings"));
    EXPECT_TRUE(qcmdWindowizer.calls.empty());
    EXPECT_EQ(window->getFrontCount(), 0);
    window->close();
}

TEST_F(QcmdCommandsTest, NextSettingsBringsTheLastViewsWindowToTheFront)
{
    // Windows of one class: the last view stays where it is.
    UWindow* first = openWindow(1);
    UWindow* second = openWindow(1);
    EXPECT_TRUE(interpret("Mixer", "Settings: Next Settings"));
    EXPECT_TRUE(qcmdWindowizer.calls.empty());
    EXPECT_EQ(first->getFrontCount(), 0);
    EXPECT_EQ(second->getFrontCount(), 1);

    // Two views in one window: that window comes to the front.
    second->close();
    std::vector<UView*> views;
    UWindow* shared = openWindow(2, &views);
    // first, then shared's two: the last is shared's second.
    EXPECT_TRUE(interpret("Mixer", "Settings: Next Settings"));
    EXPECT_TRUE(qcmdWindowizer.calls.empty());
    EXPECT_EQ(shared->getFrontCount(), 1);
    shared->close();
    first->close();
}

TEST_F(QcmdCommandsTest, NextSettingsPutsTheLastViewIntoAWindowOfItsOwnWhenTheWindowClassesDiffer)
{
    std::vector<UView*> views;
    UWindow* mixer = openWindow<UDocWindow>(1, &views);
    UWindow* other = openWindow(1, &views);
    EXPECT_TRUE(interpret("Mixer", "Settings: Next Settings"));
    ASSERT_EQ(qcmdWindowizer.calls.size(), 1u);
    EXPECT_EQ(qcmdWindowizer.calls[0].first, views[1]);
    EXPECT_EQ(qcmdWindowizer.calls[0].second, UBaseView::kWindowOfItsOwn);
    // Its new window is the one brought to the front.
    UWindow* own = views[1]->getWindow();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, other);
    EXPECT_TRUE(own->isA("UPanel"));
    EXPECT_EQ(own->getFrontCount(), 1);
    EXPECT_EQ(other->getFrontCount(), 0);
    EXPECT_EQ(mixer->getFrontCount(), 0);

    // A refused windowize leaves the view in its window, which still comes
    // to the front.
    qcmdWindowizer = QcmdWindowizerLog();
    qcmdWindowizer.refuse = true;
    own->close();
    views.clear();
    UWindow* another = openWindow(1, &views);
    EXPECT_TRUE(interpret("Mixer", "Settings: Next Settings"));
    EXPECT_EQ(qcmdWindowizer.calls.size(), 1u);
    EXPECT_EQ(views[0]->getWindow(), another);
    EXPECT_EQ(another->getFrontCount(), 1);
    another->close();
    other->close();
    mixer->close();
}

TEST_F(QcmdCommandsTest, CloseAllClosesEachWindowThatShowsASettingsViewOnce)
{
    UWindow* plain = openWindow(0);
    UWindow* two = openWindow(2);
    UWindow* host = openWindow<UDocWindow>(1);
    // An attached window with a view of its own, whose host closes too.
    auto* attached = new UPanel(URect{0, 0, 100, 100}, 0, u"Attached");
    attached->addView(new QcmdSettingsView);
    host->addAttachedWindow(attached);
    // A host without a settings view keeps its place; its attached one goes.
    UWindow* keeper = openWindow(0);
    auto* keptAttached = new UPanel(URect{0, 0, 100, 100}, 0, u"Attached");
    keptAttached->addView(new QcmdSettingsView);
    keeper->addAttachedWindow(keptAttached);

    CmArray found(0, 10);
    ASSERT_EQ(UDesktop::collectViews(QEBMixerDevice::kSettingsViewClass, found), 5);
    found.removeAll();

    EXPECT_TRUE(interpret("Mixer", "Settings: Close All"));
    EXPECT_TRUE(isOpen(plain));
    EXPECT_FALSE(isOpen(two));
    EXPECT_FALSE(isOpen(host));
    EXPECT_TRUE(isOpen(keeper));
    EXPECT_EQ(keeper->countAttachedWindows(), 0);
    EXPECT_EQ(UDesktop::collectViews(QEBMixerDevice::kSettingsViewClass, found), 0);
    plain->close();
    keeper->close();
}
