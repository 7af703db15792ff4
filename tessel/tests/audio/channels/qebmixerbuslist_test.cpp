// The mixer's bus collection: kinds and masks, the driver buses' own lists,
// identifiers of child buses, the walk that ends at a foreign element, and
// the question before a used bus is deleted.

#include "audio/channels/qebmixerbuslist.h"

#include "audio/buses/qebopbus.h"
#include "audio/streams/aspeakerarrangement.h"
#include "gui/dialogs/ualert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Holds the list under test and, in `made`, the creation reference of every bus. A bus taken out
// of the list therefore stays valid, and tests may still ask it for its identifier.
class CbusTest : public ::testing::Test
{
protected:
    // Empties the list before the creation references go. The alert presenter is static and would
    // outlive the test, so it is taken out here even for tests that set none.
    ~CbusTest() override
    {
        list.removeAll();
        for (QebOpBus* bus : made)
            bus->releaseRef();
        UAlert::setPresenter(nullptr);
    }

    // Creates a bus and registers it at once, so the order of these calls is the registration
    // order that the walks follow.
    QebOpBus* bus(const char16* name, int32 kind)
    {
        auto* created = new QebOpBus(name, kind);
        made.push_back(created);
        list.addBus(created);
        return created;
    }

    QebMixerBusList list;
    std::vector<QebOpBus*> made;
};

// Usage as a test sets it.
class CbusUsageList : public QebMixerBusList
{
public:
    int32 getBusUsage(QebOpBus*) override { return usage; }
    int32 usage = 0;
};

// The presenter is a plain function without a context, so the question and the chosen answer pass
// through these two globals.
std::u16string gCbusAsked;
int32 gCbusAnswer = 0;
int32 cbusRecordQuestion(const UAlert::Request& request)
{
    gCbusAsked = request.text;
    // The table counts buttons from 0; the alert answers 1 for the first.
    return gCbusAnswer + 1;
}

} // namespace

// The masks select kinds: 1024 the driver inputs, 2048 the driver outputs, 16384 the groups.
// Combined masks add up, so 2048 | 16384 counts two outputs and one group.
TEST_F(CbusTest, MasksCountTheDriverListsAndWalkTheRest)
{
    QebOpBus* in = bus(u"In", QebOpBus::kDriverInput);
    QebOpBus* out1 = bus(u"Out 1", QebOpBus::kDriverOutput);
    QebOpBus* group = bus(u"Group", QebOpBus::kGroup);
    QebOpBus* out2 = bus(u"Out 2", QebOpBus::kDriverOutput);
    EXPECT_EQ(list.countBuses(1024), 1);
    EXPECT_EQ(list.countBuses(2048), 2);
    EXPECT_EQ(list.countBuses(2048 | 16384), 3);
    // Walked in registration order the matches are Out 1, Group, Out 2, which puts the group at
    // index 1. An index past the end answers 0.
    EXPECT_EQ(list.getBusId(2048 | 16384, 1), group->getBusId());
    EXPECT_EQ(list.getBusId(2048, 2), 0);
    EXPECT_EQ(list.getBus(1024, 0), in);
    EXPECT_EQ(list.getBus(2048, 2), nullptr);
    EXPECT_EQ(list.getBus(2048, -1), nullptr);
    EXPECT_EQ(list.findBusByName(2048, "Out 2"), out2);
    EXPECT_EQ(list.findBusByName(2048, "out 2"), nullptr);

    // The driver outputs move in their own list; other kinds do not move.
    EXPECT_TRUE(list.moveBus(out2, 0));
    // getBus() with a driver mask follows the movable driver list, whereas getBusId() walks the
    // registrations. After the move, index 0 is Out 2 for the one and still Out 1 for the other.
    EXPECT_EQ(list.getBus(2048, 0), out2);
    EXPECT_EQ(list.indexOfBus(out1), 1);
    EXPECT_TRUE(list.moveBus(out2, 0));
    EXPECT_FALSE(list.moveBus(group, 0));
    // The group was registered third and still has index 0, so the index is not its place among
    // all registrations.
    EXPECT_EQ(list.indexOfBus(group), 0);
    // The walk keeps registration order.
    EXPECT_EQ(list.getBusId(2048, 0), out1->getBusId());

    list.removeBus(out2);
    EXPECT_EQ(list.countBuses(2048), 1);
    EXPECT_EQ(list.findBus(out2->getBusId()), nullptr);
    list.removeBusById(in->getBusId());
    EXPECT_EQ(list.countBuses(1024), 0);
    list.addBus(nullptr);
    list.removeBus(nullptr);
    // Null was ignored both ways, and -1 has every bit set and matches any kind. Out 1 and Group
    // are what remains.
    EXPECT_EQ(list.countBuses(-1), 2);
}

