/*
 * These tests host a real test copy of a MIDI plug-in module and follow events, parameters,
 * transport calls, state and views between the host and the plug-in. The fixture installs the
 * module, creates the plug-in as a component, wraps it in a host and puts that host in a channel
 * slot whose output is captured. The plug-in reports its calls in an environment variable, so a
 * test clears that log, acts, and compares the text. Changes made on another thread reach the
 * host's values in the idle pass, which the tests trigger by message. The accessor and the device
 * shared by the hosts are also tested by themselves, without a plug-in.
 */
#include "midi/effects/plugin/pmidieffectplugin.h"

#include "../effecttesting.h"
#include "tessel/tests/audio/plugins/plugintesting.h"

#include "audio/plugins/interface/qebmidieffect.h"
#include "base/components/fcomponentregistry.h"
#include "base/notify/fdependencies.h"
#include "base/notify/fhostclasses.h"
#include "base/plugins/fplugstate.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/urect.h"
#include "gui/presets/fpresetlist.h"
#include "gui/presets/fpresetpool.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "midi/effects/base/peffectlistvalue.h"
#include "midi/effects/plugin/pmeaccessor.h"
#include "midi/effects/plugin/pmidiplugdevice.h"
#include "midi/psysexevent.h"
#include "model/devices/studio/pstudio.h"
#include "model/tempo/mtempotrackevent.h"
#include "platform/display/display.h"
#include "testsupport/skintemplate.h"
#include "transport/time/isignaturetrack.h"
#include "transport/time/itempotrack.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

using namespace EffectTesting;
using Veltraxon::IMEEvent;
using Veltraxon::METransportInfo;
using Veltraxon::String;

namespace
{

// Converts a copy, since the argument is const, and turns a null result into an empty text because
// a std::string must not be built from null.
std::string engineTextOf(const String& text)
{
    String copy(text);
    const char8* eight = copy.text8();
    return eight ? eight : "";
}

// A test copy of the MIDI plug-in module, the hosting installed, and a host
// for it in a channel's slot whose output goes to a capture.
class PlugHosting : public ::testing::Test
{
protected:
    // The module is installed before the variables are cleared, as their names are built from the
    // installed plug-in's name.
    void SetUp() override
    {
        registerEffects();
        PMidiEffectPlugin::installHosting();
        plug.emplace("QvMidiPlug");
        // A refusal requested by one test must not carry over into the next.
        unsetenv(failKey().c_str());
        clearLog();
    }
    void TearDown() override
    {
        // The host goes first, because ending the plug-in writes to the log once more. Clearing
        // the variable before that would leave an entry behind.
        rig.reset();
        unsetenv(failKey().c_str());
        unsetenv(logKey().c_str());
    }

    // The plug-in's name is part of the key, so differently named copies of the module keep
    // separate logs.
    std::string logKey() const { return "QVMIDI_LOG_" + plug->name; }
    std::string failKey() const { return "QVMIDI_FAIL_" + plug->name; }
    // An unset variable reads as an empty log, which is how a cleared log and one never written
    // look alike.
    std::string log() const
    {
        const char* text = std::getenv(logKey().c_str());
        return text ? text : "";
    }
    void clearLog() { unsetenv(logKey().c_str()); }

    // A new host of the plug-in, not attached; null when none is made.
    PMidiEffectPlugin* makeHost()
    {
        // This is the bare plug-in component. The host around it is made by wrapMidiEffect below.
        CmObject* made = FComponentRegistry::instance()->createComponent(nullptr, PMidiEffectBase::kCategory,
                                                                         plug->name.c_str());
        if (!made) return nullptr;
        PMidiEffectBase* effect = PMidiEffectBase::wrapMidiEffect(made, plug->component());
        if (!effect)
        {
            // When wrapping fails the component still belongs to this function and has to be
            // released here. On success it is left to the host.
            made->releaseRef();
            return nullptr;
        }
        return dynamic_cast<PMidiEffectPlugin*>(effect);
    }
    // The host in a slot of its own (insert 1, or send 0).
    PMidiEffectPlugin* attach(bool insert = true)
    {
        // The rig takes the host over: tests that use attach do not release it, while those that
        // call makeHost release it themselves or hand it to a rig of their own.
        PMidiEffectPlugin* host = makeHost();
        if (!host) return nullptr;
        rig.emplace(insert ? 1 : 0, insert, host);
        return host;
    }
    // Asks the plug-in for its object interface and reads the answer as its parameter list. The
    // list is released before returning, while the parameter is handed out as it came, so use it
    // while the host is alive. The result is null when there is no list.
    Veltraxon::IPlugParameter* plugParameter(PMidiEffectPlugin& host, int32 index)
    {
        void* face = nullptr;
        host.getPlugin()->queryInterface(Veltraxon::kIPlugObjectIid.toTUID(), &face);
        auto* list = static_cast<Veltraxon::IPlugParameterList*>(face);
        Veltraxon::IPlugParameter* parameter = nullptr;
        if (list)
        {
            list->getParameterAt(index, &parameter);
            list->release();
        }
        return parameter;
    }
    // Stands in for the GUI thread's idle pass, in which the host takes over the changes and
    // settings that arrived from other threads.
    void idle(PMidiEffectPlugin& host)
    {
        FMessage message("Idle");
        host.notify(message);
    }

    // Declared before the rig, so on destruction the rig and its host go before the installed
    // module they run on.
    std::optional<plugintesting::InstalledPlugin> plug;
    std::optional<EffectRig<PMidiEffectPlugin>> rig;
};

} // namespace

// ---------------------------------------------------------------------------
// The accessor on its own

