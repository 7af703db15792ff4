// The project mixdown: the range its track walk finds (muted tracks and
// folders left out, a folder's members counted, a marker ending the range at
// its start), an arranger chain's range, the dialog's progress bar, and the
// music-library hand-off's pieces: escaped script literals, the colon path
// and the command thread.

#include "app/export/ptesselaudioexport.h"

#include "tessel/tests/app/project/arrangementtesting.h"

#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/values/ufloatvalue.h"
#include "editors/playorder/mplayorderlist.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "gui/dialogs/ualert.h"
#include "model/access/maccessor.h"
#include "model/root/mproject.h"
#include "transport/transformer/teternaltoprojecttransformer.h"
#include "transport/values/ttimevalue.h"
#include "gui/application/gdocument.h"
#include "model/markers/mmarkerevent.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ArrangementTesting;

namespace
{

// A track that holds tracks, as a folder does.
class TesselExportFolder : public MTrackEvent
{
    CM_DECLARE_CLASS_NO_RECORD(TesselExportFolder, MTrackEvent)

    explicit TesselExportFolder(MDataNode* node) : MTrackEvent(node, nullptr) {}
    TesselExportFolder(const TesselExportFolder& other) = default;
    bool isFolder() const override { return true; }
};

struct RangeCase
{
    const char* what;
    // Tracks as (start, length) events; a negative length marks a muted track.
    std::vector<std::vector<std::pair<double, double>>> tracks;
    std::vector<bool> muted;
    bool inFolder;
    double start;
    double end;
};

// A project as a document holds it: a track list, tempo and signature.
struct TesselExportProject
{
    TesselExportProject() : root(new MRoot(&document)) {}
    ~TesselExportProject() { root->releaseRef(); }
    TesselExportProject(const TesselExportProject&) = delete;
    TesselExportProject& operator=(const TesselExportProject&) = delete;

    GDocument document;
    MRoot* root;
};

MSimpleExportRangeTask walkOf(MRoot* root)
{
    MSimpleExportRangeTask task;
    root->forEachTrack(task, true, false);
    return task;
}

} // namespace

TEST(TesselExportRange, TheWalkCountsUnmutedTracksWithEventsAndAFoldersMembers)
{
    const std::vector<RangeCase> cases = {
        {"one track", {{{2.0, 3.0}, {6.0, 4.0}}}, {false}, false, 2.0, 10.0},
        {"a muted track does not widen it", {{{2.0, 3.0}}, {{0.0, 100.0}}}, {false, true}, false, 2.0, 5.0},
        {"two tracks off the diagonal", {{{4.0, 1.0}}, {{1.0, 1.0}, {7.0, 0.5}}}, {false, false}, false, 1.0, 7.5},
        {"members of a folder count", {{{3.0, 2.0}}, {{8.0, 1.0}}}, {false, false}, true, 3.0, 9.0},
    };
    for (const RangeCase& c : cases)
    {
        TesselExportProject project;
        MRoot* root = project.root;
        MDataNode* into = root->getChildNode();
        if (c.inFolder)
        {
            auto* node = new MListNode(u"Folder");
            auto* folder = new TesselExportFolder(node);
            node->releaseRef();
            ASSERT_TRUE(root->getChildNode()->insertEvent(folder));
            into = node;
        }
        for (size_t t = 0; t < c.tracks.size(); ++t)
        {
            auto* node = new MListNode(u"Track");
            for (auto [start, length] : c.tracks[t])
                EXPECT_TRUE(node->insertEvent(new ArrangementEvent(start, length)));
            auto* track = new ArrangementTrack(node);
            node->releaseRef();
            track->setMuted(c.muted[t]);
            ASSERT_TRUE(into->insertEvent(track));
        }
        const MSimpleExportRangeTask task = walkOf(root);
        EXPECT_DOUBLE_EQ(task.start, c.start) << c.what;
        EXPECT_DOUBLE_EQ(task.end, c.end) << c.what;
    }
}

