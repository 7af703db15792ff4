// Onset quality: drum renders of MIDI files with known onsets (written with
// mido, rendered by fluidsynth with the General MIDI sound font), our hit
// points beside aubioonset's onsets on the same files, as F-measures at
// +-10 ms. The detector merges a weak attack into the hit point before it
// while the decayed memory of that hit point (its level x 1.5 x window /
// distance) stays above the attack's rise; such misses are by design. Any
// other miss fails the test. Extra hit points (re-triggers inside a decaying
// drum sound) are only reported through the F-measures, all of them and
// those that pass a user threshold of 0.2.

#include "audio/hitpoints/mhitpointevent.h"
#include "audio/hitpoints/phitpointdetection.h"
#include "base/containers/cmlinkedlist.h"
#include "tessel/tests/audio/audiotesting.h"
#include "tessel/tests/audio/files/formats/formattesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr const char* kOnsetSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr double kOnsetTolerance = 0.010;

// Writes a drum pattern as a MIDI file (channel 10, 120 BPM) and beside it
// its onsets, one a line: the time in seconds and the loudest velocity.
constexpr const char* kOnsetScript = R"PY(
import sys, mido
def pattern(kind):
    ev = []
    if kind == 'sparse':
        notes = [36, 38, 45, 36, 38, 50, 36, 38]
        t = 0.5
        for i in range(24):
            ev.append((t, notes[i % len(notes)], 100 + (i * 7) % 27))
            t += 0.3 + 0.05 * (i % 3)
    elif kind == 'groove':
        for bar in range(4):
            base = 0.5 + bar * 2.0
            for e in range(8):
                t = base + e * 0.25
                ev.append((t, 42, 70))
                if e in (0, 3, 4): ev.append((t, 36, 115))
                if e in (2, 6): ev.append((t, 38, 110))
    elif kind == 'toms':
        notes = [41, 43, 45, 47, 48, 50]
        t = 0.5
        for i in range(18):
            ev.append((t, notes[i % 6], 90 + (i * 11) % 37))
            t += 0.18
    return ev
kind, out = sys.argv[1], sys.argv[2]
ev = pattern(kind)
mid = mido.MidiFile(ticks_per_beat=480)
track = mido.MidiTrack()
mid.tracks.append(track)
track.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
messages = []
for (t, n, v) in ev:
    tick = round(t * 960)
    messages.append((tick, 1, n, v))
    messages.append((tick + 96, 0, n, 0))
messages.sort(key=lambda m: (m[0], m[1]))
last = 0
for tick, on, n, v in messages:
    track.append(mido.Message('note_on' if on else 'note_off', channel=9, note=n, velocity=v, time=tick - last))
    last = tick
track.append(mido.MetaMessage('end_of_track', time=1920))
mid.save(out)
loudest = {}
for (t, n, v) in ev:
    key = round(t * 960) / 960
    loudest[key] = max(loudest.get(key, 0), v)
with open(out + '.txt', 'w') as f:
    for t in sorted(loudest):
        f.write('%.6f %d\n' % (t, loudest[t]))
)PY";

std::vector<double> onsetTimesOf(const std::string& text)
{
    std::vector<double> times;
    std::istringstream in(text);
    double t = 0.0;
    while (in >> t)
        times.push_back(t);
    return times;
}

struct KnownOnset
{
    double time;
    int velocity;
};

std::vector<KnownOnset> onsetKnownOf(const std::string& text)
{
    std::vector<KnownOnset> onsets;
    std::istringstream in(text);
    KnownOnset onset{};
    while (in >> onset.time >> onset.velocity)
        onsets.push_back(onset);
    return onsets;
}

std::string onsetRead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct OnsetScore
{
    int matched = 0;
    int found = 0;
    int reference = 0;
    std::vector<bool> referenceMatched;
    std::vector<bool> foundMatched;
    double fMeasure() const { return found + reference ? 2.0 * matched / (found + reference) : 1.0; }
};

// Each reference onset takes the nearest unmatched detection within the
// tolerance, in time order.
OnsetScore onsetScore(const std::vector<double>& reference, const std::vector<double>& found)
{
    OnsetScore score;
    score.reference = static_cast<int>(reference.size());
    score.found = static_cast<int>(found.size());
    score.referenceMatched.assign(reference.size(), false);
    score.foundMatched.assign(found.size(), false);
    for (size_t r = 0; r < reference.size(); ++r)
    {
        int best = -1;
        for (size_t f = 0; f < found.size(); ++f)
            if (!score.foundMatched[f] && std::fabs(found[f] - reference[r]) <= kOnsetTolerance &&
                (best < 0 || std::fabs(found[f] - reference[r]) <
                                 std::fabs(found[static_cast<size_t>(best)] - reference[r])))
                best = static_cast<int>(f);
        if (best >= 0)
        {
            score.foundMatched[static_cast<size_t>(best)] = true;
            score.referenceMatched[r] = true;
            ++score.matched;
        }
    }
    return score;
}

} // namespace

