// The fade editor dialog on the headless display: one editor of a kind,
// apply as one undoable step (and nothing for an unchanged curve), the owner
// window's offer first (with the length only when asked for), restore and
// default, the length field, the child window of its opener, and closing
// itself after the event or its fade goes.

#include "editors/audio/pfadeeditor.h"

#include "audio/editing/mfadeeditortarget.h"
#include "audio/events/mfade.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/settings/fdefaultpool.h"
#include "editors/audio/pfadeeditview.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/presets/fpresetpointer.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uframe.h"
#include "gui/windows/uwindowmanager.h"
#include "model/curves/minterpolator.h"
#include "model/editing/meditvalues.h"
#include "platform/display/display.h"
#include "tessel/tests/audio/events/audiocommandtesting.h"
#include "transport/time/ttime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace AudioCommandTesting;

namespace
{

std::u16string titleOf(UWindow* window)
{
    return window->getTitle().text16() ? window->getTitle().text16() : u"";
}

int32 countWindows()
{
    std::vector<UWindow*> all;
    UWindow::collectAll(all);
    return static_cast<int32>(all.size());
}

int32 countEditors()
{
    CmLinkedList windows;
    windows.ownership = 0;
    return UDesktop::collectWindows("PFadeEditor", windows);
}

// A window that answers the dialog's offer as told, logging what it got.
class OwnerWindow : public UWindow
{
public:
    explicit OwnerWindow(bool performs)
        : UWindow(Veltraxon::Rect(0, 0, 400, 300), u"owner"), performs(performs)
    {
    }
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Interpret")) return UWindow::notify(message);
        auto* action = static_cast<GAction*>(message.getObject("Action"));
        if (!action) return false;
        offers.push_back(action->getCategory() == "Audio" && action->getName() == "Apply Fade Curve"
                             ? "Apply Fade Curve"
                             : "other");
        fadeIn = action->getInt("Fade In");
        curve = action->getObject("Curve");
        event = action->getObject("Event");
        CmObject* given = action->getObject("Length");
        lengthSeconds = given && given->isA("TTime") ? static_cast<TTime*>(given)->seconds() : -1.0;
        return performs;
    }
    bool performs;
    std::vector<std::string> offers;
    int64 fadeIn = 0;
    CmObject* curve = nullptr;
    CmObject* event = nullptr;
    double lengthSeconds = -1.0; // -1: no "Length"
};

class FadeEditorTest : public AudioCommandFixture
{
protected:
    void SetUp() override
    {
        AudioCommandFixture::SetUp();
        UPlatformDisplay::set(&display);
        history = MCommand::historyOf(root);
        history->clear();
    }
    void TearDown() override
    {
        UDesktop::closeWindowsOfKind("PFadeEditor");
        FMessenger::instance()->deliverMessages();
        history->clear();
        UPlatformDisplay::set(nullptr);
        AudioCommandFixture::TearDown();
    }
    MAudioEvent* fadedEvent(double start)
    {
        MAudioEvent* made = event(start, 4.0);
        made->setFadeInLength(1.0);
        made->setFadeOutLength(0.5);
        return made;
    }
    UValue* controlValue(PFadeEditor* editor, int32 tag)
    {
        // The controls target the dialog; a plain value with the tag does too.
        auto* value = new UValue;
        value->setController(editor, tag, false);
        pressed.push_back(value);
        return value;
    }
    void press(PFadeEditor* editor, int32 tag)
    {
        UValue* value = controlValue(editor, tag);
        editor->update(value, 1);
    }
    void TearDownValues()
    {
        for (UValue* value : pressed)
        {
            value->setController(nullptr, 0, false);
            value->releaseRef();
        }
        pressed.clear();
    }

    Platform::HeadlessDisplay display;
    GActionProcessor* history = nullptr;
    std::vector<UValue*> pressed;
};

} // namespace

