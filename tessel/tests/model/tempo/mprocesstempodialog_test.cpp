/*
 * Checks the dialog that scales the tempo of a range, and the track's processTempo beneath it. The
 * range comes from the selected tempo events or, without two of them, from the locators. A new
 * length and a factor are two views of one setting, factor = current length / new length, and each
 * updates the other on the next idle pass. Setting "Process" then puts a tempo event at the
 * range's end and scales the tempos inside, as two undo steps.
 */
#include "base/actions/gactionprocessor.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/ufloatvalue.h"
#include "gui/controller/ucontroller.h"
#include "model/tempo/mprocesstempodialog.h"
#include "support/tempotesting.h"
#include "support/testeditunit.h"
#include "transport/values/ttimevalue.h"

#include <gtest/gtest.h>

using namespace ModelTesting;

namespace
{

// A project whose tempo events at 0 and 15360 are selected; the dialog's
// range is then narrowed to bars 1 to 5 (0 to 7680 ticks, 8 s at 120).
struct TempoDialog
{
    // The order is needed: setMap creates the events, the selection points at them, and the dialog
    // takes its range from the selection on opening. The first and last events are chosen, so the
    // map's ends become the range's ends.
    explicit TempoDialog(std::initializer_list<TempoProject::Point> map) : unit(project.root)
    {
        project.setMap(map);
        unit.selected = {project.tempo()->eventAt(0),
                         project.tempo()->eventAt(project.tempo()->countEvents() - 1)};
        dialog = new ProcessTempoDialog(project.tempo(), &unit);
    }
    // Runs before the members are destroyed, so the dialog goes while its unit and project still
    // exist.
    ~TempoDialog() { dialog->releaseRef(); }
    TempoDialog(const TempoDialog&) = delete;
    TempoDialog& operator=(const TempoDialog&) = delete;

    void idle() const { UController::instance().idle(); }
    TTimeValue* time(const char8* name) const { return static_cast<TTimeValue*>(dialog->findValue(name)); }
    TDiffTimeValue* length(const char8* name) const
    {
        return static_cast<TDiffTimeValue*>(dialog->findValue(name));
    }
    UFloatValue* scaler() const { return static_cast<UFloatValue*>(dialog->findValue("Scaler")); }
    // Length as the difference of the two ends in seconds, whatever time format the value is shown
    // in.
    static double seconds(const TDiffTimeValue* value)
    {
        return value->getEnd().seconds() - value->getStart().seconds();
    }
    void setRightPpq(double ppq) const
    {
        // The domain is taken from the value itself, so only the position changes and not the
        // format.
        time("RightPPQ")->setTime(TTime(time("RightPPQ")->getTime().domain, ppq));
        idle();
    }
    // Both ends are given in seconds from 0. Only the distance between them counts as the new
    // length, not where the range lies in the project.
    void setNewLength(double secondsWanted) const
    {
        const TTime start(TTimeDomain::secondsDomain, 0.0);
        length("NewLength")->setTimes(start, TTime(TTimeDomain::secondsDomain, secondsWanted));
        idle();
    }
    // Factors outside 0.2 to 5 are accepted here and corrected by the dialog, so read the scaler
    // again for the one in force.
    void setScaler(float factor) const
    {
        scaler()->setFloat(factor);
        idle();
    }
    bool processEnabled() const { return dialog->findValue("Process")->isEnabled(); }

    TempoProject project;
    TestEditUnit unit;
    ProcessTempoDialog* dialog;
};

} // namespace

