// The crossfade editor on the headless display: one window that is
// retargeted, its values and settings, the candidate lists drawn from the
// project window's selection, navigation, following the model, the previews
// through a recording previewer, and the edits of the crossfade (each one
// undo step under its title, undone in full).
//
// Two tracks of a project, each an audio node with its own edit context;
// events of 10 s clips at 48 kHz, in seconds. The pair used most: the left
// event 0..2 s, the right one from 1.8 s (1 s into its clip, so its start
// may move earlier), fades of 0.2 s.

#include "editors/audio/pcrossfadeeditor.h"

#include "audio/editing/maudioeditinterpreter.h"
#include "audio/editing/mfadeeditortarget.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/events/mfade.h"
#include "audio/preview/iaudiopreviewer.h"
#include "audio/preview/paudiopreviewer.h"
#include "audio/streams/audioaccessor.h"
#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fhostclasses.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/ufloatvalue.h"
#include "editors/audio/pcrossfadepreviewstream.h"
#include "editors/audio/pdbvalue.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timeview/mtimeview.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uwindowmanager.h"
#include "model/curves/minterpolator.h"
#include "model/editing/meditvalues.h"
#include "platform/display/display.h"
#include "tessel/tests/audio/events/audiocommandtesting.h"
#include "tessel/tests/audio/streams/streamtesting.h"
#include "transport/values/ttimevalue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace AudioCommandTesting;
using Tag = MCrossfadeEditUnitController::Tag;

namespace
{

// Plays nothing: keeps what it was asked to play.
class CrossfadeRecordingPreviewer : public CmObject, public Veltraxon::IAudioPreviewer
{
public:
    // Hands out the previewer interface with a reference added for the caller and leaves other ids
    // to CmObject. The cast matters: the class has two bases, and a plain this stored as void*
    // would not point at the interface part.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, Veltraxon::IAudioPreviewer::iid))
        {
            addRef();
            *obj = static_cast<Veltraxon::IAudioPreviewer*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    // Both bases declare reference counting; these overrides send either route to the one count in
    // CmObject, so a release through the interface balances a reference taken through the object.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    // Keeps the length of the stretch, cut to the given length, and the class name of the stream,
    // but not the stream itself. With refuse set the call is still counted, and the answer is
    // false.
    bool play(AudioStream* stream, int64 from, int64 to, int64 length) override
    {
        ++plays;
        frames = std::min(to - from, length);
        streamClass = stream ? stream->className() : "";
        playing = !refuse;
        return playing;
    }
    bool scrub(AudioStream*, int64) override { return false; }
    bool setPosition(int64) override { return playing; }
    // Counts calls even when nothing plays, so a test compares the count before and after instead
    // of expecting a fixed number.
    void stop() override
    {
        ++stops;
        playing = false;
    }
    int32 getState() override { return playing ? kPlaying : 0; }
    int64 getSamplesPlayed() override { return 0; }
    // The client is stored without a reference, so whoever sets one must take it back before it
    // goes. changed() is what tells a watching editor that the previewer has passed to someone
    // else.
    void setClient(CmObject* newClient) override
    {
        client = newClient;
        changed(1);
    }
    CmObject* getClient() override { return client; }
    UValue* getVolumeValue() override { return &volume; }
    CmObject* getSubject() override { return this; }

    UFloatValue volume{0.0f, 1.0f};
    CmObject* client = nullptr;
    bool playing = false;
    bool refuse = false; // as a previewer without a preview channel
    int32 plays = 0;
    int32 stops = 0;
    // Stays at -1 until something is played, which keeps "never asked" apart from "asked for 0
    // frames".
    int64 frames = -1;
    std::string streamClass;
};

// Adds a second track, the recording previewer and cleared settings to the base fixture. The usual
// order in a test is makePair(), then openProjectWindow() with a selection if other crossfades
// should take part, then edit(), because the candidate lists are built there.
class CrossfadeEditorTest : public AudioCommandFixture
{
protected:
    void SetUp() override
    {
        AudioCommandFixture::SetUp();
        UPlatformDisplay::set(&display);
        editContext = new MEditContext(root, node);
        // The second track is made by hand, so it needs the root and the time domain that the base
        // fixture gives its own node. With the same domain, equal numbers mean equal times on both
        // tracks.
        otherNode = new RecordingNode;
        otherNode->setRoot(root);
        otherNode->setDomain(node->getDomain());
        otherContext = new MEditContext(root, otherNode);
        history = MCommand::historyOf(root);
        history->clear();
        // What the program's start-up does: the host classes and the
        // editor's window factory.
        FHostClasses::runRegistrars();
        PCrossfadeEditorFactory::instance();
        previewer = new CrossfadeRecordingPreviewer;
        // install() returns the previewer that was there before; TearDown() puts it back.
        programPreviewer = PAudioPreviewer::install(previewer);
        // The pool outlives a single test, and a controller writes these settings when it is
        // destroyed. Without the reset a test would start with the rolls and switches its
        // predecessor left behind.
        for (const char8* key : {"usePreRoll", "usePostRoll", "preRoll", "postRoll", "selectionFollows"})
            FDefaultPool::instance()->setObject(MCrossfadeEditUnitController::kSettingsGroup, key, nullptr);
    }
    void TearDown() override
    {
        // Goes before everything else, as the controller still refers to the events, the context
        // and the previewer.
        if (controller) controller->releaseRef();
        UDesktop::closeAll();
        // Messages still queued after the windows are closed are delivered while the project, the
        // contexts and the previewer still exist.
        FMessenger::instance()->deliverMessages();
        history->clear();
        // The program's own previewer is installed again before the recording one is released, so
        // the global entry does not end up on a freed object.
        PAudioPreviewer::install(programPreviewer);
        previewer->releaseRef();
        // Removes the default preset that storing one leaves in the pool, so the next test does
        // not find it.
        FDefaultPool::instance()->setObject("Crossfade Settings", "Crossfade Preset", nullptr);
        // Gives back the extra reference that otherEvent() took for each entry.
        for (MAudioEvent* event : otherEvents)
            event->releaseRef();
        otherContext->releaseRef();
        otherNode->setRoot(nullptr);
        otherNode->releaseRef();
        editContext->releaseRef();
        UPlatformDisplay::set(nullptr);
        AudioCommandFixture::TearDown();
    }

