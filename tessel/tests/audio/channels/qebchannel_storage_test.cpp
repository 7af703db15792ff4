// A channel's stored state: which keys it writes for the components it has,
// the restore's special values (monitor 2, the solo flags, listening off), a
// preset restore that leaves the foldbacks alone, a store and restore of
// every kind, and the older binary forms: the generations told apart by
// version, the first generation's send block with more sends than are read,
// and components the channel lacks stepped over; a side chain fed by another
// channel's send saved and opened again.

#include "../plugins/plugintesting.h"
#include "audio/buses/qebopbus.h"
#include "audio/channels/aslot.h"
#include "audio/channels/panner/qebctrlpanner.h"
#include "audio/channels/qebchannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/qebopeffect.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "storage/xml/fxmlarchive.h"
#include "tessel/tests/audio/support/qebchannelrecords.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"
#include "testsupport/archivetesting.h"
#include "transport/time/marchivemode.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

using StorePtr = std::unique_ptr<QEBChannel, void (*)(QEBChannel*)>;

// Hands the creator's reference to a unique_ptr whose deleter calls releaseRef instead of delete,
// because channels are reference counted. A channel passed in here must not be released by hand as
// well. Resetting the pointer early, as one test does with its group, gives the reference back at
// that moment.
StorePtr storeOwn(QEBChannel* channel)
{
    return StorePtr(channel, [](QEBChannel* c) { c->releaseRef(); });
}

// A kind with a foldback folder, which no kind of the program has.
class StoreFoldbackChannel : public QEBChannel
{
public:
    StoreFoldbackChannel() : QEBChannel(kSubmixer, u"Foldbacks", nullptr, config()) {}

private:
    static QebChannelConfig config()
    {
        // Starts from the group kind's set of components, so the foldback row is the one
        // difference from an ordinary group channel.
        QebChannelConfig c = QebChannelConfig::group();
        // Two slots, because the preset test sets and reads slot 1; with a count of 1 that index
        // would lie past the row.
        c.foldbackCount = 2;
        return c;
    }
};

// Builds the nested list with the key "Value" that stands for a stored number under a key such as
// "Monitor". The callers pass the new list straight to setObject and keep no pointer to it.
FAttributes* storeValueList(int32 number)
{
    auto* list = new FAttributes;
    list->setInt("Value", number);
    return list;
}

// Gives the tests an engine state and a mixer installed as the global instance. The channels are
// locals of the test bodies, so they are destroyed before TearDown takes the mixer and the engine
// away; a channel kept as a fixture member would outlive both.
class ChannelStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The engine state has to stand before the mixer is created, and TearDown takes the two
        // down in the opposite order.
        engine.emplace();
        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);
    }
    void TearDown() override
    {
        // The global instance is cleared before the reference is released, so that nothing can
        // reach a mixer that is being destroyed through getInstance.
        QEBMixerDevice::setInstance(nullptr);
        mixer->releaseRef();
        // This is a global, so a value left behind by a restore would carry over into the next
        // test of the same process.
        MArchiveMode = 0;
        engine.reset();
    }
    // The mixer stores the opposite of what is asked for: listening on is a defeat value of 0,
    // listening off a defeat value of 1.
    void setListening(bool on) { mixer->getListenDefeat().setValue(on ? 0 : 1); }

    // Optional, so that SetUp and TearDown decide when it is built and destroyed instead of the
    // fixture's own constructor and destructor.
    std::optional<QebTestEngineState> engine;
    // Holds the fixture's own reference. The tests that reopen a project release the old mixer and
    // put the new one here, since TearDown releases whatever this points to.
    QEBMixerDevice* mixer = nullptr;
};

} // namespace

TEST_F(ChannelStorageTest, KeysOfComponentsAreWrittenOnlyForComponentsTheChannelHas)
{
    const char8* componentKeys[] = {
        "hasAudioInserts", "InsertFolder",       "EQPosition",  "hasEQ",     "EQ",          "SendFolder",
        "Panner",          "foldbackSendFolder", "OwnInputBus", "OutputBus", "RecorderBus", "FreezePosition"};
    const char8* alwaysKeys[] = {
        "Name",    "Type",          "InputGain",      "InputPhase",  "Volume",       "VUSelect", "VURange",
        "Monitor", "InputBusValue", "OutputBusValue", "Listen Mode", "LinkedPanner", "IDString"};

    // The default constructor gives a channel without inserts, EQ, sends, panner or foldbacks, so
    // the component keys have nothing to describe.
    StorePtr bare = storeOwn(new QEBChannel);
    FAttributes stored;
    ASSERT_TRUE(bare->storeAttributes(stored));
    for (const char8* key : componentKeys)
        EXPECT_FALSE(stored.hasAttribute(key)) << key;
    for (const char8* key : alwaysKeys)
        EXPECT_TRUE(stored.hasAttribute(key)) << key;
    // These belong to neither list above: a fresh channel is not soloed and has no tag text, and
    // the keys are left out rather than written with empty values. Code that reads a stored state
    // must therefore cope with their absence.
    EXPECT_FALSE(stored.hasAttribute("Solo"));
    EXPECT_FALSE(stored.hasAttribute("SoloFlag"));
    EXPECT_FALSE(stored.hasAttribute("Tag"));
    EXPECT_FALSE(stored.hasAttribute("GroupName"));

    // A channel that has them writes theirs: a fresh EQ is active, an empty
    // insert row is no template marker.
    StorePtr group = storeOwn(new QEBGroupChannel(u"Group", nullptr));
    FAttributes full;
    ASSERT_TRUE(group->storeAttributes(full));
    for (const char8* key : {"InsertFolder", "EQPosition", "hasEQ", "EQ", "SendFolder", "Panner"})
        EXPECT_TRUE(full.hasAttribute(key)) << key;
    EXPECT_FALSE(full.hasAttribute("hasAudioInserts"));
    EXPECT_FALSE(full.hasAttribute("foldbackSendFolder"));
}

