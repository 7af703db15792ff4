// Send slots: the state of a new send, the destination rules (no bus,
// refused buses and feedback), the folder's bypass, storage in both forms,
// and automation played on the engine side only.
#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/channels/aslot.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebchannelvalues.h"
#include "audio/channels/qebmixerbuslist.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/channels/qebvolumelaw.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/operators/qebopchannelsplitter.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/object/cmref.h"
#include "base/streams/fmemorystream.h"
#include "base/values/uvalueproxy.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "model/automation/iautomationcurve.h"
#include "model/devices/nodes/idevice.h"
#include "storage/archive/fsimplearchive.h"

#include "tessel/tests/audio/support/qebtestchannelunits.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"
#include "tessel/tests/audio/support/qebtestlanes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{

// The buses a send can be routed to in the fixture's tests. The vector holds one reference to each
// bus until TearDown releases them, and it is global because the resolver is a plain function that
// gets nothing but an id.
std::vector<QebOpBus*> gSendBuses;
QebMixerBusList* gSendCollection = nullptr;

// Null except in the test of default buses, which points gSendCollection at its own list and
// resets it before that list goes away.
QebMixerBusList* sendCollection()
{
    return gSendCollection;
}

// Turns an id into a bus by a linear search of gSendBuses. An id that matches no entry gives null,
// which the sends treat as having no destination.
QebOpBus* sendResolveBus(int32 busId)
{
    for (QebOpBus* bus : gSendBuses)
        if (bus->getBusId() == busId) return bus;
    return nullptr;
}

std::vector<std::u16string> gSendAlerts;

// Takes the place of the alert dialog: it keeps a copy of the text and returns 0 at once, so a
// test can count and compare alerts without waiting for a user.
int32 sendRecordAlert(const UAlert::Request& request)
{
    gSendAlerts.emplace_back(request.text);
    return 0;
}

// Collects the messages a slot sends.
class SendListener : public CmObject
{
public:
    CmObject* clone() const override { return nullptr; }
    void update(CmObject*, int32 code) override { messages.push_back(code); }
    std::vector<int32> messages;
};

// A curve of one tag holding one value, and a track of such curves: what
// the automation link hands the engine.
class SendCurve final : public IAutomationCurve
{
public:
    SendCurve(uint32 tag, double value) : tag(tag), value(value) {}
    Veltraxon::tresult queryInterface(const Veltraxon::TUID, void**) override
    {
        return Veltraxon::kNoInterface;
    }
    // The counts are constant because nobody owns a curve by reference: curves are held by value
    // in SendCurves and live as long as it does.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    uint32 getTag() QUIVRA_NONBLOCKING override { return tag; }
    // Offers no points and reports 1, where getValue reports 0, so a curve can be read through
    // getValue alone.
    int32 getPoints(double, double, double, PAutomationPoint*, int32* count) QUIVRA_NONBLOCKING override
    {
        if (count) *count = 0;
        return 1;
    }
    int32 generateEvents(double, double, bool, double, double, int32,
                         PEventQueue*) QUIVRA_NONBLOCKING override
    {
        return 1;
    }
    // The time is ignored: the curve has the same value everywhere until a test changes the field.
    // The out pointer is written without a check, so it has to be valid.
    int32 getValue(double, int32, double* out) QUIVRA_NONBLOCKING override
    {
        *out = value;
        return 0;
    }
    uint32 tag;
    double value;
};

class SendCurves : public QebTestLanes<SendCurve>
{
public:
    // Logs the tag of each edit in the order of arrival, with -1 for a null value, so a test can
    // compare the whole sequence and not just a count.
    bool parameterChanged(double, PDeviceNode*, UValue* value) override
    {
        recorded.push_back(value ? value->getTag() : -1);
        return true;
    }
    // Only counts the calls. Playback must leave this at 0, or a played value would be written
    // back as automation.
    bool writeValue(double, UValue*, bool) override
    {
        ++writes;
        return true;
    }
    int32 writes = 0;
    std::vector<int32> recorded;
};

