// The auto-fade settings dialog: what it shows of a setting, what OK does to
// the tracks' own settings and to the project's (with its warning), the
// switch between them, and "As Default".

#include "editors/audio/pautofadedialog.h"

#include "audio/events/mfade.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"
#include "editors/audio/pcrossfadeeditview.h"
#include "editors/audio/pfadeeditview.h"
#include "gui/application/gdocument.h"
#include "gui/controls/ucontrol.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/presets/fpresetpointer.h"
#include "gui/schemes/uscheme.h"
#include "model/access/maccessor.h"
#include "model/audio/mautofadesetting.h"
#include "model/curves/minterpolator.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"
#include "tessel/tests/editors/audio/autofadedialogpicture.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

// The presenter is a plain function without a fixture at hand, so what it counts and answers lives
// at file level. SetUp resets the count and the answer because these variables survive from test
// to test.
int32 autoFadeAlerts = 0;
// The button the presenter pretends was pressed: in the tests below 1 lets the change go ahead and
// 2 declines it.
int32 autoFadeAnswer = 1;
std::u16string autoFadeAlertButton;

int32 autoFadeCountingPresenter(const FAlertRequest& request)
{
    ++autoFadeAlerts;
    // A request may come without a label, and a string must not be built from null.
    autoFadeAlertButton = request.button1 ? request.button1 : u"";
    return autoFadeAnswer;
}

// A curve of points through (x, y) pairs.
MInterpolator* autoFadeCurve(std::vector<std::pair<double, double>> points)
{
    // The caller gets the one reference. The tests pass the curve straight to a setter, which
    // takes it over.
    auto* curve = new MLinearInterpolator;
    for (const auto& [x, y] : points)
        curve->addPoint(MPoint(x, y));
    // The points were added one by one, and the curve is brought up to date before anyone reads
    // values from it.
    curve->recalculate();
    return curve;
}

// Opens the dialog on tracks in a root of its own, with alerts answered by the function above.
// Tests add the tracks first, then open, edit the values and press a button by its tag.
class AutoFadeDialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FInitializer::runAll();
        root = new MRoot(&document);
        autoFadeAlerts = 0;
        autoFadeAnswer = 1;
        // The presenter is shared by the whole program, so the previous one is remembered and put
        // back in TearDown.
        previousPresenter = UAlert::setPresenter(autoFadeCountingPresenter);
    }
    void TearDown() override
    {
        UAlert::setPresenter(previousPresenter);
        // The dialog holds references to the tracks and goes before the root. The pointer is null
        // if a test opened none or has released it already.
        if (dialog) dialog->releaseRef();
        // The root holds the tracks.
        root->clearUpdateQueue();
        root->releaseRef();
    }
    // A null setting makes a track that follows the project; any other is kept by the track, which
    // takes over the reference. Either way the returned track is borrowed from the root.
    MAudioTrackEvent* addTrack(const char16* name, MAutoFadeSetting* own)
    {
        auto* track = new MAudioTrackEvent(root, PConnectionInfo(), name);
        MAccessor* accessor = root->getChildNode()->createAccessor(MAccessor::kWrite);
        accessor->insert(track);
        accessor->release();
        track->setAutoFadeSettings(own);
        tracks.push_back(track);
        return track;
    }
    // Makes a setting complete with four curves, so that a test has to replace just those it cares
    // about. The length is in seconds, and the caller owns the result.
    static MAutoFadeSetting* setting(uint16 flags, double length)
    {
        auto* made = new MAutoFadeSetting;
        made->setFlags(flags);
        made->setFadeLength(length);
        made->setFadeInCurve(createBuiltInFadeCurve(true));
        made->setFadeOutCurve(createBuiltInFadeCurve(false));
        made->setCrossFadeInCurve(createBuiltInFadeCurve(true));
        made->setCrossFadeOutCurve(createBuiltInFadeCurve(false));
        return made;
    }
    PAutoFadeEditor* open()
    {
        // Takes the tracks added so far, so addTrack has to come first. The fixture keeps the
        // single pointer, and a test that opens a second dialog must release the first one itself.
        dialog = new PAutoFadeEditor(tracks);
        return dialog;
    }
    void press(int32 tag)
    {
        UControl* control = dialog->findControlByTag(tag);
        // An assertion in a helper ends the helper, not the test. It protects the next line from a
        // null control.
        ASSERT_NE(control, nullptr) << tag;
        // A button is pressed by editing its value to the maximum, which notifies the dialog as a
        // click would.
        control->getValue()->editValue(control->getValue()->getMax());
    }
    void toggleUseProject(bool on) { dialog->getUseProjectValue()->editValue(on ? 1 : 0); }

    GDocument document;
    MRoot* root = nullptr;
    std::vector<MAudioTrackEvent*> tracks;
    PAutoFadeEditor* dialog = nullptr;
    UAlert::Presenter previousPresenter = nullptr;
};

