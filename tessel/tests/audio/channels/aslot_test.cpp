// Slots and their folders, the plug-in operator and the mixer's bus list:
// the messages a channel's unit relies on, and the references they hold.

#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/channels/aslot.h"
#include "audio/channels/qebmixerbuslist.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/plugins/qebopeffect.h"
#include "model/devices/plugins/qebctrleffect.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Collects the messages a slot sends, and whether the slot still held its
// operator when it sent them.
class CstandSlotListener : public CmObject
{
public:
    CmObject* clone() const override { return nullptr; }
    void update(CmObject* sender, int32 code) override
    {
        // Both vectors grow by one entry per message, so entry i of one belongs to entry i of the
        // other.
        messages.push_back(code);
        // The cast is unchecked, so this listener may be attached to slots alone.
        auto* slot = static_cast<ASlot*>(sender);
        heldOperator.push_back(slot->getOperator() != nullptr);
    }
    std::vector<int32> messages;
    std::vector<bool> heldOperator;
};

// Ties the registration to a scope. It holds the slot by reference without keeping it alive, so it
// has to end before the slot's last reference goes.
struct CstandListening
{
    CstandListening(ASlot& slot) : slot(slot) { slot.addDependent(&listener); }
    ~CstandListening() { slot.removeDependent(&listener); }
    ASlot& slot;
    CstandSlotListener listener;
};

} // namespace

TEST(APluginSlot, PuttingInAndTakingOutTellsTheUnitWhileTheOperatorIsHeld)
{
    auto* slot = new APluginSlot;
    ASSERT_NE(slot->getPatcher(), nullptr);
    {
        // The inner block ends the listening before the slot is released below; otherwise the
        // destructor would call removeDependent on a slot that may be gone.
        CstandListening listening(*slot);
        auto* first = new QebOpEffect(u"first");
        auto* second = new QebOpEffect(u"second");
        slot->setPlugin(nullptr, first);
        EXPECT_EQ(slot->getOperator(), first);
        EXPECT_TRUE(slot->hasPlugin());
        // Replacing: the old one goes out (still held while told), the new one comes in.
        slot->setPlugin(nullptr, second);
        // Putting in the operator the slot already holds is no replacement and adds no message to
        // the list.
        slot->setPlugin(nullptr, second);
        // The slot let go of this operator when it was replaced, so this gives up the reference
        // from new.
        first->releaseRef();
        slot->latencyChanged();
        slot->setActive(false);
        slot->setActive(false);
        slot->setActive(true);
        slot->removePlugin();
        // The second call finds the slot empty and stays silent, just as the repeated
        // setActive(false) does.
        slot->removePlugin();
        second->releaseRef();
        EXPECT_FALSE(slot->hasPlugin());

        // In call order: first in gives 1006; second in gives 1007 and 1008 for the old one, then
        // 1006; latencyChanged gives 1010; the two real changes of the active state give 1009
        // each; taking out gives 1007 and 1008.
        const std::vector<int32> expected = {1006, 1007, 1008, 1006, 1010, 1009, 1009, 1007, 1008};
        EXPECT_EQ(listening.listener.messages, expected);
        // 1008 says the operator is gone already.
        const std::vector<bool> held = {true, true, false, true, true, true, true, true, false};
        EXPECT_EQ(listening.listener.heldOperator, held);
    }
    slot->releaseRef();
}

TEST(APluginSlot, ANewDeviceForTheHeldOperatorKeepsTheOperatorAlive)
{
    auto* slot = new APluginSlot;
    auto* device = new QebCtrlEffect;
    auto* op = new QebOpEffect(u"operator");
    slot->setPlugin(device, op);
    device->releaseRef();
    op->releaseRef();
    // Only the slot holds them now; a new device keeps the slot's operator.
    auto* other = new QebCtrlEffect;
    // The operator passed in has no reference but the slot's own. If the slot released what it
    // holds before taking the argument, the operator would be destroyed in the middle of the call.
    slot->setPlugin(other, slot->getOperator());
    other->releaseRef();
    ASSERT_EQ(slot->getOperator(), op);
    EXPECT_EQ(slot->getDevice(), other);
    // Exactly one reference shows that the call neither lost the operator nor left an extra
    // reference behind.
    EXPECT_EQ(slot->getOperator()->getRefCount(), 1);
    // The same for the device.
    slot->setPlugin(slot->getDevice(), nullptr);
    EXPECT_EQ(slot->getDevice(), other);
    EXPECT_EQ(slot->getDevice()->getRefCount(), 1);
    slot->releaseRef();
}