TEST(ProcessTempoDialog, ANewLengthGivesTheFactorAndProcessingScalesTheRange)
{
    TempoDialog tempo({{0, 120.f, 0}, {15360, 120.f, 0}});
    // A name the dialog does not have gives null, not a placeholder value.
    EXPECT_EQ(tempo.dialog->findValue("CurrentStart"), nullptr);
    EXPECT_EQ(tempo.dialog->getRangeEnd(), 15360.0) << "the last selected event";
    tempo.setRightPpq(7680);
    EXPECT_EQ(tempo.dialog->getRangeEnd(), 7680.0);
    EXPECT_NEAR(tempo.time("RightTime")->getTime().seconds(), 8.0, 1e-9);
    EXPECT_NEAR(TempoDialog::seconds(tempo.length("CurrentLength")), 8.0, 1e-9);
    EXPECT_FLOAT_EQ(tempo.scaler()->getFloat(), 1.0f);
    EXPECT_FALSE(tempo.processEnabled()) << "a factor of 1 changes nothing";

    // The range lasts 8 s, so 4 s need a factor of 8 / 4 = 2. The range starts at 0, so its new
    // end is at 4 s too.
    tempo.setNewLength(4.0);
    EXPECT_FLOAT_EQ(tempo.scaler()->getFloat(), 2.0f);
    EXPECT_NEAR(tempo.time("NewEndTime")->getTime().seconds(), 4.0, 1e-9);
    EXPECT_TRUE(tempo.processEnabled());

    GActionProcessor* history = tempo.project.root->getActionHistory();
    const int32 steps = history->countUndo();
    tempo.dialog->findValue("Process")->setValue(1);
    tempo.idle();
    // Undoing the whole operation therefore takes two steps.
    EXPECT_EQ(history->countUndo(), steps + 2) << "Insert Tempo Events, then Process Tempo";
    MTempoTrackEvent* track = tempo.project.tempo();
    // The tempo doubles inside the range, while past 7680 the inserted event holds the old 120.
    // 7680 ticks are 16 quarters, and at 240 each lasts 0.25 s, which gives the 4 s asked for.
    EXPECT_NEAR(track->getTempo(3000.0), 240.f, 1e-3);
    EXPECT_NEAR(track->getTempo(8000.0), 120.f, 1e-3);
    EXPECT_NEAR(track->ppqToSeconds(7680.0), 4.0, 1e-6);
    ASSERT_EQ(track->countEvents(), 3);
    EXPECT_EQ(track->eventAt(1)->getStart(), 7680.0);
}

TEST(ProcessTempoDialog, WithoutTwoSelectedEventsTheLocatorsGiveTheRange)
{
    HandTransport transport;
    // The transport has to be set before the dialog is created, as the range is read on opening. 8
    // s at 120 are 7680 ticks.
    transport.setLocators(0.0, 8.0); // bars 1 to 5
    TempoProject project;
    // No events are selected in this unit, which is what makes the dialog turn to the locators.
    TestEditUnit unit(project.root);
    auto* dialog = new ProcessTempoDialog(project.tempo(), &unit);
    EXPECT_EQ(dialog->getRangeStart(), 0.0);
    // Compared with a tolerance because this end is converted from seconds, whereas an end taken
    // from an event or entered in ticks is exact.
    EXPECT_NEAR(dialog->getRangeEnd(), 7680.0, 1e-6);
    const TTime start(TTimeDomain::secondsDomain, 0.0);
    static_cast<TDiffTimeValue*>(dialog->findValue("NewLength"))
        ->setTimes(start, TTime(TTimeDomain::secondsDomain, 4.0));
    UController::instance().idle();
    EXPECT_FLOAT_EQ(static_cast<UFloatValue*>(dialog->findValue("Scaler"))->getFloat(), 2.0f);
    GActionProcessor* history = project.root->getActionHistory();
    const int32 steps = history->countUndo();
    dialog->findValue("Process")->setValue(1);
    UController::instance().idle();
    EXPECT_EQ(history->countUndo(), steps + 2) << "Insert Tempo Events, then Process Tempo";
    MTempoTrackEvent* track = project.tempo();
    ASSERT_EQ(track->countEvents(), 2) << "the start had its event, the end gets one";
    EXPECT_FLOAT_EQ(track->eventAt(0)->getBpm(), 240.f);
    EXPECT_NEAR(track->eventAt(1)->getStart(), 7680.0, 1e-6);
    EXPECT_FLOAT_EQ(track->eventAt(1)->getBpm(), 120.f);
    dialog->releaseRef();
}

TEST(ProcessTempoDialog, ARangeEndingInARampScalesTheRampsTempoAtTheEnd)
{
    // The last number of a point is the event's function: 1 makes the tempo ramp up to it from the
    // event before. Halfway, at 7680, the tempo is 120 + (240 - 120) / 2 = 180.
    TempoDialog tempo({{0, 120.f, 0}, {15360, 240.f, 1}});
    tempo.setRightPpq(7680);
    tempo.setScaler(2.0f);
    EXPECT_TRUE(tempo.processEnabled());
    tempo.dialog->findValue("Process")->setValue(1);
    tempo.idle();
    MTempoTrackEvent* track = tempo.project.tempo();
    ASSERT_EQ(track->countEvents(), 3);
    EXPECT_FLOAT_EQ(track->eventAt(0)->getBpm(), 240.f);
    // The event placed at the range's end takes the ramp's tempo there, 180, and is scaled with
    // the rest to 360. The last event lies outside the range and keeps 240.
    EXPECT_FLOAT_EQ(track->eventAt(1)->getBpm(), 360.f) << "180 at the end of the range, scaled";
    EXPECT_FLOAT_EQ(track->eventAt(2)->getBpm(), 240.f);
}

