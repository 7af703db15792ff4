// Parameter state snapshots, automation capture and the flat numbering of a
// node tree's parameters.

#include "model/devices/parameters/pautomationparamcollector.h"
#include "model/devices/parameters/pparameterstate.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmcontainer.h"
#include "devicetesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace DeviceTesting;

namespace
{

// A node with parameters over given ranges: tags 100, 101, ... Every
// parameter is automatable unless told otherwise.
class RangeNode : public PDeviceNode
{
public:
    RangeNode(const char8* name, std::vector<std::pair<int32, int32>> ranges, FNode* parent = nullptr)
        : PDeviceNode(name, nullptr, parent)
    {
        for (const auto& range : ranges)
        {
            values.push_back(std::make_unique<UIntValue>(range.first, range.second));
            values.back()->setFormatter(this, 100 + static_cast<int32>(values.size()) - 1, false);
        }
    }
    ~RangeNode() override
    {
        for (auto& value : values)
            value->setFormatter(nullptr, value->getTag(), false);
    }

    int32 countParameters() override { return static_cast<int32>(values.size()); }
    int32 getParameterTag(int32 index) override
    {
        if (index < 0 || index >= countParameters()) return -1;
        return badTagAt == index ? -5 : 100 + index;
    }
    UValue* getParameterByTag(int32 tag) override
    {
        const int32 index = tag - 100;
        return index >= 0 && index < countParameters() ? values[static_cast<size_t>(index)].get() : nullptr;
    }
    bool isAutomatable(int32 tag) override { return tag != notAutomatable; }

    UIntValue& value(int32 index) { return *values[static_cast<size_t>(index)]; }

    std::vector<std::unique_ptr<UIntValue>> values;
    int32 badTagAt = -1;
    int32 notAutomatable = -1;
};

template <class Node = RangeNode>
struct StateNodeHolder
{
    explicit StateNodeHolder(Node* node) : node(node) {}
    ~StateNodeHolder() { node->releaseRef(); }
    StateNodeHolder(const StateNodeHolder&) = delete;
    StateNodeHolder& operator=(const StateNodeHolder&) = delete;
    Node* operator->() const { return node; }
    Node* node;
};

// A child node added below a parent (the parent holds it).
RangeNode* addRangeChild(PDeviceNode* parent, const char8* name, std::vector<std::pair<int32, int32>> ranges)
{
    auto* child = new RangeNode(name, std::move(ranges));
    parent->addChild(child);
    return child;
}

FAttributes* pairs(std::initializer_list<std::pair<int64, double>> entries, int32 extraTags = 0)
{
    auto* attributes = new FAttributes;
    for (const auto& entry : entries)
    {
        attributes->addInt("Parameter Tags", entry.first);
        attributes->addFloat("Parameter Values", entry.second);
    }
    for (int32 i = 0; i < extraTags; ++i)
        attributes->addInt("Parameter Tags", 100);
    return attributes;
}

// A selection that takes part for the nodes named and holds records for one.
class Selection : public PParameterSelection
{
public:
    bool takesPart(PDeviceNode* node) override { return node->getID() != excluded.c_str(); }
    int32 countRecords(PDeviceNode* node) override
    {
        return node->getID() == withRecords.c_str() ? static_cast<int32>(records.size()) : 0;
    }
    void getRecords(PDeviceNode* node, CmContainer& out) override
    {
        if (!(node->getID() == withRecords.c_str())) return;
        for (const ParameterTagState& record : records)
            out.add(new ParameterTagState(record));
        out.add(new CmObject);
    }

    std::string excluded;
    std::string withRecords;
    std::vector<ParameterTagState> records;
};

std::vector<int64> tagsOf(FAttributes& attributes)
{
    std::vector<int64> tags;
    int64 tag = 0;
    attributes.rewindList("Parameter Tags");
    while (attributes.nextInt("Parameter Tags", tag))
        tags.push_back(tag);
    return tags;
}

std::vector<double> valuesOf(FAttributes& attributes)
{
    std::vector<double> values;
    double value = 0;
    attributes.rewindList("Parameter Values");
    while (attributes.nextFloat("Parameter Values", value))
        values.push_back(value);
    return values;
}

} // namespace

