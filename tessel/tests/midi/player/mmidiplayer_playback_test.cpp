// A MIDI track plays a part through the MIDI player, its channel and its
// output port over a jump tempo map; mido checks what the port received.

#include "base/notify/fhostclasses.h"
#include "midi/channel/imidichannelparts.h"
#include "midi/channel/pmidichannel.h"
#include "midi/effects/base/mmidiexporthandler.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/player/mmidiplayer.h"
#include "midi/pmidievent.h"
#include "midi/setup/pmidisetup.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/contexts/mcontext.h"
#include "model/devices/channels/psolomanager.h"
#include "model/root/mproject.h"
#include "testsupport/testsupport.h"
#include "transport/clock/treferenceclock.h"
#include "transport/transformer/teternaltoprojecttransformer.h"
#include "transport/transport/tgtransport.h"

#include "../channel/midichanneltestsupport.h"
#include "../model/midiparttesting.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Plays MIDI parts through the real player, track and output port and checks pitches, times and
// lengths at the far end. The tests share one pattern: make a transport and the player, hang a
// track event with a part below a test root, point the track at a capturing synth, activate it,
// then drive the player by collect, export, locate and start, or offline steps. The player, setup,
// project and solo manager are shared instances, so a test puts back what it changed. One test
// hands its result to a Python script; the others compare it here.
extern char** environ;

namespace
{
using namespace MidiPartTesting;

// 120 beats per minute up to tick 1920 (two bars of 4/4), 90 after.
class MidiPlaybackJumpTempo : public Veltraxon::ITempoTrack
{
public:
    // The two constants name the same point: 1920 ticks at 960 ticks a second are 2.0 s. Change
    // one and the other must follow, or the map jumps in time at the seam.
    static constexpr double kJumpTick = 1920.0;
    static constexpr double kJumpSeconds = 2.0;

    // Offers no other interface: the out pointer is cleared before the failure is returned, so a
    // caller never reads a stale one.
    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kResultFalse;
    }
    // The counts are fixed because the tests keep this object on the stack; a release must not
    // delete it. It therefore has to outlive whatever points to it, which is why the tests set the
    // root's tempo to null at the end.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    float getTempo(double ticks) override { return ticks < kJumpTick ? 120.0f : 90.0f; }
    float getTempoAtTime(double seconds) override { return seconds < kJumpSeconds ? 120.0f : 90.0f; }
    double secondsToPpq(double seconds) override
    {
        // 120 quarters a minute at 480 ticks each make 960 ticks a second; at 90 they make 720. So
        // 2.5 s gives 1920 + 0.5 * 720 = 2280 ticks.
        if (seconds < kJumpSeconds) return seconds * 960.0;
        return kJumpTick + (seconds - kJumpSeconds) * 720.0;
    }
    double ppqToSeconds(double ticks) override
    {
        // The inverse of secondsToPpq, split at the same point: tick 1800 gives 1.875 s, tick 2400
        // gives 2 + 480 / 720 = 2.667 s. At the jump itself both branches would give 2.0, so the
        // map is continuous there.
        if (ticks < kJumpTick) return ticks / 960.0;
        return kJumpSeconds + (ticks - kJumpTick) / 720.0;
    }
    void setRehearsalTempo(float) override {}
    float getRehearsalTempo() override { return 120.0f; }
    void setRehearsalMode(bool) override {}
    bool isRehearsalMode() override { return false; }
    bool isChangePending() override { return false; }
};

struct MidiPlaybackNote
{
    // Start and length are in ticks; pitch and velocity are the values as written in the part,
    // before its transposition and velocity shift.
    int32 tick, length, pitch, velocity;
};