// Each case stores a valid channel, overwrites one part of the stored attributes with `write`,
// reads them back into the same channel and looks at the result with `check`. Starting from a
// complete state keeps the altered keys the sole cause of what is seen.
TEST_F(ChannelStorageTest, TheRestoreCorrectsWhatAStoredStateMayHold)
{
    struct Case
    {
        const char* what;
        std::function<void(FAttributes&)> write;
        std::function<void(QEBChannel&)> check;
        // The mixer's listening state during the restore. It defaults to on, so a case that isn't
        // about listening can leave it out.
        bool listening = true;
    };
    const Case cases[] = {
        {"a monitor state of 2 comes back as 0",
         [](FAttributes& a) { a.setObject("Monitor", storeValueList(2), 1); },
         [](QEBChannel& c) { EXPECT_EQ(c.getMonitorValue().getValue(), 0); }},
        {"a monitor state of 1 stays", [](FAttributes& a) { a.setObject("Monitor", storeValueList(1), 1); },
         [](QEBChannel& c) { EXPECT_EQ(c.getMonitorValue().getValue(), 1); }},
        {"solo flags 9 without solo: defeated, bits 0x4 and 0x8, not soloed",
         [](FAttributes& a)
         {
             a.setInt("Solo", 0);
             // 9 is binary 1001: it holds bit 0x8 but not 0x4. The channel's solo state shows both
             // bits afterwards, so the stored flags are translated on restore and not simply
             // copied.
             a.setInt("SoloFlag", 9);
         },
         [](QEBChannel& c)
         {
             EXPECT_EQ(c.getSoloDefeatValue().getValue(), 1);
             // The mask 0xC picks bits 0x4 and 0x8, and comparing with 0xC demands both; a plain
             // test for non-zero would pass with one of them.
             EXPECT_EQ(c.getSoloState() & 0xC, 0xC);
             EXPECT_FALSE(c.isSoloed());
             EXPECT_EQ(c.getSoloValue().getValue(), 0);
         }},
        {"a stored solo marks the channel soloed", [](FAttributes& a) { a.setInt("Solo", 1); },
         [](QEBChannel& c)
         {
             EXPECT_TRUE(c.isSoloed());
             EXPECT_EQ(c.getSoloDefeatValue().getValue(), 0);
             EXPECT_EQ(c.getSoloState() & 0xC, 0);
         }},
        {"listen while the mixer has listening off is 0", [](FAttributes& a) { a.setInt("Listen Mode", 1); },
         [](QEBChannel& c) { EXPECT_EQ(c.getListenValue().getValue(), 0); }, false},
        {"listen while the mixer listens is taken", [](FAttributes& a) { a.setInt("Listen Mode", 1); },
         [](QEBChannel& c) { EXPECT_EQ(c.getListenValue().getValue(), 1); }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Has to come before readSettings, because the restore consults the mixer: the same stored
        // "Listen Mode" of 1 ends as 0 with listening off and as 1 with it on.
        setListening(c.listening);
        StorePtr channel = storeOwn(new QEBGroupChannel(u"Restored", nullptr));
        FAttributes attributes;
        ASSERT_TRUE(channel->storeAttributes(attributes));
        c.write(attributes);
        ASSERT_TRUE(channel->readSettings(attributes, 0));
        c.check(*channel);
    }
}

TEST_F(ChannelStorageTest, APresetRestoreLeavesTheFoldbacksAlone)
{
    StorePtr sourceHeld = storeOwn(new StoreFoldbackChannel);
    QEBChannel& source = *sourceHeld;
    ASSERT_NE(source.getFoldbacks(), nullptr);
    // The level goes into slot 1 so that its place in the row is checked too. 0.125 is exact in
    // binary, and it must differ from a fresh slot's level, or the inequality for mode 3 below
    // would prove nothing.
    static_cast<ASendSlot*>(source.getFoldbacks()->slotAt(1))->setLevel(0.125f);
    FAttributes stored;
    ASSERT_TRUE(source.storeAttributes(stored));
    ASSERT_TRUE(stored.hasAttribute("foldbackSendFolder"));

    // Modes 0, 1 and 2 take the foldback levels from the stored state; mode 3 is the one that
    // leaves the target's own in place.
    for (int32 mode : {0, 1, 2, 3})
    {
        SCOPED_TRACE(mode);
        // A new target for each mode, since a level taken over in mode 0 would still be there in
        // mode 3 and look like a restored one.
        StorePtr targetHeld = storeOwn(new StoreFoldbackChannel);
        QEBChannel& target = *targetHeld;
        ASSERT_TRUE(target.readSettings(stored, mode));
        const float level = static_cast<ASendSlot*>(target.getFoldbacks()->slotAt(1))->getLevel();
        if (mode == 3)
            EXPECT_NE(level, 0.125f);
        else
            EXPECT_FLOAT_EQ(level, 0.125f);
    }
}

// For each maker a source is edited and stored, and a second channel from the same maker, still at
// its defaults, is restored from that. Both are then flattened by `values` and compared, so a
// setting that isn't stored or isn't read shows up as a difference.
TEST_F(ChannelStorageTest, EveryKindComesBackValueByValue)
{
    // With listening off, the restore would turn the edited listen value of 1 into 0 and the
    // comparison would fail for a reason that has nothing to do with storage.
    setListening(true);
    const std::function<QEBChannel*()> makers[] = {
        [] { return new QEBGroupChannel(u"Group", nullptr); },
        [] { return new QEBFxChannel(u"Effects", nullptr); },
        [] { return new QEBSynthChannel(u"Synth", nullptr); },
        [] { return new QEBInputChannel(nullptr, 1, 0); },
        [] { return new QEBOutputChannel(nullptr, 2, 0); },
        [] { return new QEBExportChannel(u"Export", nullptr, 3); },
    };
    // What a user sets on a strip; each differs from the defaults.
    auto edit = [](QEBChannel& c)
    {
        c.setName(u"Edited");
        c.setTagText(u"stage left");
        c.getVolume().setValue(12000);
        c.getInputGain().setFloat(9000.0f);
        c.getInputPhase().setValue(1);
        c.getVuSelect().setValue(0);
        c.getVuRange().setValue(1);
        c.getMonitorValue().setValue(1);
        c.getListenValue().setValue(1);
        c.getLinkedPanner().setValue(1);
        // Two different identifiers, so that an input and an output destination swapped on the way
        // would be noticed.
        c.getOutputBusValue().setBusId(4242, false);
        c.getInputBusValue().setBusId(4343, false);
        // Kinds without a click keep their default click values; `values` reads them all the same,
        // and they compare equal on both sides.
        if (c.getClickValue().isEnabled())
        {
            c.getClickValue().setValue(1);
            c.getClickVolume().setGain(0.5);
            c.getClickPan().setNormalized(0.25f);
        }
        // Moves the band by 7 from wherever it starts, so the test need not know the default gain
        // to differ from it.
        if (QebCtrlEQ* eq = c.getEQ()) eq->getBandGain(1).setValue(eq->getBandGain(1).getValue() + 7);
        if (ASlotFolder* inserts = c.getInserts()) inserts->getBypassValue().setValue(1);
        if (ASlotFolder* sends = c.getSends()) static_cast<ASendSlot*>(sends->slotAt(1))->setLevel(0.25f);
    };
    // Turns a channel into a list of strings, which lets one comparison report the differing
    // values. A missing EQ or insert row counts as -1, so source and target agree when both lack
    // it. The send level is appended just for channels with sends, and std::to_string compares it
    // to six decimals: 0.25 becomes "0.250000".
    auto values = [](QEBChannel& c)
    {
        Veltraxon::String name(c.getName());
        name.toWideString();
        // A null text becomes an empty string, as building a std::string from a null pointer is
        // undefined.
        std::vector<std::string> out{std::string(name.text8() ? name.text8() : "")};
        Veltraxon::String tag(c.getTagText());
        tag.toMultiByte();
        out.push_back(tag.text8() ? tag.text8() : "");
        for (int32 number :
             {c.getVolume().getValue(), c.getInputGain().getValue(), c.getInputPhase().getValue(),
              c.getVuSelect().getValue(), c.getVuRange().getValue(), c.getMonitorValue().getValue(),
              c.getListenValue().getValue(), c.getLinkedPanner().getValue(), c.getClickValue().getValue(),
              c.getClickVolume().getValue(), c.getClickPan().getValue(), c.getOutputBusValue().getBusId(),
              c.getInputBusValue().getBusId(), c.getEQ() ? c.getEQ()->getBandGain(1).getValue() : -1,
              c.getInserts() ? c.getInserts()->getBypassValue().getValue() : -1})
            out.push_back(std::to_string(number));
        if (ASlotFolder* sends = c.getSends())
            out.push_back(std::to_string(static_cast<ASendSlot*>(sends->slotAt(1))->getLevel()));
        return out;
    };
    for (const auto& make : makers)
    {
        StorePtr source = storeOwn(make());
        SCOPED_TRACE(source->getKind());
        edit(*source);
        FAttributes stored;
        ASSERT_TRUE(source->storeAttributes(stored));
        StorePtr target = storeOwn(make());
        ASSERT_TRUE(target->restoreAttributes(stored));
        EXPECT_EQ(values(*target), values(*source));
        // The stored type must be the channel's own kind number, whatever class made it.
        EXPECT_EQ(stored.getInt64Value("Type"), source->getKind());
    }
}

namespace
{

// A channel's state as a project file carries it: written as XML and read back.
void storeThroughXml(QEBChannel& channel, FAttributes& read)
{
    // The result leaves through the reference parameter because gtest's ASSERT macros need a
    // function that returns void. Such a failure ends this helper alone, and the calling test
    // continues.
    FMemoryStream stream;
    {
        FAttributes stored;
        ASSERT_TRUE(channel.storeAttributes(stored));
        FXmlArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeDocument("Channel", stored));
    }
    // By now the writer and the attributes it was given are out of scope, so the reader has
    // nothing but the bytes in the stream to work from.
    stream.rewind();
    FXmlArchive reader(&stream, false);
    ASSERT_TRUE(reader.readAttributes("Channel", read));
}

// Follows the chain from insert slot 0 to its plug-in, the plug-in's operator and that operator's
// side-chain node, giving null as soon as a link is missing so that a test can assert on it. The
// channel must have an insert folder. The pointer is borrowed and goes with the plug-in, which is
// why the tests remember bus identifiers across a reopening.
QebOpBus* storeSideChain(QEBChannel& channel, int32 index)
{
    auto* slot = static_cast<APluginSlot*>(channel.getInserts()->slotAt(0));
    PDevice* device = slot ? slot->getDevice() : nullptr;
    // The static_cast below is valid for this class alone, so the type is asked for first.
    if (!device || !device->isA("QebCtrlInternalEffect")) return nullptr;
    QebOpEffect* effect = static_cast<QebCtrlInternalEffect*>(device)->getOperator();
    return effect ? static_cast<QebOpBus*>(effect->sideChainNode(index)) : nullptr;
}

} // namespace

