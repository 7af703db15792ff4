/*
 * Checks the building blocks a plug-in is made from (effect, controllers, arrays, process buffers)
 * and the host's PlugInstance, which wraps a plug-in together with its description. Two small
 * effects serve as subjects, one with a fixed set of buses and one that counts its initialize and
 * terminate calls. Objects made with new start with one reference owned by the test, so the final
 * release() calls are part of what is checked: the last one on an instance is what brings
 * terminate to the plug-in.
 */
#include "audio/plugins/host/pluginstance.h"
#include "audio/plugins/interface/qebpluginhelpers.h"
#include "base/components/fcomponentdescription.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

// Supplies one input, one output and one event bus. The arrangement 3 is reported as two channels,
// and 16 is the channel count of the event bus.
class TestEffect : public AudioEffect
{
public:
    TestEffect()
    {
        addAudioInput(u"In", 3);
        addAudioOutput(u"Out", 3);
        addEventInput(u"Events", 16);
    }
};

TEST(PlugInHelpers, ResultCodesAreThoseOfTheInterface)
{
    // The codes are compared with literal numbers because plug-in and host exchange them as plain
    // integers, so a changed value would break the agreement between them.
    EXPECT_EQ(kResultOk, 0);
    EXPECT_EQ(kResultFalse, 1);
    EXPECT_EQ(kInvalidArgument, 2);
    EXPECT_EQ(kNotImplemented, 3);
    EXPECT_EQ(kNoInterface, -1);
}

TEST(PlugInHelpers, IdentifiersAreStoredInByteOrder)
{
    // Room for 32 hexadecimal digits and the terminator.
    char text[33];
    IComponent::iid.toString(text);
    EXPECT_STREQ(text, "E831FF31F2D54301928EBBEE25697802");
    kPluginBaseIid.toString(text);
    EXPECT_STREQ(text, "22888DDB156E45AE8358B34808190625");
    // The framework's own identifier of the base interface is the same one.
    EXPECT_TRUE(IPluginBase::iid == kPluginBaseIid);
    // Four numbers, each stored big-endian.
    IMissingSetup::iid.toString(text);
    EXPECT_STREQ(text, "C21577FCFDA748C6821928622198ED8A");
}

TEST(PlugInHelpers, OnePeerAtATime)
{
    auto* effect = new TestEffect;
    auto* first = new TestEffect;
    auto* second = new TestEffect;
    EXPECT_EQ(effect->connect(nullptr), kInvalidArgument);
    EXPECT_EQ(effect->connect(first), kResultOk);
    // A second peer is refused while one is connected, and disconnect() accepts only the current
    // peer, so neither call disturbs the existing link.
    EXPECT_EQ(effect->connect(second), kResultFalse);
    EXPECT_EQ(effect->getPeer(), first);
    EXPECT_EQ(effect->disconnect(second), kResultFalse);
    EXPECT_EQ(effect->getPeer(), first);
    EXPECT_EQ(effect->disconnect(first), kResultOk);
    EXPECT_EQ(effect->getPeer(), nullptr);
    // The peer's count is back where it was.
    EXPECT_EQ(first->addRef(), 2u);
    first->release();
    first->release();
    second->release();
    effect->release();
}

TEST(PlugInHelpers, BusesDescribeThemselves)
{
    auto* effect = new TestEffect;
    BusInfo info{};
    ASSERT_EQ(effect->describeBus(kAudio, kInput, 0, info), kResultOk);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.mediaType, kAudio);
    EXPECT_EQ(info.direction, kInput);
    EXPECT_EQ(std::u16string(info.name), u"In");
    EXPECT_EQ(effect->describeBus(kEvent, kInput, 0, info), kResultOk);
    EXPECT_EQ(info.channelCount, 16);
    // An unknown media type is handled like an index out of range: a false result here and a count
    // of 0 below.
    EXPECT_EQ(effect->describeBus(7, kInput, 0, info), kResultFalse);
    EXPECT_EQ(effect->describeBus(kAudio, kOutput, 1, info), kResultFalse);
    EXPECT_EQ(effect->countBuses(7, kInput), 0);
    EXPECT_EQ(effect->setBusActive(kAudio, kOutput, 3, 1), kResultFalse);
    effect->release();
}