    // Fades of `fade` seconds, partners, symmetric or not.
    void pair(MAudioEvent* left, MAudioEvent* right, double fade, bool symmetric)
    {
        left->setFadeOutLength(fade);
        right->setFadeInLength(fade);
        // The left event holds the partnership. Setting it to null there is how the tests take a
        // pair apart, and an event at the end of a chain has no partner to show.
        left->setCrossfadePartner(right);
        left->setCrossfadeSymmetric(symmetric);
    }
    MAudioEvent* otherEvent(double start, double length, double offset = 0.0)
    {
        auto* made = new MAudioEvent(clip);
        made->setStart(start);
        made->setLength(length);
        made->setOffset(offset);
        // The node takes over the reference from new; this second one belongs to the otherEvents
        // list and keeps the event valid for the test, whatever happens to it in the node.
        made->retain();
        EXPECT_TRUE(otherNode->insertEvent(made));
        otherEvents.push_back(made);
        return made;
    }
    // The usual pair on the first track.
    void makePair(bool symmetric)
    {
        left = event(0.0, 2.0);
        right = event(1.8, 2.0, 1.0);
        pair(left, right, 0.2, symmetric);
    }
    // Replaces the controller, so pointers to its values from before this call are no longer good.
    // The context parameter hides the fixture's member of the same name here; left out, it means
    // the first track.
    MCrossfadeEditUnitController* edit(MAudioEvent* shown, MEditContext* context = nullptr)
    {
        if (controller) controller->releaseRef();
        controller = new MCrossfadeEditUnitController(shown, context ? context : editContext);
        // The lists are taken from the project window's selection at this moment. A selection
        // changed later needs another rebuildCandidates().
        controller->rebuildCandidates();
        return controller;
    }
    UValue* value(int32 tag) { return controller->getValue(tag); }
    // The value is set as a gain factor, where 1 is 0 dB. setGain() alone just changes what is
    // shown; signalEdit() is what makes the editor apply it.
    void setDb(int32 tag, float gain)
    {
        auto* db = static_cast<PDbValue*>(value(tag));
        db->setGain(gain);
        db->signalEdit();
    }
    std::string undoTitle()
    {
        GAction* last = history->getUndoAction();
        return last ? std::string(FString(last->getTitle()).text8()) : std::string();
    }
    // Undoes everything and redoes it, so it also runs each recorded step in both directions while
    // counting.
    int steps()
    {
        int count = 0;
        while (history->undo())
            ++count;
        for (int i = 0; i < count; ++i)
            history->redo();
        return count;
    }
    // Asks the context rather than the event, which gives a position in the same seconds as the
    // numbers in the tests.
    double leftEnd() { return context->getEventEnd(left); }
    double rightStart() { return context->getEventStart(right); }

    // The project window: its event view shows both tracks.
    MTimeView* openProjectWindow()
    {
        // Builds a project window with one time view over both tracks and returns the view,
        // because its selection is what the candidate lists are drawn from.
        auto* editor = new MTimeEditController;
        auto* unit = new MEditUnitController(nullptr);
        CmLinkedList contexts;
        // The list just borrows the contexts; they belong to the fixture, which releases them
        // itself.
        contexts.ownership = 0;
        contexts.add(editContext);
        contexts.add(otherContext);
        auto* view = new MTimeView(URect(0, 0, 400, 100), contexts);
        unit->addViewer(view);
        // The unit holds the view from here on, and further down the window does the same for the
        // editor. The returned pointer is therefore borrowed and good until the windows are
        // closed.
        view->releaseRef();
        editor->addUnit(unit);
        UWindow* window = editor->createWindow(URect(0, 0, 300, 200), 1);
        editor->releaseRef();
        window->setModel(&document);
        // Nobody in the test keeps the window; UDesktop::closeAll() in TearDown() disposes of it.
        UDesktop::addWindow(window, UDesktop::kDocumentPlane);
        return view;
    }

    Platform::HeadlessDisplay display;
    MEditContext* editContext = nullptr;
    RecordingNode* otherNode = nullptr;
    MEditContext* otherContext = nullptr;
    std::vector<MAudioEvent*> otherEvents;
    GActionProcessor* history = nullptr;
    CrossfadeRecordingPreviewer* previewer = nullptr;
    // The previewer found at the start, kept only to be installed again.
    Veltraxon::IAudioPreviewer* programPreviewer = nullptr;
    MCrossfadeEditUnitController* controller = nullptr;
    MAudioEvent* left = nullptr;
    MAudioEvent* right = nullptr;
};

// Counts by class name. Ownership 0 keeps the local list from releasing windows that belong to the
// desktop.
int32 countCrossfadeEditors()
{
    CmLinkedList windows;
    windows.ownership = 0;
    return UDesktop::collectWindows("PCrossfadeEditor", windows);
}

} // namespace

// ---------------------------------------------------------------------------
// The window

TEST_F(CrossfadeEditorTest, OneWindowRetargetedForAnotherCrossfadeAndNoneWithoutPartner)
{
    PAudioClip* other = sizedClip(48000.0f, 480000);
    other->setName(u"Snare");
    clip->setName(u"Kick");
    makePair(false);
    // The third event starts at 3.7 s, 0.1 s before the right one ends at 3.8 s. The middle event
    // thus belongs to two crossfades, as the right side of one and the left side of the other,
    // which gives the window something to move on to.
    auto* third = new MAudioEvent(other);
    third->setStart(3.7);
    third->setLength(2.0);
    ASSERT_TRUE(node->insertEvent(third));
    pair(right, third, 0.1, false);

    ASSERT_TRUE(MAudioEditInterpreter::openCrossfadeEditor(left, editContext, nullptr));
    PCrossfadeEditor* editor = PCrossfadeEditor::findOpen();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(countCrossfadeEditors(), 1);
    EXPECT_EQ(std::u16string(editor->getTitle().text16()), u"Crossfade: Kick -> Kick");
    EXPECT_EQ(editor->getStyle(), PCrossfadeEditor::kStyle);
    EXPECT_EQ(editor->getCrossfadeController()->getRightEvent(), right);

    // The same crossfade again: the same window, still on it.
    ASSERT_TRUE(MAudioEditInterpreter::openCrossfadeEditor(left, editContext, nullptr));
    EXPECT_EQ(PCrossfadeEditor::findOpen(), editor);
    EXPECT_EQ(editor->getCrossfadeController()->getLeftEvent(), left);

    // Another one: the window follows it.
    ASSERT_TRUE(MAudioEditInterpreter::openCrossfadeEditor(right, editContext, nullptr));
    EXPECT_EQ(countCrossfadeEditors(), 1);
    EXPECT_EQ(editor->getCrossfadeController()->getLeftEvent(), right);
    EXPECT_EQ(editor->getCrossfadeController()->getRightEvent(), third);
    // The new title takes its second name from the other clip, which shows that it is built again
    // when the window changes its crossfade.
    EXPECT_EQ(std::u16string(editor->getTitle().text16()), u"Crossfade: Kick -> Snare");

    // The last event has no next partner: nothing opens or changes.
    EXPECT_FALSE(MAudioEditInterpreter::openCrossfadeEditor(third, editContext, nullptr));
    // A refused request must leave the open window where it was, not empty it.
    EXPECT_EQ(editor->getCrossfadeController()->getLeftEvent(), right);

    // The window still shows the third event, so it is closed before that event and its clip go
    // away.
    UDesktop::closeAll();
    // Taken apart first, since the removal below destroys the partner the middle event would still
    // refer to.
    right->setCrossfadePartner(nullptr);
    node->removeEvent(third); // the node's reference was the only one
    other->releaseRef();
}

TEST_F(CrossfadeEditorTest, ValuesInTheirOrderStateWordSizeAndContextMenu)
{
    makePair(false);
    edit(left);
    // Compared position by position, so a value that is added, dropped, renamed or moved fails at
    // its index.
    const char8* expected[] = {"zoomToFade",         "autoZoomToFade",    "prevFade",
                               "nextFade",           "leftLength",        "rightLength",
                               "leftSlider",         "rightSlider",       "leftVolume",
                               "rightVolume",        "leftOverlap",       "rightOverlap",
                               "curvesLinked",       "equalPower",        "nudgeFadeOutLeft",
                               "nudgeFadeOutRight",  "nudgeFadeInLeft",   "nudgeFadeInRight",
                               "fadeOutPos",         "fadeInPos",         "spliceOffset",
                               "nudgeModeMoveAudio", "nudgeModeMoveFade", "symmetric",
                               "previewFadeOut",     "previewCrossfade",  "previewFadeIn",
                               "usePreRoll",         "usePostRoll",       "preRoll",
                               "postRoll",           "asDefault",         "recallDefault",
                               "selectionFollows",   "dataZoom",          "ok"};
    UValueContainer* values = controller->getValues();
    ASSERT_EQ(values->countValues(), static_cast<int32>(std::size(expected)));
    for (int32 i = 0; i < values->countValues(); ++i)
        EXPECT_STREQ(values->getNameAt(i), expected[i]) << i;
    // Moving the audio is the default. Tests that want the fade itself to move have to set this
    // value to 0 first.
    EXPECT_EQ(values->findValue("nudgeModeMoveAudio")->getValue(), 1);
    EXPECT_EQ(controller->getUnitFlags(), 34);

    int32 height = 0, width = 0;
    // The height is the first argument of this call and the width the second.
    EXPECT_TRUE(controller->getSizeLimits(height, width));
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 300);
    FMessage menu("ContextMenu");
    EXPECT_TRUE(controller->notify(menu));
    EXPECT_EQ(menu.getInt("Answer"), -1);
    Veltraxon::String title;
    // width is merely reused to take the second result; its content is not checked.
    ASSERT_TRUE(controller->getWindowStateKey(title, width));
    title.toMultiByte();
    EXPECT_STREQ(title.text8(), "Crossfade Editor");
}

