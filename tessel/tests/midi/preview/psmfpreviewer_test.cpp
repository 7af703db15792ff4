// MIDI file previews: the reader, the previewer on the loopback clock and the
// preview contexts. The outside check writes a type-1 file with Python's mido
// and compares what reaches the loopback destination with mido's own times.
#include "midi/preview/psmfpreviewer.h"

#include "base/archive/fattributes.h"
#include "base/files/ffiletype.h"
#include "midi/channel/pmidichannel.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/pmidisocket.h"
#include "midi/preview/pmidifile.h"
#include "midi/preview/previewcontext.h"
#include "testsupport/testsupport.h"

#include "../channel/midichanneltestsupport.h"
#include "../miditesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace MidiTesting;
using namespace QuivraTesting;
using Bytes = std::vector<uint8>;

namespace
{

constexpr std::int64_t kMillisecond = 1000000;

// A small file of our own: header, then tracks of (delta, bytes) events.
Bytes smf(int32 format, int32 division, const std::vector<Bytes>& tracks)
{
    Bytes out = {'M',
                 'T',
                 'h',
                 'd',
                 0,
                 0,
                 0,
                 6,
                 0,
                 uint8(format),
                 0,
                 uint8(tracks.size()),
                 uint8(division >> 8),
                 uint8(division)};
    for (const Bytes& track : tracks)
    {
        const uint32 size = uint32(track.size());
        out.insert(out.end(),
                   {'M', 'T', 'r', 'k', uint8(size >> 24), uint8(size >> 16), uint8(size >> 8), uint8(size)});
        out.insert(out.end(), track.begin(), track.end());
    }
    return out;
}

// Pumps while the loopback clock walks forward in steps of 10 ms.
void runFor(Platform::Midi::LoopbackMidi& loopback, PSmfPreviewer& previewer, std::int64_t until)
{
    for (std::int64_t now = loopback.now(); now <= until; now += 10 * kMillisecond)
    {
        loopback.setTime(now);
        previewer.pump();
    }
}

} // namespace

TEST(MidiFileReader, RunningStatusTempoAndDamagedEnds)
{
    // 96 ticks per quarter; tempo 1 s per quarter at tick 96.
    const Bytes track = {0x00, 0x90, 60,   100, // note on
                         0x60, 60,   0,         // running status: note off at 96
                         0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x60, 0xC1, 5, // program change at 192
                         0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7, 0x00, 0xFF, 0x2F, 0x00};
    PMidiFile file;
    const Bytes bytes = smf(0, 96, {track});
    ASSERT_TRUE(file.parse(bytes.data(), int64(bytes.size())));
    ASSERT_EQ(file.getEvents().size(), 4u);
    EXPECT_EQ(file.getEvents()[1].bytes, (Bytes{0x90, 60, 0}));
    EXPECT_EQ(file.getEvents()[1].tick, 96);
    EXPECT_EQ(file.getEvents()[2].bytes, (Bytes{0xC1, 5}));
    EXPECT_EQ(file.getEvents()[3].bytes, (Bytes{0xF0, 0x7E, 0x01, 0xF7}));
    EXPECT_DOUBLE_EQ(file.secondsAt(96), 0.5);
    EXPECT_DOUBLE_EQ(file.secondsAt(192), 1.5);
    EXPECT_EQ(file.getLengthTicks(), 192);

    // Cut anywhere: what came before stays, nothing is read past the end.
    for (size_t cut = 14; cut < bytes.size(); ++cut)
    {
        PMidiFile damaged;
        EXPECT_TRUE(damaged.parse(bytes.data(), int64(cut)));
        EXPECT_LE(damaged.getEvents().size(), 4u);
    }
    struct Bad
    {
        const char* name;
        Bytes bytes;
    };
    const Bad bad[] = {
        {"no header", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}},
        {"type 2", smf(2, 96, {track})},
        {"frame division", smf(0, 0xE728, {track})},
        {"short", {'M', 'T', 'h', 'd'}},
    };
    for (const Bad& each : bad)
    {
        PMidiFile file2;
        EXPECT_FALSE(file2.parse(each.bytes.data(), int64(each.bytes.size()))) << each.name;
    }
    EXPECT_EQ(PMidiFile::fileType().getDosType(), "mid");
    EXPECT_EQ(&getMidiFileType(), &PMidiFile::fileType());
}

// A damaged file's data bytes with their top bit set: the events carry
// 7-bit data only, so no note-on goes out with a velocity of 144.
TEST(MidiFileReader, DamagedDataBytesReachTheEventsAsSevenBits)
{
    const Bytes track = {0x00, 0x90, 0xBC, 0x90, // note on, both data bytes damaged
                         0x10, 0x3C, 0xFF,       // running status, velocity damaged
                         0x00, 0xB0, 0x87, 0x80, 0x00, 0xFF, 0x2F, 0x00};
    PMidiFile file;
    const Bytes bytes = smf(0, 96, {track});
    ASSERT_TRUE(file.parse(bytes.data(), int64(bytes.size())));
    ASSERT_EQ(file.getEvents().size(), 3u);
    EXPECT_EQ(file.getEvents()[0].bytes, (Bytes{0x90, 0x3C, 0x10}));
    EXPECT_EQ(file.getEvents()[1].bytes, (Bytes{0x90, 0x3C, 0x7F}));
    EXPECT_EQ(file.getEvents()[2].bytes, (Bytes{0xB0, 0x07, 0x00}));
    EXPECT_EQ(file.getEvents()[2].tick, 16);
}