TEST(PMEAccessor, EventOperationsWithoutAnEventAnswerTheirStatedValues)
{
    // This host has no plug-in. The accessor works without one, which keeps the test free of the
    // module.
    auto* effect = new PMidiEffectPlugin;
    auto* accessor = new PMEAccessor(effect);
    struct Case
    {
        const char* name;
        // Wrapped in a function so that each call runs in the loop, next to its name. Flags and
        // pointers are reduced to 0 or 1 to fit the one result type.
        std::function<int64()> call;
        int64 expected;
    };
    // Without an event the getters give neutral values, apart from status 128 and channel -1,
    // while the operations that would change, send or release one answer 2.
    const Case cases[] = {
        {"get status", [&] { return accessor->getStatus(nullptr); }, 128},
        {"get channel", [&] { return accessor->getChannel(nullptr); }, -1},
        {"get time", [&] { return accessor->getTime(nullptr); }, 0},
        {"get length", [&] { return accessor->getLength(nullptr); }, 0},
        {"get data 1", [&] { return accessor->getData1(nullptr); }, 0},
        {"get data 2", [&] { return accessor->getData2(nullptr); }, 0},
        {"get data 3", [&] { return accessor->getData3(nullptr); }, 0},
        {"get note attribute", [&] { return accessor->getNoteExtra(nullptr); }, 0},
        {"is immediate", [&] { return accessor->isLive(nullptr) ? 1 : 0; }, 0},
        {"has separate off", [&] { return accessor->isNoteOffPending(nullptr) ? 1 : 0; }, 0},
        {"sysex size", [&] { return accessor->getSysexSize(nullptr); }, 0},
        {"sysex data", [&] { return accessor->getSysexData(nullptr) ? 1 : 0; }, 0},
        {"copy", [&] { return accessor->copyEvent(nullptr) ? 1 : 0; }, 0},
        {"release", [&] { return accessor->releaseEvent(nullptr); }, 2},
        {"send later", [&] { return accessor->sendEvent(nullptr); }, 2},
        {"send now", [&] { return accessor->sendEventNow(nullptr); }, 2},
        {"to the plug-in port", [&] { return accessor->sendToPlugDevice(nullptr); }, 2},
        {"set time", [&] { return accessor->setTime(nullptr, 5); }, 2},
        {"set length", [&] { return accessor->setLength(nullptr, 5); }, 2},
        {"set immediate", [&] { return accessor->setLive(nullptr, true); }, 2},
        {"set channel", [&] { return accessor->setChannel(nullptr, 3); }, 2},
        {"set status", [&] { return accessor->setStatus(nullptr, 0x90); }, 2},
        {"set data 1", [&] { return accessor->setData1(nullptr, 1); }, 2},
        {"set data 2", [&] { return accessor->setData2(nullptr, 1); }, 2},
        {"set data 3", [&] { return accessor->setData3(nullptr, 1); }, 2},
        {"set note attribute", [&] { return accessor->setNoteExtra(nullptr, 1); }, 2},
        {"set separate off", [&] { return accessor->setNoteOffPending(nullptr, true); }, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.name;
    accessor->releaseRef();
    effect->releaseRef();
}

// The range is checked on the whole number before it becomes a byte: 0x1F0 and -16 both end in the
// byte 0xF0 and both are refused.
TEST(PMEAccessor, CreatesChannelEventsOnly)
{
    auto* effect = new PMidiEffectPlugin;
    auto* accessor = new PMEAccessor(effect);
    struct Case
    {
        int32 status;
        bool made;
    };
    // 0xEF is the last channel status; a negative one would become a system
    // status in the byte.
    for (const Case& c : {Case{0x80, true}, Case{0x90, true}, Case{0xEF, true}, Case{0xF0, false},
                          Case{0xF7, false}, Case{0xFF, false}, Case{0x1F0, false}, Case{-16, false}})
    {
        IMEEvent* made = accessor->createEvent(c.status, 60, 100, 240);
        EXPECT_EQ(made != nullptr, c.made) << std::hex << c.status;
        // The refused statuses have no event to look into or release.
        if (!made) continue;
        PEvent* event = PMEAccessor::eventOf(made);
        // The status is split into kind and channel: 0xEF comes back as 0xE0 on channel 15.
        EXPECT_EQ(accessor->getStatus(made), c.status & 0xF0);
        EXPECT_EQ(accessor->getChannel(made), c.status & 0x0F);
        EXPECT_EQ(accessor->getData1(made), 60);
        EXPECT_EQ(accessor->getData2(made), 100);
        EXPECT_EQ(accessor->getData3(made), 0);
        EXPECT_EQ(accessor->getLength(made), 240);
        EXPECT_TRUE(event->getFlags() & PEvent::kRunningTime);
        EXPECT_TRUE(event->getFlags() & PEvent::kMidiEvent);
        EXPECT_EQ(accessor->releaseEvent(made), 0);
    }
    // The opening 0xF0 and the closing 0xF7 count as data, so the event reports 6 bytes and
    // returns them unchanged.
    const uint8 bytes[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    IMEEvent* sysex = accessor->createSysexEvent(bytes, sizeof bytes);
    ASSERT_NE(sysex, nullptr);
    // Has to hold before the comparison below, which reads six bytes from the event's data.
    ASSERT_EQ(accessor->getSysexSize(sysex), 6);
    EXPECT_EQ(std::memcmp(accessor->getSysexData(sysex), bytes, sizeof bytes), 0);
    // A channel event answers no system exclusive bytes.
    IMEEvent* plain = accessor->createEvent(0x90, 1, 2, 0);
    EXPECT_EQ(accessor->getSysexSize(plain), 0);
    EXPECT_EQ(accessor->getSysexData(plain), nullptr);
    accessor->releaseEvent(plain);
    accessor->releaseEvent(sysex);
    // A length without data yields no event, so the null pointer is not read.
    EXPECT_EQ(accessor->createSysexEvent(nullptr, 4), nullptr);
    accessor->releaseRef();
    effect->releaseRef();
}

// A note attribute sticks to a note-on with a velocity above 0. For other events the setter still
// answers 0 but stores nothing, so its result does not tell whether the value was kept.
TEST(PMEAccessor, NoteAttributesBelongToSoundingNoteOnsAndFlagsFollowTheirSwitches)
{
    auto* effect = new PMidiEffectPlugin;
    auto* accessor = new PMEAccessor(effect);
    struct Case
    {
        const char* name;
        int32 status;
        int32 velocity;
        int32 value;
        // What the getter must answer afterwards; 0 means the value was dropped.
        int32 kept;
    };
    for (const Case& c : {Case{"note-on", 0x90, 100, 7, 7}, Case{"note-on of velocity 0", 0x90, 0, 7, 0},
                          Case{"note-off", 0x80, 64, 7, 0}, Case{"value 0", 0x90, 100, 0, 0},
                          Case{"controller", 0xB0, 100, 7, 0}})
    {
        IMEEvent* made = accessor->createEvent(c.status, 60, c.velocity, 0);
        EXPECT_EQ(accessor->setNoteExtra(made, c.value), 0) << c.name;
        EXPECT_EQ(accessor->getNoteExtra(made), c.kept) << c.name;
        // The flag follows the stored value, not the call: setting 0 on a sounding note leaves the
        // flag clear.
        EXPECT_EQ((PMEAccessor::eventOf(made)->getFlags() & PMidiEffectPlugin::kNoteAttributeFlag) != 0,
                  c.kept != 0)
            << c.name;
        accessor->releaseEvent(made);
    }
    IMEEvent* made = accessor->createEvent(0x90, 60, 100, 0);
    accessor->setNoteOffPending(made, true);
    accessor->setLive(made, true);
    EXPECT_TRUE(accessor->isNoteOffPending(made));
    EXPECT_TRUE(accessor->isLive(made));
    // Both switches are turned off before the time is changed, so that the live answer further
    // down can come from the negative time alone.
    accessor->setNoteOffPending(made, false);
    accessor->setLive(made, false);
    EXPECT_FALSE(accessor->isNoteOffPending(made));
    // A negative time counts as immediate too.
    accessor->setTime(made, -1);
    EXPECT_TRUE(accessor->isLive(made));
    accessor->releaseEvent(made);
    accessor->releaseRef();
    effect->releaseRef();
}

TEST(PMEAccessor, TransportRecordOfAPosition)
{
    auto* effect = new PMidiEffectPlugin;
    auto* accessor = new PMEAccessor(effect);
    // The expectation comes from the current signature track where another test has left a
    // transport with one, and from the plain 4/4 numbers otherwise.
    Veltraxon::BarBeatPosition expected;
    // 4/4 without a signature track: bar 1 starts at 1920, 730 ticks in is
    // beat 1 and 250 ticks.
    Veltraxon::ISignatureTrack* signature =
        TGTransport::getGlobal() ? TGTransport::getGlobal()->getSignatureTrack() : nullptr;
    if (signature)
    {
        signature->getBarInfo(2650.0, expected);
        // The getter hands out a reference of its own, which is given back once the bar has been
        // read.
        signature->release();
    }
    else
    {
        // In 4/4 with 480 ticks to the quarter, 2650 is 1920 for the first bar, 480 for one beat
        // and 250 left over. Bars and beats count from 0.
        expected.barStart = 1920;
        expected.bar = 1;
        expected.beat = 1;
        expected.tick = 250.0;
        expected.numerator = 4;
        expected.denominator = 4;
    }
    METransportInfo info;
    // Filled with a pattern first, so the zeros expected below must have been written by the call
    // and cannot be left from before.
    std::memset(&info, 0x5A, sizeof info);
    ASSERT_EQ(accessor->getTimeInfo(2650, &info), 0);
    EXPECT_EQ(info.tempo, 120);
    // The position field stays 0 even though 2650 was asked for; the place is given by the bar
    // fields.
    EXPECT_EQ(info.position, 0);
    EXPECT_EQ(info.reserved[0], 0);
    EXPECT_EQ(info.reserved[1], 0);
    EXPECT_EQ(info.reserved[2], 0);
    EXPECT_EQ(info.barStart, expected.barStart);
    EXPECT_EQ(info.bar, expected.bar);
    EXPECT_EQ(info.beat, expected.beat);
    // The track gives the ticks as a floating-point number, and the record holds the whole part.
    EXPECT_EQ(info.ticksInBeat, static_cast<int32>(expected.tick));
    EXPECT_EQ(info.numerator, expected.numerator);
    EXPECT_EQ(info.denominator, expected.denominator);
    // The record as the plug-in reads it: 32-bit words, the signature as two
    // 16-bit halves at the end.
    uint8 bytes[44];
    // Checks the layout byte by byte, because a compiled plug-in reads fixed offsets: barStart at
    // byte 24 and the denominator in the last two of the 44 bytes. A field added or widened in
    // between would break this.
    std::memcpy(bytes, &info, sizeof bytes);
    int32 word = 0;
    std::memcpy(&word, bytes + 24, 4);
    EXPECT_EQ(word, info.barStart);
    int16 half = 0;
    std::memcpy(&half, bytes + 42, 2);
    EXPECT_EQ(half, info.denominator);
    // Without a record to fill, the call must report failure by a value other than 0.
    EXPECT_NE(accessor->getTimeInfo(0, nullptr), 0);
    accessor->releaseRef();
    effect->releaseRef();
}

// Each of the accessor's interfaces is asked for and released again. The accessor is used
// afterwards, so these releases must not end it.
TEST(PMEAccessor, AnswersItsInterfacesAndTheProgramsHostObject)
{
    auto* effect = new PMidiEffectPlugin;
    auto* accessor = new PMEAccessor(effect);
    for (const Veltraxon::FUID* iid :
         {&Veltraxon::IMEAccessor::iid, &Veltraxon::IMEAccessor2::iid, &Veltraxon::IMEAccessor3::iid,
          &Veltraxon::IMasterTrackInfo::iid, &Veltraxon::ITransportInfo::iid,
          &Veltraxon::ITransportInfo2::iid, &Veltraxon::IGuiController::iid, &Veltraxon::IHostClasses::iid})
    {
        void* face = nullptr;
        ASSERT_EQ(accessor->queryInterface(iid->toTUID(), &face), Veltraxon::kResultOk);
        ASSERT_NE(face, nullptr);
        static_cast<Veltraxon::FUnknown*>(face)->release();
    }
    // The host application is the program's one host object.
    void* face = nullptr;
    ASSERT_EQ(accessor->queryInterface(Veltraxon::Qeb::IHostApplication::iid.toTUID(), &face),
              Veltraxon::kResultOk);
    // The address has to be that of the single instance, not just an object of the right type.
    EXPECT_EQ(face, static_cast<Veltraxon::Qeb::IHostApplication*>(&QebHostContext::instance()));
    EXPECT_EQ(accessor->getTicksPerQuarter(), 480);
    accessor->releaseRef();
    effect->releaseRef();
}

// The setter takes ticks and the getter answers milliseconds with the fraction cut off: 30 ticks
// are 31.25 ms and read as 31. Feeding the getter's answer back into the setter would therefore
// change the interval.
TEST(PMidiEffectPlugin, WakeupPeriodInMilliseconds)
{
    auto* effect = new PMidiEffectPlugin;
    auto* accessor = new PMEAccessor(effect);
    struct Case
    {
        int32 ticks;
        int32 milliseconds;
    };
    // At 120 per minute a tick lasts 1/960 s: 15 ticks are 15.625 ms.
    for (const Case& c : {Case{15, 15}, Case{30, 31}, Case{480, 500}, Case{1, 1}})
    {
        accessor->setWakeupInterval(c.ticks);
        // The exact tick value stays with the effect, so the rounding in the getter loses nothing
        // in the host.
        EXPECT_EQ(effect->getWakeupTicks(), c.ticks);
        EXPECT_EQ(accessor->getWakeupInterval(), c.milliseconds) << c.ticks;
    }
    accessor->releaseRef();
    effect->releaseRef();
}

// ---------------------------------------------------------------------------
// The shared device

TEST(PMidiPlugDevice, StaysInTheStudioUntilTheLastOfThreeHostsGoes)
{
    // The holders are counted across the whole program. A host left over from another test would
    // keep the device alive and spoil the checks at the end.
    ASSERT_EQ(PMidiPlugDevice::countHolders(), 0) << "a host of another test is still alive";
    // Made before the hosts, because the first host brings the device into the studio.
    auto* studio = new PStudio;
    PMidiEffectPlugin* hosts[3] = {new PMidiEffectPlugin, new PMidiEffectPlugin, new PMidiEffectPlugin};
    PMidiPlugDevice* device = PMidiPlugDevice::getInstance();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(studio->findDeviceOfClass("PMidiPlugDevice"), device);
    EXPECT_EQ(engineTextOf(device->getTitleString()), PMidiPlugDevice::kDeviceName);
    ASSERT_NE(device->getOutput(), nullptr);
    EXPECT_STREQ(device->getOutput()->getSubType(), "virtual");
    // The hosts share one device instead of making three.
    for (PMidiEffectPlugin* host : hosts)
        EXPECT_EQ(host->getPlugDevice(), device);
    // The first two releases must not take the device away. It leaves the studio with the third,
    // and from then on getInstance answers null.
    hosts[0]->releaseRef();
    hosts[1]->releaseRef();
    EXPECT_EQ(studio->findDeviceOfClass("PMidiPlugDevice"), device) << "two hosts went, one holds it";
    hosts[2]->releaseRef();
    EXPECT_EQ(studio->findDeviceOfClass("PMidiPlugDevice"), nullptr);
    EXPECT_EQ(PMidiPlugDevice::getInstance(), nullptr);
    // A host made afterwards brings a new one.
    auto* later = new PMidiEffectPlugin;
    // The device can return after it has gone: the next host makes one again, and that one leaves
    // with its host too.
    EXPECT_NE(studio->findDeviceOfClass("PMidiPlugDevice"), nullptr);
    later->releaseRef();
    EXPECT_EQ(studio->findDeviceOfClass("PMidiPlugDevice"), nullptr);
    studio->releaseRef();
}

// ---------------------------------------------------------------------------
// Hosting the plug-in module

TEST_F(PlugHosting, TheProgramWrapsTheRegisteredPlugin)
{
    // Installing the hosting registers the function that wraps a plug-in component in a host;
    // without it a component could not become an effect.
    EXPECT_EQ(PMidiEffectBase::getPluginHostMaker() != nullptr, true);
    // The slots' list offers it beside the built-in effects.
    PEffectListValue::rebuild();
    // The entry may stand anywhere among the built-in effects, so the whole list is searched by
    // title.
    bool offered = false;
    for (int32 i = 0; i < PEffectListValue::countEntries(); ++i)
        offered = offered || engineTextOf(String(PEffectListValue::entryAt(i))) == plug->name;
    EXPECT_TRUE(offered);
    PMidiEffectPlugin* host = makeHost();
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->getPlugin(), nullptr);
    // The host reports the class of the plug-in it wraps, not one of its own.
    EXPECT_EQ(host->getClassId(), plug->component());
    EXPECT_EQ(engineTextOf(host->getTitleString()), plug->name);
    EXPECT_FALSE(host->isEmptyEffect());
    EXPECT_TRUE(host->hasEditor());
    EXPECT_TRUE(host->hasInspector());
    EXPECT_EQ(log(), "initialize;");
    // Not attached to a rig, so the test drops the host itself. This is also what makes the
    // plug-in log its terminate.
    host->releaseRef();
    EXPECT_EQ(log(), "initialize;terminate;");
}

TEST_F(PlugHosting, APluginThatRefusesToStartIsNotHosted)
{
    // The plug-in reads this variable and refuses to start. The host then comes out as null, and
    // the log stays empty: neither a start nor an end was recorded.
    setenv(failKey().c_str(), "1", 1);
    EXPECT_EQ(makeHost(), nullptr);
    EXPECT_EQ(log(), "");
}

TEST_F(PlugHosting, SlicesHandTheDueEventsInTimeOrderBeforeProcessing)
{
    PMidiEffectPlugin* host = attach();
    ASSERT_NE(host, nullptr);
    // Activating the slot tells the plug-in where the transport stands.
    EXPECT_EQ(log(), "initialize;locate 0;slot 0;link Transpose;link Echo;");
    clearLog();
    UValue* transpose = host->findValueByPath("Transpose");
    ASSERT_NE(transpose, nullptr);
    // The host's value runs from 0 to 1 over 48 steps, so 26 / 48 becomes -24 + 26 = 2 in the
    // plug-in.
    EXPECT_EQ(transpose, host->getParameterByTag(0));
    // 2 of -24..24: 26 / 48 of the way.
    static_cast<UFloatValue*>(transpose)->setFloat(26.0f / 48.0f);
    EXPECT_EQ(plugParameter(*host, 0)->getValue(), 2);

    // Played out of order on purpose, at 600, 100 and 200. The first slice ends at 480, so it must
    // hand over 100 and 200 in that order and keep 600 for later.
    rig->play(note(0x90, 64, 90, 600.0));
    rig->play(note(0x90, 60, 100, 100.0));
    rig->play(note(0xB0, 7, 100, 200.0));
    rig->slice(0.0, 480.0);
    // Each take entry shows the status in decimal, the first data byte and the time. The start is
    // logged before the first slice, and processing comes after the events.
    EXPECT_EQ(log(), "start 0;take 144 60 100;take 176 7 200;process 0 480;");
    // Note 60 comes out as 62, which is 3E, through the transposition by 2. The controller's
    // number 7 stays as it is.
    EXPECT_EQ(textsOf(*rig->capture), (std::vector<std::string>{"90 3E 64", "B0 07 64"}));
    clear(*rig->capture);
    clearLog();
    rig->slice(480.0, 960.0);
    // No second start: the plug-in is already running. The note at 600 falls due in this slice and
    // leaves as 66, or 42 in hex.
    EXPECT_EQ(log(), "take 144 64 600;process 480 960;");
    EXPECT_EQ(textsOf(*rig->capture), (std::vector<std::string>{"90 42 5A"}));
}

TEST_F(PlugHosting, ImmediateEventsReachThePluginAtOnce)
{
    PMidiEffectPlugin* host = attach();
    ASSERT_NE(host, nullptr);
    clearLog();
    rig->play(live(0x90, 60, 100));
    const std::string heard = log();
    // A search from position 0 works as a prefix check. The time that follows depends on the
    // transport, so the whole line cannot be compared.
    EXPECT_EQ(heard.rfind("take 144 60 ", 0), 0u) << heard;
    EXPECT_NE(heard.find(" now;"), std::string::npos) << heard;
    EXPECT_EQ(host->isPluginStarted(), false) << "no slice has started it";
    // It came back at once, in clock time again: to ticks and back.
    std::lock_guard<std::mutex> guard(rig->capture->lock);
    ASSERT_EQ(rig->capture->events.size(), 1u);
    PMidiEvent* back = rig->capture->events.front();
    EXPECT_EQ(back->getData1(), 60);
    TGTransport* transport = TGTransport::getGlobal();
    // The returned event is in clock time when the host runs freely, with the running-time flag
    // cleared. Otherwise it keeps ticks and the flag. Both cases are accepted because the
    // transport may or may not exist.
    if (host->isFreeRunning())
    {
        EXPECT_FALSE(back->getFlags() & PEvent::kRunningTime);
        EXPECT_NEAR(back->getTime(), transport ? transport->getPlayPosition() : 0.0, 1.0e-6);
    }
    else
        EXPECT_TRUE(back->getFlags() & PEvent::kRunningTime);
}

TEST_F(PlugHosting, TransportCallsReachThePlugin)
{
    PMidiEffectPlugin* host = attach();
    ASSERT_NE(host, nullptr);
    clearLog();
    // Called twice to show that a plug-in already started is not started again; the log below
    // holds a single start.
    host->started();
    host->started();
    EXPECT_TRUE(host->isPluginStarted());
    // The jump goes from 3840 back to 960, and the plug-in hears the target and the distance, 3840
    // - 960 = 2880.
    host->cycleJump(3840.0, 960.0, Veltraxon::BarBeatPosition{});
    host->stopped();
    EXPECT_FALSE(host->isPluginStarted());
    EXPECT_EQ(log(), "start 0;cycle 960 2880;stop 0;");
    clearLog();
    // A slice starts it again; an immediate one does not.
    host->processSlice(0.0, 10.0, true);
    EXPECT_EQ(log(), "process 0 10 now;");
    // An empty slice, from 10 to 10, starts the plug-in but gives it nothing to process, so the
    // log gains a start and no process entry.
    host->processSlice(10.0, 10.0, false);
    EXPECT_EQ(log(), "process 0 10 now;start 10;");
}

TEST_F(PlugHosting, ParameterEventsAndHostValuesSetThePluginParameter)
{
    PMidiEffectPlugin* host = attach();
    ASSERT_NE(host, nullptr);
    String name;
    ASSERT_TRUE(host->getParameterName(1, name));
    EXPECT_EQ(engineTextOf(name), "Echo");
    // The plug-in has two parameters, so index 2 has neither a name nor a value and must be
    // refused without touching the plug-in.
    EXPECT_FALSE(host->getParameterName(2, name));
    EXPECT_EQ(host->getParameterByTag(2), nullptr);
    // The host's own count stays 0 even though the plug-in's parameters can be reached by tag and
    // by name.
    EXPECT_EQ(host->countParameters(), 0);
    struct Case
    {
        int32 tag;
        float value;
        int32 index;
        int32 expected;
    };
    // Minimum plus the truncated share of the range.
    for (const Case& c : {Case{0, 0.0f, 0, -24}, Case{0, 1.0f, 0, 24}, Case{0, 0.51f, 0, 0},
                          Case{1, 0.7f, 1, 2}, Case{1, 0.99f, 1, 2}})
    {
        auto* event = new PParamEvent(0, c.tag, 100.0, c.value);
        event->startValue = c.value;
        EXPECT_TRUE(host->applyParameterEvent(event));
        // Applying the event sets its time to -1, so its original time cannot be read from it
        // afterwards.
        EXPECT_EQ(event->getTime(), -1.0);
        EXPECT_EQ(plugParameter(*host, c.index)->getValue(), c.expected) << c.tag << " " << c.value;
        // Applying does not take the event over; the caller still releases it.
        event->releaseRef();
    }
}

TEST_F(PlugHosting, PluginChangesReachTheHostValueOnTheGuiThread)
{
    PMidiEffectPlugin* host = attach();
    ASSERT_NE(host, nullptr);
    auto* transpose = static_cast<UFloatValue*>(host->getParameterByTag(0));
    // Set on the test's own thread, which counts as the GUI thread, so the host's value follows at
    // once: (12 + 24) / 48.
    plugParameter(*host, 0)->setValue(12);
    EXPECT_FLOAT_EQ(transpose->getFloat(), 36.0f / 48.0f);
    // Updating the host's value must not loop back and set the plug-in's parameter again to
    // something slightly different.
    EXPECT_EQ(plugParameter(*host, 0)->getValue(), 12) << "the change is not sent back changed";
    EXPECT_TRUE(host->isModified());

    // Changed while processing on another thread: the value follows in the
    // idle pass.
    plugParameter(*host, 1)->setValue(2);
    std::thread player([&] { host->processSlice(0.0, 480.0, true); });
    // Joined before anything is read, so the checks below do not race with the processing.
    player.join();
    EXPECT_EQ(plugParameter(*host, 0)->getValue(), 13);
    // The plug-in already stands at 13, but the host's value still shows 12 until the idle pass
    // brings it to (13 + 24) / 48.
    EXPECT_FLOAT_EQ(transpose->getFloat(), 36.0f / 48.0f);
    idle(*host);
    EXPECT_FLOAT_EQ(transpose->getFloat(), 37.0f / 48.0f);
}

TEST_F(PlugHosting, SettingsAskedFromAnotherThreadWaitForTheIdlePass)
{
    PMidiEffectPlugin* host = attach();
    ASSERT_NE(host, nullptr);
    // A fresh host wakes its plug-in every 15 ticks; the checks below need this known starting
    // value.
    ASSERT_EQ(host->getWakeupTicks(), 15.0);
    // The test asks for the opposite of whatever is set, so the change shows whichever way the
    // host starts out.
    const bool playing = host->isPlayInStop();
    std::thread plugThread(
        [&]
        {
            host->getAccessor()->setWakeupInterval(60);
            host->getAccessor()->setWantsWakeup(!playing);
        });
    plugThread.join();
    // The other thread has finished, yet nothing has changed: its requests are held until the GUI
    // thread's idle pass.
    EXPECT_EQ(host->getWakeupTicks(), 15.0);
    EXPECT_EQ(host->isPlayInStop(), playing);
    idle(*host);
    EXPECT_EQ(host->getWakeupTicks(), 60.0);
    EXPECT_EQ(host->isPlayInStop(), !playing);
    // On the GUI thread at once.
    host->getAccessor()->setWakeupInterval(30);
    EXPECT_EQ(host->getWakeupTicks(), 30.0);
    // The plug-in may run the idle pass itself.
    std::thread again([&] { host->getAccessor()->setWakeupInterval(45); });
    again.join();
    EXPECT_EQ(host->getWakeupTicks(), 30.0);
    // The same pass started through the accessor's interface, as a plug-in would do it. It answers
    // 0 and applies the waiting 45 ticks.
    EXPECT_EQ(static_cast<Veltraxon::IGuiController*>(host->getAccessor())->idle(), 0);
    EXPECT_EQ(host->getWakeupTicks(), 45.0);
}

TEST_F(PlugHosting, NotesGoToThePluginPortWhenThePluginSendsThem)
{
    PMidiEffectPlugin* host = attach();
    ASSERT_NE(host, nullptr);
    PMidiPlugDevice* device = host->getPlugDevice();
    ASSERT_NE(device, nullptr);
    // A second capture listens on the device shared by the hosts, beside the one at the channel's
    // output, so both routes can be compared.
    auto* heard = new Capture;
    device->getOutput()->connect(heard->input);
    // With Echo at 1 the test plug-in also sends its notes to the device. Transpose is still 0, so
    // the same bytes arrive on both sides.
    plugParameter(*host, 1)->setValue(1);
    rig->play(note(0x90, 60, 100, 0.0));
    rig->slice(0.0, 480.0);
    EXPECT_EQ(textsOf(*heard), (std::vector<std::string>{"90 3C 64"}));
    EXPECT_EQ(textsOf(*rig->capture), (std::vector<std::string>{"90 3C 64"}));
    // The connection is cut before the capture is released, because the device belongs to the host
    // and lives on after it.
    device->getOutput()->disconnectAll();
    heard->releaseRef();
}

TEST_F(PlugHosting, StateRoundTripsThroughAttributesAndTheBinaryForm)
{
    PMidiEffectPlugin* host = attach();
    ASSERT_NE(host, nullptr);
    plugParameter(*host, 0)->setValue(-5);
    plugParameter(*host, 1)->setValue(3);

    FAttributes stored;
    ASSERT_TRUE(host->storeAttributes(stored));
    // An empty host with no plug-in. Restoring reads the stored name, creates that plug-in and
    // then gives it its state.
    auto* restored = new PMidiEffectPlugin;
    ASSERT_TRUE(restored->restoreAttributes(stored));
    ASSERT_NE(restored->getPlugin(), nullptr) << "found again by its name";
    EXPECT_EQ(plugParameter(*restored, 0)->getValue(), -5);
    EXPECT_EQ(plugParameter(*restored, 1)->getValue(), 3);
    restored->releaseRef();

    // Writes the host to an archive and reads a new object back, which this test owns and
    // releases.
    CmObject* read = throughArchive(*host);
    auto* copy = dynamic_cast<PMidiEffectPlugin*>(read);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->getPlugin(), nullptr);
    EXPECT_EQ(plugParameter(*copy, 0)->getValue(), -5);
    EXPECT_EQ(plugParameter(*copy, 1)->getValue(), 3);
    read->releaseRef();

    // A preset is the plug-in's state alone.
    FAttributes* preset = host->storePreset();
    ASSERT_NE(preset, nullptr);
    // Moved away from the stored -5, so the value found after loading must come from the preset.
    plugParameter(*host, 0)->setValue(9);
    // An object that is not a set of attributes is refused instead of being read as a preset.
    EXPECT_FALSE(host->loadPreset(host));
    EXPECT_TRUE(host->loadPreset(preset));
    EXPECT_EQ(plugParameter(*host, 0)->getValue(), -5);
    // Loading updates the host's value as well as the plug-in: (-5 + 24) / 48.
    EXPECT_FLOAT_EQ(static_cast<UFloatValue*>(host->getParameterByTag(0))->getFloat(), 19.0f / 48.0f);
    preset->releaseRef();
}

TEST_F(PlugHosting, AHostWhosePluginIsMissingKeepsItsStateAndPassesEventsOn)
{
    // Placed as a send, so the stored state makes the restored host a send with output ports of
    // its own to listen on.
    PMidiEffectPlugin* host = attach(false);
    ASSERT_NE(host, nullptr);
    plugParameter(*host, 0)->setValue(4);
    FAttributes stored;
    ASSERT_TRUE(host->storeAttributes(stored));
    // Restoring looks the plug-in up by this name; with an unknown one the host stays without a
    // plug-in but still reports success.
    stored.setString("Name", "No Such Plug-In");

    auto* orphan = new PMidiEffectPlugin;
    ASSERT_TRUE(orphan->restoreAttributes(stored));
    EXPECT_EQ(orphan->getPlugin(), nullptr);
    EXPECT_FALSE(orphan->hasEditor());
    EXPECT_EQ(orphan->openView(1, nullptr), nullptr);
    ASSERT_TRUE(orphan->getIsSend());
    ASSERT_GT(orphan->countOutputPorts(), 0);
    auto* heard = new Capture;
    orphan->getOutputPort(0)->connect(heard->input);
    struct Case
    {
        uint8 status;
        bool passed;
    };
    // Without its plug-in the host passes notes, controllers and pitch bends on unchanged and
    // holds back program changes. 0xC5 shows that this does not depend on the channel.
    for (const Case& c :
         {Case{0xC0, false}, Case{0xC5, false}, Case{0x90, true}, Case{0xB0, true}, Case{0xE0, true}})
    {
        PMidiEvent* event = note(c.status, 1, 2, 0.0);
        EXPECT_EQ(orphan->processEvent(event), c.passed) << int(c.status);
        // Whether passed on or not, the event stays with the caller.
        event->releaseRef();
    }
    EXPECT_EQ(textsOf(*heard), (std::vector<std::string>{"90 01 02", "B0 01 02", "E0 01 02"}));
    // What it stores is what it was given, the plug-in's state included.
    FAttributes again;
    ASSERT_TRUE(orphan->storeAttributes(again));
    int32 kept = 0;
    // The state read for the missing plug-in must be stored again, or saving a project without the
    // plug-in installed would lose its settings.
    EXPECT_TRUE(again.getInt("Transpose", kept));
    orphan->getOutputPort(0)->disconnectAll();
    heard->releaseRef();
    orphan->releaseRef();
}

TEST_F(PlugHosting, DestroyingTheHostUnlinksItsParameters)
{
    PMidiEffectPlugin* host = makeHost();
    ASSERT_NE(host, nullptr);
    {
        // The inner scope ends the rig and with it the host. The log is cleared just before, so it
        // shows the teardown alone: the parameters are unlinked before the plug-in is terminated.
        EffectRig<PMidiEffectPlugin> slot(1, true, host);
        clearLog();
    }
    EXPECT_EQ(log(), "unlink Transpose;unlink Echo;terminate;");
}

TEST_F(PlugHosting, ALocateHandsThePluginTheLocatePositionItself)
{
    PMidiEffectPlugin* host = attach();
    ASSERT_NE(host, nullptr);
    // Started first, so the check that a locate leaves the plug-in stopped has something to show.
    host->started();
    clearLog();
    // Beat 2 and 250 ticks into bar 2 of 4/4: the position, not its bar
    // start plus the ticks within its beat (2170).
    TGTransport* transport = TGTransport::getGlobal();
    // Takes the time domain from the transport when there is one, and a default domain otherwise,
    // so the test runs either way.
    auto* time =
        transport ? new TTime(transport->getMusicalDomain(), 4090.0) : new TTime(TTimeDomain(), 4090.0);
    FMessage message("Locate");
    message.setObject("TTime", time, 1);
    host->notify(message);
    EXPECT_EQ(log(), "locate 4090;");
    EXPECT_FALSE(host->isPluginStarted());
    rig->slice(4090.0, 4570.0);
    // The log was not cleared, so the locate still stands in front. The next slice starts the
    // plug-in again at the new position.
    EXPECT_EQ(log(), "locate 4090;start 4090;process 4090 4570;");
}

TEST(PMEAccessor, TempoAndSignatureEventsOfTheProjectsTracks)
{
    // Runs before the transport is created, so that the registered host classes are in place when
    // it is built.
    FHostClasses::runRegistrars();
    // Uses a transport that is already there and creates one otherwise. The one made here is
    // released at the end; a borrowed one is left alone.
    TGTransport* made = TGTransport::getGlobal() ? nullptr : new TGTransport;
    TGTransport* transport = TGTransport::getGlobal();
    ASSERT_NE(transport, nullptr);
    // The tracks in place are remembered together with a reference to each, because the transport
    // may outlive this test and has to get them back.
    Veltraxon::ITempoTrack* previousTempo = transport->getTempoTrack();
    Veltraxon::ISignatureTrack* previousSignature = transport->getSignatureTrack();
    auto* effect = new PMidiEffectPlugin;
    auto* accessor = new PMEAccessor(effect);
    int32 first = -7, second = -7;
    auto* tempo = new MTempoTrackEvent(120.0f);
    // Together with the starting tempo this makes two events: 120 from position 0 and 90 from
    // position 1920.
    tempo->setTempoAt(1920.0, 90.0f, 0);
    auto* signature = new MSignatureTrackEvent(4, 4);
    signature->setSignature(3840, 6, 8);
    transport->setTempoTrack(tempo);
    transport->setSignatureTrack(signature);
    EXPECT_EQ(accessor->getTempoEventCount(), 2);
    struct At
    {
        int32 position;
        int32 index;
    };
    // The index is that of the last event at or before the position: 1919 still belongs to event
    // 0, while 1920 already belongs to event 1.
    for (const At& at : {At{0, 0}, At{1919, 0}, At{1920, 1}, At{100000, 1}})
        EXPECT_EQ(accessor->getTempoEventIndex(at.position), at.index) << at.position;
    EXPECT_EQ(accessor->getTempoEvent(1, &first, &second), 0);
    EXPECT_EQ(first, 1920);
    // The tempo comes in hundredths, so 90 reads as 9000.
    EXPECT_EQ(second, 9000);
    // Index 2 lies one past the last event and is answered with 1.
    EXPECT_EQ(accessor->getTempoEvent(2, &first, &second), 1);
    EXPECT_EQ(accessor->getSignatureEventCount(), 2);
    EXPECT_EQ(accessor->getSignatureEvent(1, &first, &second), 0);
    // For a signature event the outputs are numerator and denominator, not its position.
    EXPECT_EQ(first, 6);
    EXPECT_EQ(second, 8);
    for (const At& at : {At{3839, 0}, At{3840, 1}})
        EXPECT_EQ(accessor->getSignatureEventIndex(at.position), at.index) << at.position;
    // Bar 2 is the first in 6/8 (1440 ticks): bar 3, 2 eighths and 100 ticks.
    int32 bar = -1, beat = -1, tick = -1;
    // The position is 5860. Bars 0 and 1 are 4/4 and take 3840 ticks, and bar 2 in 6/8 takes 1440.
    // The remaining 580 are two eighths of 240 and 100 ticks.
    EXPECT_EQ(accessor->getSignature(3840 + 1440 + 2 * 240 + 100, &bar, &beat, &tick), 0);
    EXPECT_EQ(bar, 3);
    EXPECT_EQ(beat, 2);
    EXPECT_EQ(tick, 100);
    // Bar, beat and tick must lead back to the same position, across the change of signature.
    EXPECT_EQ(accessor->signatureToPosition(bar, beat, tick), 3840 + 1440 + 2 * 240 + 100);

    // The old tracks go back in before the references to the new ones are dropped, so the
    // transport does not keep a track that has gone.
    transport->setTempoTrack(previousTempo);
    transport->setSignatureTrack(previousSignature);
    if (previousTempo) previousTempo->release();
    if (previousSignature) previousSignature->release();
    // Released through the track interface, which the cast names explicitly for each of the two
    // events.
    static_cast<Veltraxon::ITempoTrack*>(tempo)->release();
    static_cast<Veltraxon::ISignatureTrack*>(signature)->release();
    accessor->releaseRef();
    effect->releaseRef();
    if (made) made->releaseRef();
}

TEST_F(PlugHosting, AStopDropsWhatWaitedForThePlugin)
{
    PMidiEffectPlugin* host = attach();
    ASSERT_NE(host, nullptr);
    // Too late for the first slice, this note waits in the host when the stop comes. It would be
    // due in the second slice like the other one, so its absence shows that the stop dropped it.
    rig->play(note(0x90, 64, 90, 600.0));
    rig->slice(0.0, 480.0);
    host->stopped();
    rig->play(note(0x90, 67, 90, 700.0));
    clearLog();
    rig->slice(480.0, 960.0);
    // The note after the stop reaches the plug-in, the one before it never.
    EXPECT_EQ(log(), "start 480;take 144 67 700;process 480 960;");
}

namespace
{

// Collects the controls of a view tree, each before those nested inside it. Results are appended,
// so the caller clears the vector before using it again. The pointers are borrowed from the view
// and end with it.
void plugControls(UView* view, std::vector<UControl*>& out)
{
    for (int32 i = 0; i < view->countSubViews(); ++i)
    {
        UView* child = view->getSubView(i);
        if (auto* control = dynamic_cast<UControl*>(child)) out.push_back(control);
        plugControls(child, out);
    }
}

} // namespace

TEST_F(PlugHosting, ItsInspectorAndEditorAreThePluginsDescribedViews)
{
    // A display without a screen lets windows open in a test. It is local to the test, so the
    // global pointer to it has to be reset before the end.
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    if (!UScheme::current()) UScheme::createDefaultSchemes();
    PMidiEffectPlugin* host = attach();
    ASSERT_NE(host, nullptr);
    plugParameter(*host, 0)->setValue(7);
    plugParameter(*host, 1)->setValue(2);

    // The host's reference count before any view exists. Views and windows hold the host while
    // they are open, and the later checks expect this number again.
    const int32 held = host->getRefCount();
    auto* inspector = dynamic_cast<UView*>(host->openView(0, nullptr));
    ASSERT_NE(inspector, nullptr);
    std::vector<UControl*> controls;
    plugControls(inspector, controls);
    ASSERT_EQ(controls.size(), 1u);
    // The host is the views' controller: their knobs show its values.
    EXPECT_EQ(controls[0]->getValue(), host->getParameterByTag(1)) << "the inspector's knob is Echo";
    // The caller owns the inspector and releases it. The window opened below is closed through the
    // host instead.
    inspector->release();
    EXPECT_EQ(host->getRefCount(), held) << "the released view let the host go";

    auto* window = dynamic_cast<UWindow*>(host->openView(1, u"MIDI 01"));
    ASSERT_NE(window, nullptr);
    // The title joins the given text and the plug-in's name with a hyphen.
    EXPECT_EQ(engineTextOf(window->getTitle()), "MIDI 01-" + plug->name);
    controls.clear();
    plugControls(window, controls);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0]->getValue(), host->getParameterByTag(0)) << "the editor's knob is Transpose";
    // Asked again, the window it has comes to the front.
    EXPECT_EQ(host->openView(1, nullptr), window);
    // Views 0 and 1 are the inspector and the editor; there is no view 2.
    EXPECT_EQ(host->openView(2, nullptr), nullptr);
    // A skin element "host.<template>" is that template with the host as
    // controller, where the element lies.
    {
        QuivraTesting::SkinTemplate panel("PlugHostPanel", "size='0,0,100,40'",
                                          "<knob name='Transpose' size='5,5,30,30'/>");
        // The element has the template's size of 100 by 40 but lies at 10, 20, and the built view
        // must take the element's place.
        FViewNode element(FViewNode::kView, "host.PlugHostPanel", "UView", URect(10, 20, 110, 60));
        UView* built = host->createSubView(&element);
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->getFrameRect(), URect(10, 20, 110, 60));
        controls.clear();
        plugControls(built, controls);
        ASSERT_EQ(controls.size(), 1u);
        EXPECT_EQ(controls[0]->getValue(), host->getParameterByTag(0));
        built->release();
        FViewNode missing(FViewNode::kView, "host.NoSuchTemplate", "UView", URect(0, 0, 10, 10));
        // An unknown template gives null, not an empty view.
        EXPECT_EQ(host->createSubView(&missing), nullptr);
    }
    // Closing the host's views closes its window, which let it go.
    const int32 windows = UDesktop::countWindows();
    EXPECT_TRUE(host->closeViews());
    EXPECT_EQ(host->getRefCount(), held) << "the closed window let the host go";
    EXPECT_EQ(UDesktop::countWindows(), windows - 1);
    EXPECT_NE(host->openView(1, nullptr), window) << "a new window";
    host->closeViews();
    UDesktop::closeAll();
    // Work put off by the closing is run while the display still exists, before it is taken away
    // below.
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
    UPlatformDisplay::set(nullptr);
}

