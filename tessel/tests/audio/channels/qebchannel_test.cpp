// The engine's mixer channels: what each kind is built of, the unit factory,
// values by tag and buses by side, and how the model tells them apart.

#include "audio/buses/qebopbus.h"
#include "audio/channels/panner/qebctrlpanner.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebinstrumentchannel.h"
#include "audio/channels/qebpreviewaudiochannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocessunit.h"
#include "audio/operators/qebopeq.h"
#include "audio/plugins/qebopeffect.h"
#include "model/devices/channels/psolomanager.h"
#include "model/tracks/mdevicetrackevent.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace
{

using CstandChannelPtr = std::unique_ptr<QEBChannel, void (*)(QEBChannel*)>;

// Takes over the reference the channel was created with, so callers pass a fresh object from new
// and don't release it themselves. The deleter calls releaseRef instead of delete because the
// channel is reference counted.
CstandChannelPtr cstandOwn(QEBChannel* channel)
{
    return CstandChannelPtr(channel, [](QEBChannel* c) { c->releaseRef(); });
}

// The length is passed along with the pointer, so the copy doesn't stop at a terminator. The
// result is a standard string that the test macros can compare with a u"" literal.
std::u16string cstandText(const Veltraxon::String& text)
{
    return std::u16string(text.text16(), static_cast<size_t>(text.length()));
}

// A unit that notes what the factory gave it and whether the channel's slots
// were still there when it went.
struct CstandUnitLog
{
    int32 made = 0;
    int32 destroyed = 0;
    // Stays false when no probe has gone yet, and also when the channel has no insert folder. A
    // false here means something only together with the destroyed count and the kind of channel
    // under test.
    bool slotsAliveAtDestruction = false;
    QebChannelDescription lastDescription;
    // Kept for comparing addresses. It holds no reference, so it dangles once the channel is
    // released.
    QEBChannel* lastChannel = nullptr;
};

// The factory function and the probe's destructor can't see a test's locals, so they reach its log
// through this pointer. It is null outside a CstandFactoryScope, and both check for that before
// writing.
CstandUnitLog* gCstandLog = nullptr;

class CstandProbeUnit : public QebProcessUnit
{
public:
    explicit CstandProbeUnit(QEBChannel& channel) : QebProcessUnit(u"probe unit"), channel(channel) {}
    // Runs while the channel is being taken down and asks it for its inserts at that moment. The
    // chain tests the folder, then the count, then the first slot, so a channel without inserts
    // ends at the null folder and records false.
    ~CstandProbeUnit() override
    {
        if (!gCstandLog) return;
        ++gCstandLog->destroyed;
        ASlotFolder* inserts = channel.getInserts();
        gCstandLog->slotsAliveAtDestruction = inserts && inserts->countSlots() > 0 && inserts->slotAt(0);
    }

private:
    // A plain reference back to the owner. The destructor reads through it, so a probe must go
    // before its channel does.
    QEBChannel& channel;
};

// Called as a channel is being built. The description is copied into the log, so a test can still
// read it later. The new unit is handed to the channel, which is expected to destroy it: the kinds
// test counts one destruction after releasing the channel.
QebProcessUnit* cstandMakeProbe(QEBChannel& channel, const QebChannelDescription& description)
{
    if (gCstandLog)
    {
        ++gCstandLog->made;
        gCstandLog->lastDescription = description;
        gCstandLog->lastChannel = &channel;
    }
    return new CstandProbeUnit(channel);
}

// Installs the probe factory for one test and puts the previous one back.
struct CstandFactoryScope
{
    // The old factory is read in the initialiser list, before the body replaces it. Declare the
    // log first, then this scope, then the channel: locals go in reverse order, so the channel's
    // probe can still write to the log. Scopes don't nest, because the destructor clears the log
    // pointer instead of restoring an earlier one.
    explicit CstandFactoryScope(CstandUnitLog& log) : previous(QEBChannel::getUnitFactory())
    {
        gCstandLog = &log;
        QEBChannel::setUnitFactory(&cstandMakeProbe);
    }
    ~CstandFactoryScope()
    {
        QEBChannel::setUnitFactory(previous);
        gCstandLog = nullptr;
    }
    QEBChannel::UnitFactory previous;
};

// Input and output channels take their bus units out of the program's root
// when they go, and leave the resume to the next idle pass; tests run it.
struct CstandRootIdle
{
    CstandRootIdle() = default;
    CstandRootIdle(const CstandRootIdle&) = delete;
    CstandRootIdle& operator=(const CstandRootIdle&) = delete;
    // Does its work at the end of the test, so the object has to be declared before the channels:
    // it is then destroyed after them, when their buses have already been taken out. Without a
    // root there is nothing to flush.
    ~CstandRootIdle()
    {
        if (QebProcessRoot* root = QebProcessRoot::instance()) root->flushPendingResumes();
    }
};

} // namespace