using SmfPreviewerLoopback = LoopbackTest;

TEST_F(SmfPreviewerLoopback, PlaysAtTheFilesTimesLoopsAndStops)
{
    const Bytes track = {0x00, 0x90, 60,   100,  0x60, 0x80, 60,   0,    0x00, 0x90, 62,
                         90,   0x81, 0x40, 0x80, 62,   0,    0x00, 0xFF, 0x2F, 0x00};
    const Bytes bytes = smf(0, 96, {track});
    TempFolder folder("smfpreview");
    const std::string path = folder.at("short.mid");
    ASSERT_TRUE(writeFile(path, std::string(bytes.begin(), bytes.end())));
    auto* file = new PMidiFile(path.c_str());

    PSmfPreviewer previewer(false);
    auto* synth = PMidiSystem::instance().findPort(PPortID("O|Synth|In"));
    ASSERT_NE(synth, nullptr);
    previewer.setTarget(synth);
    loopback.setTime(1000 * kMillisecond);
    // Start 0 and end 0, as the track preset preview asks: the whole file.
    ASSERT_TRUE(previewer.play(file, 0, 0, false, 1));
    EXPECT_EQ(previewer.getLength(), 288);
    runFor(loopback, previewer, 3000 * kMillisecond);
    const auto arrived = loopback.arrived(kSynth);
    ASSERT_EQ(arrived.size(), 4u);
    const std::int64_t expected[] = {1000, 1500, 1500, 2500};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(double(arrived[i].dueNanoseconds), double(expected[i] * kMillisecond), 1e6) << i;
    EXPECT_TRUE(previewer.isFinished());
    EXPECT_FALSE(previewer.isPlaying());

    // Looping: the range starts over at its end.
    loopback.clearArrived();
    ASSERT_TRUE(previewer.play(file, 0, 192, true, 1));
    runFor(loopback, previewer, 5100 * kMillisecond);
    EXPECT_FALSE(previewer.isStopped());
    const auto looped = loopback.arrived(kSynth);
    // Three passes of [0, 192): the first note's on and off, then 62 on,
    // whose off comes with the loop's end.
    ASSERT_GE(looped.size(), 9u);
    EXPECT_EQ(looped[3].bytes, (Bytes{0x80, 62, 0})) << "the loop ends the note it started";
    EXPECT_NEAR(double(looped[4].dueNanoseconds), double(4000 * kMillisecond), 1e6);

    // A jump of the position, then stop ends what sounds.
    previewer.setPosition(96);
    EXPECT_EQ(previewer.getPosition(), 96);
    previewer.pump(); // 62 starts again at the new position
    previewer.stop();
    EXPECT_TRUE(previewer.isStopped());
    loopback.setTime(loopback.now() + 10 * kMillisecond);
    const auto afterStop = loopback.arrived(kSynth);
    ASSERT_FALSE(afterStop.empty());
    EXPECT_EQ(afterStop.back().bytes, (Bytes{0x80, 62, 0})) << "stop ends the note it started";
    file->releaseRef();
}

// The outside check: a type-1 file (tempo map in track 0, notes in two tracks)
// written with mido; its times are mido's.
TEST_F(SmfPreviewerLoopback, TypeOneFileOfMidoPlaysAtMidosTimes)
{
    TempFolder folder("smfmido");
    const std::string path = folder.at("mido.mid");
    const std::string script = R"(
import sys, mido
f = mido.MidiFile(type=1, ticks_per_beat=240)
t0 = mido.MidiTrack(); f.tracks.append(t0)
t0.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
t0.append(mido.MetaMessage('set_tempo', tempo=750000, time=480))
t1 = mido.MidiTrack(); f.tracks.append(t1)
for pitch, delta in ((60, 0), (64, 240), (67, 300)):
    t1.append(mido.Message('note_on', note=pitch, velocity=100, time=delta))
    t1.append(mido.Message('note_off', note=pitch, velocity=0, time=120))
t2 = mido.MidiTrack(); f.tracks.append(t2)
t2.append(mido.Message('control_change', channel=3, control=7, value=90, time=700))
f.save(sys.argv[1])
t = 0.0
for msg in mido.MidiFile(sys.argv[1]):
    t += msg.time
    if not msg.is_meta:
        print('%.9f %s' % (t, ' '.join('%d' % b for b in msg.bytes())))
)";
    ASSERT_TRUE(writeFile(folder.at("write.py"), script));
    std::string output;
    ASSERT_EQ(runCommand("/usr/bin/python3 " + folder.at("write.py") + " " + path, output), 0)
        << "python3-mido is needed: " << output;
    struct Expected
    {
        double seconds;
        Bytes bytes;
    };
    std::vector<Expected> expected;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream fields(line);
        Expected each;
        fields >> each.seconds;
        for (int byte; fields >> byte;)
            each.bytes.push_back(uint8(byte));
        expected.push_back(each);
    }
    ASSERT_EQ(expected.size(), 7u);

    auto* file = new PMidiFile(path.c_str());
    PSmfPreviewer previewer(false);
    previewer.setTarget(PMidiSystem::instance().findPort(PPortID("O|Synth|In")));
    loopback.setTime(2000 * kMillisecond);
    ASSERT_TRUE(previewer.play(file, 0, 0, false, 1));
    runFor(loopback, previewer, 6000 * kMillisecond);
    const auto arrived = loopback.arrived(kSynth);
    ASSERT_EQ(arrived.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Events due at one time leave in the file's track order; mido
        // merges them the same way.
        EXPECT_EQ(arrived[i].bytes, expected[i].bytes) << i;
        EXPECT_NEAR(double(arrived[i].dueNanoseconds - 2000 * kMillisecond) / 1e6, expected[i].seconds * 1e3,
                    1.0)
            << i;
    }
    EXPECT_TRUE(previewer.isFinished());
    file->releaseRef();
}

