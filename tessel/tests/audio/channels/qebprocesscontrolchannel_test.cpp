// The control channel: the listen/talkback merger right behind the input
// splitter, inserts after it, no sends, EQ or listen taps, the click going to
// the merger, no metering, and no skipping of silent blocks.
#include "audio/buses/qebopdroskbus.h"
#include "audio/channels/aslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesscontrolchannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/operators/qebopchannelmerger.h"
#include "audio/operators/qebopchannelsplitter.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/plugins/qebopeffect.h"
#include "base/object/fclass.h"
#include "tessel/tests/audio/support/qeboptesteffect.h"

#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/qebtestmixerrig.h"

#include "tessel/tests/audio/support/qebtestchannelunits.h"

#include "tessel/tests/audio/support/qebtestinserts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Checks the control variant of the channel unit in three settings: built by hand in a root of its
// own, created by a model channel from its description, and rendered offline in a mixer rig. The
// hand-built tests change slots through insert messages, then compare the chain by patcher names
// or by its links in both directions. The model tests let the channel and its real plug-in slots
// do that work and look at what the unit received or dropped. The rendering tests change sends or
// channels, run the idle pass, process blocks and then read bus peaks. Units are reference
// counted, so when a unit is released matters in each setting.
std::string cctrlText(const Veltraxon::String& name)
{
    std::string text;
    // A null text leaves the result empty. Each 16-bit unit is narrowed to one char, so the
    // comparison is only meaningful for ASCII names such as those used here.
    if (const char16* chars = name.text16())
        for (int32 i = 0; chars[i]; ++i)
            text += static_cast<char>(chars[i]);
    return text;
}

std::vector<std::string> cctrlChainNames(const QebProcessChannel& channel)
{
    std::vector<std::string> names;
    // The names come out in link order, front to back, so comparing the whole vector checks order,
    // missing patchers and surplus patchers at once.
    for (QebOpPatcher* patcher : channel.chain())
        names.push_back(cctrlText(patcher->getName()));
    return names;
}

// A control channel in a root of its own, with a layout that asks for
// everything a control channel must refuse.
struct CctrlStrip
{
    // Without inserts the unit gets a null slot list, although the slots member still exists.
    // putPlugin and takePlugin are meant for strips built with inserts.
    explicit CctrlStrip(bool withInserts = true)
    {
        QebProcessChannel::Layout layout;
        layout.sendCount = 2;
        layout.hasListen = true;
        layout.hasReservedTap = true;
        channel = new QebProcessControlChannel(layout, withInserts ? &slots : nullptr, &panner);
        root.addChild(channel);
    }
    // This body runs before the members are destroyed, so the unit goes while the root, the slots
    // and the panner it was given still exist. Releasing it also takes it out of the root, so no
    // removeChild is needed.
    ~CctrlStrip() { channel->releaseRef(); }

    // The slot's state changes before the message is sent, because the message carries just the
    // index and the kind of change. takePlugin keeps the same order. Slots start without a
    // plug-in, so a new strip has no insert in its chain.
    void putPlugin(int32 index)
    {
        slots.present[index] = true;
        channel->insertMessage(index, QebProcessChannel::kInsertPluginSet);
    }
    void takePlugin(int32 index)
    {
        slots.present[index] = false;
        channel->insertMessage(index, QebProcessChannel::kInsertPluginRemoved);
    }

    QebProcessRoot root;
    QebTestInserts<> slots{3, 3};
    QebOpTestEffect panner{u"panner"};
    QebProcessControlChannel* channel = nullptr;
};

} // namespace

