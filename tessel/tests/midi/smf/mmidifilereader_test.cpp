// The MIDI file import into a project with its own tempo and signature
// tracks: ticks from the file's division, parts laid out on bar lines, format
// 0 dissolved by channel, first patches, note-offs, the tempo at the start, and
// files that are refused or damaged.
#include "midi/smf/mmidifilereader.h"

#include "base/actions/gactionprocessor.h"
#include "base/convert/uconverter.h"
#include "midi/preview/pmidifile.h"
#include "base/streams/fmemorystream.h"
#include "base/values/uvalue.h"
#include "midi/channel/pmidichannel.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/model/msmfevent.h"
#include "midi/setup/pmidisetup.h"
#include "midi/smf/gmprogramname.h"
#include "midi/smf/ptrackcountlimits.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "midi/instrument/minstrumenttrack.h"
#include "audio/channels/qebinstrumentchannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/notify/fdependencies.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mparamevent.h"

#include "../../model/support/tempotesting.h"
#include "smftesting.h"

#include <gtest/gtest.h>

using namespace SmfTesting;

namespace
{

// A project and the import options for one test, given back afterwards.
class MidiImportTest : public ::testing::Test
{
protected:
    // The member initialiser reads the old flags before the body sets them to 0. The destructor
    // puts them back even when an ASSERT has left the test early, so options do not leak into the
    // next test.
    MidiImportTest() : saved(setup().importFlags) { setup().importFlags = 0; }
    ~MidiImportTest() override { setup().importFlags = saved; }

    // A reference into the process-wide setup: what a test writes here is what the filter reads.
    static PMidiFileFilterSetup& setup() { return PMidiSetup::instance()->getFileFilterSetup(); }

    // Imports through the filter as the program does; its answer.
    bool import(const Bytes& file, double position = -1.0, uint32 options = 0, MTrackEvent* target = nullptr)
    {
        FMemoryStream stream;
        stream.writeRaw(file.data(), int64(file.size()));
        stream.seek(0, 0);
        MMidiFilter filter;
        filter.setStream(&stream);
        filter.options = options;
        // The position is in seconds, and -1.0 stands for none given; tests that think in ticks
        // convert with ppqToSeconds first.
        filter.importPosition = position;
        filter.targetTrack = target;
        const bool ok = filter.importInto(project.root);
        // The filter must clear its position and target track after an import, failed or not, so
        // that the next one does not land in the same place. Checked here for the imports of all
        // tests of this class.
        EXPECT_EQ(filter.importPosition, -1.0);
        EXPECT_EQ(filter.targetTrack, nullptr);
        return ok;
    }

    // A project without any track may have no list at all, which counts as 0.
    int32 trackCount() const { return project.root->getChildNode() ? project.root->getChildNode()->count() : 0; }
    MMidiTrackEvent* track(int32 index) const
    {
        return dynamic_cast<MMidiTrackEvent*>(project.root->getChildNode()->eventAt(index));
    }
    // Null when the track or the part is of another class. The index is not checked here, and the
    // count helpers follow the pointers directly, so tests assert the track and part counts first.
    MMidiPartEvent* part(int32 trackIndex, int32 index) const
    {
        MMidiTrackEvent* owner = track(trackIndex);
        return owner ? dynamic_cast<MMidiPartEvent*>(owner->getChildNode()->eventAt(index)) : nullptr;
    }
    int32 partCount(int32 trackIndex) const { return track(trackIndex)->getChildNode()->count(); }
    MEvent* event(int32 trackIndex, int32 partIndex, int32 index) const
    {
        MMidiPartEvent* owner = part(trackIndex, partIndex);
        return owner ? owner->getChildNode()->eventAt(index) : nullptr;
    }
    int32 eventCount(int32 trackIndex, int32 partIndex) const
    {
        return part(trackIndex, partIndex)->getChildNode()->count();
    }

    // One project for the whole test: a second import adds its tracks after those of the first,
    // which is why several tests go on with track 1.
    ModelTesting::TempoProject project;
    uint32 saved;
};

const Bytes kMidiImportEnd = {0x00, 0xFF, 0x2F, 0x00};

// Takes the events by value and appends an end-of-track event with delta 0. Without withEnd the
// bytes stay as given, for a chunk that brings its own end at a later time.
Bytes midiImportTrack(Bytes events, bool withEnd = true)
{
    if (withEnd) events.insert(events.end(), kMidiImportEnd.begin(), kMidiImportEnd.end());
    return events;
}

} // namespace