// Runs one table of expectations over the kinds. Each row builds its channel under a fresh log and
// probe factory, compares the channel's folders and devices with the row, compares the description
// the factory received with the same numbers, then releases the channel and checks the order of
// destruction.
TEST(QEBChannelKinds, EachKindIsBuiltFromItsDescription)
{
    CstandRootIdle idle;
    struct Case
    {
        const char* what;
        // A function instead of a finished channel, so that construction happens inside the loop,
        // after the probe factory is installed. A channel built with the table would miss the log.
        std::function<QEBChannel*()> make;
        int32 kind;
        const char16* displayName;
        int32 inserts;
        // Checked twice: as the folder's pre-fader count and as the description's
        // separationPosition.
        int32 preFader;
        int32 sends;
        int32 eqPosition;
        bool eq;
        bool listen;
        // Compared with the description's recorderPoint.
        bool reservedTap;
    };
    // Values are matched to the fields of Case by position, so a new field must go into each row
    // at the same place. The output row, for example, reads: kind 8, five inserts, all five before
    // the fader, no sends, EQ position 3 although it has no EQ, a listen point and a reserved tap.
    const Case cases[] = {
        {"audio", [] { return new QEBAudioChannel(u"Audio 1", nullptr); }, 1, u"Audio", 3, 3, 2, 2, true,
         true, false},
        {"group", [] { return new QEBGroupChannel(u"Group 1", nullptr); }, 2, u"Group", 3, 3, 2, 2, true,
         true, true},
        {"effect return", [] { return new QEBFxChannel(u"FX 1", nullptr); }, 6, u"FX", 3, 3, 0, 2, true, true,
         true},
        {"synth", [] { return new QEBSynthChannel(u"Synth 1", nullptr); }, 3, u"Synth", 3, 3, 2, 2, true,
         true, false},
        {"input", [] { return new QEBInputChannel(nullptr, 1, 0); }, 7, u"Input", 3, 3, 0, 2, true, true,
         false},
        {"output", [] { return new QEBOutputChannel(nullptr, 1, 0); }, 8, u"Output", 5, 5, 0, 3, false, true,
         true},
        {"export", [] { return new QEBExportChannel(u"Mixdown", nullptr, 55555); }, 0, u"Export", 0, 0, 0, 2,
         false, false, false},
        {"instrument", [] { return new QebInstrumentChannel(u"Piano", nullptr, nullptr); }, 4, u"Instrument",
         3, 3, 2, 2, true, true, false},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.what);
        CstandUnitLog log;
        CstandFactoryScope scope(log);
        CstandChannelPtr channel = cstandOwn(item.make());
        EXPECT_EQ(channel->getKind(), item.kind);
        EXPECT_EQ(channel->getChannelKind(), item.kind);
        EXPECT_EQ(std::u16string(channel->getDisplayName()), item.displayName);

        // A kind without slots of a sort has no folder for them.
        ASSERT_EQ(channel->getInserts() != nullptr, item.inserts > 0);
        if (item.inserts > 0)
        {
            EXPECT_EQ(channel->getInserts()->countSlots(), item.inserts);
            EXPECT_EQ(channel->getInserts()->getPreFaderCount(), item.preFader);
        }
        // An ASSERT, because the folder is dereferenced next. An effect return expects 0 sends, so
        // its folder must be null and the block is skipped; an audio channel expects 2 and goes
        // in.
        ASSERT_EQ(channel->getSends() != nullptr, item.sends > 0);
        if (item.sends > 0)
        {
            EXPECT_EQ(channel->getSends()->countSlots(), item.sends);
        }
        EXPECT_EQ(channel->getOutputs(), nullptr);
        EXPECT_EQ(channel->getFoldbacks(), nullptr);
        for (int32 i = 0; i < item.inserts; ++i)
        {
            ASlot* slot = channel->getInserts()->slotAt(i);
            ASSERT_TRUE(slot && slot->isA("APluginSlot")) << i;
            EXPECT_EQ(slot->getIndex(), i);
            EXPECT_EQ(slot->getFolder(), channel->getInserts());
            EXPECT_NE(slot->getPatcher(), nullptr);
        }
        for (int32 i = 0; i < item.sends; ++i)
            EXPECT_TRUE(channel->getSends()->slotAt(i)->isA("ASendSlot")) << i;

        EXPECT_EQ(channel->getEQ() != nullptr, item.eq);
        EXPECT_EQ(channel->getEQOperator() != nullptr, item.eq);
        // The panner device; its operator comes with its plug-in.
        ASSERT_NE(channel->getPanner(), nullptr);
        EXPECT_EQ(channel->getPannerOperator(), channel->getPanner()->getOperator());

        // The factory saw the description and the channel holds its unit.
        EXPECT_EQ(log.made, 1);
        // The factory must be given the very object that the caller ends up holding, so addresses
        // are compared.
        EXPECT_EQ(log.lastChannel, channel.get());
        EXPECT_EQ(log.lastDescription.insertCount, item.inserts);
        EXPECT_EQ(log.lastDescription.sendCount, item.sends);
        EXPECT_EQ(log.lastDescription.separationPosition, item.preFader);
        EXPECT_EQ(log.lastDescription.eqPosition, item.eqPosition);
        EXPECT_EQ(log.lastDescription.hasEQ, item.eq);
        EXPECT_EQ(log.lastDescription.listenPoint, item.listen);
        EXPECT_EQ(log.lastDescription.recorderPoint, item.reservedTap);
        EXPECT_FALSE(log.lastDescription.controlChannel);
        EXPECT_NE(channel->getUnit(), nullptr);
        EXPECT_TRUE(channel->hasProcessUnit());

        // This is the smart pointer's reset, which releases the channel, and not the channel's own
        // reset called with an arrow elsewhere. It has to happen while the scope is alive, or the
        // probe would find no log to write to.
        channel.reset();
        EXPECT_EQ(log.destroyed, 1);
        // The unit listens to the slots: it must go before them.
        EXPECT_EQ(log.slotsAliveAtDestruction, item.inserts > 0);
    }
}

