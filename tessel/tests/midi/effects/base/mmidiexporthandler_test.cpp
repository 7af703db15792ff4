// The offline rendering of MIDI through the effects, the effect list and the
// slot commands. The export test checks our output against an outside tool:
// mido (Debian's python3-mido) writes the file that plays and reads back the
// file the export made.
#include "midi/effects/base/mmidiexporthandler.h"

#include "../effecttesting.h"

#include "base/components/fcomponentregistry.h"
#include "base/containers/cmlinkedlist.h"
#include "midi/effects/base/mmidieffectcommands.h"
#include "midi/effects/base/peffectlistvalue.h"
#include "midi/effects/base/ptesteffect.h"
#include "midi/effects/builtin/trackparaeffect.h"
#include "midi/effects/sequences/minisequence.h"
#include "midi/model/mmidievent.h"
#include "midi/preview/pmidifile.h"
#include "testsupport/testsupport.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

// posix_spawn takes the child's environment as an argument, and POSIX leaves the declaration of
// this variable to the program.
extern char** environ;

using namespace EffectTesting;

namespace
{

// An offline transport of its own for the test.
class OfflineTransport
{
public:
    // A renderer finds it in real time, as the program's transport stands
    // when the user asks for a merge or an export (its clock never ticks here).
    explicit OfflineTransport(bool offline = true)
    {
        // The lock is installed before the transport is made and withdrawn after the transport is
        // released, so it is in place for the transport's whole life here.
        TGTransport::setIdleLock(&idle);
        transport = new TGTransport;
        if (offline) transport->setTransportState(TGTransport::kOffline);
    }
    ~OfflineTransport()
    {
        transport->releaseRef();
        TGTransport::setIdleLock(nullptr);
    }
    OfflineTransport(const OfflineTransport&) = delete;
    OfflineTransport& operator=(const OfflineTransport&) = delete;

    // Locators are given in seconds. At the 960 ticks a second of these tests, a right locator of
    // 4.0 lies at tick 3840.
    void setLocators(double left, double right)
    {
        transport->setLocators(TTime(TTimeDomain::secondsDomain, left),
                               TTime(TTimeDomain::secondsDomain, right));
    }

    FLock idle;
    TGTransport* transport;
};

// The MIDI playback engine the rendering drives: it hands the events of the
// advanced range to a channel and plays the channel's slice.
class ScriptEngine : public IMidiRenderEngine
{
public:
    // Installs itself as the engine that the handlers render with, and the destructor takes it out
    // again before the events are released. It asks the global transport for conversions, so the
    // tests create the OfflineTransport first and thereby destroy it last.
    explicit ScriptEngine(PMidiChannel* channel) : channel(channel)
    {
        MMidiExportHandler::setRenderEngine(this);
    }
    ~ScriptEngine()
    {
        MMidiExportHandler::setRenderEngine(nullptr);
        for (PMidiEvent* each : events)
            each->releaseRef();
    }
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    TTime getEnginePosition() override { return position; }
    void setEnginePosition(const TTime& time) override { position = time; }
    bool startEngine() override
    {
        // Playback begins at the position set before the start, converted to ticks; advanceTo
        // moves this cursor on from there.
        from = TGTransport::getGlobal()->secondsToPpq(position.seconds());
        ++starts;
        return true;
    }
    // The comma expression counts the stop and then reports success.
    bool stopEngine() override { return ++stops, true; }
    void advanceTo(double seconds) override
    {
        const double to = TGTransport::getGlobal()->secondsToPpq(seconds);
        // The range is half open: an event exactly at a border belongs to the next advance, so it
        // is played once and not twice.
        for (PMidiEvent* each : events)
            if (each->getTime() >= from && each->getTime() < to)
            {
                // The channel gets a copy because its effects may change the event, for instance
                // by transposing it, while the original must stay as written for a later run.
                auto* copy = new PMidiEvent(*each);
                channel->onMidiEvent(0, copy);
                copy->releaseRef();
            }
        PMidiSliceRecord slice;
        // The events are handed over before the slice is played, so the channel already has what
        // falls into the range. The cursor moves afterwards, which joins the next slice to this
        // one without a gap.
        slice.start = from;
        slice.end = to;
        slice.bound = to;
        channel->playSlice(slice);
        from = to;
        advances.push_back(seconds);
    }
    uint32 getEngineFlags() override { return flags; }
    void setEngineFlags(uint32 value) override { flags = value; }

