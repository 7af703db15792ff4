/*
 * Exercises the transport device bare, through its start-up, and inside a fixture that gives it a
 * transport and markers. Tests press a button by setting its value with an update, or call the
 * interface; the device passes the request on, step() then lets time pass for the transport, and
 * idle() refreshes the activity lamps and the tempo field. A check that follows a press with no
 * step reads what the device does at once, while the transport's own position needs the step
 * first. Modifiers, options, defaults and the device instance are shared between tests.
 */
#include "transportdevices/transportdevice.h"

#include "base/values/ufloatvalue.h"
#include "transport/clock/tzolslave.h"
#include "transport/time/itempotrack.h"
#include "transportdevicetesting.h"

#include <cmath>
#include <string>

using namespace TransportDeviceTesting;

namespace
{

// ----- The device's surface -----

TEST(TransportDeviceSurface, ParameterTableHasItsRowsInOrder)
{
    auto* device = new TransportDevice;
    ASSERT_EQ(device->countParameters(), 67);
    struct Row
    {
        int32 index;
        int32 tag;
        const char8* name;
    };
    const Row rows[] = {
        {0, 4015, "start"},           {1, 4016, "stop"},
        {4, 4113, "fastForward"},     {5, 4112, "fastRewind"},
        {6, 1, "returnToZero"},       {10, 4019, "record"},
        {11, 4116, "onButtonRecord"}, {19, 4023, "time"},
        {20, 4102, "time2"},          {21, 4024, "displayTime"},
        {30, 4104, "timeDomain"},     {35, 4034, "syncActive"},
        {43, 4107, "recordMode"},     {46, 4110, "midiInActivity"},
        {48, 1304, "markerButtonL"},  {50, 1200, "markerButton1"},
        {64, 1214, "markerButton15"}, {65, 0, "markerWindow"},
        {66, 3000, "rehearsalTempo"},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(device->getParameterTag(row.index), row.tag) << row.name;
        // Name, tag and index have to lead to the same value: name and tag are looked up
        // separately and the results compared as pointers. Tag 0 is a tag like the others, held by
        // markerWindow.
        UValue* byName = device->findValueByPath(row.name);
        ASSERT_NE(byName, nullptr) << row.name;
        EXPECT_EQ(byName, device->getParameterByTag(row.tag)) << row.name;
        EXPECT_EQ(byName->getTag(), row.tag) << row.name;
    }
    // The fifteen marker buttons stand without a gap, so row and tag both grow with n:
    // markerButton15, n = 14, is row 64 with tag 1214.
    for (int32 n = 0; n < 15; ++n)
        EXPECT_EQ(device->getParameterTag(50 + n), 1200 + n);
    device->releaseRef();
}

TEST(TransportDeviceSurface, StartsWithStopLitAndItsDefaults)
{
    auto* device = new TransportDevice;
    EXPECT_EQ(device->findValueByPath("stop")->getValue(), 1);
    for (const char8* name : {"start", "record", "cycle", "punchIn", "punchOut", "syncActive", "metronomeOn"})
        EXPECT_EQ(device->findValueByPath(name)->getValue(), 0) << name;
    EXPECT_EQ(device->getJogValue().getValue(), 500);
    EXPECT_EQ(device->getShuttleValue().getValue(), 500);
    EXPECT_EQ(device->getWindMode(), TransportDevice::kWindAdjustToZoom);
    // Normal winding runs at 4 times real time. The fast buttons multiply the two, 4.0 * 4.0 =
    // 16.0, as the fast forward test reads back.
    EXPECT_DOUBLE_EQ(device->getWindSpeed(), 4.0);
    EXPECT_DOUBLE_EQ(device->getFastWindFactor(), 4.0);
    EXPECT_EQ(device->getDropOutFrames(), 10);
    EXPECT_EQ(device->getLockFrames(), 3);
    EXPECT_EQ(device->getInhibitMilliseconds(), 500);
    EXPECT_EQ(device->getBarDisplayOffset(), 0);
    TTime end;
    device->getTimeValue().getMaxTime(end);
    EXPECT_DOUBLE_EQ(end.seconds(), 1800.0);
    // Value paths of the device itself come before the table.
    EXPECT_EQ(device->findValueByPath("prerolling"), device->getPrerolling());
    EXPECT_NE(device->findValueByPath("autoQuantize"), nullptr);
    EXPECT_EQ(device->findValueByPath("noSuchValue"), nullptr);
    device->releaseRef();
}

// A node with one value of its own, "subLevel".
class SubLevelNode : public PDeviceNode
{
public:
    SubLevelNode() : PDeviceNode("Sub", nullptr) {}
    std::intptr_t getInfo(int32 selector, int32 indexOrTag, const char8* name) override
    {
        // Answers the count itself and leaves the other requests to the table lookup. The 1 stands
        // in three places, here, in the lookup and in the size of kRows, and they must agree or
        // the lookup would miss rows or run past them.
        if (selector == kInfoCount) return 1;
        return lookupInfo(this, selector, indexOrTag, name, kRows, 1);
    }
    UIntValue level{0, 10};
    static const PParamInfo kRows[1];
};
// The array is only declared inside the class and needs this definition outside it. Its single row
// ties the name subLevel and tag 7 to the member level.
const PParamInfo SubLevelNode::kRows[1] = {
    {7, PPARAM_MEMBER(SubLevelNode, level), "subLevel", nullptr, nullptr, 0, 0}};

TEST(TransportDeviceSurface, SubDevicesAnswerPathsTheDeviceLacks)
{
    auto* device = new TransportDevice;
    auto* sub = new SubLevelNode;
    EXPECT_EQ(device->findValueByPath("subLevel"), nullptr);
    device->addSubDevice(sub);
    // Added twice on purpose: the second add must not count, since one removal further down is
    // enough to make the path unknown again.
    device->addSubDevice(sub);
    EXPECT_EQ(device->findValueByPath("subLevel"), &sub->level);
    // The device's own values come first.
    EXPECT_EQ(device->findValueByPath("deviceName"), device->PDevice::findValueByPath("deviceName"));
    device->removeSubDevice(sub);
    EXPECT_EQ(device->findValueByPath("subLevel"), nullptr);
    sub->releaseRef();
    device->releaseRef();
}

// ----- Start-up -----

TEST(TransportDeviceStartUp, AddsTheDeviceAndAnswersTheHostGetters)
{
    FHostClasses::runRegistrars();
    // The studio has to be there before startUp(), which adds the device to it; the test then
    // finds the device in the studio by its id.
    auto* studio = new PStudio;
    ASSERT_EQ(TransportDevice::getInstance(), nullptr);
    EXPECT_EQ(FHostClasses::getInstance(Veltraxon::ITransportDevice2::iid), nullptr);
    const int32 commandsBefore = GCommandManager::instance().countCommands();

    TransportDevice::startUp();
    TransportDevice* device = TransportDevice::getInstance();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(studio->findDeviceNodeById("Transport"), device);
    EXPECT_EQ(device->getNodeFlags() & TransportDevice::kStudioFlags, TransportDevice::kStudioFlags);
    EXPECT_EQ(GCommandManager::instance().countCommands(), commandsBefore + 80) << "one command per name";
    // Both interface ids lead to the same object and the same interface pointer. Each answer comes
    // with a reference of its own, so it is released every time round.
    for (const Veltraxon::FUID* iid : {&Veltraxon::ITransportDevice2::iid, &Veltraxon::ITransportDevice::iid})
    {
        Veltraxon::FUnknown* answer = FHostClasses::getInstance(*iid);
        EXPECT_EQ(answer, static_cast<Veltraxon::ITransportDevice2*>(device));
        if (answer) answer->release();
    }
    EXPECT_EQ(FDefaultPool::instance()->getDefaults("Transport")->getInt("RecordFromLeftLoc"), 0);
    EXPECT_TRUE(FDefaultPool::instance()->getDefaults("Transport")->getInt64("RecordFromLeftLoc") == 0);

    // shutDown() ends the answers to the host's request. The test then clears what else has gone
    // into shared places: the commands, the studio's devices and the defaults.
    TransportDevice::shutDown();
    EXPECT_EQ(FHostClasses::getInstance(Veltraxon::ITransportDevice2::iid), nullptr);
    GCommandManager::instance().removeCommands("Transport");
    studio->removeAllDevices();
    studio->releaseRef();
    FDefaultPool::instance()->removeDefaults("Transport", 0);
}

// ----- The interface -----

class TransportDeviceInterfaceTest : public ActivatedDeviceTest
{
};

TEST_F(TransportDeviceInterfaceTest, SetCycleOrdersTheLocators)
{
    Veltraxon::ITransportDevice2* face = device;
    // Given the wrong way round, 5 and 2 become left 2 and right 5, and the transport's locators
    // get the ordered pair as well.
    face->setCycle(5.0, 2.0);
    EXPECT_DOUBLE_EQ(face->getCycleLeft(), 2.0);
    EXPECT_DOUBLE_EQ(face->getCycleRight(), 5.0);
    EXPECT_DOUBLE_EQ(transport->getLeftLocator().seconds(), 2.0);
    EXPECT_DOUBLE_EQ(transport->getRightLocator().seconds(), 5.0);
}

// A tempo track that changes without telling anyone, as the project's does
// when a tapped tempo is written into it.
class SilentTempoTrack : public Veltraxon::ITempoTrack
{
public:
    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kResultFalse;
    }
    // The track lives on the stack, so counting references has no effect on its life; the count
    // returned is a constant.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    float getTempo(double) override { return bpm; }
    float getTempoAtTime(double) override { return bpm; }
    // 480 ticks to a beat: at 120 beats a minute 2 s are 2 * 120 / 60 * 480 = 1920 ticks, and
    // ppqToSeconds() turns them back into 2 s. That way round divides by bpm, which must not be 0.
    double secondsToPpq(double seconds) override { return seconds * bpm / 60.0 * 480.0; }
    double ppqToSeconds(double ppq) override { return ppq / 480.0 * 60.0 / bpm; }
    void setRehearsalTempo(float) override {}
    float getRehearsalTempo() override { return bpm; }
    void setRehearsalMode(bool) override {}
    bool isRehearsalMode() override { return false; }
    bool isChangePending() override { return false; }
    float bpm = 120.0f;
};