TEST_F(AutoFadeDialogTest, LengthsShowInWholeMillisecondsWithinTheBox)
{
    // Rounding and limits: 0.0125 s is 12.5 ms and shows as 13; 0.0004 s would round to 0 and is
    // lifted to the minimum of 1; 0.7 s is cut to the maximum of 500.
    const struct
    {
        double seconds;
        int32 shown;
    } cases[] = {{0.0125, 13}, {0.0005, 1}, {0.0004, 1}, {0.0, 1}, {0.01, 10}, {0.5, 500}, {0.7, 500}};
    for (const auto& c : cases)
        EXPECT_EQ(PAutoFadeView::lengthToMilliseconds(c.seconds), c.shown) << c.seconds;

    // And through the view: shown as 13, stored back as whole milliseconds.
    MAutoFadeSetting* shown = setting(MAutoFadeSetting::kAutoFadeIn, 0.0125);
    auto* view = new PAutoFadeView(shown);
    EXPECT_EQ(view->getLengthValue()->getValue(), 13);
    EXPECT_EQ(view->getFadeInValue()->getValue(), 1);
    EXPECT_EQ(view->getFadeOutValue()->getValue(), 0);
    auto* target = new MAutoFadeSetting;
    // A bit outside the switches of the view, set to find out whether storing overwrites the flags
    // as a whole.
    target->setFlags(0x8);
    view->storeSettings(target);
    // The box holds whole milliseconds, so what comes back is 13 / 1000 and not the 0.0125 the
    // setting started with.
    EXPECT_DOUBLE_EQ(target->getFadeLength(), 0.013);
    EXPECT_EQ(target->getFlags(), 0x8 | MAutoFadeSetting::kAutoFadeIn) << "bits the view does not show stay";
    for (MInterpolator* curve : {target->getFadeInCurve(), target->getFadeOutCurve(),
                                 target->getCrossFadeInCurve(), target->getCrossFadeOutCurve()})
        EXPECT_NE(curve, nullptr);
    target->releaseRef();
    view->releaseRef();
    shown->releaseRef();
}

