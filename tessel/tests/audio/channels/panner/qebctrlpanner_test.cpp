/*
 * Checks how a panner device chooses its type and hosted plug-in from the speaker arrangement, and
 * what edits, resets, swaps, saving and loading do to its values. Most tests create a panner, call
 * arrange to give it one input and one output bus, edit values by member or tag, then read back
 * the type, values, paths or stored state. The arrangement comes first because the panner type
 * depends on it. Some changes reach the device only on the deferred dependency pass, so tests that
 * need them call flushDeferred before looking. The component registry and
 * FakeSurround::controllerId are shared by the whole process, so each fake surround panner is
 * registered under new identifiers.
 */
#include "audio/channels/panner/qebctrlpanner.h"
#include "audio/channels/qebchannelvalues.h"
#include "audio/monitoring/qebdirectmonitoringnode.h"
#include "audio/plugins/builtin/qebplugpanner.h"
#include "audio/plugins/host/qebaudiocomponent.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmarray.h"
#include "base/notify/fdependencies.h"
#include "base/object/cmuid.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "storage/archive/fsimplearchive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace PannerDeviceTesting
{

constexpr uint64 kMonoMask = kSpeakerMono;
constexpr uint64 kStereoMask = 3;

// Speaker masks with the given number of speakers.
uint64 maskOf(int32 speakers)
{
    // Mono has its own speaker bit instead of the lowest one, so it can't come from the formula.
    // Otherwise the lowest bits are filled: 2 speakers give 4 - 1 = 3, and 6 give 64 - 1 = 0x3F.
    // The count must stay below 64, the width of the shifted type.
    return speakers == 1 ? kMonoMask : (uint64(1) << speakers) - 1;
}

// The arrangements one bus each way, as the channel hands them over.
struct Arrangements
{
    Arrangements(int32 in, int32 out)
    {
        // Both arrays are marked as owners before anything is added, since the two arrangements
        // are allocated here and no other code in this helper deletes them.
        inputs.ownership = outputs.ownership = 1;
        auto* input = new ASpeakerArrangement;
        auto* output = new ASpeakerArrangement;
        qebArrangementFromMask(maskOf(in), *input);
        qebArrangementFromMask(maskOf(out), *output);
        inputs.add(input);
        outputs.add(output);
    }
    // Empties the arrays while their ownership flag is still set, so the arrangements go with
    // them.
    ~Arrangements()
    {
        inputs.removeAll();
        outputs.removeAll();
    }
    CmArray inputs, outputs;
};

// The arrays live only until this function returns, so the panner has to take what it needs during
// the call and keep no pointer to them.
void arrange(QebCtrlPanner& panner, int32 in, int32 out)
{
    Arrangements arrangements(in, out);
    panner.setBusArrangement(&arrangements.inputs, &arrangements.outputs);
}

// A surround panner of our own: positions, LFE levels, the law, a mirror
// mode and the stereo mode, so that swapping panners can be followed.
class FakeSurround : public AudioEffect
{
public:
    // The constructor reads this identifier, so it must be set before the registry creates a
    // plug-in. installFakeSurround overwrites it on each call, and fakes created afterwards name
    // the newest controller class.
    static FUID controllerId;
    FakeSurround()
    {
        addAudioInput(u"In", kStereoMask);
        // The mask 0x3F has six speakers, which matches the output that arrange(panner, 1, 6) asks
        // for.
        addAudioOutput(u"Out", 0x3F);
        setControllerClass(controllerId);
    }
};
FUID FakeSurround::controllerId;

// Supplies the parameters that the panner's values can attach to once the surround plug-in is
// hosted.
class FakeSurroundController : public EditController
{
public:
    tresult initialize(FUnknown* context) override
    {
        // Each parameter is added with 0.25, which differs from the positions 0.5, 0 and 1
        // expected by the swap test. A position taken unchanged from this plug-in would therefore
        // fail there.
        for (int32 id : {0, 1, 2, 3, 4, 5, 11, 12, 13, 14, 101})
            addParameter(u"p", u"", 0, 0.25, ParameterInfo::kCanAutomate, id, 0);
        return EditController::initialize(context);
    }
};

// Factory for both fake classes. The cast goes through ComponentBase, so the effect and the
// controller reach IPluginBase by the same path.
template <class Plugin>
CmObject* createFake(FUnknown*, FComponentDescription*)
{
    auto* plugin = new Plugin;
    auto* wrapper = new CmDelegatingUnknown(static_cast<IPluginBase*>(static_cast<ComponentBase*>(plugin)));
    // Gives up the reference held since construction, which leaves the returned wrapper in charge
    // of the plug-in's life.
    plugin->release();
    return wrapper;
}

// Registers a surround panner class under a fresh identifier.
FUID installFakeSurround()
{
    // The counter starts at 0 and is raised before use, so the first call gets 1. That number is
    // the last word of both identifiers, which keeps repeated registrations in one process apart.
    static std::atomic<uint32> counter{0};
    const uint32 n = ++counter;
    const FUID component(0x53555252, 0x4F554E44, 0x7E57C1A5, n);
    // Set before the registrations below, because the registered controller identifier and the one
    // a new FakeSurround reports must be the same.
    FakeSurround::controllerId = FUID(0x53555252, 0x43545231, 0x7E57C1A5, n);
    FComponentRegistry* registry = FComponentRegistry::instance();
    // The registry is handed the identifier's raw bytes through a char pointer; they are not text
    // and may contain zeros.
    registry->registerComponent("Audio Module Class", "Fake Surround", FComponentDescription::kManyInstances,
                                createFake<FakeSurround>, reinterpret_cast<const char*>(component.toTUID()));
    registry->registerComponent("Component Controller Class", "Fake Surround",
                                FComponentDescription::kManyInstances, createFake<FakeSurroundController>,
                                reinterpret_cast<const char*>(FakeSurround::controllerId.toTUID()));
    return component;
}

class PannerDevice : public testing::Test
{
protected:
    // Runs the registered initializers once, before the first test of this suite, so that the
    // classes the panners need are in place.
    static void SetUpTestSuite() { FInitializer::runAll(); }
};

// The binary form: version, sized block, stereo mode, two pan values, no
// plug-in, and the bypass from version 2 on.
std::vector<uint8> binaryPanner(int32 version, float left, float right, int32 bypass)
{
    // The body gets a stream of its own because its size has to be written ahead of it.
    FMemoryStream body;
    body.writeInt32(2);
    QEBPanValue value;
    value.setNormalized(left);
    value.save(body);
    value.setNormalized(right);
    value.save(body);
    body.writeInt16(0);
    // Version 1 ends after the plug-in field, so the bypass argument has no effect there.
    if (version > 1) body.writeInt32(bypass);
    FMemoryStream whole;
    whole.writeInt32(version);
    whole.writeInt32(static_cast<int32>(body.getSize()));
    whole.writeRaw(body.getData(), body.getSize());
    const auto* bytes = static_cast<const uint8*>(whole.getData());
    // Copies the bytes out, since the pointer refers to a stream that ends with this function.
    return std::vector<uint8>(bytes, bytes + whole.getSize());
}

bool readPanner(QebCtrlPanner& panner, std::vector<uint8> bytes)
{
    // The vector is taken by value and outlives the stream, so the stream may refer to its bytes
    // until readBinary returns.
    FMemoryStream input(bytes.data(), static_cast<int32>(bytes.size()));
    FSimpleArchive reading(&input, false);
    return panner.readBinary(reading);
}

} // namespace PannerDeviceTesting