// A changed tempo track shows in the tempo field once the transport is
// located again, also to where it already is.
TEST_F(TransportDeviceInterfaceTest, ALocateWhereTheTransportIsShowsAChangedTempo)
{
    SilentTempoTrack tempo;
    transport->setTempoTrack(&tempo);
    locateTo(2.0);
    for (int i = 0; i < 3; ++i)
        step();
    auto& field = static_cast<UFloatValue&>(value("tempo"));
    EXPECT_FLOAT_EQ(field.getFloat(), 120.0f);
    tempo.bpm = 96.5f;
    idle();
    EXPECT_FLOAT_EQ(field.getFloat(), 120.0f) << "nothing told the device yet";
    // The target is where the transport already stands, so the position does not change; the
    // request alone makes the device read the track again, and the next idle turn shows it.
    device->locate(seconds(transport->getPositionSeconds()), 0);
    idle();
    EXPECT_FLOAT_EQ(field.getFloat(), 96.5f);
    // The track is a local object, so the transport has to let go of it before the test returns.
    transport->setTempoTrack(nullptr);
}

TEST_F(TransportDeviceInterfaceTest, SwitchesAnswerWhatWasSet)
{
    Veltraxon::ITransportDevice2* face = device;
    face->setPunchIn(true);
    EXPECT_TRUE(face->isPunchIn());
    EXPECT_FALSE(face->isPunchOut());
    EXPECT_TRUE(transport->isPunchInEnabled());
    face->setPunchOut(true);
    face->setPunchIn(false);
    EXPECT_TRUE(face->isPunchOut());
    EXPECT_FALSE(face->isPunchIn());
    face->setPreRollTime(1.5);
    face->setPreRollOn(true);
    EXPECT_DOUBLE_EQ(face->getPreRollTime(), 1.5);
    EXPECT_TRUE(face->isPreRollOn());
    face->setPostRollTime(2.5);
    face->setPostRollOn(true);
    EXPECT_DOUBLE_EQ(face->getPostRollTime(), 2.5);
    EXPECT_TRUE(face->isPostRollOn());
    face->setCycleActive(true);
    EXPECT_TRUE(face->isCycleActive());
    EXPECT_TRUE(transport->isCycleOn());
}