TEST(QebProcessControlChannel, TheMergerFollowsTheInputSplitterAndNothingElseIsAdded)
{
    // Both rounds expect the same five patchers: a slot list whose three slots are empty must add
    // no more to the chain than having no list at all.
    for (const bool withInserts : {false, true})
    {
        SCOPED_TRACE(withInserts ? "with inserts" : "without inserts");
        CctrlStrip strip(withInserts);
        QebProcessControlChannel& channel = *strip.channel;
        const std::vector<std::string> expected = {"input splitter patcher", "merger patcher",
                                                   "pre splitter patcher", "post splitter patcher",
                                                   "main output patcher"};
        EXPECT_EQ(cctrlChainNames(channel), expected);
        // The name list shows one order only. These checks follow the links around the merger
        // patcher both forwards and backwards, since an edit that sets one direction and misses
        // the other would leave the chain half linked.
        EXPECT_EQ(channel.getMergerPatcher()->getNext(), channel.getPreSplitterPatcher());
        EXPECT_EQ(channel.getPreSplitterPatcher()->getPrevious(), channel.getMergerPatcher());
        EXPECT_EQ(channel.getMergerPatcher()->getPrevious(), channel.getInputSplitterPatcher());
        EXPECT_EQ(channel.getMergerPatcher()->getSectionOperator(), channel.getMerger());
        EXPECT_EQ(channel.getMergerPatcher()->getParent(), &channel);
        EXPECT_EQ(cctrlText(channel.getMerger()->getName()), "listen/talkback merger");
        // With no insert linked, the result is the merger patcher rather than null or the input
        // splitter patcher.
        EXPECT_EQ(channel.firstInsertPatcher(), channel.getMergerPatcher());

        // The layout's sends, listen taps and reserved tap are not the control channel's.
        EXPECT_EQ(channel.getPreSplitter()->getSendCount(), 0);
        EXPECT_EQ(channel.getPostSplitter()->getSendCount(), 0);
        EXPECT_EQ(channel.getInputSplitter()->getSendCount(), 0);
        EXPECT_EQ(channel.getOutputSplitter()->getSendCount(), 0);
        EXPECT_EQ(channel.getPreListenPatcher(), nullptr);
        EXPECT_EQ(channel.getPostListenPatcher(), nullptr);
        EXPECT_FALSE(channel.hasListenTap());
        EXPECT_FALSE(channel.hasReservedTapFlag());
        EXPECT_EQ(channel.getEqPatcher(), nullptr);

        // The merger's gains start at unity and its click is off.
        EXPECT_EQ(channel.getMerger()->getGain(), 1.0f);
        EXPECT_EQ(channel.getMerger()->getClickLeft(), 1.0f);
        EXPECT_EQ(channel.getMerger()->getClickRight(), 1.0f);
        EXPECT_FALSE(channel.getMerger()->isClickEnabled());
    }
}

TEST(QebProcessControlChannel, InsertsAreLinkedBehindTheMergerInSlotOrder)
{
    CctrlStrip strip;
    QebProcessControlChannel& channel = *strip.channel;
    // The merger patcher is the anchor in front of slot 0. A plain link behind the input splitter
    // would put the insert ahead of the merger, and the talkback signal would then miss it.
    EXPECT_EQ(channel.patcherBeforeInsert(0), channel.getMergerPatcher());

    // Slots are filled in the order 2, 0, 1 to cover three kinds of insertion: into an empty row,
    // in front of a linked insert, and between two. The row grows from 2 to 0, 2 and then to 0, 1,
    // 2, so position follows the slot index and not the time of insertion.
    strip.putPlugin(2);
    EXPECT_EQ(
        cctrlChainNames(channel),
        (std::vector<std::string>{"input splitter patcher", "merger patcher", "insert 2",
                                  "pre splitter patcher", "post splitter patcher", "main output patcher"}));
    strip.putPlugin(0);
    EXPECT_EQ(channel.getMergerPatcher()->getNext(), strip.slots.patchers[0]);
    EXPECT_EQ(strip.slots.patchers[0]->getNext(), strip.slots.patchers[2]);
    strip.putPlugin(1);
    EXPECT_EQ(cctrlChainNames(channel),
              (std::vector<std::string>{"input splitter patcher", "merger patcher", "insert 0", "insert 1",
                                        "insert 2", "pre splitter patcher", "post splitter patcher",
                                        "main output patcher"}));

    // Taking the first plug-in out joins the merger to the second.
    strip.takePlugin(0);
    EXPECT_EQ(channel.getMergerPatcher()->getNext(), strip.slots.patchers[1]);
    EXPECT_EQ(strip.slots.patchers[1]->getPrevious(), channel.getMergerPatcher());
    strip.takePlugin(1);
    strip.takePlugin(2);
    // Once the last insert is gone the merger patcher meets the pre splitter patcher again, as
    // after construction, and it must still carry its own operator after all the relinking.
    EXPECT_EQ(channel.getMergerPatcher()->getNext(), channel.getPreSplitterPatcher());
    EXPECT_EQ(channel.getMergerPatcher()->getSectionOperator(), channel.getMerger());
}