using namespace PannerDeviceTesting;

TEST_F(PannerDevice, HostsTheStandardPannerAndRefusesCopies)
{
    auto* panner = new QebCtrlPanner;
    EXPECT_TRUE(panner->isA("QebCtrlPanner"));
    EXPECT_TRUE(panner->isA("QebCtrlInternalEffect"));
    FUID hosted;
    ASSERT_TRUE(panner->getClassId(hosted));
    EXPECT_TRUE(hosted == QebPlugPanner::kClassId);
    EXPECT_EQ(panner->getKind(), QebCtrlEffect::kPanner);
    // Type 3 is what a panner reports before it has been given an arrangement.
    EXPECT_EQ(panner->getPannerType(), 3);
    EXPECT_STREQ(panner->getID().text8(), "Panner");
    // Only the built-in panner's parameters find a source.
    EXPECT_NE(panner->panX.getTarget(), nullptr);
    EXPECT_NE(panner->panX2.getTarget(), nullptr);
    EXPECT_NE(panner->panLaw.getTarget(), nullptr);
    EXPECT_NE(panner->stereoPanType.getTarget(), nullptr);
    // These two values exist on the device although the standard plug-in has nothing behind them,
    // so callers must allow for a null target.
    EXPECT_EQ(panner->panY.getTarget(), nullptr);
    EXPECT_EQ(panner->lfeGain.getTarget(), nullptr);
    EXPECT_EQ(panner->stereoPanType.getValue(), 2);
    EXPECT_EQ(panner->clone(), nullptr);
    panner->release();
}

