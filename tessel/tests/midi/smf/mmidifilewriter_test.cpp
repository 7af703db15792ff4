// The MIDI file export of a project: tracks imported from crafted files are
// written out again and read back through the codec. Resolution, format 0
// merging, the locator range, the inspector settings, system exclusive and
// meta bytes, the tempo map with its ramps and rehearsal mode, cancelling,
// and the export into a file.
#include "midi/smf/mmidifilewriter.h"

#include "gui/dialogs/uprogressdialog.h"
#include "base/files/fnpath.h"
#include "base/streams/ffilestream.h"
#include "base/streams/fmemorystream.h"
#include "base/values/uvalue.h"
#include "midi/channel/pmidichannel.h"
#include "midi/setup/pmidisetup.h"
#include "midi/smf/mmidifilereader.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "midi/effects/base/mmidiexporthandler.h"
#include "midi/pmidievent.h"
#include "base/threads/flock.h"
#include "transport/transport/tgtransport.h"
#include "model/markers/mmarkerevent.h"
#include "testsupport/testsupport.h"

#include "../../model/support/tempotesting.h"
#include "smftesting.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace SmfTesting;

namespace
{

// The codec's view of an exported file: one line per event, chunks numbered
// from 1 ("T2 @96 90 3C 64" is in the second chunk).
class SmfExportDump : public MidiFileReader
{
public:
    explicit SmfExportDump(FStream& stream) : MidiFileReader(stream) {}

    // The three header fields are copied so that a test can check them after the read. They start
    // at -1, so a header that never arrived can't pass for format 0.
    bool onHeaderRead() override
    {
        format = header.format;
        count = header.trackCount;
        division = header.division;
        return true;
    }
    // The handle is a number in a pointer's clothes and must not be dereferenced. Index 0 becomes
    // 1, so the first chunk's handle is not null and add() can print it straight as "T1".
    Track createTrack(int32 index) override { return reinterpret_cast<Track>(intptr_t(index + 1)); }
    // A name comes without a time; -1 tells add() to leave out the "@" part, giving "T2 name ...".
    void setTrackName(Track track, const char8* text) override { add(track, -1, std::string("name ") + text); }
    void endTrack(Track, int64) override {}
    void onChannelEvent(Track track, int64 time, uint8 status, uint8 data1, uint8 data2) override
    {
        // The callback hands over two data bytes whatever the status. Printing only as many as the
        // status has keeps a program change at "C0 07", with no third byte.
        const uint8 bytes[3] = {status, data1, data2};
        add(track, time, hex(bytes, Smf::dataBytesOf(status) + 1));
    }
    void onSysex(Track track, int64 time, const uint8* bytes, int32 size) override
    {
        add(track, time, "sysex " + hex(bytes, size));
    }
    void onMetaEvent(Track track, int64 time, uint8 type, int32 length, const uint8* bytes) override
    {
        // The bytes may be null, for instance for an event without data; the line then ends after
        // the type.
        add(track, time, "meta " + std::to_string(type) + " " + (bytes ? hex(bytes, length) : ""));
    }
    void onTextEvent(Track track, int64 time, uint8 type, int32 length, const uint8* bytes) override
    {
        add(track, time, "text " + std::to_string(type) + " " + std::string(reinterpret_cast<const char*>(bytes), size_t(length)));
    }
    // This callback and the two below get no track, so their lines start with "@" and don't tell
    // which chunk they came from. The time is given in seconds per quarter: 0.5 prints as 500000,
    // the microseconds a MIDI file stores. Rounding hides the float's error, so 0.6 still prints
    // as 600000.
    void onTempo(int64 time, float seconds) override
    {
        lines.push_back("@" + std::to_string(time) + " tempo " + std::to_string(std::lround(double(seconds) * 1e6)));
    }
    void onTimeSignature(int64 time, int32 numerator, int32 denominator) override
    {
        lines.push_back("@" + std::to_string(time) + " signature " + std::to_string(numerator) + "/" +
                        std::to_string(denominator));
    }
    bool onMarker(int64 time, uint8, int32 length, const uint8* bytes) override
    {
        lines.push_back("@" + std::to_string(time) + " marker " +
                        std::string(reinterpret_cast<const char*>(bytes), size_t(length)));
        return true;
    }