TEST(QebProcessControlChannel, MeterRequestsLeaveEverySplitterUnmetered)
{
    CctrlStrip strip;
    QebProcessControlChannel& channel = *strip.channel;
    // The state is read anew on each call, so the same check serves after construction, after each
    // direct request and on both sides of a freeze.
    auto unmetered = [&]
    {
        return !channel.getInputSplitter()->isMetering() && !channel.getPostSplitter()->isMetering() &&
               !channel.getOutputSplitter()->isMetering();
    };
    // Also straight after construction, where the channel part meters its output.
    EXPECT_TRUE(unmetered());
    for (const int32 kind : {QebProcessChannel::kMeterInput, QebProcessChannel::kMeterPost,
                             QebProcessChannel::kMeterOutput, QebProcessChannel::kMeterNone})
    {
        channel.setMeterSource(kind);
        EXPECT_TRUE(unmetered()) << kind;
    }
    // Freezing asks for a meter source too.
    QebOpTestEffect player(u"freeze player");
    for (const int32 meterPosition : {0, 2, 3})
    {
        channel.setFreezePlayer(&player, meterPosition, -1);
        EXPECT_TRUE(unmetered()) << meterPosition;
        // A null player thaws the unit. That gives the next position an unfrozen start, and after
        // the last round the strip no longer refers to the player, which is declared after the
        // strip and therefore destroyed before it.
        channel.setFreezePlayer(nullptr, meterPosition, -1);
        EXPECT_TRUE(unmetered()) << meterPosition;
    }
}

TEST(QebProcessControlChannel, TheClickGoesToTheMergerNotToTheOutputBus)
{
    CctrlStrip strip;
    QebProcessControlChannel& channel = *strip.channel;
    auto* bus = new QebOpDroskOutputBus(u"driver out");
    channel.getMainOutputPatcher()->setOutputBus(bus);

    channel.setClickEnabled(true);
    // The two levels differ from each other and from the initial 1.0, so swapped sides, one value
    // used for both, or a call that changes nothing would all fail the checks.
    channel.setClickLevels(0.25f, 0.75f);
    EXPECT_TRUE(channel.getMerger()->isClickEnabled());
    EXPECT_EQ(channel.getMerger()->getClickLeft(), 0.25f);
    EXPECT_EQ(channel.getMerger()->getClickRight(), 0.75f);
    // The gain of the merged signal is not a click level.
    EXPECT_EQ(channel.getMerger()->getGain(), 1.0f);
    EXPECT_FALSE(bus->isClickEnabled());
    channel.setClickEnabled(false);
    EXPECT_FALSE(channel.getMerger()->isClickEnabled());

    // The patcher lets go of the bus before the test gives up its reference, because the strip
    // with its patcher is destroyed only after the bus has been released.
    channel.getMainOutputPatcher()->setOutputBus(nullptr);
    bus->releaseRef();
}

TEST(QebProcessControlChannel, NeverSkipsSilentBlocks)
{
    CctrlStrip strip;
    QebProcessControlChannel& channel = *strip.channel;
    // No active plug-in and nothing to drain: a plain channel could rest.
    channel.updateSilenceState();
    EXPECT_TRUE(channel.isAlwaysProcess());
    // Putting a plug-in in and taking it out returns the chain to its idle shape by way of two
    // edits. Recomputing the silence state afterwards must not clear the flag either.
    strip.putPlugin(1);
    strip.takePlugin(1);
    channel.updateSilenceState();
    EXPECT_TRUE(channel.isAlwaysProcess());
}