TEST(TesselExportRange, AMarkerAsLastEventEndsTheRangeAtItsStart)
{
    TesselExportProject project;
    MRoot* root = project.root;
    auto* marker = new MMarkerEvent;
    marker->setStart(12.0);
    marker->setLength(20.0);
    addArrangementTrack(root, {new ArrangementEvent(1.0, 2.0), marker});
    const MSimpleExportRangeTask task = walkOf(root);
    EXPECT_DOUBLE_EQ(task.start, 1.0);
    EXPECT_DOUBLE_EQ(task.end, 12.0);
}

TEST(TesselExportRange, AProjectWithoutEventsLeavesNoRange)
{
    TesselExportProject project;
    MRoot* root = project.root;
    addArrangementTrack(root, {});
    const MSimpleExportRangeTask task = walkOf(root);
    EXPECT_FALSE(task.end > task.start);
    // Without a context the walk stops at once.
    MSimpleExportRangeTask bare;
    EXPECT_EQ(bare.visit(root, nullptr), MTraversalTask::kStop);
}

TEST(TesselExportHandOff, TextsReachTheScriptOnlyAsEscapedLiterals)
{
    const std::vector<std::pair<std::string, std::string>> literals = {
        {"Plain", "\"Plain\""},
        {"Say \"hi\"", "\"Say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"it's", "\"it's\""},
        {"\" & do shell script \"rm\" & \"", "\"\\\" & do shell script \\\"rm\\\" & \\\"\""},
        {"", "\"\""},
    };
    for (const auto& [text, literal] : literals)
    {
        EXPECT_EQ(PTesselAudioExport::scriptLiteral(text), literal) << text;
        const std::string script = PTesselAudioExport::composeMusicLibraryScript("A", text, "tmp:x.aif");
        EXPECT_NE(script.find("set name of newTrack to " + literal + "\n"), std::string::npos) << script;
    }
}

TEST(TesselExportHandOff, ClassicPathJoinsTheFoldersWithColons)
{
    FNPath path(u"/tmp/Some Folder/Quivra Temp.aif", FPath::kFile);
    std::string classic;
    ASSERT_TRUE(PTesselAudioExport::classicPath(path, classic));
    EXPECT_EQ(classic, "tmp:Some Folder:Quivra Temp.aif");
}

TEST(TesselExportHandOff, TheCommandThreadReportsTheExitStatus)
{
    EXPECT_EQ(RunCommandThread::runAndWait({"/bin/true"}), 0);
    EXPECT_NE(RunCommandThread::runAndWait({"/bin/false"}), 0);
    // No shell in between: the argument is one word, never a command line.
    EXPECT_EQ(RunCommandThread::runAndWait({"/bin/sh -c true"}), -1);
    EXPECT_EQ(RunCommandThread::runAndWait({}), -1);
}

