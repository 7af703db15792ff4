// End to end: a project of 32 audio tracks, built in code, with overlapping
// events on two lanes, fades and a crossfade pair on each, saved, read back,
// connected to 32 audio channels and rendered on the null device. The mix of
// "Stereo Out" must equal the reference mix numpy computes from the clips.

#include "audio/buffers/qebtimebuffer.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "audio/events/paudioclip.h"
#include "audio/operators/qeboptrack.h"
#include "audio/tracks/maudiotrack.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/streams/fmemorystream.h"
#include "model/access/maccessor.h"
#include "model/audio/mautofadesetting.h"
#include "gui/application/gdocument.h"
#include "model/root/mroot.h"
#include "storage/xml/fxmlarchive.h"
#include "testsupport/testsupport.h"

#include "../files/formats/formattesting.h"
#include "../support/qebtestmixerrig.h"
#include "../support/qebtestnulldriver.h"
#include "../support/qebtestrenderdriver.h"
#include "../support/rectestdeck.h"

#include "platform/audiodriver/nulldevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <vector>

namespace
{

// Builds a project from a fixed plan, sends it through an XML archive, plays the copy that was
// read back and compares the recorded blocks with a mix computed by a Python script. eventsOf() is
// the one source of the plan: buildTrack() makes the events from it and mixDescription() writes
// the same numbers out for the script. The sample formula exists on both sides and has to be
// changed on both. Tracks are connected while the engine is suspended, the buffers are filled
// before the device starts, and the captured blocks are read after it has stopped.
constexpr int32 kTracks = 32;
constexpr int32 kBlock = 256;
// One second of sound, which holds every event of the plan: the last to end is on track 31, at
// 1550 + 29000 - 1810 + 12000 = 40740.
constexpr int64 kFrames = 44100;
// Longer than the furthest frame an event reads, 30000 + 5000 = 35000, so no event runs past the
// end of its clip.
constexpr int64 kClipFrames = 60000;
constexpr double kTrackRate = 44100.0;

// The same formula as reference_mix.py.
float clipSample(int32 track, int32 channel, int64 frame)
{
    // The remainder lies in 0 to 508, so a sample is a whole multiple of 1/65536 between -254 and
    // 254. Track 0, channel 1, frame 100 gives (300 + 211) % 509 = 2, that is -252/65536.
    // Thirty-two tracks at their peak together reach about 0.124, far below full scale.
    const int64 step = (frame * (track + 3) + channel * 211 + track * 97) % 509;
    return static_cast<float>((static_cast<double>(step) - 254.0) / 65536.0);
}

double seconds(int64 frames)
{
    return static_cast<double>(frames) / kTrackRate;
}

// One event in frames: start, length, offset, fade-in, fade-out, lane, and
// the index of its right crossfade partner on the track (-1 none).
struct EventPlan
{
    int64 start, length, offset, fadeIn, fadeOut;
    // The partner is an index into the list that eventsOf() returns, so reordering that list means
    // changing the index too.
    int32 lane, partner;
};

std::vector<EventPlan> eventsOf(int32 track)
{
    // Starts move by 50 frames per track, which is no multiple of the block of 256, so event edges
    // fall at differing places within a block.
    const int64 s0 = track * 50;
    // On track 0 the pair spans 20000 to 29000 and 27500 to 39500, and the 1500 frames they share
    // are the length of both fades.
    const int64 overlap = 1500 + track * 10;
    return {
        // Lane 0 with both fades, covered in the middle by lane 1.
        {s0, 16000, 1000 + track * 7, 1500 + track * 10, 2500, 0, -1},
        {s0 + 6000, 5000, 30000, 400, 0, 1, -1},
        // A crossfade pair: both fades follow the overlap.
        {s0 + 20000, 9000, 2000, 0, overlap, 0, 3},
        {s0 + 29000 - overlap, 12000, 100, overlap, 0, 0, -1},
    };
}

using Driver = QebTestRenderDriver<kBlock>;

class TrackRenderTest : public FormatTesting::FormatTest
{
protected:
    void TearDown() override
    {
        // The fixture keeps the reference from each clip's creation. It is given back after the
        // test body, because the events of both projects use the clips until then.
        for (PAudioClip* clip : clips)
            clip->releaseRef();
        FormatTesting::FormatTest::TearDown();
    }