TEST(PlugInHelpers, ProcessingSetUpTakesOnly32BitSamples)
{
    auto* effect = new TestEffect;
    EXPECT_EQ(effect->getSetup().maxSamplesPerBlock, 1024);
    // The unary plus passes a copy of the number, so the reference parameters of EXPECT_EQ do not
    // bind to the field itself.
    EXPECT_EQ(+effect->getSetup().sampleRate, 44100.0);
    ProcessSetup wide{kRealtime, kSample64, 512, 96000.0};
    // A refused setup must leave the old one untouched, so the rate is still 44100 and not 96000.
    EXPECT_EQ(effect->prepareProcessing(wide), kResultFalse);
    EXPECT_EQ(+effect->getSetup().sampleRate, 44100.0);
    ProcessSetup narrow{kOffline, kSample32, 512, 96000.0};
    EXPECT_EQ(effect->prepareProcessing(narrow), kResultOk);
    EXPECT_EQ(effect->getSetup().maxSamplesPerBlock, 512);
    effect->release();
}

TEST(PlugInHelpers, ParametersClampAndNumberThemselves)
{
    auto* controller = new EditController;
    for (int i = 0; i < 3; ++i)
        controller->addParameter(u"P", u"dB", 0, 0.25, ParameterInfo::kCanAutomate, 10 + i);
    // An id of -1 asks for a number. It is the count of parameters already present, 3, and not one
    // more than the highest id, which would be 13.
    Parameter* fourth = controller->addParameter(u"Fourth", u"", 1, 0.0, 0, -1);
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(fourth->info.id, 3u);
    EXPECT_EQ(fourth->info.shortTitle[0], 0);

    Parameter* first = controller->getParameter(10);
    ASSERT_NE(first, nullptr);
    // 1.7 is clamped to 1.0, and the result tells whether the stored value changed. Setting 1.0
    // again changes nothing and gives false.
    EXPECT_TRUE(first->setValue(1.7));
    EXPECT_EQ(first->value, 1.0);
    EXPECT_FALSE(first->setValue(1.0));
    EXPECT_EQ(controller->getParameterValue(99), 0.0);
    EXPECT_EQ(controller->setParameterValue(99, 0.5), kResultFalse);

    String128 text{};
    // Parameter 3 has one step, so it shows a switch text and 0.8 counts as on. Parameter 10 has
    // no steps and shows four decimals.
    EXPECT_EQ(controller->formatParameter(3, 0.8, text), kResultOk);
    EXPECT_EQ(std::u16string(text), u"On");
    EXPECT_EQ(controller->formatParameter(10, 0.25, text), kResultOk);
    EXPECT_EQ(std::u16string(text), u"0.2500");
    ParamValue parsed = 0.0;
    EXPECT_EQ(controller->parseParameter(10, u"0.75", parsed), kResultOk);
    EXPECT_EQ(parsed, 0.75);
    EXPECT_EQ(controller->parseParameter(42, u"0.75", parsed), kResultFalse);
    EXPECT_EQ(controller->startEdit(10), kResultFalse); // no handler
    controller->release();
}

TEST(PlugInHelpers, UnitsAnswerThroughTheirOwnInterface)
{
    auto* controller = new EditControllerEx1;
    UnitInfo info{};
    info.id = 4;
    info.parentUnitId = -1;
    controller->addUnit(info);
    void* answer = nullptr;
    // The query adds a reference to the shared object, which units->release() gives back below.
    // Only then can the controller's last release() return 0.
    ASSERT_EQ(controller->queryInterface(IUnitInfo::iid.toTUID(), &answer), kResultOk);
    auto* units = static_cast<IUnitInfo*>(answer);
    EXPECT_EQ(units->countUnits(), 1);
    UnitInfo read{};
    EXPECT_EQ(units->describeUnit(0, read), kResultOk);
    EXPECT_EQ(read.id, 4);
    EXPECT_EQ(units->describeUnit(1, read), kResultFalse);
    // Units are described by index but selected by id, hence 0 above and 4 here.
    EXPECT_EQ(units->setCurrentUnit(4), kResultOk);
    EXPECT_EQ(units->getCurrentUnit(), 4);
    EXPECT_EQ(units->countProgramLists(), 0);
    EXPECT_EQ(units->hasPitchNames(0, 0), kResultFalse);
    // The controller's own interface is still there, and both count on one object.
    EXPECT_EQ(controller->queryInterface(IEditController::iid.toTUID(), &answer), kResultOk);
    static_cast<IEditController*>(answer)->release();
    units->release();
    EXPECT_EQ(controller->release(), 0u);
}

TEST(PlugInHelpers, ArrayGrowsInStepsAboveTheCount)
{
    // Ten elements fill the first step exactly, and the eleventh raises the capacity to 20.
    // Removing one leaves ten and moves the rest down, so index 0 holds 1 and index 10 is out of
    // range.
    CArray<int> array(10);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(array.add(new int(i)));
    EXPECT_EQ(array.capacity(), 10);
    array.add(new int(10));
    EXPECT_EQ(array.capacity(), 20);
    EXPECT_TRUE(array.removeAt(0));
    EXPECT_EQ(*array.at(0), 1);
    EXPECT_FALSE(array.removeAt(10));
    CArray<int> zeroStep(0);
    EXPECT_TRUE(zeroStep.add(new int(1))); // a step of 0 counts as 1
    EXPECT_EQ(zeroStep.capacity(), 2);
}

