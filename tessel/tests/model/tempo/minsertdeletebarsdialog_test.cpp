/*
 * Drives the dialog for inserting, deleting, reinterpreting and replacing bars through its named
 * values, as its controls would, and checks the numbers it shows and the signature events it
 * leaves in the track. A shared fixture builds a project, an edit unit and the dialog. Each change
 * goes in through setValue and takes effect by an idle pass, after which the tests read other
 * values, the track or the undo history. The last test reaches the same dialog through the edit
 * command, with a callback in the user's place. Positions are in ticks, 480 to the quarter, so a
 * 4/4 bar has 1920.
 */
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ustandarddialog.h"
#include "model/editing/meditmethods.h"
#include "model/tempo/minsertdeletebarsdialog.h"
#include "support/tempotesting.h"
#include "support/testeditunit.h"
#include "transport/values/ttimevalue.h"

#include "testsupport/dialogtesting.h"
#include "testsupport/skintemplate.h"
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace ModelTesting;

namespace
{

// A 40 s project at 120 beats per minute in 4/4: its end lies in bar 21.
struct BarsDialog
{
    // The edit unit is built from project.root, so project has to stay declared above unit:
    // members are initialised in the order of their declaration, not in that of this list.
    BarsDialog() : unit(project.root)
    {
        // The length comes before the dialog so that the dialog finds the end bar. At 120 beats
        // per minute a second has 960 ticks: 40 s are 38400 ticks or 20 full bars, and the end is
        // the first tick of bar 21.
        project.root->setLength(40.0);
        dialog = new InsertDeleteBarsDialog(project.root->getSignatureTrackEvent(), &unit);
    }
    // Gives back the reference taken by new. The body of a destructor runs before the members go,
    // so the unit and the project still exist while the dialog lets go of them.
    ~BarsDialog() { dialog->releaseRef(); }
    // A copy would hold the same dialog pointer and release its single reference a second time.
    BarsDialog(const BarsDialog&) = delete;
    BarsDialog& operator=(const BarsDialog&) = delete;

    // Sets a value as the user does; its change is handled by the next idle pass at the latest.
    void set(const char8* name, int32 number) const
    {
        // The name has to be one the dialog knows, as the result of findValue is used without a
        // check.
        dialog->findValue(name)->setValue(number);
        UController::instance().idle();
    }
    int32 get(const char8* name) const { return dialog->findValue(name)->getValue(); }
    TSignatureValue* signature() const
    {
        return static_cast<TSignatureValue*>(dialog->findValue("signature"));
    }
    // Start ticks of the signatures in track order. Comparing the whole list also catches a
    // signature too many or one left behind.
    std::vector<int64> signaturePositions() const
    {
        std::vector<int64> out;
        MSignatureTrackEvent* track = project.root->getSignatureTrackEvent();
        for (int32 i = 0; i < track->countEvents(); ++i)
            out.push_back(track->eventAt(i)->getPosition());
        return out;
    }

    TempoProject project;
    TestEditUnit unit;
    InsertDeleteBarsDialog* dialog;
};

} // namespace

TEST(InsertDeleteBarsDialog, OpensAtTheTransportPositionWithTheBarsBetweenTheLocators)
{
    HandTransport transport;
    // Locators are in seconds: 12 s are 11520 ticks, six full bars, so the right one stands on bar
    // 7. The transport at 8 s is at tick 7680, the start of bar 5, which leaves 7 - 5 = 2 bars to
    // process.
    transport.setLocators(4.0, 12.0);
    transport.locate(8.0);
    ASSERT_NEAR(transport.get()->getPositionPpq(), 7680.0, 1e-6);
    {
        // The scope ends this dialog before the transport moves. The second block needs a new one
        // because the values under test are those a dialog has on opening.
        BarsDialog bars;
        EXPECT_EQ(bars.get("barposition"), 5);
        EXPECT_EQ(bars.get("barstoprocess"), 2) << "up to the right locator at bar 7";
        EXPECT_EQ(bars.get("barposition2"), 7);
    }
    transport.locate(14.0); // after the right locator: one bar
    {
        BarsDialog bars;
        // 14 s are 13440 ticks, seven full bars, hence bar 8. The right locator at bar 7 would
        // give a count of -1, and the count falls back to its minimum of 1.
        EXPECT_EQ(bars.get("barposition"), 8);
        EXPECT_EQ(bars.get("barstoprocess"), 1);
    }
}