// A plug-in keyed by another channel's send: saved, closed and opened again
// in fresh channels, the send reaches the new plug-in's side-chain input.
TEST_F(ChannelStorageTest, ASideChainFedByAnotherChannelsSendComesBackWithTheProject)
{
    // Stays installed for the whole test: the plug-in is created once by loadPlugin and again by
    // the restores that rebuild it from the stored state.
    plugintesting::InstalledPlugin keyed("QvTwoAux");
    FAttributes keyedState;
    FAttributes triggerState;
    // Identifiers and not pointers, since the buses they name are destroyed at the end of the
    // following scope.
    int32 stored[2] = {};
    {
        StorePtr group = storeOwn(new QEBGroupChannel(u"Keyed", nullptr));
        StorePtr audio = storeOwn(new QEBAudioChannel(u"Trigger", nullptr));
        auto* slot = static_cast<APluginSlot*>(group->getInserts()->slotAt(0));
        ASSERT_NE(slot->loadPlugin(keyed.component(), true, false, false), nullptr);
        for (int32 i = 0; i < 2; ++i)
        {
            ASSERT_NE(storeSideChain(*group, i), nullptr) << i;
            stored[i] = storeSideChain(*group, i)->getBusId();
        }
        auto* send = static_cast<ASendSlot*>(audio->getSends()->slotAt(0));
        // Input 1 rather than 0, so that a restore that simply picked the first side-chain input
        // would be caught.
        send->getOutputBusValue().setBusId(stored[1]);
        // The program's resolver finds a side-chain input, which no channel owns.
        ASSERT_EQ(send->getTargetBus(), storeSideChain(*group, 1));
        storeThroughXml(*group, keyedState);
        storeThroughXml(*audio, triggerState);
    }
    // The project closes: its channels and its mixer go.
    auto* reopened = new QEBMixerDevice;
    // The new mixer becomes the instance before the old one is released, so the global never
    // points at a mixer that is gone. The fixture's pointer follows, which leaves TearDown the
    // right one to release.
    QEBMixerDevice::setInstance(reopened);
    mixer->releaseRef();
    mixer = reopened;
    // The identifier must be unknown here, otherwise finding it after the restore could be a
    // leftover of the closed project.
    ASSERT_EQ(mixer->getBusList().findBus(stored[1]), nullptr);

    // The keyed channel first: a send restored before its destination exists
    // takes its default destination instead.
    StorePtr group = storeOwn(new QEBGroupChannel(u"Group", nullptr));
    ASSERT_TRUE(group->restoreAttributes(keyedState));
    StorePtr audio = storeOwn(new QEBAudioChannel(u"Audio", nullptr));
    ASSERT_TRUE(audio->restoreAttributes(triggerState));
    for (int32 i = 0; i < 2; ++i)
    {
        QebOpBus* node = storeSideChain(*group, i);
        ASSERT_NE(node, nullptr) << i;
        EXPECT_EQ(node->getBusId(), stored[i]) << i;
        // Looking the stored identifier up must give the very node of the new plug-in: carrying
        // the right number isn't enough if the mixer's list doesn't lead to it.
        EXPECT_EQ(mixer->getBusList().findBus(stored[i]), node) << i;
    }
    auto* send = static_cast<ASendSlot*>(audio->getSends()->slotAt(0));
    EXPECT_EQ(send->getTargetBus(), storeSideChain(*group, 1));
    // New buses are numbered past the restored identifiers.
    EXPECT_GT(QebOpBus::getNextBusId(), stored[1] % 1000000);

    // The same state taken into a second channel beside the first: the copy
    // keeps identifiers of its own, and the send stays with the original.
    StorePtr copy = storeOwn(new QEBGroupChannel(u"Copy", nullptr));
    // The first restore kept the stored identifiers because they were free. Now `group` still
    // holds them, so the same attributes have to yield new ones; two buses sharing an identifier
    // would make findBus ambiguous.
    ASSERT_TRUE(copy->restoreAttributes(keyedState));
    ASSERT_NE(storeSideChain(*copy, 1), nullptr);
    EXPECT_NE(storeSideChain(*copy, 1)->getBusId(), stored[1]);
    EXPECT_EQ(mixer->getBusList().findBus(stored[1]), storeSideChain(*group, 1));
    EXPECT_EQ(send->getTargetBus(), storeSideChain(*group, 1));
}