TEST(PHitpointOnsets, DrumRendersBesideAubioonset)
{
    QuivraTesting::TempFolder folder("hitonsets");
    ASSERT_FALSE(folder.path.empty());
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/fluidsynth", "fluidsynth"));
    ASSERT_TRUE(std::filesystem::exists(kOnsetSoundFont))
        << kOnsetSoundFont << " is missing: install the Debian package fluid-soundfont-gm (./dev deps)";
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/aubioonset", "aubio-tools"));
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/sox", "sox"));
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/python3", "python3"));
    const std::string script = folder.at("drums.py");
    std::ofstream(script) << kOnsetScript;
    ASSERT_EQ(FormatTesting::run({"/usr/bin/python3", "-c", "import mido"}, folder.path).status, 0)
        << "python3-mido is missing (./dev deps)";

    for (const char* kind : {"sparse", "toms", "groove"})
    {
        SCOPED_TRACE(kind);
        const std::string mid = folder.at(std::string(kind) + ".mid");
        const std::string wav = folder.at(std::string(kind) + ".wav");
        const std::string raw = folder.at(std::string(kind) + ".f32");
        FormatTesting::RunResult made =
            FormatTesting::run({"/usr/bin/python3", script, kind, mid}, folder.path);
        ASSERT_EQ(made.status, 0) << made.err;
        made = FormatTesting::run(
            {"/usr/bin/fluidsynth", "-ni", "-q", "-F", wav, "-r", "44100", "-g", "1.0", kOnsetSoundFont, mid},
            folder.path);
        ASSERT_EQ(made.status, 0) << made.err;
        made = FormatTesting::run({"/usr/bin/sox", wav, "-t", "raw", "-e", "floating-point", "-b", "32", raw},
                                  folder.path);
        ASSERT_EQ(made.status, 0) << made.err;
        const std::vector<KnownOnset> known = onsetKnownOf(onsetRead(mid + ".txt"));
        ASSERT_FALSE(known.empty());
        std::vector<double> reference;
        for (const KnownOnset& onset : known)
            reference.push_back(onset.time);

        // Ours over the whole stereo render, as the clip's analysis runs it.
        const std::vector<float> samples = FormatTesting::floatsOf(onsetRead(raw));
        AudioTesting::MemoryStream::Coding coding;
        coding.channels = 2;
        coding.sampleSize = 32;
        coding.sampleFormat = AudioCoding::kFloat;
        auto* stream = new AudioTesting::MemoryStream(coding, static_cast<int64>(samples.size() / 2));
        std::memcpy(stream->bytes.data(), samples.data(), samples.size() / 2 * 2 * sizeof(float));
        CmLinkedList detected;
        detected.ownership = 1;
        ASSERT_TRUE(PHitpointDetection::analyze(stream, 0, stream->getFrameCount(), detected));
        stream->releaseRef();
        CmLinkedList delivered;
        delivered.ownership = 1;
        PHitpointDetection::applyResults(detected, delivered, false);
        // Every hit point, and those that pass a user threshold of 0.2.
        std::vector<double> ours, kept;
        MValidHitPointFilter sensitivity(0.2);
        for (int32 i = 0; i < delivered.count(); ++i)
        {
            auto* hit = static_cast<MHitPointEvent*>(delivered.at(i));
            ours.push_back(hit->getStart() / 44100.0);
            if (sensitivity.accepts(hit)) kept.push_back(hit->getStart() / 44100.0);
        }

        made = FormatTesting::run({"/usr/bin/aubioonset", "-i", wav, "-O", "hfc"}, folder.path);
        ASSERT_EQ(made.status, 0) << made.err;
        const std::vector<double> aubio = onsetTimesOf(made.out);

        const OnsetScore mine = onsetScore(reference, ours);
        const OnsetScore filtered = onsetScore(reference, kept);
        const OnsetScore theirs = onsetScore(reference, aubio);
        std::printf("[ onsets ] %-7s onsets %3d | ours %3d found, F %.3f; at threshold 0.2 %3d, F %.3f | "
                    "aubioonset hfc %3d found, F %.3f\n",
                    kind, mine.reference, mine.found, mine.fMeasure(), filtered.found, filtered.fMeasure(),
                    theirs.found, theirs.fMeasure());
        RecordProperty(std::string(kind) + "_ours_F", std::to_string(mine.fMeasure()));
        RecordProperty(std::string(kind) + "_ours_threshold_F", std::to_string(filtered.fMeasure()));
        RecordProperty(std::string(kind) + "_aubio_F", std::to_string(theirs.fMeasure()));

        // Every miss must be a merge: a weaker onset shortly after a louder
        // one that a hit point stands for, whose rise stays below the decayed
        // memory of that hit point. Any other miss fails.
        for (size_t r = 0; r < reference.size(); ++r)
        {
            if (mine.referenceMatched[r]) continue;
            const bool merged = r > 0 && known[r - 1].velocity > known[r].velocity &&
                                known[r].time - known[r - 1].time <= 0.300 && mine.referenceMatched[r - 1];
            EXPECT_TRUE(merged) << "missed the onset at " << reference[r] << " s (velocity "
                                << known[r].velocity << "), which follows no louder onset that was found";
        }
    }
}
