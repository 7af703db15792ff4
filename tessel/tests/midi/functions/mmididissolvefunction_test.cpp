// Dissolve Part through the MIDI menu: parts on MIDI tracks of a test
// project, split by channel or pitch onto new tracks, with and without the
// display optimisation (a project in 4/4 at 120 BPM).

#include "functiontesting.h"

#include "base/values/uvalue.h"
#include "midi/dialogs/pmidioptiondialogs.h"
#include "midi/tracks/mmiditrackevent.h"

#include <gtest/gtest.h>

#include <vector>

using namespace FunctionTesting;

namespace
{

// A project with real MIDI tracks in its own track list, since dissolving adds tracks there. The
// constructor makes the source track, held[0]. answer() has to be called before a run that shows
// the dialog, and the fields from shown to preselected then tell what the dialog offered.
struct DissolveProject
{
    DissolveProject() : unit(project.root), rootContext(new MContext(project.root))
    {
        unit.firstContext = rootContext;
        unit.timeView = &view;
        view.setEnclosingViewer(&arrangement);
        MMidiEditFunctions::install();
        addTrack();
    }
    ~DissolveProject()
    {
        // The runner that answer() installs captures this object, so it has to be replaced before
        // the object goes away.
        PMidiOptionDialog::setRunner(previous);
        view.setCurrentSelection(nullptr);
        rootContext->releaseRef();
        for (MMidiTrackEvent* track : held)
            track->releaseRef();
    }
    DissolveProject(const DissolveProject&) = delete;
    DissolveProject& operator=(const DissolveProject&) = delete;

    void select(MEvent* event)
    {
        event->setSelected(true);
        unit.selected.push_back(event);
    }
    int32 run(const char8* name, bool checkOnly = false)
    {
        auto* action = new GAction("MIDI", name);
        const int32 answer = MMidiPartEditMethods::getInstance().interpretCommand(&unit, action, checkOnly);
        action->releaseRef();
        return answer;
    }
    // The imported project's tests reach the same kind of history through the root: one menu run
    // that changes something is expected to be one step in it.
    GActionProcessor* history() const { return project.root->getActionHistory(); }
    int32 undoCount() const { return history()->countUndo(); }
    std::vector<MMidiEvent*> eventsOf(MMidiPartEvent* part)
    {
        std::vector<MMidiEvent*> out;
        for (MEvent* event : MidiPartTesting::eventsOf(part->getChildNode()))
            out.push_back(static_cast<MMidiEvent*>(event));
        return out;
    }
    // The extra reference keeps the test's pointer valid even if the track leaves the project, and
    // the destructor gives it back. Inserting here leaves no undo step, so the undo counts in the
    // tests are those of the runs alone.
    MMidiTrackEvent* addTrack()
    {
        MMidiTrackEvent* track = MMidiTrackEvent::create(project.root);
        track->setName(u"Keys");
        track->retain();
        held.push_back(track);
        insert(project.root->getChildNode(), track);
        return track;
    }
    // A musical part on the track: its start in the track's seconds, its
    // length in ticks.
    MMidiPartEvent* addPart(MMidiTrackEvent* track, double start, double lengthTicks)
    {
        auto* part = new MMidiPartEvent(u"Riff", musical());
        part->setStart(start);
        part->setLength(lengthTicks);
        part->setQuantize(nullptr);
        insert(track->getChildNode(), part);
        return part;
    }
    MMidiNote* addNoteOn(MMidiPartEvent* part, double start, int32 pitch, int32 channel = 0)
    {
        MMidiNote* made = note(start, 120.0, pitch, 100);
        made->setChannel(channel);
        insert(part->getChildNode(), made);
        return made;
    }
    // Answers the dialog: OK with the mode and the optimisation, or Cancel.
    void answer(int32 mode, bool optimized, bool ok = true)
    {
        // Installs the answer for the dialogs to come. Nothing is shown yet, and if a run never
        // opens the dialog, shown stays as it was.
        PMidiOptionDialog::setRunner(
            [this, mode, optimized, ok](PMidiOptionDialog& base)
            {
                // The cast is unchecked, so while this runner is set the tests may only open the
                // dissolve dialog.
                auto& dialog = static_cast<PMidiDissolveOptionsDialog&>(base);
                ++shown;
                offeredChannels = dialog.isChannelsEnabled();
                offeredPitches = dialog.isPitchesEnabled();
                // Read before the next line overwrites it, so that it is the dialog's own choice
                // and not the test's.
                preselected = dialog.getChoice()->getValue();
                dialog.getChoice()->setValue(mode);
                dialog.getOptimizedDisplay()->setValue(optimized ? 1 : 0);
                // The dialog is ended by an update with the tag of OK or Cancel, as if that button
                // had been pressed.
                UValue end;
                end.setTag(ok ? PMidiOptionDialog::kOkTag : PMidiOptionDialog::kCancelTag);
                dialog.update(&end);
            });
    }
    // Keeps the order of the project's track list. The tests rely on the source at index 0 and the
    // new tracks after it.
    std::vector<MMidiTrackEvent*> tracks()
    {
        std::vector<MMidiTrackEvent*> out;
        for (MEvent* event : MidiPartTesting::eventsOf(project.root->getChildNode()))
            if (event->isA("MMidiTrackEvent")) out.push_back(static_cast<MMidiTrackEvent*>(event));
        return out;
    }
    // Casts each child without a type check, which holds as long as a test puts only parts on its
    // tracks.
    std::vector<MMidiPartEvent*> partsOf(MMidiTrackEvent* track)
    {
        std::vector<MMidiPartEvent*> out;
        for (MEvent* event : MidiPartTesting::eventsOf(track->getChildNode()))
            out.push_back(static_cast<MMidiPartEvent*>(event));
        return out;
    }