// A channel with sends on the test's root, its unit, and buses the sends can
// be routed to.
class ASendSlotTest : public ::testing::Test
{
protected:
    // The resolver and the alert presenter are installed before the channel is made, so its sends
    // find them from the start. If the unit has another type, the assertion skips the test body,
    // but TearDown still runs.
    void SetUp() override
    {
        QEBBusValue::setResolver(&sendResolveBus);
        previousPresenter = UAlert::setPresenter(&sendRecordAlert);
        gSendAlerts.clear();
        channel = new QEBAudioChannel(u"Audio 1", nullptr);
        unit = dynamic_cast<QebProcessChannel*>(channel->getUnit());
        ASSERT_NE(unit, nullptr);
    }
    // The channel goes first, while the resolver and the buses its sends may point to still exist.
    // The buses are released last, and the list is cleared so that the next test starts with none.
    void TearDown() override
    {
        if (channel) channel->releaseRef();
        QEBBusValue::setResolver(nullptr);
        UAlert::setPresenter(previousPresenter);
        for (QebOpBus* bus : gSendBuses)
            bus->releaseRef();
        gSendBuses.clear();
    }

    // Takes over the caller's reference to a bus passed in, or makes a plain one. Either way
    // TearDown releases it, so a test must not do so itself.
    QebOpBus* makeBus(QebOpBus* bus = nullptr)
    {
        gSendBuses.push_back(bus ? bus : new QebOpBus(u"bus", QebOpBus::kPlain));
        return gSendBuses.back();
    }
    // The cast is unchecked and the pointer is borrowed: the index must be that of an existing
    // send, and the channel keeps the slot.
    ASendSlot* sendAt(int32 index) const
    {
        return static_cast<ASendSlot*>(channel->getSends()->slotAt(index));
    }

    // The root is declared before channelUnits, which is built on it. Members are destroyed in
    // reverse order, so the root also outlives channelUnits.
    QebProcessRoot root;
    QebTestChannelUnits channelUnits{root};
    QEBChannel* channel = nullptr;
    QebProcessChannel* unit = nullptr;
    UAlert::Presenter previousPresenter = nullptr;
};

} // namespace

TEST_F(ASendSlotTest, ANewSendIsOffAtHalfGainAfterTheFaderAndGreyWithoutDestination)
{
    const CmRef<ASendSlot> send(new ASendSlot);
    EXPECT_EQ(send->getOnValue().getValue(), 0);
    EXPECT_FALSE(send->isOn());
    EXPECT_FLOAT_EQ(send->getLevel(), 0.5f);
    // The same half gain is read twice, through the slot and through its volume value, so the two
    // views cannot drift apart unnoticed.
    EXPECT_FLOAT_EQ(static_cast<QEBVolumeValue&>(send->getVolumeValue()).getGain(), 0.5f);
    EXPECT_FALSE(send->isPreFader());
    // Without a channel there is no default bus: no destination.
    EXPECT_EQ(send->getTargetBus(), nullptr);
    EXPECT_FALSE(send->isConnected());
    EXPECT_FALSE(send->getOnValue().isEnabled());
    EXPECT_FALSE(send->getVolumeValue().isEnabled());
    EXPECT_FALSE(send->getPrePostValue().isEnabled());
    EXPECT_FALSE(send->getPanValue().isEnabled());
    // Switching on without a destination falls back to off.
    send->getOnValue().setValue(1);
    EXPECT_EQ(send->getOnValue().getValue(), 0);
    EXPECT_FALSE(send->isActive());

    // A destination enables them all.
    QebOpBus* bus = makeBus();
    // The destination is given as an id, not a pointer; the slot gets the bus back through
    // sendResolveBus, which works because makeBus has already listed it.
    send->setTargetBus(bus->getBusId());
    EXPECT_EQ(send->getTargetBus(), bus);
    EXPECT_TRUE(send->isConnected());
    EXPECT_TRUE(send->getOnValue().isEnabled());
    EXPECT_TRUE(send->getVolumeValue().isEnabled());
    EXPECT_TRUE(send->getPrePostValue().isEnabled());
    EXPECT_TRUE(send->getPanValue().isEnabled());
    send->switchOn(true);
    EXPECT_TRUE(send->isOn());
    EXPECT_TRUE(send->isActive());
}