// The scale is 480 / 96 = 5. The delta 0x96 0x40 is 22 x 128 + 64 = 2880. The parts do not begin
// and end with their notes but on bar lines: the first note sounds from 480 to 960, its part runs
// from 0 to 1920.
TEST_F(MidiImportTest, TicksBecomeProjectTicksAndSilencesSplitParts)
{
    // 96 per quarter: a note at 96 lasting 96, then 30 quarters of silence.
    const Bytes notes = midiImportTrack({0x60, 0x90, 60, 100, 0x60, 0x80, 60, 40,
                                         // 30 quarters later (2880 ticks = 0x96 0x40)
                                         0x96, 0x40, 0x90, 62, 90, 0x60, 0x90, 62, 0});
    ASSERT_TRUE(import(smfFile(1, 96, {notes})));
    ASSERT_EQ(trackCount(), 1);
    ASSERT_EQ(partCount(0), 2);
    // The first part from bar 1 to bar 2; its note at 480 lasts 480.
    EXPECT_DOUBLE_EQ(part(0, 0)->getStart(), 0.0);
    EXPECT_DOUBLE_EQ(part(0, 0)->getLength(), 1920.0);
    auto* first = dynamic_cast<MMidiNote*>(event(0, 0, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_DOUBLE_EQ(first->getStart(), 480.0);
    EXPECT_DOUBLE_EQ(first->getLength(), 480.0);
    EXPECT_EQ(first->getData3(), 40);
    // The second note at 192 + 2880 = 3072 file ticks = 15360, in bar 9.
    EXPECT_DOUBLE_EQ(part(0, 1)->getStart(), 15360.0);
    EXPECT_DOUBLE_EQ(part(0, 1)->getLength(), 1920.0);
    auto* second = dynamic_cast<MMidiNote*>(event(0, 1, 0));
    ASSERT_NE(second, nullptr);
    EXPECT_DOUBLE_EQ(second->getStart(), 0.0) << "relative to its part";
    EXPECT_DOUBLE_EQ(second->getLength(), 480.0);
    EXPECT_EQ(second->getData3(), 64) << "a velocity-0 note-on ends with 64";
    EXPECT_EQ(track(0)->getMidiChannel(), 0);
}

// The deltas put the notes of pitch 60 at 0 and 96, the velocity-0 note-on and the note 61 at 192,
// and the end of track at 192 + 192 = 384. The last note-off names pitch 70, which no note holds,
// so 61 runs on to the end of track.
TEST_F(MidiImportTest, VelocityZeroClosesTheOldestHeldNote)
{
    // Two notes of pitch 60 held; the first note-off ends the older one.
    const Bytes notes = midiImportTrack({0x00, 0x91, 60, 100, 0x60, 0x91, 60, 90, 0x60, 0x91, 60, 0, 0x00, 0x91, 61,
                                         80, 0x81, 0x40, 0x81, 70, 5, 0x00, 0xFF, 0x2F, 0x00},
                                        false);
    ASSERT_TRUE(import(smfFile(1, 96, {notes})));
    ASSERT_EQ(trackCount(), 1);
    ASSERT_EQ(eventCount(0, 0), 3);
    auto* older = dynamic_cast<MMidiNote*>(event(0, 0, 0));
    auto* newer = dynamic_cast<MMidiNote*>(event(0, 0, 1));
    auto* other = dynamic_cast<MMidiNote*>(event(0, 0, 2));
    ASSERT_TRUE(older && newer && other);
    EXPECT_EQ(older->getData2(), 100);
    // From file tick 0 to 192, times 5.
    EXPECT_DOUBLE_EQ(older->getLength(), 960.0);
    EXPECT_EQ(older->getData3(), 64);
    // No note-off: ends at the end of track (file tick 384 = 1920).
    EXPECT_EQ(newer->getData2(), 90);
    EXPECT_DOUBLE_EQ(newer->getLength(), 1920.0 - 480.0);
    // A note-off of another channel ends nothing.
    EXPECT_DOUBLE_EQ(other->getLength(), 1920.0 - 960.0);
    EXPECT_EQ(track(0)->getMidiChannel(), 1);
}

// A track gets a channel when its channel events agree on one, and -1 when they differ. Sysex has
// no channel and the conductor's tempo makes no event for a part.
TEST_F(MidiImportTest, TracksTakeTheChannelTheirEventsShare)
{
    const Bytes one = midiImportTrack({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0});
    const Bytes mixed = midiImportTrack({0x00, 0x90, 60, 100, 0x00, 0x91, 62, 100, 0x60, 0x80, 60, 0, 0x00, 0x81, 62,
                                         0, 0x00, 0xF0, 0x02, 0x7E, 0xF7});
    const Bytes conductor = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00};
    ASSERT_TRUE(import(smfFile(1, 480, {conductor, one, one, mixed})));
    ASSERT_EQ(trackCount(), 3) << "the conductor chunk makes no track";
    EXPECT_EQ(track(0)->getMidiChannel(), 0);
    // Two chunks on the same channel stay two tracks.
    EXPECT_EQ(track(1)->getMidiChannel(), 0);
    EXPECT_EQ(track(2)->getMidiChannel(), -1);
    // Index 2, after the two notes at 0: the sysex lies at file tick 96.
    EXPECT_NE(dynamic_cast<MMidiSysex*>(event(2, 0, 2)), nullptr);
}

// Seven events go in and three come out. The name is used for the track and its part; lyric,
// marker and text are left out; types 0x7F and 0x21 are kept as they are, followed by the program
// change at 96 x 5 = 480.
TEST_F(MidiImportTest, MetaEventsBecomeSmfEventsButTextsLyricsAndMarkersDoNot)
{
    const Bytes events = midiImportTrack({0x00, 0xFF, 0x03, 0x04, 'L', 'e', 'a', 'd', 0x00, 0xFF, 0x05, 0x02, 'l',
                                          'a', 0x00, 0xFF, 0x06, 0x01, 'm', 0x00, 0xFF, 0x01, 0x01, 't', 0x00, 0xFF,
                                          0x7F, 0x03, 0x00, 0x20, 0x3F, 0x00, 0xFF, 0x21, 0x01, 0x02, 0x60, 0xC0,
                                          0x05});
    ASSERT_TRUE(import(smfFile(1, 96, {events})));
    ASSERT_EQ(trackCount(), 1);
    EXPECT_EQ(std::u16string(track(0)->getName()), u"Lead");
    EXPECT_EQ(std::u16string(part(0, 0)->getName()), u"Lead");
    ASSERT_EQ(eventCount(0, 0), 3);
    auto* specific = dynamic_cast<MSmfEvent*>(event(0, 0, 0));
    auto* port = dynamic_cast<MSmfEvent*>(event(0, 0, 1));
    ASSERT_TRUE(specific && port);
    EXPECT_EQ(specific->getType(), 0x7F);
    EXPECT_EQ(port->getType(), 0x21);
    auto* program = dynamic_cast<MMidiProgramChange*>(event(0, 0, 2));
    ASSERT_NE(program, nullptr);
    EXPECT_DOUBLE_EQ(program->getStart(), 480.0);
    EXPECT_EQ(program->getData1(), 5);
}

// The same file is imported twice: first with all five events kept in the part, then with the
// patch moved to the track.
TEST_F(MidiImportTest, FirstPatchIsExtractedOnlyWithTheOption)
{
    const Bytes events = midiImportTrack({0x00, 0xB0, 0, 1, 0x00, 0xB0, 32, 72, 0x00, 0xC0, 5, 0x00, 0x90, 60, 100,
                                          0x60, 0xC0, 7, 0x00, 0x80, 60, 0});
    ASSERT_TRUE(import(smfFile(1, 96, {events})));
    ASSERT_EQ(trackCount(), 1);
    EXPECT_EQ(eventCount(0, 0), 5) << "bank selects, both programs and the note";

    setup().importFlags = PMidiFileFilterSetup::kExtractFirstPatch;
    ASSERT_TRUE(import(smfFile(1, 96, {events})));
    // The second import's track follows the first one, so it is track 1 from here on.
    ASSERT_EQ(trackCount(), 2);
    EXPECT_EQ(track(1)->getMidiTrack()->getPatch(), 5);
    // Controller 0 gives the upper part of the bank and controller 32 the lower: 1 x 128 + 72 =
    // 200.
    EXPECT_EQ(track(1)->getMidiTrack()->getBank(), 1 * 128 + 72);
    // The later program change to 7 goes too, not just the first one that was extracted.
    ASSERT_EQ(eventCount(1, 0), 1) << "only the note stays";
    EXPECT_NE(dynamic_cast<MMidiNote*>(event(1, 0, 0)), nullptr);
}

// The chunk's note-ons for three channels come first and their note-offs after them, so pairing
// must still work once the events are spread over the tracks.
TEST_F(MidiImportTest, FormatZeroDissolvesIntoOneTrackPerChannel)
{
    const Bytes events = midiImportTrack({0x00, 0xFF, 0x03, 0x03, 'A', 'l', 'l', 0x00, 0xC0, 0,  0x00, 0xC3, 40,
                                          0x00, 0xC9, 0,    0x00, 0x90, 60,   100, 0x00, 0x93, 64, 100, 0x00,
                                          0x99, 36, 100, 0x60, 0x80, 60, 0, 0x00, 0x83, 64, 0, 0x00, 0x89, 36, 0});
    ASSERT_TRUE(import(smfFile(0, 96, {events})));
    ASSERT_EQ(trackCount(), 1) << "without the option, one track";
    // Channels 0, 3 and 9 in one track share no channel.
    EXPECT_EQ(track(0)->getMidiChannel(), -1);

    setup().importFlags = PMidiFileFilterSetup::kAutoDissolveFormat0;
    ASSERT_TRUE(import(smfFile(0, 96, {events})));
    ASSERT_EQ(trackCount(), 4);
    // A dissolved track takes the name of its channel's program, not the chunk's name "All".
    // Channel 9 is the drum channel and is called "GM Drums" although its program is 0 like
    // channel 0's.
    const struct
    {
        int32 channel;
        const char16* name;
    } expected[] = {{0, GmProgramName(0).getText()}, {3, u"Violin"}, {9, u"GM Drums"}};
    for (int32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ(track(1 + i)->getMidiChannel(), expected[i].channel) << i;
        EXPECT_EQ(std::u16string(track(1 + i)->getName()), expected[i].name) << i;
        EXPECT_EQ(partCount(1 + i), 1) << i;
        // The program change and the note, which ends.
        ASSERT_EQ(eventCount(1 + i, 0), 2) << i;
        // Index 1 is the note, as the program change comes first at the same time; 96 file ticks
        // give 480.
        EXPECT_DOUBLE_EQ(event(1 + i, 0, 1)->getLength(), 480.0) << i;
    }
    EXPECT_EQ(std::u16string(GmProgramName(0).getText()), u"Acoustic Grand Piano");
    EXPECT_EQ(std::u16string(GmProgramName(127).getText()), u"Gunshot");
    // Program numbers end at 127; the next one gives an empty text.
    EXPECT_EQ(std::u16string(GmProgramName(128).getText()), u"");
}

// The silence before the second note is longer than the 30 quarters that split a part in the test
// above, and the two chunks are on different channels. Both notes must still end up in one part.
TEST_F(MidiImportTest, DroppedFileAsOnePart)
{
    const Bytes a = midiImportTrack({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0});
    // The second chunk's note lies 40 quarters later: no gap split when merging.
    const Bytes b = midiImportTrack({0x81, 0x9E, 0x00, 0x91, 62, 100, 0x60, 0x81, 62, 0});
    setup().importFlags = PMidiFileFilterSetup::kImportDroppedFileAsSinglePart;
    ASSERT_TRUE(import(smfFile(1, 96, {a, b}), 0.0, MMidiFilter::kImportAtPosition));
    ASSERT_EQ(trackCount(), 1);
    ASSERT_EQ(partCount(0), 1);
    EXPECT_EQ(eventCount(0, 0), 2);
    // Without a position the option does not merge.
    ASSERT_TRUE(import(smfFile(1, 96, {a, b})));
    // One track from the merged import and two from this one.
    EXPECT_EQ(trackCount(), 3);
}

// A quarter of 600000 microseconds is 60000000 / 600000 = 100 BPM. The delta 0x8F 0x00 is 15 x 128
// = 1920, so the second tempo lies after the start and is left out.
TEST_F(MidiImportTest, OnlyTheFirstTempoAtZeroIntoAnEmptyProject)
{
    // 100 BPM at 0 (600000), 75 BPM at 1920 file ticks (800000); 3/4 at 0.
    const Bytes conductor = midiImportTrack({0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0, 0x00, 0xFF, 0x58, 0x04, 0x03,
                                             0x02, 0x18, 0x08, 0x8F, 0x00, 0xFF, 0x51, 0x03, 0x0C, 0x35, 0x00});
    const Bytes notes = midiImportTrack({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0});
    ASSERT_TRUE(import(smfFile(1, 480, {conductor, notes})));
    MTempoTrackEvent* tempo = project.tempo();
    EXPECT_NEAR(tempo->getTempo(0.0), 100.0, 1e-3);
    EXPECT_NEAR(tempo->getTempo(3000.0), 100.0, 1e-3) << "the tempo at 1920 is not imported";
    // The rehearsal tempo is set along with the tempo track, so both modes play at the file's
    // speed.
    EXPECT_NEAR(tempo->getRehearsalTempo(), 100.0, 1e-3);
    Veltraxon::BarBeatPosition bar;
    ASSERT_TRUE(project.root->getSignatureTrack()->getBarInfo(0.0, bar));
    EXPECT_EQ(bar.numerator, 3);
    EXPECT_EQ(bar.denominator, 4);
    // The part lies on the 3/4 bar.
    EXPECT_DOUBLE_EQ(part(0, 0)->getLength(), 1440.0);

    // The project now holds a part: the next file's tempo stays out.
    const Bytes faster = midiImportTrack({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    ASSERT_TRUE(import(smfFile(1, 480, {faster, notes})));
    // 500000 microseconds would be 120 BPM; 100 shows that the tempo was not taken.
    EXPECT_NEAR(tempo->getTempo(0.0), 100.0, 1e-3);
}

// Each refusal must come before anything is added to the project. The import helper checks on the
// way that the filter clears its position on these failures as well.
TEST_F(MidiImportTest, RefusedFilesChangeNothing)
{
    const Bytes notes = midiImportTrack({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0});
    EXPECT_FALSE(import(smfFile(1, 0xE728, {notes}))) << "SMPTE timing";
    EXPECT_FALSE(import(smfFile(1, 0, {notes}))) << "division 0";
    EXPECT_FALSE(import(Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0})) << "no MIDI file";
    EXPECT_EQ(trackCount(), 0);

    // MIDI tracks are never limited, however many a file brings.
    EXPECT_TRUE(PTrackCountLimits(project.root).canAdd("MMidiTrackEvent", 1000));
}

// The sysex asks for 0x40 = 64 bytes where its chunk has one left. The reader must give up on that
// chunk alone and go on at the next one. This differs from reading into a flattener, where such a
// file fails as a whole.
TEST_F(MidiImportTest, ADamagedChunkKeepsWhatWasReadAndTheOthersAreRead)
{
    // The first chunk breaks after one note (a sysex longer than its chunk).
    const Bytes broken = {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xF0, 0x40, 0x01};
    const Bytes whole = midiImportTrack({0x00, 0xC1, 9});
    ASSERT_TRUE(import(smfFile(1, 96, {broken, whole})));
    ASSERT_EQ(trackCount(), 2);
    ASSERT_EQ(eventCount(0, 0), 1);
    // The note was closed before the damage, so it keeps its real length of 96 x 5.
    EXPECT_DOUBLE_EQ(event(0, 0, 0)->getLength(), 480.0);
    ASSERT_EQ(eventCount(1, 0), 1);
    EXPECT_NE(dynamic_cast<MMidiProgramChange*>(event(1, 0, 0)), nullptr);
}

// Tracks and parts of one import must be grouped in the project's history, so that a user does not
// have to undo chunk by chunk.
TEST_F(MidiImportTest, ImportAtAPositionIsOneUndoStep)
{
    const Bytes notes = midiImportTrack({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0});
    // 3840 ticks are the start of bar 3 in 4/4, turned into the seconds the filter wants.
    const double seconds = project.root->getTempoTrack()->ppqToSeconds(3840.0);
    ASSERT_TRUE(import(smfFile(1, 96, {notes, notes}), seconds, MMidiFilter::kImportAtPosition));
    ASSERT_EQ(trackCount(), 2);
    // Placed at the position: the part on its bar line, the note inside it.
    EXPECT_DOUBLE_EQ(part(0, 0)->getStart(), 3840.0);
    EXPECT_DOUBLE_EQ(event(0, 0, 0)->getStart(), 0.0);
    GActionProcessor* history = project.root->getActionHistory();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(trackCount(), 0) << "both tracks go with one undo";
    ASSERT_TRUE(history->redo());
    EXPECT_EQ(trackCount(), 2);
}

// The first volume and the first pan leave the part and become settings of the track's MIDI
// channel. Later ones are changes over time and stay in the part.
TEST_F(MidiImportTest, FirstVolumeAndPanGoToTheTracksChannel)
{
    const Bytes events = midiImportTrack({0x00, 0xB0, 7, 100, 0x00, 0xB0, 10, 20, 0x00, 0x90, 60, 100, 0x60, 0xB0, 7,
                                          50, 0x00, 0x80, 60, 0});
    setup().importFlags = PMidiFileFilterSetup::kExtractFirstVolumePan;
    ASSERT_TRUE(import(smfFile(1, 96, {events})));
    ASSERT_EQ(trackCount(), 1);
    PMidiChannel* channel = track(0)->getMidiTrack()->getMidiChannelObject();
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->getParameterByTag(PMidiChannel::kVolumeTag)->getValue(), 100);
    // In the file pan runs from 0 to 127 with 64 in the middle; the channel's parameter has its
    // middle at 0, so 20 becomes -44.
    EXPECT_EQ(channel->getParameterByTag(PMidiChannel::kPanTag)->getValue(), 20 - 64);
    // The note and the second volume stay as events.
    ASSERT_EQ(eventCount(0, 0), 2);
    // The note at 0 comes first, the second volume at 480 after it.
    auto* later = dynamic_cast<MMidiController*>(event(0, 0, 1));
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->getData2(), 50);
}