    // Takes tempo and signature from the project itself, so that a part's ticks and its track's
    // seconds follow the same map.
    TTimeDomain musical() const
    {
        return TTimeDomain(project.root->getTempoTrack(), project.root->getSignatureTrack());
    }

    // Members are set up in this order, not in that of the constructor's list, so the project has
    // to come first: unit and rootContext are built from its root. It is also destroyed last.
    ModelTesting::TempoProject project;
    ModelTesting::TestEditUnit unit;
    MContext* rootContext;
    ModelTesting::TestTimeView view;
    ModelTesting::TestTimeView arrangement;
    std::vector<MMidiTrackEvent*> held;
    // Clears the dialog's runner and keeps the old one in a single step. The destructor puts it
    // back.
    PMidiOptionDialog::Runner previous = PMidiOptionDialog::setRunner(nullptr);
    int32 shown = 0;
    bool offeredChannels = false;
    bool offeredPitches = false;
    // No mode has been seen while this is -1.
    int32 preselected = -1;
};

constexpr int32 kDissolveChannels = PMidiDissolveOptionsDialog::kSeparateChannels;
constexpr int32 kDissolvePitches = PMidiDissolveOptionsDialog::kSeparatePitches;

} // namespace

// All notes are on channel 0 and there are two pitches, so only the split by pitch is enabled, and
// it is also the preselected one. The notes 48, 50, 48 give two new tracks beside the source.
TEST(MMidiDissolveFunction, OneChannelWithTwoPitchesOffersOnlyPitches)
{
    DissolveProject project;
    MMidiTrackEvent* source = project.held[0];
    MMidiPartEvent* part = project.addPart(source, 0.0, 1920.0);
    project.addNoteOn(part, 0.0, 48);
    project.addNoteOn(part, 480.0, 50);
    project.addNoteOn(part, 960.0, 48);
    project.select(part);
    EXPECT_EQ(project.run("Dissolve Part", true), 1);
    project.answer(kDissolvePitches, false);
    EXPECT_EQ(project.run("Dissolve Part"), 1);
    EXPECT_FALSE(project.offeredChannels);
    EXPECT_TRUE(project.offeredPitches);
    EXPECT_EQ(project.preselected, kDissolvePitches);
    const std::vector<MMidiTrackEvent*> tracks = project.tracks();
    // Stops the test here if the count is wrong, since the indices below would otherwise reach
    // past the end.
    ASSERT_EQ(tracks.size(), 3u);
    for (size_t i = 1; i < 3; ++i)
    {
        EXPECT_EQ(std::u16string(tracks[i]->getName()), u"Keys");
        // Separating pitches keeps the source track's channel.
        EXPECT_EQ(tracks[i]->getMidiChannel(), source->getMidiChannel());
        ASSERT_EQ(project.partsOf(tracks[i]).size(), 1u);
    }
    // The new tracks come in rising pitch: 48 with its two notes, then 50 with one, still at tick
    // 480.
    std::vector<MMidiEvent*> low = project.eventsOf(project.partsOf(tracks[1])[0]);
    std::vector<MMidiEvent*> high = project.eventsOf(project.partsOf(tracks[2])[0]);
    ASSERT_EQ(low.size(), 2u);
    EXPECT_EQ(low[0]->getData1(), 48);
    EXPECT_EQ(low[1]->getData1(), 48);
    ASSERT_EQ(high.size(), 1u);
    EXPECT_EQ(high[0]->getData1(), 50);
    EXPECT_DOUBLE_EQ(high[0]->getStart(), 480.0);
    // The source part stays in place but is muted, so that its notes do not sound along with the
    // copies.
    EXPECT_TRUE(part->isMuted());
}

