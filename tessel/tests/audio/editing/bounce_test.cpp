// Bouncing the selected audio of tracks into new files: silence in the gaps
// (0x80 in 8-bit files, checked with sox as well), a range that starts inside
// an event, unselected events not heard, the event gain, file names, the
// replace question as one undo step, and what a cancel, a read error, a full
// volume or a file that cannot be made leave behind.

#include "audio/editing/maudioedit_render.h"
#include "audio/editing/maudioeditinterpreter.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "events/cliptesting.h"
#include "files/formats/formattesting.h"
#include "gui/dialogs/uprogressdialog.h"
#include "model/commands/mcommand.h"
#include "model/contexts/mcontext.h"
#include "model/project/iaudiosetup.h"
#include "audio/pool/ppool.h"
#include "tessel/tests/model/support/testeditunit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

namespace
{

// The project's audio set-up: its rate and sample size.
class BounceTestSetup : public IAudioSetup
{
public:
    double getSampleRate() override { return 44100.0; }
    double getNominalSampleRate() override { return 44100.0; }
    int32 getSampleSize() override { return bits; }
    bool applySetup() override { return true; }
    int32 bits = 32;
};

int gBounceCancelAt = -1;
int gBounceProgressSteps = 0;
int gBounceSpaceCalls = 0;
int gBounceFullFrom = 1 << 30;

void bounceTestWatch(UProgressDialog& progress)
{
    ++gBounceProgressSteps;
    if (gBounceProgressSteps == gBounceCancelAt && progress.getCancelFlag()) *progress.getCancelFlag() = true;
}

bool bounceTestSpace(const std::string& /*path*/, uint64_t& available)
{
    available = ++gBounceSpaceCalls >= gBounceFullFrom ? 1000 : (uint64_t(1) << 40);
    return true;
}

// The sample data of a WAV file (the bytes of its "data" chunk).
std::string bounceWaveData(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = bytes.find("data");
    if (at == std::string::npos || at + 8 > bytes.size()) return {};
    uint32 size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    return bytes.substr(at + 8, size);
}

std::vector<float> bounceFloats(const std::string& path)
{
    const std::string data = bounceWaveData(path);
    std::vector<float> out(data.size() / 4);
    std::memcpy(out.data(), data.data(), out.size() * 4);
    return out;
}

// A file that can no longer be read once `failing` is set.
class BounceFailingFile : public AudioFile
{
    CM_DECLARE_CLASS_NO_RECORD(BounceFailingFile, AudioFile)

    explicit BounceFailingFile(FPath* path) : AudioFile(path, false) {}
    BounceFailingFile(const BounceFailingFile& other) = default;
    AudioAccessStream* openAccessStream(int32 mode) override
    {
        return failing ? nullptr : AudioFile::openAccessStream(mode);
    }
    bool failing = false;
};

class BounceTest : public ClipTesting::ClipProjectTest
{
protected:
    void SetUp() override
    {
        ClipTesting::ClipProjectTest::SetUp();
        root->setAudioSetup(&setup);
        previous = MAudioEditMethods::setOperations(&MAudioEditInterpreter::getInstance());
        history = MCommand::historyOf(root);
        history->clear();
        unit.root = root;
        gBounceCancelAt = -1;
        gBounceProgressSteps = 0;
        gBounceSpaceCalls = 0;
        gBounceFullFrom = 1 << 30;
        previousWatcher = AudioEditRender::setProgressWatcher(&bounceTestWatch);
        previousSpace = AudioEditRender::setFreeSpaceQuery(&bounceTestSpace);
    }
    void TearDown() override
    {
        AudioEditRender::setFreeSpaceQuery(previousSpace);
        AudioEditRender::setProgressWatcher(previousWatcher);
        history->clear();
        for (MContext* context : contexts)
            context->releaseRef();
        MAudioEditMethods::setOperations(previous);
        root->setAudioSetup(nullptr);
        ClipTesting::ClipProjectTest::TearDown();
    }

    std::string audioFolder() { return at("project/Audio"); }