// The other order: the send's channel comes back first (its track lies
// before the keyed one). The send keeps its stored destination, switched off,
// and reaches the side chain, switched on as stored, once the keyed channel
// is restored; a send whose destination never returns takes its default
// once the devices' restore is over.
TEST_F(ChannelStorageTest, ASendRestoredBeforeItsSideChainWaitsForIt)
{
    plugintesting::InstalledPlugin keyed("QvTwoAux");
    FAttributes keyedState;
    FAttributes triggerState;
    FAttributes lostState;
    // One identifier is enough here: both sends aim at side-chain input 1.
    int32 stored = 0;
    {
        StorePtr group = storeOwn(new QEBGroupChannel(u"Keyed", nullptr));
        StorePtr audio = storeOwn(new QEBAudioChannel(u"Trigger", nullptr));
        StorePtr lone = storeOwn(new QEBAudioChannel(u"Lone", nullptr));
        auto* slot = static_cast<APluginSlot*>(group->getInserts()->slotAt(0));
        ASSERT_NE(slot->loadPlugin(keyed.component(), true, false, false), nullptr);
        ASSERT_NE(storeSideChain(*group, 1), nullptr);
        stored = storeSideChain(*group, 1)->getBusId();
        // Both channels are stored with the same destination. `audio` is restored to see the
        // destination arrive later, `lone` to see what happens when it doesn't.
        for (QEBChannel* each : {audio.get(), lone.get()})
        {
            auto* send = static_cast<ASendSlot*>(each->getSends()->slotAt(0));
            send->getOutputBusValue().setBusId(stored);
            ASSERT_EQ(send->getTargetBus(), storeSideChain(*group, 1));
            // The target is set before the send is switched on, as a send without a destination is
            // held off. Storing it switched on gives the later checks their meaning: off while
            // waiting can then not be the stored state.
            send->switchOn(true);
            ASSERT_TRUE(send->isOn());
        }
        storeThroughXml(*group, keyedState);
        storeThroughXml(*audio, triggerState);
        storeThroughXml(*lone, lostState);
    }
    auto* reopened = new QEBMixerDevice;
    QEBMixerDevice::setInstance(reopened);
    mixer->releaseRef();
    mixer = reopened;

    StorePtr audio = storeOwn(new QEBAudioChannel(u"Audio", nullptr));
    ASSERT_TRUE(audio->restoreAttributes(triggerState));
    auto* send = static_cast<ASendSlot*>(audio->getSends()->slotAt(0));
    // While it waits, the send reports three things at once: it is waiting, it still names the
    // stored identifier, and it is off. Losing the identifier here would leave nothing to match
    // against when the bus appears.
    EXPECT_TRUE(send->isAwaitingDestination());
    EXPECT_EQ(send->getOutputBusValue().getBusId(), stored) << "the stored destination is kept";
    EXPECT_FALSE(send->isOn()) << "nothing to send to yet";

    StorePtr group = storeOwn(new QEBGroupChannel(u"Group", nullptr));
    // Nothing is called on the send or its channel between this restore and the checks below; the
    // arrival of the side-chain bus alone has to complete the waiting send.
    ASSERT_TRUE(group->restoreAttributes(keyedState));
    ASSERT_NE(storeSideChain(*group, 1), nullptr);
    EXPECT_FALSE(send->isAwaitingDestination());
    EXPECT_EQ(send->getTargetBus(), storeSideChain(*group, 1));
    EXPECT_TRUE(send->isOn()) << "switched on as it was stored";

    // A destination that never comes back: the default once the restore ends.
    StorePtr lone = storeOwn(new QEBAudioChannel(u"Lone", nullptr));
    // Dropping the group takes the side-chain bus away again, so the identifier in lostState has
    // no bus when `lone` is restored.
    group.reset();
    ASSERT_TRUE(lone->restoreAttributes(lostState));
    auto* lost = static_cast<ASendSlot*>(lone->getSends()->slotAt(0));
    EXPECT_TRUE(lost->isAwaitingDestination());
    // This call ends the waiting: a send whose destination is still missing gives up the stored
    // identifier and takes another.
    mixer->refreshDevice();
    EXPECT_FALSE(lost->isAwaitingDestination());
    EXPECT_NE(lost->getOutputBusValue().getBusId(), stored);
}