TEST_F(TransportDeviceInterfaceTest, SetParameterValueLeavesTheTimeDomainAlone)
{
    UValue& domain = value("timeDomain");
    const int32 before = domain.getValue();
    // Picks a value other than the present one, 3 if it is 1 and 1 otherwise, so an unchanged
    // domain really means the call was ignored. The metronome call shows that the method does set
    // other values.
    device->setParameterValue(TransportDevice::kTimeDomain, before == 1 ? 3 : 1);
    EXPECT_EQ(domain.getValue(), before);
    device->setParameterValue(TransportDevice::kMetronomeOn, 1);
    EXPECT_EQ(value("metronomeOn").getValue(), 1);
}

TEST_F(TransportDeviceInterfaceTest, DisplaysHearNewPositionsUntilRemoved)
{
    struct LoggingDisplay : Veltraxon::ITransportDisplay
    {
        tresult queryInterface(const Veltraxon::TUID, void** obj) override
        {
            *obj = nullptr;
            return Veltraxon::kNoInterface;
        }
        uint32 addRef() override { return 1; }
        uint32 release() override { return 1; }
        void setPosition(double at) override { positions.push_back(at); }
        std::vector<double> positions;
    } display;
    device->addTransportDisplay(&display);
    device->locate(3.0);
    step();
    ASSERT_FALSE(display.positions.empty());
    EXPECT_DOUBLE_EQ(display.positions.back(), 3.0);
    // The first removal finds the display and the second does not, which the result tells apart.
    // The display is a local object, so it must be off the device before the test ends.
    EXPECT_EQ(device->removeTransportDisplay(&display), Veltraxon::kResultOk);
    EXPECT_EQ(device->removeTransportDisplay(&display), Veltraxon::kResultFalse);
    const size_t heard = display.positions.size();
    device->locate(4.0);
    step();
    EXPECT_EQ(display.positions.size(), heard);
}