TEST_F(FadeEditorTest, OneEditorOfAKindWithItsTitleAndFrame)
{
    clip->setName(u"Kick");
    MAudioEvent* first = fadedEvent(0.0);
    MAudioEvent* second = fadedEvent(10.0);

    auto* fadeIn = PFadeEditor::open(first, context, PFadeEditor::kFadeIn);
    auto* fadeOut = PFadeEditor::open(first, context, PFadeEditor::kFadeOut);
    EXPECT_EQ(titleOf(fadeIn), u"Fade In: Kick");
    EXPECT_EQ(titleOf(fadeOut), u"Fade Out: Kick");
    EXPECT_EQ(fadeIn->getDialogStyle() & PFadeEditor::kStyle, PFadeEditor::kStyle);
    EXPECT_EQ(countEditors(), 2);
    // The edited copy runs 0..100 on both axes, the model's curve stays.
    ASSERT_NE(fadeIn->getEditCurve(), nullptr);
    EXPECT_EQ(fadeIn->getEditCurve()->getXMax(), 100.0);
    EXPECT_EQ(fadeIn->getEditCurve()->getYMax(), 100.0);
    EXPECT_NE(fadeIn->getEditCurve(), first->getFadeIn()->getCurve());

    // A new fade-in editor closes the other one; the fade-out one stays.
    auto* another = new PFadeEditor(second, context, PFadeEditor::kFadeIn);
    another->attachToDesktop();
    another->releaseRef();
    another->show();
    EXPECT_EQ(countEditors(), 2);
    EXPECT_EQ(PFadeEditor::findOpen(PFadeEditor::kFadeIn), another);
    EXPECT_EQ(PFadeEditor::findOpen(PFadeEditor::kFadeOut), fadeOut);

    // Opening for another event retargets the open editor.
    EXPECT_EQ(PFadeEditor::open(first, context, PFadeEditor::kFadeIn), another);
    EXPECT_EQ(another->getEvent(), first);

    // Through the window manager, as the audio edit methods ask for it.
    // What the start-up's initializer does.
    PFadeEditorFactory::instance();
    UWindowFactory* factory = UWindowManager::instance()->findFactory("PFadeEditor");
    ASSERT_NE(factory, nullptr);
    auto* target = new MFadeEditorTarget(second, context, 1);
    UWindow* opened = factory->openWindow(nullptr, target);
    target->releaseRef();
    EXPECT_EQ(opened, fadeOut);
    EXPECT_EQ(fadeOut->getEvent(), second);
    EXPECT_TRUE(factory->ownsWindow(opened));
}

bool fadeEditorHelp(const char16*)
{
    return true;
}

// The help button and topic come only with online help.
TEST_F(FadeEditorTest, HelpOnlyWithOnlineHelp)
{
    MAudioEvent* faded = fadedEvent(0.0);
    const struct
    {
        bool help;
        int32 kind;
        std::u16string topic;
    } cases[] = {{false, PFadeEditor::kFadeIn, u""},
                 {true, PFadeEditor::kFadeIn, u"audio/fade in"},
                 {true, PFadeEditor::kFadeOut, u"audio/fade out"}};
    for (const auto& c : cases)
    {
        UController::setHelpOpener(c.help ? &fadeEditorHelp : nullptr);
        auto* editor = new PFadeEditor(faded, context, c.kind);
        const Veltraxon::String& topic = editor->getHelpTopic();
        EXPECT_EQ(std::u16string(topic.text16() ? topic.text16() : u""), c.topic) << c.help;
        CmLinkedList helps;
        helps.ownership = 0;
        editor->findViewsOfClass("UHelpButton", helps, true);
        EXPECT_EQ(helps.count(), c.help ? 1 : 0) << c.help;
        editor->releaseRef();
    }
    UController::setHelpOpener(nullptr);
}

TEST_F(FadeEditorTest, ApplyIsOneStepAndNothingForAnUnchangedCurve)
{
    MAudioEvent* faded = fadedEvent(0.0);
    auto* editor = PFadeEditor::open(faded, context, PFadeEditor::kFadeIn);
    const double modelXMax = faded->getFadeIn()->getCurve()->getXMax();

    // Unchanged: no step.
    press(editor, PFadeEditor::kApplyTag);
    EXPECT_EQ(history->getUndoAction(), nullptr);

    ASSERT_TRUE(PFadeEditView::applyPreset(editor->getEditCurve(), PFadeEditView::kFadeInPresets, 3));
    press(editor, PFadeEditor::kApplyTag);
    GAction* step = history->getUndoAction();
    ASSERT_NE(step, nullptr);
    MInterpolator* model = faded->getFadeIn()->getCurve();
    ASSERT_EQ(model->countPoints(), 3);
    // In the model's own range, not the editing one.
    EXPECT_DOUBLE_EQ(model->getXMax(), modelXMax);
    EXPECT_DOUBLE_EQ(model->getPoint(1)->x, modelXMax / 2.0);

    // Again with the curve as applied: nothing more.
    press(editor, PFadeEditor::kApplyTag);
    EXPECT_EQ(history->getUndoAction(), step);

    history->undo();
    EXPECT_NE(faded->getFadeIn()->getCurve()->countPoints(), 3);
    TearDownValues();
}