// Clears the factory by hand and puts it back on the last line. The checks between are EXPECTs,
// which carry on after a failure; an ASSERT would return early and leave later tests without a
// factory.
TEST(QEBChannelKinds, WithoutAFactoryAChannelHasNoUnit)
{
    const QEBChannel::UnitFactory previous = QEBChannel::getUnitFactory();
    QEBChannel::setUnitFactory(nullptr);
    CstandChannelPtr channel = cstandOwn(new QEBAudioChannel(u"Audio 1", nullptr));
    EXPECT_EQ(channel->getUnit(), nullptr);
    EXPECT_FALSE(channel->hasProcessUnit());
    EXPECT_EQ(cstandText(channel->getName()), u"Audio 1");
    QEBChannel::setUnitFactory(previous);
}

TEST(QEBChannelKinds, TheModelTellsTheKindsApartWithoutTheEngine)
{
    CstandRootIdle idle;
    struct Case
    {
        const char* what;
        std::function<QEBChannel*()> make;
        // Not one to one with the channel kinds of the test above: input (7) and output (8) both
        // classify as 3, audio (1) and instrument (4) both as 0.
        int32 trackKind;
    };
    const Case cases[] = {
        {"audio", [] { return new QEBAudioChannel(u"a", nullptr); }, 0},
        {"group", [] { return new QEBGroupChannel(u"g", nullptr); }, 1},
        {"synth", [] { return new QEBSynthChannel(u"s", nullptr); }, 4},
        {"effect return", [] { return new QEBFxChannel(u"f", nullptr); }, 7},
        {"input", [] { return new QEBInputChannel(nullptr, 1, 0); }, 3},
        {"output", [] { return new QEBOutputChannel(nullptr, 1, 0); }, 3},
        {"instrument", [] { return new QebInstrumentChannel(u"i", nullptr, nullptr); }, 0},
    };
    for (const Case& item : cases)
    {
        CstandChannelPtr channel = cstandOwn(item.make());
        EXPECT_EQ(MDeviceTrackEvent::classifyDevice(channel.get()), item.trackKind) << item.what;
    }
}