TEST_F(CrossfadeEditorTest, RollSettingsAreReadAtConstructionAndWrittenBackAtDestruction)
{
    makePair(false);
    FDefaultPool* pool = FDefaultPool::instance();
    const char8* group = MCrossfadeEditUnitController::kSettingsGroup;
    // Written before edit(), because the controller reads the pool while it is being built.
    pool->setInt(group, "usePreRoll", 1);
    pool->setFloat(group, "preRoll", 1.5);
    pool->setInt(group, "selectionFollows", 1);
    edit(left);
    EXPECT_EQ(value(Tag::kUsePreRoll)->getValue(), 1);
    EXPECT_EQ(value(Tag::kUsePostRoll)->getValue(), 0);
    EXPECT_DOUBLE_EQ(static_cast<TTimeValue*>(value(Tag::kPreRoll))->getSeconds(), 1.5);
    EXPECT_EQ(value(Tag::kSelectionFollows)->getValue(), 1);

    value(Tag::kUsePostRoll)->setValue(1);
    static_cast<TTimeValue*>(value(Tag::kPostRoll))->setSeconds(40.0, false);
    // The test holds the last reference, so this destroys the controller, and that is when the
    // settings are written. The pointer is cleared so TearDown() does not release it again.
    controller->releaseRef();
    controller = nullptr;
    int32 usePostRoll = 0;
    double postRoll = 0.0;
    ASSERT_TRUE(pool->getInt(group, "usePostRoll", usePostRoll));
    ASSERT_TRUE(pool->getFloat(group, "postRoll", postRoll));
    EXPECT_EQ(usePostRoll, 1);
    // 40 s were set and 30 s are stored. Where the cut is made, in the value or when writing, is
    // left open by this check.
    EXPECT_DOUBLE_EQ(postRoll, 30.0) << "at most 30 s";
}

// The scale is logarithmic with 20000 positions for each factor of ten above 1 ms: 0.01 s is one
// factor and gives 20000, 100 s is five and gives 100000. Spans outside that range, zero and
// negative ones included, end at the nearer end.
TEST(CrossfadeEditorSlider, PositionsFromOneMillisecondToOneHundredSeconds)
{
    const struct
    {
        double span;
        int32 position;
    } cases[] = {{0.001, 0}, {100.0, 100000}, {0.0, 0}, {-1.0, 0}, {0.01, 20000}, {1000.0, 100000}};
    for (const auto& c : cases)
        EXPECT_EQ(MCrossfadeEditUnitController::sliderPosition(c.span), c.position) << c.span;
    // Position 0 means no length at all, not the 1 ms at which the scale starts. Position 60000 is
    // three factors of ten above 1 ms, hence 1 s.
    EXPECT_DOUBLE_EQ(MCrossfadeEditUnitController::sliderSpan(0), 0.0);
    EXPECT_NEAR(MCrossfadeEditUnitController::sliderSpan(60000), 1.0, 1e-12);
}

TEST_F(CrossfadeEditorTest, RefreshShowsLengthsSplicePointsAndVolumesOfThePair)
{
    makePair(false);
    left->setFadeOutSplice(0.25);
    right->setVolume(0.5f);
    edit(left);
    EXPECT_EQ(value(Tag::kLeftSlider)->getValue(), MCrossfadeEditUnitController::sliderPosition(0.2));
    EXPECT_FLOAT_EQ(value(Tag::kLeftOverlap)->getFloatValue(), 25.0f);
    EXPECT_FLOAT_EQ(value(Tag::kRightOverlap)->getFloatValue(), 50.0f);
    EXPECT_NEAR(static_cast<TTimeValue*>(value(Tag::kFadeOutPos))->getSeconds(), 1.95, 1e-9);
    EXPECT_NEAR(static_cast<TTimeValue*>(value(Tag::kFadeInPos))->getSeconds(), 1.9, 1e-9);
    auto* offset = static_cast<TDiffTimeValue*>(value(Tag::kSpliceOffset));
    // The offset runs from the fade-out's point to the fade-in's, so it is negative when the
    // fade-in's point comes first.
    EXPECT_NEAR(offset->getEnd().seconds() - offset->getStart().seconds(), -0.05, 1e-9);
    EXPECT_NEAR(static_cast<PDbValue*>(value(Tag::kRightVolume))->getGain(), 0.5, 1e-6);
    EXPECT_EQ(value(Tag::kSymmetric)->getValue(), 0);
    double splice = 0.0;
    ASSERT_TRUE(controller->getSplicePointTime(splice));
    // Where the two points differ, the pair's splice point is the one of the fade-out.
    EXPECT_NEAR(splice, 1.95, 1e-9);
}

// ---------------------------------------------------------------------------
// Candidates and navigation

TEST_F(CrossfadeEditorTest, ASelectedCrossfadeApartInTimeIsInTheEditListOnly)
{
    makePair(false);
    // On the other track: one pair far later, one that meets the main one.
    MAudioEvent* farLeft = otherEvent(5.0, 2.0);
    MAudioEvent* farRight = otherEvent(6.8, 2.0, 1.0);
    pair(farLeft, farRight, 0.2, false);
    MAudioEvent* symmetricLeft = event(5.0, 2.0);
    MAudioEvent* symmetricRight = event(6.8, 2.0, 1.0);
    pair(symmetricLeft, symmetricRight, 0.2, true);
    MTimeView* view = openProjectWindow();
    GSelection* selection = view->getSelection();
    // A crossfade counts as selected through its right event, so just the right events are added.
    for (MEvent* selected :
         {static_cast<MEvent*>(right), static_cast<MEvent*>(farRight), static_cast<MEvent*>(symmetricRight)})
        selection->add(selected);

    edit(left);
    auto contains = [](const CmLinkedList& list, MAudioEvent* leftOf)
    {
        for (int32 i = 0; i < list.count(); ++i)
            if (static_cast<PCFEditCandidate*>(list.at(i))->getLeft() == leftOf) return true;
        return false;
    };
    // The shown crossfade is in its own list, so 2 means itself and one more. The track list is
    // stricter: a candidate also has to meet the shown crossfade in time, which leaves 1.
    EXPECT_EQ(controller->getEditCandidates().count(), 2);
    EXPECT_TRUE(contains(controller->getEditCandidates(), farLeft));
    EXPECT_FALSE(contains(controller->getEditCandidates(), symmetricLeft)) << "another symmetric state";
    EXPECT_EQ(controller->getTrackCandidates().count(), 1);
    EXPECT_FALSE(contains(controller->getTrackCandidates(), farLeft)) << "does not meet it in time";

    // Without the main crossfade selected, nothing else is edited.
    selection->remove(right);
    controller->rebuildCandidates();
    EXPECT_EQ(controller->getEditCandidates().count(), 1);
}