TEST_F(MidiImportTest, ImportToTheLeftLocatorWithoutAPosition)
{
    // Stands in for the program's transport, from which the import takes the left locator. It must
    // live until both imports are done.
    ModelTesting::HandTransport transport;
    const double left = project.root->getTempoTrack()->ppqToSeconds(1920.0 * 3);
    transport.setLocators(left, left + 4.0);
    const Bytes notes = midiImportTrack({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0});
    setup().importFlags = PMidiFileFilterSetup::kImportToLeftLocator;
    ASSERT_TRUE(import(smfFile(1, 96, {notes}), -1.0, MMidiFilter::kImportAtPosition));
    ASSERT_EQ(trackCount(), 1);
    // Compared with a tolerance, because the time went from ticks to seconds and back.
    EXPECT_NEAR(part(0, 0)->getStart(), 5760.0, 1e-6);
    // A given position wins over the locator.
    ASSERT_TRUE(import(smfFile(1, 96, {notes}), 0.0, MMidiFilter::kImportAtPosition));
    // 0.0 is a real position; the locator is used for the negative default alone.
    EXPECT_NEAR(part(1, 0)->getStart(), 0.0, 1e-6);
}

TEST(MidiFileImportFilter, IsTheConvertersFilterForMidiFilesIntoAProject)
{
    // The start-up's post-initialiser "MMidiFilter" adds it; a test program adds it here.
    if (!UConverter::instance()->findFileFilter(nullptr, &getMidiFileType())) MMidiFilter::registerFilter();
    // Looked up by file type, the way the converter would find it for a file. The check above
    // avoids registering it twice when another test has done so.
    UFileFilter* filter = UConverter::instance()->findFileFilter(nullptr, &getMidiFileType());
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter->isA("MMidiFilter"));
    // The class name tells which kind of object the filter reads into and writes from: the
    // project's root.
    EXPECT_STREQ(filter->getClassName(), "MRoot");
    EXPECT_TRUE(filter->canImport());
    EXPECT_TRUE(filter->canExport());
    EXPECT_EQ(std::u16string(getMidiFileType().getName().text16()), u"MIDI file") << "the type's description";
    // Anything but a project is refused, both ways, and nothing is written.
    MMidiFilter own;
    FMemoryStream stream;
    own.setStream(&stream);
    // The stream itself serves as an object that is not a project. The size of 0 below shows that
    // the export refused it before writing a header.
    EXPECT_FALSE(own.importInto(&stream));
    EXPECT_FALSE(own.exportObject(&stream));
    EXPECT_EQ(stream.getSize(), 0);
}