TEST(InsertDeleteBarsDialog, ValuesAreReachableByNameAndByIndex)
{
    BarsDialog bars;
    // The order matters as much as the names: the loop checks that index, name and value object
    // agree in each direction.
    const char8* names[] = {"barposition",  "insert",        "delete",    "reinterpret",
                            "replace",      "barstoprocess", "signature", "exit",
                            "barposition2", "projectbarend", "operation", "process"};
    // An ASSERT, since the loop below would otherwise ask for indexes the dialog may not have.
    ASSERT_EQ(bars.dialog->countValues(), 12);
    for (int32 i = 0; i < 12; ++i)
    {
        EXPECT_STREQ(bars.dialog->getValueName(i), names[i]);
        EXPECT_EQ(bars.dialog->indexOf(names[i]), i);
        EXPECT_EQ(bars.dialog->getValueAt(i), bars.dialog->findValue(names[i]));
    }
    auto* operation = static_cast<UStringListValue*>(bars.dialog->findValue("operation"));
    ASSERT_EQ(operation->count(), 4);
    EXPECT_EQ(std::u16string(operation->getStringAt(2)), u"Reinterpret Bars");
    EXPECT_EQ(bars.dialog->getProjectBarEnd(), 21);
    EXPECT_EQ(bars.get("projectbarend"), 21);
}

TEST(InsertDeleteBarsDialog, TheBarAfterTheLastFollowsThePositionAndTheCountAndBack)
{
    BarsDialog bars;
    // Each row starts from the state the row before it left, so rows cannot be reordered or
    // removed without working out the later ones again. Throughout, position2 is position plus
    // count. Entering position or count moves position2, while entering position2 changes the
    // count: 12 with position 5 gives 7 bars, and 600 would give 595, is held to 500 and so comes
    // back as 505.
    struct Step
    {
        const char8* name;
        int32 number;
        int32 position;
        int32 count;
        int32 position2;
    };
    const Step steps[] = {
        {"barposition", 5, 5, 1, 6},        {"barstoprocess", 3, 5, 3, 8},
        {"barposition2", 12, 5, 7, 12},     {"barposition2", 4, 5, 1, 6}, // not after the position: one bar
        {"barposition2", 600, 5, 500, 505},                               // at most the largest count
        {"barposition", 30, 21, 500, 521}, // at or beyond the project's end: back to it
        {"barstoprocess", 0, 21, 1, 22},   // a count of 0 cannot be entered
        {"projectbarend", 3, 21, 1, 22},   // read-only
    };
    EXPECT_EQ(bars.get("barposition"), 1) << "the transport stands at 0";
    EXPECT_EQ(bars.get("barposition2"), 2);
    for (const Step& step : steps)
    {
        SCOPED_TRACE(std::string(step.name) + " " + std::to_string(step.number));
        bars.set(step.name, step.number);
        EXPECT_EQ(bars.get("barposition"), step.position);
        EXPECT_EQ(bars.get("barstoprocess"), step.count);
        EXPECT_EQ(bars.get("barposition2"), step.position2);
    }
    EXPECT_EQ(bars.get("projectbarend"), 21);
}

TEST(InsertDeleteBarsDialog, TheSignatureFollowsTheBarAndIsOffForDelete)
{
    BarsDialog bars;
    // The 3/4 starts at tick 7680, after four bars of 4/4. Bar 6 therefore lies under it, while
    // bar 2 is still under the 4/4 from 0.
    bars.project.root->getSignatureTrackEvent()->setSignature(7680, 3, 4); // bar 5
    bars.set("barposition", 6);
    EXPECT_EQ(bars.signature()->getNumerator(), 3);
    bars.set("barposition", 2);
    EXPECT_EQ(bars.signature()->getNumerator(), 4);
    // The number is the index in the operation menu. Index 1 needs no signature, so the value is
    // disabled, and choosing index 3 has to enable it again.
    bars.set("operation", 1);
    EXPECT_FALSE(bars.signature()->isEnabled()) << "Delete Bars";
    bars.set("operation", 3);
    EXPECT_TRUE(bars.signature()->isEnabled());
}