// Runs the check script; its printed lines and exit state.
bool midiPlaybackMido(const std::string& dump, const std::string& folder, std::string& report)
{
    const char* python = "/usr/bin/python3";
    // Checked first so that a machine without the interpreter gets a report saying what to install
    // instead of a bare failed start. A missing mido module shows up later, in the script's own
    // output.
    if (access(python, X_OK) != 0)
    {
        report = "/usr/bin/python3 is missing: install python3 and python3-mido (./dev deps)";
        return false;
    }
    const std::string script =
        (QuivraTesting::sourcePath(__FILE__).parent_path().parent_path() / "data" / "midoplayback.py").string();
    // The output goes to a file rather than a pipe, so the child cannot block on a full pipe while
    // the parent waits for it.
    const std::string outPath = folder + "/mido.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added: descriptor 1 is opened on the file first, then
    // copied to 2. Swapped, the error output would go wherever the test's own standard output
    // goes, and a Python traceback would be absent from the report.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // posix_spawn wants non-const pointers and a null at the end. The vector only borrows the
    // strings, so script and dump must live until the call returns.
    std::vector<char*> argv = {const_cast<char*>(python), const_cast<char*>(script.c_str()),
                               const_cast<char*>(dump.c_str()), nullptr};
    pid_t child = 0;
    // Stays -1 when the spawn fails. That value does not read as a normal exit, so the last line
    // then returns false without a special case.
    int status = -1;
    // The wait comes before the file is read; otherwise the report could be empty or cut short.
    if (posix_spawn(&child, python, &actions, nullptr, argv.data(), environ) == 0) waitpid(child, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    std::stringstream text;
    text << std::ifstream(outPath).rdbuf();
    report = text.str();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The expected values are not worked out here. The dump holds the notes as written, the settings
// and the events that came out, and the script's exit state decides; its printed lines become the
// failure message.
TEST(MidiPlayerPlayback, APartPlaysThroughTheTrackAtTheStampsOfItsTicks)
{
    FHostClasses::runRegistrars();
    FLock idle;
    TGTransport::setIdleLock(&idle);
    auto* transport = new TGTransport;
    transport->setTransportState(TGTransport::kOffline);
    // A transport of an earlier test may have left the mapping's offset.
    TEternalToProjectTransformer::instance().rebase(true);
    MMidiPlayer::startUp();
    MMidiPlayer* player = MMidiPlayer::instance();
    ASSERT_TRUE(player);

    PMidiSetup* setup = PMidiSetup::instance();
    // The setup is shared by the whole process, so the old correction is kept and put back at the
    // end for the tests that follow.
    const int32 correctionBefore = setup->getLengthCorrection();
    setup->setLengthCorrection(-2);

    // Declared outside the block that holds the tree, so the tempo is still there while the tree
    // is torn down.
    MidiPlaybackJumpTempo tempo;
    {
        PartTree tree;
        tree.root->tempo = &tempo;
        auto* context = new MEditContext(tree.root);
        MProject::instance()->setCurrentContext(context);
        context->releaseRef();

        MMidiTrackEvent* event = MMidiTrackEvent::create(tree.root);
        ASSERT_TRUE(event);
        // The test's own reference, given back by releaseRef at the end; it keeps the event, and
        // the track reached through it, usable until then.
        event->retain();
        ASSERT_TRUE(insert(tree.top, event));
        MMidiTrack* track = event->getMidiTrack();
        track->setMidiChannel(2);
        auto* synth = new MidiChannelTest::Capture;
        track->setOutput(synth->input);

        auto* part = new MMidiPartEvent(u"Part", TTimeDomain(static_cast<Veltraxon::ITempoTrack*>(&tempo), static_cast<Veltraxon::ISignatureTrack*>(nullptr)));
        part->setLength(7680.0);
        // Shift and transposition meet the notes below: pitch 60 is to sound as 72, and velocity
        // 120 + 20 exceeds the MIDI limit of 127, so the second note also covers the clamp.
        part->setTransposeValue(12);
        part->setVelocityValue(20);
        // Picked around the tempo jump at tick 1920. The third note runs from 1800 to 2280, thus
        // from 1.875 s to 2.5 s across the jump; the fourth lies wholly after it; the last is only
        // one tick long, shorter than the length correction of two.
        const std::vector<MidiPlaybackNote> notes = {
            {0, 480, 60, 100}, {960, 240, 120, 120}, {1800, 480, 64, 10}, {2400, 720, 67, 50}, {3600, 1, 70, 90}};
        for (const MidiPlaybackNote& each : notes)
        {
            auto* note = new MMidiNote(uint8(each.pitch), uint8(each.velocity));
            note->setStart(each.tick);
            note->setLength(each.length);
            insert(part->getChildNode(), note);
        }
        ASSERT_TRUE(insert(event->getChildNode(), part));

        track->setRoot(tree.root);
        track->activate();
        // take() also empties the capture, so the count after the collect covers the notes alone.
        EXPECT_EQ(synth->take(), MidiChannelTest::activationMix(2)) << "the activation sends pan and volume";
        EXPECT_GE(player->countClients(), 1);
        // Eight seconds hold all the notes: the last one, at tick 3600, starts at 2 + 1680 / 720 =
        // 4.333 s.
        player->collect(0.0, 8.0, player->getPosition(), MPlayRange::kNormal);
        ASSERT_EQ(synth->count(), notes.size());

        QuivraTesting::TempFolder folder;
        const std::string dump = (folder.get() / "playback.txt").string();
        {
            // The inner block closes the stream before the script runs, so the whole dump is on
            // disk when it is read.
            std::ofstream out(dump);
            // Repeats the tempo class above by hand; a change to its jump or its tempos has to be
            // made here too.
            out << "map 0 120\nmap 1920 90\n";
            // Carries the channel 2, transposition 12, velocity shift 20 and length correction -2
            // set above. They are literals, so the two places must be changed together.
            out << "setup 480 2 12 20 -2 0\n";
            for (const MidiPlaybackNote& each : notes)
                out << "note " << each.tick << " " << each.length << " " << each.pitch << " " << each.velocity
                    << "\n";
            std::lock_guard<std::mutex> guard(synth->lock);
            for (PMidiEvent* each : synth->events)
            {
                uint8 bytes[3] = {};
                const int32 size = each->getBytes(bytes, 3);
                // Room for three bytes as six hex digits and the ending zero. Each snprintf writes
                // two digits and a zero, which the next one overwrites, so a message of two bytes
                // gives a string of four digits.
                char hex[8] = {};
                for (int32 i = 0; i < size && i < 3; ++i)
                    std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
                // Back from clock time into transport time.
                const double stamp = transport->clockToRunningTime(each->getTime());
                char line[96];
                std::snprintf(line, sizeof(line), "got %.9f %.9f %s\n", stamp, each->getLength(), hex);
                out << line;
            }
        }
        std::string report;
        EXPECT_TRUE(midiPlaybackMido(dump, folder.get().string(), report)) << report;

        // The track is stopped and cut off from its output before the synth's reference is given
        // up, and the root lets go of the tempo last, when nothing plays by it any more.
        track->deactivate();
        track->setOutput(nullptr);
        synth->release();
        event->releaseRef();
        MProject::instance()->setCurrentContext(nullptr);
        tree.root->tempo = nullptr;
    }
    setup->setLengthCorrection(correctionBefore);
    transport->releaseRef();
    TGTransport::setIdleLock(nullptr);
}

// The MIDI export renders through the player the start-up makes: offline,
// the part's notes reach the export (not the track's output port) at the
// seconds of their ticks, the range's end bounds them, and the player and
// the transport are where they were afterwards.
TEST(MidiPlayerPlayback, TheExportRendersAPartOfflineThroughThePlayer)
{
    FHostClasses::runRegistrars();
    FLock idle;
    TGTransport::setIdleLock(&idle);
    auto* transport = new TGTransport;
    TEternalToProjectTransformer::instance().rebase(true);
    MMidiPlayer::startUp();
    MMidiPlayer* player = MMidiPlayer::instance();
    ASSERT_TRUE(player);
    ASSERT_NE(MMidiExportHandler::getRenderEngine(), nullptr) << "the player is the export's engine";

    MidiPlaybackJumpTempo tempo;
    {
        PartTree tree;
        tree.root->tempo = &tempo;
        auto* context = new MEditContext(tree.root);
        MProject::instance()->setCurrentContext(context);
        context->releaseRef();

        MMidiTrackEvent* event = MMidiTrackEvent::create(tree.root);
        ASSERT_TRUE(event);
        event->retain();
        ASSERT_TRUE(insert(tree.top, event));
        MMidiTrack* track = event->getMidiTrack();
        auto* synth = new MidiChannelTest::Capture;
        track->setOutput(synth->input);
        auto* part =
            new MMidiPartEvent(u"Part", TTimeDomain(static_cast<Veltraxon::ITempoTrack*>(&tempo),
                                                    static_cast<Veltraxon::ISignatureTrack*>(nullptr)));
        part->setLength(7680.0);
        // Two semitones make the written 60 and 64 leave as 62 and 66, so the pitches checked
        // below also show that the part's settings apply in an export.
        part->setTransposeValue(2);
        // 960 ticks a second up to 2 s; the last note lies beyond the range.
        const std::vector<MidiPlaybackNote> notes = {
            {0, 480, 60, 100}, {960, 240, 64, 90}, {1800, 480, 67, 80}};
        for (const MidiPlaybackNote& each : notes)
        {
            auto* note = new MMidiNote(uint8(each.pitch), uint8(each.velocity));
            note->setStart(each.tick);
            note->setLength(each.length);
            insert(part->getChildNode(), note);
        }
        ASSERT_TRUE(insert(event->getChildNode(), part));
        track->setRoot(tree.root);
        track->activate();
        EXPECT_EQ(synth->take(), MidiChannelTest::activationMix()) << "the activation sends pan and volume";
        // Puts the player at a place other than zero. A render that simply left it at the start
        // would otherwise pass the check that the position is restored.
        player->placeOffline(0.25);
        const double positionBefore = player->getPosition().collected.seconds();

        MMidiExportHandler handler(true, true, false, false);
        // The handler lives on the stack, so it is registered just for the render and taken out
        // again right after it.
        setActiveOfflineRenderer(&handler);
        PEventQueue output;
        EXPECT_TRUE(handler.renderForExport(output, TTimeDomain::secondsDomain, 1, 1.5, true, false));
        setActiveOfflineRenderer(nullptr);

        struct Got
        {
            double seconds;
            int pitch;
        };
        std::vector<Got> got;
        // Walks the linked events of the queue's first entry. An empty list skips the loop, and
        // the size check below then stops the test before got[0] is read.
        for (auto* link = static_cast<CmIDLink*>(output.at(0)); link; link = link->getNext())
        {
            auto* each = static_cast<PMidiEvent*>(link);
            // Status 0x90 is a note-on on the first channel. One with velocity 0 counts as a
            // note-off in MIDI, so it is left out.
            if (each->getStatus() == 0x90 && each->getData2() > 0)
                got.push_back({each->getTime(), each->getData1()});
        }
        // An ASSERT because the lines after it index the vector; tick 960 is 1.0 s and inside,
        // tick 1800 is 1.875 s and outside.
        ASSERT_EQ(got.size(), 2u) << "the note at 1.875 s lies beyond the range's 1.5 s";
        EXPECT_NEAR(got[0].seconds, 0.0, 1e-6);
        EXPECT_EQ(got[0].pitch, 62);
        EXPECT_NEAR(got[1].seconds, 1.0, 1e-6);
        EXPECT_EQ(got[1].pitch, 66);
        EXPECT_EQ(synth->count(), 0u) << "the export took what the track played";
        EXPECT_FALSE(player->isOffline());
        EXPECT_NEAR(player->getPosition().collected.seconds(), positionBefore, 1e-9);
        EXPECT_FALSE(transport->isOffline());

        track->deactivate();
        track->setOutput(nullptr);
        synth->release();
        event->releaseRef();
        MProject::instance()->setCurrentContext(nullptr);
        tree.root->tempo = nullptr;
    }
    transport->releaseRef();
    TGTransport::setIdleLock(nullptr);
}

} // namespace

// A locate while the transport stands collects the notes ahead of it; they
// must wait for the start and leave stamped by the clock that start set,
// not by the mapping of the start before (which made a replay after Return
// to Zero send its first notes at once, on and off together).
TEST(MidiPlayerPlayback, NotesALocateCollectedLeaveAtTheStartStampedByItsClock)
{
    FHostClasses::runRegistrars();
    FLock idle;
    TGTransport::setIdleLock(&idle);
    auto* transport = new TGTransport;
    ASSERT_FALSE(transport->isOffline());
    TEternalToProjectTransformer::instance().rebase(true);
    MMidiPlayer::startUp();
    MMidiPlayer* player = MMidiPlayer::instance();
    ASSERT_TRUE(player);
    // Ties a clock time to project position 0, as a start does. The lambda must return void, since
    // ASSERT_TRUE leaves it by a plain return, and the acquired reference is released here.
    const auto startAt = [&](double clock)
    {
        Veltraxon::IRefClock* reference = transport->acquireRefClock();
        ASSERT_TRUE(reference);
        reference->setReference(clock, 0.0);
        reference->release();
    };

    MidiPlaybackJumpTempo tempo;
    PartTree tree;
    tree.root->tempo = &tempo;
    auto* context = new MEditContext(tree.root);
    MProject::instance()->setCurrentContext(context);
    context->releaseRef();
    MMidiTrackEvent* event = MMidiTrackEvent::create(tree.root);
    ASSERT_TRUE(event);
    event->retain();
    ASSERT_TRUE(insert(tree.top, event));
    MMidiTrack* track = event->getMidiTrack();
    auto* synth = new MidiChannelTest::Capture;
    track->setOutput(synth->input);
    auto* part = new MMidiPartEvent(u"Part", TTimeDomain(static_cast<Veltraxon::ITempoTrack*>(&tempo),
                                                         static_cast<Veltraxon::ISignatureTrack*>(nullptr)));
    part->setLength(7680.0);
    // At 0 and 0.1 s, each 0.05 s long: inside what a locate collects ahead.
    for (int32 tick : {0, 96})
    {
        auto* note = new MMidiNote(uint8(60 + tick / 96), 100);
        note->setStart(tick);
        note->setLength(48);
        insert(part->getChildNode(), note);
    }
    ASSERT_TRUE(insert(event->getChildNode(), part));
    track->setRoot(tree.root);
    track->activate();
    EXPECT_EQ(synth->take(), MidiChannelTest::activationMix()) << "the activation sends pan and volume";

    // Sets the mapping that must not be used. Notes stamped at the locate would carry 50.0 and
    // 50.1 instead of the 200.0 and 200.1 expected after the second start.
    startAt(50.0); // the play before
    player->onTransportStop();
    // The order matters: stop, locate, new clock reference, start. The count in between shows that
    // the locate alone lets nothing out.
    ASSERT_TRUE(player->onLocate(TTime(TTimeDomain::secondsDomain, 0.0)));
    EXPECT_EQ(synth->count(), 0u) << "a standing transport sent what the locate collected";

    startAt(200.0);
    ASSERT_TRUE(player->onTransportStart());
    // A note leaves as one event that carries its length.
    ASSERT_EQ(synth->count(), 2u);
    {
        std::lock_guard<std::mutex> guard(synth->lock);
        const double expected[] = {200.0, 200.1};
        for (size_t i = 0; i < 2; ++i)
        {
            const PMidiEvent* got = synth->events[i];
            EXPECT_TRUE(got->isNoteOn()) << "event " << i;
            EXPECT_EQ(got->getData1(), 60 + i) << "event " << i;
            EXPECT_NEAR(got->getTime(), expected[i], 1e-6) << "event " << i;
            // The tolerance is about five ticks, because this test leaves the setup's length
            // correction as it finds it.
            EXPECT_NEAR(got->getLength(), 0.05, 0.005) << "event " << i;
        }
    }

    player->onTransportStop();
    track->deactivate();
    track->setOutput(nullptr);
    synth->release();
    event->releaseRef();
    MProject::instance()->setCurrentContext(nullptr);
    tree.root->tempo = nullptr;
    transport->releaseRef();
    TGTransport::setIdleLock(nullptr);
}

// The audio export steps the player with its blocks, offline and as fast as
// the graph computes. Each step comes back only once the notes due before
// its end are at the output (an instrument's input), never later on the
// sender's thread; between the steps the transport's advance wakes the
// player, which must not collect by itself then. Every note arrives once.
TEST(MidiPlayerPlayback, AnOfflineRenderStepsThePlayerAndEachStepDeliversItsNotes)
{
    FHostClasses::runRegistrars();
    FLock idle;
    TGTransport::setIdleLock(&idle);
    auto* transport = new TGTransport;
    transport->setTransportState(TGTransport::kOffline);
    TEternalToProjectTransformer::instance().rebase(true);
    MMidiPlayer::startUp();
    MMidiPlayer* player = MMidiPlayer::instance();
    ASSERT_TRUE(player);

    MidiPlaybackJumpTempo tempo;
    PartTree tree;
    tree.root->tempo = &tempo;
    auto* context = new MEditContext(tree.root);
    MProject::instance()->setCurrentContext(context);
    context->releaseRef();
    MMidiTrackEvent* event = MMidiTrackEvent::create(tree.root);
    ASSERT_TRUE(event);
    event->retain();
    ASSERT_TRUE(insert(tree.top, event));
    MMidiTrack* track = event->getMidiTrack();
    auto* synth = new MidiChannelTest::Capture;
    track->setOutput(synth->input);
    auto* part = new MMidiPartEvent(u"Part", TTimeDomain(static_cast<Veltraxon::ITempoTrack*>(&tempo),
                                                         static_cast<Veltraxon::ISignatureTrack*>(nullptr)));
    part->setLength(7680.0);
    // Past the locate's look-ahead, one after the tempo's jump (2.667 s).
    const std::vector<int32> ticks = {0, 480, 960, 1440, 1800, 2400};
    for (size_t i = 0; i < ticks.size(); ++i)
    {
        auto* note = new MMidiNote(uint8(60 + i), 100);
        note->setStart(ticks[i]);
        note->setLength(96);
        insert(part->getChildNode(), note);
    }
    ASSERT_TRUE(insert(event->getChildNode(), part));
    track->setRoot(tree.root);
    track->activate();
    EXPECT_EQ(synth->take(), MidiChannelTest::activationMix()) << "the activation sends pan and volume";

    // As the export has it: located, started, then stepped.
    transport->locate(TTime(TTimeDomain::secondsDomain, 0.0));
    transport->start();
    transport->waitForCommands();
    // Following begins only once the located and started transport has worked off its commands;
    // from here until endFollowing the player reports itself as offline.
    player->beginFollowing();
    EXPECT_TRUE(player->isOffline());
    // Counts what the synth has, while dueBefore counts what the tempo map says it should have.
    // Both take off the same 1e-9, so a note exactly on a block's end belongs to the next block in
    // both counts.
    const auto arrivedBefore = [&](double seconds)
    {
        std::lock_guard<std::mutex> guard(synth->lock);
        size_t count = 0;
        for (const PMidiEvent* each : synth->events)
            count += each->isNoteOn() && each->getTime() < seconds - 1e-9;
        return count;
    };
    const auto dueBefore = [&](double seconds)
    {
        size_t count = 0;
        for (const int32 tick : ticks)
            count += tempo.ppqToSeconds(tick) < seconds - 1e-9;
        return count;
    };
    // One block of 512 samples at 44100 Hz, about 11.6 ms. The loop makes 259 steps and ends at
    // about 3.007 s, past the last note at 2.667 s.
    constexpr double kStep = 512.0 / 44100.0;
    // Read before the first step because the locate has already collected some way ahead; the
    // position need not be 0 here.
    double collected = player->getPosition().collected.seconds();
    for (double at = 0.0; at < 3.0; at += kStep)
    {
        // Advance first, then follow. The check between them pins the position to the last step's
        // value, so only followTo may move it.
        transport->advanceOffline(at);
        ASSERT_NEAR(player->getPosition().collected.seconds(), collected, 1e-9)
            << "a wake-up collected at " << at << " s";
        player->followTo(at + kStep);
        collected = player->getPosition().collected.seconds();
        // Compared after each block, not just at the end. Tick 480 is due at 0.5 s: the 43rd block
        // ends at 0.4992 s and expects one note, the 44th ends at 0.5108 s and expects two.
        ASSERT_EQ(arrivedBefore(at + kStep), dueBefore(at + kStep)) << "the block at " << at << " s";
    }
    player->endFollowing();
    EXPECT_FALSE(player->isOffline());
    transport->stop();
    transport->waitForCommands();
    EXPECT_EQ(synth->count(), ticks.size());
    {
        std::lock_guard<std::mutex> guard(synth->lock);
        // The bound on both sizes is needed because the count check above does not end the test.
        // Comparing by index demands arrival in the order of the ticks, at the project's own
        // seconds.
        for (size_t i = 0; i < synth->events.size() && i < ticks.size(); ++i)
            EXPECT_NEAR(synth->events[i]->getTime(), tempo.ppqToSeconds(ticks[i]), 1e-6) << "note " << i;
    }

    track->deactivate();
    track->setOutput(nullptr);
    synth->release();
    event->releaseRef();
    MProject::instance()->setCurrentContext(nullptr);
    tree.root->tempo = nullptr;
    transport->releaseRef();
    TGTransport::setIdleLock(nullptr);
}

// Two tracks play a note each into their own synth. The first one's solo
// switch (its channel's "solo", as the row's S sets it) leaves only its note
// to come out; switching it off lets both play again. The other track's
// switch stays off all along: the solo is the first track's.
TEST(MidiPlayerPlayback, OnlyTheSoloedTracksNotesComeOutUntilItsSoloIsOff)
{
    FHostClasses::runRegistrars();
    FLock idle;
    TGTransport::setIdleLock(&idle);
    auto* transport = new TGTransport;
    transport->setTransportState(TGTransport::kOffline);
    TEternalToProjectTransformer::instance().rebase(true);
    MMidiPlayer::startUp();
    MMidiPlayer* player = MMidiPlayer::instance();
    ASSERT_TRUE(player);

    MidiPlaybackJumpTempo tempo;
    PartTree tree;
    tree.root->tempo = &tempo;
    auto* context = new MEditContext(tree.root);
    MProject::instance()->setCurrentContext(context);
    context->releaseRef();
    struct Played
    {
        MMidiTrackEvent* event = nullptr;
        MMidiTrack* track = nullptr;
        MidiChannelTest::Capture* synth = nullptr;
    };
    Played played[2];
    // On every way out, a failed assertion's return too: a track left active
    // stays with the solo manager, which tells it of later tests' solos after
    // its root went.
    const QuivraTesting::ScopeExit cleanUp(
        [&]
        {
            for (Played& each : played)
            {
                if (each.track)
                {
                    each.track->deactivate();
                    each.track->setOutput(nullptr);
                }
                if (each.synth) each.synth->release();
                if (each.event) each.event->releaseRef();
            }
            MProject::instance()->setCurrentContext(nullptr);
            tree.root->tempo = nullptr;
            transport->releaseRef();
            TGTransport::setIdleLock(nullptr);
        });
    for (int32 i = 0; i < 2; ++i)
    {
        Played& each = played[i];
        each.event = MMidiTrackEvent::create(tree.root);
        ASSERT_TRUE(each.event);
        each.event->retain();
        ASSERT_TRUE(insert(tree.top, each.event));
        each.track = each.event->getMidiTrack();
        each.synth = new MidiChannelTest::Capture;
        each.track->setOutput(each.synth->input);
        auto* part = new MMidiPartEvent(u"Part", TTimeDomain(static_cast<Veltraxon::ITempoTrack*>(&tempo),
                                                             static_cast<Veltraxon::ISignatureTrack*>(nullptr)));
        part->setLength(1920.0);
        // Pitches 60 and 61 tell the two tracks apart; tick 480 is 0.5 s, well inside the four
        // seconds collected below.
        auto* note = new MMidiNote(uint8(60 + i), 100);
        note->setStart(480);
        note->setLength(240);
        insert(part->getChildNode(), note);
        ASSERT_TRUE(insert(each.event->getChildNode(), part));
        each.track->setRoot(tree.root);
        each.track->activate();
    }
    // Returns the pitches that sounded and empties the capture, giving back its references, so the
    // next collect is judged by its own notes only. Other events, such as the activation's pan and
    // volume, are dropped with them.
    const auto noteOns = [](MidiChannelTest::Capture& synth)
    {
        synth.count();
        std::lock_guard<std::mutex> guard(synth.lock);
        std::vector<int32> pitches;
        for (PMidiEvent* each : synth.events)
            if (each->isNoteOn()) pitches.push_back(each->getData1());
        for (PMidiEvent* each : synth.events)
            each->releaseRef();
        synth.events.clear();
        return pitches;
    };
    const auto solo = [](Played& each)
    {
        auto* channel = static_cast<PMidiChannel*>(each.track->getMidiChannelObject());
        return channel->findValue("solo");
    };
    // Both lookups are checked once here, since the lines below use the result without a test.
    ASSERT_TRUE(solo(played[0]));
    ASSERT_TRUE(solo(played[1]));

    solo(played[0])->setValue(1);
    EXPECT_TRUE(played[0].track->isSoloed());
    EXPECT_EQ(solo(played[0])->getValue(), 1);
    EXPECT_EQ(solo(played[1])->getValue(), 0);
    // Track two is silent though its own solo value is still 0: the mute follows from the other
    // track's solo.
    EXPECT_TRUE(played[1].track->isTrackMuted());
    player->collect(0.0, 4.0, player->getPosition(), MPlayRange::kNormal);
    EXPECT_EQ(noteOns(*played[0].synth), std::vector<int32>{60});
    EXPECT_EQ(noteOns(*played[1].synth), std::vector<int32>{});

    solo(played[0])->setValue(0);
    EXPECT_FALSE(played[0].track->isSoloed());
    EXPECT_FALSE(played[1].track->isTrackMuted());
    EXPECT_FALSE(PSoloManager::instance().isSoloActive());
    player->collect(0.0, 4.0, player->getPosition(), MPlayRange::kNormal);
    EXPECT_EQ(noteOns(*played[0].synth), std::vector<int32>{60});
    EXPECT_EQ(noteOns(*played[1].synth), std::vector<int32>{61});

    // A soloed track that goes, still active, leaves the manager: soloing the
    // other one then solos only that one.
    PSoloManager& manager = PSoloManager::instance();
    solo(played[0])->setValue(1);
    ASSERT_TRUE(played[1].track->isTrackMuted());
    // The track and its channel, which solo together.
    const int32 soloedByOne = manager.getSoloCount();
    // Serves only as the key for isRegistered after the track has gone; nothing is called through
    // it.
    PSoloHandler* gone = played[0].track;
    played[0].track->setOutput(nullptr);
    MAccessor* accessor = tree.top->createAccessor(MAccessor::kWrite);
    ASSERT_TRUE(accessor->remove(played[0].event));
    accessor->release();
    // Cleared so that the clean-up does not touch a track that may no longer exist. The exchange
    // below does the same for the event, whose last reference held by the test is dropped there
    // and must not be dropped twice.
    played[0].track = nullptr;
    std::exchange(played[0].event, nullptr)->releaseRef();
    EXPECT_FALSE(manager.isRegistered(gone));
    EXPECT_FALSE(manager.isSoloActive());
    EXPECT_FALSE(played[1].track->isTrackMuted());
    solo(played[1])->setValue(1);
    EXPECT_TRUE(played[1].track->isSoloed());
    EXPECT_EQ(manager.getSoloCount(), soloedByOne) << "the track that went counts no more";
    solo(played[1])->setValue(0);
    EXPECT_FALSE(manager.isSoloActive());
}