    // A part event at a tick, with a length in ticks.
    void add(uint8 status, uint8 data1, uint8 data2, double tick, double length = 0.0, uint32 extra = 0)
    {
        // The list keeps the reference that new created, and the destructor releases it.
        auto* event = new PMidiEvent(status, data1, data2);
        event->setTime(tick);
        event->setLength(length);
        event->setFlags(extra);
        events.push_back(event);
    }

    PMidiChannel* channel;
    std::vector<PMidiEvent*> events;
    TTime position;
    double from = 0.0;
    uint32 flags = 0;
    int32 starts = 0;
    int32 stops = 0;
    std::vector<double> advances;
};

// A channel with its built-in Track FX, active.
struct RenderRig
{
    // The effects are registered before update, which gives the channel its built-in insert. The
    // channel is built on the address of track, so track is declared first and outlives it.
    RenderRig() : channel(new PMidiChannel(&track))
    {
        registerEffects();
        channel->update();
        channel->activate();
    }
    ~RenderRig()
    {
        channel->deactivate();
        channel->releaseRef();
    }
    RenderRig(const RenderRig&) = delete;
    RenderRig& operator=(const RenderRig&) = delete;

    TrackParaEffect* trackFx()
    {
        // The cast is unchecked and relies on insert 0 holding the Track FX.
        return static_cast<TrackParaEffect*>(channel->getInsert(0)->getEffectDevice());
    }

