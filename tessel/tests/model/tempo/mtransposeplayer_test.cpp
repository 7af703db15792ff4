/*
 * Checks how the player turns the events of a transpose track, the project's root key, a part key
 * and an offset into records of a value and the position where it starts. PlayerProject makes its
 * own track the player's track and adds a MIDI track that counts invalidations; its ask() passes a
 * range to the player and returns the records as pairs that can be compared. The player is one
 * global object that outlives each project, so the fixture detaches its track at the end. Tests
 * that count notices run the idle call first.
 */
#include "model/tempo/mtransposeplayer.h"

#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "base/settings/fdefaultpool.h"
#include "gui/controller/ucontroller.h"
#include "model/tempo/mtransposetrackevent.h"
#include "support/modeltesting.h"
#include "support/tempotesting.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ModelTesting;

namespace
{

using Records = std::vector<std::pair<int16, double>>;

Records recordsOf(const CmTArray<TransposePoint>& points)
{
    Records result;
    for (int32 i = 0; i < points.count(); ++i)
        result.emplace_back(points.at(i)->value, points.at(i)->position);
    return result;
}

// Counts change notices.
class Listener : public CmObject
{
public:
    // Codes are kept in order of arrival, so one comparison checks both how many notices came and
    // what they carried.
    void update(CmObject* /*sender*/, int32 code) override { codes.push_back(code); }
    std::vector<int32> codes;
};

// A MIDI track that counts how often it drops its prepared playback.
class MidiTrack : public TestTrack
{
public:
    bool isKindOf(const char8* kind) const override
    {
        return std::string(kind) == "midi" || TestTrack::isKindOf(kind);
    }
    // Only counts the call and does not pass it on to the base class.
    bool flushDirtyRange() override
    {
        ++invalidations;
        return false;
    }
    int invalidations = 0;
};

// A project whose transpose track is the player's track, events in ticks.
struct PlayerProject : TempoProject
{
    explicit PlayerProject(std::vector<std::pair<double, int16>> events = {}, bool bounding = false)
    {
        // The setting lives in a shared pool, so it is written for false as well; otherwise a
        // project with bounding on would change the results of the next one.
        FDefaultPool::instance()->setInt(MTransposeTrackEvent::kSettingsGroup,
                                         MTransposeTrackEvent::kUseBoundingKey, bounding ? 1 : 0);
        track = new MTransposeTrackEvent(root, u"Transpose Track");
        track->setDomain(TTimeDomain(root->getTempoTrack(), root->getSignatureTrack()));
        Tree::insert(root->getChildNode(), track);
        track->refreshContent();
        midi = new MidiTrack;
        Tree::insert(root->getChildNode(), midi);
        MAccessor* accessor = track->getChildNode()->createAccessor(MAccessor::kWrite);
        for (const auto& [position, value] : events)
        {
            auto* event = new MTransposeEvent(value);
            event->setStart(position);
            accessor->insert(event);
        }
        accessor->releaseRef();
        // Notices caused by the setup are worked off first and the counter is cleared after that,
        // so a test counts only its own changes. The other order would let setup notices into the
        // count.
        UController::instance().idle();
        midi->invalidations = 0;
    }
    // Makes the player let go of the track while the project still exists, as this body runs
    // before the base destructor.
    ~PlayerProject() { track->invalidateContexts(); }

    MTransposePlayer* player() const { return MTransposePlayer::global(); }
    TTimeDomain ticks() const { return track->getChildNode()->getDomain(); }
    // By default there is no offset, and the part key -1 stands for no key. The answer of
    // getTranspositions is dropped, so a test that needs it calls the player directly.
    Records ask(double start, double end, int16 offset = 0, int16 partKey = -1) const
    {
        CmTArray<TransposePoint> out;
        player()->getTranspositions(ticks(), start, end, offset, partKey, out);
        return recordsOf(out);
    }

    MTransposeTrackEvent* track;
    MidiTrack* midi;
};

} // namespace