TEST(QebProcessControlChannel, IsRegisteredBelowTheChannelUnit)
{
    FClass* record = FClassRegistry::instance()->find("QebProcessControlChannel");
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->getParent(), nullptr);
    EXPECT_STREQ(record->getParent()->getName(), "QebProcessChannel");
    CctrlStrip strip;
    EXPECT_STREQ(strip.channel->className(), "QebProcessControlChannel");
    EXPECT_TRUE(strip.channel->isA("QebProcessChannel"));
    // The pointers are compared, not just the names: the object has to report the very record that
    // the registry finds by name.
    EXPECT_EQ(strip.channel->classInfo(), record);
}

TEST(QebProcessControlChannel, DestructionTakesTheMergerOutInsideASuspension)
{
    QebProcessRoot root;
    // The root has to be running before the unit is made, or a suspension seen after the release
    // could be left over from the setup. CctrlStrip is not used here because its destructor does
    // the release that this test has to watch.
    root.flushPendingResumes();
    root.resume();
    ASSERT_FALSE(root.isSuspended());
    QebTestInserts<> slots{3, 3};
    QebOpTestEffect panner(u"panner");
    auto* channel = new QebProcessControlChannel(QebProcessChannel::Layout{}, &slots, &panner);
    root.addChild(channel);
    slots.present[0] = true;
    channel->insertMessage(0, QebProcessChannel::kInsertPluginSet);
    // Resumes still pending from adding the unit and linking the insert are settled here, so that
    // the suspension checked below can come only from the destruction.
    root.flushPendingResumes();
    ASSERT_FALSE(root.isSuspended());

    channel->releaseRef();
    EXPECT_EQ(root.getChildCount(), 0);
    // Held until the idle pass: nothing runs the order that still named the unit.
    EXPECT_TRUE(root.isSuspended());
    // The insert that was linked behind the merger is free again.
    EXPECT_EQ(slots.patchers[0]->getPrevious(), nullptr);
    // The idle pass's flush is what ends the suspension; releasing the unit alone leaves the root
    // held.
    root.flushPendingResumes();
    EXPECT_FALSE(root.isSuspended());
}

namespace
{

// A channel of the model whose description asks for the control variant.
class CctrlModelChannel : public QEBChannel
{
public:
    explicit CctrlModelChannel(const QebChannelDescription& description)
        : QEBChannel(kDisk, u"Talkback", nullptr, description)
    {
    }
};

class QebProcessControlChannelModel : public ::testing::Test
{
protected:
    // The root is declared first because channelUnits is built on it, and so it is also destroyed
    // last.
    QebProcessRoot root;
    QebTestChannelUnits channelUnits{root};
};

} // namespace

TEST_F(QebProcessControlChannelModel, TheDescriptionChoosesTheVariant)
{
    for (const bool control : {false, true})
    {
        SCOPED_TRACE(control ? "control" : "plain");
        QebChannelDescription description = QebChannelDescription::audio();
        description.controlChannel = control;
        auto* channel = new CctrlModelChannel(description);
        // The checked cast together with the assertion stops the test if the channel made no unit
        // or one of another class, before the pointer is used.
        auto* unit = dynamic_cast<QebProcessChannel*>(channel->getUnit());
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->isA("QebProcessControlChannel"), control);
        EXPECT_EQ(unit->getParent(), &root);
        EXPECT_EQ(cctrlText(unit->getName()), "Talkback");
        EXPECT_EQ(unit->getMainOutputPatcher()->getSectionOperator(), channel->getPannerOperator());
        // The model's sends and EQ stay out of a control channel's unit.
        EXPECT_EQ(unit->getSends() != nullptr, !control);
        EXPECT_EQ(unit->getEqPatcher() != nullptr, !control);
        // For the plain unit, send slot 0 must be the very slot of the model. For the control unit
        // the comparison has to be false, even though the model channel still has its sends.
        EXPECT_EQ(unit->sendSlotAt(0) == channel->getSends()->slotAt(0), !control);
        EXPECT_EQ(channel->getInserts()->slotAt(0)->getUnit(), unit);
        EXPECT_EQ(unit->hasListenTap(), !control);
        // Releasing the channel also takes its unit out of the root, so the second round starts
        // with an empty root.
        channel->releaseRef();
        EXPECT_EQ(root.getChildCount(), 0);
    }
}

