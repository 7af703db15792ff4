// End to end: two events of sox-made clips are crossfaded by the "Crossfade"
// command, their playback segment renders the crossfade region, and numpy
// checks it against the two straight fade curves (data/crossfaderender.py).
// Without sox or numpy the test fails.

#include "audio/editing/maudioeditinterpreter.h"
#include "audio/events/maudioplayer.h"
#include "audio/events/paudiosegment.h"
#include "audio/streams/audioaccessor.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "model/contexts/mcontext.h"
#include "tessel/tests/audio/events/playertesting.h"
#include "tessel/tests/audio/files/formats/formattesting.h"
#include "tessel/tests/model/support/testeditunit.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{

// Sets up two overlapping events on generated sine clips, runs a command that links them, and
// compares the samples rendered for the overlap with an outside calculation. The fixture turns
// sox's headerless output into clips, and the test then works through command, player segment and
// accessor to a file the Python script reads. Frame counts, region start and clip offset are
// written out as numbers for 44100 Hz, so a change to an event's position or to the rate has to be
// carried through to them.
class CrossfadeRenderTest : public PlayerTesting::PlayerTest
{
protected:
    // The test's folder (the fixture's `root` is the project).
    const std::string& folder() const { return AudioTesting::AudioFileTest::root; }
    // A mono float clip of the raw samples sox wrote.
    PAudioClip* soxClip(const std::string& name, int64& frames)
    {
        const std::string bytes = readFile(name + ".f32");
        // One mono 32-bit sample is 4 bytes, so two seconds at 44100 Hz are 352800 bytes and give
        // 88200 frames.
        frames = static_cast<int64>(bytes.size() / sizeof(float));
        writeFile(name + ".raw", AudioTesting::rawFile(1, 32, 2, 44100.0f, frames, bytes));
        auto* clip = new PAudioClip(open(name + ".raw"));
        clips.push_back(clip);
        return clip;
    }
};

TEST_F(CrossfadeRenderTest, TheRenderedCrossfadeIsBothFadeCurvesMixed)
{
    // The tools are checked before anything is built, so a missing one is named directly instead
    // of showing up as a failed comparison.
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/sox", "sox"));
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/python3", "python3"));
    const FormatTesting::RunResult numpy = FormatTesting::run({"/usr/bin/python3", "-c", "import numpy"}, folder());
    ASSERT_EQ(numpy.status, 0) << "numpy is missing: install python3-numpy (./dev deps)";

    for (const auto& [name, tone] : {std::pair<std::string, std::string>{"left", "440"}, {"right", "660"}})
    {
        // Option -D turns dithering off and keeps the samples reproducible. At volume 0.5 the two
        // tones cannot exceed 1.0 even where they add up fully.
        const FormatTesting::RunResult made =
            FormatTesting::run({"/usr/bin/sox", "-D", "-n", "-r", "44100", "-c", "1", "-t", "f32", at(name + ".f32"),
                                "synth", "2", "sine", tone, "vol", "0.5"},
                               folder());
        ASSERT_EQ(made.status, 0) << made.err;
    }
    int64 leftFrames = 0, rightFrames = 0;
    PAudioClip* leftClip = soxClip("left", leftFrames);
    PAudioClip* rightClip = soxClip("right", rightFrames);
    ASSERT_EQ(leftFrames, 88200);
    ASSERT_EQ(rightFrames, 88200);

    // 0.1 s of overlap; the right event plays its clip from 0.25 s.
    PlayerTesting::PlayerTestTrack* track = addTrack();
    // Left covers 0.0 to 1.0 s and right 0.9 to 1.9 s, so they share 0.9 to 1.0 s.
    MAudioEvent* left = makeEvent(leftClip, 0.0, 1.0);
    MAudioEvent* right = makeEvent(rightClip, 0.9, 1.0, 0.25);
    // The node takes over a reference; the fixture keeps its own.
    left->retain();
    right->retain();
    insert(track->getChildNode(), left);
    insert(track->getChildNode(), right);
    auto* context = new MContext(root, track->getChildNode());
    ModelTesting::TestEditUnit unit(root);
    unit.firstContext = context;
    unit.selected = {left, right};
    // The interpreter is installed just for this command. The check on its answer is not fatal, so
    // the earlier operations are put back even when it fails.
    MAudioEditOperations* previous = MAudioEditMethods::setOperations(&MAudioEditInterpreter::getInstance());
    GAction action("Audio", "Crossfade");
    EXPECT_EQ(MAudioEditMethods::getInstance().interpretCommand(&unit, &action, false), 1);
    MAudioEditMethods::setOperations(previous);
    ASSERT_EQ(left->getNextPartner(), right);

    MAudioPlayer player;
    MPlayContext play(root);
    PAudioSegment* segment = player.createSegment(play, *left);
    ASSERT_NE(segment, nullptr);
    const int64 count = 4410;
    // The overlap starts at 0.9 * 44100 = 39690 and lasts 0.1 * 44100 = 4410 frames, counted from
    // the left event's start at zero.
    const int64 regionStart = 39690;
    std::vector<float> rendered(static_cast<size_t>(count));
    auto* accessor = new AudioAccessor(segment->getStream(), AudioCoding::kRead, 1);
    accessor->setSampleFormat(AudioCoding::kFloat);
    accessor->setSampleSize(32);
    accessor->setPosition(regionStart);
    EXPECT_EQ(accessor->readFrames(static_cast<int32>(count), rendered.data()), static_cast<int32>(count));
    accessor->releaseRef();
    segment->releaseRef();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(at("render.f32"), std::ios::binary)
        .write(reinterpret_cast<const char*>(rendered.data()), static_cast<std::streamsize>(count * sizeof(float)));

    const std::string script =
        (QuivraTesting::sourcePath(__FILE__).parent_path() / "data" / "crossfaderender.py").string();
    // The last argument is the right event's clip offset in frames: 0.25 * 44100 = 11025.
    const FormatTesting::RunResult compared = FormatTesting::run(
        {"/usr/bin/python3", script, folder(), std::to_string(count), std::to_string(regionStart), "11025"},
        folder());
    EXPECT_EQ(compared.status, 0) << compared.out << compared.err;

    left->setCrossfadePartner(nullptr);
    MCommand::getGlobalHistory()->clear();
    MCommand::historyOf(root)->clear();
    context->releaseRef();
}

} // namespace
