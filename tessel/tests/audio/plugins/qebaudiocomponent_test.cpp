/*
 * Loads small test plug-ins, wraps them in the host's component and controller objects and checks
 * what crosses between the two sides: identity, latency, activation, speaker masks and state. The
 * fixture's tests install a module by name and create the component from its class id; where a
 * controller is made, it comes from that component and is released before it. Results are read
 * from the wrappers' answers, from counts of events the module reports, or from a probe interface
 * inside the plug-in. The last test needs no module and drives the controller wrapper with a stub.
 */
#include "audio/plugins/host/qebaudiocomponent.h"
#include "audio/plugins/host/qebhostcontext.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/containers/cmarray.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/vstring.h"

#include "modules/testeffectprobe.h"
#include "plugintesting.h"

#include <gtest/gtest.h>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;
using plugintesting::InstalledPlugin;

namespace
{

class QebAudioComponentTest : public testing::Test
{
protected:
    void SetUp() override { FPreInitializer::runAll(); }

    // Asks the plug-in object itself for a test-only interface that shows what it last received
    // from the host. The pointer starts as null, so a plug-in that does not answer shows up as
    // null, which callers assert on before reading fields.
    static QebTestEffectProbe* probeOf(QebAudioComponent* component)
    {
        void* probe = nullptr;
        component->getPlugin()->queryInterface(kTestEffectProbeIid.toTUID(), &probe);
        return static_cast<QebTestEffectProbe*>(probe);
    }
};

TEST_F(QebAudioComponentTest, CreatedByClassIdWithItsController)
{
    InstalledPlugin plugin("QvGain");
    ASSERT_EQ(plugin.scanned, 1);
    QebAudioComponent* component = QebAudioComponent::create(plugin.component());
    ASSERT_NE(component, nullptr);
    EXPECT_TRUE(component->isValid());
    EXPECT_EQ(std::u16string(component->getName()), u"Gain");
    // One INITIALIZE right after create() shows that creation includes initialization; the caller
    // has no second step to take.
    EXPECT_EQ(plugin.events("INITIALIZE"), 1);
    FUID controllerId;
    ASSERT_TRUE(component->controllerClassId(controllerId));
    EXPECT_TRUE(controllerId == plugin.controller());

    QebEditController* controller = component->createController();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->isValid());
    EXPECT_EQ(controller->parameterCount(), 1);
    // The component's state crosses to the controller.
    auto* stream = new FMemoryStream;
    ASSERT_TRUE(component->getState(stream));
    // Writing the state moved the stream position forward, so it goes back to the start before the
    // controller reads the same bytes.
    stream->seek(0, 0, nullptr);
    EXPECT_TRUE(controller->setComponentState(stream));
    EXPECT_FLOAT_EQ(controller->normalizedValue(0), 1.0f);
    stream->releaseRef();

    controller->release();
    // The controller is a separate object here with its own terminate event. Releasing its wrapper
    // ends it at once, while the component lives on until its own release below.
    EXPECT_EQ(plugin.events("CONTROLLER_TERMINATE"), 1);
    component->release();
    EXPECT_EQ(plugin.events("TERMINATE"), 1);
}

// One plug-in object serves as component and controller. The controller wrapper then has the
// interface and can count parameters, but it is not valid by itself and refuses to initialize,
// because the component already did that. Termination follows the component's release, not the
// controller's.
TEST_F(QebAudioComponentTest, ACombinedObjectIsTerminatedOnce)
{
    InstalledPlugin plugin("QvCombined");
    QebAudioComponent* component = QebAudioComponent::create(plugin.component());
    ASSERT_NE(component, nullptr);
    QebEditController* controller = component->createController();
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(controller->isValid());
    EXPECT_FALSE(controller->initialize());
    EXPECT_NE(controller->getController(), nullptr);
    EXPECT_EQ(controller->parameterCount(), 1);
    controller->release();
    EXPECT_EQ(plugin.events("TERMINATE"), 0);
    component->release();
    EXPECT_EQ(plugin.events("TERMINATE"), 1);
    EXPECT_EQ(plugin.events("INITIALIZE"), 1);
}

TEST_F(QebAudioComponentTest, WithoutControllerClassOrWithFailingInitialize)
{
    InstalledPlugin alone("QvNoController");
    QebAudioComponent* component = QebAudioComponent::create(alone.component());
    ASSERT_NE(component, nullptr);
    FUID id;
    EXPECT_FALSE(component->controllerClassId(id));
    EXPECT_EQ(component->createController(), nullptr);
    component->release();

    InstalledPlugin failing("QvInitFails");
    EXPECT_EQ(QebAudioComponent::create(failing.component()), nullptr);
    EXPECT_EQ(failing.events("INITIALIZE"), 1);
    // A component whose initialize fails is still terminated, exactly once, before create()
    // returns null.
    EXPECT_EQ(failing.events("TERMINATE"), 1);
    EXPECT_EQ(QebAudioComponent::create(FUID(1, 2, 3, 4)), nullptr);
}