TEST_F(CrossfadeEditorTest, NavigationPressesTheButtonsAndLeavesTheSelectionWhenNotFollowing)
{
    makePair(false);
    // Makes a chain of two crossfades, left with right and right with the third event. The
    // selection is set up before edit() and must come out of the navigation unchanged.
    MAudioEvent* third = event(3.7, 2.0, 1.0);
    pair(right, third, 0.1, false);
    MTimeView* view = openProjectWindow();
    view->getSelection()->add(right);
    edit(left);
    value(Tag::kSelectionFollows)->setValue(0);

    const struct
    {
        const char8* name;
        MAudioEvent* shown;
    } steps[] = {
        {"Right", right}, {"Add Right", right}, {"Left", left}, {"Add Left", left}, {"Right", right}};
    for (const auto& step : steps)
    {
        GAction action("Navigate", step.name);
        // An action is first offered with a question and then carried out with a second message;
        // the controller has to accept both.
        FMessage ask("CanInterpret");
        ask.setObject("Action", &action, 0);
        EXPECT_TRUE(controller->notify(ask)) << step.name;
        FMessage interpret("Interpret");
        interpret.setObject("Action", &action, 0);
        EXPECT_TRUE(controller->notify(interpret)) << step.name;
        EXPECT_EQ(controller->getLeftEvent(), step.shown) << step.name;
        // The action works through the same value as the button, so the value has to return to 0
        // or the next press would not be a change.
        EXPECT_EQ(value(Tag::kNextFade)->getValue(), 0) << "released again";
    }
    GSelection* selection = view->getSelection();
    EXPECT_EQ(selection->count(), 1);
    EXPECT_TRUE(selection->containsIdentical(right));

    GAction other("Navigate", "Up");
    FMessage ask("CanInterpret");
    ask.setObject("Action", &other, 0);
    controller->notify(ask);
    // An unknown direction must not be claimed. The return value is ignored on purpose, as the
    // answer is carried in the message.
    EXPECT_NE(ask.getInt("Answer"), 1);

    // Following: the shown crossfade's right event is selected, and on the
    // track below the crossfade that meets it in time, not the later one.
    MAudioEvent* belowLeft = otherEvent(0.5, 1.6);
    MAudioEvent* belowRight = otherEvent(1.9, 1.0, 1.0);
    pair(belowLeft, belowRight, 0.2, false);
    MAudioEvent* laterLeft = otherEvent(6.0, 1.0);
    MAudioEvent* laterRight = otherEvent(6.9, 1.0, 1.0);
    pair(laterLeft, laterRight, 0.1, false);
    // setValue() only stores the switch; the editValue() after it starts the navigation that then
    // acts on the setting.
    value(Tag::kSelectionFollows)->setValue(1);
    value(Tag::kPrevFade)->editValue(1);
    EXPECT_EQ(controller->getLeftEvent(), left);
    EXPECT_EQ(selection->count(), 2);
    EXPECT_TRUE(selection->containsIdentical(right));
    EXPECT_TRUE(selection->containsIdentical(belowRight));
    EXPECT_FALSE(selection->containsIdentical(laterRight));
    // The pairs are taken apart before TearDown() lets go of the events.
    belowLeft->setCrossfadePartner(nullptr);
    laterLeft->setCrossfadePartner(nullptr);
    right->setCrossfadePartner(nullptr);
}

TEST_F(CrossfadeEditorTest, AVanishedPairEmptiesTheEditorAndAReplacedOneIsFollowed)
{
    makePair(false);
    MAudioEvent* later = event(5.0, 2.0);
    MAudioEvent* laterRight = event(6.8, 2.0, 1.0);
    pair(later, laterRight, 0.2, false);
    edit(left);

    // The pair falls apart: the first crossfade left in the node is taken.
    left->setCrossfadePartner(nullptr);
    // Called directly here, so the check runs right after the pair was broken, without waiting for
    // a notification.
    controller->validateEvents();
    EXPECT_EQ(controller->getLeftEvent(), later);
    EXPECT_EQ(controller->getRightEvent(), laterRight);

    // No crossfade is left: the editor is empty and its values disabled.
    later->setCrossfadePartner(nullptr);
    controller->validateEvents();
    // With no crossfade left the controller stays alive but holds no event, so its other methods
    // have to cope with a null left event.
    EXPECT_EQ(controller->getLeftEvent(), nullptr);
    EXPECT_FALSE(value(Tag::kLeftOverlap)->isEnabled());
    EXPECT_EQ(controller->getEditCandidates().count(), 0);
}

// ---------------------------------------------------------------------------
// Previews

// A previewer that cannot play leaves the preview switch off.
TEST_F(CrossfadeEditorTest, ARefusedPreviewLeavesItsSwitchOff)
{
    makePair(false);
    edit(left);
    // Set after edit(), so only the preview itself is refused and not the set-up of the editor.
    previewer->refuse = true;
    value(Tag::kPreviewFadeOut)->editValue(1);
    EXPECT_EQ(previewer->plays, 1);
    EXPECT_EQ(value(Tag::kPreviewFadeOut)->getValue(), 0);
    // A failed start must also give up the claim on the previewer, otherwise the editor would
    // react to what others play.
    EXPECT_NE(previewer->getClient(), controller) << "nothing plays for the editor";
}