    PAudioClip* clip(int32 track)
    {
        std::vector<float> samples(static_cast<size_t>(kClipFrames * 2));
        for (int64 f = 0; f < kClipFrames; ++f)
            for (int32 c = 0; c < 2; ++c)
                samples[static_cast<size_t>(f * 2 + c)] = clipSample(track, c, f);
        // Written with 32 bits, because odd multiples of 1/65536 fall between the steps of a
        // 16-bit sample and would be rounded before the comparison.
        AudioFile* file = writeFrames("clip" + std::to_string(track) + ".wav", 2, 32,
                                      static_cast<float>(kTrackRate), samples);
        auto* made = new PAudioClip(file);
        clips.push_back(made);
        return made;
    }

    static void insert(MDataNode* node, MEvent* event)
    {
        MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
        // This ASSERT leaves just the helper; the caller goes on and notices a missing event by
        // its own counts.
        ASSERT_NE(accessor, nullptr);
        EXPECT_TRUE(accessor->insert(event));
        accessor->release();
    }

    // The track of the plans, with settings that add no automatic fades.
    MAudioTrackEvent* buildTrack(MRoot* root, int32 index)
    {
        auto* track = new MAudioTrackEvent(root, PConnectionInfo(), u"Audio");
        auto* settings = new MAutoFadeSetting;
        // Without flags no automatic fade is added. The script knows the fades of the plan and
        // nothing else, so any other fade would make the mixes differ.
        settings->setFlags(0);
        track->setAutoFadeSettings(settings);
        PAudioClip* source = clip(index);
        std::vector<MAudioEvent*> events;
        for (const EventPlan& plan : eventsOf(index))
        {
            auto* event = new MAudioEvent(source);
            event->setStart(seconds(plan.start));
            event->setLength(seconds(plan.length));
            event->setOffset(seconds(plan.offset));
            event->setVertical(plan.lane);
            // A length of 0 in the plan means no fade at that end, and neither a length nor a
            // curve is set.
            if (plan.fadeIn > 0)
            {
                event->setFadeInLength(seconds(plan.fadeIn));
                event->getFadeIn()->setCurve(createBuiltInFadeCurve(true));
            }
            if (plan.fadeOut > 0)
            {
                event->setFadeOutLength(seconds(plan.fadeOut));
                event->getFadeOut()->setCurve(createBuiltInFadeCurve(false));
            }
            events.push_back(event);
        }
        const std::vector<EventPlan> plans = eventsOf(index);
        // The partners need a second pass, since event 2 points at event 3, which does not exist
        // yet while event 2 is being made.
        for (size_t i = 0; i < plans.size(); ++i)
            if (plans[i].partner >= 0)
                events[i]->setCrossfadePartner(events[static_cast<size_t>(plans[i].partner)]);
        for (MAudioEvent* event : events)
            insert(track->getChildNode(), event);
        return track;
    }

    std::string mixDescription(int64 first, int64 frames)
    {
        std::ostringstream text;
        // The first frame is written along because the captured run need not begin at frame 0. The
        // third event of track 0 becomes the line "event 20000 9000 2000 0 1500 0 3".
        text << "frames " << frames << "\nfirst " << first << "\n";
        for (int32 i = 0; i < kTracks; ++i)
        {
            text << "track " << i << "\n";
            for (const EventPlan& e : eventsOf(i))
                text << "event " << e.start << ' ' << e.length << ' ' << e.offset << ' ' << e.fadeIn << ' '
                     << e.fadeOut << ' ' << e.lane << ' ' << e.partner << "\n";
        }
        return text.str();
    }