TEST_F(ASendSlotTest, NoBusSwitchesOffOrTakesTheDefaultByUserBus)
{
    QebOpBus* bus = makeBus();
    // A channel output: "no bus" leaves it without destination, switched off.
    {
        // Built without a channel, so there is no default bus to fall back on when the destination
        // is taken away.
        const CmRef<ASendSlot> output(new ASendSlot(nullptr, 0, false));
        output->setTargetBus(bus->getBusId());
        output->switchOn(true);
        ASSERT_TRUE(output->isOn());
        output->getOutputBusValue().setValue(0);
        EXPECT_EQ(output->getTargetBus(), nullptr);
        EXPECT_FALSE(output->isOn());
        EXPECT_FALSE(output->isConnected());
    }
    // A send of a channel: "no bus" makes the bus value take its default,
    // here the first effect-return bus of the collection... which the test
    // resolver cannot offer, so the default is no bus and the send goes off.
    {
        ASendSlot* send = sendAt(0);
        send->setTargetBus(bus->getBusId());
        send->switchOn(true);
        ASSERT_TRUE(send->isOn());
        send->getOutputBusValue().setValue(0);
        EXPECT_EQ(send->getOutputBusValue().getBusId(), 0);
        EXPECT_FALSE(send->isOn());
        // The shown switch is not enough: the send with the same index in the unit's splitter has
        // to go off too, or the engine would keep feeding it.
        EXPECT_FALSE(unit->getPostSplitter()->isSendOn(0));
    }
}

TEST_F(ASendSlotTest, RefusedAndFeedbackDestinationsResetAndAreReported)
{
    QebOpBus* driver = makeBus(new QebOpDroskOutputBus(u"out"));
    QebOpBus* plain = makeBus();
    ASendSlot* send = sendAt(1);

    // A driver bus is never a send's destination; without a channel to name,
    // nothing is said.
    send->setTargetBus(driver->getBusId());
    EXPECT_EQ(send->getTargetBus(), nullptr);
    EXPECT_TRUE(gSendAlerts.empty());

    // The bus value refused a loop (10000): with the channel, the user hears
    // of it once.
    send->getOutputBusValue().setBusId(QEBBusValue::kLoopRefused, false);
    channel->getSends()->updateSendDestinations(channel);
    EXPECT_EQ(send->getTargetBus(), nullptr);
    // A fatal check, because the next line reads the first entry, which does not exist if no alert
    // came.
    ASSERT_EQ(gSendAlerts.size(), 1u);
    EXPECT_EQ(gSendAlerts[0], u"A feedback connection has been reset for channel \"Audio 1\".");

    // A good bus stays, silently.
    send->setTargetBus(plain->getBusId());
    channel->getSends()->updateSendDestinations(channel);
    EXPECT_EQ(send->getTargetBus(), plain);
    // Still 1: the update for the good bus added no alert, and the earlier reset was not reported
    // again.
    EXPECT_EQ(gSendAlerts.size(), 1u);
}

TEST_F(ASendSlotTest, BypassRemembersTheOnStateAndOnlyGreysASendThatIsOff)
{
    QebOpBus* bus = makeBus();
    ASendSlot* on = sendAt(0);
    ASendSlot* off = sendAt(1);
    on->setTargetBus(bus->getBusId());
    off->setTargetBus(bus->getBusId());
    on->switchOn(true);

    // Bypass moves the on state into oldOn and switches the send off. Traced for this send, on and
    // oldOn go from 1 and 0 to 0 and 1, and back to 1 and 0 when the bypass ends.
    on->setBypass(true);
    EXPECT_FALSE(on->isOn());
    EXPECT_TRUE(on->getOldOn());
    EXPECT_TRUE(on->isBypassed());
    EXPECT_TRUE(on->isSendActive());
    EXPECT_FALSE(unit->getPostSplitter()->isSendOn(0));
    // A send that was off has nothing to remember: oldOn stays false, and isBypassed alone tells
    // that the bypass is set. That is why ending it below does not switch the send on.
    off->setBypass(true);
    EXPECT_FALSE(off->isOn());
    EXPECT_FALSE(off->getOldOn());
    EXPECT_TRUE(off->isBypassed());
    EXPECT_FALSE(off->isSendActive());

    on->setBypass(false);
    off->setBypass(false);
    EXPECT_TRUE(on->isOn());
    EXPECT_FALSE(on->getOldOn());
    EXPECT_TRUE(unit->getPostSplitter()->isSendOn(0));
    EXPECT_FALSE(off->isOn());
    EXPECT_FALSE(off->isBypassed());
}