// ---------------------------------------------------------------------------
// Snapshots

TEST(ParameterState, StoresOwnParametersAndOneSubSnapshotPerChildThatStoredSomething)
{
    StateNodeHolder<> parent(new RangeNode("Parent", {{0, 100}, {-64, 63}}));
    parent->value(0).setValue(25);
    parent->value(1).setValue(-64);
    RangeNode* first = addRangeChild(parent.node, "First", {{0, 10}});
    first->value(0).setValue(10);
    addRangeChild(parent.node, "Empty", {});
    RangeNode* third = addRangeChild(parent.node, "Third", {{0, 1}});

    auto* attributes = new FAttributes;
    ASSERT_TRUE(parent->storeParameterState(*attributes, nullptr));
    EXPECT_EQ(tagsOf(*attributes), (std::vector<int64>{100, 101}));
    EXPECT_EQ(valuesOf(*attributes), (std::vector<double>{0.25, 0.0}));
    // The empty child stored nothing and has no sub-snapshot.
    ASSERT_EQ(attributes->getListCount("SubSnapshots"), 2);
    FAttributes* sub = attributes->nextObject("SubSnapshots");
    EXPECT_STREQ(sub->getString8Ptr("SubNodeName"), "First");
    EXPECT_EQ(sub->getInt64Value("SubNodeIndex"), 0);
    EXPECT_STREQ(sub->getString8Ptr("SubNodeClass"), "First");
    EXPECT_EQ(valuesOf(*sub), (std::vector<double>{1.0}));
    sub->releaseRef();
    sub = attributes->nextObject("SubSnapshots");
    EXPECT_STREQ(sub->getString8Ptr("SubNodeName"), "Third");
    EXPECT_EQ(sub->getInt64Value("SubNodeIndex"), 2);
    sub->releaseRef();

    // Round trip into another tree of the same shape.
    StateNodeHolder<> copy(new RangeNode("Parent", {{0, 100}, {-64, 63}}));
    RangeNode* copyFirst = addRangeChild(copy.node, "First", {{0, 10}});
    addRangeChild(copy.node, "Empty", {});
    RangeNode* copyThird = addRangeChild(copy.node, "Third", {{0, 1}});
    third->value(0).setValue(1);
    attributes->releaseRef();
    attributes = new FAttributes;
    ASSERT_TRUE(parent->storeParameterState(*attributes, nullptr));
    EXPECT_TRUE(copy->restoreParameterState(*attributes));
    EXPECT_EQ(copy->value(0).getValue(), 25);
    EXPECT_EQ(copy->value(1).getValue(), -64);
    EXPECT_EQ(copyFirst->value(0).getValue(), 10);
    EXPECT_EQ(copyThird->value(0).getValue(), 1);
    // A second restore from the same list reads it from the start again.
    copy->value(0).setValue(0);
    EXPECT_TRUE(copy->restoreParameterState(*attributes));
    EXPECT_EQ(copy->value(0).getValue(), 25);
    attributes->releaseRef();
}

TEST(ParameterState, ANodeWithNothingStoresNothingWhileItsParentStillAnswersTrue)
{
    StateNodeHolder<> lone(new RangeNode("Lone", {}));
    auto* attributes = new FAttributes;
    EXPECT_FALSE(lone->storeParameterState(*attributes, nullptr));
    EXPECT_EQ(attributes->countEntries(), 0);

    StateNodeHolder<> parent(new RangeNode("Parent", {}));
    addRangeChild(parent.node, "Child", {});
    EXPECT_TRUE(parent->storeParameterState(*attributes, nullptr));
    EXPECT_EQ(attributes->getListCount("SubSnapshots"), 0);
    attributes->releaseRef();
}

