/*
 * Checks how much room a project has left for tracks of a type, named by its short name or by an
 * object's class name. The fixture builds a root over an empty document, and the tests fill it
 * with device tracks or register an audio device with a set number of used channels, then question
 * PTrackCountLimits. Pending counts belong to one limits object, so a test that reserves room goes
 * on asking the same object, while a new one starts from the project alone. The last test needs no
 * project and reads the alert text through a replaced presenter.
 */
#include "midi/smf/ptrackcountlimits.h"

#include "base/strings/fstring.h"
#include "gui/application/gdocument.h"
#include "gui/dialogs/ualert.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"
#include "model/folders/mfoldertrack.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tracks/mdevicetrackcounter.h"
#include "model/tracks/mdevicetrackevent.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// An audio device whose mixer holds `audioChannels` of its 500.
class LimitsTestAudioDevice : public PAudioDevice
{
public:
    LimitsTestAudioDevice() : PAudioDevice("Limits Audio", u"Limits Audio") {}
    // Kind 1 is the one kind with channels here: with audioChannels at 498 it has 500 - 498 = 2
    // left, and other kinds have 0.
    int32 remainingChannels(int32 kind) override { return kind == 1 ? 500 - audioChannels : 0; }
    int32 audioChannels = 0;
};

// Global because limitsRecordAlert is a plain function with no object to write to.
std::u16string gLimitsShownText;

// Copies the text instead of keeping the request's pointer, turns a null text into an empty string
// and returns at once, so no dialog waits for a user.
int32 limitsRecordAlert(const FAlertRequest& request)
{
    gLimitsShownText = request.text ? request.text : u"";
    return 1;
}

class TrackCountLimitsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Another test in the same process may have left a studio behind; it is reused, and
        // ownStudio stays false so that TearDown does not release it.
        if (!PStudio::instance())
        {
            studio = new PStudio;
            ownStudio = true;
        }
        else
            studio = PStudio::instance();
        root = new MRoot(&document);
    }

    // The device goes first, while the studio is still held: a shared studio outlives the test,
    // and a device left in it would limit the audio tracks of later tests.
    void TearDown() override
    {
        if (audio) studio->removeDevice(audio);
        if (ownStudio) studio->releaseRef();
        root->releaseRef();
    }

    // Call it once per test: audio holds a single pointer, so a second device would hide the first
    // from TearDown.
    LimitsTestAudioDevice* addAudioDevice(int32 channels)
    {
        audio = new LimitsTestAudioDevice;
        audio->audioChannels = channels;
        EXPECT_TRUE(studio->addDevice(audio, 0));
        return audio;
    }

    // A failed ASSERT leaves this helper, not the test that called it, which then runs on with a
    // track less.
    void addDeviceTrack(MDataNode* node, int32 kind)
    {
        auto* track = new MDeviceTrackEvent;
        track->setKind(kind);
        // The node takes over the reference.
        ASSERT_TRUE(node->insertEvent(track));
    }

    GDocument document;
    PStudio* studio = nullptr;
    bool ownStudio = false;
    LimitsTestAudioDevice* audio = nullptr;
    MRoot* root = nullptr;
};

} // namespace

TEST_F(TrackCountLimitsTest, AudioTracksNeedFreeChannelsOfTheAudioDevice)
{
    // No audio device: nothing is known, nothing limited.
    PTrackCountLimits unlimited(root);
    int32 free = -7;
    EXPECT_FALSE(unlimited.getFreeCount("Audio", free));
    EXPECT_TRUE(unlimited.canAdd("Audio", 10000));

    addAudioDevice(498);
    PTrackCountLimits limits(root);
    EXPECT_TRUE(limits.addPending("Audio", 1));
    // 500 - 498 leaves 2 channels and the pending track takes one. Asking with canAdd reserves
    // nothing, so the free count below is still 1.
    EXPECT_TRUE(limits.canAdd("Audio", 1));
    EXPECT_FALSE(limits.canAdd("Audio", 2));
    EXPECT_FALSE(limits.canAdd("MAudioTrackEvent", 2)) << "the class name is the same type";
    ASSERT_TRUE(limits.getFreeCount("Audio", free));
    EXPECT_EQ(free, 1);
    // Both names feed one tally: this second pending track uses up the last channel.
    EXPECT_TRUE(limits.addPending("MAudioTrackEvent", 1));
    EXPECT_FALSE(limits.canAdd("Audio", 1));
    // An unknown name is not limited, so this passes although no audio channel is left.
    EXPECT_TRUE(limits.canAdd("audio", 1)) << "names are case-sensitive";
    // The other kinds stay free of it.
    for (const char8* type :
         {"MIDI", "MMidiTrackEvent", "Instrument", "MInstrumentTrackEvent", "Group Channel"})
        EXPECT_TRUE(limits.canAdd(type, 100000)) << type;
}

TEST_F(TrackCountLimitsTest, FxChannelTracksAreLimitedToTwoPerProject)
{
    MDataNode* tracks = root->getChildNode();
    ASSERT_NE(tracks, nullptr);
    // Just this track counts against the limit of two; the group and instrument channels beside it
    // take no room, which leaves space for one.
    addDeviceTrack(tracks, MDeviceTrackEvent::kEffectChannel);
    addDeviceTrack(tracks, MDeviceTrackEvent::kGroupChannel);
    addDeviceTrack(tracks, MDeviceTrackEvent::kInstrumentChannel);

    PTrackCountLimits limits(root);
    EXPECT_TRUE(limits.canAdd("FX Channel", 1));
    EXPECT_FALSE(limits.canAdd("FX Channel", 2));
    EXPECT_TRUE(limits.addPending("FX Channel", 1));
    EXPECT_FALSE(limits.canAdd("FX Channel", 1));
    EXPECT_TRUE(limits.canAdd("Group Channel", 50));

    // Without a project nothing is counted, so nothing is known.
    int32 free = 0;
    EXPECT_FALSE(PTrackCountLimits(nullptr).getFreeCount("FX Channel", free));
}

