/*
 * Builds small trees of nodes, alias nodes and parameters by hand and checks the channels,
 * variables, filters, ranges and tags they answer with. The helpers make a three-byte controller
 * creator, a parameter set up over it, and a lookup that gives both the number and whether the
 * name was known. Tests that depend on the registry of creators make a local manager the global
 * one first, and clear that pointer again before they return. Child nodes pass to their parent, so
 * releasing the top frees them, while parameters and creators stay the test's to release even
 * after they were added.
 */
#include "base/values/uvalue.h"
#include "midi/devices/mididevicemanager.h"
#include "midi/devices/mididevicenode.h"
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessagevalue.h"

#include <gtest/gtest.h>

#include <string>

using namespace Midi::Device;
using namespace Midi::Message;

namespace
{

// A controller message creator with the channel and value free.
NamedCreator* nodeTestController(int32 number, Manager* registry = nullptr)
{
    auto* channel = new SimpleValue(4, 7, 0, kChannelTag, 0);
    auto* amount = new SimpleValue(7, 7, kDataValueType, kControlValue7Tag, 2);
    // Value and mask of the fixed bits: B0/F0 leaves the low four bits to the channel, the second
    // pair fixes the whole controller number, and 00/80 fixes only the top bit, which leaves seven
    // bits for the amount.
    const TemplateByte pairs[] = {{0xB0, 0xF0}, {static_cast<uint8>(number), 0xFF}, {0x00, 0x80}};
    auto* simple = new SimpleCreator(pairs, 3);
    // The order counts: the channel comes first in the parameter's formula texts and the amount
    // second, as the trigger test reads them.
    simple->addValue(channel, -1);
    simple->addValue(amount, -1);
    channel->release();
    amount->release();
    auto* named = new NamedCreator(simple, FString("Controller"), -1);
    simple->release();
    // With a global manager set, making a named creator also registers it. Taking it out again
    // gives a test a creator that can equal a registered one without being known to the manager.
    if (registry)
        registry->unregisterCreator(named);
    return named;
}

// A parameter of a node with its numbers and creator, set up with `tag`.
Parameter* nodeTestParameter(NodeBase* node, int32 tag, int32 minimum, int32 maximum, NamedCreator* creator)
{
    // The node does not list the parameter until addParameter is called, so the caller owns the
    // reference returned here.
    auto* parameter = new Parameter(node, u"Level");
    // setNumbers takes effect before there is a creator, whereas setDefault and setMax leave a
    // bare parameter as it was.
    parameter->setNumbers(minimum, minimum, maximum, 0);
    parameter->setCreator(creator, tag);
    return parameter;
}

int32 nodeTestResolve(IVariableResolver& resolver, const char* name, bool& resolved)
{
    // No test expects -99, so a lookup that reports success without writing a number shows up.
    // When the name is not resolved, only the flag counts.
    int32 value = -99;
    resolved = resolver.resolveVariable(FString(name), value);
    return value;
}

} // namespace