TEST_F(FadeEditorTest, TheOwnerWindowIsOfferedTheEditFirst)
{
    for (bool performs : {true, false})
    {
        MAudioEvent* faded = fadedEvent(performs ? 0.0 : 20.0);
        auto* owner = new OwnerWindow(performs);
        auto* editor = new PFadeEditor(faded, context, PFadeEditor::kFadeOut);
        owner->addChildWindow(editor);
        PFadeEditView::applyPreset(editor->getEditCurve(), PFadeEditView::kFadeOutPresets, 0);
        editor->applyFadeCurve();
        EXPECT_EQ(owner->offers, std::vector<std::string>{"Apply Fade Curve"});
        EXPECT_EQ(owner->curve, editor->getEditCurve());
        EXPECT_EQ(owner->event, faded);
        // Declined, the dialog does it itself.
        EXPECT_EQ(history->getUndoAction() != nullptr, !performs) << performs;
        history->clear();
        owner->close();
        FMessenger::instance()->deliverMessages();
    }
}

TEST_F(FadeEditorTest, RestoreAndDefaults)
{
    const auto clearDefaults = []
    {
        FDefaultPool::instance()->removeDefaults("Fade In Settings");
        FDefaultPool::instance()->removeDefaults("Fade Out Settings");
    };
    clearDefaults();
    MAudioEvent* faded = fadedEvent(0.0);
    auto* editor = PFadeEditor::open(faded, context, PFadeEditor::kFadeIn);
    const int32 opened = editor->getEditCurve()->countPoints();

    PFadeEditView::applyPreset(editor->getEditCurve(), PFadeEditView::kFadeInPresets, 4);
    press(editor, PFadeEditor::kDefaultTag);
    MInterpolator* stored = MFade::getDefaultCurve(true);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->countPoints(), 7);
    EXPECT_EQ(stored->getXMax(), 100.0);
    stored->releaseRef();
    EXPECT_DOUBLE_EQ(MFade::getDefaultLength(true), 1.0) << "the fade's length in seconds";
    EXPECT_EQ(MFade::getDefaultLength(false), 0.0);
    clearDefaults();

    // Restore brings back the curve of the opening, not the model's now.
    press(editor, PFadeEditor::kApplyTag);
    press(editor, PFadeEditor::kRestoreTag);
    EXPECT_EQ(editor->getEditCurve()->countPoints(), opened);
    EXPECT_EQ(editor->getView()->getCurve(), editor->getEditCurve()) << "the panel names the restored curve";
    TearDownValues();
}

TEST_F(FadeEditorTest, ClosesAfterTheNoticeWhenTheEventOrItsFadeGoes)
{
    // An active root: node changes go through its update pass.
    root->markActivated();
    const auto announce = [this]
    {
        node->changed(1);
        UController::instance().idle();
    };
    MAudioEvent* faded = fadedEvent(0.0);
    PFadeEditor::open(faded, context, PFadeEditor::kFadeIn);

    // The fade at 0 during a fade drag: it stays.
    faded->setFadeInLength(0.0);
    root->setBulkEdit(true);
    announce();
    EXPECT_EQ(countEditors(), 1);
    // After the drag: it closes.
    root->setBulkEdit(false);
    announce();
    EXPECT_EQ(countEditors(), 0);

    // The event leaves its node.
    MAudioEvent* other = fadedEvent(10.0);
    PFadeEditor::open(other, context, PFadeEditor::kFadeOut);
    announce();
    EXPECT_EQ(countEditors(), 1) << "a notice that leaves the event and its fade keeps it";
    ASSERT_TRUE(node->removeEvent(other));
    announce();
    EXPECT_EQ(countEditors(), 0);
    other->retain(); // the node takes this reference back
    ASSERT_TRUE(node->insertEvent(other));
}