TEST(TransposePlayer, RootKeyShiftsTakeTheSmallerInterval)
{
    PlayerProject project;
    struct Case
    {
        int16 project;
        int16 part;
        int16 shift;
    };
    // The shift is project key minus part key, folded by octaves into -6..7: 0 - 9 = -9 becomes 3,
    // 4 - 11 = -7 becomes 5, while 11 - 4 = 7 stays. A part key of -1 gives no shift.
    const std::vector<Case> cases = {{0, 2, -2},  {0, 9, 3}, {0, 6, -6}, {0, 5, -5}, {6, 0, 6},
                                     {11, 0, -1}, {0, 0, 0}, {0, -1, 0}, {4, 11, 5}, {11, 4, 7}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(project.player()->setRootKey(c.project));
        EXPECT_EQ(project.player()->getRootKeyShift(c.part), c.shift) << c.project << " / " << c.part;
    }
    // Values at the edges of the fold and of int16: 8 - 12 = -4, -7 + 12 = 5, and 32767 = 2730 *
    // 12 + 7 gives 7.
    const std::vector<std::pair<int16, int16>> folds = {{7, 7},  {8, -4}, {-6, -6},    {-7, 5},
                                                        {19, 7}, {0, 0},  {-32768, 4}, {32767, 7}};
    for (const auto& [value, folded] : folds)
        EXPECT_EQ(foldTransposition(value), folded) << value;
}