// ----- MIDI activity -----

TEST_F(TransportDeviceInterfaceTest, MidiActivityRaisesOnIdleAndDecays)
{
    struct Case
    {
        int32 lamp;
        int32 level;
        int32 afterIdle;
    };
    // Lamp, level, lamp after one idle turn. A raise adds the level and stops at 127: 60 + 100
    // gives 127, 0 + 20 gives 20. At 110 a level of 100 raises nothing and the lamp falls by 3 to
    // 107; 2 - 3 stops at 0.
    const Case cases[] = {{60, 100, 127}, {110, 100, 107}, {0, 20, 20}, {2, 0, 0}};
    UValue& lamp = value("midiInActivity");
    for (const Case& entry : cases)
    {
        lamp.setValue(entry.lamp);
        device->noteMidiInActivity(entry.level);
        EXPECT_EQ(lamp.getValue(), entry.lamp) << "raised before the idle turn";
        idle();
        EXPECT_EQ(lamp.getValue(), entry.afterIdle) << entry.lamp << " + " << entry.level;
    }
    lamp.setValue(10);
    idle();
    EXPECT_EQ(lamp.getValue(), 7);
    device->noteMidiOutActivity(50);
    idle();
    EXPECT_EQ(value("midiOutActivity").getValue(), 50);
    // The noted level is used up by one idle turn: without a new one the lamp falls from 50 to 47
    // instead of rising again.
    idle();
    EXPECT_EQ(value("midiOutActivity").getValue(), 47);
}

// ----- Playing, stopping and locating -----

