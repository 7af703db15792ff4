// The parameter flow through a device with a loaded test plug-in: host
// values reach the block's changes once per block, the plug-in's own edits
// in knob mode reach it through the dependency update, and automation is
// recorded instead of sent when the value reports edits to it.

#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/device/qebparamvalue.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "gui/controller/ucontroller.h"

#include "../plugintesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;
using plugintesting::InstalledPlugin;

namespace
{

struct DevicePoint
{
    ParamID id;
    int32 offset;
    double value;
};

std::vector<DevicePoint> blockChanges(QebCtrlInternalEffect& device)
{
    QebEffectBlock block;
    device.supplyBlock(0.0, 256.0 / 48000.0, block);
    std::vector<DevicePoint> points;
    if (!block.inputChanges) return points;
    for (int32 q = 0; q < block.inputChanges->queueCount(); ++q)
    {
        IParamValueQueue* queue = block.inputChanges->queueAt(q);
        for (int32 p = 0; p < queue->pointCount(); ++p)
        {
            DevicePoint point{queue->parameterId(), 0, 0.0};
            queue->pointAt(p, point.offset, point.value);
            points.push_back(point);
        }
    }
    return points;
}

class Recorder : public IQebAutomationClient
{
public:
    int32 countAutomated() QUIVRA_NONBLOCKING override { return 0; }
    ParamID automatedId(int32) QUIVRA_NONBLOCKING override { return 0; }
    int32 pointsInRange(int32, double, double, QebAutomationPoint*, int32) QUIVRA_NONBLOCKING override
    {
        return 0;
    }
    bool isWriting() override { return writing; }
    void recordValue(double, CmObject*, UValue* value) override
    {
        recorded.push_back(value->getNormalized());
    }
    bool writing = false;
    std::vector<float> recorded;
};

class DeviceFlow : public testing::Test
{
protected:
    void SetUp() override { FPreInitializer::runAll(); }
    static QebCtrlInternalEffect* load(const InstalledPlugin& plugin)
    {
        auto* device = new QebCtrlInternalEffect;
        EXPECT_TRUE(device->setPlugin(plugin.component(), nullptr));
        return device;
    }
};

TEST_F(DeviceFlow, FiveMovesBetweenBlocksGiveOneChangeWithTheLastValue)
{
    InstalledPlugin plugin("QvGain");
    QebCtrlInternalEffect* device = load(plugin);
    UValue* gain = device->getValueByTag(QebCtrlInternalEffect::kTagBase);
    ASSERT_NE(gain, nullptr);
    for (float v : {0.1f, 0.2f, 0.3f, 0.4f, 0.5f})
    {
        gain->setNormalizedValue(v, true);
        UController::instance().idle();
    }
    auto points = blockChanges(*device);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].id, 0u);
    EXPECT_EQ(points[0].offset, 0);
    EXPECT_FLOAT_EQ(static_cast<float>(points[0].value), 0.5f);
    EXPECT_TRUE(blockChanges(*device).empty());
    device->unloadPlugin();
    device->release();
}

// The plug-in's own editor moves a parameter: the edit callback does not
// queue it (it is pending for the call); the dependency update does.
TEST_F(DeviceFlow, KnobModeEditsReachTheProcessorThroughTheUpdate)
{
    InstalledPlugin plugin("QvKnobs");
    QebCtrlInternalEffect* device = load(plugin);
    ASSERT_TRUE(device->hasKnobModeController());
    EXPECT_EQ(device->editStarted(0), kResultOk);
    EXPECT_EQ(device->editValue(0, 0.25), kResultOk);
    UController::instance().idle();
    auto points = blockChanges(*device);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_FLOAT_EQ(static_cast<float>(points[0].value), 0.25f);
    EXPECT_EQ(device->editEnded(0), kResultOk);
    // Edits of identifiers without a value succeed and do nothing.
    EXPECT_EQ(device->editValue(999, 0.5), kResultOk);
    device->unloadPlugin();
    device->release();
}

TEST_F(DeviceFlow, ValuesWithEditBracketingAreRecordedByTheAutomation)
{
    InstalledPlugin plugin("QvGain");
    QebCtrlInternalEffect* device = load(plugin);
    Recorder recorder;
    device->setAutomationClient(&recorder);
    auto* gain = static_cast<QebParamValue*>(device->getValueByTag(QebCtrlInternalEffect::kTagBase));
    ASSERT_TRUE(gain->hasEditBracketing());
    device->editValue(0, 0.6);
    ASSERT_FALSE(recorder.recorded.empty());
    EXPECT_FLOAT_EQ(recorder.recorded.back(), 0.6f);
    // The automation plays it back through the value, which queues it.
    EXPECT_TRUE(blockChanges(*device).empty());
    device->valueChanged(gain, -1.0);
    EXPECT_EQ(blockChanges(*device).size(), 1u);
    device->setAutomationClient(nullptr);
    device->unloadPlugin();
    device->release();
}