TEST_F(ASendSlotTest, AttributesWriteOnlyWhatIsSetAndRestoreOverAReset)
{
    QebOpBus* bus = makeBus();
    ASendSlot* send = sendAt(0);
    send->setTargetBus(bus->getBusId());
    {
        // Switches at their resting state are left out of the stored form, so a reader has to take
        // a missing On, Pre or OldOn as off. Volume and output are written even here.
        FAttributes quiet;
        ASSERT_TRUE(send->storeAttributes(quiet));
        EXPECT_FALSE(quiet.hasAttribute("On"));
        EXPECT_FALSE(quiet.hasAttribute("Pre"));
        EXPECT_FALSE(quiet.hasAttribute("OldOn"));
        EXPECT_TRUE(quiet.hasAttribute("Volume"));
        EXPECT_TRUE(quiet.hasAttribute("Output"));
    }
    send->switchOn(true);
    send->setPrePost(1);
    // A level of 0.25 differs from the 0.5 of a new send, so the check on the other slot cannot
    // pass on its starting value.
    send->setLevel(0.25f);
    send->getPanValue().setFloat(0.75f);
    FAttributes full;
    ASSERT_TRUE(send->storeAttributes(full));
    EXPECT_EQ(full.getInt64Value("On"), 1);
    EXPECT_EQ(full.getInt64Value("Pre"), 1);

    ASendSlot* other = sendAt(1);
    ASSERT_TRUE(other->restoreAttributes(full));
    EXPECT_TRUE(other->isOn());
    EXPECT_TRUE(other->isPreFader());
    EXPECT_NEAR(other->getLevel(), 0.25f, 1e-4);
    EXPECT_FLOAT_EQ(other->getPanValue().getFloat(), 0.75f);
    EXPECT_EQ(other->getTargetBus(), bus);

    // Restoring the quiet form leaves a send off and after the fader.
    FAttributes quiet;
    send->switchOn(false);
    send->setPrePost(0);
    send->storeAttributes(quiet);
    // The other slot is on and before the fader from the previous restore. The quiet form has
    // neither attribute, so this passes only if restoring resets first instead of leaving missing
    // values as they were.
    ASSERT_TRUE(other->restoreAttributes(quiet));
    EXPECT_FALSE(other->isOn());
    EXPECT_FALSE(other->isPreFader());
}

namespace
{

// Builds a stored send by hand: version and block size, then the content words. declaredExtra
// changes the size that is announced but adds no bytes, which lets a caller make the two disagree.
std::vector<uint8> sendBinary(int32 version, int32 on, float volume, int32 pre, int32 bus, bool oldOn,
                              int32 declaredExtra = 0)
{
    FMemoryStream stream;
    stream.writeInt32(version);
    // Counts only what follows the two header words: 5 words or 20 bytes for version 1, and 24
    // bytes from version 2 on, where oldOn is added.
    const int32 size = 5 * 4 + (version >= 2 ? 4 : 0);
    stream.writeInt32(size + declaredExtra);
    stream.writeInt32(on);
    stream.writeFloat(volume);
    stream.writeInt32(pre);
    stream.writeInt32(bus);
    stream.writeFloat(0.5f);
    if (version >= 2) stream.writeInt32(oldOn ? 1 : 0);
    const auto* bytes = static_cast<const uint8*>(stream.getData());
    // Copies the bytes out, since the stream and its buffer end with this function.
    return {bytes, bytes + stream.getSize()};
}

// Reads one send from the bytes and, on request, reports where the stream stopped, whether or not
// the read succeeded. An empty vector gives an empty stream.
bool sendRead(ASendSlot& send, std::vector<uint8> bytes, int64* end = nullptr)
{
    FMemoryStream stream(bytes.data(), static_cast<int32>(bytes.size()));
    FSimpleArchive archive(&stream, false);
    const bool read = send.readBinary(archive);
    if (end) *end = stream.tell();
    return read;
}

} // namespace