TEST_F(TransportDeviceInterfaceTest, StartRunsTheTransportAndLightsTheLamps)
{
    device->locate(2.0);
    step();
    playDevice();
    EXPECT_TRUE(device->isRunning());
    EXPECT_EQ(value("start").getValue(), 1);
    EXPECT_EQ(value("stop").getValue(), 0);
    EXPECT_DOUBLE_EQ(device->getStartPosition().seconds(), 2.0);
    step(1.0);
    EXPECT_NEAR(device->getDisplayPosition(), transport->getPositionSeconds(), 1e-9);
    EXPECT_GT(device->getPosition(), 2.5);
    device->stop();
    step();
    EXPECT_FALSE(device->isRunning());
    EXPECT_EQ(value("stop").getValue(), 1);
    EXPECT_EQ(value("start").getValue(), 0);
}

TEST_F(TransportDeviceInterfaceTest, SecondStopReturnsToTheStartPosition)
{
    device->locate(2.0);
    step();
    playDevice();
    step(1.0);
    device->stop();
    step();
    const double stoppedAt = transport->getPositionSeconds();
    EXPECT_GT(stoppedAt, 2.5);
    // This stop comes while nothing runs, and that is what sends the transport back; the first one
    // left it where it was.
    device->stop();
    step();
    EXPECT_DOUBLE_EQ(transport->getPositionSeconds(), 2.0);
    EXPECT_DOUBLE_EQ(device->getPosition(), 2.0);
}

TEST_F(TransportDeviceInterfaceTest, ReturnToStartOnStopReturnsAtOnce)
{
    // With this option one stop both halts the transport and takes it back to 2.0, which otherwise
    // needs a second stop.
    TransportDevice::options().returnToStartOnStop.store(true);
    device->locate(2.0);
    step();
    playDevice();
    step(1.0);
    device->stop();
    step();
    EXPECT_DOUBLE_EQ(transport->getPositionSeconds(), 2.0);
}

TEST_F(TransportDeviceInterfaceTest, CursorMoveWhilePlayingLocatesOnceDue)
{
    playDevice();
    const double before = transport->getPlayPosition();
    device->setCursor(30.0);
    // The pending value is the play time at which the move falls due, 2 s from now, not the place
    // of the cursor, which is 30.
    EXPECT_NEAR(device->getPendingCursor(), before + 2.0, 1e-9);
    EXPECT_DOUBLE_EQ(device->getDisplayPosition(), 30.0);
    // The transport plays on where it was until the moment passed, showing
    // the cursor meanwhile...
    step(1.0);
    EXPECT_LT(transport->getPositionSeconds(), 5.0);
    EXPECT_DOUBLE_EQ(device->getDisplayPosition(), 30.0);
    // ...then it is located there and plays on from there.
    step(1.5);
    // 1.0 and 1.5 s make 2.5 s, past the delay of 2 s. The move has been made and the pending time
    // is back at 0, which stands for none.
    EXPECT_DOUBLE_EQ(device->getPendingCursor(), 0.0);
    step();
    step(transport->getStartLatency() + 0.001);
    EXPECT_NEAR(transport->getPositionSeconds(), 30.0, 0.05);
    EXPECT_TRUE(device->isRunning());
    EXPECT_EQ(transport->getRequestedState(), TGTransport::kRequestPlay);
}

TEST_F(TransportDeviceInterfaceTest, CursorMoveWhileStoppedLocatesOnceDue)
{
    device->setCursor(12.0);
    // The delay runs on while the transport stands still: nothing has moved after 1.0 s, and after
    // 2.5 s the cursor is due.
    step(1.0);
    EXPECT_DOUBLE_EQ(transport->getPositionSeconds(), 0.0);
    step(1.5);
    step();
    EXPECT_DOUBLE_EQ(device->getPendingCursor(), 0.0);
    EXPECT_DOUBLE_EQ(transport->getPositionSeconds(), 12.0);
    // Starting with a cursor move pending starts from the cursor.
    device->setCursor(20.0);
    playDevice();
    // Starting does not wait for the delay: the pending cursor becomes the start position at once.
    EXPECT_DOUBLE_EQ(device->getStartPosition().seconds(), 20.0);
    EXPECT_NEAR(transport->getPositionSeconds(), 20.0, 0.05);
}