    std::vector<PAudioClip*> clips;
};

} // namespace

TEST_F(TrackRenderTest, ThirtyTwoTracksSavedAndReadBackRenderTheReferenceMix)
{
    // The project, built in code and saved as XML, track by track in one archive.
    FMemoryStream saved;
    {
        // The built project lives in this block alone and is gone before the reading starts, so
        // the rendered tracks can come from nowhere but the archive.
        GDocument document;
        auto* built = new MRoot(&document);
        std::vector<MAudioTrackEvent*> tracks;
        for (int32 i = 0; i < kTracks; ++i)
        {
            tracks.push_back(buildTrack(built, i));
            insert(built->getChildNode(), tracks.back());
        }
        FXmlArchive writer(&saved, true);
        for (int32 i = 0; i < kTracks; ++i)
            ASSERT_TRUE(
                writer.addRoot(("Track" + std::to_string(i)).c_str(), tracks[static_cast<size_t>(i)]));
        ASSERT_TRUE(writer.write("Project"));
        built->clearUpdateQueue();
        built->releaseRef();
    }

    GDocument document;
    auto* project = new MRoot(&document);
    std::vector<MAudioTrackEvent*> tracks;
    // Writing left the stream at its end; without this the reader would find nothing.
    saved.rewind();
    {
        FXmlArchive reader(&saved, false);
        ASSERT_TRUE(reader.read("Project"));
        for (int32 i = 0; i < kTracks; ++i)
        {
            CmObject* object = reader.getRootObjects().getXmlObject(("Track" + std::to_string(i)).c_str(),
                                                                    "MAudioTrackEvent");
            ASSERT_NE(object, nullptr) << i;
            ASSERT_TRUE(object->isA("MAudioTrackEvent"));
            auto* track = static_cast<MAudioTrackEvent*>(object);
            // The node takes a reference over; the reader keeps its own.
            track->retain();
            insert(project->getChildNode(), track);
            ASSERT_EQ(track->getChildNode()->count(), 4) << i;
            // The crossfade pair survives: 'CFNt' is read, 'CFPv' rebuilt.
            auto* left = static_cast<MAudioEvent*>(track->getChildNode()->eventAt(2));
            auto* right = static_cast<MAudioEvent*>(track->getChildNode()->eventAt(3));
            ASSERT_EQ(left->getNextPartner(), right) << i;
            ASSERT_EQ(right->getPrevPartner(), left) << i;
            // If these settings were lost, the track would fall back on the project's, which may
            // add fades of their own.
            ASSERT_NE(track->getOwnAutoFadeSettings(), nullptr);
            tracks.push_back(track);
        }
    }

    RecTestDeck deck{kTrackRate};
    QebProcessRoot engine;
    Driver driver(engine);
    engine.setDriverHost(&driver);
    QebTestMixerRig rig(engine);
    // The engine stands still while channels are added and tracks connected, and resumes once the
    // whole set is in place.
    engine.suspend();
    std::vector<QEBAudioChannel*> channels;
    for (int32 i = 0; i < kTracks; ++i)
    {
        QEBAudioChannel& channel = rig.addAudioChannel(u"Audio");
        QebTestMixerRig::unitOf(channel).setSource(channel.getTrack());
        channel.setPreloadTime(4.0);
        channel.setPlayContext(nullptr);
        // Activation hands the channel the track's playlist and recorder.
        MAudioTrack* data = tracks[static_cast<size_t>(i)]->getAudioTrack();
        // The channel has to be set before connect(), which hands that channel the track's
        // playlist.
        data->setChannel(&channel);
        ASSERT_TRUE(data->connect());
        ASSERT_GT(data->countSegments(), 0);
        channels.push_back(&channel);
    }
    engine.resumeLater();
    engine.prepare();
    rig.idle();
    engine.resume();
    // Both targets are set before the device starts, as blocks are captured from its first call
    // on.
    driver.output = &QebTestMixerRig::unitOf(rig.getStereoOut());
    driver.mix = rig.getStereoOutBus();
    for (QEBAudioChannel* channel : channels)
    {
        // Activation marked everything for reading again; that is taken
        // here, before the buffers are filled, so that no refill runs while
        // the device plays.
        channel->prefetch(0, 0);
        // Filling two blocks beyond the compared second keeps the end of the buffer out of the
        // part that is checked.
        ASSERT_TRUE(channel->getTimeBuffer()->fillFresh(0, kFrames + 2 * kBlock));
    }

    QebProcessTimer::instance().setReference(static_cast<double>(Platform::monotonicNanoseconds()) * 1e-9,
                                             0.0);
    ASSERT_TRUE(driver.device.start(&driver));
    // 400 blocks are 102400 frames, more than twice the second that is compared, which leaves room
    // for blocks that are sorted out below.
    ASSERT_TRUE(qebTestWaitFor([&] { return driver.count.load() >= 400; }, 60000));
    // The device has to stop before its blocks are read: the map below keeps pointers into that
    // list, which must not grow any more.
    driver.device.stop();
    // The timer is shared by the whole process, so the reference set above must not stay behind
    // for other tests.
    QebProcessTimer::instance().reset();

    std::map<int64, const Driver::Block*> played;
    for (const Driver::Block& block : driver.blocks)
        if (block.position >= 0 && block.position + kBlock <= kFrames) played[block.position] = &block;
    ASSERT_GE(played.size(), 100u);
    const int64 first = played.begin()->first;
    std::vector<float> render;
    int64 position = first;
    for (const auto& [at, block] : played)
    {
        // The map is sorted by position, so the first gap ends the run; the script computes one
        // continuous stretch and could not match a render with a hole.
        if (at != position) break;
        for (int32 i = 0; i < kBlock; ++i)
            for (int32 c = 0; c < 2; ++c)
                render.push_back(block->samples[c][i]);
        position += kBlock;
    }
    const int64 frames = static_cast<int64>(render.size() / 2);
    ASSERT_GE(frames, 100 * kBlock);

    writeFile("mix.txt", mixDescription(first, frames));
    const std::string script =
        (QuivraTesting::sourcePath(__FILE__).parent_path() / "reference_mix.py").string();
    // A missing interpreter fails the test instead of skipping it, so the comparison cannot drop
    // out unnoticed.
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/python3", "python3"));
    const FormatTesting::RunResult reference =
        FormatTesting::run({"/usr/bin/python3", script, at("mix.txt")}, root);
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::vector<float> expected = FormatTesting::floatsOf(reference.out);
    ASSERT_EQ(expected.size(), render.size());

    int64 wrong = 0;
    // Each sample that is off by more than 1e-6 is counted, but just the first five are printed:
    // the increment stands last in the condition and so runs for real differences alone. Index 513
    // is reported as frame first + 256, channel 1.
    for (size_t k = 0; k < render.size(); ++k)
        if (std::fabs(static_cast<double>(render[k]) - static_cast<double>(expected[k])) > 1e-6 &&
            wrong++ < 5)
            ADD_FAILURE() << "frame " << first + static_cast<int64>(k / 2) << " channel " << k % 2 << ": "
                          << render[k] << " instead of " << expected[k];
    EXPECT_EQ(wrong, 0);

    // Tracks disconnect while they still have their channel, so that the channel can be told to
    // drop the playlist; the channel is taken away after that.
    for (MAudioTrackEvent* track : tracks)
        track->getAudioTrack()->disconnect();
    for (QEBAudioChannel* channel : channels)
        EXPECT_EQ(channel->getPlaylist(), nullptr);
    for (MAudioTrackEvent* track : tracks)
        track->getAudioTrack()->setChannel(nullptr);
    project->clearUpdateQueue();
    project->releaseRef();
}