TEST(ParameterState, ANegativeTagEndsTheStoreWithFalse)
{
    StateNodeHolder<> node(new RangeNode("Node", {{0, 1}, {0, 1}}));
    node->badTagAt = 1;
    auto* attributes = new FAttributes;
    EXPECT_FALSE(node->storeParameterState(*attributes, nullptr));
    // What was written before stays.
    EXPECT_EQ(tagsOf(*attributes), (std::vector<int64>{100}));
    attributes->releaseRef();
}

TEST(ParameterState, ASelectionLimitsWhatIsStored)
{
    StateNodeHolder<> parent(new RangeNode("Parent", {{0, 10}, {0, 10}}));
    parent->value(0).setValue(5);
    RangeNode* child = addRangeChild(parent.node, "Child", {{0, 10}});
    child->value(0).setValue(10);
    Selection selection;
    selection.withRecords = "Parent";
    // A record with its own value, one with the current value, one whose tag
    // the node does not have (stored as 0).
    selection.records = {ParameterTagState(101, 0.75f, true), ParameterTagState(100, 0.0f, false),
                         ParameterTagState(999, 0.5f, false)};
    selection.excluded = "Child";

    auto* attributes = new FAttributes;
    ASSERT_TRUE(parent->storeParameterState(*attributes, &selection));
    EXPECT_EQ(tagsOf(*attributes), (std::vector<int64>{101, 100, 999}));
    EXPECT_EQ(valuesOf(*attributes), (std::vector<double>{0.75, 0.5, 0.0}));
    // The excluded child stores none of its own: its sub-list is dropped.
    EXPECT_EQ(attributes->getListCount("SubSnapshots"), 0);

    // A node that takes part but has no records stores all of its parameters.
    attributes->releaseRef();
    attributes = new FAttributes;
    selection.withRecords = "Nobody";
    selection.excluded = "Nobody";
    ASSERT_TRUE(parent->storeParameterState(*attributes, &selection));
    EXPECT_EQ(tagsOf(*attributes), (std::vector<int64>{100, 101}));
    EXPECT_EQ(attributes->getListCount("SubSnapshots"), 1);
    attributes->releaseRef();
}

TEST(ParameterState, RestoreAcceptsTheUnitRangeAndRejectsEverythingElse)
{
    struct Case
    {
        const char* what;
        int64 tag;
        double value;
        bool accepted;
    };
    const Case cases[] = {
        {"zero", 100, 0.0, true},
        {"one", 100, 1.0, true},
        {"above one", 100, 1.0001, false},
        {"below zero", 100, -0.0001, false},
        {"not a number", 100, std::numeric_limits<double>::quiet_NaN(), false},
        {"negative tag", -1, 0.5, false},
        {"unknown tag", 150, 0.5, false},
        {"tag beyond 32 bits", int64(1) << 40, 0.5, false},
    };
    for (const Case& c : cases)
    {
        StateNodeHolder<> node(new RangeNode("Node", {{0, 100}, {0, 100}}));
        node->value(1).setValue(7);
        FAttributes* attributes = pairs({{c.tag, c.value}, {101, 0.5}});
        EXPECT_EQ(node->restoreParameterState(*attributes), c.accepted) << c.what;
        // A rejected pair ends the restore: the pair after it is not read.
        EXPECT_EQ(node->value(1).getValue(), c.accepted ? 50 : 7) << c.what;
        attributes->releaseRef();
    }
}

TEST(ParameterState, AShortValueListRestoresTheCompletePairsOnly)
{
    StateNodeHolder<> node(new RangeNode("Node", {{0, 100}, {0, 100}}));
    auto* attributes = new FAttributes;
    attributes->addInt("Parameter Tags", 100);
    attributes->addInt("Parameter Tags", 101);
    attributes->addFloat("Parameter Values", 0.3);
    node->value(1).setValue(9);
    EXPECT_TRUE(node->restoreParameterState(*attributes));
    EXPECT_EQ(node->value(0).getValue(), 30);
    EXPECT_EQ(node->value(1).getValue(), 9);
    attributes->releaseRef();
}

