// The generic remote on a small studio: a surface on the loopback moves mixer
// faders, the program's changes go back to the surface, banks switch, values
// are addressed by device, channel and name, and the deferred sets, touch
// releases and refreshes come at their deadlines on a stepped clock.
#include "remotetesting.h"

#include "audio/channels/qebchannelvalues.h"
#include "audio/channels/asynthslot.h"
#include "audio/mixer/pmixerdevice.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/notify/fdependencies.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"
#include "base/messages/fmessage.h"
#include "remote/premotecontrol.h"
#include "remote/premotedevicedirectory.h"
#include "remote/puniremote.h"
#include "remote/puniremotecontrol.h"
#include "remote/puniremotecontrolmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace RemoteTesting;
using Entry = PUniRemoteControlEntry;
using ValueEntry = PUniRemoteBankValueEntry;

namespace
{

// Works on a copy because toMultiByte converts a string in place and the argument is const. A null
// text becomes an empty string.
std::string urText8(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// Remembers which control the hook heard of.
struct MovedHook : public IRemoteControlHook
{
    void controlMoved(std::intptr_t control) override { moved.push_back(control); }
    std::vector<std::intptr_t> moved;
};

} // namespace

// Fixture for one generic remote between the test surface and the small studio. Tests that replace
// or remove the remote must keep the member up to date, since TearDown removes whatever it points
// to.
class GenericRemoteTest : public RemoteStudioTest
{
protected:
    // The remote leaves while the studio still exists. A test that has removed it already sets the
    // member to nullptr, which keeps it from being removed twice.
    void TearDown() override
    {
        if (remote) studio->removeDevice(remote);
        remote = nullptr;
        RemoteStudioTest::TearDown();
    }

    // A remote on the surface, in the studio and active, with the given
    // table and one bank per entry list (device 0 is the mixer), or the
    // presets when none is given.
    PUniRemote* makeRemote(const std::vector<std::vector<uint32>>& rows = {},
                           const std::vector<std::vector<PUniDescription*>>& banks = {}, const char* base = "Remote")
    {
        // Settings are stored under this name, so a unique one starts without values from another
        // test. It is kept for storedDefaultBank and for remotes made again under the same name.
        name = uniqueName(base);
        remote = new PUniRemote(name.c_str());
        if (!rows.empty())
        {
            // A row needs five numbers: status byte, channel, address, maximum value and flags.
            // For example {0xB0, 0, 7, 127, ...} is MIDI controller 7 on the first channel with
            // values up to 127.
            auto* map = new PUniRemoteControlMap("Test Table");
            for (const std::vector<uint32>& row : rows)
                map->addNewEntry("c", uint8(row[0]), uint8(row[1]), uint16(row[2]), row[3], row[4]);
            // The map is set before the banks are made, since each bank is built on it.
            remote->setControlMap(map);
            int32 n = 0;
            for (const std::vector<PUniDescription*>& entries : banks)
            {
                Veltraxon::String bankName;
                bankName.printf("Bank %d", ++n);
                auto* bank = new PUniRemoteBank(map, bankName.text8());
                bank->addDevice("Qeb Mixer");
                // A null entry is skipped, which leaves that row of the bank as the constructor
                // made it.
                for (int32 r = 0; r < int32(entries.size()); ++r)
                    if (entries[std::size_t(r)]) bank->addEntry(r, entries[std::size_t(r)]);
                remote->addBank(bank);
            }
        }
        EXPECT_TRUE(studio->addDevice(remote, 0));
        remote->activatePorts();
        EXPECT_TRUE(remote->connectInput(surfaceSource()));
        EXPECT_TRUE(remote->connectOutput(surfaceDestination()));
        // No bank is active until reset chooses one, so the bindings the tests work with exist
        // from here on.
        remote->reset();
        // Throws away what the remote sent while starting, so that a test sees just the messages
        // it causes itself.
        surfaceGot();
        return remote;
    }

    std::string storedDefaultBank()
    {
        CmObject* object = PStudio::getPreferenceObject(name.c_str(), "defaultBank", "CmString");
        return object ? urText8(*static_cast<CmString*>(object)) : "<none>";
    }