TEST_F(ASendSlotTest, BinaryFormsByVersion)
{
    QebOpBus* bus = makeBus();
    ASendSlot* send = sendAt(0);
    // The stored volume is in the units of the volume value, not a gain: kUnity reads back as
    // level 1.0.
    const float unity = static_cast<float>(QEBVolumeValue::kUnity);

    // Version 2 carries oldOn: a bypassed send comes back bypassed.
    int64 end = 0;
    ASSERT_TRUE(sendRead(*send, sendBinary(2, 0, unity, 1, bus->getBusId(), true), &end));
    // The header takes 8 bytes and the version 2 content 24, so the read must end at 32, exactly
    // behind the block.
    EXPECT_EQ(end, 8 + 24);
    EXPECT_TRUE(send->getOldOn());
    EXPECT_FALSE(send->getOnValue().isEnabled());
    EXPECT_TRUE(send->isPreFader());
    EXPECT_EQ(send->getTargetBus(), bus);
    EXPECT_NEAR(send->getLevel(), 1.0f, 1e-4);

    // Version 1 has no oldOn word: the block is 4 bytes shorter.
    ASSERT_TRUE(sendRead(*send, sendBinary(1, 1, unity, 0, bus->getBusId(), false), &end));
    EXPECT_EQ(end, 8 + 20);
    EXPECT_FALSE(send->getOldOn());
    EXPECT_TRUE(send->isOn());
    EXPECT_FALSE(send->isPreFader());

    // Unknown later content inside the block is stepped over.
    std::vector<uint8> longer = sendBinary(2, 1, unity, 0, bus->getBusId(), false, 8);
    longer.resize(longer.size() + 8, 0xEE);
    ASSERT_TRUE(sendRead(*send, longer, &end));
    EXPECT_EQ(end, static_cast<int64>(longer.size()));

    // With 24 content bytes present, the second entry announces 88 and the third only 16. The last
    // has no header at all. Each must make the read return false.
    const struct
    {
        const char* what;
        std::vector<uint8> bytes;
    } failing[] = {
        {"a version above 1000", sendBinary(1001, 1, unity, 0, bus->getBusId(), false)},
        {"a block longer than the stream", sendBinary(2, 1, unity, 0, bus->getBusId(), false, 64)},
        {"a block shorter than its content", sendBinary(2, 1, unity, 0, bus->getBusId(), false, -8)},
        {"nothing", {}},
    };
    for (const auto& item : failing)
        EXPECT_FALSE(sendRead(*send, item.bytes)) << item.what;

    // Our own writer round-trips.
    send->setTargetBus(bus->getBusId());
    send->switchOn(true);
    // Bypassing a send that is on gives the state worth saving: on is 0 and oldOn is 1, so the
    // second slot can only get its oldOn from the written bytes.
    send->setBypass(true);
    FMemoryStream written;
    FSimpleArchive out(&written, true);
    ASSERT_TRUE(send->writeBinary(out));
    const auto* data = static_cast<const uint8*>(written.getData());
    ASendSlot* other = sendAt(1);
    ASSERT_TRUE(sendRead(*other, {data, data + written.getSize()}));
    EXPECT_TRUE(other->getOldOn());
    EXPECT_EQ(other->getTargetBus(), bus);
}