TEST_F(TrackCountLimitsTest, TheCounterCountsDeviceTracksOfItsKindOnly)
{
    MDataNode* tracks = root->getChildNode();
    ASSERT_NE(tracks, nullptr);
    addDeviceTrack(tracks, MDeviceTrackEvent::kEffectChannel);
    addDeviceTrack(tracks, MDeviceTrackEvent::kEffectChannel);
    addDeviceTrack(tracks, MDeviceTrackEvent::kGroupChannel);
    // Inside a folder the tracks count too.
    auto* folder = new MFolderTrack(root, u"Folder");
    ASSERT_TRUE(tracks->insertEvent(folder));
    ASSERT_NE(folder->getChildNode(), nullptr);
    addDeviceTrack(folder->getChildNode(), MDeviceTrackEvent::kEffectChannel);
    MDeviceTrackCounter fx(MDeviceTrackEvent::kEffectChannel);
    EXPECT_TRUE(root->forEachTrack(fx, false, false));
    // Two at the top level and one in the folder; the group channel is passed over.
    EXPECT_EQ(fx.getCount(), 3);
    MDeviceTrackCounter groups(MDeviceTrackEvent::kGroupChannel);
    root->forEachTrack(groups, false, false);
    EXPECT_EQ(groups.getCount(), 1);
    MDeviceTrackCounter midi(MDeviceTrackEvent::kMidiDevice);
    root->forEachTrack(midi, false, false);
    EXPECT_EQ(midi.getCount(), 0);
    // Two or more counted already: no room for one more.
    EXPECT_FALSE(PTrackCountLimits(root).canAdd("FX Channel", 1));
}

TEST_F(TrackCountLimitsTest, PendingCountsAndObjectsByClassName)
{
    // Leaves exactly one channel, so a single pending audio track decides between yes and no
    // below.
    addAudioDevice(499);
    PTrackCountLimits limits(root);
    const struct
    {
        const char8* name;
        bool known;
    } names[] = {{"Audio", true},
                 {"MAudioTrackEvent", true},
                 {"Instrument", true},
                 {"MInstrumentTrackEvent", true},
                 {"MIDI", true},
                 {"MMidiTrackEvent", true},
                 {"FX Channel", true},
                 {"Group Channel", true},
                 {"MVideoTrackEvent", true},
                 {"Video", false},
                 {"FX channel", false},
                 {"", false}};
    // A new limits object per row keeps the rows from adding up and leaves the pending count of
    // limits at zero for the checks after the loop.
    for (const auto& n : names)
        EXPECT_EQ(PTrackCountLimits(root).addPending(n.name, 1), n.known) << n.name;

    MDeviceTrackEvent deviceTrack;
    // Being outside the table means no limit, yet also nothing to reserve: canAddOne says yes
    // while addPendingFor says no.
    EXPECT_TRUE(limits.canAddOne(&deviceTrack));
    EXPECT_FALSE(limits.addPendingFor(&deviceTrack)) << "a device track is no type of the table";

    // One channel left: the object's class name takes it.
    struct AudioTrackLike : CmObject
    {
        const char* className() const override { return "MAudioTrackEvent"; }
    } audioTrack;
    struct VideoTrackLike : CmObject
    {
        const char* className() const override { return "MVideoTrackEvent"; }
    } videoTrack;
    EXPECT_TRUE(limits.canAddOne(&audioTrack));
    EXPECT_TRUE(limits.addPendingFor(&audioTrack));
    EXPECT_FALSE(limits.canAddOne(&audioTrack));
    // Video is a known type, so its pending track is accepted, but one more still fits afterwards.
    EXPECT_TRUE(limits.addPendingFor(&videoTrack));
    EXPECT_TRUE(limits.canAddOne(&videoTrack));
}

TEST(TrackCountLimits, TheLimitMessageNamesTheType)
{
    const struct
    {
        const char8* type;
        const char16* text;
    } cases[] = {
        {"Audio", u"Can not add more tracks. The audio track count is at the limit."},
        {"MAudioTrackEvent", u"Can not add more tracks. The audio track count is at the limit."},
        {"Group Channel", u"Can not add more tracks. The group channel count is at the limit."},
        {"FX Channel", u"Can not add more tracks. The fx channel count is at the limit."},
        {"MIDI", u"Can not add more tracks. The MIDI track count is at the limit."},
        {"MMidiTrackEvent", u"Can not add more tracks. The MIDI track count is at the limit."},
        {"Instrument", u"Can not add more tracks. The instrument track count is at the limit."},
        {"MInstrumentTrackEvent", u"Can not add more tracks. The instrument track count is at the limit."},
        {"MVideoTrackEvent",
         u"Can not add more tracks. The track count for this track type is at the limit."},
    };
    // The presenter is global, so the previous one is put back at the end. The loop uses EXPECT,
    // as a failing ASSERT would return before that.
    const UAlert::Presenter previous = UAlert::setPresenter(&limitsRecordAlert);
    for (const auto& c : cases)
    {
        // Neighbouring rows expect the same text, so without clearing, a call that shows nothing
        // would pass on the text of the row before.
        gLimitsShownText.clear();
        PTrackCountLimits::showLimitMessage(c.type);
        EXPECT_EQ(gLimitsShownText, std::u16string(c.text)) << c.type;
    }
    UAlert::setPresenter(previous);
}