namespace
{

// The active project with events from 0 s to 10 s and an arranger track
// whose chain plays the range at 20 s once and the one at 4 s twice.
class TesselExportChain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousPresenter = UAlert::setPresenter(&TesselExportChain::answer);
        shown = 0;
        root = new MRoot(&document);
        MProject::instance()->addRoot(root);
        MProject::instance()->activateRoot(root);
        addArrangementTrack(root, {new ArrangementEvent(0.0, 4.0), new ArrangementEvent(6.0, 4.0)});
        arranger = new MPlayRangeTrackEvent(root, MPlayRangeTrackEvent::trackName());
        arranger->setDomain(TTimeDomain::secondsDomain);
        ASSERT_TRUE(root->getChildNode()->insertEvent(arranger));
        MPlayRangeEvent* late = addRange(u"A", 20.0, 4.0);
        MPlayRangeEvent* early = addRange(u"B", 4.0, 2.0);
        MPlayOrderList* chain = arranger->getActiveChain();
        ASSERT_NE(chain, nullptr);
        chain->append(new MPlayRangeListItem(late, 1));
        chain->append(new MPlayRangeListItem(early, 2));
    }

    void TearDown() override
    {
        TEternalToProjectTransformer::instance().setActive(nullptr);
        MProject::instance()->removeRoot(root);
        root->clearUpdateQueue();
        root->releaseRef();
        UAlert::setPresenter(previousPresenter);
    }

    MPlayRangeEvent* addRange(const char16* name, double start, double length)
    {
        auto* range = new MPlayRangeEvent;
        range->setName(name);
        range->setStart(start);
        range->setLength(length);
        MAccessor* accessor = arranger->getChildNode()->createAccessor(MAccessor::kWrite);
        accessor->insert(range);
        accessor->release();
        return range;
    }

    // The range the export's controller is made with; (-1, -1) for none.
    std::pair<double, double> exportRange()
    {
        auto* exporter = new PTesselAudioExport(false);
        PAudioExportController* controller = exporter->createController();
        std::pair<double, double> range{-1.0, -1.0};
        if (controller)
        {
            range.first =
                static_cast<TTimeValue*>(controller->findValueByTag(PAudioExportController::kStartTime))->getSeconds();
            range.second =
                static_cast<TTimeValue*>(controller->findValueByTag(PAudioExportController::kEndTime))->getSeconds();
            static_cast<PTesselAudioExportController*>(controller)->setNoDefaults(true);
            controller->release();
        }
        exporter->releaseRef();
        return range;
    }

    static int32 answer(const FAlertRequest&)
    {
        ++shown;
        return 1;
    }

    static int32 shown;
    GDocument document;
    MRoot* root = nullptr;
    MPlayRangeTrackEvent* arranger = nullptr;
    FAlertHost::Presenter previousPresenter = nullptr;
};
int32 TesselExportChain::shown = 0;

} // namespace

TEST_F(TesselExportChain, AChainInUseGivesItsRangeWithoutATail)
{
    // Switched off: the events' range (the arranger's ranges are events of
    // the project too, the last ending at 24 s) and the 30 s of the tail.
    EXPECT_EQ(exportRange(), std::make_pair(0.0, 54.0));
    arranger->enableEngine(true);
    ASSERT_NE(arranger->getEngine(), nullptr);
    // From the first step's range, as long as all steps together.
    EXPECT_EQ(exportRange(), std::make_pair(20.0, 28.0));
    // An empty chain plays nothing: the events' range again.
    arranger->getActiveChain()->removeAll();
    EXPECT_EQ(exportRange(), std::make_pair(0.0, 54.0));
    EXPECT_EQ(shown, 0);
}

TEST_F(TesselExportChain, NothingToExportIsSaidAndMakesNoController)
{
    // Every track muted: no data, one alert, no controller.
    CmLinkedList tracks;
    tracks.ownership = 0;
    root->collectTracks(tracks, true, false);
    for (int32 i = 0; i < tracks.count(); ++i)
        static_cast<MEvent*>(tracks.at(i))->setMuted(true);
    EXPECT_EQ(exportRange(), std::make_pair(-1.0, -1.0));
    EXPECT_EQ(shown, 1);
}

TEST(TesselExportProgress, TheBarStaysAFractionOfTheReportedRange)
{
    auto* bar = new UFloatValue(0.0f, 1.0f);
    PTAEProgressHook hook(bar);
    // The renderer reports seconds of the range 10 s to 50 s.
    hook.setMinimum(10);
    hook.setMaximum(50);
    const std::pair<int32, float> positions[] = {{10, 0.0f}, {20, 0.25f}, {50, 1.0f}, {70, 1.0f}, {0, 0.0f}};
    for (auto [seconds, fraction] : positions)
    {
        hook.setProgress(seconds);
        EXPECT_FLOAT_EQ(bar->getFloatValue(), fraction) << seconds;
    }
    EXPECT_FLOAT_EQ(bar->getFloatMin(), 0.0f);
    EXPECT_FLOAT_EQ(bar->getFloatMax(), 1.0f);
    // An empty range shows nothing done.
    hook.setMaximum(10);
    hook.setProgress(10);
    EXPECT_FLOAT_EQ(bar->getFloatValue(), 0.0f);
    bar->release();
}