TEST_F(QebAudioComponentTest, ActivationReachesThePlugInOnlyOnChange)
{
    InstalledPlugin plugin("QvGain");
    QebAudioComponent* component = QebAudioComponent::create(plugin.component());
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->latencySamples(), 32);
    // The second read is answered from the remembered 32, so the plug-in is asked once for the two
    // calls.
    EXPECT_EQ(component->latencySamples(), 32);
    EXPECT_EQ(plugin.events("LATENCY"), 1);
    component->setActive(true);
    component->setActive(true);
    EXPECT_EQ(plugin.events("ACTIVATE"), 1);
    // Each call forgets the latency.
    component->latencySamples();
    // The count goes from 1 to 2: the value remembered before activation was dropped and had to be
    // asked for again.
    EXPECT_EQ(plugin.events("LATENCY"), 2);
    component->setActive(false);
    EXPECT_EQ(plugin.events("DEACTIVATE"), 1);
    component->release();
}

TEST_F(QebAudioComponentTest, ArrangementsCrossAsSpeakerMasks)
{
    InstalledPlugin plugin("QvGain");
    QebAudioComponent* component = QebAudioComponent::create(plugin.component());
    ASSERT_NE(component, nullptr);
    QebTestEffectProbe* probe = probeOf(component);
    ASSERT_NE(probe, nullptr);
    // A fresh component has no processing set-up. The next call depends on this, since it must
    // supply the default of 1024 samples at 44100 Hz by itself.
    EXPECT_FALSE(component->isProcessingSetUp());

    const ASpeakerArrangement mono(ASpeakerArrangement::kMono);
    const ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    EXPECT_TRUE(component->setBusArrangements(mono, stereo));
    // Before any set-up the default one is applied first.
    EXPECT_EQ(probe->lastMaxBlock, 1024);
    // The unary plus makes a temporary copy, so the macro's const reference does not bind to the
    // probe's field itself.
    EXPECT_EQ(+probe->lastSetupRate, 44100.0);
    EXPECT_EQ(probe->lastInputArrangement, 0x80000u);
    EXPECT_EQ(probe->lastInputCount, 1);

    CmArray empty;
    CmArray outputs;
    // With ownership set, the array is responsible for the arrangement allocated next; nothing
    // else in this test deletes it.
    outputs.ownership = 1;
    outputs.add(new ASpeakerArrangement(stereo));
    EXPECT_TRUE(component->setBusArrangements(&empty, &outputs));
    EXPECT_EQ(probe->lastInputCount, 0);
    // No inputs cross as a null pointer with count 0, not as a pointer to an empty list.
    EXPECT_TRUE(probe->lastInputsNull);

    // After an explicit set-up no default is applied.
    ProcessSetup setup{kRealtime, kSample32, 256, 96000.0};
    EXPECT_TRUE(component->setupProcessing(setup));
    component->setBusArrangements(stereo, stereo);
    // Still 256 from the explicit set-up; applying the default again would have put 1024 here.
    EXPECT_EQ(probe->lastMaxBlock, 256);

    ASpeakerArrangement read;
    ASSERT_TRUE(component->inputArrangement(0, read));
    EXPECT_EQ(read.getSpeakerCount(), 2);
    EXPECT_FALSE(component->inputArrangement(5, read));
    component->release();
}

TEST_F(QebAudioComponentTest, StateThatIsNotImplementedCountsAsSuccess)
{
    InstalledPlugin plugin("QvNoState");
    QebAudioComponent* component = QebAudioComponent::create(plugin.component());
    ASSERT_NE(component, nullptr);
    QebEditController* controller = component->createController();
    ASSERT_NE(controller, nullptr);
    auto* stream = new FMemoryStream;
    EXPECT_TRUE(component->getState(stream));
    // Starts at -1 so that a tell() that writes nothing cannot pass for an empty stream.
    int64 size = -1;
    stream->tell(&size);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(component->setState(stream));
    EXPECT_TRUE(controller->getState(stream));
    // Only the component state handed to the controller insists on 0.
    EXPECT_FALSE(controller->setComponentState(stream));
    // The controller that just refused a real stream accepts null: having no state to hand over is
    // not a failure.
    EXPECT_TRUE(controller->setComponentState(nullptr));
    stream->releaseRef();
    controller->release();
    component->release();
}

// A controller whose text parsing answers a fixed value.
class Parsing : public EditController
{
public:
    explicit Parsing(double answer) : answer(answer) {}
    tresult parseParameter(ParamID, const char16*, ParamValue& value) override
    {
        // Passes the number on unchecked, even outside 0 to 1, so any clamping seen in the test
        // comes from the wrapper.
        value = answer;
        return kResultOk;
    }
    double answer;
};

TEST(QebEditController, TextToValueIsClamped)
{
    // 1.7 must come back as 1, -0.2 as 0, and 0.25 unchanged. The first pair spells out its type,
    // which fixes the element type for the bare braces after it.
    for (auto [answer, expected] : {std::pair{1.7, 1.0f}, {-0.2, 0.0f}, {0.25, 0.25f}})
    {
        auto* plugin = new Parsing(answer);
        auto* instance = new QebEditController(static_cast<IEditController*>(plugin), nullptr);
        float value = -1.0f;
        EXPECT_TRUE(instance->textToValue(0, u"x", value));
        EXPECT_EQ(value, expected) << answer;
        EXPECT_FALSE(instance->textToValue(0, u"", value));
        instance->release();
        // The test still holds the reference from new, so the stub outlives the wrapper that uses
        // it.
        plugin->release();
    }
}

} // namespace