TEST_F(PannerDevice, TypeFollowsTheArrangement)
{
    struct Case
    {
        int32 in;
        int32 out;
        bool channelPanner;
        int32 type;
    } cases[] = {
        {1, 2, true, 4},
        {2, 2, true, 2},
        {2, 1, true, 8},
        {5, 2, true, 7},
        {1, 6, false, 7},
        // The surround panner is not installed: the standard one stays.
        {1, 6, true, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.in << " to " << c.out);
        // A new panner for each row keeps the type and plug-in of one arrangement from influencing
        // the next.
        auto* panner = new QebCtrlPanner(c.channelPanner);
        arrange(*panner, c.in, c.out);
        EXPECT_EQ(panner->getPannerType(), c.type);
        FUID hosted;
        panner->getClassId(hosted);
        EXPECT_TRUE(hosted == QebPlugPanner::kClassId);
        EXPECT_TRUE(panner->isActive());
        panner->release();
    }

    auto* panner = new QebCtrlPanner(true);
    // The class is set before arrange because the arrangement is what triggers the choice of
    // plug-in. With it installed, 1 to 6 gives type 5 instead of the 7 in the table.
    panner->setSurroundClass(installFakeSurround());
    arrange(*panner, 1, 6);
    EXPECT_EQ(panner->getPannerType(), 5);
    FUID hosted;
    panner->getClassId(hosted);
    EXPECT_TRUE(hosted == panner->getSurroundClass());
    panner->release();
}

TEST_F(PannerDevice, SwappingToSurroundAndBackKeepsPositionsSensible)
{
    auto* panner = new QebCtrlPanner(true);
    panner->setSurroundClass(installFakeSurround());
    arrange(*panner, 1, 2);
    ASSERT_EQ(panner->getPannerType(), 4);
    // The standard plug-in has no LFE level, so the path falls back to the device's own value.
    EXPECT_EQ(panner->findValueByPath("lfeGain"), &panner->lfeGain);
    // An off-centre position, so that the checks after the swap can tell a reset position from one
    // carried over.
    panner->panX.setNormalizedValue(0.2f, true);

    arrange(*panner, 1, 6);
    ASSERT_EQ(panner->getPannerType(), 5);
    EXPECT_NE(panner->panY.getTarget(), nullptr);
    // The 0.2 set for stereo is not carried into surround: the position starts at 0.5 across and 0
    // in the other coordinate.
    EXPECT_FLOAT_EQ(panner->panX.getNormalized(), 0.5f);
    EXPECT_FLOAT_EQ(panner->panY.getNormalized(), 0.0f);
    EXPECT_NE(panner->findValueByPath("mirrorMode"), nullptr);

    arrange(*panner, 1, 2);
    ASSERT_EQ(panner->getPannerType(), 4);
    // On the way back the first position is centred and the second goes to 1. Values only the
    // surround plug-in offers lose their target or path again.
    EXPECT_FLOAT_EQ(panner->panX.getNormalized(), 0.5f);
    EXPECT_FLOAT_EQ(panner->panX2.getNormalized(), 1.0f);
    EXPECT_EQ(panner->findValueByPath("mirrorMode"), nullptr);
    EXPECT_EQ(panner->panY.getTarget(), nullptr);
    panner->release();
}

