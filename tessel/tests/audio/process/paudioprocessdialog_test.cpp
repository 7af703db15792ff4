// The offline process dialog: its mix controls write the process, the two
// crossfades never add up to more than the range, the mix group and the
// buttons, and the runner the works show their editor views through.

#include "audio/process/paudioprocess.h"
#include "audio/process/paudioprocessdialog.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/windows/uframe.h"
#include "processdialogtesting.h"
#include "processtesting.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ProcessDialogTesting;
using namespace ProcessTesting;

namespace
{

// A process at gain 0.5 whose mix mode the test picks, so that a test decides which rows the
// dialog builds. The confirms flag is the answer the work gives when its parameters are put to it:
// true lets Process go through, false stands for a work that refuses them.
class MixedGain : public PGainProcess
{
public:
    // mixMode belongs to a base class, so it is assigned in the body and not in the initializer
    // list. It has to be set before a dialog is built over the process, because the rows follow
    // from it.
    explicit MixedGain(int32 mode) : PGainProcess(0.5) { mixMode = mode; }
    bool confirmParameters() override { return confirms; }
    CmObject* createEditorView() override { return new EditorView; }
    bool confirms = true;
};

// A plug-in's editor view, which is told "CanClose" before its dialog closes.
class QEBFXEditorView : public EditorView
{
    // The view adds no behaviour to EditorView. Its declared identity is the one thing that sets
    // it apart, and APluginEditorIsToldBeforeTheDialogCloses relies on that to get a second
    // "CanClose" call.
    CM_DECLARE_CLASS_IDENTITY(QEBFXEditorView, EditorView)
};

// kMixCombined is left out on purpose: with it the dry row goes away and the wet row gets another
// label, as TheRowsFollowTheMixMode shows.
constexpr int32 kAllRows =
    PAudioProcess::kMixWetDry | PAudioProcess::kMixTail | PAudioProcess::kMixCrossfades;

// Plays the user in every dialog run during the scope.
class DialogUser
{
public:
    using Play = std::function<void(PAudioProcessDialog&)>;
    // Installs two runners and keeps what they replaced. The lambda holds a pointer to this
    // object, which is why copying is deleted and why the scope must outlive every dialog run in
    // it.
    explicit DialogUser(Play play) : play(std::move(play))
    {
        previousRunner = UModalDialog::setRunner(
            [this](UModalDialog& shown)
            {
                ++runs;
                // A modal dialog of another type is counted in runs but not played. The member is
                // reached as this->play because the plain name would mean the constructor's
                // parameter, which has already been moved from.
                if (auto* dialog = dynamic_cast<PAudioProcessDialog*>(&shown); dialog && this->play)
                    this->play(*dialog);
                // No event loop runs here: the play acts on the dialog at once, and the answer it
                // left behind goes straight back to the caller, so the test never waits for a
                // user.
                return shown.getModalAnswer();
            });
        previousDialog = PAudioWork::setDialogRunner(&PAudioProcessDialog::run);
    }
    ~DialogUser()
    {
        // The runner has to go back before the members die, since the installed lambda still
        // points at this object and a later dialog would call into it.
        UModalDialog::setRunner(std::move(previousRunner));
        PAudioWork::setDialogRunner(previousDialog);
    }
    DialogUser(const DialogUser&) = delete;
    DialogUser& operator=(const DialogUser&) = delete;

    int32 runs = 0;

private:
    Play play;
    UModalDialog::Runner previousRunner;
    PAudioWork::DialogRunner previousDialog = nullptr;
};

// Sets the controller's modifier keys for a block and puts the earlier bits back at its end, even
// when a failed assertion leaves the block early. The initializer list reads the old bits before
// the body overwrites them.
class ModifierScope
{
public:
    explicit ModifierScope(int32 bits) : before(UController::instance().getModifiers())
    {
        UController::instance().setModifiers(bits);
    }
    ~ModifierScope() { UController::instance().setModifiers(before); }
    ModifierScope(const ModifierScope&) = delete;
    ModifierScope& operator=(const ModifierScope&) = delete;

private:
    int32 before;
};

} // namespace

