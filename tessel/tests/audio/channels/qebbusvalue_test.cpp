// Routing values: defaults by role, the refused feedback loop, the menus
// with their sections, chunks and child buses, and the derived values.

#include "audio/channels/qebbusvalue.h"

#include "audio/buses/qebopbus.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebmixerbuslist.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocessunit.h"
#include "audio/streams/aspeakerarrangement.h"
#include "gui/menus/umenu.h"
#include "base/notify/fdependencies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Checks how a routing value picks, refuses, names and lists buses. The value reaches its buses
// through two plain functions that the fixture installs, and this global is how they find the
// current test's list. A typical test adds buses, gives a value its role, then reads the value's
// number, text or freshly built menu. Change notices are deferred, so tests that depend on them
// flush them first. The fixture owns the buses and channels and takes the hooks out again at the
// end.
QebMixerBusList* gRouteBuses = nullptr;
QebMixerBusList* crouteBuses()
{
    return gRouteBuses;
}
QebOpBus* crouteResolve(int32 id)
{
    // With no fixture alive the lookup answers null instead of reaching through a dead list.
    return gRouteBuses ? gRouteBuses->findBus(id) : nullptr;
}

// A unit whose inputs a test sets.
class CrouteUnit : public QebProcessUnit
{
public:
    int32 inputUnitCount() const override { return static_cast<int32>(inputs.size()); }
    QebProcessUnit* inputUnitAt(int32 index) const override
    {
        // The inputs are borrowed pointers: whoever fills the vector must empty it before the
        // units in it are released.
        return index >= 0 && index < inputUnitCount() ? inputs[static_cast<size_t>(index)] : nullptr;
    }
    std::vector<QebProcessUnit*> inputs;
};

// The unit factory is a plain function that returns its unit only to the channel, so the test
// picks the unit up here. Each call overwrites the pointer, and the channel's side owns the unit.
CrouteUnit* gChannelUnit = nullptr;
QebProcessUnit* crouteMakeUnit(QEBChannel&, const QebChannelDescription&)
{
    gChannelUnit = new CrouteUnit;
    return gChannelUnit;
}

class CrouteCounter : public CmObject
{
public:
    void update(CmObject*, int32 code) override
    {
        // Other notification codes are ignored, so the count covers value changes alone.
        if (code == UValue::kChanged) ++changes;
    }
    int32 changes = 0;
};

std::u16string crouteText(const Veltraxon::String& value)
{
    // The empty case is answered first, because building a std::u16string from a null pointer is
    // undefined.
    return value.isEmpty() ? std::u16string() : std::u16string(value.text16());
}

std::u16string crouteTitleAt(const UMenu& menu, int32 index)
{
    UCommandMenuItem* item = menu.getItem(index);
    // The marker tells a missing item from one with an empty title, and lets a wrong index fail a
    // comparison instead of crashing.
    return item ? crouteText(item->getTitle()) : u"<none>";
}

class CrouteTest : public ::testing::Test
{
protected:
    CrouteTest()
    {
        gRouteBuses = &buses;
        QEBBusValue::setCollectionSource(&crouteBuses);
        QEBBusValue::setResolver(&crouteResolve);
        // The accessor returns a reference to a setting shared by all values, so it is set here
        // and again in the destructor, whatever a test did to it.
        QEBBusValue::autoConnectSends() = true;
    }
    ~CrouteTest() override
    {
        // The order matters: channels go while the list and the hooks still work, then the list is
        // emptied, and only then are the fixture's bus references dropped.
        channels.clear();
        buses.removeAll();
        for (QebOpBus* bus : made)
            bus->releaseRef();
        QEBBusValue::setCollectionSource(nullptr);
        QEBBusValue::setResolver(nullptr);
        QEBBusValue::autoConnectSends() = true;
        gRouteBuses = nullptr;
        // The fixture makes no root of its own, so there may be none to flush.
        if (QebProcessRoot* root = QebProcessRoot::instance()) root->flushPendingResumes();
    }