TEST_F(PannerDevice, PathsAndTags)
{
    auto* panner = new QebCtrlPanner(true);
    arrange(*panner, 1, 2);
    // A path leads to the plug-in's value when there is one behind the member, while a tag leads
    // to the device's own member.
    EXPECT_EQ(panner->findValueByPath("panX"), panner->panX.getTarget());
    EXPECT_EQ(panner->getValueByTag(4201), &panner->panX);
    EXPECT_EQ(panner->getValueByTag(4204), &panner->panX2);
    EXPECT_EQ(panner->getValueByTag(4302), &panner->stereoPanType);
    EXPECT_EQ(panner->getValueByTag(4212), &panner->lfeGain);
    EXPECT_EQ(panner->findValueByPath("pannerType"), &panner->getPannerTypeValue());
    EXPECT_EQ(panner->findValueByPath("panLaw"), panner->panLaw.getTarget());
    EXPECT_EQ(panner->findValueByPath("mirrorMode"), nullptr);
    EXPECT_EQ(panner->findValueByPath("panEnableSpeaker13"), nullptr);
    // Type 10 takes the second third coordinate for the LFE path.
    panner->getPannerTypeValue().setValue(10);
    EXPECT_EQ(panner->findValueByPath("lfeGain"), &panner->panZ2);
    EXPECT_NE(panner->getValueByTag(4212), &panner->lfeGain);

    int32 tag = 0;
    CmObject* owner = nullptr;
    // A parameter number can be translated on the way: 1026 comes back as tag 4201, the first pan
    // position, whereas 4202 is returned unchanged.
    EXPECT_TRUE(panner->findParameterOwner(1026, &tag, &owner));
    EXPECT_EQ(tag, 4201);
    EXPECT_EQ(owner, panner);
    EXPECT_TRUE(panner->findParameterOwner(4202, &tag, &owner));
    EXPECT_EQ(tag, 4202);
    // The second pan position has a tag for lookup but is not offered as a parameter here.
    EXPECT_FALSE(panner->findParameterOwner(4204, &tag, &owner));
    EXPECT_STREQ(panner->getRemoteKey(7), "pan");
    panner->release();
}

TEST_F(PannerDevice, ResetCentresAllButTheDualPanners)
{
    auto* balance = new QebCtrlPanner(true);
    arrange(*balance, 2, 2);
    ASSERT_EQ(balance->getPannerType(), 2);
    balance->panX.setNormalizedValue(0.9f, true);
    balance->reset();
    EXPECT_FLOAT_EQ(balance->panX.getNormalized(), 0.5f);
    EXPECT_FLOAT_EQ(balance->panX2.getNormalized(), 0.5f);
    // Reset must not leave an edit open on the second position.
    EXPECT_FALSE(balance->panX2.hasEditBracketing());
    balance->release();

    // The plug-in's stereo mode reading 0 makes a channel panner dual.
    auto* dual = new QebCtrlPanner(true);
    arrange(*dual, 2, 2);
    dual->stereoPanType.setNormalizedValue(0.0f, true);
    ASSERT_EQ(dual->getPannerType(), 0);
    // Dual mode puts the two positions at opposite ends, 0 and 1, where balance centres both.
    // Reset returns to those ends, so the 0.4 set below becomes 0 again.
    EXPECT_FLOAT_EQ(dual->panX.getNormalized(), 0.0f);
    EXPECT_FLOAT_EQ(dual->panX2.getNormalized(), 1.0f);
    dual->panX.setNormalizedValue(0.4f, true);
    dual->reset();
    EXPECT_FLOAT_EQ(dual->panX.getNormalized(), 0.0f);
    EXPECT_FLOAT_EQ(dual->panX2.getNormalized(), 1.0f);
    dual->release();

    // A send panner goes back to balance.
    auto* send = new QebCtrlPanner(false);
    arrange(*send, 2, 2);
    send->stereoPanType.setNormalizedValue(0.0f, true);
    // The mode that made the channel panner dual is turned back to 2 here, so the type stays 2.
    EXPECT_EQ(send->stereoPanType.getValue(), 2);
    EXPECT_EQ(send->getPannerType(), 2);
    send->release();
}