TEST_F(CrossfadeEditorTest, PreviewsPlayTheirStretchAndFollowThePreviewer)
{
    makePair(false);
    // Both sides get a preset curve, so the stream is built from real fades on either side.
    left->getFadeOut()->setCurve(crossfadePresetCurve(false));
    right->getFadeIn()->setCurve(crossfadePresetCurve(true));
    edit(left);

    value(Tag::kPreviewFadeOut)->editValue(1);
    EXPECT_EQ(previewer->plays, 1);
    EXPECT_EQ(previewer->frames, 9600 + 5) << "0.2 s at 48 kHz and 5 frames past the end";
    EXPECT_EQ(previewer->streamClass, "PCrossfadePreviewStream");
    // The preview begins where the fade does: 2.0 s less the fade of 0.2 s.
    EXPECT_NEAR(controller->getPreviewStart(), 1.8, 1e-9);
    EXPECT_EQ(controller->getPreviewTag(), Tag::kPreviewFadeOut);
    EXPECT_EQ(value(Tag::kPreviewFadeOut)->getValue(), 1);

    // Released: the previewer stops.
    const int32 stopsBefore = previewer->stops;
    value(Tag::kPreviewFadeOut)->editValue(0);
    EXPECT_GT(previewer->stops, stopsBefore);

    // With the pre-roll on, it plays in front of the fade.
    value(Tag::kUsePreRoll)->setValue(1);
    static_cast<TTimeValue*>(value(Tag::kPreRoll))->setSeconds(0.5, false);
    value(Tag::kPreviewFadeOut)->editValue(1);
    // 0.5 s of pre-roll are 24000 frames at 48 kHz, and the start moves back from 1.8 to 1.3 s by
    // the same amount.
    EXPECT_EQ(previewer->frames, 24000 + 9600 + 5);
    EXPECT_NEAR(controller->getPreviewStart(), 1.3, 1e-9);

    // Pressed while the fade-out preview is still on, so one preview has to replace the other.
    // Here the stretch ends with the crossfade and has no extra frames: 24000 + 9600 = 33600.
    value(Tag::kPreviewCrossfade)->editValue(1);
    EXPECT_EQ(previewer->frames, 24000 + 9600) << "the pre-roll and the crossfade from 1.8 to 2.0 s";
    EXPECT_EQ(value(Tag::kPreviewCrossfade)->getValue(), 1);

    // Someone else takes the previewer: every preview button goes off.
    CmObject stranger;
    // The previewer announces the new client, and that notice alone has to switch the buttons off.
    previewer->setClient(&stranger);
    for (int32 tag : {Tag::kPreviewFadeOut, Tag::kPreviewCrossfade, Tag::kPreviewFadeIn})
        EXPECT_EQ(value(tag)->getValue(), 0) << tag;
    // The stranger lives on the stack and the previewer keeps a plain pointer to it, so it is
    // taken back before the test ends.
    previewer->setClient(nullptr);
}

TEST_F(CrossfadeEditorTest, ACrossfadeShorterThanSixFramesPlaysNothing)
{
    left = event(0.0, 2.0);
    // The right event starts exactly 5 frames before the left one ends, one frame below the six
    // that the preview needs. The previewer must not be asked at all, and the switch must not stay
    // on.
    right = event(2.0 - 5.0 / 48000.0, 2.0, 1.0);
    pair(left, right, 5.0 / 48000.0, false);
    edit(left);
    value(Tag::kPreviewCrossfade)->editValue(1);
    EXPECT_EQ(previewer->plays, 0);
    EXPECT_EQ(value(Tag::kPreviewCrossfade)->getValue(), 0);
}

// ---------------------------------------------------------------------------
// Edits

TEST_F(CrossfadeEditorTest, TheLargestFadeSpanOfEachSide)
{
    // The splice point stays fixed while the fade grows on both sides of it, so each side allows
    // its room divided by its share of the length. For "half" that is 8.1 / 0.5 = 16.2 after and
    // 1.9 / 0.5 = 3.8 before, and the smaller one holds. Symmetric takes the smaller of 3.8 and
    // the fade-in's 1.1 / 0.5 = 2.2.
    const struct
    {
        const char* name;
        bool symmetric;
        bool fadeOutSide;
        double splice;
        double expected;
    } cases[] = {
        // Room 8.1 s after the splice point 1.9, 1.9 s before it.
        {"half", false, true, 0.5, 3.8},
        // All room counts when the splice sits at one end.
        {"spliced at the end", false, true, 0.0, 10.0},
        {"spliced at the start", false, true, 1.0, 10.0},
        // The fade-in has 1.1 s before its splice point and 1.9 s after.
        {"fade-in", false, false, 0.5, 2.2},
        // Symmetric: the tighter side holds for both.
        {"symmetric", true, true, 0.5, 2.2},
    };
    for (const auto& c : cases)
    {
        makePair(c.symmetric);
        // Has to be set before the limit is asked for, as it decides how the fade is divided
        // around its point.
        left->setFadeOutSplice(c.splice);
        edit(left);
        // Built directly from the pair, so the limit is checked without a project window or a
        // selection.
        PCFEditCandidate candidate(context, left, right);
        double point = 0.0, largest = 0.0;
        ASSERT_TRUE(controller->fadeLengthLimit(candidate, c.fadeOutSide, point, largest)) << c.name;
        EXPECT_NEAR(largest, c.expected, 1e-9) << c.name;
        controller->releaseRef();
        controller = nullptr;
        // The pair is taken apart and removed, so that the next case builds its own on an empty
        // track.
        left->setCrossfadePartner(nullptr);
        node->removeEvent(left);
        node->removeEvent(right);
    }
}

TEST_F(CrossfadeEditorTest, ATypedFadeOutTooLongGetsTheLargestAroundTheSameSplicePoint)
{
    makePair(false);
    edit(left);
    // The largest length around the point 1.9 s is 3.8 s, so the 5 s asked for are cut to that
    // instead of being refused. The fade then reaches from 0 to 3.8 s and fills the whole left
    // event.
    static_cast<MRelativeTimeValue*>(value(Tag::kLeftLength))->setSpanAndUpdate(5.0);
    EXPECT_NEAR(left->getFadeOutLength(), 3.8, 1e-9);
    EXPECT_NEAR(leftEnd() - 0.5 * 3.8, 1.9, 1e-9) << "the splice point stays";
    EXPECT_NEAR(rightStart(), 1.8, 1e-12) << "the fade-in side is not touched";
    EXPECT_EQ(undoTitle(), "Set Fade Length");
    EXPECT_EQ(steps(), 1);
    ASSERT_TRUE(history->undo());
    EXPECT_NEAR(left->getFadeOutLength(), 0.2, 1e-12);
    EXPECT_NEAR(leftEnd(), 2.0, 1e-12);

    // Nothing for a length of 0.
    history->clear();
    // A length of 0 is dropped without a step, unlike one that is too long.
    static_cast<MRelativeTimeValue*>(value(Tag::kLeftLength))->setSpanAndUpdate(0.0);
    EXPECT_EQ(history->getUndoAction(), nullptr);
}

TEST_F(CrossfadeEditorTest, ASliderDragIsOneStepThatUndoesEveryCandidate)
{
    makePair(true);
    MAudioEvent* otherLeft = event(5.0, 2.0);
    MAudioEvent* otherRight = event(6.8, 2.0, 1.0);
    pair(otherLeft, otherRight, 0.2, true);
    MTimeView* view = openProjectWindow();
    // Both right events are selected before edit(), so the drag has two symmetric crossfades to
    // act on.
    view->getSelection()->add(right);
    view->getSelection()->add(otherRight);
    edit(left);
    ASSERT_EQ(controller->getEditCandidates().count(), 2);

    UValue* slider = value(Tag::kLeftSlider);
    // Between beginEdit() and endEdit() the model follows each value, but the step is recorded at
    // the end. It has to lead back to the lengths before the drag, 0.2 s, and not to the 0.3 s in
    // between.
    slider->beginEdit();
    slider->editValue(MCrossfadeEditUnitController::sliderPosition(0.3));
    slider->editValue(MCrossfadeEditUnitController::sliderPosition(0.4));
    EXPECT_EQ(history->getUndoAction(), nullptr) << "nothing recorded while dragging";
    // A seconds domain keeps its fractions while dragging.
    EXPECT_NEAR(left->getFadeOutLength(), 0.4, 1e-3);
    slider->endEdit();

    EXPECT_EQ(undoTitle(), "Set Fade Length");
    EXPECT_EQ(steps(), 1);
    EXPECT_NEAR(leftEnd() - rightStart(), 0.4, 1e-3);
    EXPECT_NEAR(context->getEventEnd(otherLeft) - context->getEventStart(otherRight), 0.4, 1e-3);
    // The flag that marks the project as being dragged must be gone after endEdit(), or the
    // project would stay in that state.
    EXPECT_EQ(root->getRootState() & MCrossfadeEditUnitController::kManipulating, 0u);

    ASSERT_TRUE(history->undo());
    for (auto [l, r] : {std::pair{left, right}, std::pair{otherLeft, otherRight}})
    {
        EXPECT_NEAR(l->getFadeOutLength(), 0.2, 1e-12);
        EXPECT_NEAR(r->getFadeInLength(), 0.2, 1e-12);
        EXPECT_NEAR(l->getLength(), 2.0, 1e-12);
        // The offset is checked as well, since a start moved earlier also uncovers more of the
        // clip: around the point 1.9 s a length of 0.4 s puts the start at 1.7 s and the offset at
        // 0.9 s.
        EXPECT_NEAR(r->getOffset(), 1.0, 1e-12);
    }
    EXPECT_NEAR(rightStart(), 1.8, 1e-12);
    EXPECT_NEAR(context->getEventStart(otherRight), 6.8, 1e-12);
}