TEST_F(QebProcessControlChannelModel, AUnitKeptPastItsChannelDropsTheMergerAndWhatTheChannelLent)
{
    QebChannelDescription description = QebChannelDescription::audio();
    description.controlChannel = true;
    auto* channel = new CctrlModelChannel(description);
    // This unchecked cast relies on controlChannel being set in the description above, which is
    // what selects this class.
    auto* unit = static_cast<QebProcessControlChannel*>(channel->getUnit());
    auto* plugin = new QebOpEffect(u"plug-in 0");
    static_cast<APluginSlot*>(channel->getInserts()->slotAt(0))->setPlugin(nullptr, plugin);
    plugin->releaseRef();
    // The extra reference keeps the unit alive when its channel goes. Without it, the checks below
    // would read a destroyed object.
    unit->retain();

    channel->releaseRef();
    EXPECT_EQ(root.getChildCount(), 0);
    EXPECT_EQ(unit->getMerger(), nullptr);
    EXPECT_EQ(unit->getChannel(), nullptr);
    EXPECT_TRUE(unit->chain().empty());
    // This drops the last reference, on a unit whose chain is already empty. The flush after it
    // settles resumes still pending before the fixture takes the root down.
    unit->releaseRef();
    root.flushPendingResumes();
}

TEST_F(QebProcessControlChannelModel, AnInsertSlotsPluginLinksAfterTheMerger)
{
    QebChannelDescription description = QebChannelDescription::audio();
    description.controlChannel = true;
    auto* channel = new CctrlModelChannel(description);
    auto& unit = *static_cast<QebProcessControlChannel*>(channel->getUnit());
    auto* slot = static_cast<APluginSlot*>(channel->getInserts()->slotAt(0));
    auto* plugin = new QebOpEffect(u"plug-in 0");
    // No insertMessage is sent by the test: the real slot has to tell its unit by itself, both
    // here and in removePlugin.
    slot->setPlugin(nullptr, plugin);
    plugin->releaseRef();
    EXPECT_EQ(unit.getMergerPatcher()->getNext(), slot->getPatcher());
    EXPECT_EQ(slot->getPatcher()->getNext(), unit.getPreSplitterPatcher());
    slot->removePlugin();
    EXPECT_EQ(unit.getMergerPatcher()->getNext(), unit.getPreSplitterPatcher());
    channel->releaseRef();
}

namespace
{

// A mixer rig rendering offline, with one control channel whose own source
// plays silence.
struct CctrlRendering
{
    CctrlRendering()
    {
        root.setDriverHost(&driver);
        QebChannelDescription description = QebChannelDescription::audio();
        description.controlChannel = true;
        // The channel is created and added while the root is suspended. The resume is only
        // requested for later, so the root stays held until an idle pass.
        root.suspend();
        talkback = new CctrlModelChannel(description);
        // With its own source at zero, what a test hears from this channel must have entered
        // through the merger.
        rig.addChannel(talkback).level = 0.0f;
        root.resumeLater();
        control = static_cast<QebProcessControlChannel*>(&QebTestMixerRig::unitOf(*talkback));
        QebTestMixerRig::knowBus(control->getMerger()->getMergerBus());
    }
    // Call this once, after the first channels are added. The root is prepared and the idle pass
    // run before resume, so the blocks that follow find a finished graph.
    void start()
    {
        root.setDisabled(true);
        root.prepare();
        rig.idle();
        root.resume();
    }
    // The idle pass comes first so that edits made since the last call take effect before the
    // eight blocks run. A test can therefore change a send and call this directly.
    void render()
    {
        rig.idle();
        for (int32 block = 0; block < 8; ++block)
            root.processOffline();
    }

    QebTestDriver driver{48000.0, 64};
    // The root holds the driver's address and the rig is built on the root, so this order of
    // declaration lets each outlast what depends on it.
    QebProcessRoot root;
    QebTestMixerRig rig{root};
    // Both pointers are borrowed: the struct never releases them, and they must not be used once
    // the channel has been removed from the rig.
    CctrlModelChannel* talkback = nullptr;
    QebProcessControlChannel* control = nullptr;
};

} // namespace