TEST(QebOpEffect, PreparesOncePerBlockAndRestartsOnReset)
{
    auto* effect = new QebOpEffect;
    effect->prepareBlock(0);
    effect->prepareBlock(0);
    effect->prepareBlock(64);
    // Positions 0, 0 and 64 make two preparations, because the repeated 0 is recognised as the
    // same block.
    EXPECT_EQ(effect->getPreparedCount(), 2);
    // After a reset the same block prepares again.
    effect->reset();
    EXPECT_EQ(effect->getRestartCount(), 1);
    effect->prepareBlock(64);
    EXPECT_EQ(effect->getPreparedCount(), 3);

    effect->setProcessFlags(QebOpEffect::kOfflineFlag);
    EXPECT_EQ(effect->getProcessFlags(), 2);
    effect->setProcessFlags(0);
    EXPECT_EQ(effect->getProcessFlags(), 0);
    EXPECT_EQ(effect->getLatencySamples(), 0);
    EXPECT_EQ(effect->getTailSamples(), 0);

    // The silence of the input reaches the output once processed.
    effect->setInputSilenceFlags(0x3);
    EXPECT_EQ(effect->getOutputSilenceFlags(), 0u);
    effect->process();
    EXPECT_EQ(effect->getOutputSilenceFlags(), 0x3u);
    effect->setInputSilenceFlags(0x1);
    effect->process();
    // The flags are taken over afresh by each process call and do not pile up: 0x3 followed by 0x1
    // gives 0x1.
    EXPECT_EQ(effect->getOutputSilenceFlags(), 0x1u);
    effect->releaseRef();
}

TEST(QebOpEffect, HoldsAtMostOneAuxiliaryBus)
{
    auto* effect = new QebOpEffect;
    auto* first = new QebOpBus(u"side chain", QebOpBus::kSideChain);
    auto* second = new QebOpBus(u"other side chain", QebOpBus::kSideChain);
    EXPECT_EQ(effect->auxBusCount(), 0);
    EXPECT_EQ(effect->auxBusAt(0), nullptr);
    effect->setAuxBus(first);
    // A second bus replaces the first, so index 0 is the one index that can answer with a bus.
    effect->setAuxBus(second);
    EXPECT_EQ(effect->auxBusCount(), 1);
    EXPECT_EQ(effect->auxBusAt(0), second);
    EXPECT_EQ(effect->auxBusAt(1), nullptr);
    // The effect keeps the bus alive on its own reference.
    second->releaseRef();
    EXPECT_EQ(static_cast<QebOpBus*>(effect->auxBusAt(0))->getBusKind(), QebOpBus::kSideChain);
    effect->setAuxBus(nullptr);
    EXPECT_EQ(effect->auxBusCount(), 0);
    // The test kept its own reference to the replaced bus, which is why it can still be released
    // here.
    first->releaseRef();
    effect->releaseRef();
}

TEST(QebMixerBusList, FindsBusesByKindBitsInOrder)
{
    auto* plain = new QebOpBus(u"plain");
    auto* group = new QebOpBus(u"group", QebOpBus::kGroup);
    auto* fx = new QebOpBus(u"fx", QebOpBus::kEffectReturn);
    auto* out1 = new QebOpDroskOutputBus(u"Stereo Out");
    auto* out2 = new QebOpDroskOutputBus(u"Surround Out");
    QebMixerBusList list;
    EXPECT_EQ(list.firstOutputBus(), nullptr);
    // Seven entries go in, but the repeated group and the null are ignored, which leaves five
    // buses in the order they were added.
    for (QebOpBus* bus : std::initializer_list<QebOpBus*>{plain, group, out1, fx, out2, group, nullptr})
        list.add(bus);
    // The list holds references of its own, so the buses outlive these releases.
    for (QebOpBus* bus : {plain, group, fx, static_cast<QebOpBus*>(out1), static_cast<QebOpBus*>(out2)})
        bus->releaseRef();

    const uint32 groups = QebMixerBusList::bitOf(QebOpBus::kGroup);
    const uint32 returns = QebMixerBusList::bitOf(QebOpBus::kEffectReturn);
    const uint32 outputs = QebMixerBusList::bitOf(QebOpBus::kDriverOutput);
    EXPECT_EQ(list.count(groups), 1);
    EXPECT_EQ(list.count(groups | returns), 2);
    EXPECT_EQ(list.busAt(groups | returns, 0), group);
    // The index counts matching buses only: the output bus standing between group and fx is
    // skipped, so fx is number 1.
    EXPECT_EQ(list.busAt(groups | returns, 1), fx);
    EXPECT_EQ(list.busAt(groups | returns, 2), nullptr);
    EXPECT_EQ(list.busAt(groups, -1), nullptr);
    EXPECT_EQ(list.count(outputs), 2);
    EXPECT_EQ(list.firstOutputBus(), out1);
    EXPECT_EQ(list.count(0xFFFFFFFFu), 5);
    // A kind of 40 has no place in a 32-bit mask. It must give no bit, since shifting a 32-bit
    // value that far is undefined in C++.
    EXPECT_EQ(QebMixerBusList::bitOf(40), 0u);

    list.remove(out1);
    EXPECT_EQ(list.firstOutputBus(), out2);
    list.remove(out1);
    // Removing a bus that is no longer listed changes nothing, so two calls take the count from 5
    // to 4.
    EXPECT_EQ(list.count(0xFFFFFFFFu), 4);
}