TEST(PlugInHelpers, ProcessDataBuffersFollowTheBuses)
{
    auto* effect = new TestEffect;
    // The bus has to be added before prepare(), which sizes the buffers from the buses it finds.
    effect->addAudioInput(u"Side", kSpeakerMono, kAux);
    QebProcessDataBuffers buffers;
    ASSERT_TRUE(buffers.prepare(effect));
    ASSERT_EQ(buffers.data.numInputs, 2);
    EXPECT_EQ(buffers.data.inputs[0].numChannels, 2);
    EXPECT_EQ(buffers.data.inputs[1].numChannels, 1);
    // prepare() provides the array of channel pointers but no sample memory, so the entries start
    // as null.
    EXPECT_EQ(buffers.data.inputs[1].channelBuffers32[0], nullptr);
    EXPECT_EQ(buffers.data.numOutputs, 1);
    buffers.unprepare();
    EXPECT_EQ(buffers.data.numInputs, 0);
    effect->release();
}

// ----- The instance base -----

class Plain final : public FUnknown
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (sameIid(iid, kFUnknownIid))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return ++count; }
    uint32 release() override { return --count; }
    uint32 count = 1;
};

// Answers initialize() with a chosen result, whatever the base returns. The terminate counter lies
// outside the object because it is read after the plug-in has been released. It is dereferenced
// without a check, so it must be set before terminate() can run.
class Counting : public AudioEffect
{
public:
    explicit Counting(tresult answer) : answer(answer) {}
    tresult initialize(FUnknown* context) override
    {
        ++initializes;
        AudioEffect::initialize(context);
        return answer;
    }
    tresult terminate() override
    {
        ++*terminates;
        return AudioEffect::terminate();
    }
    tresult answer;
    int initializes = 0;
    int* terminates = nullptr;
};

TEST(PlugInstance, WithoutDescriptionNothingIsTouched)
{
    auto* plugin = new Counting(kResultOk);
    int terminates = 0;
    plugin->terminates = &terminates;
    auto* instance = new PlugInstance(static_cast<IComponent*>(plugin), nullptr);
    EXPECT_FALSE(instance->isValid());
    // Without a description the instance refuses before it calls the plug-in, so the plug-in's own
    // counter stays at 0.
    EXPECT_FALSE(instance->initialize());
    EXPECT_EQ(plugin->initializes, 0);
    EXPECT_FALSE(instance->getClassId().isValid());
    EXPECT_EQ(std::u16string(instance->getName()), u"");
    EXPECT_EQ(instance->clone(), nullptr);
    // The instance holds its own reference, so the plug-in survives this call. Releasing the
    // instance then terminates it, although initialize() was never passed on.
    plugin->release();
    instance->release();
    EXPECT_EQ(terminates, 1);
}

TEST(PlugInstance, InitializingAnswersThePlugInsResult)
{
    auto* description = new FComponentDescription("Test", "Counting", nullptr, 1);
    for (tresult answer : {kResultOk, kResultFalse})
    {
        auto* plugin = new Counting(answer);
        int terminates = 0;
        plugin->terminates = &terminates;
        auto* instance = new PlugInstance(static_cast<IComponent*>(plugin), description);
        plugin->release();
        EXPECT_TRUE(instance->isValid());
        // The plug-in's result is reduced to a bool: kResultOk gives true and kResultFalse gives
        // false.
        EXPECT_EQ(instance->initialize(), answer == kResultOk);
        EXPECT_EQ(std::u16string(instance->getName()), u"Counting");
        instance->release();
        // Terminated whether or not initialising succeeded.
        EXPECT_EQ(terminates, 1) << answer;
    }
    description->release();
}

TEST(PlugInstance, AnObjectWithoutTheBaseInterfaceInitializesWithoutTerminate)
{
    auto* description = new FComponentDescription("Test", "Plain", nullptr, 1);
    // Declared outside the inner block so that it outlives the instance. Its count must then be
    // back at 1, which shows that the instance returned every reference it took.
    Plain plain;
    {
        auto* instance = new PlugInstance(&plain, description);
        // With no base interface there is nothing to initialize, and that counts as success.
        EXPECT_TRUE(instance->initialize());
        instance->release();
    }
    EXPECT_EQ(plain.count, 1u);
    description->release();
}

} // namespace
