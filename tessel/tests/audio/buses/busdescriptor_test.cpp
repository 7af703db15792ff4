// Bus descriptors: pins per speaker bit, their ports, children, and the
// two interface identifiers through which plug-ins and the host classes see
// them.

#include "audio/buses/busdescriptor.h"

#include "audio/streams/aspeakerarrangement.h"
#include "base/notify/fhostclasses.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

using Veltraxon::Qeb::BusDescriptor;
using Veltraxon::Qeb::IBusDescriptor;
using Veltraxon::Qeb::IBusDescriptor2;

namespace
{

// A port stand-in that counts its references.
class CbdPort : public CmObject
{
};

// Lists the pins in index order, so one comparison with a vector checks the count, the order and
// the speaker of each pin.
std::vector<uint64> cbdSpeakersOf(BusDescriptor& descriptor)
{
    std::vector<uint64> speakers;
    for (int32 i = 0; i < descriptor.getPinCount(); ++i)
        speakers.push_back(descriptor.getPinSpeaker(i));
    return speakers;
}

} // namespace

TEST(BusDescriptor, OnePinPerSpeakerBitInAscendingOrder)
{
    const struct
    {
        uint64 set;
        std::vector<uint64> pins;
    } cases[] = {
        {0, {}},
        {524288, {524288}},
        {(1ull << 63) | 2 | 1, {1, 2, 9223372036854775808ull}},
    };
    // One descriptor goes through the cases in turn, so pins left over from the arrangement before
    // would show. The last set has bits 0, 1 and 63 and must give three pins: 1, 2 and 2 to the
    // power of 63.
    BusDescriptor descriptor;
    for (const auto& item : cases)
    {
        // A child is added afresh for each case; without it the child count below would be zero
        // whatever setArrangement did.
        descriptor.addChild(new BusDescriptor);
        EXPECT_EQ(descriptor.setArrangement(item.set), Veltraxon::kResultOk);
        EXPECT_EQ(cbdSpeakersOf(descriptor), item.pins) << item.set;
        // The children go with the old arrangement.
        EXPECT_EQ(descriptor.getChildCount(), 0);
    }
}

TEST(BusDescriptor, OutOfRangeIndexesChangeNothing)
{
    auto* port = new CbdPort;
    BusDescriptor descriptor;
    descriptor.setArrangement(3);
    descriptor.addChildObject(new CbdPort);
    // Arrangement 3 has bits 0 and 1, so the valid pins are 0 and 1, and -1 and 2 are the nearest
    // indexes outside on either side.
    for (int32 index : {-1, 2})
    {
        EXPECT_EQ(descriptor.getPinSpeaker(index), 0u);
        EXPECT_EQ(descriptor.getPinPort(index), nullptr);
        EXPECT_EQ(descriptor.connectPin(index, port), Veltraxon::kInvalidArgument);
        EXPECT_EQ(descriptor.getChild(index), nullptr);
    }
    // A child that is no descriptor is none.
    EXPECT_EQ(descriptor.getChildCount(), 1);
    EXPECT_EQ(descriptor.getChild(0), nullptr);
    // The count is still the test's own reference, so the refused connectPin calls took none.
    EXPECT_EQ(port->getRefCount(), 1);
    port->releaseRef();
}

TEST(BusDescriptor, PinsHoldTheirPortsOnce)
{
    auto* first = new CbdPort;
    auto* second = new CbdPort;
    {
        // The descriptor lives in a scope of its own, so that the counts after it show what its
        // destructor gave back.
        BusDescriptor descriptor;
        descriptor.setArrangement(3);
        EXPECT_EQ(descriptor.connectPin(1, first), Veltraxon::kResultOk);
        EXPECT_EQ(first->getRefCount(), 2);
        // The pin hands out the interface pointer, so the port is cast to the same base before the
        // addresses are compared.
        EXPECT_EQ(descriptor.getPinPort(1), static_cast<Veltraxon::FUnknown*>(first));
        EXPECT_EQ(descriptor.connectPin(1, nullptr), Veltraxon::kResultOk);
        EXPECT_EQ(first->getRefCount(), 1);
        EXPECT_EQ(descriptor.getPinPort(1), nullptr);
        descriptor.connectPin(0, second);
        // A copy holds the port too.
        auto* copy = static_cast<BusDescriptor*>(descriptor.clone());
        // Three references: the test's, the one of pin 0, and the one of the copy's pin 0.
        // Releasing the copy and leaving the scope give back two.
        EXPECT_EQ(second->getRefCount(), 3);
        copy->release();
    }
    EXPECT_EQ(second->getRefCount(), 1);
    first->releaseRef();
    second->releaseRef();
}