// Looks each value up by tag and by name and compares the pointers, so two separate values that
// happen to hold equal contents would not pass.
TEST(QEBChannelValues, TagsAnswerTheirValuesAndNamesReachTheSameOnes)
{
    CstandChannelPtr channel = cstandOwn(new QEBAudioChannel(u"Audio 1", nullptr));
    struct Case
    {
        int32 tag;
        const char8* name;
    };
    const Case named[] = {
        {4000, "selected"},  {1025, "volume"}, {4099, "inputGain"}, {4103, "vuSelect"},
        {4106, "ioChanged"}, {4111, "listen"}, {4116, "click"},
    };
    for (const Case& item : named)
    {
        CmObject* byTag = channel->getValueByTag(item.tag);
        ASSERT_NE(byTag, nullptr) << item.tag;
        EXPECT_TRUE(byTag->isA("UValue")) << item.tag;
        EXPECT_EQ(static_cast<UValue*>(byTag)->getTag(), item.tag);
        EXPECT_EQ(channel->findValueByPath(item.name), byTag) << item.name;
    }
    ASSERT_NE(channel->getValueByTag(4104), nullptr);
    EXPECT_EQ(channel->getValueByTag(4101), &channel->getInputBusValue());
    EXPECT_EQ(channel->getValueByTag(4102), &channel->getOutputBusValue());
    EXPECT_TRUE(channel->getValueByTag(4101)->isA("QEBBusValue"));
    EXPECT_TRUE(channel->getValueByTag(1025)->isA("QEBVolumeValue"));
    // 4110 lies between the known tags 4106 and 4111, so a lookup that merely checked a range
    // would fail here.
    for (int32 unknown : {0, 4110, 5000, -1})
        EXPECT_EQ(channel->getValueByTag(unknown), nullptr) << unknown;
    EXPECT_EQ(channel->findValueByPath("nonsense"), nullptr);
    EXPECT_NE(channel->findValueByPath("mixerIndex"), nullptr);

    // The selected value is the mixer channel's own.
    channel->setSelected(true);
    EXPECT_EQ(static_cast<UValue*>(channel->getValueByTag(4000))->getValue(), 1);
}

TEST(QEBChannelValues, EightQuickControlsAnswerByPathAndThroughTheirSubController)
{
    CstandChannelPtr channel = cstandOwn(new QEBAudioChannel(u"Audio 1", nullptr));
    IController* quick = channel->findObject("quickControls");
    ASSERT_NE(quick, nullptr);
    for (int32 i = 0; i < 8; ++i)
    {
        // Names count from 1 while getControl counts from 0: i = 0 asks for QuickControl1 and
        // expects getControl(0), i = 7 asks for QuickControl8.
        const std::string name = "QuickControl" + std::to_string(i + 1);
        UValue* value = channel->findValueByPath(("quickControls:" + name).c_str());
        ASSERT_NE(value, nullptr) << name;
        EXPECT_EQ(value, channel->getQuickControls().getControl(i)) << name;
        EXPECT_EQ(quick->getValue(name.c_str()), value) << name;
        EXPECT_EQ(value->getMin(), 0);
        EXPECT_EQ(value->getMax(), 127);
    }
    // 0 and 9 are the neighbours of the valid range 1 to 8. 10 would slip through if just its
    // first digit were read, the lower-case name shows that case matters, and the last path has no
    // name after the colon.
    for (const char8* wrong : {"quickControls:QuickControl0", "quickControls:QuickControl9",
                               "quickControls:QuickControl10", "quickControls:quickcontrol1", "quickControls:"})
        EXPECT_EQ(channel->findValueByPath(wrong), nullptr) << wrong;
    // What a quick control drives is not connected: a change stays with it.
    channel->getQuickControls().getControl(2)->setValue(99);
    // getControl(2) is QuickControl3, so 99 shows up there, and the untouched neighbour
    // QuickControl4 still reads 0.
    EXPECT_EQ(channel->findValueByPath("quickControls:QuickControl3")->getValue(), 99);
    EXPECT_EQ(channel->findValueByPath("quickControls:QuickControl4")->getValue(), 0);
}