    Track track;
    PMidiChannel* channel;
};

// Runs mido on a file; its printed lines, or a failure when it cannot run.
std::vector<std::string> mido(const char* mode, const std::string& file, const std::string& folder)
{
    std::vector<std::string> lines;
    const char* python = "/usr/bin/python3";
    if (access(python, X_OK) != 0)
    {
        // A missing interpreter is a failure and not a skip, so the comparison with the outside
        // tool cannot drop out unnoticed.
        ADD_FAILURE() << python << " is missing: install python3 and python3-mido (./dev deps)";
        return lines;
    }
    const std::string script =
        (QuivraTesting::sourcePath(__FILE__).parent_path().parent_path() / "data" / "midofixture.py")
            .string();
    const std::string outPath = folder + "/mido.out", errPath = folder + "/mido.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 of the child go to files: the lines to compare are read from the first,
    // and the second supplies the failure message.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // posix_spawn wants a null pointer after the last argument. The pointers refer to strings that
    // live until the function returns, well past the spawn.
    std::vector<char*> argv = {const_cast<char*>(python), const_cast<char*>(script.c_str()),
                               const_cast<char*>(mode), const_cast<char*>(file.c_str()), nullptr};
    pid_t child = 0;
    // Starting at -1 makes a spawn that never happened look like a failed run, so one test of
    // status covers both.
    int status = -1;
    if (posix_spawn(&child, python, &actions, nullptr, argv.data(), environ) == 0) waitpid(child, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0)
    {
        std::stringstream text;
        text << std::ifstream(errPath).rdbuf();
        ADD_FAILURE() << "mido failed (install python3-mido, ./dev deps): " << text.str();
        return lines;
    }
    std::ifstream out(outPath);
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    return lines;
}

// A type 0 file of the events (seconds), 480 ticks a quarter at 120 beats
// per minute: what a writer of the export makes of them.
void writeSmf(const PEventQueue& events, const std::string& path)
{
    std::vector<uint8> track;
    // Variable-length number of the MIDI file format: seven bits a byte, highest group first, with
    // the top bit set on all but the last byte. The groups are collected from the low end and then
    // written backwards. 480 is 3 * 128 + 96 and becomes 83 60. Five bytes are enough for 32 bits.
    auto variable = [&track](uint32 value)
    {
        uint8 bytes[5];
        int32 n = 0;
        bytes[n++] = uint8(value & 0x7F);
        while ((value >>= 7) != 0)
            bytes[n++] = uint8(0x80 | (value & 0x7F));
        while (n > 0)
            track.push_back(bytes[--n]);
    };
    uint32 last = 0;
    for (auto* link = static_cast<CmIDLink*>(events.at(0)); link; link = link->getNext())
    {
        auto* event = static_cast<PMidiEvent*>(link);
        // Two quarters a second of 480 ticks each make 960 ticks a second. Rounding keeps a time
        // slightly below a tick from landing one tick early.
        const auto tick = static_cast<uint32>(std::lround(event->getTime() * 960.0));
        // The file stores distances between events, so the queue has to be sorted by time; the
        // unsigned difference would wrap at a step backwards.
        variable(tick - last);
        last = tick;
        uint8 bytes[3];
        const int32 n = event->getBytes(bytes, 3);
        track.insert(track.end(), bytes, bytes + n);
    }
    // A distance of 0 and the end-of-track event that has to close a track.
    for (uint8 byte : {0x00, 0xFF, 0x2F, 0x00})
        track.push_back(byte);
    std::ofstream file(path, std::ios::binary);
    // Type 0, one track, and a division of 0x01E0 = 480 ticks a quarter. No tempo event is
    // written, and the format then assumes 120 beats per minute.
    const uint8 header[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    file.write(reinterpret_cast<const char*>(header), sizeof header);
    const auto size = static_cast<uint32>(track.size());
    // The length of the track is stored with its highest byte first, whatever the byte order of
    // the machine.
    const char length[] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    file.write(length, 4);
    file.write(reinterpret_cast<const char*>(track.data()), std::streamsize(track.size()));
}

std::vector<MMidiEvent*> modelEvents(CmLinkedList& list)
{
    // The pointers are borrowed from the list, so they are good for as long as the list keeps its
    // events.
    std::vector<MMidiEvent*> events;
    for (int32 i = 0; i < list.count(); ++i)
        events.push_back(static_cast<MMidiEvent*>(list.at(i)));
    return events;
}

} // namespace

TEST(MMidiExportHandler, MergeShowsProgressOnlyForLongRanges)
{
    OfflineTransport clock;
    RenderRig rig;
    ScriptEngine engine(rig.channel);
    struct Case
    {
        double left, right;
        bool shown;
        int32 steps;
        size_t advances;
    };
    // 5 seconds stay without progress, 10.5 and 12 show it. The last range ends in half a second,
    // which still takes an advance and a progress step of its own: eleven, although the maximum is
    // cut to 10.
    for (const Case& c :
         {Case{0.0, 5.0, false, 0, 5}, Case{1.0, 13.0, true, 12, 12}, Case{0.0, 10.5, true, 11, 11}})
    {
        clock.setLocators(c.left, c.right);
        engine.advances.clear();
        MMidiExportHandler handler(true, true, true, false);
        setActiveOfflineRenderer(&handler);
        CmLinkedList merged;
        merged.ownership = 1;
        EXPECT_TRUE(handler.renderForMerge(&merged, clock.transport->getMusicalDomain(), 1));
        // Withdrawn before the handler goes out of scope at the end of the pass, so no pointer to
        // it is left behind.
        setActiveOfflineRenderer(nullptr);
        EXPECT_EQ(handler.wasProgressShown(), c.shown) << c.right - c.left << " s";
        EXPECT_EQ(handler.getProgressSteps(), c.steps);
        if (c.shown)
        {
            EXPECT_EQ(handler.getProgressMaximum(), int32(c.right - c.left));
        }
        EXPECT_EQ(engine.advances.size(), c.advances) << "one second at a time, the last one cut";
        EXPECT_EQ(engine.advances.back(), c.right);
        EXPECT_FALSE(handler.isRunning());
    }
    // A start without its stop, or the reverse, in any of the three renderings would show here.
    EXPECT_EQ(engine.starts, engine.stops);
    // Without an engine nothing renders.
    MMidiExportHandler::setRenderEngine(nullptr);
    MMidiExportHandler handler(true, true, true, false);
    EXPECT_FALSE(handler.renderForMerge(nullptr, clock.transport->getMusicalDomain(), 1));
    MMidiExportHandler::setRenderEngine(&engine);
}

TEST(MMidiExportHandler, AFlaggedNoteAndItsEndMergeAsOneNote)
{
    OfflineTransport clock;
    clock.setLocators(0.0, 4.0);
    RenderRig rig;
    rig.trackFx()->getParameterByTag(TrackParaEffect::kTranspose)->setValue(2);
    ScriptEngine engine(rig.channel);
    // The flag announces that the end comes as an event of its own. The note-off at 580 then sets
    // the length to 580 - 100 = 480. Both pass the transposition, so their pitches still match
    // afterwards.
    engine.add(0x90, 60, 100, 100.0, 0.0, MMidiExportHandler::kSeparateEnd);
    engine.add(0x80, 60, 0, 580.0);
    engine.add(0x90, 67, 90, 960.0, 240.0);                                  // a note with its length
    engine.add(0x90, 72, 80, 1200.0, 0.0, MMidiExportHandler::kSeparateEnd); // never ended
    engine.add(0xB0, 7, 99, 1440.0);
    MMidiExportHandler handler(true, true, true, false);
    setActiveOfflineRenderer(&handler);
    CmLinkedList merged;
    merged.ownership = 1;
    ASSERT_TRUE(handler.renderForMerge(&merged, clock.transport->getMusicalDomain(), 1));
    setActiveOfflineRenderer(nullptr);
    const std::vector<MMidiEvent*> events = modelEvents(merged);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_TRUE(events[0]->isA("MMidiNote"));
    EXPECT_EQ(events[0]->getData1(), 62) << "through the track effect";
    EXPECT_NEAR(events[0]->getStart(), 100.0, 1e-6);
    EXPECT_NEAR(events[0]->getLength(), 480.0, 1e-6);
    EXPECT_EQ(events[0]->getData2(), 100);
    EXPECT_NEAR(events[1]->getStart(), 960.0, 1e-6);
    EXPECT_NEAR(events[1]->getLength(), 240.0, 1e-6);
    EXPECT_TRUE(events[2]->isA("MMidiController"));
    // The open note stands last although the controller at 1440 comes later in time: its length is
    // known only when the range ends. The merged list is thus not in order of time, and the checks
    // go by index.
    EXPECT_NEAR(events[3]->getStart(), 1200.0, 1e-6);
    EXPECT_NEAR(events[3]->getLength(), 3840.0 - 1200.0, 1e-6) << "an open note ends with the range";

    // A rerouted event due now is collected at the left locator.
    clock.setLocators(1.5, 4.0);
    MMidiExportHandler direct(true, true, true, false);
    PMidiEvent* now = MidiChannelTest::note(0xB0, 1, 2, -1.0);
    direct.receive(now);
    now->releaseRef();
    EXPECT_EQ(direct.getCollected().first()->getTime(), 1.5);
}

TEST(MMidiExportHandler, ExportHandsEveryEventOnInSecondsAsMidoReadsIt)
{
    QuivraTesting::TempFolder folder("midiexport");
    const std::string fixture = folder.at("fixture.mid");
    const std::string exported = folder.at("exported.mid");
    // The result is not compared here: a failed run reports itself, and the file must load below.
    mido("write", fixture, folder.at(""));
    PMidiFile file(fixture.c_str());
    ASSERT_TRUE(file.load());

    OfflineTransport clock(false);
    RenderRig rig;
    rig.trackFx()->getParameterByTag(TrackParaEffect::kTranspose)->setValue(2);
    ScriptEngine engine(rig.channel);
    // The file's notes as parts hold them: a note-on with its length.
    const std::vector<PMidiFile::Event>& read = file.getEvents();
    // Converts ticks of the file into the 480 a quarter used by the engine; a division of 96 would
    // give a factor of 5.
    const double scale = 480.0 / file.getDivision();
    for (size_t i = 0; i < read.size(); ++i)
    {
        const PMidiFile::Event& each = read[i];
        const uint8 status = each.bytes[0] & 0xF0;
        if (status == 0x90 && each.bytes[2] > 0)
        {
            // Looks for the first later end of the same pitch and takes the distance as the
            // length. A note-on with velocity 0 counts as an end, as the MIDI standard has it. A
            // note without an end is not added.
            for (size_t j = i + 1; j < read.size(); ++j)
            {
                const uint8 other = read[j].bytes[0] & 0xF0;
                if ((other == 0x80 || (other == 0x90 && read[j].bytes[2] == 0)) &&
                    read[j].bytes[1] == each.bytes[1])
                {
                    engine.add(each.bytes[0], each.bytes[1], each.bytes[2], each.tick * scale,
                               (read[j].tick - each.tick) * scale);
                    break;
                }
            }
        }
        else if (status == 0xB0)
            engine.add(each.bytes[0], each.bytes[1], each.bytes[2], each.tick * scale);
    }
    clock.setLocators(0.0, 4.0);
    // The cycle is switched on so that the check after the rendering can tell that the handler
    // restored it.
    clock.transport->setCycleOn(true);
    MMidiExportHandler handler(true, true, true, false);
    setActiveOfflineRenderer(&handler);
    PEventQueue output;
    ASSERT_TRUE(handler.renderForExport(output, clock.transport->getMusicalDomain(), 1, 2.0, false, true));
    setActiveOfflineRenderer(nullptr);
    EXPECT_TRUE(clock.transport->isCycleOn()) << "the cycle is back";
    EXPECT_EQ(engine.flags, 0u) << "the chase flag only for the run";
    // The export hands out seconds, which writeSmf turns into ticks. Notes come back two semitones
    // higher with their ends as note-ons of velocity 0, while the controller keeps its number,
    // value and place at 240.
    writeSmf(output, exported);
    EXPECT_EQ(mido("read", exported, folder.at("")),
              (std::vector<std::string>{"note_on 0 62 100 0", "control_change 0 7 100 240",
                                        "note_on 0 62 0 480", "note_on 0 66 90 480", "note_on 0 66 0 960"}));
}

TEST(MMidiExportHandler, ExportOfAFlaggedNoteIsInSecondsToo)
{
    MMidiExportHandler handler(true, true, true, false);
    handler.setRange(0.0, 10.0);
    // As the channel's output stage hands them: transport seconds.
    PMidiEvent* on = MidiChannelTest::note(0x90, 60, 100, 0.25);
    on->setFlags(MMidiExportHandler::kSeparateEnd);
    handler.receive(on);
    on->releaseRef();
    PMidiEvent* off = MidiChannelTest::note(0x80, 60, 40, 1.0);
    // The release velocity of 33 differs from the note-off's data byte of 40, so the result tells
    // which of the two goes into the note.
    off->setReleaseVelocity(33);
    handler.receive(off);
    off->releaseRef();
    PMidiEvent* plain = MidiChannelTest::note(0x90, 64, 90, 2.0);
    plain->setLength(0.5);
    plain->setReleaseVelocity(0);
    handler.receive(plain);
    plain->releaseRef();
    PEventQueue output;
    // The flagged pair becomes one event at 0.25 with length 1.0 - 0.25 = 0.75 and 33 as its
    // fourth byte. The plain note gets an added note-on of velocity 0 at 2 + 0.5 = 2.5.
    handler.makeExportEvents(output, false);
    std::vector<std::string> texts;
    for (auto* link = static_cast<CmIDLink*>(output.at(0)); link; link = link->getNext())
    {
        auto* event = static_cast<PMidiEvent*>(link);
        char text[64];
        std::snprintf(text, sizeof text, "%s@%g+%g/%d", event->toText().c_str(), event->getTime(),
                      event->getLength(), event->getFourthByte());
        texts.push_back(text);
    }
    EXPECT_EQ(texts,
              (std::vector<std::string>{"90 3C 64@0.25+0.75/33", "90 40 5A@2+0.5/0", "90 40 00@2.5+0/0"}));
    PEventQueue without;
    MMidiExportHandler none(true, true, true, false);
    PMidiEvent* single = MidiChannelTest::note(0x90, 64, 90, 2.0);
    single->setLength(0.5);
    none.receive(single);
    single->releaseRef();
    // The same plain note as above, now with the flag set: one event remains and the one at 2.5 is
    // left out.
    none.makeExportEvents(without, true);
    EXPECT_EQ(without.first()->getNext(), nullptr) << "no note-offs when asked so";
}

TEST(PEffectListValue, NoEffectComesFirst)
{
    registerEffects();
    // Registered after the others, and before "No Effect" by name.
    static const bool registered = FComponentRegistry::instance()->registerComponent(
        PMidiEffectBase::kCategory, "Aardvark", PMidiEffectBase::kPriority,
        [](Veltraxon::FUnknown*, FComponentDescription*) -> CmObject* { return nullptr; });
    ASSERT_TRUE(registered);
    // The component was registered by hand just now, so the names are collected anew before a list
    // is made.
    PEffectListValue::rebuild();
    PEffectListValue list;
    ASSERT_GT(list.count(), 6);
    // Aardvark sorts before "No Effect", so index 0 shows that the entry for an empty slot is
    // placed first and not merely sorted there. Stored or default values of 0 thus mean no effect.
    EXPECT_EQ(std::u16string(list.getString(0)), u"No Effect");
    EXPECT_EQ(list.getMin(), 0);
    EXPECT_EQ(list.getMax(), list.count() - 1);
    std::vector<std::u16string> names;
    for (int32 i = 0; i < list.count(); ++i)
        names.emplace_back(list.getString(i));
    for (const char16* name :
         {u"Track FX", u"Note 2 CC", u"Density", u"Quantizer", u"Compressor", u"MidiControl", u"Aardvark"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());
    // One past the last index gives null and not an empty string.
    EXPECT_EQ(list.getString(list.count()), nullptr);

    list.fromString(u"Density");
    Veltraxon::String text;
    list.toString(text);
    EXPECT_EQ(std::string(text.text8()), "Density");
    const int32 chosen = list.getValue();
    list.fromString(u"Nothing of that name");
    // A name that is not in the list leaves the earlier choice alone and does not fall back to
    // index 0.
    EXPECT_EQ(list.getValue(), chosen);
    PEffectListValue other;
    other.selectByName(u"Quantizer");
    other.toString(text);
    EXPECT_EQ(std::string(text.text8()), "Quantizer");
}

TEST(MMidiEffectCommands, SetActiveSwitchesTheSlotOffAndUndoGivesItBack)
{
    EffectRig<TrackParaEffect> insert(2);
    ASSERT_TRUE(insert.channel->isInsertOn(2));
    auto* command = new MMidiEffectSetActiveCommand(insert.effect);
    command->doIt();
    EXPECT_FALSE(insert.channel->isInsertOn(2));
    // Undo and redo run on the same command object, so it must keep the state it found at doIt.
    command->undoIt();
    EXPECT_TRUE(insert.channel->isInsertOn(2));
    command->redoIt();
    EXPECT_FALSE(insert.channel->isInsertOn(2));
    command->releaseRef();

    EffectRig<TrackParaEffect> send(1, false);
    struct Case
    {
        bool before;
    };
    // The second pass starts with the send already off. Undo must then leave it off, which a plain
    // "switch on again" would get wrong.
    for (bool before : {true, false})
    {
        send.channel->setSendOn(1, before);
        auto* toggle = new MMidiEffectSetActiveCommand(send.effect);
        toggle->doIt();
        EXPECT_FALSE(send.channel->isSendOn(1));
        toggle->undoIt();
        EXPECT_EQ(send.channel->isSendOn(1), before) << "back to the state it found";
        toggle->releaseRef();
    }
}

TEST(MMidiEffectCommands, ResetAndUndoRestoreEverySetting)
{
    EffectRig<TrackParaEffect> rig(0);
    TrackParaEffect& effect = *rig.effect;
    effect.getParameterByTag(TrackParaEffect::kTranspose)->setValue(5);
    effect.getParameterByTag(TrackParaEffect::kRange1Target)->setValue(TrackParaEffect::kNoteLimit);
    effect.getParameterByTag(TrackParaEffect::kRange1Max)->setValue(90);
    effect.getParameterByTag(TrackParaEffect::kRange1Min)->setValue(30);
    // This setting is made on the compression object and not through a parameter tag, so the undo
    // has to cover more than the tagged values.
    effect.getVelocityCompression().setFraction(3, 4);
    // The stored text serves as a fingerprint of the whole effect: comparing it after the undo
    // catches settings that the test does not name.
    const std::string before = storedText(effect);
    UValue* inUse = rig.channel->getParameterByTag(PMidiChannel::kTrackFxInUseTag);
    ASSERT_EQ(inUse->getValue(), 1);

    auto* command = new MMidiEffectResetCommand(&effect);
    command->doIt();
    EXPECT_EQ(effect.getParameterByTag(TrackParaEffect::kTranspose)->getValue(), 0);
    // The parameter and the live value are checked separately, since a reset that changed just the
    // parameter would leave the old transposition in use. The channel's in-use mark has to follow
    // as well.
    EXPECT_EQ(effect.getLiveTranspose(), 0);
    EXPECT_EQ(inUse->getValue(), 0);
    EXPECT_NE(storedText(effect), before);
    command->undoIt();
    EXPECT_EQ(storedText(effect), before) << "the snapshot brings back every attribute";
    EXPECT_EQ(effect.getLiveTranspose(), 5);
    EXPECT_EQ(inUse->getValue(), 1);
    command->releaseRef();
}

TEST(PTestEffect, PlaysItsDrumLanesInTheSlices)
{
    EffectRig<PTestEffect> rig;
    ASSERT_NE(rig.effect->getLane(0), nullptr);
    EXPECT_EQ(rig.effect->getLane(0)->countNotes(), 4);
    EXPECT_EQ(rig.effect->getLane(3)->countNotes(), 16);
    // One bar of four quarters at 480 ticks. Sixteen notes in a lane therefore lie 120 ticks
    // apart, and four notes 480 apart.
    EXPECT_EQ(rig.effect->getWakeupPeriod(), 1920.0);
    rig.play(MidiChannelTest::note(0x90, 70, 100, 10.0));
    EXPECT_EQ(rig.capture->count(), 1u) << "input goes through at once";
    // Drops the note passed through above, so the counts below cover the lanes alone.
    clear(*rig.capture);
    rig.slice(0.0, 240.0);
    // Lanes 1, 3 (its slot 0 pitch) and four 16th lanes at 0 and 120.
    std::vector<std::string> texts = textsOf(*rig.capture, true);
    // Counting texts instead of comparing the whole list leaves open the order of notes that fall
    // on the same tick.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "90 24 64@0"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "90 26 64@0"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "90 2A 64@0"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "90 2B 64@120"), 1);
    EXPECT_EQ(texts.size(), 3u + 5u * 2u);
    clear(*rig.capture);
    // Tick 1920 is the first of the second bar, so the note of tick 0 has to sound again with the
    // new time.
    rig.slice(1920.0, 2000.0);
    texts = textsOf(*rig.capture, true);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "90 24 64@1920"), 1) << "the next bar loops";
}