TEST(BusDescriptor, ArrangementsAndSpeakersOfTheEngine)
{
    BusDescriptor descriptor;
    const ASpeakerArrangement mono(ASpeakerArrangement::kMono);
    descriptor.setArrangementFrom(&mono);
    EXPECT_EQ(cbdSpeakersOf(descriptor), (std::vector<uint64>{BusDescriptor::kMonoSpeaker}));
    const ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    descriptor.setArrangementFrom(&stereo);
    EXPECT_EQ(descriptor.getPinCount(), 2);

    auto* port = new CbdPort;
    // Speaker 2 is the second bit of the stereo set and so lands on pin 1. Speaker 3 is not in the
    // set, and connectSpeaker reports false for it.
    const ASpeakerProperty right(2);
    EXPECT_TRUE(descriptor.connectSpeaker(&right, port));
    EXPECT_EQ(descriptor.getPinPort(0), nullptr);
    EXPECT_EQ(descriptor.getPinPort(1), static_cast<Veltraxon::FUnknown*>(port));
    const ASpeakerProperty centre(3);
    EXPECT_FALSE(descriptor.connectSpeaker(&centre, port));

    // The descriptor is still connected here; its pin keeps the port alive until the descriptor
    // goes at the end of the test.
    port->releaseRef();
}

TEST(BusDescriptor, InterfaceIdentifiersAndHostClasses)
{
    // Two digits for each of 16 bytes and the terminator. Each snprintf may write three
    // characters, and the next one overwrites its terminator.
    char digits[33] = {};
    auto* bytes = reinterpret_cast<const uint8*>(IBusDescriptor::iid.toTUID());
    for (int i = 0; i < 16; ++i)
        std::snprintf(digits + 2 * i, 3, "%02X", bytes[i]);
    EXPECT_STREQ(digits, "156C067F110F4CE29DE35952667FBB8B");
    bytes = reinterpret_cast<const uint8*>(IBusDescriptor2::iid.toTUID());
    for (int i = 0; i < 16; ++i)
        std::snprintf(digits + 2 * i, 3, "%02X", bytes[i]);
    EXPECT_STREQ(digits, "E934BAB8BE4E457C9C0F1910BF641ADC");

    FHostClasses::runRegistrars();
    // Whichever of the two identifiers the instance is made from, it must answer to both.
    for (const Veltraxon::FUID* iid : {&IBusDescriptor::iid, &IBusDescriptor2::iid})
    {
        Veltraxon::FUnknown* made = FHostClasses::getInstance(iid->toTUID());
        ASSERT_NE(made, nullptr);
        IBusDescriptor* face = nullptr;
        ASSERT_EQ(made->queryInterface(IBusDescriptor::iid, reinterpret_cast<void**>(&face)),
                  Veltraxon::kResultOk);
        IBusDescriptor2* face2 = nullptr;
        ASSERT_EQ(made->queryInterface(IBusDescriptor2::iid, reinterpret_cast<void**>(&face2)),
                  Veltraxon::kResultOk);
        // Both queries must lead to the same base object, so a caller may use the newer interface
        // wherever the older one is expected.
        EXPECT_EQ(static_cast<IBusDescriptor*>(face2), face);
        EXPECT_EQ(face->getPinCount(), 0);
        // Creation and the two queries each gave a reference, so there are three to release.
        face2->release();
        face->release();
        made->release();
    }
}