TEST_F(TransportDeviceInterfaceTest, RewindReleasesItselfAtZero)
{
    device->locate(0.5);
    step();
    value("rewind").setValueAndUpdate(1);
    EXPECT_TRUE(device->isWindingBackward());
    EXPECT_DOUBLE_EQ(device->getCurrentWindSpeed(), 4.0);
    // At 4 times real time each step of 0.05 s takes off 0.2 s: 0.5, 0.3, 0.1 and then 0. The
    // limit of 20 keeps a wind that fails to end from looping forever.
    for (int i = 0; i < 20 && device->isWindingBackward(); ++i)
        step(0.05);
    EXPECT_FALSE(device->isWindingBackward());
    EXPECT_EQ(value("rewind").getValue(), 0);
    EXPECT_DOUBLE_EQ(device->getDisplayPosition(), 0.0);
}

TEST_F(TransportDeviceInterfaceTest, FastForwardWindsFasterAndLocatesWhenReleased)
{
    device->locate(1.0);
    step();
    value("fastForward").setValueAndUpdate(1);
    EXPECT_TRUE(device->isWindingForward());
    EXPECT_DOUBLE_EQ(device->getCurrentWindSpeed(), 16.0);
    step(0.5);
    // 0.5 s at 16 times real time is 8 s, from 1.0 to 9.0. This is the shown position; the
    // transport itself is checked after the button is let go, which locates it there.
    EXPECT_NEAR(device->getDisplayPosition(), 9.0, 1e-6);
    value("fastForward").setValueAndUpdate(0);
    step();
    EXPECT_FALSE(device->isWindingForward());
    EXPECT_NEAR(transport->getPositionSeconds(), 9.0, 1e-6);
}

TEST_F(TransportDeviceInterfaceTest, NudgeSteps)
{
    struct Case
    {
        int32 domainType;
        double from; // in units of the domain
        bool up;
        double to;
    };
    // In a frame domain the position is rounded to a whole frame first: 10.6 becomes 11 and goes
    // up to 12, 10.4 becomes 10 and goes down to 9. Seconds keep their fraction, 3.25 to 4.25.
    const Case cases[] = {
        {TTimeDomain::kFrames25, 10.6, true, 12.0},
        {TTimeDomain::kFrames25, 10.4, false, 9.0},
        {TTimeDomain::kSeconds, 3.25, true, 4.25},
        {TTimeDomain::kSeconds, 3.25, false, 2.25},
    };
    for (const Case& entry : cases)
    {
        transport->setTimeDomainType(entry.domainType);
        const TTimeDomain domain(entry.domainType, 1.0);
        device->locate(TTime(domain, entry.from), 0);
        step();
        value(entry.up ? "nudgeUp" : "nudgeDown").setValueAndUpdate(1);
        EXPECT_NEAR(TTime(domain, device->getTimeValue().getTime()).value, entry.to, 1e-9)
            << entry.domainType << " from " << entry.from;
        EXPECT_EQ(value(entry.up ? "nudgeUp" : "nudgeDown").getValue(), 0);
    }
}

TEST_F(TransportDeviceInterfaceTest, FrameNudgeCommandsStepFramesInEveryDisplayDomain)
{
    transport->setTimeDomainType(TTimeDomain::kSeconds);
    transport->setFrameRateType(TTimeDomain::kFrames25);
    // The display domain is seconds, yet the command counts in frames of 1/25 s: 10.6 is rounded
    // to 11 and stepped to 12, then back to 11.
    device->locate(TTime(TTimeDomain::kFrames25, 1.0, 10.6), 0);
    step();
    EXPECT_TRUE(command("Nudge Frame Up"));
    EXPECT_NEAR(device->getPosition() * 25.0, 12.0, 1e-9);
    EXPECT_TRUE(command("Nudge Frame Down"));
    EXPECT_NEAR(device->getPosition() * 25.0, 11.0, 1e-9);
}