TEST(QebProcessControlChannelRendering, WhatReachesTheMergerBusPlaysThroughTheChannel)
{
    CctrlRendering mixer;
    QEBAudioChannel& voice = mixer.rig.addAudioChannel();
    // Only the control channel can bring the voice to "Stereo Out".
    mixer.rig.routeMainOutput(voice, nullptr);
    mixer.start();
    mixer.render();
    // Silence here is the baseline. It shows that the voice has no other way to the output and
    // that the control channel adds no signal of its own.
    EXPECT_EQ(QebTestMixerRig::takePeak(mixer.rig.getStereoOut()), 0.0f);

    QebOpBus* mergerBus = mixer.control->getMerger()->getMergerBus();
    QebTestMixerRig::sendAt(voice, 0)->setTargetBus(mergerBus->getBusId());
    QebTestMixerRig::sendAt(voice, 0)->switchOn(true);
    mixer.render();
    EXPECT_GT(QebTestMixerRig::takePeak(mixer.rig.getStereoOut()), 0.0f);
    // The merger bus is one more input of the unit, so the voice runs first.
    bool voiceIsAnInput = false;
    // The inputs are searched by identity, since the position of the voice among them is not part
    // of what is tested.
    for (int32 i = 0; i < mixer.control->inputUnitCount(); ++i)
        if (mixer.control->inputUnitAt(i) == &QebTestMixerRig::unitOf(voice)) voiceIsAnInput = true;
    EXPECT_TRUE(voiceIsAnInput);

    // Target 0 takes the send off the merger bus, and the output has to fall back to exact
    // silence.
    QebTestMixerRig::sendAt(voice, 0)->setTargetBus(0);
    mixer.render();
    EXPECT_EQ(QebTestMixerRig::takePeak(mixer.rig.getStereoOut()), 0.0f);
}

TEST(QebProcessControlChannelRendering, GoesWhileAChannelStillSendsIntoItsMerger)
{
    CctrlRendering mixer;
    QEBAudioChannel& voice = mixer.rig.addAudioChannel();
    mixer.rig.routeMainOutput(voice, nullptr);
    QebOpBus* mergerBus = mixer.control->getMerger()->getMergerBus();
    QebTestMixerRig::sendAt(voice, 0)->setTargetBus(mergerBus->getBusId());
    QebTestMixerRig::sendAt(voice, 0)->switchOn(true);
    mixer.start();
    mixer.render();
    // The route has to be sounding before the channel is removed, or the silence expected
    // afterwards would prove nothing.
    ASSERT_GT(QebTestMixerRig::takePeak(mixer.rig.getStereoOut()), 0.0f);

    // The talkback channel is the rig's first.
    QebTestMixerRig::forgetBus(mergerBus);
    // The bus was handed to forgetBus before this, while the merger that owns it still existed.
    // After the removal, mergerBus must not be dereferenced.
    mixer.rig.removeChannel(0);
    mixer.render();
    EXPECT_EQ(QebTestMixerRig::sendAt(voice, 0)->getOutputPatcher()->getOutputBus(), nullptr);
    EXPECT_EQ(QebTestMixerRig::takePeak(mixer.rig.getStereoOut()), 0.0f);
    // The voice still plays on its own, so the silence at the output comes from the lost route and
    // not from a stopped channel.
    EXPECT_GT(QebTestMixerRig::takePeak(voice), 0.0f);
}

TEST(QebProcessControlChannelRendering, KeepsItsChainRunningWhereAPlainChannelRests)
{
    CctrlRendering mixer;
    QEBAudioChannel& plain = mixer.rig.addAudioChannel();
    // Both channels now have a silent source and no plug-in, which leaves the kind of unit as the
    // difference under test. The plain one is the control sample: if it did not rest, the result
    // for the other would mean little.
    static_cast<QebTestToneBus*>(QebTestMixerRig::unitOf(plain).getSource())->level = 0.0f;
    mixer.start();
    mixer.render();
    EXPECT_FALSE(QebTestMixerRig::unitOf(plain).isAlwaysProcess());
    EXPECT_TRUE(QebTestMixerRig::unitOf(plain).isChainStopped());
    EXPECT_TRUE(mixer.control->isAlwaysProcess());
    EXPECT_FALSE(mixer.control->isChainStopped());
}