TEST(QEBChannelBuses, SidesAnswerTheirBusesAndInputOutputChannelsMakeTheirs)
{
    CstandRootIdle idle;
    CstandChannelPtr audio = cstandOwn(new QEBAudioChannel(u"Audio 1", nullptr));
    EXPECT_EQ(audio->getBus(QEBChannel::kInputSide), nullptr);
    auto* in = new QebOpBus(u"in");
    auto* out = new QebOpBus(u"out", QebOpBus::kGroup);
    audio->attachInputBus(in);
    audio->attachOutputBus(out);
    // After the two attach calls, side 7 answers the input bus and side 8 the output bus; 9 is no
    // side and gives null.
    EXPECT_EQ(audio->getBus(7), in);
    EXPECT_EQ(audio->getBus(8), out);
    EXPECT_EQ(audio->getBus(9), nullptr);
    // The channel holds its own references.
    in->releaseRef();
    out->releaseRef();
    // The test has given up its reference by now, so this read relies on the one the channel took.
    // A bus made without a second argument is of the plain kind.
    EXPECT_EQ(audio->getInputBus()->getBusKind(), QebOpBus::kPlain);
    // Attaching null detaches the bus. The local pointer must not be used after this, since the
    // test no longer holds a reference.
    audio->attachInputBus(nullptr);
    EXPECT_EQ(audio->getBus(7), nullptr);

    CstandChannelPtr input = cstandOwn(new QEBInputChannel(nullptr, 10001, 3));
    // No attach call comes before this: the input channel made both of its buses in its
    // constructor.
    ASSERT_NE(input->getInputBus(), nullptr);
    EXPECT_EQ(input->getInputBus()->getBusKind(), QebOpBus::kDriverInput);
    EXPECT_EQ(static_cast<QEBInputChannel*>(input.get())->getIdentifier(), 10001);
    // Its chain records into a recorder bus.
    ASSERT_NE(input->getOutputBus(), nullptr);
    EXPECT_EQ(input->getOutputBus()->getBusKind(), QebOpBus::kRecorder);
    EXPECT_TRUE(input->getOutputBus()->isA("QebOpRecorder"));

    PSoloManager& solo = PSoloManager::instance();
    // Held as a raw pointer because the test has to release it at a chosen point and then ask the
    // solo manager about the same address.
    auto* output = new QEBOutputChannel(nullptr, 20001, 0);
    ASSERT_NE(output->getInputBus(), nullptr);
    EXPECT_EQ(output->getInputBus()->getBusKind(), QebOpBus::kOutputChannel);
    ASSERT_NE(output->getOutputBus(), nullptr);
    EXPECT_EQ(output->getOutputBus()->getBusKind(), QebOpBus::kDriverOutput);
    EXPECT_TRUE(solo.isSoloable(output));
    output->releaseRef();
    // The manager outlives the channel, so an output channel has to leave it when it goes; a
    // leftover entry would point at a dead object in later tests.
    EXPECT_FALSE(solo.isRegistered(output));
}