TEST_F(CrossfadeEditorTest, OverlapMovesTheEdgeAndSplicesOrNothingAtTheLimit)
{
    makePair(true);
    edit(left);
    // The splice point 1.9 s and the length 0.2 s stay; the edges move around them. With 30
    // percent the left event ends at 1.9 + 0.3 * 0.2 = 1.96 s, and the mirrored 0.7 starts the
    // right one at 1.9 - 0.7 * 0.2 = 1.76 s.
    value(Tag::kLeftOverlap)->setFloatValue(30.0f, true);
    EXPECT_NEAR(left->getFadeOutSplice(), 0.3, 1e-6);
    EXPECT_NEAR(right->getFadeInSplice(), 0.7, 1e-6) << "the other side mirrors it";
    EXPECT_NEAR(leftEnd(), 1.96, 1e-6);
    EXPECT_NEAR(rightStart(), 1.76, 1e-6);
    EXPECT_EQ(undoTitle(), "Set Overlap");
    EXPECT_EQ(steps(), 1);

    // The right event starts at the start of its clip: its start cannot
    // move earlier, so nothing changes, not even the splice.
    history->clear();
    MAudioEvent* edgeLeft = event(5.0, 2.0);
    MAudioEvent* edgeRight = event(6.8, 2.0, 0.0);
    pair(edgeLeft, edgeRight, 0.2, false);
    edit(edgeLeft);
    // 70 percent would need a start at 6.9 - 0.7 * 0.2 = 6.76 s, 0.04 s before the clip has any
    // audio. The whole change is dropped, so the stored splice still matches the edges.
    value(Tag::kRightOverlap)->setFloatValue(70.0f, true);
    EXPECT_NEAR(edgeRight->getFadeInSplice(), 0.5, 1e-12);
    EXPECT_NEAR(context->getEventStart(edgeRight), 6.8, 1e-12);
    EXPECT_EQ(history->getUndoAction(), nullptr);
}

TEST_F(CrossfadeEditorTest, AMoveBelowTheSmallestStepRecordsNothing)
{
    makePair(false);
    edit(left);
    // Moves too small to matter, in both nudge modes, and one of exactly 0. An empty step in the
    // history would make the next undo appear to do nothing.
    const struct
    {
        int32 tag;
        double delta;
        bool moveAudio;
    } cases[] = {{Tag::kNudgeFadeOutRight, 5e-8, false},
                 {Tag::kNudgeFadeInLeft, -5e-8, true},
                 {Tag::kNudgeFadeInLeft, 0.0, true}};
    for (const auto& c : cases)
    {
        value(Tag::kNudgeModeMoveAudio)->setValue(c.moveAudio ? 1 : 0);
        controller->moveFade(c.tag, c.delta);
        EXPECT_EQ(history->getUndoAction(), nullptr) << c.tag;
    }
    // A real move is one "Move Fade"; moving the audio of the fade-in
    // slides the right event's content under it.
    const struct
    {
        bool moveAudio;
        int32 tag;
        double delta;
        double leftEnd;
        double rightStart;
        double rightOffset;
    } moves[] = {{false, Tag::kNudgeFadeOutRight, 0.1, 2.1, 1.8, 1.0},
                 {false, Tag::kNudgeFadeInLeft, -0.1, 2.0, 1.7, 0.9},
                 {true, Tag::kNudgeFadeInRight, 0.25, 2.0, 1.8, 1.25},
                 {true, Tag::kNudgeFadeOutLeft, -0.1, 1.9, 1.8, 1.0}};
    for (const auto& m : moves)
    {
        value(Tag::kNudgeModeMoveAudio)->setValue(m.moveAudio ? 1 : 0);
        controller->moveFade(m.tag, m.delta);
        EXPECT_NEAR(leftEnd(), m.leftEnd, 1e-9) << m.tag;
        EXPECT_NEAR(rightStart(), m.rightStart, 1e-9) << m.tag;
        EXPECT_NEAR(right->getOffset(), m.rightOffset, 1e-9) << m.tag;
        EXPECT_EQ(undoTitle(), "Move Fade");
        // Each row is undone before the next one, so all of them start from 2.0, 1.8 and 1.0.
        ASSERT_TRUE(history->undo());
        EXPECT_NEAR(leftEnd(), 2.0, 1e-12);
        EXPECT_NEAR(rightStart(), 1.8, 1e-12);
        EXPECT_NEAR(right->getOffset(), 1.0, 1e-12);
    }

    // A typed splice point where it already is changes nothing either.
    history->clear();
    auto* position = static_cast<TTimeValue*>(value(Tag::kFadeOutPos));
    position->setSeconds(position->getSeconds(), false);
    // The edit is signalled although the time is unchanged, as when a field is confirmed without
    // typing; the editor has to notice that there is nothing to do.
    position->signalEdit();
    EXPECT_EQ(history->getUndoAction(), nullptr);
}

TEST_F(CrossfadeEditorTest, AVolumeChangeAddsTheSameDifferenceToEachTrackWithinTheRange)
{
    makePair(false);
    // Lies at the same time as the main pair, because a volume edit goes to the track candidates,
    // which must meet the shown crossfade in time.
    MAudioEvent* otherLeft = otherEvent(0.0, 2.0);
    MAudioEvent* otherRight = otherEvent(1.8, 2.0, 1.0);
    pair(otherLeft, otherRight, 0.2, false);
    MTimeView* view = openProjectWindow();
    view->getSelection()->add(right);
    view->getSelection()->add(otherRight);
    left->setVolume(0.5f);
    otherLeft->setVolume(0.8f);
    edit(left);
    ASSERT_EQ(controller->getTrackCandidates().count(), 2);

    // The gains are added, not multiplied: 0.5 to 1.0 is a difference of 0.5, so the other event
    // goes from 0.8 to 1.3 and not to 1.6.
    setDb(Tag::kLeftVolume, 1.0f);
    EXPECT_NEAR(left->getVolume(), 1.0, 1e-5);
    EXPECT_NEAR(otherLeft->getVolume(), 1.3, 1e-5);
    EXPECT_EQ(undoTitle(), "Set Volume");
    EXPECT_EQ(steps(), 1);

    // Near +24 dB the shared difference would pass the top: it stops there,
    // and below 0 it stops at silence.
    otherLeft->setVolume(15.0f);
    setDb(Tag::kLeftVolume, 2.0f);
    EXPECT_NEAR(otherLeft->getVolume(), std::pow(10.0, 24.0 / 20.0), 1e-4);
    otherLeft->setVolume(0.2f);
    // From 2.0 to 0.3 is a difference of -1.7, which would take 0.2 to -1.5; the volume ends at 0.
    setDb(Tag::kLeftVolume, 0.3f);
    EXPECT_GE(otherLeft->getVolume(), 0.0f);
    EXPECT_NEAR(otherLeft->getVolume(), 0.0, 1e-5);
}