TEST_F(DeviceFlow, UnloadingEmptiesTheRing)
{
    InstalledPlugin plugin("QvGain");
    QebCtrlInternalEffect* device = load(plugin);
    auto* gain = static_cast<QebParamValue*>(device->getValueByTag(QebCtrlInternalEffect::kTagBase));
    device->valueChanged(gain, -1.0);
    EXPECT_TRUE(device->getParameterFlow().hasPending());
    device->unloadPlugin();
    EXPECT_FALSE(device->getParameterFlow().hasPending());
    EXPECT_FALSE(device->getParameterFlow().isAllocated());
    device->release();
}

} // namespace

namespace
{

TEST_F(DeviceFlow, TitleAndUnitValuesByPathAreMadeOnceAndFollowTheParameter)
{
    InstalledPlugin plugin("QvGain");
    QebCtrlInternalEffect* device = load(plugin);
    UValue* title = device->findValueByPath("title0");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(device->findValueByPath("title0"), title);
    auto* parameter = static_cast<QebParamValue*>(device->findValueByPath("param0"));
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter, device->getValueByTag(QebCtrlInternalEffect::kTagBase));
    auto text = [](UValue* value)
    { return std::string(String(static_cast<UStringValue*>(value)->getString()).text8()); };
    EXPECT_EQ(text(title), std::string(String(parameter->getTitle()).text8()));
    UValue* unit = device->findValueByPath("unit0");
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(text(unit), std::string(String(parameter->getUnits()).text8()));
    // A titles restart reads the titles again and the text values follow.
    static_cast<UStringValue*>(title)->setString(u"stale");
    EXPECT_EQ(device->restartRequested(QebCtrlInternalEffect::kTitlesChanged), kResultOk);
    EXPECT_EQ(text(title), std::string(String(parameter->getTitle()).text8()));
    struct Case
    {
        const char8* path;
    };
    for (const Case& c : {Case{"title"}, Case{"titlex"}, Case{"param99"}, Case{"unit-1"}})
        EXPECT_EQ(device->findFlowValueByPath(c.path), nullptr) << c.path;
    device->unloadPlugin();
    device->release();
}

} // namespace

#include "transport/transport/tgtransport.h"

namespace
{

// Writing automation while the transport runs, an edit without its start
// latches the parameter; the stop ends the edit, records it once more and
// the device stops listening.
TEST_F(DeviceFlow, LatchedEditEndsWithTheTransportStop)
{
    auto* transport = new TGTransport;
    InstalledPlugin plugin("QvGain");
    QebCtrlInternalEffect* device = load(plugin);
    Recorder recorder;
    recorder.writing = true;
    device->setAutomationClient(&recorder);
    transport->ITransport::setTransportState(3);
    const int32 listeners = transport->countListeners();
    UValue* gain = device->getValueByTag(QebCtrlInternalEffect::kTagBase);
    device->editValue(0, 0.4);
    EXPECT_TRUE(gain->isEditing());
    EXPECT_EQ(transport->countListeners(), listeners + 1);
    // Latched once: a second move adds no listener.
    device->editValue(0, 0.45);
    EXPECT_EQ(transport->countListeners(), listeners + 1);
    const size_t recorded = recorder.recorded.size();
    // The stop the transport tells its listeners.
    transport->TTransport::stop();
    EXPECT_FALSE(gain->isEditing());
    EXPECT_EQ(recorder.recorded.size(), recorded + 1);
    EXPECT_EQ(transport->countListeners(), listeners);
    device->setAutomationClient(nullptr);
    device->unloadPlugin();
    device->release();
    transport->ITransport::setTransportState(0);
    transport->releaseRef();
}

// Not latched: a stopped transport, or an edit begun through the value.
TEST_F(DeviceFlow, NoLatchWithoutRunningTransportOrForAnEditBegun)
{
    auto* transport = new TGTransport;
    InstalledPlugin plugin("QvGain");
    QebCtrlInternalEffect* device = load(plugin);
    Recorder recorder;
    recorder.writing = true;
    device->setAutomationClient(&recorder);
    const int32 listeners = transport->countListeners();
    auto* gain = static_cast<QebParamValue*>(device->getValueByTag(QebCtrlInternalEffect::kTagBase));
    device->editValue(0, 0.4);
    EXPECT_FALSE(gain->isEditing());
    transport->ITransport::setTransportState(3);
    gain->setEditBegun(true);
    device->editValue(0, 0.5);
    EXPECT_FALSE(gain->isEditing());
    EXPECT_EQ(transport->countListeners(), listeners);
    device->setAutomationClient(nullptr);
    device->unloadPlugin();
    device->release();
    transport->ITransport::setTransportState(0);
    transport->releaseRef();
}

} // namespace