// ---------------------------------------------------------------------------
// Binary forms, written here item by item as the older versions did

namespace
{

// Reads the bytes into the channel; the position after the read in `end`.
bool storeRead(QEBChannel& channel, const std::vector<uint8>& bytes, int32 mode, int64* end = nullptr)
{
    // Works on a copy of the bytes, so a test can read the same record into several channels.
    FMemoryStream stream;
    stream.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    stream.rewind();
    bool read = false;
    {
        FNewArchive archive(&stream, false);
        read = channel.readBinary(archive, mode);
    }
    // Reported for a failed read too, because the first-generation test checks how far a refused
    // read went.
    if (end) *end = stream.tell();
    return read;
}

// Reads the integer at the position storeRead reports. The callers expect 0x5EED, the number that
// stands right behind the record, so a reader that stops too early or too late gives itself away
// even when the values it read are right.
int32 storeNextInt(const std::vector<uint8>& bytes, int64 at)
{
    FMemoryStream stream;
    stream.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    stream.seek(at, 0);
    int32 number = 0;
    stream.readInt32(number);
    return number;
}

// A channel that clicks, without components but a foldback row of one.
class StoreClickChannel : public QEBChannel
{
public:
    StoreClickChannel() : QEBChannel(kOutput, u"Clicks", nullptr, config())
    {
        // The click is switched on by hand; the edit of the kinds above asks isEnabled for the
        // same reason, as not every channel has one.
        getClickValue().setEnabled(true);
    }

private:
    static QebChannelConfig config()
    {
        QebChannelConfig c;
        // One foldback slot and no other component, so the foldback row and the click can be
        // tested without inserts, EQ, sends or panner.
        c.foldbackCount = 1;
        return c;
    }
};

} // namespace

