// Parameter tables, value paths, the automation switches and normalized values
// of device nodes.

#include "base/strings/utranslator.h"
#include "devicetesting.h"
#include "model/devices/nodes/pdevicenode.h"

#include <gtest/gtest.h>

using namespace DeviceTesting;
using Veltraxon::String;

namespace
{

// These live at namespace scope because the parameter table stores their addresses.
UTranslatedString volumeTitle(u"ParamTestVolume");
UTranslatedString volumeShort(u"Vol");

// A node with a table of three parameters.
class TableNode : public PDeviceNode
{
public:
    explicit TableNode(const char8* name = "Table") : PDeviceNode(name, nullptr), volume(0, 127), pan(-64, 63)
    {
    }

    // The parameter queries of the base class are answered through this one virtual method. The
    // count comes from here, and every other selector is looked up in the table by index, tag or
    // name.
    std::intptr_t getInfo(int32 selector, int32 indexOrTag, const char8* name) override
    {
        if (selector == kInfoCount) return kRowCount;
        return lookupInfo(this, selector, indexOrTag, name, kTable, kRowCount);
    }

    UIntValue volume;
    UIntValue pan;
    UValue mute;

    static constexpr int32 kRowCount = 3;
    static const PParamInfo kTable[kRowCount];
};

// A row starts with tag, member, name, title and short title. In the sixth column volume and mute
// have 1 and answer as automatable, while pan has 0. Pan alone has 1 in the last column, and the
// tests find option 2 set on it once it is bound. The null titles make the name queries fall back.
const PParamInfo TableNode::kTable[kRowCount] = {
    {1025, PPARAM_MEMBER(TableNode, volume), "volume", &volumeTitle, &volumeShort, 1, 0},
    {1026, PPARAM_MEMBER(TableNode, pan), "pan", nullptr, nullptr, 0, 1},
    {1027, PPARAM_MEMBER(TableNode, mute), "mute", nullptr, nullptr, 1, 0},
};

// Gives up the test's reference on scope exit, even when a failed ASSERT returns early. Copying is
// deleted because two holders would release the same reference twice.
struct ParamNodeHolder
{
    explicit ParamNodeHolder(PDeviceNode* node) : node(node) {}
    ~ParamNodeHolder() { node->releaseRef(); }
    ParamNodeHolder(const ParamNodeHolder&) = delete;
    ParamNodeHolder& operator=(const ParamNodeHolder&) = delete;
    PDeviceNode* node;
};

// Counts change notices only; other codes a value may send are ignored, so the totals in the tests
// are exact numbers of kChanged.
class Counter : public CmObject
{
public:
    void update(CmObject* /*sender*/, int32 code) override
    {
        if (code == UValue::kChanged) ++count;
    }
    int32 count = 0;
};

std::string hex(const CmUID& id)
{
    // Room for 32 hex digits and the terminating zero.
    char8 digits[33];
    id.toString(digits);
    return digits;
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// ---------------------------------------------------------------------------
// Tables

TEST(PParamTable, AnswersCountTagsNamesAndValuesBindingThemOnFirstRequest)
{
    auto* node = new TableNode;
    ParamNodeHolder hold(node);
    EXPECT_EQ(node->countParameters(), 3);
    EXPECT_EQ(node->getParameterTag(0), 1025);
    EXPECT_EQ(node->getParameterTag(2), 1027);
    // An index outside 0 to 2 answers -1, on either side.
    EXPECT_EQ(node->getParameterTag(3), -1);
    EXPECT_EQ(node->getParameterTag(-1), -1);

    String name;
    ASSERT_TRUE(node->getParameterName(1025, name));
    EXPECT_EQ(text8(name), "ParamTestVolume");
    ASSERT_TRUE(node->getParameterName(1026, name)); // no title: the name
    EXPECT_EQ(text8(name), "pan");
    ASSERT_TRUE(node->getParameterShortName(1025, name, 4));
    EXPECT_EQ(text8(name), "Vol");
    ASSERT_TRUE(node->getParameterShortName(1027, name, 4)); // falls back to the title
    EXPECT_EQ(text8(name), "mute");
    EXPECT_FALSE(node->getParameterName(999, name));
    ASSERT_TRUE(node->getParameterNameByIndex(1, name));
    EXPECT_EQ(text8(name), "pan");
    // getInfo returns every kind of answer as one integer type, so a text comes back as a pointer
    // that has to be cast.
    EXPECT_STREQ(reinterpret_cast<const char8*>(node->getInfo(PDeviceNode::kInfoName, 1027, nullptr)),
                 "mute");
    EXPECT_EQ(node->getInfo(9, 1025, nullptr), 0);

    EXPECT_TRUE(node->isAutomatable(1025));
    EXPECT_FALSE(node->isAutomatable(1026));
    int32 tag = 0;
    // The index counts all table rows and not just the automatable ones: row 2 is mute, although
    // only two rows are automatable. A failed call resets the tag to -1, so an old result is not
    // left in it.
    EXPECT_TRUE(node->getAutomatableTag(2, tag));
    EXPECT_EQ(tag, 1027);
    EXPECT_FALSE(node->getAutomatableTag(3, tag));
    EXPECT_EQ(tag, -1);

    // Values are bound lazily, with their tags and options.
    EXPECT_EQ(node->volume.getOwner(), nullptr);
    EXPECT_EQ(node->getParameterByTag(1025), &node->volume);
    EXPECT_EQ(node->volume.getOwner(), node);
    EXPECT_EQ(node->volume.getTag(), 1025);
    EXPECT_TRUE(node->volume.hasEditBracketing());
    EXPECT_EQ(node->findValueByPath("pan"), &node->pan);
    EXPECT_TRUE(node->pan.hasOption(2));
    EXPECT_EQ(node->getParameterByTag(4000), nullptr);
    // Binding works value by value: volume and pan were asked for, and mute is still untouched
    // until everything is fetched.
    EXPECT_EQ(node->mute.getOwner(), nullptr);
    node->fetchAllParameters();
    EXPECT_EQ(node->mute.getTag(), 1027);
}

TEST(PParamTable, SetParameterValueUpdatesEvenWhenTheNumberStays)
{
    auto* node = new TableNode;
    ParamNodeHolder hold(node);
    Counter counter;
    node->volume.addDependent(&counter);
    // Both calls are told, the one from 0 to 100 and the one that leaves 100 in place, so the
    // count is 2.
    node->setParameterValue(1025, 100);
    node->setParameterValue(1025, 100);
    EXPECT_EQ(node->getParameterValue(1025), 100);
    EXPECT_EQ(counter.count, 2);
    node->setParameterValue(4000, 1); // no such parameter: nothing
    EXPECT_EQ(node->getParameterValue(4000), 0);
    node->volume.removeDependent(&counter);
}

TEST(PParamTable, NormalizedSettingTellsOnlyWhenTheDisplayTextChanges)
{
    auto* node = new TableNode;
    ParamNodeHolder hold(node);
    Counter counter;
    node->volume.addDependent(&counter);

    // In the range 0 to 127, 0.5 gives 63.5, which rounds to 64. The next call, 0.5001, gives
    // about 63.51 and rounds to 64 too, so the text stays the same and nothing is told.
    node->setParameterNormalized(1025, 0.5f);
    EXPECT_EQ(node->volume.getValue(), 64);
    EXPECT_EQ(counter.count, 1);
    node->setParameterNormalized(1025, 0.5001f); // still 64
    EXPECT_EQ(counter.count, 1);

    // A value automation writes keeps what automation gives it.
    node->volume.setMarked(true);
    node->setParameterNormalized(1025, 1.0f);
    EXPECT_EQ(node->volume.getValue(), 64);
    node->volume.setMarked(false);
    node->volume.setEnabled(false); // told, as every change of the enabled state
    node->setParameterNormalized(1025, 1.0f);
    EXPECT_EQ(node->volume.getValue(), 64);
    EXPECT_EQ(counter.count, 2);
    // The count goes from 2 to 3 for enabling and to 4 for the step from 64 to 127.
    node->volume.setEnabled(true);
    node->setParameterNormalized(1025, 1.0f);
    EXPECT_EQ(node->volume.getValue(), 127);
    EXPECT_EQ(counter.count, 4);
    node->volume.removeDependent(&counter);
}

// ---------------------------------------------------------------------------
// Value paths

TEST(PValuePath, ResolvesClassIdentifiersIndicesTagsAndNames)
{
    const CmUID rootId(0x10000000, 0, 0, 1);
    const CmUID childId(0x20000000, 0, 0, 2);
    const CmUID unknownId(0x30000000, 0, 0, 3);
    auto* root = new TableNode("Root");
    ParamNodeHolder hold(root);
    // The node keeps its own reference to the identifier, so the one from new is released through
    // the pointer the node returns.
    root->addClassID(new CmUID(rootId));
    root->getClassID(0)->releaseRef();

    // Children: a and c carry the child identifier (c twice), b does not.
    auto* a = new TableNode("A");
    auto* b = new TableNode("B");
    auto* c = new TableNode("C");
    // The children pass to root, and the test releases root alone.
    for (TableNode* node : {a, b, c})
        root->addChild(node);
    for (TableNode* node : {a, c, c})
    {
        auto* id = new CmUID(childId);
        node->addClassID(id);
        id->releaseRef();
    }

    const std::string rootHex = hex(rootId);
    const std::string childHex = hex(childId);
    const std::string baseHex = hex(*PDeviceNode::getBaseClassID(0));
    struct Case
    {
        std::string path;
        UValue* expected;
    };
    // A bracket without an index tests the current node and stays on it, so several can follow one
    // another. With an index it steps to a child, counting from 0 only those that carry the
    // identifier. For the child identifier these are a and c, so index 1 is c and 2 is nothing.
    // For the base identifier all three count, so index 1 is b.
    const Case cases[] = {
        {"volume", &root->volume},
        {"[Tag:1025]", &root->volume},
        {"[Tag:1027]", &root->mute},
        {"[Tag:-5]", nullptr},   // a negative tag falls back to the names
        {"[Tag:]", nullptr},     // so does a missing one
        {"[Tag:4000]", nullptr}, // no such parameter
        {"[" + rootHex + "]volume", &root->volume},
        {"[" + lower(rootHex) + "]volume", &root->volume},
        {"[" + rootHex + "][Tag:1026]", &root->pan},
        {"[" + baseHex + "][" + rootHex + "]mute", &root->mute},
        {"[" + childHex + ",0]pan", &a->pan},
        {"[" + childHex + ",1]pan", &c->pan}, // counted once though it carries the identifier twice
        {"[" + childHex + ",2]pan", nullptr},
        {"[" + childHex + ",0][Tag:1025]", &a->volume},
        {"[" + baseHex + ",1]mute", &b->mute},
        {"[" + childHex + ",00001]pan", nullptr}, // five index digits
        {"[" + childHex + ",0pan", nullptr},      // no closing bracket
        {"[" + childHex + ",]pan", nullptr},
        {"[" + hex(unknownId) + "]volume", nullptr},
        {"[" + childHex + "]volume", nullptr}, // the root does not carry it
        {"[short]volume", nullptr},
        {"nothing", nullptr},
    };
    // The loop variable hides the child node c from here on; the table already holds the addresses
    // it needs.
    for (const Case& c : cases)
        EXPECT_EQ(root->findValueByPath(c.path.c_str()), c.expected) << c.path;
}

TEST(PValuePath, NamesTheNodesOwnValues)
{
    auto* node = new TableNode;
    ParamNodeHolder hold(node);
    UValue* write = node->findValueByPath("writeEnable");
    UValue* read = node->findValueByPath("readEnable");
    ASSERT_NE(write, nullptr);
    ASSERT_NE(read, nullptr);
    // These are the same tags that getStripValueName calls "write" and "read"; in a path the node
    // uses longer names.
    EXPECT_EQ(write->getTag(), 4013);
    EXPECT_EQ(read->getTag(), 4014);
    EXPECT_EQ(write->getOwner(), node);
    ASSERT_NE(node->findValueByPath("deviceName"), nullptr);
    EXPECT_EQ(node->findValueByPath("deviceName"), node->getValue("deviceName"));
    UValue* disable = node->findValueByPath("disableAutomation");
    ASSERT_NE(disable, nullptr);
    // A second lookup must return the same object, because callers may attach to it or compare it.
    EXPECT_EQ(disable, node->findValueByPath("disableAutomation"));
    EXPECT_EQ(disable->getOwner(), node);
    EXPECT_EQ(node->findValueByPath("preset"), nullptr);
    EXPECT_EQ(node->findValueByPath(nullptr), nullptr);
}

// ---------------------------------------------------------------------------
// Automation switches

TEST(PAutomationSwitch, WriteEnableWithoutALinkAsksForAutomationOnceAndFallsBack)
{
    ApplicationScope scope;
    auto* owner = new PDeviceNode("Owner");
    ParamNodeHolder hold(owner);
    // The flag marks the node that automation is arranged for. The child has neither flag nor
    // link, so its switch has to look upwards.
    owner->setNodeFlags(PDeviceNode::kAutomationOwner);
    auto* child = new PDeviceNode("Child");
    owner->addChild(child);

    // The request carries the child whose switch was turned, not its owner. The application of
    // this test supplies no link, so the switch cannot stay on.
    child->getWriteEnableValue()->setValue(1);
    EXPECT_EQ(scope.application.names, (std::vector<std::string>{"CreateAutomation"}));
    EXPECT_EQ(scope.application.nodes, (std::vector<CmObject*>{child}));
    // No link anywhere: the switch goes back to 0.
    EXPECT_FALSE(child->isWriteEnabled());

    // Read enable never asks.
    child->getReadEnableValue()->setValue(1);
    EXPECT_EQ(scope.application.names.size(), 1u);
    EXPECT_FALSE(child->isReadEnabled());
}

TEST(PAutomationSwitch, ALinkMadeOnRequestSwitchesTheOwnerAndEveryNodeBelowIt)
{
    ApplicationScope scope;
    auto* link = new RecordingAutomation;
    // With a link set here, the application can answer the request while setValue is still
    // running, so the switch finds it on return.
    scope.application.link = link;
    auto* owner = new PDeviceNode("Owner");
    ParamNodeHolder hold(owner);
    owner->setNodeFlags(PDeviceNode::kAutomationOwner);
    auto* child = new PDeviceNode("Child");
    auto* sibling = new PDeviceNode("Sibling");
    owner->addChild(child);
    owner->addChild(sibling);

    // One switch on one child acts on the whole group: the change goes up to the owner and from
    // there down to the sibling. The link hears of it as well.
    child->getWriteEnableValue()->setValue(1);
    EXPECT_EQ(scope.application.names.size(), 1u);
    EXPECT_EQ(child->getAutomationLink(), link);
    EXPECT_TRUE(owner->isWriteEnabled());
    EXPECT_TRUE(child->isWriteEnabled());
    EXPECT_TRUE(sibling->isWriteEnabled());
    ASSERT_FALSE(link->writeCalls.empty());
    EXPECT_TRUE(link->writeCalls.back());

    // The owner's link also carries read enable.
    owner->setAutomationLink(link);
    sibling->getReadEnableValue()->setValue(1);
    EXPECT_TRUE(owner->isReadEnabled());
    EXPECT_TRUE(child->isReadEnabled());

    // Taking the link away switches both off below the owner.
    owner->setAutomationLink(nullptr);
    EXPECT_FALSE(owner->isWriteEnabled());
    EXPECT_FALSE(owner->isReadEnabled());
    EXPECT_FALSE(sibling->isWriteEnabled());
    // Both nodes let go of the link before the test gives up its own reference.
    child->setAutomationLink(nullptr);
    link->releaseRef();
}

TEST(PAutomationSwitch, SwitchesPassAutomationOwnersOnlyWhenNotComingFromAnOwner)
{
    auto* top = new PDeviceNode("Top");
    ParamNodeHolder hold(top);
    auto* inner = new PDeviceNode("Inner");
    inner->setNodeFlags(PDeviceNode::kAutomationOwner);
    auto* plain = new PDeviceNode("Plain");
    top->addChild(inner);
    top->addChild(plain);

    // The second argument says that the call comes from an automation owner. Then a nested owner
    // such as inner is left out, because it manages its own nodes; with false the switch goes
    // through to it.
    top->setWriteEnable(true, true);
    EXPECT_TRUE(plain->isWriteEnabled());
    EXPECT_FALSE(inner->isWriteEnabled());
    top->setWriteEnable(true, false);
    EXPECT_TRUE(inner->isWriteEnabled());
    // The read switch follows the same rule on its own: inner has write enabled by now, and read
    // still stays off there.
    top->setReadEnable(true, true);
    EXPECT_TRUE(plain->isReadEnabled());
    EXPECT_FALSE(inner->isReadEnabled());
}

TEST(PAutomationSwitch, DisabledAutomationKeepsTheSwitchesOff)
{
    auto* link = new RecordingAutomation;
    link->disabled = true;
    auto* node = new PDeviceNode("Node");
    ParamNodeHolder hold(node);
    node->setNodeFlags(PDeviceNode::kAutomationOwner);
    node->setAutomationLink(link);

    // Off at once, without going on and off again without end.
    node->getWriteEnableValue()->setValue(1);
    EXPECT_FALSE(node->isWriteEnabled());
    EXPECT_TRUE(link->writeCalls.empty());
    EXPECT_TRUE(node->isAutomationDisabled());

    // The disable value mirrors the link and hands changes to it.
    UValue* disable = node->findValueByPath("disableAutomation");
    EXPECT_EQ(disable->getValue(), 1);
    // The change goes through the link, and the value then shows what the link really holds. Here
    // the link accepts, so both end at 0.
    disable->setValue(0);
    EXPECT_EQ(link->disabledCalls, (std::vector<bool>{false}));
    EXPECT_FALSE(link->disabled);
    EXPECT_EQ(disable->getValue(), 0);
    link->refuseDisable = true;
    // A refusing link leaves its state as it was, so the value that was set to 1 reads 0 again.
    disable->setValue(1); // the link stays enabled: the value follows it back
    EXPECT_EQ(disable->getValue(), 0);

    // Without a link the value cannot be switched on.
    node->setAutomationLink(nullptr);
    disable->setValue(1);
    EXPECT_EQ(disable->getValue(), 0);
    EXPECT_FALSE(node->isAutomationDisabled());
    link->releaseRef();
}

TEST(PAutomationSwitch, EditsOfBracketedValuesAreRecordedByTheLink)
{
    auto* node = new TableNode;
    ParamNodeHolder hold(node);
    // Fetching the values by tag also binds them. That gives volume its edit bracketing, and
    // recording depends on it.
    UValue* volume = node->getParameterByTag(1025); // bracketed
    UValue* pan = node->getParameterByTag(1026);
    EXPECT_TRUE(node->valueChanged(volume, 1.5)); // no link: accepted
    auto* link = new RecordingAutomation;
    node->setAutomationLink(link);
    // The return value says that the edit is accepted, not that it was recorded: pan gives true as
    // well. Of the three edits only volume at 2.5 is recorded, since 1.5 came before the link and
    // pan is not bracketed.
    EXPECT_TRUE(node->valueChanged(volume, 2.5));
    EXPECT_TRUE(node->valueChanged(pan, 3.5));
    ASSERT_EQ(link->recorded.size(), 1u);
    EXPECT_EQ(link->recorded[0].time, 2.5);
    EXPECT_EQ(link->recorded[0].node, node);
    EXPECT_EQ(link->recorded[0].value, volume);
    node->setAutomationLink(nullptr);
    link->releaseRef();
}