TEST(MMidiDissolveFunction, ChannelsGoToTracksOfTheirChannelWithTheirControllers)
{
    DissolveProject project;
    MMidiPartEvent* part = project.addPart(project.held[0], 0.5, 1920.0);
    // The new parts take over start, length and offset unchanged, so their events can keep the
    // positions they had in the source.
    part->setOffset(240.0);
    project.addNoteOn(part, 240.0, 60, 0);
    project.addNoteOn(part, 480.0, 62, 2);
    // This controller is on channel 2 and has to go with the note of that channel: the first new
    // part gets the notes at 240 and 720, the second the note at 480 and the controller at 500.
    insert(part->getChildNode(), controller(500.0, 2, 7, 90));
    project.addNoteOn(part, 720.0, 64, 0);
    project.select(part);
    project.answer(kDissolveChannels, false);
    EXPECT_EQ(project.run("Dissolve Part"), 1);
    EXPECT_TRUE(project.offeredChannels);
    EXPECT_EQ(project.preselected, kDissolveChannels);
    const std::vector<MMidiTrackEvent*> tracks = project.tracks();
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[1]->getMidiChannel(), 0);
    EXPECT_EQ(tracks[2]->getMidiChannel(), 2);
    MMidiPartEvent* first = project.partsOf(tracks[1])[0];
    MMidiPartEvent* second = project.partsOf(tracks[2])[0];
    for (MMidiPartEvent* made : {first, second})
    {
        EXPECT_DOUBLE_EQ(made->getStart(), 0.5);
        EXPECT_DOUBLE_EQ(made->getLength(), 1920.0);
        EXPECT_DOUBLE_EQ(made->getOffset(), 240.0);
        EXPECT_FALSE(made->isMuted());
    }
    ASSERT_EQ(project.eventsOf(first).size(), 2u);
    std::vector<MMidiEvent*> third = project.eventsOf(second);
    ASSERT_EQ(third.size(), 2u);
    // The status is held without the channel: a control change on channel 2 reads 0xB0 and not
    // 0xB2.
    EXPECT_EQ(third[1]->getStatus(), 0xB0);
    // One undo step takes the tracks away and unmutes the source.
    project.history()->undo();
    EXPECT_EQ(project.tracks().size(), 1u);
    EXPECT_FALSE(part->isMuted());
}