TEST(MidiDeviceNode, ChannelRootsGiveTheirChannelToTheTreeBelow)
{
    auto* top = new Node;
    auto* channelRoot = new Node;
    auto* inner = new Node;
    channelRoot->setDefaultChannel(3);
    top->addChild(channelRoot);
    channelRoot->addChild(inner);
    // The inner node is already attached here, so the flag has to reach an existing child. It is
    // still no root, because its parent is a channel node too.
    channelRoot->setChannelNode(true);
    EXPECT_TRUE(inner->isChannelNode()) << "a channel node's children are channel nodes";
    EXPECT_TRUE(channelRoot->isChannelRoot());
    EXPECT_FALSE(inner->isChannelRoot());
    EXPECT_FALSE(top->isChannelRoot());
    EXPECT_EQ(channelRoot->getChannel(), 3);
    EXPECT_EQ(inner->getChannel(), 3);
    EXPECT_EQ(top->getChannel(), -1);

    bool resolved = false;
    EXPECT_EQ(nodeTestResolve(*inner, "channel", resolved), 3);
    EXPECT_TRUE(resolved);
    // Lookups climb towards the parents and never descend: the top node lies above the channel
    // root and so has no channel to give.
    nodeTestResolve(*top, "channel", resolved);
    EXPECT_FALSE(resolved);

    // Variables: "channel" is index 0 of the root and cannot be removed.
    ASSERT_TRUE(channelRoot->addVariable(FString("device"), 16));
    ASSERT_TRUE(channelRoot->addVariable(FString("bank"), 2));
    EXPECT_FALSE(channelRoot->addVariable(FString("bad"), -1));
    EXPECT_FALSE(channelRoot->addVariable(FString(""), 1));
    EXPECT_EQ(nodeTestResolve(*inner, "bank", resolved), 2);
    EXPECT_TRUE(resolved);
    nodeTestResolve(*inner, "Bank", resolved);
    EXPECT_FALSE(resolved) << "names count case";
    EXPECT_FALSE(channelRoot->removeVariable(0));
    // The indices are channel 0, device 1 and bank 2, so this removes device. Bank moves down to 1
    // and must still be found by its name.
    EXPECT_TRUE(channelRoot->removeVariable(1));
    nodeTestResolve(*inner, "device", resolved);
    EXPECT_FALSE(resolved);
    EXPECT_EQ(nodeTestResolve(*inner, "bank", resolved), 2);
    EXPECT_TRUE(top->isTopNode());
    EXPECT_FALSE(inner->isTopNode());
    // The tree holds its children.
    top->release();
}

TEST(MidiDeviceNode, AliasNodesFollowTheVariablesWithValuesOfTheirOwn)
{
    auto* original = new Node;
    ASSERT_TRUE(original->addVariable(FString("unit"), 1));
    auto* first = new NodeAlias;
    auto* second = new NodeAlias;
    first->setOriginal(original);
    second->setOriginal(original);
    // Added after both aliases were attached, so each of them has to gain a second state, starting
    // from the original's 7.
    ASSERT_TRUE(original->addVariable(FString("part"), 7));
    ASSERT_EQ(first->getVariableStates().size(), 2u);
    ASSERT_EQ(second->getVariableStates().size(), 2u);
    first->getVariableStates()[1] = 9;
    bool resolved = false;
    EXPECT_EQ(nodeTestResolve(*first, "part", resolved), 9);
    EXPECT_EQ(nodeTestResolve(*second, "part", resolved), 7);
    EXPECT_EQ(nodeTestResolve(*original, "part", resolved), 7);
    // Index 0 is unit. The first alias must drop its state 0 as well, so that its own 9 moves from
    // index 1 to 0 and still belongs to part.
    EXPECT_TRUE(second->removeVariable(0)) << "an alias forwards to the node it mirrors";
    EXPECT_EQ(original->getVariables().size(), 1u);
    EXPECT_EQ(first->getVariableStates().size(), 1u);
    EXPECT_EQ(nodeTestResolve(*first, "part", resolved), 9);

    // The mirrored node goes first: the aliases answer neutrally.
    original->release();
    // An alias does not keep its original alive; it forgets the pointer when the original goes.
    EXPECT_EQ(first->getOriginal(), nullptr);
    EXPECT_FALSE(first->isChannelNode());
    EXPECT_FALSE(first->addVariable(FString("more"), 1));
    EXPECT_EQ(first->getFilter(), nullptr);
    EXPECT_TRUE(first->getVariables().empty());
    first->release();
    second->release();
}