TEST_F(ASendSlotTest, PlayedAutomationMovesTheEngineNotTheShownSwitch)
{
    QebOpBus* bus = makeBus();
    ASendSlot* send = sendAt(0);
    send->setTargetBus(bus->getBusId());
    SendCurves curves;
    curves.curves = {SendCurve(ASendSlot::kOnTag, 1.0), SendCurve(ASendSlot::kVolumeTag, 0.5)};
    // The slot is given the address of a local object, while the channel lives on until TearDown.
    // The link therefore has to be cleared before the test returns.
    send->setAutomationLink(&curves);
    QebOpChannelSplitter* post = unit->getPostSplitter();
    // Tells the slot which engine send its automation moves: index 0 of the splitter behind the
    // fader.
    send->setEngineSend(post, 0);
    SendListener listener;
    send->addDependent(&listener);

    send->processLevelAutomation(0.0, 0.01);
    // The engine's switch and level follow the curves; the shown values not yet.
    EXPECT_TRUE(post->isSendOn(0));
    const float played = post->getSendGain(0);
    // The curve's 0.5 is a share of the fader's travel, not a gain. It is scaled to kMaxPosition
    // first and then put through the volume law, so the expected gain comes from the same law.
    EXPECT_NEAR(played, QebVolumeLaw::positionToGain(QebVolumeLaw::kMaxPosition * 0.5), 1e-6);
    EXPECT_FALSE(send->isOn());
    EXPECT_FLOAT_EQ(send->getLevel(), 0.5f);

    // The idle pass shows the played level, records nothing and sends no
    // level change back to the unit; the switch stays the user's.
    UController::instance().idle();
    EXPECT_NEAR(send->getLevel(), played, 1e-4);
    EXPECT_FALSE(send->isOn());
    EXPECT_EQ(curves.writes, 0);
    EXPECT_TRUE(curves.recorded.empty());
    for (int32 code : listener.messages)
        EXPECT_NE(code, ASlot::kLevelChanged);
    // Nothing new played: nothing to show.
    EXPECT_FALSE(send->showPlayedLevel());

    // Switched off by its curve, the engine's send goes off too.
    curves.curves[0].value = 0.0;
    send->processLevelAutomation(0.01, 0.02);
    EXPECT_FALSE(post->isSendOn(0));
    // The listener and the curves are locals, so both are detached while they still exist.
    send->removeDependent(&listener);
    send->setAutomationLink(nullptr);
}

TEST_F(ASendSlotTest, UserEditsOfSwitchAndLevelAreRecordedAsAutomation)
{
    QebOpBus* bus = makeBus();
    ASendSlot* send = sendAt(0);
    send->setTargetBus(bus->getBusId());
    SendCurves curves;
    send->setAutomationLink(&curves);
    EXPECT_TRUE(send->isAutomatable(ASendSlot::kOnTag));
    EXPECT_TRUE(send->isAutomatable(ASendSlot::kVolumeTag));
    EXPECT_FALSE(send->isAutomatable(ASendSlot::kPrePostTag));
    EXPECT_FALSE(send->isAutomatable(ASendSlot::kOutputBusTag));
    // Lookup by tag and by path must give the slot's own value object, not a copy, hence the
    // comparison of addresses.
    EXPECT_EQ(send->getParameterByTag(ASendSlot::kVolumeTag), &send->getVolumeValue());
    EXPECT_EQ(send->findValueByPath("outputBus"), &send->getOutputBusValue());
    EXPECT_EQ(send->findValueByPath("hasDevice"), &send->getHasDeviceValue());

    send->switchOn(true);
    send->setLevel(0.25f);
    // Pre/post is no automation.
    send->setPrePost(1);
    // Compares the full list, so it also fails on a doubled entry, a wrong order or a tag for
    // pre/post.
    EXPECT_EQ(curves.recorded, (std::vector<int32>{ASendSlot::kOnTag, ASendSlot::kVolumeTag}));

    // A refused switch-on (no destination) records nothing.
    curves.recorded.clear();
    ASendSlot* unrouted = sendAt(1);
    unrouted->setAutomationLink(&curves);
    // The switch falls back to off for lack of a bus. Recording the attempt would leave an on
    // event for a send that never went on.
    unrouted->switchOn(true);
    EXPECT_TRUE(curves.recorded.empty());
    unrouted->setAutomationLink(nullptr);
    send->setAutomationLink(nullptr);

    // Without automation a send is not automatable.
    send->setAutomationAllowed(false);
    EXPECT_FALSE(send->isAutomatable(ASendSlot::kVolumeTag));
}