// The empty project takes tempo and signature from the file, here 600000 microseconds = 100 BPM
// and 6 over 2^3 = 8. Both changes must belong to the same undo step as the tracks.
TEST_F(MidiImportTest, TempoAndSignatureAtAPositionUndoWithTheImport)
{
    const Bytes conductor = midiImportTrack({0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0, 0x00, 0xFF, 0x58, 0x04, 0x06,
                                             0x03, 0x18, 0x08});
    const Bytes notes = midiImportTrack({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0});
    MTempoTrackEvent* tempo = project.tempo();
    // Read before the import, to compare with after the undo.
    const float before = tempo->getTempo(0.0);
    ASSERT_TRUE(import(smfFile(1, 480, {conductor, notes}), 0.0, MMidiFilter::kImportAtPosition));
    EXPECT_NEAR(tempo->getTempo(0.0), 100.0, 1e-3);
    Veltraxon::BarBeatPosition bar;
    ASSERT_TRUE(project.root->getSignatureTrack()->getBarInfo(0.0, bar));
    EXPECT_EQ(bar.numerator, 6);
    EXPECT_EQ(bar.denominator, 8);
    // One undo must empty the project again and also bring back the old tempo and signature.
    ASSERT_TRUE(project.root->getActionHistory()->undo());
    EXPECT_EQ(trackCount(), 0);
    EXPECT_NEAR(tempo->getTempo(0.0), before, 1e-3);
    ASSERT_TRUE(project.root->getSignatureTrack()->getBarInfo(0.0, bar));
    EXPECT_EQ(bar.numerator, 4);

    // "Ignore Mastertrack Events on Merge" leaves the tempo alone.
    setup().importFlags = PMidiFileFilterSetup::kIgnoreMastertrackOnMerge;
    // The undo has left the project empty, a state in which the first import did take the tempo,
    // so the flag alone keeps it out this time.
    ASSERT_TRUE(import(smfFile(1, 480, {conductor, notes}), 0.0, MMidiFilter::kImportAtPosition));
    EXPECT_NEAR(tempo->getTempo(0.0), before, 1e-3);
}