class AudioProcessDialog : public ProcessTest
{
protected:
    void SetUp() override
    {
        ProcessTest::SetUp();
        // The remembered state is static and outlives a dialog, so a test that presses Process
        // while expanded would change how the next test's dialog opens. It is therefore cleared
        // both before and after each test.
        PAudioProcessDialog::setRememberedExpanded(false);
    }
    void TearDown() override
    {
        PAudioProcessDialog::setRememberedExpanded(false);
        ProcessTest::TearDown();
    }

    // A dialog over a process of `mode` on a clip of `frames` at 44100 Hz.
    PAudioProcessDialog* open(MixedGain* process, int32 frames = 44100, bool noPreview = false)
    {
        PAudioClip* clip = floatClip("dialog.qraw", frames, 1);
        process->setTarget(clip, 0, frames);
        // The member holds one view at a time. A dialog must be closed before the next open, or
        // the fixture's reference to the earlier view is lost. The default of 44100 frames gives a
        // range of 1000 ms.
        view = new EditorView;
        return new PAudioProcessDialog(view, process, &result, noPreview, u"Gain");
    }
    // Drops the dialog first and then the fixture's own reference to the view, so the view is
    // still alive while the dialog lets go of it. The process is left alone: tests open a second
    // dialog over it and release it themselves at the end.
    void close(PAudioProcessDialog* dialog)
    {
        dialog->release();
        if (view) view->releaseRef();
        view = nullptr;
    }

    EditorView* view = nullptr;
    bool result = false;
};