TEST_F(ChannelStorageTest, TheSecondGenerationReadsTheClickStateFromVersion9On)
{
    setListening(true);
    struct Case
    {
        uint32 version;
        bool readsClick;
    };
    for (const Case& c : {Case{0x60000003, false}, Case{0x60000009, true}})
    {
        SCOPED_TRACE(c.version);
        qebchannelrecords::Generation2 record;
        record.version = c.version;
        // What a version-9 reader takes for the foldback flag and the click
        // stands inside the older block too: that version passes it over.
        if (c.version < 0x60000009) record.tail = {0, 0, 0, 1, 0, 1};
        const std::vector<uint8> bytes = qebchannelrecords::writeGeneration2(record);
        StorePtr channelHeld = storeOwn(new StoreClickChannel);
        QEBChannel& channel = *channelHeld;
        // Set beforehand as a marker: the records here carry no foldback row, so the channel's own
        // bypass must still be 1 after the read in both versions.
        channel.getFoldbacks()->getBypassValue().setValue(1);
        int64 end = 0;
        ASSERT_TRUE(storeRead(channel, bytes, 0, &end));
        // The version 3 block carries extra bytes at its end that are not interpreted, yet the
        // reader must land exactly behind them.
        EXPECT_EQ(storeNextInt(bytes, end), 0x5EED);
        EXPECT_EQ(channel.getClickValue().getValue(), c.readsClick ? 1 : 0);
        EXPECT_EQ(channel.getFoldbacks()->getBypassValue().getValue(), 1);
        // The test sets no more than the version and the tail, so 11111, the phase of 1 and bus 88
        // are what the record builder writes by itself.
        EXPECT_EQ(channel.getVolume().getValue(), 11111);
        EXPECT_EQ(channel.getInputPhase().getValue(), 1);
        EXPECT_EQ(channel.getOutputBusValue().getBusId(), 88);
        EXPECT_EQ(channel.getMonitorValue().getValue(), 0);
        EXPECT_EQ(channel.getSoloDefeatValue().getValue(), 1);
        // The legacy mark belongs to the first generation; an early version of the second must not
        // set it.
        EXPECT_FALSE(channel.isLegacyLoaded());
    }
}

// A record folder whose path record is damaged costs the folder alone: the
// channel reads the rest of its record.
TEST_F(ChannelStorageTest, ADamagedRecordFolderCostsOnlyTheFolder)
{
    FMemoryStream stream;
    {
        FNewArchive writing(&stream, true);
        qebchannelrecords::Generation2 record;
        // The stream parameter goes unused because `writing` wraps the same stream; the folder has
        // to go through the archive, as it is written as an object and not as plain values.
        record.recordFolder = [&](FMemoryStream&)
        {
            auto* folder = new FNPath(u"/recordings/Takes/", FPath::kFolder);
            writing.writeObject(folder);
            folder->releaseRef();
        };
        qebchannelrecords::writeGeneration2(stream, record);
        // Written by hand here, behind the finished record, for storeNextInt to find.
        stream.writeInt32(0x5EED);
    }
    ArchiveTesting::Bytes bytes = ArchiveTesting::contentOf(stream);
    // Must succeed, or the test would read an intact record and pass without having tested
    // anything.
    ASSERT_TRUE(ArchiveTesting::damageNameCount(bytes, "Takes"));
    StorePtr channelHeld = storeOwn(new StoreClickChannel);
    QEBChannel& channel = *channelHeld;
    int64 end = 0;
    ASSERT_TRUE(storeRead(channel, bytes, 0, &end));
    EXPECT_EQ(storeNextInt(bytes, end), 0x5EED);
    EXPECT_EQ(channel.getVolume().getValue(), 11111);
    EXPECT_EQ(channel.getOutputBusValue().getBusId(), 88);
    EXPECT_EQ(channel.getClickValue().getValue(), 1);
}

TEST_F(ChannelStorageTest, TheSecondGenerationReadsAFoldbackRowFromVersion9On)
{
    // Serves just as the source of a saved foldback row with a level of 0.25; the channel that
    // reads it is a separate one.
    StorePtr writerHeld = storeOwn(new StoreClickChannel);
    QEBChannel& writer = *writerHeld;
    static_cast<ASendSlot*>(writer.getFoldbacks()->slotAt(0))->setLevel(0.25f);
    qebchannelrecords::Generation2 record;
    // The foldback flag and row in place of the "no foldbacks" flag: written
    // as the block's tail after a version-8 record, read as version 9.
    record.version = 0x60000008;
    {
        FMemoryStream folder;
        FNewArchive archive(&folder, true);
        // The flag 1 announces the row that follows it, and the 0 behind the row fills the place
        // of the click.
        folder.writeInt16(1);
        ASSERT_TRUE(writer.getFoldbacks()->save(archive));
        folder.writeInt16(0);
        record.tail = qebchannelrecords::bytesOf(folder);
    }
    std::vector<uint8> bytes = qebchannelrecords::writeGeneration2(record);
    // The version word follows the name record.
    FMemoryStream nameOnly;
    // Writes the name a second time to learn its length, which is the offset of the version word.
    // The text must be the one the record carries; a different length would make the patch hit
    // other bytes.
    qebchannelrecords::writeName(nameOnly, u"Old Channel");
    const size_t at = static_cast<size_t>(nameOnly.tell());
    {
        FMemoryStream patch;
        // The new version goes through the same stream class, so the word gets the byte order the
        // record uses. It replaces four bytes with four, and the length of the record stays as it
        // was written.
        patch.writeInt32(0x60000009);
        const std::vector<uint8> word = qebchannelrecords::bytesOf(patch);
        std::copy(word.begin(), word.end(), bytes.begin() + static_cast<long>(at));
    }
    StorePtr channelHeld = storeOwn(new StoreClickChannel);
    QEBChannel& channel = *channelHeld;
    int64 end = 0;
    ASSERT_TRUE(storeRead(channel, bytes, 0, &end));
    EXPECT_EQ(storeNextInt(bytes, end), 0x5EED);
    EXPECT_FLOAT_EQ(static_cast<ASendSlot*>(channel.getFoldbacks()->slotAt(0))->getLevel(), 0.25f);
}

TEST_F(ChannelStorageTest, TheSecondGenerationTakesListenOnlyWhileTheMixerListens)
{
    // The record is the same both times; the mixer's state alone decides between 0 and 1, as it
    // does when attributes are restored.
    for (const bool on : {false, true})
    {
        SCOPED_TRACE(on);
        setListening(on);
        StorePtr channel = storeOwn(new QEBChannel);
        qebchannelrecords::Generation2 record;
        record.version = 0x60000008;
        ASSERT_TRUE(storeRead(*channel, qebchannelrecords::writeGeneration2(record), 0));
        EXPECT_EQ(channel->getListenValue().getValue(), on ? 1 : 0);
    }
}