TEST_F(AutoFadeDialogTest, TheTitleNamesTheFirstTrack)
{
    const std::u16string longName(70, u'x');
    // An empty name shows as a question mark, and more than one track adds a star. The long name
    // is limited to 60 characters, so of 70 letters and a star 60 letters remain and the star is
    // lost.
    const struct
    {
        const char16* name;
        size_t tracks;
        std::u16string shown;
    } cases[] = {
        {u"Drums", 1, u"Drums"},
        {u"", 1, u"?"},
        {u"Drums", 3, u"Drums*"},
        {longName.c_str(), 2, std::u16string(60, u'x')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PAutoFadeEditor::titleName(c.name, c.tracks), c.shown);

    // Whether a track has its own setting plays no part in the title; the first track gives the
    // name, and the other two the star.
    addTrack(u"Drums", setting(0, 0.01));
    addTrack(u"Bass", nullptr);
    addTrack(u"Keys", nullptr);
    EXPECT_EQ(std::u16string(open()->getTitle().text16()), u"Auto Fades - Track: Drums*");
}

TEST_F(AutoFadeDialogTest, ASettingWithoutCurvesShowsWhatNewFadesStartWith)
{
    // No curve is set here, so the view has to find a start for all its panels by itself.
    auto* bare = new MAutoFadeSetting;
    auto* view = new PAutoFadeView(bare);
    MInterpolator* fadeIn = view->getFadeInCurve();
    ASSERT_NE(fadeIn, nullptr);
    // This call hands over a reference, given back after the point counts are compared.
    MInterpolator* stored = MFade::getDefaultCurve(true);
    EXPECT_EQ(fadeIn->countPoints(), stored->countPoints());
    stored->releaseRef();
    ASSERT_NE(view->getFadeOutCurve(), nullptr);
    PCurveLink* pair = view->getCrossfadeView()->getLink();
    ASSERT_NE(pair, nullptr);
    ASSERT_NE(pair->getFadeOut(), nullptr);
    ASSERT_NE(pair->getFadeIn(), nullptr);
    // Compares the left end with the right end: a fade-out must start higher than it ends. This
    // catches a pair whose two curves were swapped.
    EXPECT_GT(pair->getFadeOut()->getValue(pair->getFadeOut()->getXMin()),
              pair->getFadeOut()->getValue(pair->getFadeOut()->getXMax()))
        << "member 0 falls";
    view->releaseRef();
    bare->releaseRef();
}

TEST_F(AutoFadeDialogTest, CurvesAreShownFittedToTheirOwnPoints)
{
    MAutoFadeSetting* own = setting(0, 0.01);
    // The points cover just 0.25 to 0.75, so the shown range can be told from a fixed 0 to 1.
    own->setFadeInCurve(autoFadeCurve({{0.25, 0.0}, {0.75, 1.0}}));
    auto* view = new PAutoFadeView(own);
    EXPECT_DOUBLE_EQ(view->getFadeInCurve()->getXMin(), 0.25);
    EXPECT_DOUBLE_EQ(view->getFadeInCurve()->getXMax(), 0.75);
    // Editing works on a clone. With the setting's own curve in the panel, edits would reach the
    // track before OK and Cancel could not drop them.
    EXPECT_NE(view->getFadeInCurve(), own->getFadeInCurve()) << "a clone";
    view->releaseRef();
    own->releaseRef();
}

TEST_F(AutoFadeDialogTest, LoadingAnotherSettingReachesEveryPanel)
{
    MAutoFadeSetting* first = setting(0, 0.01);
    MAutoFadeSetting* second = setting(MAutoFadeSetting::kAutoCrossFade, 0.03);
    // Three points here and four in the next curve let the checks below recognise which curve has
    // arrived where.
    second->setFadeOutCurve(autoFadeCurve({{0.0, 1.0}, {0.5, 0.8}, {1.0, 0.0}}));
    second->setCrossFadeInCurve(autoFadeCurve({{0.0, 0.0}, {0.3, 0.6}, {0.6, 0.9}, {1.0, 1.0}}));
    auto* view = new PAutoFadeView(first);
    PCrossFadeEditView* pair = view->getCrossfadeView();
    // The editors must exist before the other setting is loaded, since the test is about panels
    // that already show a curve and have to change over.
    ASSERT_NE(pair->getFadeInEditor(), nullptr);
    view->loadSettings(second);
    EXPECT_EQ(view->getShownSetting(), second);
    EXPECT_EQ(view->getCrossfadeValue()->getValue(), 1);
    // 0.03 seconds, shown in milliseconds.
    EXPECT_EQ(view->getLengthValue()->getValue(), 30);
    EXPECT_EQ(view->getFadeOutCurve()->countPoints(), 3);
    ASSERT_EQ(pair->getLink()->getFadeIn()->countPoints(), 4);
    // The panels show what the holders hold now.
    EXPECT_EQ(pair->getFadeInEditor()->getModel(), pair->getLink()->getFadeIn());
    EXPECT_EQ(pair->getFadeOutEditor()->getModel(), pair->getLink()->getFadeOut());
    // Written back: the loaded curves, as clones.
    auto* target = new MAutoFadeSetting;
    view->storeSettings(target);
    ASSERT_NE(target->getCrossFadeInCurve(), nullptr);
    EXPECT_EQ(target->getCrossFadeInCurve()->countPoints(), 4);
    // The stored curve is separate from the one in the loaded setting, so later changes to either
    // setting leave the other as it was.
    EXPECT_NE(target->getCrossFadeInCurve(), second->getCrossFadeInCurve());
    EXPECT_EQ(target->getFadeOutCurve()->countPoints(), 3);
    target->releaseRef();
    view->releaseRef();
    first->releaseRef();
    second->releaseRef();
}

TEST_F(AutoFadeDialogTest, OkFillsTheTracksOwnSettingInPlaceAndGivesOthersTheirOwn)
{
    // One track has its own setting and the other has none, so a single OK goes through both ways
    // of storing.
    MAutoFadeSetting* own = setting(0, 0.01);
    MAudioTrackEvent* first = addTrack(u"Drums", own);
    MAudioTrackEvent* second = addTrack(u"Bass", nullptr);
    open();
    ASSERT_NE(dialog->getSettingsView(), nullptr);
    EXPECT_EQ(dialog->getUseProjectValue()->getValue(), 0);
    dialog->getSettingsView()->getLengthValue()->setValue(40);
    dialog->getSettingsView()->getCrossfadeValue()->setValue(1);
    press(PAutoFadeEditor::kOkTag);
    EXPECT_EQ(dialog->getModalAnswer(), PAutoFadeEditor::kOkTag);
    // Filled in place, which keeps pointers to this setting valid for whoever else holds them.
    EXPECT_EQ(first->getOwnAutoFadeSettings(), own) << "the same object";
    EXPECT_DOUBLE_EQ(own->getFadeLength(), 0.04);
    EXPECT_TRUE(own->hasFlag(MAutoFadeSetting::kAutoCrossFade));
    MAutoFadeSetting* given = second->getOwnAutoFadeSettings();
    ASSERT_NE(given, nullptr);
    // The second track gets an object of its own with the same content. If the two shared one, a
    // later edit of one track would change the other.
    EXPECT_NE(given, own);
    EXPECT_DOUBLE_EQ(given->getFadeLength(), 0.04);
    // The warning belongs to changes of the project's setting, which was not involved here.
    EXPECT_EQ(autoFadeAlerts, 0);
}

TEST_F(AutoFadeDialogTest, SwitchingToTheProjectAndBackKeepsTheTrackEdits)
{
    MAutoFadeSetting* project = root->getAutoFadeSetting();
    ASSERT_NE(project, nullptr);
    // 200 ms is far from the 10 ms of the track and the 33 typed below, so the length alone tells
    // which setting is shown.
    project->setFadeLength(0.2);
    addTrack(u"Drums", setting(0, 0.01));
    open();
    PAutoFadeView* view = dialog->getSettingsView();
    // Edits made before the switch and not yet stored anywhere in the track. The dialog has to set
    // them aside when the project's setting takes over the view.
    view->getLengthValue()->setValue(33);
    view->getFadeInValue()->setValue(1);
    toggleUseProject(true);
    EXPECT_EQ(view->getShownSetting(), project);
    EXPECT_EQ(view->getLengthValue()->getValue(), 200);
    toggleUseProject(false);
    // Back come the 33 that were typed, not the 10 ms still stored in the track.
    EXPECT_EQ(view->getLengthValue()->getValue(), 33);
    EXPECT_EQ(view->getFadeInValue()->getValue(), 1);
}

TEST_F(AutoFadeDialogTest, OkOnUnchangedProjectSettingsAsksNothingAndDropsTheTracksOwn)
{
    MAudioTrackEvent* track = addTrack(u"Drums", setting(MAutoFadeSetting::kAutoFadeOut, 0.01));
    open();
    toggleUseProject(true);
    press(PAutoFadeEditor::kOkTag);
    EXPECT_EQ(autoFadeAlerts, 0);
    // Null again means that the track follows the project. The setting it had is given up, and
    // since the project's own setting was not changed nobody had to be asked.
    EXPECT_EQ(track->getOwnAutoFadeSettings(), nullptr);
    EXPECT_EQ(dialog->getModalAnswer(), PAutoFadeEditor::kOkTag);
}

TEST_F(AutoFadeDialogTest, AChangedProjectSettingAsksFirst)
{
    struct Case
    {
        int32 answer;
        bool changed;
    };
    // The declined case comes first and the accepted one second, both on the same root. The
    // project's length is therefore set back to 0.01 at the start of the loop.
    for (const Case& c : {Case{2, false}, Case{1, true}})
    {
        SCOPED_TRACE(c.answer);
        MAutoFadeSetting* project = root->getAutoFadeSetting();
        project->setFadeLength(0.01);
        MAutoFadeSetting* own = setting(0, 0.05);
        MAudioTrackEvent* track = addTrack(u"Drums", own);
        autoFadeAlerts = 0;
        autoFadeAnswer = c.answer;
        open();
        toggleUseProject(true);
        // Changed while the project's setting is shown, so the edit concerns the whole project and
        // OK must ask before it stores 77 ms as 0.077.
        dialog->getSettingsView()->getLengthValue()->setValue(77);
        press(PAutoFadeEditor::kOkTag);
        EXPECT_EQ(autoFadeAlerts, 1);
        EXPECT_EQ(autoFadeAlertButton, u"Go on");
        EXPECT_DOUBLE_EQ(project->getFadeLength(), c.changed ? 0.077 : 0.01);
        // Declining stops the tracks' part as well: the track keeps its own setting instead of
        // being switched to a project setting that was never stored.
        EXPECT_EQ(track->getOwnAutoFadeSettings(), c.changed ? nullptr : own);
        EXPECT_EQ(dialog->getModalAnswer(), c.changed ? PAutoFadeEditor::kOkTag : PAutoFadeEditor::kCancelTag)
            << "declined: the dialog stays";
        dialog->releaseRef();
        // Set to null because TearDown would otherwise release the dialog a second time.
        dialog = nullptr;
        // The next dialog is to open on its new track alone. The root still holds the earlier one.
        tracks.clear();
    }
}

TEST_F(AutoFadeDialogTest, CancelChangesNothing)
{
    MAutoFadeSetting* own = setting(0, 0.01);
    MAudioTrackEvent* track = addTrack(u"Drums", own);
    open();
    dialog->getSettingsView()->getLengthValue()->setValue(99);
    // Both kinds of change are pending at this point, a new length for the track and the switch to
    // the project, and Cancel must drop the two together.
    toggleUseProject(true);
    press(PAutoFadeEditor::kCancelTag);
    EXPECT_EQ(track->getOwnAutoFadeSettings(), own);
    EXPECT_DOUBLE_EQ(own->getFadeLength(), 0.01);
    EXPECT_EQ(dialog->getModalAnswer(), PAutoFadeEditor::kCancelTag);
}

TEST_F(AutoFadeDialogTest, AsDefaultStoresTheShownSettingAsTheProgramsDefault)
{
    // The program's default goes back as it was for the tests after this.
    MAutoFadeSetting* before = MAutoFadeSetting::getDefault(true);
    MAutoFadeSetting* shown = setting(MAutoFadeSetting::kAutoCrossFade, 0.02);
    auto* view = new PAutoFadeView(shown);
    view->getLengthValue()->setValue(123);
    // The default is stored at once from what the view shows, 123 ms, with no OK needed. The
    // setting behind the view keeps its 0.02 seconds.
    view->getAsDefaultValue()->editValue(1);
    MAutoFadeSetting* stored = MAutoFadeSetting::getDefault(false);
    ASSERT_NE(stored, nullptr);
    EXPECT_DOUBLE_EQ(stored->getFadeLength(), 0.123);
    EXPECT_TRUE(stored->hasFlag(MAutoFadeSetting::kAutoCrossFade));
    EXPECT_DOUBLE_EQ(shown->getFadeLength(), 0.02) << "the shown setting stays";
    view->releaseRef();
    shown->releaseRef();
    // There may have been no default to put back. The reference obtained above is given up after
    // it has been stored again.
    if (before)
    {
        before->storeAsDefault();
        before->releaseRef();
    }
}

TEST_F(AutoFadeDialogTest, WithoutAnAudioTrackOrItsProjectTheWindowIsEmpty)
{
    // A track outside every project.
    auto* loose = new MAudioTrackEvent(root, PConnectionInfo(), u"Loose");
    std::vector<MAudioTrackEvent*> targets{loose};
    auto* empty = new PAutoFadeEditor(targets);
    // The track was never inserted into the root's list. The dialog can still be made, but it has
    // no settings view and no switch, so callers have to expect null from both.
    EXPECT_EQ(empty->getSettingsView(), nullptr);
    EXPECT_EQ(empty->getUseProjectValue(), nullptr);
    empty->releaseRef();
    // No list has taken over this track, so the test holds its reference and releases it after the
    // dialog.
    loose->releaseRef();
}

} // namespace