    std::vector<std::string> lines;
    int32 format = -1;
    int32 count = -1;
    int32 division = -1;

private:
    // Expectations compare whole lines or fixed prefixes, so the spacing here is part of what the
    // tests rely on: "T2", then " @96" if the time is not negative, then a space and the text.
    void add(Track track, int64 time, const std::string& text)
    {
        lines.push_back("T" + std::to_string(intptr_t(track)) + (time >= 0 ? " @" + std::to_string(time) : "") +
                        " " + text);
    }
};

// Cancels the export as the given track comes up.
class CancellingWriter : public MMidiFileWriter
{
public:
    // The index `at` counts the tracks from 0 without the conductor, so 1 cancels at the second
    // track.
    CancellingWriter(FStream* stream, MRoot* root, int32 isType1, int32 at)
        : MMidiFileWriter(stream, root, isType1), at(at)
    {
    }
    void onExportTrack(int32 index, UProgressDialog& progress) override
    {
        EXPECT_TRUE(progress.isVisible());
        EXPECT_TRUE(progress.hasTitle(u"Export MIDI file"));
        // ASSERT returns from this hook when the flag is null, so the write below never goes
        // through a null pointer.
        ASSERT_NE(progress.getCancelFlag(), nullptr);
        if (index == at) *progress.getCancelFlag() = true;
    }
    int32 at;
};

// The MIDI playback the rendering through the effects drives: it puts out
// one controller at 0.5 s for the track it is asked to render.
class SmfExportRenderEngine : public IMidiRenderEngine
{
public:
    // The engine registers itself for as long as it lives, so a test must create it before the
    // export and keep it until the export is done. Copying is deleted because a copy's destructor
    // would unregister the engine while the first one is still in use.
    SmfExportRenderEngine() { MMidiExportHandler::setRenderEngine(this); }
    ~SmfExportRenderEngine() { MMidiExportHandler::setRenderEngine(nullptr); }
    SmfExportRenderEngine(const SmfExportRenderEngine&) = delete;
    SmfExportRenderEngine& operator=(const SmfExportRenderEngine&) = delete;

    TTime getEnginePosition() override { return position; }
    void setEnginePosition(const TTime& time) override { position = time; }
    bool startEngine() override { return true; }
    bool stopEngine() override { return true; }
    // Called with growing times, this waits until a renderer is active and 0.5 s is reached, then
    // sends its event once. A second export with the same engine gets no event unless the test
    // sets `sent` back to false.
    void advanceTo(double seconds) override
    {
        IMidiOfflineRenderer* renderer = activeOfflineRenderer();
        if (!renderer || sent || seconds < 0.5) return;
        sent = true;
        // Kept only to compare its address with the track the test expects; no reference is taken.
        rendered = renderer->getRenderedTrack();
        auto* event = new PMidiEvent(0xB0, 1, 99);
        event->setTime(0.5);
        renderer->receive(event);
        // Gives back the reference that came with new; the event must not be used here afterwards.
        event->releaseRef();
    }
    uint32 getEngineFlags() override { return 0; }
    void setEngineFlags(uint32) override {}

    TTime position;
    bool sent = false;
    CmObject* rendered = nullptr;
};

// Delta 0 followed by the end of track event FF 2F 00. It closes the crafted tracks and is also
// compared with the last four bytes of a cancelled export.
const Bytes kSmfExportEnd = {0x00, 0xFF, 0x2F, 0x00};

// Takes the events by value, so the end can be appended without touching the caller's bytes. The
// events need their own delta times in front, and the end falls on the time of the last one.
Bytes smfExportTrack(Bytes events)
{
    events.insert(events.end(), kSmfExportEnd.begin(), kSmfExportEnd.end());
    return events;
}

// The import and export settings belong to one object shared by the whole test program. The
// fixture sets them to known values, no flags and 480 ticks per quarter, and puts the old ones
// back, so that tests don't depend on their order. Ticks in the expectations are at 480 unless a
// test sets another resolution.
class MidiExportTest : public ::testing::Test
{
protected:
    MidiExportTest()
        : savedImport(setup().importFlags), savedExport(setup().exportFlags),
          savedResolution(setup().getExportResolution())
    {
        setup().importFlags = 0;
        setup().exportFlags = 0;
        setup().setExportResolution(480);
    }
    ~MidiExportTest() override
    {
        setup().importFlags = savedImport;
        setup().exportFlags = savedExport;
        setup().setExportResolution(savedResolution);
    }

    static PMidiFileFilterSetup& setup() { return PMidiSetup::instance()->getFileFilterSetup(); }