// Damaged files of every kind import what they can and nothing reads outside
// the bytes (the sanitizers watch): a file of the codec's edge cases, cut and
// with bytes changed, one after another into one project.
TEST_F(MidiImportTest, DamagedFilesImportWhatTheyCan)
{
    const Bytes conductor = midiImportTrack({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 0x03,
                                             0x02, 0x18, 0x08});
    // Several events here have no status byte of their own: "0x10, 62, 90" repeats 0x91 and "0x00,
    // 62, 0" repeats 0x81. The sysex in between ends running status, so the event after it brings
    // its status byte again.
    const Bytes events = midiImportTrack({0x00, 0xFF, 0x03, 0x01, 'x', 0x00, 0xB1, 0x07, 0x64, 0x00, 0xC1, 0x05,
                                          0x00, 0x91, 60, 100, 0x10, 62, 90, 0x10, 0xF0, 0x03, 0x43, 0x12, 0xF7,
                                          0x10, 0x81, 60, 0, 0x00, 62, 0, 0x00, 0xFF, 0x7F, 0x01, 0x00, 0x00, 0xE1,
                                          0x00, 0x40, 0x00, 0xA1, 60, 10, 0x00, 0xD1, 20});
    const Bytes original = smfFile(1, 96, {conductor, events, events});
    // A fixed seed makes the same damage in each run, so a failure can be repeated. The
    // generator's lowest bits repeat quickly, which is why they are shifted out.
    uint32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    // Once with plain import and once with the options that split chunks and take events out,
    // since those run through other code.
    for (uint32 flags : {0u, PMidiFileFilterSetup::kAutoDissolveFormat0 | PMidiFileFilterSetup::kExtractFirstPatch |
                                 PMidiFileFilterSetup::kExtractFirstVolumePan})
    {
        setup().importFlags = flags;
        for (int32 round = 0; round < 150; ++round)
        {
            Bytes damaged = original;
            // Every third round cuts the file to a length from 14 to one byte less than the whole.
            // The 14 bytes of the header stay, so the file is not simply refused at its start.
            if (round % 3 == 0) damaged.resize(14 + next() % (damaged.size() - 14));
            // Changes one to six bytes after the header. The size check is needed for a file cut
            // to exactly 14 bytes, where the remainder would be a division by zero.
            for (uint32 k = 0, n = 1 + next() % 6; k < n && damaged.size() > 14; ++k)
                damaged[14 + next() % (damaged.size() - 14)] = uint8(next());
            // Byte 9 is the lower byte of the format, after 4 bytes of name, 4 of length and the
            // upper byte. Set to 0, the file takes the format 0 path, which dissolves by channel
            // in the second pass.
            if (round % 5 == 0) damaged[9] = 0; // format 0
            import(damaged);
        }
    }
    // A refused file is no failure in the loop, so this makes sure that the 300 imports did bring
    // in tracks.
    EXPECT_GT(trackCount(), 100);
}