// A bend belongs to no pitch, so it is copied to every new part. The source holds three events,
// and each of the two results holds one note and one bend.
TEST(MMidiDissolveFunction, EveryPitchKeepsTheControllersAndBends)
{
    DissolveProject project;
    MMidiPartEvent* part = project.addPart(project.held[0], 0.0, 1920.0);
    project.addNoteOn(part, 0.0, 48);
    insert(part->getChildNode(), bend(100.0, 0, 0, 80));
    project.addNoteOn(part, 480.0, 50);
    project.select(part);
    project.answer(kDissolvePitches, false);
    EXPECT_EQ(project.run("Dissolve Part"), 1);
    const std::vector<MMidiTrackEvent*> tracks = project.tracks();
    ASSERT_EQ(tracks.size(), 3u);
    for (size_t i = 1; i < 3; ++i)
    {
        std::vector<MMidiEvent*> events = project.eventsOf(project.partsOf(tracks[i])[0]);
        ASSERT_EQ(events.size(), 2u);
        int32 bends = 0;
        for (MMidiEvent* event : events)
            bends += event->getStatus() == 0xE0 ? 1 : 0;
        EXPECT_EQ(bends, 1) << i;
    }
}

// Two parts with channels 0 and 1 each make two new tracks and not four, and each new track holds
// one part from each source.
TEST(MMidiDissolveFunction, PartsOfOneTrackShareTheNewTracksAndMutedSourcesStayMuted)
{
    DissolveProject project;
    MMidiPartEvent* first = project.addPart(project.held[0], 0.0, 1920.0);
    MMidiPartEvent* second = project.addPart(project.held[0], 4.0, 1920.0);
    for (MMidiPartEvent* part : {first, second})
    {
        project.addNoteOn(part, 0.0, 60, 0);
        project.addNoteOn(part, 240.0, 60, 1);
        project.select(part);
    }
    second->setMuted(true);
    project.answer(kDissolveChannels, false);
    EXPECT_EQ(project.run("Dissolve Part"), 1);
    const std::vector<MMidiTrackEvent*> tracks = project.tracks();
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(project.partsOf(tracks[1]).size(), 2u);
    EXPECT_EQ(project.partsOf(tracks[2]).size(), 2u);
    EXPECT_TRUE(first->isMuted());
    EXPECT_TRUE(second->isMuted());
    project.history()->undo();
    // Undo brings back the state before the run: the first part sounds again, while the second was
    // muted beforehand and stays so.
    EXPECT_FALSE(first->isMuted());
    EXPECT_TRUE(second->isMuted());
}