TEST(MidiDeviceNode, ParametersOfANodeAppearAsAliasesInItsAliasNodes)
{
    Manager manager;
    Manager::setGlobal(&manager);
    auto* node = new Node;
    auto* alias = new NodeAlias;
    alias->setOriginal(node);
    NamedCreator* volume = nodeTestController(7);
    Parameter* level = nodeTestParameter(node, 77, 0, 127, volume);
    ASSERT_TRUE(node->addParameter(level, true));
    ASSERT_EQ(alias->countParameters(), 1);
    auto* mirror = static_cast<ParameterBase*>(alias->findParameterByTag(77));
    // The alias node was attached before the parameter was added, so this mirror was made by
    // addParameter on the original and carries the same tag.
    ASSERT_NE(mirror, nullptr);
    EXPECT_TRUE(mirror->isA("Midi::Device::ParameterAlias"));
    EXPECT_EQ(mirror->getMax(), 127);
    EXPECT_EQ(std::string(mirror->getName().text8()), "Level");
    ASSERT_NE(mirror->getValueObject(), nullptr);
    EXPECT_EQ(mirror->getValueObject()->getMax(), 127);
    EXPECT_EQ(alias->getParameterByTag(77), mirror->getValueObject());
    // Accepted in spite of the variable's name. It mirrors no parameter, so removing level below
    // leaves it in place and the count ends at 1.
    ParameterBase* refused = new ParameterAlias;
    EXPECT_TRUE(alias->addParameter(refused, false)) << "an alias node holds parameter aliases";
    refused->release();

    // Removing through the alias removes the parameter and every alias of it.
    ASSERT_TRUE(mirror->remove());
    EXPECT_EQ(node->countParameters(), 0);
    EXPECT_EQ(alias->countParameters(), 1) << "only the alias that mirrors nothing is left";
    level->release();
    volume->release();
    alias->release();
    node->release();
    manager.removeAllCreators();
    // The manager is a local of this test, so the global pointer must not outlive it.
    Manager::setGlobal(nullptr);
}

TEST(MidiDeviceNode, TriggersAndValuesResolveX)
{
    NamedCreator* creator = nodeTestController(64);
    auto* node = new Node;
    Parameter* trigger = nodeTestParameter(node, 5, 5, 5, creator);
    UValue* value = trigger->getValueObject();
    ASSERT_NE(value, nullptr);
    // Equal minimum and maximum make a trigger: its value runs from 0 to 1 instead of 5 to 5. At 1
    // x resolves to the fixed number 5, at 0 x does not resolve at all.
    EXPECT_EQ(value->getMin(), 0);
    EXPECT_EQ(value->getMax(), 1);
    EXPECT_EQ(value->getKind(), static_cast<int32>(UValue::kPlain));
    bool resolved = false;
    value->setValue(0);
    nodeTestResolve(*trigger, "x", resolved);
    EXPECT_FALSE(resolved);
    value->setValue(1);
    EXPECT_EQ(nodeTestResolve(*trigger, "x", resolved), 5);
    EXPECT_TRUE(resolved);

    Parameter* level = nodeTestParameter(node, 6, 0, 127, creator);
    // With a real range, x is the value itself.
    level->getValueObject()->setValue(100);
    EXPECT_EQ(nodeTestResolve(*level, "x", resolved), 100);
    EXPECT_TRUE(resolved);
    // The creator's values get their default formulas: channel and x.
    ASSERT_EQ(level->getFormulaTexts().size(), 2u);
    EXPECT_STREQ(level->getFormulaTexts()[0].text8(), "channel");
    EXPECT_STREQ(level->getFormulaTexts()[1].text8(), "x");
    ASSERT_EQ(level->getFormulas().size(), 2u);
    EXPECT_NE(level->getFormulas()[1], nullptr);
    trigger->release();
    level->release();
    node->release();
    creator->release();
}

TEST(MidiDeviceNode, TheFilterKeepsWhatAllParametersShare)
{
    NamedCreator* coarse = nodeTestController(0x07);
    NamedCreator* fine = nodeTestController(0x0A);
    auto* node = new Node;
    Parameter* a = nodeTestParameter(node, 1, 0, 127, coarse);
    Parameter* b = nodeTestParameter(node, 2, 0, 127, fine);
    ASSERT_TRUE(node->addParameter(a, false));
    // A copy, since the node's filter changes when the second parameter is added.
    const NodeFilter first = *node->getFilter();
    EXPECT_EQ(first.mask[0], 0xF0);
    EXPECT_EQ(first.value[0], 0xB0);
    EXPECT_EQ(first.mask[1], 0xFF);
    EXPECT_EQ(first.value[1], 0x07);
    ASSERT_TRUE(node->addParameter(b, false));
    const NodeFilter both = *node->getFilter();
    EXPECT_EQ(both.mask[0], 0xF0);
    EXPECT_EQ(both.value[0], 0xB0);
    // 07 and 0A agree in every bit but 0x0D.
    EXPECT_EQ(both.mask[1], static_cast<uint8>(0xFF & ~(0x07 ^ 0x0A)));
    // 07 ^ 0A is 0D, so the mask becomes F2 and the value 07 & F2 = 02. Both controllers match,
    // but so would 0F: the filter only narrows down and does not identify a parameter.
    EXPECT_EQ(both.value[1], static_cast<uint8>(0x07 & both.mask[1]));
    EXPECT_EQ(both.mask[3], 0x00) << "no fourth template byte";
    EXPECT_FALSE(node->addParameter(nullptr, false));
    a->release();
    b->release();
    node->release();
    coarse->release();
    fine->release();
}