// Playback takes a stored curve's values as gains: shapes the panels give in
// percent are stored over 0..1.
// A copy of the settings view has no switches, length or crossfade pair of
// its own: it keeps naming the fade curves after its original has gone,
// follows a loaded setting, stores its curves alone and leaves the target's
// switches, length and crossfade curves as they were.
TEST_F(AutoFadeDialogTest, ACopyOfTheViewHoldsItsFadeCurvesAndStoresOnlyThem)
{
    MAutoFadeSetting* own = setting(0, 0.01);
    MAutoFadeSetting* second = setting(0, 0.02);
    second->setFadeOutCurve(autoFadeCurve({{0.0, 1.0}, {0.5, 0.8}, {1.0, 0.0}}));
    auto* view = new PAutoFadeView(own);
    MInterpolator* fadeIn = view->getFadeInCurve();
    // The test's own reference keeps the curve alive to the end, so the counts can still be read
    // after both views are gone.
    fadeIn->addRef();
    // Taken as a base because the original view and its panels hold several references whose
    // number does not matter here.
    const int32 refsBefore = fadeIn->getRefCount();

    auto* copy = static_cast<PAutoFadeView*>(view->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getFadeInCurve(), fadeIn);
    EXPECT_EQ(copy->getFadeOutCurve(), view->getFadeOutCurve());
    EXPECT_EQ(copy->getShownSetting(), own);
    EXPECT_EQ(copy->getColumnLeft(), view->getColumnLeft());
    EXPECT_EQ(copy->getColumnWidth(), view->getColumnWidth());
    EXPECT_EQ(copy->countSubViews(), 0);
    EXPECT_EQ(copy->getCrossfadeView(), nullptr);
    // Copying adds exactly one reference, shared curve or not: the copy has no panels that would
    // add more.
    EXPECT_EQ(fadeIn->getRefCount(), refsBefore + 1);
    view->releaseRef();
    // The original's panels went with it: the test's reference and the copy's.
    EXPECT_EQ(fadeIn->getRefCount(), 2);
    // The same question asked of the list of preset pointers: one is left that names this curve,
    // and it belongs to the copy.
    EXPECT_EQ(FPresetPointerList::instance().countNaming(fadeIn), 1);

    copy->loadSettings(second);
    EXPECT_EQ(copy->getShownSetting(), second);
    ASSERT_EQ(copy->getFadeOutCurve()->countPoints(), 3);
    // Its switch and length differ from those of the setting just loaded, so a copy that stored
    // more than its curves would be noticed.
    MAutoFadeSetting* target = setting(MAutoFadeSetting::kAutoCrossFade, 0.04);
    // Kept to compare by pointer: even an equal clone in their place would count as a change.
    MInterpolator* crossIn = target->getCrossFadeInCurve();
    MInterpolator* crossOut = target->getCrossFadeOutCurve();
    copy->storeSettings(target);
    EXPECT_TRUE(target->hasFlag(MAutoFadeSetting::kAutoCrossFade));
    EXPECT_DOUBLE_EQ(target->getFadeLength(), 0.04);
    EXPECT_EQ(target->getCrossFadeInCurve(), crossIn);
    EXPECT_EQ(target->getCrossFadeOutCurve(), crossOut);
    ASSERT_NE(target->getFadeOutCurve(), nullptr);
    EXPECT_EQ(target->getFadeOutCurve()->countPoints(), 3);
    EXPECT_NE(target->getFadeOutCurve(), copy->getFadeOutCurve()) << "a clone";

    copy->releaseRef();
    // The copy has given back its reference, and the one taken at the start of the test is left.
    EXPECT_EQ(fadeIn->getRefCount(), 1);
    fadeIn->releaseRef();
    target->releaseRef();
    second->releaseRef();
    own->releaseRef();
}