TEST(MMidiDissolveFunction, OptimizedDisplayCutsLongEmptyStretchesOnly)
{
    struct Case
    {
        const char* name;
        double partStart; // seconds of the track
        double partLength; // ticks of the part
        std::vector<double> starts; // ticks into the part
        std::vector<std::pair<double, double>> fragments; // start in seconds, length in ticks
    };
    // Bars of 1920 ticks (2 s); the gap limit is two bars.
    const std::vector<Case> cases = {
        {"bars 1 and 9", 0.0, 9 * 1920.0, {0.0, 15360.0}, {{0.0, 1920.0}, {16.0, 1920.0}}},
        {"bars 1 and 2 of 3", 0.0, 3 * 1920.0, {0.0, 1920.0}, {{0.0, 3 * 1920.0}}},
        // A part that does not start on its first bar line becomes a fragment
        // that does.
        {"off the bar line", 1.0, 3 * 1920.0, {0.0, 1920.0}, {{0.0, 3 * 1920.0 + 960.0}}},
        {"long empty tail", 0.0, 8 * 1920.0, {0.0, 480.0}, {{0.0, 1920.0}}},
    };
    // At 960 ticks to the second, the note at 15360 starts bar 9 at 16 s. The seven empty bars
    // before it exceed the limit and split the part in two, while the single empty bar of the
    // second case is kept. In the third case the part starts at 1 s, half way through a bar, so
    // its fragment goes back to 0 and grows by 960 ticks. The last case drops seven empty bars at
    // the end.
    for (const Case& c : cases)
    {
        DissolveProject project;
        MMidiPartEvent* part = project.addPart(project.held[0], c.partStart, c.partLength);
        // Each channel gets the same notes, so both new parts look alike.
        for (double start : c.starts)
            for (int32 channel : {0, 1})
                project.addNoteOn(part, start, 60, channel);
        project.select(part);
        // Turns the optimisation on. The other tests leave it off and get one new part per source
        // part.
        project.answer(kDissolveChannels, true);
        EXPECT_EQ(project.run("Dissolve Part"), 1) << c.name;
        const std::vector<MMidiTrackEvent*> tracks = project.tracks();
        ASSERT_EQ(tracks.size(), 3u) << c.name;
        for (size_t t = 1; t < 3; ++t)
        {
            std::vector<MMidiPartEvent*> fragments = project.partsOf(tracks[t]);
            ASSERT_EQ(fragments.size(), c.fragments.size()) << c.name;
            size_t notes = 0;
            for (size_t i = 0; i < fragments.size(); ++i)
            {
                // Start and length may have passed through a conversion between seconds and ticks,
                // so a tiny deviation is allowed.
                EXPECT_NEAR(fragments[i]->getStart(), c.fragments[i].first, 1e-6) << c.name << " " << i;
                EXPECT_NEAR(fragments[i]->getLength(), c.fragments[i].second, 1e-6) << c.name << " " << i;
                for (MMidiEvent* event : project.eventsOf(fragments[i]))
                {
                    // The same project time as in the source.
                    const double start = (fragments[i]->getStart() - c.partStart) * 960.0 + event->getStart();
                    // Adds the fragment's shift, in ticks, to the event's own position. For the
                    // second fragment of the first case that is (16 - 0) * 960 + 0 = 15360; in the
                    // case off the bar line, (0 - 1) * 960 + 960 = 0.
                    EXPECT_NE(std::find(c.starts.begin(), c.starts.end(), start), c.starts.end())
                        << c.name << " " << start;
                    ++notes;
                }
            }
            // The search above accepts any listed start, so a lost or doubled note shows up only
            // in this count.
            EXPECT_EQ(notes, c.starts.size()) << c.name;
        }
    }
}

TEST(MMidiDissolveFunction, NothingToDissolveIsASilentSuccessAndCancelChangesNothing)
{
    DissolveProject project;
    MMidiPartEvent* part = project.addPart(project.held[0], 0.0, 1920.0);
    project.addNoteOn(part, 0.0, 60);
    project.addNoteOn(part, 480.0, 60);
    project.select(part);
    // Set although no dialog is expected: if one did open, it would be counted in shown.
    project.answer(kDissolveChannels, false);
    // With one channel and one pitch there is nothing to split. The check alone answers 5, but the
    // real run answers 1 without opening the dialog.
    EXPECT_EQ(project.run("Dissolve Part", true), 5);
    EXPECT_EQ(project.run("Dissolve Part"), 1);
    EXPECT_EQ(project.shown, 0);
    EXPECT_EQ(project.undoCount(), 0);
    // A second channel makes the part divisible, so the next run does open the dialog, and the
    // false in the answer cancels it. The run then gives 5, and no track, mute or undo step is
    // left behind.
    project.addNoteOn(part, 960.0, 60, 4);
    project.answer(kDissolveChannels, false, false);
    EXPECT_EQ(project.run("Dissolve Part"), 5);
    EXPECT_EQ(project.shown, 1);
    EXPECT_EQ(project.tracks().size(), 1u);
    EXPECT_FALSE(part->isMuted());
    EXPECT_EQ(project.undoCount(), 0);
}