TEST(MidiDeviceNode, AParameterWithoutCreatorIsNeverSetUp)
{
    Parameter bare;
    EXPECT_EQ(bare.getTag(), -1);
    EXPECT_EQ(bare.getValueObject(), nullptr);
    // Without a creator these setters change nothing, so the tag stays -1 and the numbers stay 0.
    bare.setDefault(5);
    bare.setMin(1);
    bare.setMax(9);
    bare.setShiftValue(3);
    bare.setTag(12);
    EXPECT_EQ(bare.getDefault(), 0);
    EXPECT_EQ(bare.getMax(), 0);
    EXPECT_EQ(bare.getTag(), -1);
    EXPECT_FALSE(bare.remove());
    ParameterAlias orphan;
    EXPECT_EQ(orphan.getTag(), -1);
    EXPECT_TRUE(orphan.getFormulas().empty());
    EXPECT_FALSE(orphan.remove());
}

TEST(MidiDeviceNode, SettingUpSharesTheRegisteredCreatorEqualToItsOwn)
{
    Manager manager;
    Manager::setGlobal(&manager);
    NamedCreator* registered = nodeTestController(7);
    ASSERT_EQ(manager.countCreators(), 1);
    NamedCreator* loose = nodeTestController(7, &manager);
    ASSERT_EQ(manager.countCreators(), 1);
    Parameter parameter;
    parameter.setNumbers(0, 0, 127, 0);
    parameter.setCreator(loose, 3);
    // The parameter swaps the creator it was given for the registered equal, so callers must not
    // expect getCreator to return the one they passed.
    EXPECT_EQ(parameter.getCreator(), registered);
    EXPECT_EQ(parameter.getTag(), 3);

    NamedCreator* other = nodeTestController(9, &manager);
    Parameter second;
    second.setNumbers(0, 0, 127, 0);
    second.setCreator(other, 4);
    EXPECT_EQ(second.getCreator(), other);
    EXPECT_EQ(manager.countCreators(), 2) << "a creator with no equal joins the registry";
    // Setters set the parameter up again; the tag stays.
    second.setMax(64);
    // The value object is fetched again after setMax, because the parameter was set up anew.
    EXPECT_EQ(second.getValueObject()->getMax(), 64);
    EXPECT_EQ(second.getTag(), 4);
    registered->release();
    loose->release();
    other->release();
    manager.removeAllCreators();
    // Both parameters are destroyed after this, with no global manager set, and before the local
    // manager, as locals go in reverse order.
    Manager::setGlobal(nullptr);
}

TEST(MidiDeviceNode, ADeviceHoldsItsRootNode)
{
    auto* device = new Device;
    EXPECT_EQ(device->getRootNode(), nullptr);
    EXPECT_NE(device->getNodeFlags() & Device::kDefinitionFlag, 0u);
    auto* root = new Node;
    root->setDevice(device);
    device->addChild(root);
    auto* child = new Node;
    root->addChild(child);
    EXPECT_EQ(device->getRootNode(), root);
    EXPECT_TRUE(root->isTopNode()) << "a device is no node of the definition";
    // Only the root was told its device; the child finds it through its parent.
    EXPECT_EQ(child->getDevice(), device);
    EXPECT_STREQ(root->getClassName().text8(), "MidiDeviceNode");
    // Frees the whole tree, since the device took over the root and the root its child.
    device->release();
}