// The child is never added to the list itself. Looking up its identifier succeeds because the
// search goes on into the children of registered buses.
TEST_F(CbusTest, ChildBusesAreFoundThroughTheirParent)
{
    QebOpBus* parent = bus(u"Main", QebOpBus::kOutputChannel);
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    parent->setArrangement(stereo, stereo);
    QebOpBus* child = parent->createChildBus(u"Left", ASpeakerArrangement(ASpeakerArrangement::kMono));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(list.findBus(child->getBusId()), child);
    EXPECT_EQ(list.findBus(parent->getBusId()), parent);
    EXPECT_EQ(list.findBus(0), nullptr);
    Veltraxon::String name("untouched");
    list.getBusName(child->getBusId(), name);
    EXPECT_EQ(name, u"Left");
    // An unknown identifier leaves the caller's string alone, so it still holds the name from the
    // call before.
    list.getBusName(123456, name);
    EXPECT_EQ(name, u"Left");
}

TEST_F(CbusTest, AForeignElementEndsEveryWalk)
{
    QebOpBus* before = bus(u"Before", QebOpBus::kGroup);
    auto* foreign = new CmObject;
    list.addBus(foreign);
    // The list keeps its own reference, so the element stays in place for the walks below.
    foreign->releaseRef();
    QebOpBus* after = bus(u"After", QebOpBus::kGroup);
    EXPECT_EQ(list.findBus(before->getBusId()), before);
    EXPECT_EQ(list.findBus(after->getBusId()), nullptr);
    EXPECT_EQ(list.countBuses(16384), 1);
    // The second group would be index 1, but the walk stops at the foreign element and answers 0,
    // as for an index past the end.
    EXPECT_EQ(list.getBusId(16384, 1), 0);
}

TEST_F(CbusTest, AskingBeforeAUsedBusIsDeleted)
{
    CbusUsageList usage;
    auto* parent = new QebOpBus(u"Main", QebOpBus::kOutputChannel);
    // Kept by hand because this bus must not go into the fixture's list; askDeleteBus() is given
    // the buses directly.
    made.push_back(parent);
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    parent->setArrangement(stereo, stereo);
    QebOpBus* child = parent->createChildBus(u"Left", ASpeakerArrangement(ASpeakerArrangement::kMono));
    UAlert::setPresenter(&cbusRecordQuestion);

    // Answer 0 is the button that deletes, 1 the one that keeps. Rows that delete despite answer 1
    // prove that nobody was asked: an unused bus, yes to all, and usage 4 on a child. Usage 4 on
    // the parent asks about settings instead of use.
    const struct
    {
        int32 usage;
        bool yesToAll;
        QebOpBus* bus;
        int32 answer;
        bool deleted;
        const char16* question;
    } cases[] = {
        {0, false, child, 1, true, u""},
        {1, true, child, 1, true, u""},
        {1, false, child, 1, false, u"Bus 'Left - Main' is used in your project! Delete anyway?"},
        {2, false, parent, 0, true, u"Bus 'Main' is used in your project! Delete anyway?"},
        {4, false, child, 1, true, u""},
        {4, false, parent, 1, false, u"Bus 'Main' has settings you might want to keep! Delete anyway?"},
    };
    for (const auto& item : cases)
    {
        // Cleared for each row, so a question left from the row before cannot pass for a new one.
        gCbusAsked.clear();
        gCbusAnswer = item.answer;
        usage.usage = item.usage;
        EXPECT_EQ(usage.askDeleteBus(item.bus, item.yesToAll), item.deleted) << item.usage;
        EXPECT_EQ(gCbusAsked, item.question) << item.usage;
    }
}