TEST_F(TransportDeviceInterfaceTest, StepBarGoesToBarStarts)
{
    transport->setTimeDomainType(TTimeDomain::kMusical);
    const TTimeDomain musical = transport->getMusicalDomain();
    // A bar is 1920 ticks long here, so 2000 lies inside the second bar. Stepping goes to the next
    // bar start, 3840, and not one bar length on to 3920.
    device->locate(TTime(musical, 2000.0), 0);
    step();
    value("stepBar").setValueAndUpdate(1);
    EXPECT_NEAR(TTime(musical, device->getTimeValue().getTime()).value, 3840.0, 1e-6);
    value("stepBar").setValueAndUpdate(1);
    EXPECT_NEAR(TTime(musical, device->getTimeValue().getTime()).value, 5760.0, 1e-6);
    value("stepBackBar").setValueAndUpdate(1);
    EXPECT_NEAR(TTime(musical, device->getTimeValue().getTime()).value, 3840.0, 1e-6);
    // In a musical domain nudging steps bars.
    value("nudgeDown").setValueAndUpdate(1);
    EXPECT_NEAR(TTime(musical, device->getTimeValue().getTime()).value, 1920.0, 1e-6);
}

// ----- Recording -----

TEST_F(TransportDeviceInterfaceTest, RecordFromStopLeadsInTwoBars)
{
    device->locate(10.0);
    step();
    value("record").setValueAndUpdate(1);
    // 3840 ticks at 120 beats a minute: 4 s before the start.
    EXPECT_TRUE(device->isRecording());
    EXPECT_TRUE(device->isRunning());
    // The start position and the punch-in stay at 10 although the transport sets off earlier: 3840
    // / 480 are 8 beats of half a second, so it begins at 10 - 4 = 6.
    EXPECT_DOUBLE_EQ(device->getStartPosition().seconds(), 10.0);
    EXPECT_DOUBLE_EQ(transport->getPunchInTime().seconds(), 10.0);
    EXPECT_EQ(device->getPrerolling()->getValue(), 1);
    step();
    EXPECT_NEAR(transport->getPositionSeconds(), 6.0, 1e-9);
}

TEST_F(TransportDeviceInterfaceTest, OneButtonRecordNeedsTwoDistinctLocators)
{
    // With both locators at 4.0 there is nothing between them to record, so the press is refused:
    // no recording, no armed punch-out, and the button lets go by itself.
    device->setCycle(4.0, 4.0);
    value("onButtonRecord").setValueAndUpdate(1);
    EXPECT_FALSE(device->isRecording());
    EXPECT_FALSE(device->isPunchOut());
    EXPECT_EQ(value("onButtonRecord").getValue(), 0);

    device->setCycle(4.0, 8.0);
    // Switched on first so that the press is seen to switch it off. Recording then starts from the
    // left locator, 4.0, with the punch-out at the right one, 8.0.
    device->setCycleActive(true);
    value("onButtonRecord").setValueAndUpdate(1);
    EXPECT_TRUE(device->isRecording());
    EXPECT_TRUE(device->isPunchOut());
    EXPECT_FALSE(device->isCycleActive());
    EXPECT_DOUBLE_EQ(device->getPunchOutTimeValue().getTime().seconds(), 8.0);
    EXPECT_DOUBLE_EQ(device->getStartPosition().seconds(), 4.0);
    // The armed punch-out holds the cycle off.
    device->setCycleActive(true);
    EXPECT_FALSE(device->isCycleActive());
    device->stop();
    step();
    EXPECT_FALSE(device->isPunchOut());
}

TEST_F(TransportDeviceInterfaceTest, OfflinePressesOnlyUpdateTheLamps)
{
    transport->setTransportState(TGTransport::kOffline);
    value("start").setValueAndUpdate(1);
    // The request has not changed, and the lamps are set back to the real state, start dark and
    // stop lit, rather than left as pressed.
    EXPECT_EQ(transport->getRequestedState(), TGTransport::kRequestStop);
    EXPECT_EQ(value("start").getValue(), 0);
    EXPECT_EQ(value("stop").getValue(), 1);
    value("cycle").setValueAndUpdate(1);
    EXPECT_FALSE(transport->isCycleOn());
    transport->setTransportState(TGTransport::kRealTime);
}