TEST_F(FadeEditorTest, TheLengthFieldFollowsTheFadeAndFeedsTheDefaultAndTheOffer)
{
    FDefaultPool::instance()->removeDefaults("Fade Out Settings");
    MAudioEvent* faded = fadedEvent(0.0);
    MAudioEvent* longer = fadedEvent(10.0);
    longer->setFadeOutLength(1.5);
    auto* owner = new OwnerWindow(true);
    owner->attachToDesktop();
    owner->releaseRef();
    auto* editor = PFadeEditor::open(faded, context, PFadeEditor::kFadeOut, owner);
    ASSERT_NE(editor->getLengthValue(), nullptr);
    // A fade-out counts back from the event's end.
    EXPECT_EQ(editor->getLengthValue()->getReferenceType(), MRelativeTimeValue::kFadeOut);
    EXPECT_DOUBLE_EQ(editor->getLengthValue()->getSpan(), 0.5);
    EXPECT_EQ(editor->getView()->getLengthControl() != nullptr, true);
    // Retargeted: the other event's fade.
    editor->setEvent(longer, context);
    EXPECT_EQ(editor->getLengthValue()->getEvent(), longer);
    EXPECT_DOUBLE_EQ(editor->getLengthValue()->getSpan(), 1.5);

    // What the user typed is what "As Default" keeps.
    editor->getLengthValue()->setSpan(0.25);
    press(editor, PFadeEditor::kDefaultTag);
    EXPECT_DOUBLE_EQ(MFade::getDefaultLength(false), 0.25);
    FDefaultPool::instance()->removeDefaults("Fade Out Settings");

    // The owner sets the fades it applies to to the length only when
    // "Apply Length" is on.
    for (int32 on : {0, 1, 0})
    {
        editor->getApplyLengthValue()->setValue(on);
        editor->applyFadeCurve();
        EXPECT_DOUBLE_EQ(owner->lengthSeconds, on ? 0.25 : -1.0) << on;
    }
    TearDownValues();
    owner->close();
    FMessenger::instance()->deliverMessages();
}

TEST_F(FadeEditorTest, ANewEditorIsAChildOfItsOpenersWindowInsideAFrame)
{
    MAudioEvent* faded = fadedEvent(0.0);
    // The window the command came from: the foremost window that is no
    // dialog, also when a dialog stands in front of it.
    auto* project = new OwnerWindow(false);
    project->attachToDesktop();
    project->releaseRef();
    auto* dialog = new UDialog(URect(0, 0, 100, 100), 0, nullptr);
    dialog->attachToDesktop();
    dialog->releaseRef();
    ASSERT_EQ(UDesktop::getWindow(0), dialog);
    EXPECT_EQ(PFadeEditor::findOpenerWindow(), project);

    PFadeEditorFactory::instance();
    UWindowFactory* factory = UWindowManager::instance()->findFactory("PFadeEditor");
    ASSERT_NE(factory, nullptr);
    auto* target = new MFadeEditorTarget(faded, context, 0);
    UWindow* opened = factory->openWindow(nullptr, target);
    target->releaseRef();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->getParentWindow(), project);
    EXPECT_EQ(PFadeEditor::findOpen(PFadeEditor::kFadeIn), opened);
    // As a child it offers its edit to the project window first.
    auto* editor = static_cast<PFadeEditor*>(opened);
    editor->applyFadeCurve();
    EXPECT_EQ(project->offers.size(), 1u);

    // The panel sits in a frame a margin wider on every side, the buttons
    // and the window's edge a margin below it.
    UScheme* scheme = UScheme::getDialogScheme() ? UScheme::getDialogScheme() : UScheme::getDefault();
    const int32 m = scheme->getMetric(0);
    UFrame* frame = editor->getFrame();
    ASSERT_NE(frame, nullptr);
    const URect panel = editor->getView()->getFrameRect();
    EXPECT_EQ(frame->getFrameRect(),
              URect(m, m, m + panel.getWidth() + 2 * m, m + panel.getHeight() + 2 * m));
    EXPECT_EQ(panel.left, m);
    EXPECT_EQ(panel.top, m);
    EXPECT_NE(editor->getView()->getPresetView(), nullptr);
    EXPECT_NE(editor->getView()->getDefaultButton(), nullptr);
    EXPECT_GE(editor->getFrameRect().getWidth(), frame->getFrameRect().right + m);

    // Closing the project window takes the editor with it.
    project->close();
    FMessenger::instance()->deliverMessages();
    EXPECT_EQ(countEditors(), 0);
    dialog->close();
    FMessenger::instance()->deliverMessages();
}