#include "platform/threads/monotonic.h"

namespace
{

// The processor's output changes reach the host value in the idle pass,
// once their stamp has passed.
TEST_F(DeviceFlow, OutputChangesReachTheHostValueWhenTheirTimeHasCome)
{
    InstalledPlugin plugin("QvOutputFuture");
    QebCtrlInternalEffect* device = load(plugin);
    device->setActive(true);
    UValue* level = device->getValueByTag(QebCtrlInternalEffect::kTagBase + 1);
    ASSERT_NE(level, nullptr);
    const int64 now = Platform::monotonicNanoseconds();
    struct Case
    {
        const char* what;
        int64 systemTime;
        float value;
        bool applied;
    };
    const Case cases[] = {
        // In stamp order: the history hands changes over in the order pushed.
        {"stamped 20 ms after a block a second ago", now - 1'000'000'000, 0.25f, true},
        {"stamped ten seconds ahead", now + 10'000'000'000, 0.75f, false},
    };
    for (const Case& c : cases)
    {
        int32 index = 0;
        IParamValueQueue* queue = device->getOutputChanges().addQueue(1, index);
        ASSERT_NE(queue, nullptr) << c.what;
        queue->addPoint(0, c.value, index);
        device->blockProcessed(0.0, c.systemTime, 0.020);
        device->idle(0);
        if (c.applied)
            EXPECT_FLOAT_EQ(level->getNormalized(), c.value) << c.what;
        else
            EXPECT_FLOAT_EQ(level->getNormalized(), 0.25f) << c.what;
    }
    device->setActive(false);
    device->unloadPlugin();
    device->release();
}

} // namespace

namespace
{

TEST_F(DeviceFlow, QueriesOfParametersByIndex)
{
    InstalledPlugin plugin("QvOutputFuture");
    QebCtrlInternalEffect* device = load(plugin);
    struct Case
    {
        const char8* key;
        bool answer;
    };
    const Case cases[] = {
        {"hasProgram", true}, {"multiProgram", false}, {"hasParam0", true},   {"hasParam1", true},
        {"hasParam7", false}, {"isReadOnly0", false},  {"isReadOnly1", true}, {"isReverse0", false},
        {"hasBypass", false}, {"hasParam", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(device->hasProperty(c.key), c.answer) << c.key;
    EXPECT_TRUE(device->isPluginParameterTag(QebCtrlInternalEffect::kTagBase));
    EXPECT_FALSE(device->isPluginParameterTag(QebCtrlInternalEffect::kTagBase - 1));
    // A tag without a value still counts as a plug-in parameter.
    EXPECT_TRUE(device->isPluginParameterTag(QebCtrlInternalEffect::kTagBase + 500));
    device->unloadPlugin();
    device->release();
}

// The program-change parameter is no plug-in parameter for the lists of
// automatable parameters, and "hasParam" leaves it out.
TEST_F(DeviceFlow, TheProgramChangeParameterIsLeftOut)
{
    InstalledPlugin plugin("QvUnits");
    QebCtrlInternalEffect* device = load(plugin);
    QebUnitNode* root = device->getRootUnit();
    ASSERT_NE(root, nullptr);
    int32 programIndex = -1;
    for (int32 i = 0; i < root->totalParameterCount(); ++i)
        if (QebParamValue* value = root->parameterAtGlobalIndex(i);
            value && (value->getParameterFlags() & ParameterInfo::kIsProgramChange) != 0)
            programIndex = i;
    ASSERT_GE(programIndex, 0);
    QebParamValue* program = root->parameterAtGlobalIndex(programIndex);
    EXPECT_FALSE(device->isPluginParameterTag(static_cast<int32>(program->getParameterTag())));
    EXPECT_FALSE(device->hasProperty(("hasParam" + std::to_string(programIndex)).c_str()));
    device->unloadPlugin();
    device->release();
}

} // namespace