TEST_F(PannerDevice, PropertiesFollowTypeAndOperator)
{
    // Each row names a bus pair, a property and its answer. Equal counts alone don't decide
    // hasDirect: 2 to 2 pans and says no, 4 to 4 says yes.
    struct Case
    {
        int32 in;
        int32 out;
        const char* name;
        bool answer;
    } cases[] = {
        {2, 2, "hasDirect", false},
        {4, 4, "hasDirect", true},
        {6, 2, "hasRouter", true},
        {2, 2, "stereoPan", true},
        {1, 2, "stdPan", true},
        {1, 2, "pannerInputMono", true},
        {6, 2, "hasPanner", false},
        {2, 1, "pannerOutputMono", true},
        // The device's own answers, also through its query.
        {1, 2, "onOffButton", false},
        {1, 2, "automation", true},
        {1, 2, "HasPresetValue", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.in << " to " << c.out);
        auto* panner = new QebCtrlPanner(true);
        arrange(*panner, c.in, c.out);
        EXPECT_EQ(panner->hasProperty(c.name), c.answer);
        EXPECT_EQ(panner->query(c.name), c.answer);
        panner->release();
    }
}

TEST_F(PannerDevice, BinaryFormByVersion)
{
    auto* panner = new QebCtrlPanner(true);
    arrange(*panner, 2, 2);
    UValue* bypass = panner->getValueByTag(QebCtrlPanner::kBypass);
    ASSERT_NE(bypass, nullptr);
    // Bypass starts switched on, so a form that carries 0 can be told from a form that carries no
    // bypass at all.
    bypass->setValueAndUpdate(1);

    ASSERT_TRUE(readPanner(*panner, binaryPanner(1, 0.25f, 0.75f, 0)));
    EXPECT_NEAR(panner->panX.getNormalized(), 0.25f, 1e-4f);
    EXPECT_NEAR(panner->panX2.getNormalized(), 0.75f, 1e-4f);
    // The version 1 form holds no bypass, so reading it must leave the earlier 1 alone.
    EXPECT_EQ(bypass->getValue(), 1);

    ASSERT_TRUE(readPanner(*panner, binaryPanner(2, 0.5f, 0.5f, 0)));
    EXPECT_EQ(bypass->getValue(), 0);

    panner->panX.setNormalizedValue(0.1f, true);
    // An unknown version is refused before anything is applied: the position stays at 0.1 and does
    // not become 0.9.
    EXPECT_FALSE(readPanner(*panner, binaryPanner(1001, 0.9f, 0.9f, 1)));
    EXPECT_FLOAT_EQ(panner->panX.getNormalized(), 0.1f);
    // Cut short, the form is refused.
    std::vector<uint8> cut = binaryPanner(2, 0.5f, 0.5f, 1);
    // Removes three of the four bypass bytes, while the size field still announces the whole
    // block.
    cut.resize(cut.size() - 3);
    EXPECT_FALSE(readPanner(*panner, cut));
    panner->release();
}