TEST(ParameterState, RestoredNumbersTruncateButEveryStoredWholeNumberComesBack)
{
    // Half way over 0 to 127 is 63.5: truncated.
    UIntValue wide(0, 127);
    EXPECT_EQ(PParameterState::restoredNumber(wide, 0.5f), 63);
    UIntValue pan(-64, 63);
    EXPECT_EQ(PParameterState::restoredNumber(pan, 0.25f), -32);

    // Every whole number of each range survives being stored and restored.
    const std::pair<int32, int32> ranges[] = {{0, 100}, {0, 127}, {0, 300},   {-64, 63},    {-1000, 1000},
                                              {5, 5},   {0, 1},   {0, 16383}, {-8192, 8191}};
    for (const auto& range : ranges)
    {
        StateNodeHolder<> node(new RangeNode("Node", {range}));
        for (int32 number = range.first; number <= range.second; ++number)
        {
            node->value(0).setValue(number);
            auto* attributes = new FAttributes;
            ASSERT_TRUE(node->storeParameterState(*attributes, nullptr));
            node->value(0).setValue(number == range.first ? range.second : range.first);
            ASSERT_TRUE(node->restoreParameterState(*attributes));
            ASSERT_EQ(node->value(0).getValue(), number) << range.first << ".." << range.second;
            attributes->releaseRef();
        }
    }
}

TEST(ParameterState, OffTheGuiThreadTheDependentsHearThroughTheIdleCycle)
{
    StateNodeHolder<> node(new RangeNode("Node", {{0, 100}}));
    ChangeRecorder recorder;
    node->value(0).addDependent(&recorder);
    node->value(0).setImmediate(true); // deferred for the restore only
    FAttributes* attributes = pairs({{100, 0.4}});
    bool restored = false;
    std::thread worker([&] { restored = node->restoreParameterState(*attributes); });
    worker.join();
    EXPECT_TRUE(restored);
    EXPECT_EQ(node->value(0).getValue(), 40);
    EXPECT_TRUE(node->value(0).isImmediate());
    EXPECT_EQ(recorder.count(1), 0);
    runIdle();
    EXPECT_EQ(recorder.count(1), 1);
    node->value(0).removeDependent(&recorder);
    attributes->releaseRef();
}

TEST(ParameterState, SubSnapshotsFindTheirChildByIndexOrByIdentity)
{
    StateNodeHolder<> source(new RangeNode("Root", {}));
    RangeNode* synth = addRangeChild(source.node, "Synth", {{0, 10}});
    RangeNode* drums = addRangeChild(source.node, "Drums", {{0, 10}});
    synth->value(0).setValue(3);
    drums->value(0).setValue(7);
    auto* attributes = new FAttributes;
    ASSERT_TRUE(source->storeParameterState(*attributes, nullptr));

    // The first child was renamed but kept index and class; the second keeps
    // its identity and class but moved.
    StateNodeHolder<> target(new RangeNode("Root", {}));
    auto* renamed = new RangeNode("Synth", {{0, 10}});
    renamed->setID("Lead");
    target->addChild(renamed);
    addRangeChild(target.node, "Other", {{0, 10}});
    RangeNode* moved = addRangeChild(target.node, "Drums", {{0, 10}});
    EXPECT_TRUE(target->restoreParameterState(*attributes));
    EXPECT_EQ(renamed->value(0).getValue(), 3);
    EXPECT_EQ(moved->value(0).getValue(), 7);

    // A child of another class at the index and no child of that identity:
    // unmatched, the restore answers false but restores the rest.
    StateNodeHolder<> mismatch(new RangeNode("Root", {}));
    RangeNode* stranger = addRangeChild(mismatch.node, "Stranger", {{0, 10}});
    RangeNode* drumsAgain = addRangeChild(mismatch.node, "Drums", {{0, 10}});
    EXPECT_FALSE(mismatch->restoreParameterState(*attributes));
    EXPECT_EQ(stranger->value(0).getValue(), 0);
    EXPECT_EQ(drumsAgain->value(0).getValue(), 7);

    // A sub-list that lacks one of its three keys is skipped, with false.
    auto* broken = new FAttributes;
    auto* sub = new FAttributes;
    sub->setString("SubNodeName", "Synth");
    sub->setString("SubNodeClass", "Synth");
    sub->addInt("Parameter Tags", 100);
    sub->addFloat("Parameter Values", 1.0);
    broken->queueObject("SubSnapshots", sub);
    EXPECT_FALSE(target->restoreParameterState(*broken));
    EXPECT_EQ(renamed->value(0).getValue(), 3);
    broken->releaseRef();
    attributes->releaseRef();
}