TEST_F(AutoFadeDialogTest, CurvesShapedInThePanelsAreStoredAsGains)
{
    MAutoFadeSetting* own = setting(MAutoFadeSetting::kAutoCrossFade, 0.01);
    auto* view = new PAutoFadeView(own);
    PCrossFadeEditView* pair = view->getCrossfadeView();
    // Choosing equal power exchanges the curves of the pair, so the class is checked before the
    // stored values are judged.
    pair->getEqualPowerValue()->editValue(1);
    ASSERT_STREQ(pair->getLink()->getFadeIn()->className(), "MEqualPowerInterpolator");
    ASSERT_TRUE(PFadeEditView::applyPreset(view->getFadeInCurve(), PFadeEditView::kFadeInPresets, 2));
    auto* target = new MAutoFadeSetting;
    view->storeSettings(target);
    const struct
    {
        MInterpolator* curve;
        // At the middle of an equal-power crossfade both sides have a gain of sqrt(0.5), about
        // 0.707: the squares, 0.5 and 0.5, add up to 1 and the loudness holds.
        double middleGain;
        const char* what;
    } stored[] = {
        {target->getCrossFadeInCurve(), std::sqrt(0.5), "crossfade-in"},
        {target->getCrossFadeOutCurve(), std::sqrt(0.5), "crossfade-out"},
        {target->getFadeInCurve(), 0.707106767811, "fade-in"},
    };
    for (const auto& row : stored)
    {
        ASSERT_NE(row.curve, nullptr) << row.what;
        // A curve stored in percent would reach 100 here, and playback would multiply the sound by
        // that.
        EXPECT_DOUBLE_EQ(row.curve->getYMax(), 1.0) << row.what;
        // The middle is taken from the curve's own ends, so the check does not assume that it runs
        // from 0 to 1.
        const double middle = (row.curve->getXMin() + row.curve->getXMax()) / 2.0;
        EXPECT_NEAR(row.curve->getValue(middle), row.middleGain, 1e-6) << row.what;
        // Steps through the whole curve in hundredths, because a curve can be right at its middle
        // and maximum point and still swing above 1 in between. The tiny margin allows for
        // rounding.
        for (double x = row.curve->getXMin(); x <= row.curve->getXMax(); x += 0.01)
            ASSERT_LE(row.curve->getValue(x), 1.0 + 1e-9) << row.what << " at " << x;
    }
    target->releaseRef();
    view->releaseRef();
    own->releaseRef();
}