TEST_F(ChannelStorageTest, TheFirstGenerationIsReadInAFullRestoreOnly)
{
    const std::vector<uint8> bytes = qebchannelrecords::writeGeneration1(2, 5, 6);
    // After the name and the version word.
    FMemoryStream nameOnly;
    qebchannelrecords::writeName(nameOnly, u"Oldest");
    // The version word is four bytes long. A refused read ends here: the reader needs the version
    // to recognise the generation and touches nothing after it.
    const int64 versionEnd = nameOnly.tell() + 4;
    for (int32 mode : {1, 2, 3})
    {
        SCOPED_TRACE(mode);
        StorePtr channel = storeOwn(new QEBGroupChannel(u"Keep", nullptr));
        const int32 fader = channel->getVolume().getValue();
        int64 end = 0;
        // The read reports failure but still marks the channel as legacy, so a caller can tell an
        // old record refused by the mode from a broken one. The fader, remembered beforehand, must
        // not have moved.
        EXPECT_FALSE(storeRead(*channel, bytes, mode, &end));
        EXPECT_TRUE(channel->isLegacyLoaded());
        EXPECT_EQ(end, versionEnd);
        EXPECT_EQ(channel->getVolume().getValue(), fader);
    }
    StorePtr channel = storeOwn(new QEBGroupChannel(u"Read", nullptr));
    EXPECT_TRUE(storeRead(*channel, bytes, 0));
    EXPECT_TRUE(channel->isLegacyLoaded());
    EXPECT_EQ(channel->getVolume().getValue(), 20000);
}

// The block holds twelve sends while the channel takes eight at most, or as many as it has slots.
// The surplus must be stepped over, because what follows the sends would otherwise be read from
// the wrong place; the end position and the bus identifiers check that.
TEST_F(ChannelStorageTest, AFirstGenerationSendBlockOfTwelveReadsItsSendsAndWhatFollows)
{
    struct Case
    {
        const char* what;
        std::function<QEBChannel*()> make;
        // How many of the twelve sends the channel keeps; the legacy identifiers from this index
        // on stay at -1.
        int32 sendsRead;
    };
    const Case cases[] = {
        {"no send folder: eight sends", [] { return new QEBChannel; }, 8},
        {"two send slots: two sends", [] { return new QEBGroupChannel(u"Group", nullptr); }, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StorePtr channel = storeOwn(c.make());
        const std::vector<uint8> bytes = qebchannelrecords::writeGeneration1(12, 1234, 5678);
        int64 end = 0;
        ASSERT_TRUE(storeRead(*channel, bytes, 0, &end));
        EXPECT_EQ(end, static_cast<int64>(bytes.size()));
        EXPECT_EQ(channel->getLegacyInputBusId(), 1234);
        EXPECT_EQ(channel->getLegacyOutputBusId(), 5678);
        // The record numbers its send buses from 100. For the group with two slots, indexes 0 and
        // 1 give 100 and 101 and indexes 2 to 7 give -1; the channel without a send folder keeps
        // 100 to 107.
        for (int32 i = 0; i < 8; ++i)
            EXPECT_EQ(channel->getLegacySendBusId(i), i < c.sendsRead ? 100 + i : -1) << i;
        if (ASlotFolder* sends = channel->getSends())
            for (int32 i = 0; i < sends->countSlots(); ++i)
            {
                // Switched on only once the state update gives it a destination.
                auto* send = static_cast<ASendSlot*>(sends->slotAt(i));
                // The level comes from an integer scale with 32767 as full: 16384 / 32767 is about
                // 0.50002, hence a tolerance instead of an exact comparison.
                EXPECT_NEAR(send->getLevel(), 16384.0 / 32767.0, 1e-4) << i;
                // The setting alternates along the block, 0 for the first slot and 1 for the
                // second, so a shift by one send would be seen.
                EXPECT_EQ(send->getPrePost(), i & 1) << i;
            }
    }
}

TEST_F(ChannelStorageTest, ComponentsTheChannelLacksAreSteppedOver)
{
    // A group channel's record with its inserts and sends, read into a
    // channel without components: both rows are passed over whole.
    StorePtr group = storeOwn(new QEBGroupChannel(u"Full", nullptr));
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        UStringValue name;
        name.setString(u"Full");
        name.save(stream);
        stream.writeInt32(0x60000009);
        // The size of the block isn't known yet. A zero holds its place, and the real number is
        // written over it once the end is reached.
        const int64 sizeAt = stream.tell();
        stream.writeInt32(0);
        FString(u"").writeBinary(stream);
        stream.writeInt16(0);
        QEBInputGainValue().save(stream);
        stream.writeInt32(0);
        QEBVolumeValue volume;
        volume.setValue(15000);
        volume.save(stream);
        // A 16-bit flag stands before each component: 1 is followed by the component's data, 0 by
        // the next field at once. A reader without inserts still has to get past the data this 1
        // announces.
        stream.writeInt16(1);
        ASSERT_TRUE(group->getInserts()->save(archive));
        stream.writeInt16(0); // no EQ
        stream.writeInt16(1);
        ASSERT_TRUE(group->getSends()->save(archive));
        stream.writeInt16(0); // no panner
        stream.writeInt32(0);
        stream.writeInt32(0);
        stream.writeInt32(0);
        stream.writeInt32(0);
        stream.writeInt32(0);
        stream.writeInt32(1); // vu range
        stream.writeInt32(1); // monitor
        stream.writeInt16(0);
        stream.writeBool(false);
        stream.writeInt16(0);
        stream.writeInt32(0);
        stream.writeInt16(0);
        stream.writeInt32(0);
        stream.writeInt32(1); // linked panner
        FString("").writeBinary(stream);
        stream.writeInt16(0);
        stream.writeInt16(0);
        const int64 end = stream.tell();
        stream.seek(sizeAt, 0);
        // The size counts what follows the size word and not its own four bytes: with the word at
        // 30 and the end at 530 it would be 496.
        stream.writeInt32(static_cast<int32>(end - sizeAt - 4));
        // Back to the end, since tell() is used below as the length of the record; left behind the
        // size word, it would cut the copy short.
        stream.seek(end, 0);
    }
    std::vector<uint8> bytes(static_cast<size_t>(stream.tell()));
    stream.rewind();
    stream.readRaw(bytes.data(), static_cast<int64>(bytes.size()));

    StorePtr bare = storeOwn(new QEBChannel);
    int64 end = 0;
    ASSERT_TRUE(storeRead(*bare, bytes, 0, &end));
    EXPECT_EQ(end, static_cast<int64>(bytes.size()));
    EXPECT_EQ(bare->getVolume().getValue(), 15000);
    // The VU range, the monitor and the linked panner lie behind both rows in the record, so their
    // values of 1 show that the rows were passed over to the byte. The volume stands before them.
    EXPECT_EQ(bare->getVuRange().getValue(), 1);
    EXPECT_EQ(bare->getMonitorValue().getValue(), 1);
    EXPECT_EQ(bare->getLinkedPanner().getValue(), 1);

    // Cut short anywhere, the read fails.
    for (size_t cut : {bytes.size() / 4, bytes.size() / 2, bytes.size() - 3})
    {
        // The last cut leaves one byte of the two closing 16-bit flags, so even a record missing
        // its final 3 bytes must be refused.
        SCOPED_TRACE(cut);
        StorePtr fresh = storeOwn(new QEBChannel);
        EXPECT_FALSE(storeRead(*fresh, {bytes.begin(), bytes.begin() + static_cast<long>(cut)}, 0));
    }
}