    // A failed ASSERT in here leaves only this helper, not the test that called it; the test then
    // goes on with a project that lacks the tracks.
    void import(const Bytes& file)
    {
        FMemoryStream stream;
        stream.writeRaw(file.data(), int64(file.size()));
        // Writing leaves the position at the end, so the stream must go back to the start before
        // the filter reads it.
        stream.seek(0, 0);
        MMidiFilter filter;
        filter.setStream(&stream);
        ASSERT_TRUE(filter.importInto(project.root));
    }
    // The index counts the events of the root's child node from 0. The result is null if there is
    // no event or it is of another kind, and the tests use it without a check, so they must import
    // that many tracks first.
    MMidiTrackEvent* track(int32 index) const
    {
        return dynamic_cast<MMidiTrackEvent*>(project.root->getChildNode()->eventAt(index));
    }

    // Exports through the filter as the program does.
    bool exportProject(Bytes& out)
    {
        FMemoryStream stream;
        MMidiFilter filter;
        filter.setStream(&stream);
        const bool ok = filter.exportObject(project.root);
        // The bytes are copied out even when the export failed, which lets a test check that a
        // refused export left the stream empty.
        out = streamBytes(stream);
        return ok;
    }
    // The caller owns the dump put into `holder` and must delete it. The stream is passed in
    // rather than created here because the dump is built on it and has to find it alive.
    static SmfExportDump& read(const Bytes& file, SmfExportDump*& holder, FMemoryStream& stream)
    {
        stream.writeRaw(file.data(), int64(file.size()));
        stream.seek(0, 0);
        holder = new SmfExportDump(stream);
        EXPECT_TRUE(holder->readFile(-1.0));
        return *holder;
    }
    // The lines of the exported file, or a failure.
    std::vector<std::string> exportedLines(int32* format = nullptr, int32* count = nullptr, int32* division = nullptr)
    {
        // ASSERT can't be used in a function that returns a value, so a failed export or read is
        // reported by EXPECT and the lines read so far are still returned.
        Bytes bytes;
        EXPECT_TRUE(exportProject(bytes));
        FMemoryStream stream;
        stream.writeRaw(bytes.data(), int64(bytes.size()));
        stream.seek(0, 0);
        SmfExportDump dump(stream);
        EXPECT_TRUE(dump.readFile(-1.0));
        if (format) *format = dump.format;
        if (count) *count = dump.count;
        if (division) *division = dump.division;
        return dump.lines;
    }
    static bool contains(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // One string with a newline after each line. It serves as the failure text and, compared as a
    // whole, checks order and number of lines at once.
    static std::string joined(const std::vector<std::string>& lines)
    {
        std::string out;
        for (const std::string& line : lines)
            out += line + "\n";
        return out;
    }

    ModelTesting::TempoProject project;
    uint32 savedImport;
    uint32 savedExport;
    int32 savedResolution;
};

} // namespace

TEST_F(MidiExportTest, ResolutionScalesTicksAndHiddenTracksAreLeftOut)
{
    // Three tracks at 480: a quarter note at 480 in each.
    const Bytes note = smfExportTrack({0x83, 0x60, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 30});
    import(smfFile(1, 480, {note, note, note}));
    // The queue flag takes the second track out of the export. The tracks are numbered without a
    // gap, so the third track becomes chunk T3 and there is no T4.
    track(1)->getMidiTrack()->setQueueFlag(true);
    // The delta 83 60 is 3 * 128 + 96 = 480, so the note runs from 480 to 960. At 96 per quarter
    // the ticks are divided by five, giving 96 and 192.
    setup().setExportResolution(96);
    int32 format = 0, count = 0, division = 0;
    const std::vector<std::string> lines = exportedLines(&format, &count, &division);
    EXPECT_EQ(format, 1);
    EXPECT_EQ(count, 3) << "the conductor and two tracks";
    EXPECT_EQ(division, 96);
    EXPECT_TRUE(contains(lines, "@0 tempo 500000")) << joined(lines);
    EXPECT_TRUE(contains(lines, "@0 signature 4/4")) << joined(lines);
    EXPECT_TRUE(contains(lines, "T2 @96 90 3C 64")) << joined(lines);
    EXPECT_TRUE(contains(lines, "T2 @192 80 3C 1E")) << "the note-off velocity goes out";
    EXPECT_TRUE(contains(lines, "T3 @96 90 3C 64"));
    EXPECT_FALSE(contains(lines, "T4 @96 90 3C 64"));

    // A muted track is left out as well; with none left nothing is written.
    track(0)->setMuted(true);
    // The middle track still has its queue flag, so muting the outer two leaves no track to
    // export.
    track(2)->setMuted(true);
    Bytes bytes;
    EXPECT_FALSE(exportProject(bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST_F(MidiExportTest, TypeZeroMergesEverythingWithTheConductorFirst)
{
    // The file has 96 ticks per quarter, so the delta 0x60 is one quarter. It goes out at 480 per
    // quarter, which is why the note-offs below are expected at 480.
    const Bytes first = smfExportTrack({0x00, 0xC0, 7, 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0});
    const Bytes second = smfExportTrack({0x00, 0xC1, 9, 0x00, 0x91, 64, 90, 0x60, 0x81, 64, 0});
    import(smfFile(1, 96, {first, second}));
    setup().exportFlags = PMidiFileFilterSetup::kExportAsType0;
    int32 format = 0, count = 0;
    const std::vector<std::string> lines = exportedLines(&format, &count);
    EXPECT_EQ(format, 0);
    // With one chunk, the events of both tracks carry the prefix T1; the channel in the status
    // byte still tells them apart.
    EXPECT_EQ(count, 1);
    // The single chunk: the conductor, then each track's events at 0 in order.
    ASSERT_GE(lines.size(), 7u) << joined(lines);
    // From here the lines are compared by position, since the order at time 0 is what matters: a
    // program change has to stay ahead of its note, and the first track ahead of the second.
    EXPECT_EQ(lines[0], "@0 tempo 500000");
    EXPECT_EQ(lines[1], "@0 signature 4/4");
    EXPECT_EQ(lines[2], "T1 @0 C0 07");
    EXPECT_EQ(lines[3], "T1 @0 90 3C 64");
    EXPECT_EQ(lines[4], "T1 @0 C1 09");
    EXPECT_EQ(lines[5], "T1 @0 91 40 5A");
    EXPECT_TRUE(contains(lines, "T1 @480 80 3C 00"));
    EXPECT_TRUE(contains(lines, "T1 @480 81 40 00"));
}

TEST_F(MidiExportTest, LocatorRangeStartsAtZeroWithTheSignatureInForce)
{
    // The export takes its range from the transport's locators, so this one has to live until the
    // export is done.
    ModelTesting::HandTransport transport;
    // At 480 per quarter in 4/4 at 120 BPM a bar lasts 2 s: bars 5 to 9 are 8 s to 16 s.
    const Bytes notes = smfExportTrack({
        0x00, 0x90, 50, 100, 0x60, 0x80, 50, 0,            // bar 1, left out
        0xBB, 0x20, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, // 7680: bar 5
        0xB3, 0x48, 0x90, 62, 100,                          // 14760 (inside), ends at 16200 (outside)
        0x8B, 0x20, 0x80, 62, 0,                            // 16200
        0x00, 0x90, 64, 100, 0x60, 0x80, 64, 0,             // 16200: past the range, left out
    });
    import(smfFile(1, 480, {notes}));
    // The locators are in seconds. At 120 BPM a second has 960 ticks, so the range is 7680 to
    // 15360, and 7680 is taken off each time: 14760 becomes 7080, and the note-off at 16200 is cut
    // to 15360 and becomes 7680.
    transport.setLocators(8.0, 16.0);
    setup().exportFlags = PMidiFileFilterSetup::kExportLocatorRange;
    const std::vector<std::string> lines = exportedLines();
    ASSERT_GE(lines.size(), 3u) << joined(lines);
    EXPECT_EQ(lines[0], "@0 tempo 500000") << joined(lines);
    EXPECT_EQ(lines[1], "@0 signature 4/4") << "the signature in force at bar 5";
    EXPECT_TRUE(contains(lines, "T2 @0 90 3C 64")) << joined(lines);
    EXPECT_TRUE(contains(lines, "T2 @480 80 3C 00"));
    EXPECT_TRUE(contains(lines, "T2 @7080 90 3E 64"));
    EXPECT_TRUE(contains(lines, "T2 @7680 80 3E 00")) << "the note-off is clipped to the range's end";
    for (const std::string& line : lines)
    {
        // The fragments are key and velocity of the two notes outside the range: key 50 is 32 in
        // hex, key 64 is 40, and the velocity 100 is 64. A note-on for either, at whatever time,
        // would contain one of them.
        EXPECT_EQ(line.find("32 64"), std::string::npos) << line;
        EXPECT_EQ(line.find("40 64"), std::string::npos) << line;
    }
}

TEST_F(MidiExportTest, TimesPastWhatAFileHoldsAreLeftOutAndOpenNotesEndThere)
{
    // At 96 per quarter a delta of 0x0FFFFFFF is five times that many ticks at 480.
    import(smfFile(1, 96,
                   {smfExportTrack({0x00, 0x90, 60, 100, 0xFF, 0xFF, 0xFF, 0x7F, 0x80, 60, 0, 0x00, 0x90, 62, 100,
                                    0x60, 0x80, 62, 0})}));
    // The largest delta a MIDI file can store is 0x0FFFFFFF, or 268435455. Read at 96 and written
    // at 480 per quarter, the first note's end would be at 1342177275, so it is pulled back to
    // 268435455. The second note, key 62 or 3E, starts past that limit and is dropped as a whole.
    const std::vector<std::string> lines = exportedLines();
    EXPECT_TRUE(contains(lines, "T2 @0 90 3C 64")) << joined(lines);
    EXPECT_TRUE(contains(lines, "T2 @268435455 80 3C 00")) << joined(lines);
    for (const std::string& line : lines)
        EXPECT_EQ(line.find(" 3E "), std::string::npos) << line;
}

TEST_F(MidiExportTest, InspectorPatchFollowsTheTracksOwnEventsAtZero)
{
    import(smfFile(1, 96, {smfExportTrack({0x00, 0xB0, 1, 20, 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0})}));
    MMidiTrack* data = track(0)->getMidiTrack();
    // A bank goes out as two controllers of seven bits each: 200 is 1 * 128 + 72, so controller 0
    // gets 01 and controller 32, written 20 in hex, gets 48.
    data->setBank(200);
    data->setPatch(5);
    setup().exportFlags = PMidiFileFilterSetup::kExportInspectorPatch;
    std::vector<std::string> lines = exportedLines();
    std::vector<std::string> atZero;
    for (const std::string& line : lines)
        if (line.rfind("T2 @0 ", 0) == 0) atZero.push_back(line.substr(6));
    // The prefix "T2 @0 " is six characters long, so only the event bytes are left. Comparing the
    // joined text pins the order too: the track's own controller and note first, then the program,
    // then the two bank controllers.
    EXPECT_EQ(joined(atZero), "B0 01 14\n90 3C 64\nC0 05\nB0 20 48\nB0 00 01\n");

    // Without the option nothing of the inspector is written.
    setup().exportFlags = 0;
    lines = exportedLines();
    EXPECT_FALSE(contains(lines, "T2 @0 C0 05"));
}

TEST_F(MidiExportTest, InspectorVolumeAndPanAsTheInspectorWritesThem)
{
    import(smfFile(1, 96, {smfExportTrack({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0})}));
    PMidiChannel* channel = track(0)->getMidiTrack()->getMidiChannelObject();
    ASSERT_NE(channel, nullptr);
    struct Case
    {
        int32 pan;
        const char* expected; // the pan controller, "" for none
    };
    // The pan is stored around 0 and goes out with 64 added: -1 becomes 63 (3F), 0 becomes 64 (40)
    // and 63 becomes 127 (7F). 64 would give 128, which doesn't fit a data byte, and is held at
    // 127. The value -64 stands for no pan, so no controller is written.
    const Case cases[] = {{-64, ""}, {0, "B0 0A 40"}, {63, "B0 0A 7F"}, {64, "B0 0A 7F"}, {-1, "B0 0A 3F"}};
    channel->getParameterByTag(PMidiChannel::kVolumeTag)->setValue(100);
    for (const Case& c : cases)
    {
        channel->getParameterByTag(PMidiChannel::kPanTag)->setValue(c.pan);
        setup().exportFlags = PMidiFileFilterSetup::kExportInspectorVolumePan;
        const std::vector<std::string> lines = exportedLines();
        EXPECT_TRUE(contains(lines, "T2 @0 B0 07 64")) << c.pan << "\n" << joined(lines);
        // Counting the pan lines catches a controller written twice, which a plain search for the
        // expected line would miss.
        int32 pans = 0;
        for (const std::string& line : lines)
            if (line.rfind("T2 @0 B0 0A", 0) == 0)
            {
                ++pans;
                EXPECT_EQ(line.substr(6), c.expected);
            }
        // The first character of an empty string is the terminating zero, so the case with ""
        // expects no pan line.
        EXPECT_EQ(pans, *c.expected ? 1 : 0) << c.pan;
    }
    // With the automation exported, the automation carries them instead.
    setup().exportFlags = PMidiFileFilterSetup::kExportInspectorVolumePan | PMidiFileFilterSetup::kExportAutomation;
    // The volume is still 100 from the loop, so its absence comes from the automation flag alone.
    EXPECT_FALSE(contains(exportedLines(), "T2 @0 B0 07 64"));
}

TEST_F(MidiExportTest, SysexAndStoredMetaBytesGoOutAsTheyCame)
{
    import(smfFile(1, 96,
                   {smfExportTrack({0x00, 0xFF, 0x20, 0x01, 0x09,                                  // channel prefix 9
                                    0x00, 0xFF, 0x7F, 0x03, 0x43, 0x7B, 0x01,                      // sequencer specific
                                    0x00, 0xF0, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7, // sysex
                                    0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0})}));
    Bytes bytes;
    ASSERT_TRUE(exportProject(bytes));
    // The raw bytes are searched rather than the dump's lines, because the length bytes and the
    // closing F7 have to be right as well: the 08 after F0 counts the eight bytes up to and
    // including F7.
    const std::string text = hex(bytes);
    EXPECT_NE(text.find("F0 08 43 10 4C 00 00 7E 00 F7"), std::string::npos) << text;
    EXPECT_NE(text.find("FF 20 01 09"), std::string::npos) << "the prefix's stored byte, not its value 0";
    EXPECT_NE(text.find("FF 7F 03 43 7B 01"), std::string::npos) << text;
}

TEST_F(MidiExportTest, TempoMapWithJumpsRampsAndRehearsal)
{
    import(smfFile(1, 96, {smfExportTrack({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0})}));
    // 120 to 60 BPM over four quarters (about 2.8 s: 480-tick steps), 60 held, then
    // 60 to 120 over one quarter (under 2 s: 120-tick steps), then a jump to 100.
    project.setMap({{0.0, 120.0f, MTempoEvent::kJump},
                    {1920.0, 60.0f, MTempoEvent::kRamp},
                    {2400.0, 60.0f, MTempoEvent::kJump},
                    {2880.0, 120.0f, MTempoEvent::kRamp},
                    {3840.0, 100.0f, MTempoEvent::kJump}});
    // The kind of a tempo event says how its tempo is reached from the one before: kRamp at 1920
    // makes the change from 120 at 0 gradual, while kJump at 2400 leaves 60 standing until there.
    MTempoTrackEvent* tempo = project.tempo();
    std::vector<std::string> expected;
    // The expected lines are worked out from the tempo track's own time conversion, not from fixed
    // numbers. A step of t seconds over q quarters needs a tempo of t / q seconds per quarter;
    // that keeps the end of each step where the ramp has it. The positions are printed as they are
    // because the export resolution equals the map's 480 per quarter.
    auto step = [&](double from, double to)
    {
        const double seconds = tempo->ppqToSeconds(to) - tempo->ppqToSeconds(from);
        // Each step lasts what the ramp lasts over it.
        const double bpm = 60.0 * ((to - from) / 480.0) / seconds;
        expected.push_back("@" + std::to_string(int32(from)) + " tempo " +
                           std::to_string(std::lround(60000000.0 / bpm)));
    };
    for (double from : {0.0, 480.0, 960.0, 1440.0})
        step(from, from + 480.0);
    // The held stretch gets a single line: 60 BPM is one second per quarter, or 1000000.
    expected.push_back("@1920 tempo 1000000");
    for (double from : {2400.0, 2520.0, 2640.0})
        step(from, from + 120.0);
    step(2760.0, 2880.0);
    expected.push_back("@2880 tempo 500000");
    expected.push_back("@3840 tempo 600000");
    std::vector<std::string> tempi;
    for (const std::string& line : exportedLines())
        if (line.find(" tempo ") != std::string::npos) tempi.push_back(line);
    EXPECT_EQ(joined(tempi), joined(expected));
    // The steps add up to the ramp's duration.
    double total = 0.0;
    // Each of the first four steps is exactly one quarter long, so its tempo in microseconds is
    // also its duration. Rounding adds at most half a microsecond per step, two in all, which is
    // well inside the tolerance of ten.
    for (size_t i = 0; i < 4; ++i)
        total += std::stod(expected[i].substr(expected[i].rfind(' ') + 1)) / 1e6;
    EXPECT_NEAR(total, tempo->ppqToSeconds(1920.0), 1e-5);

    // In rehearsal mode its one tempo stands for the whole map.
    tempo->setRehearsalTempo(90.0f);
    tempo->setRehearsalMode(true);
    tempi.clear();
    for (const std::string& line : exportedLines())
        if (line.find(" tempo ") != std::string::npos) tempi.push_back(line);
    // 60 / 90 is 0.666667 s per quarter. The events of the map must not show up at all, so the
    // whole list is compared.
    EXPECT_EQ(joined(tempi), "@0 tempo 666667\n");
    tempo->setRehearsalMode(false);
}

TEST_F(MidiExportTest, MarkersGoIntoTheConductorOnlyWithTheOption)
{
    import(smfFile(1, 96, {smfExportTrack({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0})}));
    // A marker at bar 2 of a track's musical list.
    auto* marker = new MMarkerEvent;
    marker->setName(u"Verse");
    // Bar 2 in 4/4 starts after four quarters of 480 ticks, at 1920.
    marker->setStart(1920.0);
    ASSERT_TRUE(track(0)->getChildNode()->insertEvent(marker));
    // Exporting the same project first without the flag shows that the flag, and not the marker's
    // mere presence, brings the line out.
    EXPECT_FALSE(contains(exportedLines(), "@1920 marker Verse"));
    setup().exportFlags = PMidiFileFilterSetup::kExportMarker;
    const std::vector<std::string> lines = exportedLines();
    EXPECT_TRUE(contains(lines, "@1920 marker Verse")) << joined(lines);
}

TEST_F(MidiExportTest, ThroughTheEffectsTheRenderingReplacesTheTracksMidi)
{
    FLock idle;
    // The transport gets a pointer to a local lock, so it has to be set back to null before the
    // test ends.
    TGTransport::setIdleLock(&idle);
    auto* transport = new TGTransport;
    transport->setTransportState(TGTransport::kOffline);
    import(smfFile(1, 96, {smfExportTrack({0x00, 0x90, 60, 100, 0x83, 0x00, 0x80, 60, 0})}));
    track(0)->getMidiTrack()->setPatch(5);
    // The imported note lasts 384 ticks at 96 per quarter, that is four quarters or 2 s. The
    // exported stretch therefore reaches past the 0.5 s at which the engine sends its controller.
    SmfExportRenderEngine engine;
    setup().exportFlags = PMidiFileFilterSetup::kExportInserts | PMidiFileFilterSetup::kExportInspectorPatch;
    const std::vector<std::string> lines = exportedLines();
    EXPECT_EQ(engine.rendered, track(0)->getMidiTrack()) << "only the exported track is rendered";
    // The renderer is active only during the export; left behind, it would receive events of a
    // later rendering.
    EXPECT_EQ(activeOfflineRenderer(), nullptr);
    // 0.5 s at 120 BPM is one quarter, tick 480, and the value 99 is 63 in hex.
    EXPECT_TRUE(contains(lines, "T2 @480 B0 01 63")) << joined(lines);
    EXPECT_FALSE(contains(lines, "T2 @0 90 3C 64")) << "the collected MIDI gives way to what the effects put out";
    EXPECT_TRUE(contains(lines, "T2 @0 C0 05")) << "the inspector's patch is kept";
    transport->releaseRef();
    TGTransport::setIdleLock(nullptr);
}

TEST_F(MidiExportTest, TheTracksDelayGoesOutOnlyWithExportIncludesDelay)
{
    // A quarter note at 480 (0.5 s at 120 BPM) on a track delayed by 0.25 s.
    import(smfFile(1, 480, {smfExportTrack({0x83, 0x60, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0})}));
    // 0.25 s at 120 BPM is half a quarter, 240 ticks. With the option, 480 becomes 720 and the
    // note-off at 960 becomes 1200.
    track(0)->setDelay(0.25);
    std::vector<std::string> lines = exportedLines();
    EXPECT_TRUE(contains(lines, "T2 @480 90 3C 64")) << joined(lines);
    setup().exportFlags = PMidiFileFilterSetup::kExportIncludesDelay;
    lines = exportedLines();
    EXPECT_TRUE(contains(lines, "T2 @720 90 3C 64")) << joined(lines);
    EXPECT_TRUE(contains(lines, "T2 @1200 80 3C 00")) << "the note-off moves with its note";
    EXPECT_FALSE(contains(lines, "T2 @480 90 3C 64"));
}

TEST_F(MidiExportTest, ThroughTheEffectsTheDelayStaysOutWithoutTheOption)
{
    FLock idle;
    TGTransport::setIdleLock(&idle);
    auto* transport = new TGTransport;
    transport->setTransportState(TGTransport::kOffline);
    import(smfFile(1, 96, {smfExportTrack({0x00, 0x90, 60, 100, 0x83, 0x00, 0x80, 60, 0})}));
    track(0)->setDelay(0.25);
    SmfExportRenderEngine engine;
    // The fake rendering plays the controller at 0.5 s, as a delayed track would.
    setup().exportFlags = PMidiFileFilterSetup::kExportInserts;
    std::vector<std::string> lines = exportedLines();
    // The rendered event already contains the track's delay, so without the option it is taken off
    // again: 0.5 s less 0.25 s is tick 240. With the option the event stays at 480.
    EXPECT_TRUE(contains(lines, "T2 @240 B0 01 63")) << joined(lines);
    setup().exportFlags = PMidiFileFilterSetup::kExportInserts | PMidiFileFilterSetup::kExportIncludesDelay;
    // The engine sends only once; without this the second export would get no controller.
    engine.sent = false;
    lines = exportedLines();
    EXPECT_TRUE(contains(lines, "T2 @480 B0 01 63")) << joined(lines);
    transport->releaseRef();
    TGTransport::setIdleLock(nullptr);
}

TEST_F(MidiExportTest, CancelClosesTheOpenChunkAndFails)
{
    const Bytes note = smfExportTrack({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0});
    import(smfFile(1, 96, {note, note}));
    // Both formats are cancelled at the same track but leave different files. Format 1 has the
    // conductor and the first track by then; format 0 still holds the track events back and has
    // only the conductor's chunk.
    for (int32 isType1 : {0, 1})
    {
        FMemoryStream stream;
        CancellingWriter writer(&stream, project.root, isType1, 1);
        EXPECT_FALSE(writer.exportRoot()) << isType1;
        const Bytes bytes = streamBytes(stream);
        // Guards the iterator arithmetic below, which needs at least four bytes.
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(Bytes(bytes.end() - 4, bytes.end()), kSmfExportEnd) << "the last chunk is closed";
        FMemoryStream again;
        SmfExportDump* dump = nullptr;
        // Reading the file back shows that a cancelled export is still well formed, with a header
        // that matches its chunks.
        read(bytes, dump, again);
        // Format 1 wrote the first track; format 0 writes the tracks at the end.
        EXPECT_EQ(contains(dump->lines, "T2 @0 90 3C 64"), isType1 == 1) << joined(dump->lines);
        EXPECT_FALSE(contains(dump->lines, "T1 @0 90 3C 64"));
        EXPECT_FALSE(contains(dump->lines, "T3 @0 90 3C 64"));
        EXPECT_EQ(dump->count, isType1 ? 2 : 1) << "the header counts the chunks written";
        // read() leaves the dump to its caller. Only EXPECTs stand between the two, so a failed
        // check can't skip this.
        delete dump;
    }
}

TEST_F(MidiExportTest, IntoAFileThroughATemporaryFileNamedAfterIt)
{
    import(smfFile(1, 96, {smfExportTrack({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0})}));
    QuivraTesting::TempFolder folder("smfexport");
    const std::string path = folder.at("Song One.mid");
    ASSERT_TRUE(MMidiFilter::exportToFile(project.root, path.c_str()));
    const std::string written = QuivraTesting::readFile(path);
    // 14 bytes are the whole header chunk: four for the name, four for the length and six of data.
    ASSERT_GE(written.size(), 14u);
    EXPECT_EQ(written.substr(0, 4), "MThd");
    EXPECT_NE(written.find("Song One"), std::string::npos) << "the conductor takes the file's name";
    // The count has to come before the second export below, which puts another file into the same
    // folder.
    int32 files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.at("")))
    {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1) << "no temporary file is left";
    // Through the filter onto a file stream the conductor takes that file's name.
    {
        const std::string other = folder.at("Tune.mid");
        FFileStream file;
        auto* where = new FNPath(FNPath::fromNative(other, 0));
        file.setPath(where);
        where->releaseRef();
        file.setFile(std::fopen(other.c_str(), "w+b"));
        MMidiFilter filter;
        filter.setStream(&file);
        ASSERT_TRUE(filter.exportObject(project.root));
        // The file is still open here and is read again through its path, so buffered bytes have
        // to be written out first.
        file.flush();
        EXPECT_NE(QuivraTesting::readFile(other).find("Tune"), std::string::npos);
    }
    // A failing export leaves the file that was there.
    track(0)->setMuted(true);
    // Muting the only track makes the export fail. Since the bytes go to a temporary file first,
    // the target must still hold exactly what the first export wrote.
    EXPECT_FALSE(MMidiFilter::exportToFile(project.root, path.c_str()));
    EXPECT_EQ(QuivraTesting::readFile(path), written);
}