// The dialog as the headless display draws it, with both fade curves of its
// first page, the length and the switches; the X server's picture of the
// same dialog must equal it (pautofadedialog_x11test.cpp).
TEST_F(AutoFadeDialogTest, TheDialogLooksAsItsReviewedPicture)
{
    Platform::HeadlessDisplay display;
    // The program now points at a local object, so this must be undone before the function ends.
    UPlatformDisplay::set(&display);
    UScheme::createDefaultSchemes();
    Platform::Image picture;
    bool drawn = false;
    {
        // The scene lives just for the inner block and is gone before the scheme and the display
        // are reset.
        AutoFadeDialogPicture::Scene scene;
        ASSERT_TRUE(scene.isLoaded());
        addTrack(u"Drums", AutoFadeDialogPicture::setting());
        open();
        ASSERT_NE(dialog->getSettingsView(), nullptr);
        dialog->show();
        // What the X server's event loop delivers before it draws.
        FDependencies::instance()->flushDeferred(nullptr);
        FMessenger::instance()->deliverMessages();
        // Draws at once; without it the back buffer might not hold the finished dialog when it is
        // copied.
        dialog->updateNow(true);
        // The outcome is noted and asserted after the reset below, so a failed drawing does not
        // leave the next test with this display. The copy into picture also lets the comparison
        // run after the dialog is hidden.
        drawn = dialog->getBackBuffer() && dialog->getBackBuffer()->toImage(picture);
        dialog->hide();
    }
    UScheme::setCurrent(nullptr);
    UPlatformDisplay::set(nullptr);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(
        QuivraTesting::compareWithReference(picture, QUIVRA_EDITORS_TEST_DATA, AutoFadeDialogPicture::kName),
        "");
}