// A copy edits the same fade through a curve pointer of its own, with none of
// the original's controls and off the desktop. Whichever of the two goes
// first, the one left still applies its curve as one step, and together they
// give back every reference and registration they took.
TEST_F(FadeEditorTest, ACopyEditsTheSameFadeThroughItsOwnCurvePointerAndGivesBackWhatItTook)
{
    for (bool originalFirst : {true, false})
    {
        SCOPED_TRACE(originalFirst ? "the original goes first" : "the copy goes first");
        MAudioEvent* faded = fadedEvent(originalFirst ? 0.0 : 20.0);
        const int32 contextRefs = context->getRefCount();
        const int32 windows = countWindows();
        auto* original = new PFadeEditor(faded, context, PFadeEditor::kFadeIn);
        MInterpolator* curve = original->getEditCurve();
        ASSERT_NE(curve, nullptr);
        curve->retain();
        const int32 curveRefs = curve->getRefCount();
        // The dialog's panel names the curve through pointers of its own.
        const int32 pointers = FPresetPointerList::instance().countNaming(curve);

        auto* copy = static_cast<PFadeEditor*>(original->clone());
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy->className(), "PFadeEditor");
        EXPECT_EQ(copy->getEditCurve(), curve);
        EXPECT_EQ(curve->getRefCount(), curveRefs + 1);
        EXPECT_EQ(FPresetPointerList::instance().countNaming(curve), pointers + 1);
        EXPECT_EQ(copy->getEvent(), faded);
        EXPECT_EQ(copy->getContext(), context);
        EXPECT_EQ(copy->getFadeKind(), PFadeEditor::kFadeIn);
        EXPECT_EQ(titleOf(copy), titleOf(original));
        EXPECT_EQ(copy->getDialogStyle(), original->getDialogStyle());
        EXPECT_EQ(copy->getFrameRect(), original->getFrameRect());
        EXPECT_EQ(copy->countSubViews(), 0);
        EXPECT_EQ(copy->getView(), nullptr);
        EXPECT_EQ(copy->getLengthValue(), nullptr);
        EXPECT_FALSE(copy->isVisible());
        EXPECT_EQ(countEditors(), 0) << "neither is on the desktop";
        EXPECT_EQ(countWindows(), windows + 2);

        PFadeEditor* first = originalFirst ? original : copy;
        PFadeEditor* last = originalFirst ? copy : original;
        first->releaseRef();
        EXPECT_EQ(FPresetPointerList::instance().countNaming(curve), originalFirst ? 1 : pointers);
        EXPECT_EQ(curve->getRefCount(), originalFirst ? 2 : curveRefs);
        ASSERT_TRUE(PFadeEditView::applyPreset(last->getEditCurve(), PFadeEditView::kFadeInPresets, 3));
        last->applyFadeCurve();
        EXPECT_NE(history->getUndoAction(), nullptr);
        EXPECT_EQ(faded->getFadeIn()->getCurve()->countPoints(), 3);
        history->clear();
        // The one left still hears the event's node.
        node->changed(1);
        UController::instance().idle();

        last->releaseRef();
        FMessenger::instance()->deliverMessages();
        EXPECT_EQ(curve->getRefCount(), 1);
        EXPECT_EQ(FPresetPointerList::instance().countNaming(curve), 0);
        EXPECT_EQ(context->getRefCount(), contextRefs);
        EXPECT_EQ(countWindows(), windows);
        curve->releaseRef();
        // Neither is left among the node's dependents.
        node->changed(1);
        UController::instance().idle();
    }
}