// The chunks with events are handed out from the target track downwards: the first to track 1, the
// second to track 2. The conductor chunk uses up no track, and track 0 above the target stays as
// it was.
TEST_F(MidiImportTest, DroppedOnATrackTheChunksGoIntoTheTracksFromThere)
{
    const Bytes notes = midiImportTrack({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0});
    ASSERT_TRUE(import(smfFile(1, 96, {notes, notes, notes})));
    ASSERT_EQ(trackCount(), 3);
    // A conductor chunk and two chunks, dropped on the second track at bar 3.
    const Bytes conductor = midiImportTrack({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    // 3840 ticks, bar 3 in 4/4, as seconds.
    const double at = project.root->getTempoTrack()->ppqToSeconds(3840.0);
    ASSERT_TRUE(import(smfFile(1, 96, {conductor, notes, notes}), at, MMidiFilter::kImportAtPosition, track(1)));
    EXPECT_EQ(trackCount(), 3) << "no new tracks";
    EXPECT_EQ(partCount(0), 1);
    ASSERT_EQ(partCount(1), 2);
    ASSERT_EQ(partCount(2), 2);
    EXPECT_DOUBLE_EQ(part(1, 1)->getStart(), 3840.0);
    EXPECT_DOUBLE_EQ(part(2, 1)->getStart(), 3840.0);
    ASSERT_TRUE(project.root->getActionHistory()->undo());
    // The parts of the first import stay, as they belong to an earlier step.
    EXPECT_EQ(partCount(1), 1) << "the parts go with one undo";
    EXPECT_EQ(partCount(2), 1);
}

// Controllers that the channel can automate move from the part to lanes of the track's automation.
// Sustain, controller 64, has no lane and stays an event.
TEST_F(MidiImportTest, ControllersBecomeAutomationOfTheTracksChannel)
{
    // Modulation at 96 and 192, volume at 0, sustain at 96 (never automation).
    const Bytes events = midiImportTrack({0x00, 0xB0, 7, 100, 0x60, 0xB0, 1, 64, 0x00, 0xB0, 64, 127, 0x60, 0xB0, 1,
                                          32, 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0});
    setup().importFlags = PMidiFileFilterSetup::kImportControllerAsAutomation;
    ASSERT_TRUE(import(smfFile(1, 96, {events})));
    ASSERT_EQ(trackCount(), 1);
    MAutomationNode* automation = track(0)->getAutomationNode();
    ASSERT_NE(automation, nullptr);
    PMidiChannel* channel = track(0)->getMidiTrack()->getMidiChannelObject();
    EXPECT_EQ(automation->getDevice(), channel) << "bound to the track's MIDI channel";

    // Writes a lane as "time=value" pairs, or "none" when there is no lane or it has no points, so
    // that one comparison covers number, time and value of the points.
    auto pointsOf = [&](int32 tag)
    {
        std::string out;
        MAutomationTrackEvent* lane = automation->findTrackEvent(tag, channel);
        if (!lane || !lane->getPointList()) return std::string("none");
        MDataNode* points = lane->getPointList();
        for (int32 i = 0; i < points->count(); ++i)
        {
            auto* point = static_cast<MParamEvent*>(points->eventAt(i));
            char text[64];
            std::snprintf(text, sizeof text, "%.3f=%.5f ", point->getStart(), double(point->getParamValue()));
            out += text;
        }
        return out;
    };
    // A point at 0 first, then the held value just before each change.
    EXPECT_EQ(pointsOf(PMidiChannel::kControllerTag + 1), "0.000=0.50000 480.000=0.50000 959.999=0.50000 960.000=0.25000 ");
    // 100 / 128 = 0.78125. Volume has a tag of its own and is not found under kControllerTag + 7.
    EXPECT_EQ(pointsOf(PMidiChannel::kVolumeTag), "0.000=0.78125 ");
    EXPECT_EQ(pointsOf(PMidiChannel::kControllerTag + 64), "none");
    // Only the sustain and the note stay as events.
    ASSERT_EQ(eventCount(0, 0), 2);
    auto* sustain = dynamic_cast<MMidiController*>(event(0, 0, 0));
    ASSERT_NE(sustain, nullptr);
    EXPECT_EQ(sustain->getData1(), 64);

    // A format 0 file that is not dissolved keeps its controllers as events.
    ASSERT_TRUE(import(smfFile(0, 96, {events})));
    ASSERT_EQ(trackCount(), 2);
    EXPECT_EQ(track(1)->getChildNode()->eventAt(0)->getChildNode()->count(), 5) << "four controllers and the note";
}

// The first program of a chunk becomes the track's sound, and the drum channel is treated on its
// own.
TEST_F(MidiImportTest, ToInstrumentTracksTheFirstProgramIsTheTracksSound)
{
    // The import creates its tracks by class, so the instrument track's class must be registered
    // before.
    MInstrumentTrackEvent::registerInstrumentTrackClass();
    const Bytes piano = midiImportTrack({0x00, 0xC0, 5, 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xC0, 7});
    const Bytes drums = midiImportTrack({0x00, 0x99, 36, 100, 0x60, 0x89, 36, 0});
    setup().importFlags = PMidiFileFilterSetup::kImportToInstrumentTracks |
                          PMidiFileFilterSetup::kImportControllerAsAutomation;
    ASSERT_TRUE(import(smfFile(1, 96, {piano, drums})));
    ASSERT_EQ(trackCount(), 2);
    int64 program = -1;
    ASSERT_TRUE(track(0)->isA("MInstrumentTrackEvent"));
    ASSERT_TRUE(track(1)->isA("MInstrumentTrackEvent"));
    EXPECT_TRUE(track(0)->getInt(fourCharId("Prog"), program));
    EXPECT_EQ(program, 5);
    EXPECT_TRUE(track(1)->getInt(fourCharId("Prog"), program));
    // Channel 10 is 9 in the status byte 0x99. Its value 128 lies just past the programs 0 to 127,
    // so it cannot be mistaken for one.
    EXPECT_EQ(program, 128) << "channel 10 plays drums";
    // The first program is the sound, the second is dropped; the drum part does not transpose.
    EXPECT_EQ(eventCount(0, 0), 1);
    EXPECT_FALSE(part(0, 0)->isTransposeLocked());
    EXPECT_TRUE(part(1, 0)->isTransposeLocked());
}

// Takes a volume into the instrument's mixer channel and out again through an export, to check
// that the two directions fit together.
TEST(MidiImportInstrument, TheFirstVolumeOfAnInstrumentTrackGoesToItsInstrumentChannelAndBackOut)
{
    MInstrumentTrack::startUp();
    PMidiFileFilterSetup& setup = PMidiSetup::instance()->getFileFilterSetup();
    const uint32 saved = setup.importFlags;
    // Instrument channels live in the mixer device, so the test puts in one of its own and keeps
    // the old one to set it back.
    QEBMixerDevice* before = QEBMixerDevice::getInstance();
    auto* mixer = new QEBMixerDevice;
    QEBMixerDevice::setInstance(mixer);
    {
        // The project lives in this inner block so that its tracks are gone before the mixer is
        // given up at the end.
        ModelTesting::TempoProject project;
        // Volume 100 and pan 32 before the note.
        const Bytes events = midiImportTrack(
            {0x00, 0xB0, 7, 100, 0x00, 0xB0, 10, 32, 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0});
        setup.importFlags =
            PMidiFileFilterSetup::kImportToInstrumentTracks | PMidiFileFilterSetup::kExtractFirstVolumePan;
        const Bytes file = smfFile(1, 96, {events});
        FMemoryStream stream;
        stream.writeRaw(file.data(), int64(file.size()));
        stream.seek(0, 0);
        MMidiFilter filter;
        filter.setStream(&stream);
        ASSERT_TRUE(filter.importInto(project.root));
        auto* instrument = dynamic_cast<MInstrumentTrackEvent*>(project.root->getChildNode()->eventAt(0));
        ASSERT_NE(instrument, nullptr);
        MInstrumentTrack* track = instrument->getInstrumentTrack();
        QebInstrumentChannel* channel = track->getInstrumentChannel();
        ASSERT_NE(channel, nullptr);
        // MIDI 100 becomes 100 x 100 / 127 = 78.74 on the channel's scale, and 78.74 / 127 = 0.62
        // as a normalized value.
        EXPECT_NEAR(channel->getValueByTag(PMidiChannel::kVolumeTag)->getNormalized(),
                    (100.0 * 100.0 / 127.0) / 127.0, 1e-4);
        // The pan is the panner's "panX", which only a loaded panner plug-in
        // has; there is none in the tests.
        EXPECT_FALSE(track->isActive());
        // The controllers went into the sound, not into the part.
        auto* part = dynamic_cast<MMidiPartEvent*>(instrument->getChildNode()->eventAt(0));
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->getChildNode()->count(), 1);

        // Exported with the inspector's volume and pan, the channel's volume
        // goes out again: floor(0.62 x 127) = 78.
        const uint32 savedExport = setup.exportFlags;
        setup.exportFlags = PMidiFileFilterSetup::kExportInspectorVolumePan;
        FMemoryStream out;
        MMidiFilter exporter;
        exporter.setStream(&out);
        ASSERT_TRUE(exporter.exportObject(project.root));
        setup.exportFlags = savedExport;
        // Back to the start, so that the file just written can be read again.
        out.seek(0, 0);
        LoggingReader reader(out);
        ASSERT_TRUE(reader.readFile(-1.0));
        // Compares the end of a log line, so the text in front does not matter. The length is
        // tested first, because the subtraction of unsigned sizes would wrap around for a shorter
        // line.
        const auto has = [&reader](const std::string& tail)
        {
            return std::any_of(reader.log.begin(), reader.log.end(), [&tail](const std::string& line)
                               { return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0; });
        };
        // At tick 0 on channel 0, controller 7 with 0x4E = 78. The first 100 does not come back,
        // since 78.74 is rounded down.
        EXPECT_TRUE(has("@0 B0 07 4E"));
    }
    setup.importFlags = saved;
    // The order matters: the old mixer is put back first, then what is still pending for the
    // test's mixer is flushed while the object exists, and last its reference is released.
    QEBMixerDevice::setInstance(before);
    FDependencies::instance()->flushDeferred(mixer);
    mixer->releaseRef();
}