// ---------------------------------------------------------------------------
// Automation capture

TEST(AutomationCapture, WritesTheOldAndTheNewValueOfEveryParameterAtOneTime)
{
    StateNodeHolder<> device(new RangeNode("Device", {{0, 100}, {0, 100}}));
    device->notAutomatable = 101;
    RangeNode* child = addRangeChild(device.node, "Child", {{0, 10}, {0, 10}});
    auto* link = new RecordingAutomation;
    device->setAutomationLink(link);
    device->value(0).setValue(20);
    device->value(1).setValue(30);
    child->value(0).setValue(2);
    child->value(1).setValue(4);
    ChangeRecorder recorder;
    device->value(0).addDependent(&recorder);
    {
        PAutomationParamCollector capture(12.5, device.node, 0);
        // The device's automatable one and both of the child's, each recorded
        // by the device's link. The child's are the child's own values.
        ASSERT_EQ(capture.countStates(), 3);
        EXPECT_EQ(capture.getState(0).value, &device->value(0));
        EXPECT_EQ(capture.getState(1).value, &child->value(0));
        EXPECT_EQ(capture.getState(2).value, &child->value(1));
        for (int32 i = 0; i < 3; ++i)
            EXPECT_EQ(capture.getState(i).owner, device.node);
        device->value(0).setValue(80);
        child->value(0).setValue(9);
        recorder.clear();
    }
    ASSERT_EQ(link->recorded.size(), 6u);
    for (const auto& record : link->recorded)
    {
        EXPECT_EQ(record.time, 12.5);
        EXPECT_EQ(record.node, device.node);
    }
    EXPECT_EQ(link->recorded[0].value, &device->value(0));
    EXPECT_EQ(link->recorded[1].value, &device->value(0));
    EXPECT_EQ(device->value(0).getValue(), 80);
    EXPECT_EQ(child->value(0).getValue(), 9);
    EXPECT_EQ(child->value(1).getValue(), 4);
    // The values end unmarked, with notices on, and their dependents heard
    // nothing of the writing.
    EXPECT_FALSE(device->value(0).isMarked());
    EXPECT_TRUE(device->value(0).isNotifyEnabled());
    EXPECT_EQ(recorder.count(1), 0);
    device->value(0).removeDependent(&recorder);
    device->setAutomationLink(nullptr);
    link->release();
}

TEST(AutomationCapture, RecordsTheOldValueThenTheNewOneWhileTheValueIsMarked)
{
    class Probe : public RecordingAutomation
    {
    public:
        bool parameterChanged(double time, PDeviceNode* node, UValue* value) override
        {
            seen.push_back(value->getValue());
            marked.push_back(value->isMarked());
            return RecordingAutomation::parameterChanged(time, node, value);
        }
        std::vector<int32> seen;
        std::vector<bool> marked;
    };
    StateNodeHolder<> device(new RangeNode("Device", {{0, 100}}));
    auto* link = new Probe;
    device->setAutomationLink(link);
    device->value(0).setValue(10);
    {
        PAutomationParamCollector capture(1.0, device.node, 0);
        device->value(0).setValue(60);
    }
    EXPECT_EQ(link->seen, (std::vector<int32>{10, 60}));
    EXPECT_EQ(link->marked, (std::vector<bool>{true, true}));
    device->setAutomationLink(nullptr);
    link->release();
}