TEST(ProcessTempoDialog, TheFactorKeepsToItsBoundsAndTheEndFollowsIt)
{
    TempoDialog tempo({{0, 120.f, 0}, {7680, 120.f, 0}});
    // The new end is 8 s divided by the factor in force, not by the one entered: 7 is held to 5
    // and gives 1.6 s, and 0.1 is raised to 0.2 and gives 40 s. The last row returns to 1, which
    // has to disable "Process" again.
    struct Case
    {
        float entered;
        float factor;
        double newEnd; // seconds
    };
    for (const Case& c :
         {Case{2.0f, 2.0f, 4.0}, Case{7.0f, 5.0f, 1.6}, Case{0.1f, 0.2f, 40.0}, Case{1.0f, 1.0f, 8.0}})
    {
        tempo.setScaler(c.entered);
        EXPECT_FLOAT_EQ(tempo.scaler()->getFloat(), c.factor) << c.entered;
        EXPECT_NEAR(tempo.time("NewEndTime")->getTime().seconds(), c.newEnd, 1e-5) << c.entered;
        EXPECT_NEAR(TempoDialog::seconds(tempo.length("NewLength")), c.newEnd, 1e-5) << c.entered;
        EXPECT_EQ(tempo.processEnabled(), c.factor != 1.0f) << c.entered;
    }
    // A new length the factor cannot reach stops at the bound.
    tempo.setNewLength(1.0);
    EXPECT_FLOAT_EQ(tempo.scaler()->getFloat(), 5.0f);
    EXPECT_NEAR(tempo.time("NewEndTime")->getTime().seconds(), 1.6, 1e-5);
}

TEST(ProcessTempoDialog, TheTimeFormatIsStoredInTheDefaults)
{
    FDefaultPool* pool = FDefaultPool::instance();
    ASSERT_NE(pool, nullptr);
    // The pool is shared by the whole process. The format found here is written back at the end,
    // or later dialogs would open in samples.
    int32 before = 1;
    pool->getInt(ProcessTempoDialog::kDefaultsGroup, ProcessTempoDialog::kFormatKey, before);
    {
        TempoDialog tempo({{0, 120.f, 0}, {7680, 120.f, 0}});
        // The value is the index in the format menu, while the pool holds the time domain's type,
        // which is what the check below compares.
        tempo.dialog->findValue("TimeFormat")->setValue(3); // Samples
        tempo.idle();
        int32 stored = -1;
        // The group and key are spelled out here instead of using the dialog's constants, so a
        // change to the stored names makes the test fail.
        ASSERT_TRUE(pool->getInt("ProcessTempoDefaults", "TimeFormat", stored));
        EXPECT_EQ(stored, TTimeDomain::kSamples);
        EXPECT_EQ(tempo.time("RightTime")->getTime().domain.getType(), TTimeDomain::kSamples);
        EXPECT_NEAR(tempo.time("RightTime")->getTime().seconds(), 8.0, 1e-6) << "the same time, shown anew";
        // A new dialog starts in the stored format.
        TestEditUnit unit(tempo.project.root);
        auto* second = new ProcessTempoDialog(tempo.project.tempo(), &unit);
        EXPECT_EQ(static_cast<TTimeValue*>(second->findValue("RightTime"))->getTime().domain.getType(),
                  TTimeDomain::kSamples);
        second->releaseRef();
    }
    pool->setInt(ProcessTempoDialog::kDefaultsGroup, ProcessTempoDialog::kFormatKey, before);
}

TEST(ProcessTempo, AnEndEventOfAnotherFunctionLetsTheWalkGoOn)
{
    TempoProject project;
    // The event at the range's end has function 2, unlike the constant and ramp events in the
    // tests above.
    project.setMap({{0, 120.f, 0}, {3840, 100.f, 2}, {7680, 90.f, 0}});
    project.tempo()->processTempo(0, 3840, 2.0f);
    MTempoTrackEvent* track = project.tempo();
    ASSERT_EQ(track->countEvents(), 3);
    EXPECT_FLOAT_EQ(track->eventAt(0)->getBpm(), 240.f);
    EXPECT_FLOAT_EQ(track->eventAt(1)->getBpm(), 100.f) << "the end event itself is not scaled";
    // This event lies beyond the end of 3840 and is still scaled, from 90 to 180: an end event
    // with function 2 does not stop the walk.
    EXPECT_FLOAT_EQ(track->eventAt(2)->getBpm(), 180.f);
}