TEST(InsertDeleteBarsDialog, ButtonsAndProcessRunTheirOperation)
{
    BarsDialog bars;
    GActionProcessor* history = bars.project.root->getActionHistory();
    // Undo steps are counted from here, so the checks do not depend on what setting up the project
    // put in the history.
    const int32 steps = history->countUndo();
    bars.set("barposition", 5);
    bars.set("barstoprocess", 2);
    // Set after the bar position, because moving the position loads the signature in force at that
    // bar and would replace the 3/4.
    bars.signature()->setRational(3, 4);
    bars.set("insert", 1);
    // Two bars of 3/4 take 2 * 1440 = 2880 ticks from 7680 on. At 10560 a further signature brings
    // back the 4/4 for the bars that were pushed along.
    EXPECT_EQ(bars.signaturePositions(), (std::vector<int64>{0, 7680, 10560}));
    EXPECT_EQ(history->countUndo(), steps + 1);

    // "process" runs the operation chosen in the menu: Delete Bars.
    bars.set("operation", 1);
    bars.set("barposition", 6);
    bars.set("barstoprocess", 1);
    bars.set("process", 1);
    // Bar 6 is the second 3/4 bar, from 9120 to 10560. Removing its 1440 ticks pulls the return to
    // 4/4 from 10560 back to 9120.
    EXPECT_EQ(bars.signaturePositions(), (std::vector<int64>{0, 7680, 9120})) << "bar 6 (3/4) is gone";
    EXPECT_EQ(history->countUndo(), steps + 2);

    bars.set("exit", 1);
    EXPECT_TRUE(bars.dialog->isClosed());
}

TEST(InsertDeleteBarsDialog, AnUnavailableEditUnitLeavesTheDialogUnfilled)
{
    TempoProject project;
    project.root->setLength(40.0);
    // With 0 as its second argument the unit counts as unavailable. The project still ends in bar
    // 21, so any other number shows that the dialog did not fill in its values.
    TestEditUnit unit(project.root, 0);
    auto* dialog = new InsertDeleteBarsDialog(project.root->getSignatureTrackEvent(), &unit);
    EXPECT_NE(dialog->findValue("projectbarend")->getValue(), 21);
    dialog->releaseRef();
}

TEST(SignatureEditMethods, InsertBarsRunsTheProcessBarsDialogForTheEditUnit)
{
    TempoProject project;
    project.root->setLength(40.0);
    TestEditUnit available(project.root, 1);
    TestEditUnit unavailable(project.root, 0);
    auto* insertBars = new GAction("Edit", "Insert Bars");
    auto* other = new GAction("Edit", "Process Tempo");
    MEditMethods& methods = MSignatureTrackEditMethods::getInstance();
    // With true as the last argument the command is only asked about: 1 means it can run, 5 that
    // it is known but has no usable edit unit, and 0 that it is not handled here. The single undo
    // step expected at the end also shows that these calls edit nothing.
    EXPECT_EQ(methods.interpretCommand(&available, insertBars, true), 1);
    EXPECT_EQ(methods.interpretCommand(&unavailable, insertBars, true), 5);
    EXPECT_EQ(methods.interpretCommand(nullptr, insertBars, true), 5);
    EXPECT_EQ(methods.interpretCommand(&available, other, true), 0);

    std::string shown;
    int32 shownFlags = 0;
    std::u16string title;
    auto skin =
        std::make_unique<QuivraTesting::SkinTemplate>("InsertDeleteBarsDialog", "buttons='ok|cancel'");
    // The callback stands in for the user while the dialog is up. It captures the locals above by
    // reference, so they have to be declared before it in order to outlive it.
    QuivraTesting::StandardDialogScope user(
        [&](const char8* name, IController* controller, int32 flags, UView*)
        {
            shown = name;
            shownFlags = flags;
            auto* dialog = dynamic_cast<InsertDeleteBarsDialog*>(controller);
            // Any other controller is turned down. The checks on the name and title then fail
            // instead of a wrong cast being used.
            if (!dialog) return false;
            title = dialog->getTitle().text();
            // The user inserts one bar of 3/4 at bar 3.
            dialog->findValue("barposition")->setValue(3);
            // This idle pass has to come before the signature is set. If the position change were
            // still pending, handling it later could put the 4/4 of bar 3 back over the 3/4.
            UController::instance().idle();
            static_cast<TSignatureValue*>(dialog->findValue("signature"))->setRational(3, 4);
            dialog->findValue("insert")->setValue(1);
            UController::instance().idle();
            return true;
        });
    // Running the command returns 5 as well, so the return value alone does not tell a completed
    // run from an unavailable unit. The checks below prove that the dialog ran.
    EXPECT_EQ(methods.interpretCommand(&available, insertBars, false), 5);
    skin.reset();
    EXPECT_EQ(shown, "InsertDeleteBarsDialog");
    EXPECT_EQ(shownFlags, 8192);
    EXPECT_EQ(title, u"Process Bars");
    // The new bar runs from 3840 to 5280, which gives signatures at 0, 3840 and 5280.
    EXPECT_EQ(project.root->getSignatureTrackEvent()->countEvents(), 3) << "3/4 at bar 3, 4/4 after it";
    EXPECT_EQ(project.root->getActionHistory()->countUndo(), 1);
    insertBars->releaseRef();
    other->releaseRef();
}