TEST_F(PlugHosting, ThePresetControllerIsForPresetOnly)
{
    PMidiEffectPlugin* host = attach();
    ASSERT_NE(host, nullptr);
    CmObject* controller = host->getPresetController("Preset");
    ASSERT_NE(controller, nullptr);
    // The host keeps the controller and hands out the same one again, so the test does not release
    // it.
    EXPECT_EQ(host->getPresetController("Preset"), controller) << "made once";
    // The name has to match exactly; a longer one or null gets no controller.
    EXPECT_EQ(host->getPresetController("Presets"), nullptr);
    EXPECT_EQ(host->getPresetController(nullptr), nullptr);
    // The preset storage hands the plug-in's state over as attributes.
    CmObject* preset = host->createPresetObject(nullptr);
    ASSERT_NE(dynamic_cast<FAttributes*>(preset), nullptr);
    plugParameter(*host, 0)->setValue(3);
    EXPECT_TRUE(host->applyPresetObject(nullptr, preset));
    EXPECT_EQ(plugParameter(*host, 0)->getValue(), 0);
    preset->releaseRef();
    // The pool's list of the plug-in's presets stays for the session; here
    // it goes with the host, as at the program's end.
    rig.reset();
    FPresetList* list = FPresetPool::instance().findList(String(plug->name.c_str()), FPresetPool::kFolder);
    ASSERT_NE(list, nullptr);
    // The loop stops while one use is left, so the count is read from a list that still exists.
    // The last use is dropped after it, when the list is no longer touched.
    while (list->getRefCount() > 1)
        list->releaseUse();
    list->releaseUse();
}