TEST_F(ChannelStorageTest, FirstGenerationInsertsOfMissingPluginsAreWarnedAboutAndSteppedOver)
{
    struct Case
    {
        const char* what;
        std::vector<qebchannelrecords::Insert> inserts;
        bool read;
        // Expected number of warnings, one for each missing plug-in that was stepped over; the
        // record that fails to read gives none.
        int32 warnings;
    };
    qebchannelrecords::Insert plain;
    plain.state = {1, 2, 3, 4, 5};
    qebchannelrecords::Insert marked = plain;
    marked.slot = 1;
    marked.marked = true;
    qebchannelrecords::Insert huge = plain;
    // 15 below the largest 32-bit signed number: far past the end of the stream, and large enough
    // that adding it to a position in 32 bits would overflow. The reader must refuse it rather
    // than skip or allocate that much.
    huge.declaredSize = 0x7FFFFFF0;
    const Case cases[] = {
        {"one insert", {plain}, true, 1},
        {"a marked insert and a plain one", {marked, plain}, true, 2},
        {"a state size past the stream", {huge}, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The cases share the fixture's mixer, so warnings of an earlier case would be counted
        // again.
        mixer->clearWarnings();
        StorePtr channel = storeOwn(new QEBGroupChannel(u"Inserts", nullptr));
        const std::vector<uint8> bytes = qebchannelrecords::writeGeneration1(0, 1, 2, c.inserts);
        int64 end = 0;
        EXPECT_EQ(storeRead(*channel, bytes, 0, &end), c.read);
        EXPECT_EQ(mixer->countWarnings(), c.warnings);
        if (c.read)
        {
            EXPECT_EQ(end, static_cast<int64>(bytes.size()));
        }
        // The first warning is fetched only when one is expected; the failing case has none to
        // look at.
        if (c.warnings > 0)
        {
            // The slot counted from 1.
            Veltraxon::String warning(mixer->getWarning(0));
            warning.toMultiByte();
            // The text names the channel "Oldest", the name in the record, and not the "Inserts"
            // it was constructed with. In the second case the marked insert comes first with slot
            // 1, so its warning says "Insert 2".
            const std::string expected = "The plug-in \"Missing Insert\" could not be found for Insert " +
                                         std::to_string(c.inserts[0].slot + 1) + " Channel \"Oldest\"!";
            EXPECT_EQ(std::string(warning.text8()), expected);
        }
    }
}

TEST_F(ChannelStorageTest, TheInputArrangementIsPeekedFromTheSecondGenerationOnly)
{
    ASpeakerArrangement arrangement;
    FMemoryStream first;
    {
        const std::vector<uint8> bytes = qebchannelrecords::writeGeneration1(0, 1, 2);
        first.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
        first.rewind();
        FNewArchive archive(&first, false);
        // The peek is a static call that needs no channel; for a first-generation record it
        // answers false.
        EXPECT_FALSE(QEBChannel::peekInputArrangement(archive, arrangement));
    }
    FMemoryStream second;
    {
        const std::vector<uint8> bytes = qebchannelrecords::writeGeneration2({});
        second.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
        second.rewind();
        FNewArchive archive(&second, false);
        // True means that the record is of a generation that can be peeked, not that an
        // arrangement was found: a default record without an input bus gives true and leaves the
        // argument untouched. A caller should therefore pass in a value it can go on with.
        EXPECT_TRUE(QEBChannel::peekInputArrangement(archive, arrangement));
        // No input bus in the record: the arrangement is left as it was.
        EXPECT_EQ(arrangement.getSpeakerCount(), 0);
    }
}