    QebOpBus* bus(const char16* name, int32 kind, int32 speakers = 2)
    {
        auto* created = new QebOpBus(name, kind);
        ASpeakerArrangement arrangement(speakers == 1 ? ASpeakerArrangement::kMono
                                                      : ASpeakerArrangement::kStereo);
        created->setArrangement(arrangement, arrangement);
        // The creation reference is kept until the destructor, so a returned bus stays valid even
        // after a test takes it out of the list. The order of calls sets the order of the menu
        // entries that the tests expect.
        made.push_back(created);
        buses.addBus(created);
        return created;
    }

    QEBChannel* channel(QEBChannel* made)
    {
        // Takes over the caller's creation reference; a test must not release the channel itself.
        channels.emplace_back(made, [](QEBChannel* c) { c->releaseRef(); });
        return made;
    }

    // Delivers the deferred change notices at once, standing in for the idle pass.
    static void idle() { FDependencies::instance()->flushDeferred(); }

    QebMixerBusList buses;
    std::vector<QebOpBus*> made;
    std::vector<std::unique_ptr<QEBChannel, void (*)(QEBChannel*)>> channels;
};

} // namespace

TEST_F(CrouteTest, ValuesThatAreNotRoutableShowAnEmptyMenu)
{
    // Buses are present on purpose: the menus must be empty because of the role, not for lack of
    // entries.
    bus(u"FX 1", QebOpBus::kEffectReturn);
    bus(u"Out", QebOpBus::kOutputChannel);
    for (int32 role : {10000, 14, 17})
    {
        QEBBusValue value;
        value.setRole(role, nullptr);
        value.buildMenu();
        EXPECT_EQ(value.getMenu()->getItemCount(), 0) << role;
        EXPECT_EQ(value.getValue(), 0) << role;
    }
}

TEST_F(CrouteTest, SendsStartAtTheirEffectBus)
{
    QebOpBus* fx1 = bus(u"FX 1", QebOpBus::kEffectReturn);
    QebOpBus* fx2 = bus(u"FX 2", QebOpBus::kEffectReturn);
    QEBChannel* audio = channel(new QEBAudioChannel(u"Audio 1", nullptr));
    QEBChannel* fx = channel(new QEBFxChannel(u"FX", nullptr));
    // Send n takes effect bus n. Send 2 has no third bus and stays at 0, as does any send with
    // auto-connect off and the send of an effect channel.
    const struct
    {
        bool autoConnect;
        QEBChannel* owner;
        int32 send;
        int32 expected;
    } cases[] = {
        {true, audio, 0, fx1->getBusId()},
        {true, audio, 1, fx2->getBusId()},
        {true, audio, 2, 0},
        {false, audio, 0, 0},
        {true, fx, 0, 0},
    };
    // Twice, so that a case never depends on the one before it.
    for (int round = 0; round < 2; ++round)
        for (const auto& item : cases)
        {
            QEBBusValue::autoConnectSends() = item.autoConnect;
            QEBBusValue send;
            // The index comes before the role, because the default is read straight after setRole
            // and depends on the index.
            send.setSendIndex(item.send);
            send.setRole(QEBBusValue::kSend, item.owner);
            EXPECT_EQ(send.getValue(), item.expected) << item.send << item.autoConnect;
        }
}

TEST_F(CrouteTest, ABusThatFeedsTheChannelIsRefused)
{
    // The factory is swapped only while this one channel is built and is put back before the
    // assertion, so a failure cannot leave it installed for later tests. Clearing the global first
    // makes the assertion prove that the factory ran.
    const QEBChannel::UnitFactory previous = QEBChannel::getUnitFactory();
    QEBChannel::setUnitFactory(&crouteMakeUnit);
    gChannelUnit = nullptr;
    QEBChannel* audio = channel(new QEBAudioChannel(u"Audio 1", nullptr));
    QEBChannel::setUnitFactory(previous);
    ASSERT_NE(gChannelUnit, nullptr);
    CrouteUnit* channelUnit = gChannelUnit;

    // The group's unit feeds the channel: routing the channel's output into
    // the group's bus would close the loop.
    auto* groupUnit = new CrouteUnit;
    QebOpBus* groupBus = bus(u"Group", QebOpBus::kGroup);
    groupBus->setParent(groupUnit);
    channelUnit->inputs.push_back(groupUnit);

    QEBBusValue output;
    output.setRole(QEBBusValue::kTrackOutput, audio);
    auto* counter = new CrouteCounter;
    output.addDependent(counter);
    output.setValue(groupBus->getBusId());
    // Without the flush the counter might be read before the deferred notice has reached it.
    idle();
    // The value holds the refusal marker instead of the group's identifier, while its text reads
    // like no bus at all.
    EXPECT_EQ(output.getValue(), QEBBusValue::kLoopRefused);
    EXPECT_GE(counter->changes, 1);
    Veltraxon::String shown;
    output.getText(shown);
    EXPECT_EQ(crouteText(shown), u"No Bus");
    // The looping entry is shown disabled.
    output.buildMenu();
    UCommandMenuItem* entry = output.getMenu()->findItem(groupBus->getBusId());
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->isEnabled());

    // The bus and the channel's unit outlive this test body, so their links to the group's unit
    // are cut before that unit is released.
    output.removeDependent(counter);
    counter->releaseRef();
    groupBus->setParent(nullptr);
    channelUnit->inputs.clear();
    groupUnit->releaseRef();
}