    MAudioTrackEvent* audioTrack(const char16* name)
    {
        auto* track = new MAudioTrackEvent(root, PConnectionInfo(), name);
        insert(root->getChildNode(), track);
        return track;
    }
    // An event on the track; selected unless said otherwise.
    MAudioEvent* eventOn(MAudioTrackEvent* track, PAudioClip* clip, double start, double length,
                         double offset = 0.0, bool selected = true)
    {
        MAudioEvent* event = makeEvent(clip, start, length, offset);
        event->retain();
        insert(track->getChildNode(), event);
        MContext* context = MContext::createContext(event->getParentNode());
        contexts.push_back(context);
        unit.contexts[event] = context;
        unit.firstContext = context;
        if (selected) unit.selected.push_back(event);
        return event;
    }
    // A mono float clip whose samples are `value` throughout.
    PAudioClip* constantClip(const std::string& name, int64 frames, float value)
    {
        std::vector<float> samples(static_cast<size_t>(frames), value);
        writeFile(name, AudioTesting::rawFile(1, 32, 2, 44100.0f, frames,
                                              std::string(reinterpret_cast<const char*>(samples.data()),
                                                          samples.size() * sizeof(float))));
        auto* clip = new PAudioClip(open(name));
        clips.push_back(clip);
        return clip;
    }
    int32 bounce(bool checkOnly = false)
    {
        auto* action = new GAction("Audio", "Bounce");
        const int32 answer = MAudioEditMethods::getInstance().interpretCommand(&unit, action, checkOnly);
        action->releaseRef();
        return answer;
    }
    std::set<std::string> audioFiles()
    {
        std::set<std::string> names;
        if (!std::filesystem::exists(audioFolder())) return names;
        for (const auto& entry : std::filesystem::directory_iterator(audioFolder()))
            names.insert(entry.path().filename().string());
        return names;
    }
    int undoSteps()
    {
        int count = 0;
        while (history->undo())
            ++count;
        for (int i = 0; i < count; ++i)
            history->redo();
        return count;
    }
    std::vector<std::u16string> alertTexts()
    {
        std::vector<std::u16string> texts;
        for (const auto& record : ClipTesting::alertLog())
            texts.push_back(record.text);
        return texts;
    }
    std::string run(const std::vector<std::string>& arguments)
    {
        const FormatTesting::RunResult result = FormatTesting::run(arguments, audioFolder());
        EXPECT_EQ(result.status, 0) << result.err;
        return result.out + result.err;
    }
    std::string soxi(const std::string& option, const std::string& path)
    {
        std::string out = run({"/usr/bin/soxi", option, path});
        while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
            out.pop_back();
        return out;
    }
    int32 clipCount() { return PPool::of(root)->countMedia(); }
    // The events of the track, in order.
    std::vector<MEvent*> eventsOf(MAudioTrackEvent* track)
    {
        std::vector<MEvent*> out;
        MAccessor* accessor = track->getChildNode()->createAccessor(MAccessor::kRead);
        while (MEvent* event = accessor->next())
            out.push_back(event);
        accessor->release();
        return out;
    }