TEST(AutomationCapture, CollectsNothingWithoutLinkOrBeyondTheMaximum)
{
    StateNodeHolder<> unlinked(new RangeNode("Unlinked", {{0, 100}, {0, 100}}));
    {
        PAutomationParamCollector capture(0.0, unlinked.node, 0);
        EXPECT_EQ(capture.countStates(), 0);
        EXPECT_FALSE(capture.collect(unlinked.node, 0));
    }

    StateNodeHolder<> device(new RangeNode("Device", {{0, 100}, {0, 100}}));
    auto* link = new RecordingAutomation;
    device->setAutomationLink(link);
    {
        PAutomationParamCollector capture(0.0, device.node, 1);
        EXPECT_EQ(capture.countStates(), 0);
        EXPECT_FALSE(capture.collect(device.node, 1));
        EXPECT_TRUE(capture.collect(device.node, 2));
        EXPECT_EQ(capture.countStates(), 2);
        EXPECT_FALSE(capture.collect(device.node, 1));
    }
    EXPECT_TRUE(link->recorded.empty());
    device->setAutomationLink(nullptr);
    link->release();
}

TEST(AutomationCapture, StopsAtAutomationOwnersBelowAndAbove)
{
    StateNodeHolder<> device(new RangeNode("Device", {{0, 10}}));
    auto* link = new RecordingAutomation;
    device->setAutomationLink(link);
    // A channel below is an automation owner with a link of its own: its
    // parameters are not the device's.
    RangeNode* owner = addRangeChild(device.node, "Owner", {{0, 10}});
    owner->setNodeFlags(PDeviceNode::kAutomationOwner);
    auto* ownLink = new RecordingAutomation;
    owner->setAutomationLink(ownLink);
    RangeNode* plain = addRangeChild(device.node, "Plain", {{0, 10}});
    {
        PAutomationParamCollector capture(0.0, device.node, 0);
        EXPECT_EQ(capture.countStates(), 2);
    }
    // Collecting from below an owner without a link finds nothing above it.
    RangeNode* deep = addRangeChild(plain, "Deep", {{0, 10}});
    plain->setNodeFlags(PDeviceNode::kAutomationOwner);
    EXPECT_EQ(PAutomationParamCollector::findAutomationHolder(deep), nullptr);
    EXPECT_EQ(PAutomationParamCollector::findAutomationHolder(owner), owner);
    plain->setNodeFlags(0);
    EXPECT_EQ(PAutomationParamCollector::findAutomationHolder(deep), device.node);
    owner->setAutomationLink(nullptr);
    device->setAutomationLink(nullptr);
    ownLink->release();
    link->release();
}

// ---------------------------------------------------------------------------
// Flat numbering

TEST(FlatParameterIndex, CountsTheNodeFirstThenEachChildsWholeSubtree)
{
    StateNodeHolder<> parent(new RangeNode("Parent", {{0, 1}, {0, 1}}));
    RangeNode* first = addRangeChild(parent.node, "First", {{0, 1}, {0, 1}, {0, 1}});
    addRangeChild(first, "Grandchild", {{0, 1}});
    RangeNode* second = addRangeChild(parent.node, "Second", {{0, 1}, {0, 1}});
    EXPECT_EQ(countAllParameters(parent.node), 2 + 3 + 1 + 2);
    EXPECT_EQ(countAllParameters(nullptr), 0);

    struct Case
    {
        int32 index;
        PDeviceNode* node;
        int32 tag;
    };
    PDeviceNode* grandchild = static_cast<PDeviceNode*>(first->getChild(0));
    const Case cases[] = {
        {0, parent.node, 100}, {1, parent.node, 101}, {2, first, 100},  {4, first, 102},
        {5, grandchild, 100},  {6, second, 100},      {7, second, 101},
    };
    for (const Case& c : cases)
    {
        PDeviceNode* node = nullptr;
        int32 tag = -1;
        ASSERT_TRUE(findParameterByFlatIndex(parent.node, c.index, node, tag)) << c.index;
        EXPECT_EQ(node, c.node) << c.index;
        EXPECT_EQ(tag, c.tag) << c.index;
    }
    PDeviceNode* node = nullptr;
    int32 tag = -1;
    EXPECT_FALSE(findParameterByFlatIndex(parent.node, 8, node, tag));
    EXPECT_FALSE(findParameterByFlatIndex(parent.node, -1, node, tag));
}