TEST_F(CrouteTest, FortyOutputsSplitIntoAChunkOfTheRest)
{
    std::vector<QebOpBus*> outputs;
    for (int i = 1; i <= 40; ++i)
    {
        // The letters start again after Z: output 27 is "Out A" like output 1. Entries are
        // therefore checked by bus identifier rather than by title.
        std::u16string name = u"Out " + std::u16string(1, static_cast<char16>(u'A' + (i - 1) % 26));
        outputs.push_back(bus(name.c_str(), QebOpBus::kOutputChannel));
    }
    QEBBusValue value;
    value.setRole(QEBBusValue::kTrackOutput, nullptr);
    value.buildMenu();
    const UMenu& menu = *value.getMenu();
    // "No Bus", a separator, 32 outputs and the sub-menu of the rest.
    ASSERT_EQ(menu.getItemCount(), 35);
    EXPECT_EQ(crouteTitleAt(menu, 0), u"No Bus");
    EXPECT_TRUE(menu.getItem(1)->isSeparator());
    EXPECT_EQ(menu.getItem(2)->getTag(), outputs[0]->getBusId());
    EXPECT_EQ(menu.getItem(33)->getTag(), outputs[31]->getBusId());
    UMenu* rest = menu.getItem(34)->getSubMenu();
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(crouteText(rest->getTitle()), u"Outputs from 33 to 40");
    EXPECT_EQ(rest->getItemCount(), 8);
}

TEST_F(CrouteTest, ASingleGroupCollapsesIntoOneEntry)
{
    QebOpBus* group = bus(u"Drums", QebOpBus::kGroup);
    QEBBusValue value;
    value.setRole(QEBBusValue::kTrackOutput, nullptr);
    value.buildMenu();
    const UMenu& menu = *value.getMenu();
    // "No Bus", a separator and the group. The section title is merged into the entry, which
    // carries the group's own identifier and so can be chosen without opening a sub-menu.
    ASSERT_EQ(menu.getItemCount(), 3);
    EXPECT_EQ(crouteTitleAt(menu, 2), u"Groups - Drums");
    EXPECT_EQ(menu.getItem(2)->getTag(), group->getBusId());
}