TEST(QEBChannelCalls, TheMixerDevicesCallsAreRecorded)
{
    CstandChannelPtr channel = cstandOwn(new QEBGroupChannel(u"Group 1", nullptr));
    channel->reset(true);
    channel->reset(false);
    channel->updateAfterRestore();
    channel->constrainDelay(true, 4096);
    channel->setMutePreSend(true);
    channel->resetMeters();
    channel->updateMeters(true);
    channel->setMeterFallback(4.0f);
    const QEBChannel::Calls& calls = channel->getCalls();
    // Counters add up while flags keep the latest argument: reset(true) followed by reset(false)
    // gives 2 resets and lastResetAll false.
    EXPECT_EQ(calls.resets, 2);
    EXPECT_FALSE(calls.lastResetAll);
    EXPECT_EQ(calls.updates, 1);
    EXPECT_EQ(calls.delayConstraints, 1);
    EXPECT_TRUE(calls.delayConstraintOn);
    EXPECT_EQ(calls.delayConstraintSamples, 4096);
    EXPECT_TRUE(calls.mutePreSend);
    EXPECT_EQ(calls.meterResets, 1);
    EXPECT_EQ(calls.meterUpdates, 1);
    EXPECT_TRUE(calls.lastMeterHold);
    EXPECT_FLOAT_EQ(calls.meterFallback, 4.0f);

    QebChannelAutomation& automation = channel->getAutomation();
    EXPECT_FALSE(automation.isActive());
    automation.setActive(true);
    automation.process(1.0, 1.5);
    automation.process(1.5, 2.0);
    EXPECT_TRUE(automation.isActive());
    // Both passes are counted, but just the latest range is kept: after 1.0 to 1.5 and 1.5 to 2.0
    // the start is 1.5 and the end 2.0.
    EXPECT_EQ(automation.getPassCount(), 2);
    EXPECT_DOUBLE_EQ(automation.getLastStart(), 1.5);
    EXPECT_DOUBLE_EQ(automation.getLastEnd(), 2.0);
}

// Changes go in through the device and are read back from the operator, with no step between them,
// so forwarding has to be immediate.
TEST(QEBChannelEQ, TheDeviceForwardsEveryChangeToItsOperator)
{
    CstandChannelPtr channel = cstandOwn(new QEBAudioChannel(u"Audio 1", nullptr));
    QebCtrlEQ* eq = channel->getEQ();
    ASSERT_NE(eq, nullptr);
    QebOpEQ* op = eq->getOperator();
    // The channel uses 4099 for its inputGain value as well, so a tag is unique within its owner
    // and not across devices.
    EXPECT_EQ(eq->getBypassValue().getTag(), 4099);
    // Gives the bands a known start, so that band 2 being enabled later can be put down to the
    // device's call.
    op->resetBands();
    EXPECT_FALSE(op->isBandEnabled(2));
    // The value comes first, then the tag, which is a base plus the band's index from 0. Here 1.0
    // switches band 2 on; the next call sends a gain of 6.0 to band 1, and it arrives unscaled.
    eq->setParameter(1.0f, QebOpEQ::kTagEnabled + 2);
    EXPECT_TRUE(op->isBandEnabled(2));
    eq->setParameter(6.0f, QebOpEQ::kTagGain + 1);
    EXPECT_FLOAT_EQ(op->getBandGain(1), 6.0f);

    // A device of its own makes its own operator.
    QebCtrlEQ own;
    ASSERT_NE(own.getOperator(), nullptr);
    own.setParameter(1.0f, QebOpEQ::kTagEnabled + 2);
    EXPECT_TRUE(own.getOperator()->isBandEnabled(2));
}

// Sends a good value first and bad ones after it, so a setter that stored or clamped them would
// show: 48000 must survive 0 and -1, and 6 channels must survive 0. The getters are read after
// reset(), which therefore has to leave both settings alone.
TEST(QEBPreviewAudioChannel, KeepsValidSettingsAndIgnoresOthers)
{
    QEBPreviewAudioChannel* preview = new QEBPreviewAudioChannel(nullptr, nullptr);
    EXPECT_EQ(cstandText(preview->getName()), u"Preview");
    preview->setSampleRate(48000.0);
    preview->setSampleRate(0.0);
    preview->setSampleRate(-1.0);
    preview->setChannelCount(6);
    preview->setChannelCount(0);
    preview->reset();
    EXPECT_DOUBLE_EQ(preview->getSampleRate(), 48000.0);
    EXPECT_EQ(preview->getChannelCount(), 6);
    EXPECT_EQ(preview->getResetCount(), 1);
    preview->releaseRef();
}