TEST_F(CrossfadeEditorTest, SymmetryKeepsTheSplicePointAndAnOffsetSwitchesItOff)
{
    makePair(false);
    // A shorter fade-in from 1.85 s keeps its splice point at 1.9 s, the same as the fade-out's.
    // The sides then differ in length only, and symmetry gives both 0.2 s around that point.
    right->setFadeInLength(0.1);
    context->sizeEventStart(right, 1.85);
    edit(left);
    value(Tag::kSymmetric)->editValue(1);
    EXPECT_TRUE(left->isCrossfadeSymmetric());
    EXPECT_NEAR(leftEnd(), 2.0, 1e-9) << "the splice point 1.9 stays the middle";
    EXPECT_NEAR(rightStart(), 1.8, 1e-9);
    EXPECT_NEAR(right->getFadeInLength(), left->getFadeOutLength(), 1e-9);
    EXPECT_EQ(undoTitle(), "Symmetric Crossfade");
    EXPECT_EQ(steps(), 1);

    // The splice points moved apart: no longer symmetric.
    auto* offset = static_cast<TDiffTimeValue*>(value(Tag::kSpliceOffset));
    // The first time is the fade-out's point and the second the fade-in's. A fade-in of 0.2 s
    // around 1.85 s starts at 1.75 s.
    offset->setTimes(TTime(TTimeDomain::secondsDomain, 1.9), TTime(TTimeDomain::secondsDomain, 1.85));
    offset->signalEdit();
    EXPECT_FALSE(left->isCrossfadeSymmetric());
    EXPECT_NEAR(rightStart(), 1.75, 1e-9);
    EXPECT_EQ(undoTitle(), "Set Offset");
    ASSERT_TRUE(history->undo());
    // One undo has to bring back the switch together with the position, or a symmetric pair would
    // be left with unequal edges.
    EXPECT_TRUE(left->isCrossfadeSymmetric());
    EXPECT_NEAR(rightStart(), 1.8, 1e-9);
}

TEST_F(CrossfadeEditorTest, TheDefaultPresetGivesAnotherCrossfadeItsFadesInOneStep)
{
    makePair(false);
    // An uneven splice marks the preset, so its arrival in the other crossfade cannot be mistaken
    // for the usual 0.5.
    left->setFadeOutSplice(0.25);
    edit(left);
    value(Tag::kAsDefault)->editValue(1);
    ASSERT_NE(MAudioEditInterpreter::loadCrossfadePreset(), nullptr);

    MAudioEvent* otherLeft = event(5.0, 2.0);
    MAudioEvent* otherRight = event(6.9, 2.0, 1.0);
    // Differs from the stored pair in length, splice and symmetry, so each of them has to come
    // from the preset.
    pair(otherLeft, otherRight, 0.1, true);
    edit(otherLeft);
    value(Tag::kRecallDefault)->editValue(1);
    EXPECT_EQ(undoTitle(), "Apply Crossfade Preset");
    EXPECT_EQ(steps(), 1);
    EXPECT_FALSE(otherLeft->isCrossfadeSymmetric());
    EXPECT_NEAR(otherLeft->getFadeOutSplice(), 0.25, 1e-9);
    // Converted to seconds before comparing, so the check does not depend on the unit in which the
    // event keeps its fade length.
    EXPECT_NEAR(context->tailLengthToSeconds(otherLeft, otherLeft->getFadeOutLength()), 0.2, 1e-9);
    ASSERT_TRUE(history->undo());
    EXPECT_TRUE(otherLeft->isCrossfadeSymmetric());
}

// ---------------------------------------------------------------------------
// The preview stream

TEST(CrossfadePreviewStream, EachSideFollowsItsCurveAtItsOwnVolume)
{
    AudioTesting::MemoryStream* a = StreamTesting::floatRamp(1000);
    // The second ramp starts 1000 higher, so a sample taken from the wrong side shows up as a
    // wrong value.
    AudioTesting::MemoryStream* b = StreamTesting::floatRamp(1000, 1, 1000.0f);
    // Both curves run over 0..1, while the fades are given in frames; the stream has to stretch
    // the curve over the fade's length.
    auto* down = new MLinearInterpolator;
    down->addPoint(MPoint(0.0, 1.0));
    down->addPoint(MPoint(1.0, 0.0));
    down->recalculate();
    auto* up = new MLinearInterpolator;
    up->addPoint(MPoint(0.0, 0.0));
    up->addPoint(MPoint(1.0, 1.0));
    up->recalculate();
    const struct
    {
        const char* name;
        float leftVolume;
        float rightVolume;
    } cases[] = {{"both at unity", 1.0f, 1.0f}, {"left silent", 0.0f, 0.5f}, {"left louder", 2.0f, 1.0f}};
    // 10 frames of pre-roll, A fades over frames 10..30, B from frame 20
    // over 20 frames, 10 frames of B after its fade.
    constexpr int64 kFrames = 50;
    for (const auto& c : cases)
    {
        // The numbers are the first frame to read from the audio, the frame of the preview where
        // the fade begins, and the fade's length. The left side is thus read from frame 100 on and
        // fades over 10..30.
        PCrossfadePreviewStream::Side out{a, 100, 10, 20, down, c.leftVolume};
        PCrossfadePreviewStream::Side in{b, 300, 20, 20, up, c.rightVolume};
        auto* stream = new PCrossfadePreviewStream(out, in, kFrames);
        // Asks for more than the stream has, 64 frames instead of 50, so the size check also
        // proves that it ends where it was told to.
        const std::vector<float> got = StreamTesting::readFloats(stream, 0, 64);
        ASSERT_EQ(got.size(), static_cast<size_t>(kFrames)) << c.name;
        for (int64 t = 0; t < kFrames; ++t)
        {
            // Outside its fade a side has full gain or none. At frame 25 the left gain is 1 - 15 /
            // 20 = 0.25 and the right one 5 / 20 = 0.25, each then multiplied by its volume.
            double gainA = t < 10 ? 1.0 : (t < 30 ? 1.0 - (t - 10) / 20.0 : 0.0);
            double gainB = t < 20 ? 0.0 : (t < 40 ? (t - 20) / 20.0 : 1.0);
            const double expected = StreamTesting::rampValue(100 + t) * gainA * c.leftVolume +
                                    StreamTesting::rampValue(300 + t, 0, 1000.0f) * gainB * c.rightVolume;
            // The tolerance grows with the expected value, because the samples are floats and the
            // second ramp reaches values above 1000.
            ASSERT_NEAR(got[static_cast<size_t>(t)], expected, 1e-3 * std::max(1.0, std::fabs(expected)))
                << c.name << " frame " << t;
        }
        stream->releaseRef();
    }
    // A mono left event beside a stereo right one: the stereo width, the mono
    // side on both channels.
    {
        AudioTesting::MemoryStream* wide = StreamTesting::floatRamp(1000, 2);
        PCrossfadePreviewStream::Side mono{a, 0, 100, 0, nullptr, 1.0f};
        // The stereo side has volume 0: it decides the number of channels but adds no sound, so
        // the mono side can be checked alone.
        PCrossfadePreviewStream::Side stereo{wide, 0, 0, 0, nullptr, 0.0f};
        auto* mixed = new PCrossfadePreviewStream(mono, stereo, 4);
        EXPECT_EQ(mixed->getChannels(), 2);
        const std::vector<float> frames = StreamTesting::readFloats(mixed, 0, 4);
        ASSERT_EQ(frames.size(), 8u);
        // The samples are interleaved, so the indices 2 and 3 are the two channels of frame 1.
        EXPECT_EQ(frames[2], StreamTesting::rampValue(1));
        EXPECT_EQ(frames[3], StreamTesting::rampValue(1));
        mixed->releaseRef();
        wide->releaseRef();
    }
    // Before the audio's first frame there is silence, not an error.
    PCrossfadePreviewStream::Side early{a, -5, 100, 0, nullptr, 1.0f};
    // An empty side stands for no event at all; the stream has to play the other one without it.
    auto* stream = new PCrossfadePreviewStream(early, PCrossfadePreviewStream::Side{}, 10);
    const std::vector<float> got = StreamTesting::readFloats(stream, 0, 10);
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got[4], 0.0f);
    EXPECT_EQ(got[5], StreamTesting::rampValue(0));
    stream->releaseRef();
    down->releaseRef();
    up->releaseRef();
    a->releaseRef();
    b->releaseRef();
}