    // Built with the fixture, before SetUp runs, so the remote reads stepped time from its first
    // moment. Deadlines pass when a test calls advance or set, not while it runs.
    SteppedClock clock;
    PUniRemote* remote = nullptr;
    std::string name;
};

// Builds the remote by hand because makeRemote ends with a reset, and this test needs to see the
// state before it: no active bank and an empty stored name. The reset then picks the first bank
// and stores that name.
TEST_F(GenericRemoteTest, ANewRemoteComesUpWithStandardMidiAndFourMixerBanks)
{
    remote = new PUniRemote(uniqueName("Fresh Remote").c_str());
    name = remote->getDeviceName();
    ASSERT_TRUE(studio->addDevice(remote, 0));
    remote->activatePorts();
    ASSERT_NE(remote->getControlMap(), nullptr);
    EXPECT_EQ(urText8(remote->getControlMap()->getName()), "Standard MIDI");
    ASSERT_EQ(remote->countBanks(), 4);
    const char* names[] = {"QEB 1-16", "QEB 17-32", "QEB 33-48", "QEB 49-64"};
    for (int32 i = 0; i < 4; ++i)
        EXPECT_EQ(urText8(remote->getBank(i)->getName()), names[i]);
    EXPECT_EQ(storedDefaultBank(), "");
    EXPECT_EQ(remote->getActiveBank(), nullptr);
    remote->reset();
    EXPECT_EQ(remote->getActiveBank(), remote->getBank(0));
    EXPECT_EQ(storedDefaultBank(), "QEB 1-16");
    EXPECT_EQ(remote->clone(), nullptr);
    EXPECT_TRUE(remote->isPlainGenericRemote());
}

// Without rows or banks the remote keeps its presets, whose first entry drives the fader of the
// first channel.
TEST_F(GenericRemoteTest, AFaderMessageMovesTheMixerFaderAndTheEditEndsLater)
{
    makeRemote();
    RtChannel* first = mixer->channel(0);
    surfaceSends({0xB0, 7, 100});
    idlePass();
    EXPECT_EQ(first->fader.getIntValue(), 100);
    EXPECT_TRUE(first->fader.isEditing());
    EXPECT_EQ(first->fader.begins, 1);
    // Further messages keep the edit open and move its end.
    clock.advance(1000);
    surfaceSends({0xB0, 7, 90});
    idlePass();
    EXPECT_EQ(first->fader.getIntValue(), 90);
    // The second message came at 1000 ms, so this is 2500 ms: the first message alone would have
    // ended the edit by now. One millisecond later, 1501 after the last message, it ends.
    clock.advance(1500);
    idlePass();
    EXPECT_TRUE(first->fader.isEditing());
    clock.advance(1);
    idlePass();
    EXPECT_FALSE(first->fader.isEditing());
    // Still one begin, so the second message prolonged the open edit and didn't start another.
    EXPECT_EQ(first->fader.begins, 1);
    EXPECT_EQ(first->fader.ends, 1);
    // The second channel's fader is on channel 2 of the surface.
    surfaceSends({0xB1, 7, 5});
    idlePass();
    EXPECT_EQ(mixer->channel(1)->fader.getIntValue(), 5);
}

// Three messages arrive before the pass, which collects them: the fader ends at the last value,
// 30, with one notifying set. A further pass without messages adds none.
TEST_F(GenericRemoteTest, ManyMessagesInOnePassGiveOneNotifyingSet)
{
    makeRemote({{0xB0, 0, 7, 127, Entry::kReceive}}, {{new ValueEntry(1025, 0, 0, 0, -1)}});
    RtChannel* first = mixer->channel(0);
    for (uint8 v : {10, 20, 30})
        surfaceSends({0xB0, 7, v});
    idlePass();
    EXPECT_EQ(first->fader.getIntValue(), 30);
    EXPECT_EQ(first->fader.notifyingSets, 1);
    idlePass();
    EXPECT_EQ(first->fader.notifyingSets, 1);
    surfaceSends({0xB0, 7, 31});
    idlePass();
    EXPECT_EQ(first->fader.notifyingSets, 2);
}

// Each case binds a value with its own range, changes it from the program and compares the exact
// bytes sent.
TEST_F(GenericRemoteTest, ProgramChangesGoBackToTheSurfaceScaledAndOnlyOnce)
{
    struct Case
    {
        const char* name;
        uint32 maxValue;
        uint32 flags;
        int32 minimum, maximum, value;
        std::vector<Bytes> sent;
    };
    // Worked through for 64 on 16383: 64 * 16383 / 127 is 8256, sent as 8256 >> 7 = 64 on
    // controller 7 and 8256 & 0x7F = 64 on controller 39. In the wide case 1000000 * 16383 is far
    // beyond 32 bits, so the product needs a wider type. Equal ends leave a range of zero, by
    // which nothing may be divided.
    const Case cases[] = {
        {"0-127 on 127 as it is", 127, 0, 0, 127, 64, {{0xB0, 7, 64}}},
        {"0-127 on 16383 scaled", 16383, 0, 0, 127, 64, {{0xB0, 7, (64 * 16383 / 127) >> 7}, {0xB0, 39, (64 * 16383 / 127) & 0x7F}}},
        {"equal ends send 0", 127, 0, 3, 3, 3, {{0xB0, 7, 0}}},
        {"inverted at the minimum sends the maximum", 127, ValueEntry::kInvert, 10, 20, 10, {{0xB0, 7, 127}}},
        {"a wide range does not overflow", 16383, 0, 0, 1000000, 1000000, {{0xB0, 7, 127}, {0xB0, 39, 127}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        makeRemote({{0xB0, 0, 7, c.maxValue, Entry::kReceive | Entry::kTransmit}},
                   {{new ValueEntry(1025, 0, 0, c.flags, -1)}});
        auto* value = new UIntValue(c.minimum, c.maximum);
        value->setImmediateNotify(true);
        // Starts on a number other than the one tested, since a number already sent is not sent
        // again.
        value->setValue(c.minimum == 0 ? 1 : c.minimum + 1);
        surfaceGot();
        remote->getBinding(0)->setValue(value);
        // A value with equal ends can't change, so there the message sent on binding is itself the
        // result. In the other cases that first message is thrown away before the change.
        if (c.minimum != c.maximum)
        {
            surfaceGot();
            value->setValue(c.value);
        }
        EXPECT_EQ(surfaceGot(), c.sent);
        // The same number is not sent again.
        value->changed(UValue::kChanged);
        EXPECT_TRUE(surfaceGot().empty());
        // The binding lets go of the value before the test gives up its reference.
        remote->getBinding(0)->setValue(nullptr);
        value->releaseRef();
        studio->removeDevice(remote);
        remote = nullptr;
    }
}

// Two exceptions to the rule that the same number is sent once and in linear scale: a pan at its
// centre, and meters.
TEST_F(GenericRemoteTest, APanAtItsCentreIsSentEveryTimeAndMetersInDecibels)
{
    makeRemote({{0xB0, 0, 10, 127, Entry::kReceive | Entry::kTransmit}}, {{new ValueEntry(1026, 0, 0, 0, -1)}});
    RtChannel* first = mixer->channel(0);
    // A maximum of 126 gives the range an exact middle at 63. On the surface that is 63 * 127 /
    // 126 = 63.5, sent as 63.
    first->pan.setMax(126);
    first->pan.setValue(63);
    surfaceGot();
    first->pan.changed(UValue::kChanged);
    first->pan.changed(UValue::kChanged);
    EXPECT_EQ(surfaceGot(), (std::vector<Bytes>{{0xB0, 10, 63}, {0xB0, 10, 63}}));

    struct Case
    {
        double level;
        uint8 sent;
    };
    // The levels stand for silence, 0 dB and +6 dB, the last being about 1.995. On a linear scale
    // 1.0 of a maximum of 4.0 would be sent as 31, not 63.
    const Case meters[] = {{0.0, 0}, {1.0, 63}, {std::pow(10.0, 6.0 / 20.0), 67}};
    auto* meter = new QebMeterFloatValue;
    meter->setFloatMax(4.0f);
    meter->setImmediateNotify(true);
    remote->getBinding(0)->setValue(meter);
    for (const Case& c : meters)
    {
        // Sets the level without a notification; the call to changed below then triggers the
        // sending.
        meter->setFloatValue(float(c.level), false);
        meter->changed(UValue::kChanged);
        const auto sent = surfaceGot();
        ASSERT_FALSE(sent.empty()) << c.level;
        // Binding the meter can send a message of its own, so the last one is compared.
        EXPECT_EQ(sent.back(), (Bytes{0xB0, 10, c.sent})) << c.level;
    }
    remote->getBinding(0)->setValue(nullptr);
    meter->releaseRef();
}

// The same message is sent to a control without and with the echo flag. The fader moves in both
// rounds, but the surface gets something back just in the second.
TEST_F(GenericRemoteTest, OnlyAnEchoingControlHearsItsOwnChangeBack)
{
    for (uint32 echo : {0u, uint32(Entry::kEcho)})
    {
        SCOPED_TRACE(echo);
        makeRemote({{0xB0, 0, 7, 127, Entry::kReceive | Entry::kTransmit | echo}},
                   {{new ValueEntry(1025, 0, 0, 0, -1)}});
        surfaceSends({0xB0, 7, 77});
        idlePass();
        EXPECT_EQ(mixer->channel(0)->fader.getIntValue(), 77);
        EXPECT_EQ(surfaceGot().empty(), echo == 0);
        // 2000 ms are past the end of the edit, so the fader is closed before the remote goes
        // away.
        clock.advance(2000);
        idlePass();
        studio->removeDevice(remote);
        remote = nullptr;
        // Back to 0, so that 77 is a real change in the second round too.
        mixer->channel(0)->fader.setValue(0);
    }
}

// While a hook is set, a moved control is reported to it and the fader keeps its value. The rest
// covers the remote's own parameters: found by path, named, and stored.
TEST_F(GenericRemoteTest, AHookSwallowsTheEventsAndTheOwnValuesAnswer)
{
    makeRemote();
    MovedHook hook;
    remote->setRemoteControlHook(&hook);
    surfaceSends({0xB0, 7, 100});
    idlePass();
    // The hook is a local object, so it is taken out before the test goes on with the remote.
    remote->setRemoteControlHook(nullptr);
    EXPECT_EQ(mixer->channel(0)->fader.getIntValue(), 0);
    ASSERT_EQ(hook.moved.size(), 1u);
    // The hook is told the address of the binding, passed as an integer.
    EXPECT_EQ(hook.moved[0], reinterpret_cast<std::intptr_t>(remote->getBinding(0)));

    EXPECT_EQ(remote->findValueByPath("autoSelectEnable"), remote->getParameterByTag(PUniRemote::kAutoSelectTag));
    // The path has to match in full; a name that merely begins with the parameter's does not find
    // it.
    EXPECT_NE(remote->findValueByPath("autoSelectEnableX"), remote->getParameterByTag(PUniRemote::kAutoSelectTag));
    Veltraxon::String text;
    ASSERT_TRUE(remote->getParameterShortName(PUniRemote::kSmartSwitchTag, text, 10));
    // "Smart Sw" has eight characters and so fits the limit of 10.
    EXPECT_EQ(urText8(text), "Smart Sw");
    ASSERT_TRUE(remote->getParameterName(PUniRemote::kCatchModeTag, text));
    EXPECT_EQ(urText8(text), "Enable Catch Mode");
    EXPECT_EQ(remote->getParameterByTag(PUniRemote::kSmartSwitchTag)->getIntValue(), 250);

    // Auto Select is written at once.
    remote->getParameterByTag(PUniRemote::kAutoSelectTag)->setValue(0);
    int32 stored = -1;
    ASSERT_TRUE(PStudio::getPreferenceInt(name.c_str(), "Auto Select", stored));
    EXPECT_EQ(stored, 0);
    remote->getParameterByTag(PUniRemote::kSmartSwitchTag)->setValue(400);
    ASSERT_TRUE(PStudio::getPreferenceInt(name.c_str(), "Smart Switch Delay", stored));
    EXPECT_EQ(stored, 400);
    // And read back by a new remote of the same name.
    studio->removeDevice(remote);
    // The old remote has been removed, so the settings can reach this one just through what was
    // stored under the shared name.
    remote = new PUniRemote(name.c_str());
    ASSERT_TRUE(studio->addDevice(remote, 0));
    remote->activatePorts();
    EXPECT_EQ(remote->getParameterByTag(PUniRemote::kAutoSelectTag)->getIntValue(), 0);
    EXPECT_EQ(remote->getParameterByTag(PUniRemote::kSmartSwitchTag)->getIntValue(), 400);
}

// The default bank is stored by name, not by index. That is why it is found again by a new remote,
// and lost once the bank is called something else.
TEST_F(GenericRemoteTest, TheDefaultBankSurvivesARestartButNotARename)
{
    makeRemote();
    remote->selectBank(1);
    EXPECT_EQ(storedDefaultBank(), "QEB 17-32");
    studio->removeDevice(remote);
    remote = new PUniRemote(name.c_str());
    ASSERT_TRUE(studio->addDevice(remote, 0));
    remote->activatePorts();
    // Addition and activation alone choose no bank; reset looks up the stored name and selects the
    // second.
    remote->reset();
    EXPECT_EQ(remote->getActiveBank(), remote->getBank(1));
    EXPECT_EQ(remote->getBankValue().getValue(), 1);

    // A bank of another name: the first is chosen.
    remote->getBank(1)->setName("Renamed");
    // "QEB 17-32" is still stored, but no bank has that name now, so the choice falls to the
    // first.
    remote->reset();
    EXPECT_EQ(remote->getActiveBank(), remote->getBank(0));

    // Suspend and resume come back on the bank selected last.
    remote->selectBank(2);
    // Suspending leaves no bank active, yet the remote remembers the selected one, here index 2,
    // and resuming restores it.
    remote->suspendProcessing();
    EXPECT_EQ(remote->getActiveBank(), nullptr);
    remote->resumeProcessing();
    EXPECT_EQ(remote->getActiveBank(), remote->getBank(2));
}

// With the four preset banks, next from index 3 wraps to 0 and previous from 0 wraps to 3. An
// index outside the list is ignored, not wrapped.
TEST_F(GenericRemoteTest, BankListOperationsWrapAndKeepOneBank)
{
    makeRemote();
    remote->selectBank(3);
    remote->nextBank();
    EXPECT_EQ(remote->getActiveBank(), remote->getBank(0));
    remote->previousBank();
    EXPECT_EQ(remote->getActiveBank(), remote->getBank(3));
    remote->selectBank(7); // outside: nothing
    EXPECT_EQ(remote->getActiveBank(), remote->getBank(3));

    // Through the bank selector value and the "Remote" commands.
    remote->getBankValue().setValue(2);
    // Setting the selector value switches the bank without a call to selectBank; the command then
    // moves on from 2 to 3.
    EXPECT_EQ(remote->getActiveBank(), remote->getBank(2));
    auto* entry = new PUniRemoteBankCommandEntry("Remote", "Bank Increment", 1, -1);
    remote->performCommand(0, entry);
    EXPECT_EQ(remote->getActiveBank(), remote->getBank(3));
    // This entry was not given to a bank, so the test releases it itself.
    entry->releaseRef();

    // Removing active B of [A, B, C] selects A.
    remote->removeBank(3);
    // Taken after bank 3 has gone, when the list is exactly A, B and C. Pointers are compared
    // because the indexes shift on removal: C moves from 2 to 1.
    PUniRemoteBank* a = remote->getBank(0);
    PUniRemoteBank* c = remote->getBank(2);
    remote->selectBank(1);
    ASSERT_TRUE(remote->removeBank(1));
    EXPECT_EQ(remote->getActiveBank(), a);
    EXPECT_EQ(remote->getBank(1), c);
    // The selector's maximum follows the list, so two banks leave the range 0 to 1.
    EXPECT_EQ(remote->getBankValue().getIntMax(), 1);
    ASSERT_TRUE(remote->removeBank(1));
    // One bank is left and can't be removed, so the remote is not left without a bank.
    EXPECT_FALSE(remote->removeBank(0));
    EXPECT_EQ(remote->countBanks(), 1);
}

// The danger is a binding released by a bank switch while its collected value still waits to be
// set. The wide bank has 30 bindings, the small one ten rows.
TEST_F(GenericRemoteTest, ASmallerBankReleasesTheSurplusBindingsEvenWithASendPending)
{
    std::vector<std::vector<uint32>> rows;
    for (uint32 i = 0; i < 30; ++i)
        rows.push_back({0xB0, 0, i, 127, Entry::kReceive});
    std::vector<PUniDescription*> wide(30, nullptr);
    // Spreads the faders over the first three mixer channels, i % 3 giving 0 to 2.
    for (int32 i = 0; i < 30; ++i)
        wide[std::size_t(i)] = new ValueEntry(1025, i % 3, 0, 0, -1);
    // The small bank: ten rows, the last a "Bank Increment" button (row 21's
    // control in the wide bank is a fader).
    makeRemote(rows, {wide});
    auto* smallTable = remote->getControlMap();
    auto* small = new PUniRemoteBank(smallTable, "Small");
    // Removes rows from the end, so the ten that stay keep their numbers 0 to 9.
    while (small->rowCount() > 10)
        small->getDescription()->removeRow(small->rowCount() - 1);
    remote->addBank(small);
    // Row 25 of the active wide bank becomes the button that switches to the next bank. Binding
    // again below makes the new entry take effect.
    remote->getActiveBank()->getDescription()->replaceCurrent(
        25, new PUniRemoteBankCommandEntry("Remote", "Bank Increment", 0, -1));
    remote->bindActiveBank();
    ASSERT_NE(remote->getBinding(20), nullptr);

    // Fader 20 moves, then the bank switch, in one pass.
    surfaceSends({0xB0, 20, 50});
    surfaceSends({0xB0, 25, 127});
    // Both messages are handled in this pass: the button selects the small bank while the move of
    // fader 20 has just come in.
    idlePass();
    EXPECT_EQ(remote->getActiveBank(), small);
    // 10 is the first index past the small bank and 20 is the one with the pending move; both must
    // be gone, while 9, the last row, stays bound.
    EXPECT_EQ(remote->getBinding(10), nullptr);
    EXPECT_EQ(remote->getBinding(20), nullptr);
    EXPECT_NE(remote->getBinding(9), nullptr);
    // One more pass, in which work left over from the first must not reach a released binding.
    idlePass();
}

// A refresh deadline of 0 means that none is pending. Binding the bank sets one, and binding it
// again moves it.
TEST_F(GenericRemoteTest, RefreshesComeAtTheirDeadlines)
{
    makeRemote({{0xB0, 0, 7, 127, Entry::kReceive | Entry::kTransmit}}, {{new ValueEntry(1025, 0, 0, 0, -1)}});
    for (int32 wrap : {0, 1})
    {
        // In the second round the clock starts 100 ms before the largest 32-bit number. After 200
        // ms its low 32 bits read 98, so deadlines must be compared by difference and not by size.
        SCOPED_TRACE(wrap);
        // Across the 32-bit wrap of the millisecond clock too.
        clock.set(wrap ? int64(0xFFFFFFFFll) - 100 : 5000000);
        idlePass();
        idlePass();
        remote->bindActiveBank();
        const uint32 first = remote->getRefreshDeadline();
        clock.advance(200);
        remote->bindActiveBank(); // within 333 ms: one refresh, 333 after the last
        EXPECT_NE(remote->getRefreshDeadline(), first);
        // The second binding moved the deadline to 333 ms from then. After 332 it is still
        // pending, and one more millisecond brings the refresh.
        clock.advance(332);
        idlePass();
        EXPECT_NE(remote->getRefreshDeadline(), 0u);
        clock.advance(1);
        idlePass();
        EXPECT_EQ(remote->getRefreshDeadline(), 0u);
    }

    // One unbound control: the next pass blanks it.
    surfaceGot();
    // Unbinding counts the control and leaves the surface as it is; the next pass sends 0 to it
    // and clears the count. A second pass sends nothing.
    remote->unbindControl(0);
    EXPECT_EQ(remote->getUnboundCount(), 1);
    idlePass();
    EXPECT_EQ(remote->getUnboundCount(), 0);
    EXPECT_EQ(surfaceGot(), (std::vector<Bytes>{{0xB0, 7, 0}}));
    idlePass();
    EXPECT_TRUE(surfaceGot().empty()); // once

    // A plain bank allows no shift, and shifting still rebinds.
    clock.advance(1000);
    idlePass();
    // The bank is a plain one, so the shift stays 0, but the call binds again and a refresh
    // becomes pending.
    remote->shiftChannels(8);
    EXPECT_EQ(remote->getChannelShift().getValue(), 0);
    EXPECT_NE(remote->getRefreshDeadline(), 0u);
}

// The counterpart to the single unbound control, which the next pass blanks: with 40 of them the
// pass sends nothing until the deadline is reached.
TEST_F(GenericRemoteTest, ManyUnboundControlsWaitForTheDeadline)
{
    std::vector<std::vector<uint32>> rows;
    std::vector<PUniDescription*> entries;
    for (uint32 i = 0; i < 40; ++i)
    {
        // Each row has its own controller number, 0 to 39, so every control has a message of its
        // own.
        rows.push_back({0xB0, 0, i, 127, Entry::kReceive | Entry::kTransmit});
        entries.push_back(new ValueEntry(1025, 0, 0, 0, -1));
    }
    makeRemote(rows, {entries});
    clock.advance(1000);
    idlePass();
    surfaceGot();
    // Passing no device unbinds the controls of the whole bank, as the count of 40 shows.
    remote->unbindDevice(nullptr);
    EXPECT_EQ(remote->getUnboundCount(), 40);
    // Sets the deadline 100 ms ahead. The pass right after it must stay silent, and the one at 100
    // ms sends all 40.
    remote->extendRefreshDeadline(100);
    idlePass();
    EXPECT_TRUE(surfaceGot().empty());
    clock.advance(100);
    idlePass();
    EXPECT_EQ(surfaceGot().size(), 40u);
}

// A mixer that reports a change may have lost the value a binding points to, so the binding drops
// it at once and looks it up again later.
TEST_F(GenericRemoteTest, AMixerChangeUnbindsAndRefreshesLater)
{
    auto* other = new PMixerDevice("Other Mixer");
    ASSERT_TRUE(studio->addDevice(other, 0));
    // The entry names tag 4000 of the device at index 1 in the bank; channel -1 stands for the
    // device itself and not one of its channels.
    makeRemote({{0xB0, 0, 7, 127, Entry::kReceive}}, {{new ValueEntry(4000, -1, 1, 0, -1)}});
    remote->getActiveBank()->addDevice("Other Mixer");
    // Device 1 was added after the bank had been bound, so the bank is cleared and selected again
    // for the entry to find its value.
    remote->clearBank();
    remote->selectBank(0);
    ASSERT_NE(remote->getBinding(0)->getValue(), nullptr);
    clock.advance(1000);
    idlePass();
    other->changed(1);
    EXPECT_EQ(remote->getBinding(0)->getValue(), nullptr);
    // The deadline is 499 ms from now, cut to 32 bits as the remote keeps it.
    EXPECT_EQ(remote->getRefreshDeadline(), uint32(SteppedClock::read() + 499));
    // The deferred change of the bank rebinds it.
    idlePass();
    // The clock stands still during these passes, so the binding comes back through the deferred
    // change and not through the deadline.
    idlePass();
    EXPECT_NE(remote->getBinding(0)->getValue(), nullptr);
}

// Goes through the forms of a channel number: 5 is that channel counted from zero, -1 the device
// itself, -2 the selected channel, and -3 finds nothing. Device 0 is the mixer, 1 the wide mixer
// and 2 the remote.
TEST_F(GenericRemoteTest, EntriesAddressChannelsTheRemoteAndTheSelection)
{
    auto* wide = new RtMixer("Wide Mixer", 8);
    ASSERT_TRUE(studio->addDevice(wide, 0));
    makeRemote({{0xB0, 0, 1, 127, 1}, {0xB0, 0, 2, 127, 1}, {0xB0, 0, 3, 127, 1}, {0xB0, 0, 4, 127, 1},
                {0xB0, 0, 5, 127, 1}},
               {{new ValueEntry(1025, 5, 1, 0, -1), new ValueEntry(PUniRemote::kBankTag, -1, 2, 0, -1),
                 new ValueEntry(1025, -2, 1, 0, -1), new ValueEntry("quickControls:QuickControl1", 0, 1, 0, -1),
                 new ValueEntry(1025, -3, 1, 0, -1)}});
    PUniRemoteBank* bank = remote->getActiveBank();
    bank->addDevice("Wide Mixer");
    // The remote names itself as a device, which lets the second entry bind its own bank selector.
    bank->addDevice(name.c_str());
    remote->clearBank();
    remote->selectBank(0);
    EXPECT_EQ(remote->getBinding(0)->getValue(), &wide->channel(5)->fader);
    EXPECT_EQ(remote->getBinding(1)->getValue(), &remote->getBankValue());
    EXPECT_EQ(remote->getBinding(2)->getValue(), &wide->channel(0)->fader);
    // "QuickControl1" in the path leads to control 0: the path counts from one, the accessor from
    // zero.
    EXPECT_EQ(remote->getBinding(3)->getValue(), wide->channel(0)->getQuickControls().getControl(0));
    EXPECT_EQ(remote->getBinding(4)->getValue(), nullptr);

    // The selection moves: the next "updateSelectedChannel" rebinds, its
    // touch ended first.
    remote->getBinding(2)->setTouched(true);
    // The touch has opened an edit on channel 0, which must not stay open when the binding moves
    // to another channel.
    ASSERT_TRUE(wide->channel(0)->fader.isEditing());
    wide->selected.setValue(3);
    // The binding still holds the old channel here, because the selection is followed in the next
    // pass and not at once.
    EXPECT_EQ(remote->getBinding(2)->getValue(), &wide->channel(0)->fader);
    idlePass();
    EXPECT_EQ(remote->getBinding(2)->getValue(), &wide->channel(3)->fader);
    EXPECT_FALSE(wide->channel(0)->fader.isEditing());
    // The remote is removed before the wide mixer, since its bindings point to that mixer's
    // values.
    studio->removeDevice(remote);
    remote = nullptr;
    studio->removeDevice(wide);
}

// Three names lead to the same device, among them its present one. Upper and lower case count, so
// "qeb mixer" finds nothing.
TEST_F(GenericRemoteTest, TheMixerIsFoundUnderItsOlderNames)
{
    makeRemote();
    for (const char* older : {"QEB Mixer", "Mixer", "Qeb Mixer"})
        EXPECT_EQ(remote->findDeviceByName(older), mixer) << older;
    EXPECT_EQ(remote->findDeviceByName("qeb mixer"), nullptr);
}

namespace
{

// The sub-controller "track" of a channel: it knows the value "Track Volume".
class TrackNode : public PDeviceNode
{
public:
    TrackNode() : PDeviceNode("track", u"track", nullptr) {}
    // Tests for null before strcmp, which must not be given one, and leaves other paths to the
    // base class.
    UValue* findValueByPath(const char8* path) override
    {
        return path && std::strcmp(path, "Track Volume") == 0 ? &volume : PDeviceNode::findValueByPath(path);
    }
    UIntValue volume{0, 127};
};

// A mixer channel with a track behind it.
class TrackedChannel : public RtChannel
{
public:
    TrackedChannel() : RtChannel("Tracked", 0) {}
    // The channel created the track and releases it, so the track's volume must not be used after
    // the channel is gone.
    ~TrackedChannel() override { track->releaseRef(); }
    // Makes the track reachable under the name "track"; other names, and null, go to the base
    // class.
    CmObject* queryValue(const char8* name) override
    {
        return name && std::strcmp(name, "track") == 0 ? track : RtChannel::queryValue(name);
    }
    TrackNode* track = new TrackNode;
};

// A device whose channels carry their own numbers, 8 to 15.
RtMixer* numberedCard()
{
    // The directory knows such a device by this name, so another mixer with the same channel
    // numbers would still be addressed by position.
    auto* card = new RtMixer(PRemoteDeviceDirectory::kNumberedChannelsDevice, 8);
    for (int32 i = 0; i < 8; ++i)
        card->channel(i)->setChannelNumber(8 + i);
    return card;
}

} // namespace

TEST_F(GenericRemoteTest, APlainNameTheChannelDoesNotKnowIsAskedOfItsTrack)
{
    // Made without channels so that the tracked one becomes channel 0.
    auto* tracked = new RtMixer("Tracked Mixer", 0);
    auto* channel = new TrackedChannel;
    tracked->addChannel(channel);
    ASSERT_TRUE(studio->addDevice(tracked, 0));
    makeRemote({{0xB0, 0, 1, 127, 1}, {0xB0, 0, 2, 127, 1}, {0xB0, 0, 3, 127, 1}},
               {{new ValueEntry("Track Volume", 0, 1, 0, -1), new ValueEntry("Unknown Name", 0, 1, 0, -1),
                 new ValueEntry("track:Track Volume", 0, 1, 0, -1)}});
    remote->getActiveBank()->addDevice("Tracked Mixer");
    remote->clearBank();
    remote->selectBank(0);
    // The plain name is not known to the channel itself, so the search goes on to its track. The
    // path with "track:" reaches the same value directly, and a name that neither knows leaves the
    // entry unbound.
    EXPECT_EQ(remote->getBinding(0)->getValue(), &channel->track->volume);
    EXPECT_EQ(remote->getBinding(1)->getValue(), nullptr);
    EXPECT_EQ(remote->getBinding(2)->getValue(), &channel->track->volume);

    // A channel without a track answers none for the same name.
    UniValueAddress onMixer("Track Volume", 0, 0, 0);
    EXPECT_EQ(remote->resolveValue(onMixer), nullptr);
    studio->removeDevice(remote);
    remote = nullptr;
    studio->removeDevice(tracked);
}

// On the card a channel is found by the number it carries, on other devices by its position. With
// numbers 8 to 15 the card's 8 is position 0, and 0 finds nothing though a channel stands there.
// The wide mixer has ten channels, so 8 is position 8 and 10 is just past the end.
TEST_F(GenericRemoteTest, ACardNumbersItsChannelsByTheirOwnNumbers)
{
    RtMixer* card = numberedCard();
    ASSERT_TRUE(studio->addDevice(card, 0));
    auto* wide = new RtMixer("Wide Mixer", 10);
    ASSERT_TRUE(studio->addDevice(wide, 0));
    struct Case
    {
        RtMixer* device;
        int32 number;
        int32 index; // -1: none
    };
    const Case cases[] = {{card, 8, 0}, {card, 15, 7}, {card, 0, -1}, {card, 16, -1},
                          {wide, 8, 8}, {wide, 0, 0}, {wide, 10, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.number) + " on " + (c.device == card ? "the card" : "the wide mixer"));
        PDeviceNode* expected = c.index >= 0 ? c.device->getChannel(c.index) : nullptr;
        EXPECT_EQ(PRemoteDeviceDirectory::getChannel(c.device, c.number), expected);
    }

    // A bank entry on channel 8 of the card binds the channel numbered 8, and
    // the bank panel names that channel.
    makeRemote({{0xB0, 0, 1, 127, 1}}, {{new ValueEntry(1025, 8, 1, 0, -1)}});
    PUniRemoteBank* bank = remote->getActiveBank();
    bank->addDevice(PRemoteDeviceDirectory::kNumberedChannelsDevice);
    remote->clearBank();
    remote->selectBank(0);
    EXPECT_EQ(remote->getBinding(0)->getValue(), &card->channel(0)->fader);
    Veltraxon::String text;
    // The result tells whether the channel was found. Number 8 gives the name of the channel it
    // leads to; number 3 exists on no channel of the card, so the text is the bare number and the
    // result false.
    EXPECT_TRUE(PRemoteDeviceDirectory::getEntryChannelText(*bank, UniValueAddress("x", 8, 1, 0), text));
    EXPECT_EQ(urText8(text), "Channel 1");
    EXPECT_FALSE(PRemoteDeviceDirectory::getEntryChannelText(*bank, UniValueAddress("x", 3, 1, 0), text));
    EXPECT_EQ(urText8(text), "3");
    EXPECT_TRUE(PRemoteDeviceDirectory::getEntryChannelText(*bank, UniValueAddress("x", -2, 1, 0), text));
    EXPECT_EQ(urText8(text), "Selected");
    studio->removeDevice(remote);
    remote = nullptr;
    studio->removeDevice(wide);
    studio->removeDevice(card);
}

// The program's mixer device with its instrument rack beside the small
// studio, for the names of loaded instruments.
class InstrumentNamesTest : public GenericRemoteTest
{
protected:
    // The engine state has to be in place before the mixer device is built.
    void SetUp() override
    {
        GenericRemoteTest::SetUp();
        engine.emplace();
        instruments = new QEBMixerDevice;
        instruments->build();
    }

    // The remote goes first, as its bindings may point to values of the instruments. The directory
    // is then cleared and deferred changes flushed while the mixer device still exists, and the
    // engine state goes last.
    void TearDown() override
    {
        GenericRemoteTest::TearDown();
        PRemoteDeviceDirectory::clear();
        FDependencies::instance()->flushDeferred(instruments);
        QEBMixerDevice::setInstance(nullptr);
        instruments->releaseRef();
        engine.reset();
    }

    // Puts a plugin in the slot and returns it. The test's own reference is given up here, so the
    // pointer is good for as long as the slot keeps the plugin.
    QebCtrlEffect* load(int32 slot, const char16* title, int32 kind = QebCtrlEffect::kSynthSlot)
    {
        auto* plugin = new QebCtrlEffect(kind, "Instrument");
        instruments->getSynthSlot(slot)->setPlugin(plugin, nullptr);
        // The slot marks its device as an instrument; other kinds are set after.
        plugin->setKind(kind);
        plugin->setTitle(title);
        plugin->releaseRef();
        return plugin;
    }

    std::string displayName(PDevice* device) { return PRemoteDeviceDirectory::getDisplayName(device); }

    // Optional, so that it can be built after the base SetUp and destroyed after the mixer device
    // has been released.
    std::optional<QebTestEngineState> engine;
    QEBMixerDevice* instruments = nullptr;
};

TEST_F(InstrumentNamesTest, NamesakesAreNumberedInSlotOrderAndFollowARemovalAfterTheNextBank)
{
    QebCtrlEffect* first = load(1, u"Lyra");
    QebCtrlEffect* second = load(4, u"Lyra");
    QebCtrlEffect* other = load(5, u"Harp");
    QebCtrlEffect* third = load(9, u"Lyra");
    // Comes after the instruments are loaded, because activating the first bank brings the names
    // up to date.
    makeRemote();

    struct Case
    {
        const char* name;
        PDevice* device;
    };
    // The first of several namesakes keeps the bare title and the numbers start at 2. A title that
    // occurs once gets none, so "Harp 2" leads nowhere, as does "Lyra 4" with three of them
    // loaded.
    for (const Case& c : {Case{"Lyra", first}, Case{"Lyra 2", second}, Case{"Lyra 3", third},
                          Case{"Harp", other}, Case{"Harp 2", nullptr}, Case{"Lyra 4", nullptr}})
    {
        SCOPED_TRACE(c.name);
        // Checked in both directions: the name finds the device, and the device gives back the
        // same name.
        EXPECT_EQ(remote->findDeviceByName(c.name), c.device);
        if (c.device)
        {
            EXPECT_EQ(displayName(c.device), c.name);
            EXPECT_EQ(PRemoteDeviceDirectory::getLookupName(c.device), c.name);
        }
    }
    // Studio devices keep their own names and come first among the devices
    // a bank can name; the instruments follow in slot order.
    EXPECT_EQ(displayName(mixer), "Qeb Mixer");
    const int32 own = studio->countDevices();
    ASSERT_EQ(PRemoteDeviceDirectory::getAddressableDeviceCount(), own + 4);
    EXPECT_EQ(PRemoteDeviceDirectory::getAddressableDevice(0), studio->deviceAt(0));
    // Ordered by slots 1, 4, 5 and 9 and not grouped by title, so "Harp" stands between "Lyra 2"
    // and "Lyra 3".
    const PDevice* order[] = {first, second, other, third};
    for (int32 i = 0; i < 4; ++i)
        EXPECT_EQ(PRemoteDeviceDirectory::getAddressableDevice(own + i), order[i]) << i;
    EXPECT_EQ(PRemoteDeviceDirectory::getAddressableDevice(own + 4), nullptr);

    // A bank naming the second instrument binds its value and shows its
    // numbered name; an unknown name is shown as it stands.
    auto* bank = new PUniRemoteBank(remote->getControlMap(), "Instruments");
    bank->addDevice("Lyra 2");
    bank->addDevice("Cello");
    // Addresses device 0 of the bank, "Lyra 2", itself: the channel is -1.
    bank->addEntry(0, new ValueEntry(QebCtrlEffect::kOnTag, -1, 0, 0, -1));
    remote->addBank(bank);
    remote->selectBank(remote->countBanks() - 1);
    ASSERT_EQ(remote->getActiveBank(), bank);
    EXPECT_EQ(remote->getBinding(0)->getValue(), second->getParameterByTag(QebCtrlEffect::kOnTag));
    Veltraxon::String text;
    EXPECT_TRUE(PRemoteDeviceDirectory::getEntryDeviceText(*bank, UniValueAddress("x", -1, 0, 0), text));
    EXPECT_EQ(urText8(text), "Lyra 2");
    // "Cello" matches no device, yet the bank has a name for index 1, so the text is that name and
    // the result true. Index 2 has no name, which gives the bare number and false.
    EXPECT_TRUE(PRemoteDeviceDirectory::getEntryDeviceText(*bank, UniValueAddress("x", -1, 1, 0), text));
    EXPECT_EQ(urText8(text), "Cello");
    EXPECT_FALSE(PRemoteDeviceDirectory::getEntryDeviceText(*bank, UniValueAddress("x", -1, 2, 0), text));
    EXPECT_EQ(urText8(text), "2");

    // The names stay until a bank is activated again; then the remaining
    // namesakes close up.
    instruments->getSynthSlot(1)->removePlugin();
    // The plugin in slot 1 is gone and its pointer must not be used any more, but the second
    // instrument keeps its number for now.
    EXPECT_EQ(displayName(second), "Lyra 2");
    // Selecting a bank renews the names: the former "Lyra 2" is now "Lyra" and the former "Lyra 3"
    // is "Lyra 2".
    remote->selectBank(0);
    for (const Case& c : {Case{"Lyra", second}, Case{"Lyra 2", third}, Case{"Lyra 3", nullptr}})
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(remote->findDeviceByName(c.name), c.device);
        if (c.device) EXPECT_EQ(displayName(c.device), c.name);
    }
}

// Numbers are given by position among the namesakes, whatever their kind. The effect in slot 2
// uses up number 2 but doesn't carry it, so the rack behind it becomes "Lyra 3" and "Lyra 2" finds
// no device.
TEST_F(InstrumentNamesTest, OnlyInstrumentKindsTakeNumberedNames)
{
    QebCtrlEffect* instrument = load(0, u"Lyra");
    QebCtrlEffect* effect = load(2, u"Lyra", QebCtrlEffect::kEffect);
    QebCtrlEffect* rack = load(3, u"Lyra", QebCtrlEffect::kInstrumentSlot);
    // There is no remote in this test to activate a bank, so the directory is told directly that
    // its names are out of date.
    PRemoteDeviceDirectory::markChanged();
    EXPECT_EQ(displayName(instrument), "Lyra");
    // The effect is counted among the namesakes yet answers its own name.
    EXPECT_EQ(displayName(effect), "Lyra");
    EXPECT_EQ(displayName(rack), "Lyra 3");
    EXPECT_EQ(PRemoteDeviceDirectory::findDeviceByName("Lyra 3"), rack);
    EXPECT_EQ(PRemoteDeviceDirectory::findDeviceByName("Lyra 2"), nullptr);
}

// The entry has the auto-select flag in both rounds; the remote's parameter decides whether the
// flag has an effect. The fader moves either way.
TEST_F(GenericRemoteTest, AutoSelectSelectsTheChannelOfAMovedFader)
{
    for (int32 on : {1, 0})
    {
        SCOPED_TRACE(on);
        makeRemote({{0xB0, 0, 7, 127, Entry::kReceive}}, {{new ValueEntry(1025, 1, 0, ValueEntry::kAutoSelect, -1)}});
        remote->getParameterByTag(PUniRemote::kAutoSelectTag)->setValue(on);
        UValue* selected = mixer->channel(1)->getParameterByTag(PMixerChannel::kSelectedTag);
        ASSERT_NE(selected, nullptr);
        // Cleared first, so a 1 found afterwards comes from the fader's move.
        selected->setValue(0);
        surfaceSends({0xB0, 7, 40});
        idlePass();
        EXPECT_EQ(mixer->channel(1)->fader.getIntValue(), 40);
        EXPECT_EQ(selected->getIntValue(), on);
        clock.advance(2000);
        idlePass();
        studio->removeDevice(remote);
        remote = nullptr;
    }
}

TEST_F(GenericRemoteTest, StoppingPlaybackReleasesEveryOpenTouch)
{
    makeRemote();
    surfaceSends({0xB0, 7, 100});
    surfaceSends({0xB1, 7, 100});
    idlePass();
    ASSERT_TRUE(mixer->channel(0)->fader.isEditing());
    ASSERT_TRUE(mixer->channel(1)->fader.isEditing());
    // The clock is not advanced after the messages, so the edits can't have ended by running out;
    // the stop itself has to close them.
    static_cast<ITransport*>(remote)->stop();
    idlePass();
    EXPECT_FALSE(mixer->channel(0)->fader.isEditing());
    EXPECT_FALSE(mixer->channel(1)->fader.isEditing());
}

// Two banks carry the same button. Value 0, the release, changes nothing, and 127 moves on once;
// firing twice would wrap back to the first bank and fail the last check.
TEST_F(GenericRemoteTest, ACommandButtonFiresOnThePressOnly)
{
    makeRemote({{0xB0, 0, 1, 127, Entry::kReceive}},
               {{new PUniRemoteBankCommandEntry("Remote", "Bank Increment", PUniRemoteBankCommandEntry::kPushButton, -1)},
                {new PUniRemoteBankCommandEntry("Remote", "Bank Increment", PUniRemoteBankCommandEntry::kPushButton, -1)}});
    PUniRemoteBank* first = remote->getActiveBank();
    surfaceSends({0xB0, 1, 0});
    idlePass();
    EXPECT_EQ(remote->getActiveBank(), first);
    surfaceSends({0xB0, 1, 127});
    idlePass();
    EXPECT_NE(remote->getActiveBank(), first);
}

// Works at the limit of 1024 bindings with a table and a bank of 1100 rows each.
TEST_F(GenericRemoteTest, ALargeTableBindsAtMostTheBindingsTable)
{
    auto* map = new PUniRemoteControlMap("Large");
    // Spreads the entries over 16 channels, so every one has its own address: 1099 becomes channel
    // 11, controller 68, which stays below 128.
    for (int32 i = 0; i < 1100; ++i)
        map->addNewEntry("c", 0xB0, uint8(i % 16), uint16(i / 16), 127, 1);
    auto* bank = new PUniRemoteBank(map, "Large Bank");
    bank->addDevice("Qeb Mixer");
    for (int32 row = 0; row < 1100; ++row)
        bank->getDescription()->setEntry(row, new ValueEntry(1025, 0, 0, 0, -1));
    name = uniqueName("Large Remote");
    remote = new PUniRemote(name.c_str());
    remote->setControlMap(map);
    remote->addBank(bank);
    ASSERT_TRUE(studio->addDevice(remote, 0));
    remote->activatePorts();
    remote->reset();
    // The table is cut to 1024 entries while the bank keeps its 1100 rows, so the two counts
    // differ and binding has to stop at the smaller one. Index 1023 is the last bound, and 1024
    // gives nullptr.
    EXPECT_EQ(map->count(), 1024);
    EXPECT_EQ(bank->rowCount(), 1100);
    EXPECT_NE(remote->getBinding(1023), nullptr);
    EXPECT_EQ(remote->getBinding(1024), nullptr);
    EXPECT_EQ(remote->getBinding(1023)->getValue(), &mixer->channel(0)->fader);
}