TEST(PreviewContext, LoadUnloadAndStopEndsWhatSounds)
{
    PreviewMidiContext context;
    EXPECT_TRUE(context.load(nullptr)) << "unloading nothing";
    EXPECT_EQ(context.getMidiOutput(), nullptr);
    auto* preset = new FAttributes;
    preset->setInt("Volume", 90);
    ASSERT_TRUE(context.load(preset));
    preset->releaseRef();
    ASSERT_NE(context.getMidiOutput(), nullptr);
    EXPECT_EQ(context.getActivityValue().getValue(), 1);
    EXPECT_EQ(context.getPreviewChannel()->getVolumeValue().getValue(), 90);
    auto* capture = new MidiChannelTest::Capture;
    context.getMidiOutput()->connect(capture->input);
    // The preview volume goes out to what the preview plays, as controller 7.
    context.update(64);
    EXPECT_EQ(context.getPreviewChannel()->getVolumeValue().getValue(), 64);
    EXPECT_EQ(capture->take(), (MidiChannelTest::MessageBytes{{0xB0, 7, 64}}));

    for (uint8 pitch : {60, 64})
    {
        PMidiEvent* on = MidiChannelTest::note(0x90, pitch, 100, -1.0);
        context.getPreviewChannel()->getInputPort()->receive(on);
        on->releaseRef();
    }
    context.stop();
    ASSERT_EQ(capture->count(), 4u);
    EXPECT_TRUE(capture->events[2]->isNoteOff());
    EXPECT_TRUE(capture->events[3]->isNoteOff());
    context.stop();
    EXPECT_EQ(capture->count(), 4u) << "nothing sounds any more";
    context.getMidiOutput()->disconnectAll();
    capture->releaseRef();

    EXPECT_TRUE(context.load(nullptr));
    EXPECT_FALSE(context.isLoaded());
    EXPECT_EQ(context.getActivityValue().getValue(), 0);

    PreviewQEBPresetContext qeb;
    auto* pluginPreset = new FAttributes;
    EXPECT_FALSE(qeb.load(pluginPreset)) << "no instrument host for plug-in presets yet";
    pluginPreset->releaseRef();
}

// The media browser's form of play: a loop file from a 64-bit start, looping
// to the file's end.
TEST_F(SmfPreviewerLoopback, LoopFileFormStartsAtItsPositionAndRepeats)
{
    const Bytes track = {0x00, 0x90, 60,   100,  0x60, 0x80, 60,   0,    0x00, 0x90,
                         62,   90,   0x60, 0x80, 62,   0,    0x00, 0xFF, 0x2F, 0x00};
    auto* file = new PMidiFile;
    const Bytes bytes = smf(0, 96, {track});
    ASSERT_TRUE(file->parse(bytes.data(), int64(bytes.size())));
    PSmfPreviewer previewer(false);
    previewer.setTarget(PMidiSystem::instance().findPort(PPortID("O|Synth|In")));
    ASSERT_TRUE(previewer.play(file, int64(96), true, 1));
    EXPECT_EQ(previewer.getPosition(), 96);
    runFor(loopback, previewer, 1200 * kMillisecond);
    const auto arrived = loopback.arrived(kSynth);
    // From 96 to the end (193): 62 on at 0 and off at 0.5 s, then again.
    ASSERT_GE(arrived.size(), 4u);
    EXPECT_EQ(arrived[0].bytes, (Bytes{0x80, 60, 0})) << "the event at the start position goes first";
    EXPECT_EQ(arrived[1].bytes, (Bytes{0x90, 62, 90}));
    EXPECT_FALSE(previewer.isStopped());
    previewer.stop();
    EXPECT_TRUE(previewer.isStopped());
    file->releaseRef();
}