// ----- Markers -----

TEST_F(TransportDeviceInterfaceTest, MarkerButtonsLocateOrSetWithAModifier)
{
    markers.markers = {{1, 4.0}, {3, 9.0}};
    value("markerButton3").setValueAndUpdate(1);
    EXPECT_DOUBLE_EQ(device->getPosition(), 9.0);
    EXPECT_EQ(value("markerButton3").getValue(), 0);
    // With a modifier held the button stores the shown position, 9.0 from the press before,
    // instead of going to its marker. The controller is shared, so the modifier is cleared right
    // after the press or the later ones would meet it too.
    UController::instance().setModifiers(UController::kShift);
    value("markerButton5").setValueAndUpdate(1);
    UController::instance().setModifiers(0);
    EXPECT_DOUBLE_EQ(markers.markers[5], 9.0);

    // Next and previous from the shown position; none before the first: 0.
    device->locate(5.0);
    step();
    // The markers within reach are at 4 and 9. Previous goes from 5 to 4, then from 4 to 0 because
    // a marker at the position itself does not count; next goes from 0 to 4.
    value("gotoPrevMarker").setValueAndUpdate(1);
    EXPECT_DOUBLE_EQ(device->getPosition(), 4.0);
    value("gotoPrevMarker").setValueAndUpdate(1);
    EXPECT_DOUBLE_EQ(device->getPosition(), 0.0);
    value("gotoNextMarker").setValueAndUpdate(1);
    EXPECT_DOUBLE_EQ(device->getPosition(), 4.0);

    value("markerWindow").setValueAndUpdate(1);
    EXPECT_EQ(markers.windowShown, 1);
}

TEST_F(TransportDeviceInterfaceTest, LocatorButtonsLocateOrSetWithAModifier)
{
    device->setCycle(2.0, 6.0);
    value("markerButtonR").setValueAndUpdate(1);
    EXPECT_DOUBLE_EQ(device->getPosition(), 6.0);
    // No step follows, so the left locator has to take the cursor's place, not the transport's,
    // which is still elsewhere.
    device->setCursor(3.5);
    UController::instance().setModifiers(UController::kCommand);
    value("markerButtonL").setValueAndUpdate(1);
    UController::instance().setModifiers(0);
    EXPECT_DOUBLE_EQ(device->getCycleLeft(), 3.5);
    EXPECT_DOUBLE_EQ(transport->getLeftLocator().seconds(), 3.5);
}

} // namespace

namespace
{

// A control surface's transport target that counts what it hears.
class CountingZolTarget : public IZolTarget
{
public:
    void started() override { ++starts; }
    void stopped() override {}
    void located(double) override {}
    void update(double, double, double) override {}
    void jumped() override {}
    double getUpdateInterval() override { return 0.0; }
    int starts = 0;
};

TEST_F(TransportDeviceInterfaceTest, ControlSurfaceSlavesFollowTheTransportUntilRemoved)
{
    CountingZolTarget first;
    CountingZolTarget second;
    EXPECT_EQ(device->addZolSlave(&first), Veltraxon::kResultOk);
    // Adding a target again makes a second slave instead of being ignored as with sub-devices, so
    // first counts 2 for a single start. Null is refused.
    EXPECT_EQ(device->addZolSlave(&first), Veltraxon::kResultOk);
    EXPECT_EQ(device->addZolSlave(&second), Veltraxon::kResultOk);
    EXPECT_EQ(device->addZolSlave(nullptr), Veltraxon::kInvalidArgument);
    playDevice();
    EXPECT_EQ(first.starts, 2);
    EXPECT_EQ(second.starts, 1);
    device->stop();
    step();
    // Every slave of the target goes.
    device->removeZolSlave(&first);
    playDevice();
    // first stays at 2 because both of its slaves are gone, while second hears the new start and
    // goes from 1 to 2.
    EXPECT_EQ(first.starts, 2);
    EXPECT_EQ(second.starts, 2);
}

} // namespace