TEST_F(CrossfadeEditorTest, NamedPresetsGoThroughTheEditorsPresetStorage)
{
    makePair(false);
    // The splice is what the preset is recognised by after it has been applied to the other pair.
    left->setFadeOutSplice(0.75);
    edit(left);
    CmObject* presets = controller->findSubController("Preset");
    ASSERT_NE(presets, nullptr);
    EXPECT_TRUE(presets->isA("UPresetController"));
    EXPECT_EQ(controller->findSubController("Preset"), presets) << "made once";

    void* face = nullptr;
    // The storage is reached as a preset controller would reach it, through the interface. The
    // reference that comes with it is given back by release() at the end.
    ASSERT_EQ(controller->queryInterface(Veltraxon::IPresetStorage::iid, &face), Veltraxon::kResultOk);
    auto* storage = static_cast<Veltraxon::IPresetStorage*>(face);
    CmObject* preset = storage->createPresetObject(nullptr);
    ASSERT_NE(preset, nullptr);

    MAudioEvent* otherLeft = event(5.0, 2.0);
    MAudioEvent* otherRight = event(6.8, 2.0, 1.0);
    pair(otherLeft, otherRight, 0.2, false);
    MCrossfadeEditUnitController* first = controller;
    // edit() releases the fixture's controller. This extra reference keeps the first one valid
    // until the test has finished with it.
    first->retain();
    edit(otherLeft);
    // Applied by a second controller to a different pair, so the preset object must not depend on
    // the controller that made it.
    EXPECT_TRUE(static_cast<Veltraxon::IPresetStorage*>(controller)->applyPresetObject(nullptr, preset));
    EXPECT_NEAR(otherLeft->getFadeOutSplice(), 0.75, 1e-9);
    EXPECT_EQ(undoTitle(), "Apply Crossfade Preset");
    // No preset is refused with false instead of being treated as an empty one.
    EXPECT_FALSE(static_cast<Veltraxon::IPresetStorage*>(controller)->applyPresetObject(nullptr, nullptr));
    preset->releaseRef();
    storage->release();
    first->releaseRef();
}

TEST_F(CrossfadeEditorTest, AnOpenEditorShowsThePairAgainAfterAnUndo)
{
    makePair(true);
    ASSERT_TRUE(MAudioEditInterpreter::openCrossfadeEditor(left, editContext, nullptr));
    PCrossfadeEditor* editor = PCrossfadeEditor::findOpen();
    ASSERT_NE(editor, nullptr);
    MCrossfadeEditUnitController* shown = editor->getCrossfadeController();
    // This root is what the update after the undo is sent for; without it the window would not
    // follow the project's changes.
    EXPECT_EQ(editor->getEditController()->getRoot(), root) << "the window follows the project";
    shown->getValue(Tag::kLeftOverlap)->setFloatValue(30.0f, true);
    ASSERT_NEAR(left->getFadeOutSplice(), 0.3, 1e-6);
    ASSERT_TRUE(history->undo());
    // What the project tells its editors after the undo.
    editor->getEditController()->update(root, 1);
    EXPECT_FLOAT_EQ(shown->getValue(Tag::kLeftOverlap)->getFloatValue(), 50.0f);
    EXPECT_FLOAT_EQ(shown->getValue(Tag::kRightOverlap)->getFloatValue(), 50.0f);
}

TEST_F(CrossfadeEditorTest, TheTimeValuesFollowTheDisplayFormatOfTheEditorsTimeScale)
{
    makePair(false);
    ASSERT_TRUE(MAudioEditInterpreter::openCrossfadeEditor(left, editContext, nullptr));
    PCrossfadeEditor* editor = PCrossfadeEditor::findOpen();
    ASSERT_NE(editor, nullptr);
    PTimeScale* scale = editor->getEditController()->getTimeScale();
    ASSERT_NE(scale, nullptr);
    MCrossfadeEditUnitController* shown = editor->getCrossfadeController();
    const TTimeDomain samples(TTimeDomain::kSamples, 48000.0);
    scale->setDomain(samples);
    // The controller picks up the time scale's format when it is idle, so changing the scale alone
    // does not yet alter its values.
    FMessage idle("Idle");
    shown->notify(idle);
    auto* position = static_cast<TTimeValue*>(shown->getValue(Tag::kFadeOutPos));
    EXPECT_EQ(position->getTime().domain.getType(), TTimeDomain::kSamples);
    // The value is converted, not relabelled: 1.9 s become 91200 samples while the position in
    // seconds stays the same.
    EXPECT_NEAR(position->getTime().value, 1.9 * 48000.0, 1e-6) << "the same place, counted in samples";
    EXPECT_NEAR(position->getSeconds(), 1.9, 1e-9);
    auto* offset = static_cast<TDiffTimeValue*>(shown->getValue(Tag::kSpliceOffset));
    EXPECT_EQ(offset->getDomain().getType(), TTimeDomain::kSamples);

    // A position typed in samples moves the fade by what it says.
    shown->getValue(Tag::kNudgeModeMoveAudio)->setValue(0);
    // 93600 samples are 1.95 s, 0.05 s after the present splice point, so the event's end moves
    // from 2.0 to 2.05 s. Read as seconds, the number would send the fade far beyond the clip.
    position->setTime(TTime(samples, 1.95 * 48000.0));
    position->signalEdit();
    EXPECT_NEAR(context->getEventEnd(left), 2.05, 1e-6);
}