TEST_F(ASendSlotTest, ASendOfAChannelStartsAtItsEffectReturnBusAndFallsBackToIt)
{
    // The collection offers two effect-return buses: send 2 defaults to the
    // second, and a gone destination falls back to it.
    QebOpBus* first = makeBus(new QebOpBus(u"FX 1", QebOpBus::kEffectReturn));
    QebOpBus* second = makeBus(new QebOpBus(u"FX 2", QebOpBus::kEffectReturn));
    // Not added to the collection: the resolver can still find it as a chosen destination, but it
    // is never a default.
    QebOpBus* other = makeBus();
    const CmRef<QebMixerBusList> collection(new QebMixerBusList);
    collection->add(first);
    collection->add(second);
    gSendCollection = collection.get();
    // From here on default buses come from the collection, while ids are still resolved from
    // gSendBuses. The effect returns have to be in both.
    QEBBusValue::setCollectionSource(&sendCollection);
    {
        const CmRef<ASlotFolder> folder(new ASlotFolder("Sends"));
        folder->addSlot(new ASendSlot(channel, 0));
        // The second argument is the index of the send, and it picks the effect return in the same
        // place: 0 gives FX 1 and 1 gives FX 2.
        auto* send = new ASendSlot(channel, 1);
        folder->addSlot(send);
        EXPECT_EQ(static_cast<ASendSlot*>(folder->slotAt(0))->getTargetBus(), first);
        EXPECT_EQ(send->getTargetBus(), second);
        EXPECT_FALSE(send->isOn());
        EXPECT_FLOAT_EQ(send->getLevel(), 0.5f);
        EXPECT_FALSE(send->isPreFader());

        send->setTargetBus(other->getBusId());
        EXPECT_EQ(send->getTargetBus(), other);
        // "No bus" takes the default again.
        send->getOutputBusValue().setValue(0);
        EXPECT_EQ(send->getTargetBus(), second);
    }
    // The source is removed after the folder's block has ended and before the local collection
    // goes, so no later test can reach a list that is gone.
    QEBBusValue::setCollectionSource(nullptr);
    gSendCollection = nullptr;
}

TEST(ASendSlotMixer, TheEditSwitchFollowsTheFirstInsertOfTheChannelItFeeds)
{
    // This test does without the fixture and sets up its own engine state. The optional allows
    // that state to be ended by hand, after the device has been released.
    std::optional<QebTestEngineState> engine;
    engine.emplace();
    auto* device = new QEBMixerDevice;
    QEBMixerDevice::setInstance(device);
    {
        QEBChannel* group = device->createChannel(nullptr, PMixerChannel::kSubmixer);
        QEBChannel* audio = device->createChannel(nullptr, PMixerChannel::kDisk);
        ASSERT_NE(group, nullptr);
        ASSERT_NE(audio, nullptr);
        // The group's own bus on its input side.
        auto* groupBus = new QebOpBus(u"Group 1", QebOpBus::kGroup);
        ASpeakerArrangement in(ASpeakerArrangement::kStereo);
        ASpeakerArrangement out(ASpeakerArrangement::kStereo);
        groupBus->setArrangement(in, out);
        group->attachInputBus(groupBus);
        // Drops the test's own reference once the bus is attached; from here on the bus is reached
        // through the group's getInputBus.
        groupBus->releaseRef();
        ASSERT_NE(group->getInputBus(), nullptr);
        ASSERT_NE(group->getInserts(), nullptr);
        auto* send = static_cast<ASendSlot*>(audio->getSends()->slotAt(0));
        send->setTargetBus(group->getInputBus()->getBusId());
        ASSERT_EQ(send->getTargetBus(), group->getInputBus());
        // The edit value is a proxy that forwards to another value. Its target follows the
        // destination: the edit value of the group's first insert while the send feeds the group,
        // and null without a destination.
        auto& edit = static_cast<UValueProxy&>(send->getEditValue());
        EXPECT_EQ(edit.getTarget(),
                  &static_cast<APluginSlot*>(group->getInserts()->slotAt(0))->getEditValue());
        send->setTargetBus(0);
        EXPECT_EQ(edit.getTarget(), nullptr);
        // The channels are removed while the device is still the current instance; then the
        // instance is cleared, the device released and the engine state ended.
        device->removeMixerChannel(audio);
        device->removeMixerChannel(group);
    }
    QEBMixerDevice::setInstance(nullptr);
    device->releaseRef();
    engine.reset();
}