// A copy of the dialog holds the same tracks again and a track setting of its
// own; it has none of the original's controls, so its OK stores nothing.
// Whichever goes first, the tracks get back every reference.
TEST_F(AutoFadeDialogTest, ACopyOfTheDialogHoldsTheTracksAgainAndItsOkStoresNothing)
{
    addTrack(u"Drums", setting(0, 0.01));
    addTrack(u"Bass", nullptr);
    // Counts from before any dialog exists; the checks below are relative to them.
    std::vector<int32> refs;
    for (MAudioTrackEvent* track : tracks)
        refs.push_back(track->getRefCount());
    // Runs once for either order of destruction, as a reference shared or released by mistake may
    // show up in just one of them.
    for (bool originalFirst : {true, false})
    {
        SCOPED_TRACE(originalFirst ? "the original goes first" : "the copy goes first");
        auto* original = new PAutoFadeEditor(tracks);
        // The track's edits move into a setting of the dialog's own.
        original->getSettingsView()->getLengthValue()->setValue(33);
        // Switching to the project is what makes the dialog set the typed 33 ms aside, so that
        // there is a track setting to copy.
        original->getUseProjectValue()->editValue(1);
        ASSERT_NE(original->getTrackSetting(), nullptr);

        auto* copy = static_cast<PAutoFadeEditor*>(original->clone());
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy->className(), "PAutoFadeEditor");
        ASSERT_NE(original->getTitle().text16(), nullptr);
        EXPECT_TRUE(copy->getTitle() == original->getTitle().text16());
        EXPECT_EQ(copy->getTargets(), original->getTargets());
        // One reference from the original and one from the copy for each track.
        for (size_t i = 0; i < tracks.size(); ++i)
            EXPECT_EQ(tracks[i]->getRefCount(), refs[i] + 2) << i;
        ASSERT_NE(copy->getTrackSetting(), nullptr);
        // Equal in content but a separate object, so either dialog can go without taking the
        // other's setting with it.
        EXPECT_NE(copy->getTrackSetting(), original->getTrackSetting());
        EXPECT_TRUE(copy->getTrackSetting()->isEqual(original->getTrackSetting()));
        EXPECT_DOUBLE_EQ(copy->getTrackSetting()->getFadeLength(), 0.033);
        EXPECT_EQ(copy->getSettingsView(), nullptr);
        EXPECT_EQ(copy->getUseProjectValue(), nullptr);
        EXPECT_EQ(copy->countSubViews(), 0);

        // The copy has no buttons to press, so a loose value with the OK tag is reported to it
        // directly.
        auto* ok = new UValue;
        ok->setController(copy, PAutoFadeEditor::kOkTag, false);
        copy->update(ok, UValue::kChanged);
        // The value lets go of the copy before it is released, as the two are not destroyed
        // together.
        ok->setController(nullptr, 0, false);
        ok->releaseRef();
        EXPECT_EQ(copy->getModalAnswer(), PAutoFadeEditor::kOkTag);
        // The first track still has its 0.01 and the second still none, although the copy carries
        // a setting of 0.033. Without a settings view the OK just records its answer.
        EXPECT_DOUBLE_EQ(tracks[0]->getOwnAutoFadeSettings()->getFadeLength(), 0.01);
        EXPECT_EQ(tracks[1]->getOwnAutoFadeSettings(), nullptr);
        EXPECT_EQ(autoFadeAlerts, 0);

        (originalFirst ? original : copy)->releaseRef();
        // Whichever dialog went, the remaining one must still hold its own reference to the
        // tracks.
        for (size_t i = 0; i < tracks.size(); ++i)
            EXPECT_EQ(tracks[i]->getRefCount(), refs[i] + 1) << i;
        (originalFirst ? copy : original)->releaseRef();
        // Waiting messages are delivered before the last count, so that none of them can still be
        // pending when it is compared with the start.
        FMessenger::instance()->deliverMessages();
        for (size_t i = 0; i < tracks.size(); ++i)
            EXPECT_EQ(tracks[i]->getRefCount(), refs[i]) << i;
    }
}