// Each case starts at wet 0.8 and dry 0.2. Setting wet to 30 writes 0.3 and pulls dry to 1 - 0.3 =
// 0.7, shown as 70; with Option held dry stays at 0.2 and its control at 20. Both the process and
// the control that was not touched are checked, since either could lag behind the other.
TEST_F(AudioProcessDialog, WetAndDryMoveTogetherUnlessOptionIsHeldOrTheControlIsCombined)
{
    struct Case
    {
        const char* what;
        int32 mode;
        int32 tag;
        int32 set;
        int32 modifiers;
        double wet, dry;
        int32 otherShown; // the other control afterwards; -1 when there is none
    };
    const Case cases[] = {
        {"wet 30", kAllRows, PAudioProcessDialog::kWetTag, 30, 0, 0.3, 0.7, 70},
        {"wet 30 with Option", kAllRows, PAudioProcessDialog::kWetTag, 30, UController::kOption, 0.3, 0.2,
         20},
        {"dry 25", kAllRows, PAudioProcessDialog::kDryTag, 25, 0, 0.75, 0.25, 75},
        {"dry 25 with Option", kAllRows, PAudioProcessDialog::kDryTag, 25, UController::kOption, 0.8, 0.25,
         80},
        // Shift is not Option.
        {"wet 40 with Shift", kAllRows, PAudioProcessDialog::kWetTag, 40, UController::kShift, 0.4, 0.6, 60},
        // One control: dry follows inside the process.
        {"combined wet 30", PAudioProcess::kMixWetDry | PAudioProcess::kMixCombined,
         PAudioProcessDialog::kWetTag, 30, 0, 0.3, 0.7, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* process = new MixedGain(c.mode);
        process->setMix(0.8, 0.2);
        PAudioProcessDialog* dialog = open(process);
        UValue* wet = dialog->getControlValue(PAudioProcessDialog::kWetTag);
        UValue* dry = dialog->getControlValue(PAudioProcessDialog::kDryTag);
        ASSERT_NE(wet, nullptr);
        EXPECT_EQ(wet->getValue(), 80) << "opens at the process's mix";
        if (c.otherShown < 0)
        {
            EXPECT_EQ(dry, nullptr);
        }
        else
        {
            EXPECT_EQ(dry->getValue(), 20);
        }
        {
            // The modifiers matter only while the edit is handled, so the scope closes before the
            // values are read back.
            ModifierScope held(c.modifiers);
            dialog->getControlValue(c.tag)->editValue(c.set);
        }
        double w = 0.0, d = 0.0;
        process->getMix(w, d);
        // The controls hold whole percents and the process holds fractions, so the comparison
        // allows for rounding.
        EXPECT_NEAR(w, c.wet, 1e-6);
        EXPECT_NEAR(d, c.dry, 1e-6);
        if (c.otherShown >= 0)
        {
            EXPECT_EQ((c.tag == PAudioProcessDialog::kWetTag ? dry : wet)->getValue(), c.otherShown);
        }
        close(dialog);
        process->releaseRef();
    }
}

// The edited fade keeps its value and the other one gives way. With a range of 2000 ms, pre 800
// leaves 1200, so post 1500 drops to 1200. With the 500 ms tail there are 2500 ms: 800 + 1500 fits
// and nothing moves, while pre 1500 leaves post 1000. Pre 2600 is already longer than the range,
// so post stops at 0 and does not go negative.
TEST_F(AudioProcessDialog, TheCrossfadesNeverAddUpToMoreThanTheRangeAndTail)
{
    struct Case
    {
        const char* what;
        bool tail;
        int32 pre, post; // before
        int32 tag, set;
        int32 preAfter, postAfter;
    };
    const Case cases[] = {
        {"pre 800 lowers post 1500", false, 0, 1500, PAudioProcessDialog::kPreFadeTag, 800, 800, 1200},
        {"post 800 lowers pre 1500", false, 1500, 0, PAudioProcessDialog::kPostFadeTag, 800, 1200, 800},
        {"room left: post stays", false, 0, 1000, PAudioProcessDialog::kPreFadeTag, 1000, 1000, 1000},
        {"longer than the range: post 0", false, 0, 1500, PAudioProcessDialog::kPreFadeTag, 2600, 2600, 0},
        // The tail (500 ms) counts towards the length.
        {"the tail makes room", true, 0, 1500, PAudioProcessDialog::kPreFadeTag, 800, 800, 1500},
        {"with the tail", true, 0, 1500, PAudioProcessDialog::kPreFadeTag, 1500, 1500, 1000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* process = new MixedGain(kAllRows);
        process->setTailLength(500);
        process->setTailEnabled(c.tail);
        // Both fades are switched on before the dialog opens, even at length 0, so the checks at
        // the end can show that a fade lowered to 0 stays enabled.
        process->setPreFade(true, c.pre);
        process->setPostFade(true, c.post);
        // 2000 ms at 44100 Hz.
        PAudioProcessDialog* dialog = open(process, 88200);
        EXPECT_EQ(dialog->getControlValue(PAudioProcessDialog::kPostFadeTag)->getValue(), c.post);
        dialog->getControlValue(c.tag)->editValue(c.set);
        EXPECT_EQ(process->getPreFadeLength(), c.preAfter);
        EXPECT_EQ(process->getPostFadeLength(), c.postAfter);
        EXPECT_EQ(dialog->getControlValue(PAudioProcessDialog::kPreFadeTag)->getValue(), c.preAfter);
        EXPECT_EQ(dialog->getControlValue(PAudioProcessDialog::kPostFadeTag)->getValue(), c.postAfter);
        EXPECT_TRUE(process->isPreFadeEnabled());
        EXPECT_TRUE(process->isPostFadeEnabled());
        close(dialog);
        process->releaseRef();
    }
}

TEST_F(AudioProcessDialog, CheckBoxesAndTailWriteTheProcess)
{
    auto* process = new MixedGain(kAllRows);
    PAudioProcessDialog* dialog = open(process);
    dialog->getControlValue(PAudioProcessDialog::kTailOnTag)->editValue(1);
    dialog->getControlValue(PAudioProcessDialog::kTailTag)->editValue(2500);
    dialog->getControlValue(PAudioProcessDialog::kPreFadeOnTag)->editValue(1);
    EXPECT_TRUE(process->isTailEnabled());
    EXPECT_EQ(process->getTailLength(), 2500);
    // 2500 ms at 44100 Hz is 2.5 * 44100 = 110250 frames. This is read while the tail is still on.
    EXPECT_EQ(process->tailFrames(), 110250);
    EXPECT_TRUE(process->isPreFadeEnabled());
    EXPECT_FALSE(process->isPostFadeEnabled());
    dialog->getControlValue(PAudioProcessDialog::kTailOnTag)->editValue(0);
    EXPECT_FALSE(process->isTailEnabled());
    EXPECT_EQ(process->getTailLength(), 2500) << "off keeps the length";
    close(dialog);
    process->releaseRef();
}

// The group exists as soon as the mode asks for at least one row, and the "More..." button comes
// and goes with it. Mode 0 has neither, yet still gets Preview, Process and Cancel.
TEST_F(AudioProcessDialog, TheRowsFollowTheMixMode)
{
    using D = PAudioProcessDialog;
    struct Case
    {
        int32 mode;
        bool group, wet, dry, tail, fades;
        const char16* wetLabel;
    };
    const Case cases[] = {
        {0, false, false, false, false, false, nullptr},
        {PAudioProcess::kMixWetDry, true, true, true, false, false, u"Wet mix"},
        {PAudioProcess::kMixWetDry | PAudioProcess::kMixCombined, true, true, false, false, false,
         u"Dry/Wet mix"},
        {PAudioProcess::kMixTail, true, false, false, true, false, nullptr},
        // Combined, crossfades and bit 16: no wet row without bit 1.
        {PAudioProcess::kDefaultMixMode, true, false, false, false, true, nullptr},
        {kAllRows, true, true, true, true, true, u"Wet mix"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        auto* process = new MixedGain(c.mode);
        PAudioProcessDialog* dialog = open(process);
        EXPECT_EQ(dialog->getMixGroup() != nullptr, c.group);
        EXPECT_EQ(dialog->findControlByTag(D::kMoreTag) != nullptr, c.group)
            << "no \"More...\" without a group";
        EXPECT_EQ(dialog->getControlValue(D::kWetTag) != nullptr, c.wet);
        EXPECT_EQ(dialog->getControlValue(D::kDryTag) != nullptr, c.dry);
        EXPECT_EQ(dialog->getControlValue(D::kTailTag) != nullptr, c.tail);
        EXPECT_EQ(dialog->getControlValue(D::kTailOnTag) != nullptr, c.tail);
        EXPECT_EQ(dialog->getControlValue(D::kPreFadeTag) != nullptr, c.fades);
        EXPECT_EQ(dialog->getControlValue(D::kPostFadeOnTag) != nullptr, c.fades);
        EXPECT_NE(dialog->findControlByTag(D::kPreviewTag), nullptr);
        EXPECT_EQ(titleOf(*dialog, D::kProcessTag), u" Process ");
        EXPECT_EQ(titleOf(*dialog, D::kCancelTag), u"Cancel");
        if (c.wetLabel)
        {
            bool found = false;
            // The label is looked up by its text among the group's children. The null test comes
            // first because a std::u16string must not be built from a null pointer.
            for (UView* child : dialog->getMixGroup()->subViews())
                if (child->getTitle().text16() && std::u16string(child->getTitle().text16()) == c.wetLabel)
                    found = true;
            EXPECT_TRUE(found);
        }
        close(dialog);
        process->releaseRef();
    }
}

TEST_F(AudioProcessDialog, MoreShowsTheMixGroupAndTheStateIsRememberedOnProcess)
{
    using D = PAudioProcessDialog;
    auto* process = new MixedGain(kAllRows);
    PAudioProcessDialog* dialog = open(process);
    ASSERT_NE(dialog->getMixGroup(), nullptr);
    EXPECT_FALSE(dialog->isExpanded());
    EXPECT_FALSE(dialog->getMixGroup()->isShown());
    EXPECT_EQ(titleOf(*dialog, D::kMoreTag), u"More...");
    // The collapsed height is the base for the later checks: expanding must add exactly the
    // group's height, and collapsing must give back this same number.
    const int32 collapsed = dialog->getFrameRect().getHeight();
    EXPECT_GT(dialog->getMixGroupHeight(), 0);

    press(*dialog, D::kMoreTag);
    EXPECT_TRUE(dialog->isExpanded());
    EXPECT_TRUE(dialog->getMixGroup()->isShown());
    EXPECT_EQ(titleOf(*dialog, D::kMoreTag), u"Less...");
    EXPECT_EQ(dialog->getFrameRect().getHeight(), collapsed + dialog->getMixGroupHeight());
    // The buttons stay below the group.
    EXPECT_GE(dialog->getButtonRow()->getParent()->getFrameRect().top,
              dialog->getMixGroup()->getFrameRect().bottom);

    press(*dialog, D::kMoreTag);
    EXPECT_FALSE(dialog->isExpanded());
    EXPECT_EQ(dialog->getFrameRect().getHeight(), collapsed);
    press(*dialog, D::kMoreTag);
    EXPECT_FALSE(PAudioProcessDialog::getRememberedExpanded()) << "only a process remembers";
    // The third press on "More..." left the dialog expanded, so Process now stores true. Pressing
    // it while collapsed would leave nothing to tell from the value set in SetUp.
    press(*dialog, D::kProcessTag);
    EXPECT_TRUE(PAudioProcessDialog::getRememberedExpanded());
    EXPECT_TRUE(result);
    close(dialog);

    // The next dialog opens expanded, at the full height.
    dialog = open(process);
    EXPECT_TRUE(dialog->isExpanded());
    EXPECT_TRUE(dialog->getMixGroup()->isShown());
    EXPECT_EQ(titleOf(*dialog, D::kMoreTag), u"Less...");
    EXPECT_EQ(dialog->getFrameRect().getHeight(), collapsed + dialog->getMixGroupHeight());
    close(dialog);
    process->releaseRef();
}

// A change to the process's preview flag does not reach the button by itself; the dialog picks it
// up on the controller's idle tick. The test calls idle() by hand for that, with the dialog
// registered as an idle client from opening to closing.
TEST_F(AudioProcessDialog, ThePreviewButtonFollowsTheWorkOnTheIdleTick)
{
    using D = PAudioProcessDialog;
    auto* process = new MixedGain(kAllRows);
    process->setPreviewEnabled(false);
    PAudioProcessDialog* dialog = open(process);
    EXPECT_TRUE(UController::instance().isIdleClient(dialog));
    UControl* preview = dialog->findControlByTag(D::kPreviewTag);
    EXPECT_FALSE(preview->isControlEnabled());
    process->setPreviewEnabled(true);
    UController::instance().idle();
    EXPECT_TRUE(preview->isControlEnabled());
    close(dialog);
    // A dialog that stayed registered after its release would be called by the next idle tick.
    EXPECT_FALSE(UController::instance().isIdleClient(dialog));

    // Without a preview the button stays disabled and no idle tick is asked for.
    dialog = open(process, 44100, true);
    preview = dialog->findControlByTag(D::kPreviewTag);
    EXPECT_FALSE(preview->isControlEnabled());
    EXPECT_FALSE(UController::instance().isIdleClient(dialog));
    UController::instance().idle();
    EXPECT_FALSE(preview->isControlEnabled());
    press(*dialog, D::kPreviewTag);
    EXPECT_FALSE(PAudioWorkState::previewRunning.load());
    close(dialog);
    process->releaseRef();
}

TEST_F(AudioProcessDialog, ARefusedValueTestStartsNoPreviewAndKeepsTheDialogOpen)
{
    using D = PAudioProcessDialog;
    auto* process = new MixedGain(kAllRows);
    PAudioProcessDialog* dialog = open(process);
    view->valueTestAnswer = -1;
    press(*dialog, D::kPreviewTag);
    // The count is read before canClose() is called below, so it covers the press alone.
    EXPECT_EQ(view->valueTests.load(), 1);
    EXPECT_FALSE(dialog->isPreviewRequested());
    EXPECT_FALSE(PAudioWorkState::previewRunning.load());
    EXPECT_EQ(titleOf(*dialog, D::kPreviewTag), u"Preview");
    EXPECT_FALSE(dialog->canClose());
    view->valueTestAnswer = 0;
    EXPECT_TRUE(dialog->canClose());
    close(dialog);
    process->releaseRef();
}

// The dialog works on the caller's own bool through the pointer: true opens the box at 1, and each
// edit shows in the variable at once, without waiting for Process. With no pointer set there is no
// box at all.
TEST_F(AudioProcessDialog, CreateNewVersionWritesTheCallersByte)
{
    bool option = true;
    PAudioWorkState::setCreateNewVersionFlag(&option);
    auto* process = new MixedGain(0);
    PAudioProcessDialog* dialog = open(process);
    UValue* box = dialog->getControlValue(PAudioProcessDialog::kNewVersionTag);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getValue(), 1);
    box->editValue(0);
    EXPECT_FALSE(option);
    box->editValue(1);
    EXPECT_TRUE(option);
    close(dialog);

    // The pointer refers to a local variable, so it has to be cleared before the test returns;
    // left set, later code would write through a dangling address.
    PAudioWorkState::setCreateNewVersionFlag(nullptr);
    dialog = open(process);
    EXPECT_EQ(dialog->getControlValue(PAudioProcessDialog::kNewVersionTag), nullptr);
    EXPECT_EQ(dialog->findControlByTag(PAudioProcessDialog::kNewVersionTag), nullptr);
    close(dialog);
    process->releaseRef();
}

// runDialog() goes through the runners that DialogUser installs, and its result is true only in
// the case where Process is pressed and the work accepts its parameters.
TEST_F(AudioProcessDialog, AWorkShowsItsEditorViewThroughTheRunner)
{
    using D = PAudioProcessDialog;
    struct Case
    {
        const char* what;
        std::function<void(PAudioProcessDialog&)> play;
        bool confirms;
        bool chosen;
        int32 runs;
    };
    const Case cases[] = {
        {"Process", [](PAudioProcessDialog& d) { press(d, D::kProcessTag); }, true, true, 1},
        {"Cancel", [](PAudioProcessDialog& d) { press(d, D::kCancelTag); }, true, false, 1},
        {"Escape", [](PAudioProcessDialog& d) { d.onKeyDown(UKeyCode(0, UKeyCode::kEscape, 0)); }, true,
         false, 1},
        // The work refuses its parameters: the dialog stays; closed at last
        // it is no confirmation.
        {"refused parameters", [](PAudioProcessDialog& d) { press(d, D::kProcessTag); }, false, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        bool stayed = false;
        DialogUser user(
            [&](PAudioProcessDialog& dialog)
            {
                c.play(dialog);
                // A dialog that took its answer is already disposed here. The refused one is not,
                // so it is closed by hand; otherwise the run would return with the dialog still
                // open. Closing this way leaves no confirmation, hence chosen is false.
                stayed = !dialog.isDisposed();
                if (stayed) dialog.close();
            });
        auto* process = new MixedGain(kAllRows);
        process->confirms = c.confirms;
        process->setTarget(floatClip("shown.qraw", 4410, 1), 0, 4410);
        EXPECT_EQ(process->runDialog(0), c.chosen);
        EXPECT_EQ(user.runs, c.runs);
        EXPECT_EQ(stayed, !c.confirms);
        // The process must forget its dialog once the run is over, whichever way it ended.
        EXPECT_EQ(process->getDialog(), nullptr);
        process->releaseRef();
    }
}

// The editor's title decides the container: "Gain" gets a UFrame, while "Gain no-frame" gets a
// view that is not one. In both cases the editor is a direct child of the content view. The null
// result pointer is accepted, as no button is pressed here.
TEST_F(AudioProcessDialog, ANoFrameEditorViewSitsInAPlainView)
{
    auto* process = new MixedGain(0);
    process->setTarget(floatClip("frames.qraw", 4410, 1), 0, 4410);
    for (const char16* title : {u"Gain", u"Gain no-frame"})
    {
        auto* editor = new EditorView(title);
        auto* dialog = new PAudioProcessDialog(editor, process, nullptr, false, u"Gain");
        const bool framed = dynamic_cast<UFrame*>(dialog->getContentView()) != nullptr;
        EXPECT_EQ(framed, std::u16string(title) == u"Gain");
        EXPECT_EQ(editor->getParent(), dialog->getContentView());
        EXPECT_GE(dialog->getWidth(), editor->getFrameRect().getWidth());
        dialog->release();
        editor->releaseRef();
    }
    process->releaseRef();
}

TEST_F(AudioProcessDialog, AnEditorViewThatGrowsMovesTheRowsBelowIt)
{
    auto* process = new MixedGain(kAllRows);
    // Set before opening, so the group is shown from the start and the rows below the editor
    // include it.
    PAudioProcessDialog::setRememberedExpanded(true);
    PAudioProcessDialog* dialog = open(process);
    const int32 width = dialog->getFrameRect().getWidth();
    const int32 height = dialog->getFrameRect().getHeight();
    const int32 groupTop = dialog->getMixGroup()->getFrameRect().top;
    // The editor asks its parent for 200 more pixels each way.
    URect grown = view->getFrameRect();
    grown.right += 200;
    grown.bottom += 200;
    // The request goes to the parent, not to the view itself, so that the growth passes up to the
    // dialog and its layout follows.
    view->getParent()->setChildFrame(view, grown, false);
    EXPECT_EQ(dialog->getMixGroup()->getFrameRect().top, groupTop + 200);
    EXPECT_EQ(dialog->getFrameRect().getHeight(), height + 200);
    // The height must grow by exactly 200, since the rows are stacked. The width only has to hold
    // the wider of the old dialog and the grown editor, so a lower bound is enough.
    EXPECT_GE(dialog->getFrameRect().getWidth(), std::max(width, grown.getWidth()));
    EXPECT_GE(dialog->getButtonRow()->getParent()->getFrameRect().top,
              dialog->getMixGroup()->getFrameRect().bottom);
    close(dialog);
    process->releaseRef();
}

// Cancel runs the may-close test, which asks a plain editor view once. The plug-in view is told
// once more before the dialog goes, which makes two.
TEST_F(AudioProcessDialog, APluginEditorIsToldBeforeTheDialogCloses)
{
    using D = PAudioProcessDialog;
    auto* process = new MixedGain(kAllRows);
    process->setTarget(floatClip("plugin.qraw", 4410, 1), 0, 4410);
    struct Case
    {
        bool plugin;
        int32 canCloses; // the may-close test asks every editor view once
    };
    for (const Case& c : {Case{false, 1}, Case{true, 2}})
    {
        SCOPED_TRACE(c.plugin);
        EditorView* editor = c.plugin ? new QEBFXEditorView : new EditorView;
        // Starts as true so that the false expected below proves that Cancel wrote the result.
        bool chosen = true;
        auto* dialog = new PAudioProcessDialog(editor, process, &chosen, false, u"Gain");
        press(*dialog, D::kCancelTag);
        // Disposed means closed, not deleted: the test's reference keeps the object valid until
        // release() below.
        EXPECT_TRUE(dialog->isDisposed());
        EXPECT_FALSE(chosen);
        EXPECT_EQ(editor->canCloses.load(), c.canCloses);
        dialog->release();
        editor->releaseRef();
    }
    process->releaseRef();
}