TEST_F(CrouteTest, ChildBusesInlineInAShortMenuElseInAnUntitledSubMenu)
{
    QebOpBus* main = bus(u"Main", QebOpBus::kOutputChannel);
    QebOpBus* left = main->createChildBus(u"L", ASpeakerArrangement(ASpeakerArrangement::kMono));
    main->createChildBus(u"R", ASpeakerArrangement(ASpeakerArrangement::kMono));
    {
        QEBBusValue value;
        value.setRole(QEBBusValue::kTrackOutput, nullptr);
        value.setValue(left->getBusId());
        value.buildMenu();
        const UMenu& menu = *value.getMenu();
        // "No Bus", a separator, the parent and its two children, which are set apart only by the
        // spaces before their names.
        ASSERT_EQ(menu.getItemCount(), 5);
        EXPECT_EQ(crouteTitleAt(menu, 2), u"Main");
        EXPECT_EQ(crouteTitleAt(menu, 3), u"     L");
        EXPECT_TRUE(menu.getItem(3)->isChecked());
        EXPECT_EQ(crouteTitleAt(menu, 4), u"     R");
        Veltraxon::String shown;
        value.getText(shown);
        // Outside the menu there is no parent entry above it, so the text names the child first
        // and then its parent.
        EXPECT_EQ(crouteText(shown), u"L - Main");
    }
    // Together with the main bus this makes 32 top-level outputs. The children then move into a
    // sub-menu right behind their parent, and their titles lose the indent.
    for (int i = 0; i < 31; ++i)
        bus(u"More", QebOpBus::kOutputChannel);
    QEBBusValue value;
    value.setRole(QEBBusValue::kTrackOutput, nullptr);
    value.buildMenu();
    const UMenu& menu = *value.getMenu();
    EXPECT_EQ(crouteTitleAt(menu, 2), u"Main");
    UMenu* children = menu.getItem(3)->getSubMenu();
    ASSERT_NE(children, nullptr);
    EXPECT_EQ(crouteText(children->getTitle()), u"");
    ASSERT_EQ(children->getItemCount(), 2);
    EXPECT_EQ(crouteTitleAt(*children, 0), u"L");
}

TEST_F(CrouteTest, DerivedValuesAndVanishedBuses)
{
    QebOpBus* fx = bus(u"FX 1", QebOpBus::kEffectReturn);
    QEBBusValue send;
    send.setRole(QEBBusValue::kSend, nullptr);
    EXPECT_EQ(send.getValue(), fx->getBusId());
    UValue* first = send.createDerivedValue("outputFxBus");
    ASSERT_NE(first, nullptr);
    // Asking again for the same name returns the same object, which the value keeps, so the test
    // does not release it.
    EXPECT_EQ(send.createDerivedValue("outputFxBus"), first);
    // The flat input list belongs to a track input; a send answers null for it, just as for an
    // unknown name.
    EXPECT_EQ(send.createDerivedValue("inputBusFlat"), nullptr);
    EXPECT_EQ(send.createDerivedValue("nonsense"), nullptr);
    EXPECT_EQ(first->getValue(), fx->getBusId());
    // A copy has derived values of its own.
    QEBBusValue copy(send);
    UValue* copied = copy.createDerivedValue("outputFxBus");
    EXPECT_NE(copied, first);

    // The bus leaves the list but stays alive through the fixture's reference. The value keeps the
    // stored identifier, while the text and the menu's check mark fall back to "No Bus" because
    // the lookup fails.
    buses.removeBus(fx);
    EXPECT_EQ(send.getValue(), fx->getBusId());
    Veltraxon::String shown;
    send.getText(shown);
    EXPECT_EQ(crouteText(shown), u"No Bus");
    send.buildMenu();
    EXPECT_TRUE(send.getMenu()->getItem(0)->isChecked());
}

TEST_F(CrouteTest, TheFlatProxyStepsThroughTheBuses)
{
    QEBChannel* audio = channel(new QEBAudioChannel(u"Audio 1", nullptr));
    QEBBusValue input;
    input.setRole(QEBBusValue::kTrackInput, audio);
    // The flat proxy counts in list positions, not bus identifiers: 0 is "No Bus" and 1 is the
    // first input. The caller releases it when done.
    auto* proxy = static_cast<QEBBusProxyValue*>(input.createDerivedValue("inputBusFlat"));
    ASSERT_NE(proxy, nullptr);
    // Only "No Bus": every set leaves it there.
    proxy->setValue(3);
    EXPECT_EQ(input.getValue(), 0);
    Veltraxon::String shown;
    proxy->toString(shown);
    EXPECT_EQ(crouteText(shown), u"No Bus");
    proxy->releaseRef();

    QebOpBus* in1 = bus(u"In 1", QebOpBus::kRecorder);
    QebOpBus* in2 = bus(u"In 2", QebOpBus::kRecorder);
    // A new proxy is made after the buses are added and sees three entries: "No Bus", In 1 and In
    // 2.
    proxy = static_cast<QEBBusProxyValue*>(input.createDerivedValue("inputBusFlat"));
    ASSERT_EQ(proxy->countEntries(), 3);
    proxy->setValue(2);
    EXPECT_EQ(input.getValue(), in2->getBusId());
    input.setValue(in1->getBusId());
    // Proxy to input took effect at once; the way back, from input to proxy, is checked after the
    // deferred notices have run.
    idle();
    EXPECT_EQ(proxy->getValue(), 1);
    proxy->releaseRef();
}