TEST(TransposePlayer, RecordsStartAtTheRangeAndFollowTheEventsInside)
{
    PlayerProject project({{0.0, 5}, {8.0, -2}});
    struct Case
    {
        double start;
        double end;
        Records expected;
    };
    // The first record sits at the range start with the value in force there, or 0 before the
    // first event. An event exactly at the start gives one record, not two, and the end is
    // exclusive: 2..8 leaves out the event at 8.
    const std::vector<Case> cases = {
        {4.0, 12.0, {{5, 4.0}, {-2, 8.0}}},
        {8.0, 12.0, {{-2, 8.0}}},
        {9.0, 12.0, {{-2, 9.0}}},
        // Inside the range comes first: an event just after the start is a change.
        {7.9995, 12.0, {{5, 7.9995}, {-2, 8.0}}},
        {8.0005, 12.0, {{-2, 8.0005}}},
        {2.0, 8.0, {{5, 2.0}}},
        {-4.0, 2.0, {{0, -4.0}, {5, 0.0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(project.ask(c.start, c.end), c.expected) << c.start << ".." << c.end;
}

TEST(TransposePlayer, BoundingFoldsTheSumButNotTheOffset)
{
    struct Case
    {
        bool bounding;
        bool muted;
        int16 expected;
    };
    // Project key F (5) against part key C: shift 5; the track holds 6.
    for (const Case& c :
         std::vector<Case>{{true, false, 1}, {false, false, 13}, {true, true, 7}, {false, true, 7}})
    {
        // Root key and track add up to 5 + 6 = 11. Bounding folds that to -1, and the offset 2
        // makes 1; without bounding it is 11 + 2 = 13. Muting drops only the track's 6, leaving 5
        // + 2 = 7 either way.
        PlayerProject project({{0.0, 6}}, c.bounding);
        project.player()->setRootKey(5);
        project.track->setMuted(c.muted);
        EXPECT_EQ(project.ask(10.0, 20.0, 2, 0), (Records{{c.expected, 10.0}})) << c.bounding << c.muted;
    }
}

TEST(TransposePlayer, NothingToTransposeAnswersFalse)
{
    {
        PlayerProject project;
        // The project stays, but the player no longer has a track, so only root key, part key and
        // offset could still transpose.
        project.track->invalidateContexts();
        ASSERT_EQ(project.player()->getTransposeTrack(), nullptr);
        CmTArray<TransposePoint> out;
        EXPECT_FALSE(project.player()->getTranspositions(project.ticks(), 0.0, 10.0, 0, -1, out));
        EXPECT_EQ(out.count(), 0);
        // An offset alone is enough for a true answer, with a single record at the range start.
        EXPECT_TRUE(project.player()->getTranspositions(project.ticks(), 4.0, 10.0, 3, -1, out));
        EXPECT_EQ(recordsOf(out), (Records{{3, 4.0}}));
    }
    // Without any root the key cannot be set and nothing is invalidated.
    MTransposePlayer* player = MTransposePlayer::global();
    // The block above has ended and its project is gone, which leaves the global player without a
    // root.
    ASSERT_EQ(player->getProjectRoot(), nullptr);
    EXPECT_FALSE(player->setRootKey(3));
    EXPECT_EQ(player->getRootKey(), -1);
    // Has nothing to work on here and must simply return.
    player->invalidateTransposedTracks();
}

TEST(TransposePlayer, RootKeyLivesInTheRootAndChangesInvalidate)
{
    PlayerProject project;
    Listener listener;
    project.player()->addDependent(&listener);
    ASSERT_TRUE(project.player()->setRootKey(7));
    // Notice and invalidation are counted after the idle call; one key change gives exactly one of
    // each.
    UController::instance().idle();
    EXPECT_EQ(listener.codes, (std::vector<int32>{1}));
    EXPECT_EQ(project.midi->invalidations, 1);
    int64 stored = 0;
    EXPECT_TRUE(project.root->getInt(MTransposePlayer::kRootKeyId, stored));
    EXPECT_EQ(stored, 7);
    // The flag decides whether the root key counts. The track has no events, so without the key
    // there is nothing to transpose.
    EXPECT_TRUE(project.player()->hasTransposition(true));
    EXPECT_FALSE(project.player()->hasTransposition(false));

    ASSERT_TRUE(project.player()->setRootKey(-1));
    // Setting -1 removes the stored entry instead of storing -1, so the lookup itself fails.
    EXPECT_FALSE(project.root->getInt(MTransposePlayer::kRootKeyId, stored));
    EXPECT_EQ(project.player()->getRootKey(), -1);
    EXPECT_EQ(project.player()->getRootKeyShift(2), 0);
    EXPECT_FALSE(project.player()->hasTransposition(true));
    // The listener is a local object and the player outlives it, so it has to be removed before
    // the test returns.
    project.player()->removeDependent(&listener);
}

TEST(TransposePlayer, OnlyTheHeldTrackIsLetGo)
{
    PlayerProject first({{0.0, 3}});
    auto* second = new MTransposeTrackEvent(first.root, u"Other");
    // This track was never activated, so neither its invalidation nor its destruction may take
    // away the track that the player holds.
    second->invalidateContexts();
    EXPECT_EQ(first.player()->getTransposeTrack(), first.track);
    second->releaseRef();
    EXPECT_EQ(first.player()->getTransposeTrack(), first.track);
    EXPECT_TRUE(first.player()->hasTransposition(false));

    // A destroyed track never stays behind.
    auto* third = new MTransposeTrackEvent;
    FMessage message("Before Activate");
    // The message alone makes this track the player's, replacing the first one, although it was
    // never inserted into a project.
    EXPECT_TRUE(third->notify(message));
    EXPECT_EQ(first.player()->getTransposeTrack(), third);
    third->releaseRef();
    // The player is left with no track; it does not fall back to the first one.
    EXPECT_EQ(first.player()->getTransposeTrack(), nullptr);
}

TEST(TransposePlayer, PositionsComeBackInTheCallersDomain)
{
    PlayerProject project;
    project.setMap({{0.0, 120.f, 0}, {1920.0, 60.f, 1}, {3840.0, 180.f, 0}});
    MAccessor* accessor = project.track->getChildNode()->createAccessor(MAccessor::kWrite);
    for (const auto& [ticks, value] : std::vector<std::pair<double, int16>>{{0.0, 1}, {2880.0, 4}})
    {
        auto* event = new MTransposeEvent(value);
        event->setStart(ticks);
        accessor->insert(event);
    }
    accessor->releaseRef();
    MTempoTrackEvent* tempo = project.tempo();
    const double at = tempo->ppqToSeconds(2880.0);
    // Makes sure that the second event lies after the range start of 1.0, so two records are due.
    ASSERT_GT(at, 2.0);
    CmTArray<TransposePoint> out;
    ASSERT_TRUE(project.player()->getTranspositions(TTimeDomain::secondsDomain, 1.0, at + 1.0, 0, -1, out));
    const Records got = recordsOf(out);
    ASSERT_EQ(got.size(), 2u);
    // Compared exactly, because the range start has to come back as it was given. The second
    // position is converted from ticks to seconds and gets a tolerance.
    EXPECT_EQ(got[0], (std::pair<int16, double>{1, 1.0}));
    EXPECT_EQ(got[1].first, 4);
    EXPECT_NEAR(got[1].second, at, 1e-9);
}

TEST(TransposePlayer, TheHostClassesReachThePlayer)
{
    // Has to run before the lookup, so that the player's class is registered.
    FHostClasses::runRegistrars();
    Veltraxon::FUnknown* context = FHostClasses::getInstance(ITransposeContext::iid);
    ASSERT_NE(context, nullptr);
    void* object = nullptr;
    ASSERT_EQ(context->queryInterface(ITransposeContext::iid, &object), Veltraxon::kResultOk);
    // Both sides are compared as the same interface, since an interface pointer can differ from
    // the address of the whole object.
    EXPECT_EQ(object, static_cast<ITransposeContext*>(MTransposePlayer::global()));
    ASSERT_EQ(context->queryInterface(Veltraxon::IProjectNotification::iid, &object), Veltraxon::kResultOk);
}