TEST_F(PannerDevice, AttributesKeepTheSurroundClass)
{
    auto* panner = new QebCtrlPanner(true);
    arrange(*panner, 1, 2);
    // This identifier is only stored and compared. A 1 to 2 arrangement hosts the standard panner,
    // so no class needs to be registered under it.
    const FUID mine(1, 2, 3, 4);
    panner->setSurroundClass(mine);
    FAttributes attributes;
    panner->storeAttributes(attributes);
    int32 type = 0;
    EXPECT_TRUE(attributes.getInt("PannerType", type));
    EXPECT_EQ(type, 4);

    auto* other = new QebCtrlPanner(true);
    // Restoring happens before any arrangement is set, so the surround class must be kept without
    // a plug-in being chosen.
    other->restoreAttributes(attributes);
    EXPECT_TRUE(other->getSurroundClass() == mine);
    // A preset for a configuration that cannot pan in stereo is refused.
    arrange(*other, 6, 2);
    EXPECT_FALSE(other->restoreState(attributes, 1));
    other->release();
    panner->release();
}

// A channel at rest processes no block, so its panner plug-in never takes
// the edits: the save must still hold what the user set, and a project
// loaded from it must play it.
TEST_F(PannerDevice, EditsMadeWhileNothingPlaysAreSaved)
{
    // Each row makes one edit by tag, then lists the full state expected in the save. In the dual
    // row, setting the mode to 0 must also store the positions 0 and 1.
    struct Case
    {
        const char* what;
        int32 in;
        int32 out;
        int32 tag;
        float normalized;
        float pan;
        float secondPan;
        int32 law;
        int32 stereoMode;
        int32 bypass;
    } cases[] = {
        {"balance hard left", 2, 2, QebCtrlPanner::kPanX, 0.0f, 0.0f, 0.5f, 1, 2, 0},
        {"mono pan", 1, 2, QebCtrlPanner::kPanX, 0.8f, 0.8f, 0.5f, 1, 2, 0},
        {"pan law", 1, 2, QebCtrlPanner::kPanLaw, 1.0f, 0.5f, 0.5f, 4, 2, 0},
        {"bypass", 2, 2, QebCtrlPanner::kBypass, 1.0f, 0.5f, 0.5f, 1, 2, 1},
        {"dual mode", 2, 2, QebCtrlPanner::kStereoPanType, 0.0f, 0.0f, 1.0f, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* panner = new QebCtrlPanner(true);
        arrange(*panner, c.in, c.out);
        UValue* value = panner->getValueByTag(c.tag);
        ASSERT_NE(value, nullptr);
        value->setNormalizedValue(c.normalized, true);
        // The device hears its values' changes on the idle pass.
        FDependencies::instance()->flushDeferred();

        FAttributes attributes;
        ASSERT_TRUE(panner->storeAttributes(attributes));
        CmObject* object = attributes.getXmlObject("audioComponent", "FMemoryStream");
        ASSERT_NE(object, nullptr);
        auto* stream = static_cast<FMemoryStream*>(object);
        // The size is checked first because decodeState gets a bare pointer and no length.
        ASSERT_EQ(stream->getSize(), QebPlugPanner::kStateSize);
        QebPlugPanner::State saved;
        QebPlugPanner::decodeState(static_cast<const uint8*>(stream->getData()), saved);
        EXPECT_FLOAT_EQ(saved.pan, c.pan);
        EXPECT_FLOAT_EQ(saved.secondPan, c.secondPan);
        EXPECT_EQ(saved.panLaw, c.law);
        EXPECT_EQ(saved.stereoMode, c.stereoMode);
        EXPECT_EQ(saved.bypass, c.bypass);

        // The plug-in of a project loaded from the save starts there.
        auto* loaded = new QebCtrlPanner(true);
        arrange(*loaded, c.in, c.out);
        ASSERT_TRUE(loaded->restoreAttributes(attributes));
        ASSERT_NE(loaded->getComponent(), nullptr);
        FMemoryStream again;
        ASSERT_TRUE(loaded->getComponent()->getState(static_cast<IBStream*>(&again)));
        ASSERT_EQ(again.getSize(), QebPlugPanner::kStateSize);
        QebPlugPanner::State playing;
        QebPlugPanner::decodeState(static_cast<const uint8*>(again.getData()), playing);
        // Rows with stereo mode 2 must play the saved position. In the dual row the save holds 0,
        // but the loaded plug-in is expected to report 0.5.
        EXPECT_FLOAT_EQ(playing.pan, c.stereoMode < 2 ? 0.5f : c.pan);
        EXPECT_EQ(playing.bypass, c.bypass);
        EXPECT_EQ(playing.panLaw, c.law);
        loaded->release();
        panner->release();
    }
}

TEST_F(PannerDevice, LinkedPannerChangesNoSendWithoutAGroup)
{
    auto* channel = new QebCtrlPanner(true);
    auto* send = new QebCtrlPanner(false);
    arrange(*channel, 1, 2);
    arrange(*send, 1, 2);
    // Linking without a group is allowed and has no effect: the edit to 0.9 leaves the send at 0.5
    // and no group is created.
    channel->setGroupLinked(true);
    channel->panX.setNormalizedValue(0.9f, true);
    EXPECT_FLOAT_EQ(send->panX.getNormalized(), 0.5f);
    EXPECT_EQ(channel->getGroup(), nullptr);

    // What a group would do: copy while linked, and only then.
    channel->joinGroup(send);
    // The link set before joining does not carry over, so 0.3 is not copied. Linking has to be
    // switched on again after joinGroup before 0.7 reaches the send.
    channel->panX.setNormalizedValue(0.3f, true);
    EXPECT_FLOAT_EQ(send->panX.getNormalized(), 0.5f);
    channel->setGroupLinked(true);
    channel->panX.setNormalizedValue(0.7f, true);
    EXPECT_NEAR(send->panX.getNormalized(), 0.7f, 1e-4f);
    EXPECT_FALSE(send->panX.isEditing());
    channel->clearGroup();
    // Clearing empties the group but leaves the object in place, so getGroup is not null here as
    // it was before joining.
    EXPECT_EQ(channel->getGroup()->count(), 0);
    channel->release();
    send->release();
}

TEST_F(PannerDevice, DirectMonitoringFollowsPositionAndBypass)
{
    auto* panner = new QebCtrlPanner(true);
    arrange(*panner, 2, 2);
    panner->attachDirectMonitoring();
    ASSERT_NE(panner->getMonitorNodeA(), nullptr);
    EXPECT_TRUE(panner->getMonitorNodeA()->isA("QebDirectMonitoringStereoBalanceNode"));
    EXPECT_EQ(panner->getMonitorNodeB(), nullptr);
    panner->panX.setNormalizedValue(0.25f, true);
    // At 0.25, halfway between centre and hard left, the left gain stays at 1 and the right falls
    // to 0.25 / 0.5 = 0.5.
    EXPECT_FLOAT_EQ(panner->getMonitorNodeA()->getLeftGain(), 1.0f);
    EXPECT_NEAR(panner->getMonitorNodeA()->getRightGain(), 0.5f, 1e-4f);
    // Bypassed, the node plays the centre.
    // An edit of the plug-in's own value, heard on the idle pass.
    panner->getValueByTag(QebCtrlPanner::kBypass)->setValueAndUpdate(1);
    // The node follows the bypass only after this pass. Both gains are then 1 although the
    // position is still 0.25.
    FDependencies::instance()->flushDeferred();
    EXPECT_FLOAT_EQ(panner->getMonitorNodeA()->getLeftGain(), 1.0f);
    EXPECT_FLOAT_EQ(panner->getMonitorNodeA()->getRightGain(), 1.0f);
    panner->detachDirectMonitoring();
    EXPECT_EQ(panner->getMonitorNodeA(), nullptr);

    auto* mono = new QebCtrlPanner(true);
    arrange(*mono, 1, 2);
    mono->attachDirectMonitoring();
    ASSERT_NE(mono->getMonitorNodeA(), nullptr);
    EXPECT_FALSE(mono->getMonitorNodeA()->isA("QebDirectMonitoringStereoBalanceNode"));
    // A centred mono source uses a different law from balance: each side gets 1 / sqrt(2), about
    // 0.7071, so the summed power stays 1.
    EXPECT_NEAR(mono->getMonitorNodeA()->getLeftGain(), 0.70710677f, 1e-5f);
    mono->release();
    panner->release();
}