TEST_F(CrouteTest, BusIdentifiersSkipTheRefusedMarker)
{
    const int32 next = QebOpBus::getNextBusId();
    // The next identifier would be the refusal marker itself. A bus carrying it could not be told
    // from a refused loop, so the constructor must step over it.
    QebOpBus::setNextBusId(QEBBusValue::kLoopRefused);
    auto* skipped = new QebOpBus(u"x");
    EXPECT_EQ(skipped->getBusId(), QEBBusValue::kLoopRefused + 1);
    skipped->releaseRef();
    // The counter is shared by all buses. It goes back to its old place only if that lies beyond
    // the identifier just used, otherwise to the one after it, so that none is handed out twice.
    QebOpBus::setNextBusId(next > QEBBusValue::kLoopRefused + 1 ? next : QEBBusValue::kLoopRefused + 2);
}

TEST_F(CrouteTest, LegacyRoutingCodesCountBusesInPairs)
{
    QebOpBus* in1 = bus(u"In 1", QebOpBus::kRecorder);
    // The mono bus stands between the stereo ones to show that it takes no number: code 2 must
    // reach In 2.
    bus(u"Mono In", QebOpBus::kRecorder, 1);
    QebOpBus* in2 = bus(u"In 2", QebOpBus::kRecorder);
    QebOpBus* out1 = bus(u"Out 1", QebOpBus::kOutputChannel);
    QebOpBus* group1 = bus(u"Group 1", QebOpBus::kGroup);
    QebOpBus* out2 = bus(u"Out 2", QebOpBus::kOutputChannel);
    QebOpBus* group2 = bus(u"Group 2", QebOpBus::kGroup);
    QebOpBus* fx1 = bus(u"FX 1", QebOpBus::kEffectReturn);
    QebOpBus* fx2 = bus(u"FX 2", QebOpBus::kEffectReturn);
    const struct
    {
        int32 role;
        // The class sits above bit 24 and the number below it. Class 1 with number 2 gives pair 2
        // / 2 = 1, the second stereo output; class 2 with number 3 gives 3 / 2 = 1, the second
        // group. Input code 4 would be a third pair and finds nothing.
        int32 code;
        QebOpBus* expected;
    } cases[] = {
        // Inputs: each stereo recorder bus takes two numbers.
        {QEBBusValue::kTrackInput, 0, in1},
        {QEBBusValue::kTrackInput, 1, in1},
        {QEBBusValue::kTrackInput, 2, in2},
        {QEBBusValue::kTrackInput, 3, in2},
        {QEBBusValue::kTrackInput, 4, nullptr},
        // Outputs: class 1 the stereo outputs, class 2 the groups.
        {QEBBusValue::kTrackOutput, (1 << 24) | 2, out2},
        {QEBBusValue::kTrackOutput, (2 << 24) | 0, group1},
        {QEBBusValue::kTrackOutput, (2 << 24) | 3, group2},
        // Sends: class 16 counts the effect buses one by one.
        {QEBBusValue::kSend, (16 << 24) | 1, fx2},
        {QEBBusValue::kSend, (16 << 24) | 0, fx1},
        {QEBBusValue::kSend, (16 << 24) | 5, fx1},
        {QEBBusValue::kSend, (1 << 24) | 0, out1},
    };
    for (const auto& item : cases)
    {
        QEBBusValue value;
        value.setRole(item.role, nullptr);
        // Clears the default that setRole picked. Otherwise a send would already stand on FX 1,
        // and the rows that expect it would pass without any selection.
        value.setValue(0);
        value.selectByRoutingCode(item.code);
        // Nothing matching goes back to the role's default: a send's first
        // effect bus, no input bus without a mixer.
        EXPECT_EQ(value.getValue(), item.expected ? item.expected->getBusId() : 0)
            << item.role << " " << item.code;
    }
}