    BounceTestSetup setup;
    ModelTesting::TestEditUnit unit;
    MAudioEditOperations* previous = nullptr;
    GActionProcessor* history = nullptr;
    std::vector<MContext*> contexts;
    AudioEditRender::ProgressWatcher previousWatcher = nullptr;
    AudioEditRender::FreeSpaceQuery previousSpace = nullptr;
};

TEST_F(BounceTest, AGapBecomesDigitalSilenceInAnEightBitFile)
{
    if (!FormatTesting::haveTool("/usr/bin/sox", "sox") || !FormatTesting::haveTool("/usr/bin/soxi", "sox"))
        return;
    setup.bits = 8;
    MAudioTrackEvent* track = audioTrack(u"Drums");
    PAudioClip* clip = constantClip("hit.raw", 88200, 0.5f);
    eventOn(track, clip, 1.0, 0.5);
    eventOn(track, clip, 2.0, 0.5, 0.25);
    EXPECT_EQ(bounce(true), 1);
    ClipTesting::alertAnswers() = {2}; // keep the events
    const int32 before = clipCount();
    ASSERT_EQ(bounce(), 1);
    EXPECT_EQ(alertTexts(), std::vector<std::u16string>{u"Replace events?"});
    EXPECT_EQ(clipCount(), before + 1) << "the file's clip is in the pool";
    EXPECT_EQ(undoSteps(), 0) << "nothing else changes";

    const std::string path = audioFolder() + "/Drums.wav";
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(soxi("-t", path), "wav");
    EXPECT_EQ(soxi("-b", path), "8");
    EXPECT_EQ(soxi("-c", path), "1");
    EXPECT_EQ(soxi("-r", path), "44100");
    EXPECT_EQ(soxi("-s", path), "66150") << "1.0 s to 2.5 s";

    const std::string data = bounceWaveData(path);
    ASSERT_EQ(data.size(), 66150u);
    for (std::size_t i = 22050; i < 44100; ++i)
        ASSERT_EQ(static_cast<uint8>(data[i]), 0x80) << "frame " << i;
    EXPECT_NE(static_cast<uint8>(data[100]), 0x80);
    EXPECT_NE(static_cast<uint8>(data[50000]), 0x80);
    // sox agrees: the gap is digital silence, the events are not.
    const auto peak = [&](const std::string& from, const std::string& length)
    {
        const std::string stats = run({"/usr/bin/sox", path, "-n", "trim", from, length, "stats"});
        const std::size_t at = stats.find("Pk lev dB");
        return at == std::string::npos ? stats : stats.substr(at, stats.find('\n', at) - at);
    };
    EXPECT_NE(peak("0.55", "0.4").find("-inf"), std::string::npos) << peak("0.55", "0.4");
    EXPECT_EQ(peak("0.1", "0.3").find("-inf"), std::string::npos) << peak("0.1", "0.3");
}

TEST_F(BounceTest, ARangeStartsInsideAnEventAndUnselectedEventsAreNotHeard)
{
    MAudioTrackEvent* track = audioTrack(u"Bass");
    PAudioClip* ramp = makeClip("ramp.raw", 4 * 44100);
    PAudioClip* loud = constantClip("loud.raw", 44100, 0.9f);
    eventOn(track, ramp, 1.0, 2.0);
    // On top of it, not selected.
    eventOn(track, loud, 2.0, 0.5, 0.0, false);
    unit.hasRange = true;
    unit.rangeStart = 1.5;
    unit.rangeEnd = 2.5;
    ClipTesting::alertAnswers() = {2};
    ASSERT_EQ(bounce(), 1);
    const std::string path = audioFolder() + "/Bass.wav";
    const std::vector<float> samples = bounceFloats(path);
    ASSERT_EQ(samples.size(), 44100u);
    for (std::size_t k = 0; k < samples.size(); k += 997)
        ASSERT_FLOAT_EQ(samples[k], PlayerTesting::clipSample(static_cast<int64>(k) + 22050)) << k;
    // The unselected event plays again afterwards.
    for (MEvent* event : eventsOf(track))
        EXPECT_FALSE(event->isMuted());

    // Replacing cuts the range out of the track and puts the bounce there.
    history->clear();
    ClipTesting::alertLog().clear();
    ClipTesting::alertAnswers() = {1};
    ASSERT_EQ(bounce(), 1);
    MContext* context = contexts.front();
    std::vector<std::pair<double, double>> spans;
    for (MEvent* event : eventsOf(track))
        spans.emplace_back(context->getEventStart(event), context->getEventEnd(event));
    std::sort(spans.begin(), spans.end());
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_NEAR(spans[0].first, 1.0, 1e-4);
    EXPECT_NEAR(spans[0].second, 1.5, 1e-4);
    EXPECT_NEAR(spans[1].first, 1.5, 1e-4);
    EXPECT_NEAR(spans[1].second, 2.5, 1e-4);
    EXPECT_NEAR(spans[2].first, 2.5, 1e-4);
    EXPECT_NEAR(spans[2].second, 3.0, 1e-4);
    EXPECT_EQ(undoSteps(), 1);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(eventsOf(track).size(), 2u);
}

TEST_F(BounceTest, TheEventGainIsWrittenAndNamesComeFromTrackOrFile)
{
    MAudioTrackEvent* unnamed = audioTrack(u"");
    PAudioClip* clip = constantClip("guitar take.raw", 44100, 0.5f);
    MAudioEvent* event = eventOn(unnamed, clip, 0.0, 0.5);
    event->setVolume(0.5f);
    MAudioTrackEvent* named = audioTrack(u"Keys");
    eventOn(named, constantClip("keys.raw", 44100, 0.25f), 0.0, 0.25);
    std::filesystem::create_directories(audioFolder());
    std::ofstream(audioFolder() + "/Keys.wav") << "taken";
    ClipTesting::alertAnswers() = {2};
    ASSERT_EQ(bounce(), 1);
    EXPECT_EQ(audioFiles(), (std::set<std::string>{"guitar take.wav", "Keys.wav", "Keys-01.wav"}));
    const std::vector<float> scaled = bounceFloats(audioFolder() + "/guitar take.wav");
    ASSERT_EQ(scaled.size(), 22050u);
    EXPECT_FLOAT_EQ(scaled[0], 0.25f);
    EXPECT_FLOAT_EQ(scaled[22049], 0.25f);
    const std::vector<float> plain = bounceFloats(audioFolder() + "/Keys-01.wav");
    ASSERT_EQ(plain.size(), 11025u);
    EXPECT_FLOAT_EQ(plain[5000], 0.25f);
    EXPECT_EQ(ClipTesting::alertLog().size(), 1u) << "the question is asked once per action";
}

TEST_F(BounceTest, ReplacingIsOneUndoStep)
{
    MAudioTrackEvent* track = audioTrack(u"Choir");
    PAudioClip* clip = constantClip("choir.raw", 44100, 0.5f);
    MAudioEvent* a = eventOn(track, clip, 1.0, 0.5);
    a->setDescription(u"Verse");
    eventOn(track, clip, 2.0, 0.25);
    ClipTesting::alertAnswers() = {1};
    ASSERT_EQ(bounce(), 1);
    std::vector<MEvent*> now = eventsOf(track);
    ASSERT_EQ(now.size(), 1u);
    ASSERT_TRUE(now[0]->isA("MAudioEvent"));
    auto* made = static_cast<MAudioEvent*>(now[0]);
    MContext* context = contexts.front();
    EXPECT_NEAR(context->getEventStart(made), 1.0, 1e-6);
    EXPECT_NEAR(context->getEventEnd(made), 2.25, 1e-4);
    EXPECT_EQ(std::u16string(made->getDescription()), u"Verse");
    EXPECT_TRUE(made->isSelected());
    EXPECT_EQ(undoSteps(), 1);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(eventsOf(track).size(), 2u);
}

TEST_F(BounceTest, ACancelOrAReadErrorLeavesNothing)
{
    MAudioTrackEvent* track = audioTrack(u"Long");
    PAudioClip* clip = constantClip("long.raw", 7 * 44100, 0.5f);
    eventOn(track, clip, 0.0, 7.0);
    const int32 before = clipCount();
    gBounceCancelAt = 3;
    EXPECT_EQ(bounce(), -1);
    EXPECT_GE(gBounceProgressSteps, 3);
    EXPECT_TRUE(audioFiles().empty()) << "the file and its temporary are deleted";
    EXPECT_EQ(clipCount(), before);
    EXPECT_TRUE(alertTexts().empty()) << "no question after a cancel";
    EXPECT_EQ(undoSteps(), 0);

    // The file under a clip can no longer be read.
    gBounceCancelAt = -1;
    MAudioTrackEvent* broken = audioTrack(u"Broken");
    std::vector<float> samples(44100, 0.5f);
    writeFile("short.raw", AudioTesting::rawFile(1, 32, 2, 44100.0f, 44100,
                                                 std::string(reinterpret_cast<const char*>(samples.data()),
                                                             samples.size() * sizeof(float))));
    auto* failing = new BounceFailingFile(path("short.raw"));
    failing->getFrameCount();
    auto* unreadable = new PAudioClip(failing);
    clips.push_back(unreadable);
    unit.selected.clear();
    eventOn(broken, unreadable, 0.0, 1.0);
    failing->failing = true;
    EXPECT_EQ(bounce(), -1);
    EXPECT_EQ(alertTexts(), std::vector<std::u16string>{
                                u"There was a file error during bounce!\nThe function had to be canceled!"});
    EXPECT_TRUE(audioFiles().empty());
    EXPECT_EQ(clipCount(), before);
    failing->releaseRef();
}

TEST_F(BounceTest, AFullVolumeOrAnUnopenableFileStopsButKeepsEarlierTracks)
{
    // As built: the tracks prepared before the stop are committed.
    MAudioTrackEvent* first = audioTrack(u"One");
    MAudioTrackEvent* second = audioTrack(u"Two");
    PAudioClip* clip = constantClip("tone.raw", 44100, 0.5f);
    eventOn(first, clip, 0.0, 0.5);
    eventOn(second, clip, 0.0, 0.5);
    gBounceFullFrom = 2;
    ClipTesting::alertAnswers() = {1};
    ASSERT_EQ(bounce(), 1);
    EXPECT_EQ(alertTexts(), (std::vector<std::u16string>{
                                u"Replace events?", u"There is not enough disk space for this operation!"}));
    EXPECT_EQ(audioFiles(), std::set<std::string>{"One.wav"});
    EXPECT_EQ(undoSteps(), 1);
    ASSERT_EQ(eventsOf(first).size(), 1u);
    EXPECT_NE(static_cast<MAudioEvent*>(eventsOf(first)[0])->getAudioClip(), clip);
    EXPECT_EQ(static_cast<MAudioEvent*>(eventsOf(second)[0])->getAudioClip(), clip);

    // A file that cannot be made stops the same way, without a message.
    history->clear();
    ClipTesting::alertLog().clear();
    gBounceFullFrom = 1 << 30;
    unit.selected = {eventsOf(first)[0], eventsOf(second)[0]};
    unit.contexts[eventsOf(first)[0]] = contexts.front();
    std::filesystem::create_directories(audioFolder() + "/.~Two.wav");
    ClipTesting::alertAnswers() = {2};
    ASSERT_EQ(bounce(), 1);
    EXPECT_EQ(alertTexts(), std::vector<std::u16string>{u"Replace events?"});
    EXPECT_EQ(audioFiles().count("One-01.wav"), 1u);
    EXPECT_EQ(audioFiles().count("Two.wav"), 0u);
}

} // namespace
