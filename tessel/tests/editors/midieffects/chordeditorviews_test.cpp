// The chord effect's editor and the micro tuner's keyboard, as the windows
// the view seam opens build them: what the trigger and chord keyboards edit,
// the trigger keyboard's width by chord mode, the velocity keyboards' bands,
// keys and black-key colour, the drawn selection, and the views let go of
// when the editor closes.
#include "editors/midieffects/multikeyboardtribanoview.h"

#include "../../midi/effects/effecttesting.h"

#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uvalue.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "midi/effects/chord/chordprocessor.h"
#include "midi/effects/tuner/hmtprocessor.h"
#include "midi/views/pkeyboardview.h"
#include "platform/display/display.h"
#include "platform/graphics/recordingcontext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Chord = ChordProcessor;

// Opens the chord effect's editor from a small skin of its own and hands the tests its two main
// keyboards. Drawing goes into a recording context, so a test can count fills by colour. The
// effect, the window and the views point at one another, which is why the order in SetUp and
// TearDown matters.
class ChordEditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FInitializer::runAll();
        UPlatformDisplay::set(&display);
        // These templates alone, not a skin an earlier test or the start-up loaded.
        wizard.parseText("<skin><templates>"
                         "<template name='MidiChordProcessorView' size='0,0,640,260'>"
                         "<view name='KeyboardView1' size='0,0,630,40'/>"
                         "<view name='KeyboardView2' size='0,50,640,40'/>"
                         "<view name='KeyboardMapView' size='0,100,640,30'/>"
                         "<view name='KeyboardVelocityView' size='0,140,640,80'/>"
                         "<view name='MidiChordProcessorScrollView' size='0,224,320,30'>"
                         "<property name='Content' value='ChordEditorTestWide'/></view>"
                         "</template>"
                         "<template name='ChordEditorTestWide' size='0,0,900,30'/>"
                         "<template name='HmtProcessorView' size='0,0,420,150'>"
                         "<view name='KeyboardView' size='8,88,404,54'/>"
                         "</template>"
                         "</templates></skin>");
        // A skin that failed to parse would otherwise show up later as missing views.
        ASSERT_NE(wizard.peekDescription(), nullptr);
        before = UIWizard::instance()->peekDescription();
        // The shared wizard's description is swapped for the test's. The extra reference keeps the
        // earlier one alive until TearDown puts it back; it may be null when nothing was loaded.
        if (before) before->retain();
        UIWizard::instance()->setDescription(wizard.peekDescription());
        effect = new Chord;
        window = openEditor(*effect, u"MIDI 1");
        ASSERT_NE(window, nullptr);
        // The views are fetched from the effect, which learns of them while the window is being
        // built, so this has to follow openEditor.
        trigger = keyboard(Chord::kTriggerKeyboard);
        chord = keyboard(Chord::kChordKeyboard);
        ASSERT_NE(trigger, nullptr);
        ASSERT_NE(chord, nullptr);
    }
    void TearDown() override
    {
        // The screen draws this window, so it goes before the window is closed. The windows go
        // before the effect, because the keyboards hold it as their listener. The display is unset
        // last, just before the member itself is destroyed.
        if (screen) screen->release();
        UDesktop::closeAll();
        UIWizard::instance()->setDescription(before);
        if (before) before->release();
        before = nullptr;
        effect->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    // Gives null when the effect opens nothing or something that is not a window, so callers
    // assert on the result. The title may be null as well.
    static UWindow* openEditor(PMidiEffectBase& edited, const char16* title)
    {
        CmObject* made = edited.openView(1, title);
        return made && made->isA("UWindow") ? static_cast<UWindow*>(made) : nullptr;
    }
    // Asks the effect anew at each call, so after the editor has closed it gives null, while the
    // trigger and chord members would still hold the old pointers.
    PKeyboardView* keyboard(Chord::EditorView which) const
    {
        UView* view = effect->getEditorView(which);
        return view && view->isA("PKeyboardView") ? static_cast<PKeyboardView*>(view) : nullptr;
    }
    void setParameter(int32 tag, int32 value) { effect->getParameterByTag(tag)->setValueAndUpdate(value); }
    // The keys come out in ascending order, so the expected lists have to be written that way too.
    std::vector<int32> pressed(PKeyboardView* view) const
    {
        std::vector<int32> keys;
        for (int32 key = 0; key < 128; ++key)
            if (view->isKeyPressed(key)) keys.push_back(key);
        return keys;
    }
    // Reads the effect's stored chord and not the keyboard, which shows whether an edit has really
    // reached the effect.
    std::vector<int32> entryKeys(int32 entry)
    {
        std::vector<int32> keys;
        for (int32 n = 0; n < 128; ++n)
            if (effect->chordAt(entry).test(n)) keys.push_back(n);
        return keys;
    }
    // Replaces the whole entry directly in the effect's table. No view is told, so a test must
    // follow it with a key press, a parameter change or an idle message before it looks at the
    // keyboards.
    void writeChord(int32 key, int32 variation, std::initializer_list<int32> notes)
    {
        ChordNoteSet& entry = effect->chordAt(Chord::entryOf(key, variation));
        entry.clearAll();
        for (int32 n : notes)
            entry.set(n);
    }
    // How many rectangles the window's drawing fills in the colour.
    int32 fillsIn(const UColor& color)
    {
        // Drawing may be locked, and a locked window would record nothing.
        window->setUpdateLocked(false);
        // Made at the first use and kept for later calls; TearDown releases it. Tests that do not
        // look at colours do without it.
        if (!screen) screen = new UScreen(window, &recording);
        // Drops the calls of an earlier drawing, so that the count covers this one alone.
        recording.clear();
        window->invalidate();
        window->updateNow(true);
        // Turns a component of 0 to 1 into a byte: 0.5 gives 128, and 1.0 would give 256 and is
        // held at 255. It is compared with the upper byte of the colour's own component.
        auto channel = [](double c) { return std::min(255, int32(c * 256.0)); };
        int32 count = 0;
        // The fill colour stays in force until the next setFillColor, so the match is remembered
        // across the calls in between.
        bool current = false;
        for (const auto& call : recording.getCalls())
        {
            // A debugging aid: with DBGREC set in the environment the clips and translations are
            // printed to stderr. The count is the same either way.
            if (getenv("DBGREC") && (call.name == "clipToRect" || call.name == "translate"))
                fprintf(stderr, "%s %g %g %g %g\n", call.name.c_str(), call.arguments[0], call.arguments[1],
                        call.arguments.size() > 2 ? call.arguments[2] : 0.0,
                        call.arguments.size() > 3 ? call.arguments[3] : 0.0);
            if (call.name == "setFillColor")
                current = channel(call.arguments[0]) == color.getRed() >> 8 &&
                          channel(call.arguments[1]) == color.getGreen() >> 8 &&
                          channel(call.arguments[2]) == color.getBlue() >> 8;
            if (call.name == "fillRect" && current) ++count;
        }
        return count;
    }

    Platform::HeadlessDisplay display;
    UIWizard wizard;
    // The description the shared wizard held before the test, with a reference of the fixture's
    // own.
    UIDescription* before = nullptr;
    Platform::RecordingContext recording;
    UScreen* screen = nullptr;
    Chord* effect = nullptr;
    UWindow* window = nullptr;
    PKeyboardView* trigger = nullptr;
    PKeyboardView* chord = nullptr;
};

} // namespace

TEST_F(ChordEditorTest, TheWindowIsTheEffectsOwnAndShowsTheFocusKeysChord)
{
    // The window's first subview is the editor's root view, built from the processor's template.
    auto* view = static_cast<UBaseView*>(window->getSubView(0));
    EXPECT_EQ(view->getWindowStyle(), 0x20D2);
    // The window's title is wide text; it is converted in a copy so that it can be compared with a
    // narrow literal.
    Veltraxon::String title(window->getTitle());
    title.toMultiByte();
    EXPECT_STREQ(title.text8(), "MIDI 1 - Tribano");
    // Opened on the focus key (60), selected on the trigger keyboard.
    EXPECT_EQ(pressed(trigger), std::vector<int32>{60});
    // Being their listener is how the effect hears of key changes; without it a click would alter
    // the keyboard's picture and nothing else.
    EXPECT_EQ(trigger->getListener(), effect);
    EXPECT_EQ(chord->getListener(), effect);
    EXPECT_NE(keyboard(Chord::kMapKeyboard), nullptr);
    EXPECT_NE(effect->getEditorView(Chord::kVelocityView), nullptr);
    // Asking again hands back the window that is already open, so the effect's view pointers keep
    // referring to one editor.
    EXPECT_EQ(openEditor(*effect, u"MIDI 1"), window) << "one editor per effect";
}

TEST_F(ChordEditorTest, ATriggerKeyMakesTheLowestSelectedKeyTheFocusAndShowsItsChord)
{
    // In this mode a trigger key has a chord of its own, so 64 and 50 can be told apart by what
    // the chord keyboard shows.
    setParameter(Chord::kChordMode, Chord::kAllNotes);
    writeChord(64, 0, {64, 67, 71});
    writeChord(50, 0, {50, 53});
    // A click on 64: the old focus (60) goes, 64 is the focus now.
    trigger->setKeyState(64, true, true);
    EXPECT_EQ(effect->getFocusKey(), 64);
    EXPECT_EQ(pressed(trigger), std::vector<int32>{64});
    EXPECT_EQ(pressed(chord), (std::vector<int32>{64, 67, 71}));
    // Drawn: the chord's keys in the chord keyboard's colour, the focus key in
    // the trigger keyboard's.
    EXPECT_GT(fillsIn(UColor(10)), 0) << "64, 67 and 71";
    EXPECT_GT(fillsIn(UColor(13)), 0) << "64";
    // A trigger without a chord: the chord keyboard draws no chord key.
    trigger->setKeyState(70, true, true);
    EXPECT_TRUE(pressed(chord).empty());
    // No fill at all in this colour, so the fills counted for 64 came from the chord's keys and
    // not from some other part of the window.
    EXPECT_EQ(fillsIn(UColor(10)), 0);
    // Takes 70 away and brings 64 back, so that the next check starts from a known focus.
    trigger->setKeyState(70, false, true);
    trigger->setKeyState(64, true, true);
    // Of several selected keys the lowest one wins (keys below 1 are no triggers).
    trigger->setKeyStateSilently(0, true);
    trigger->setKeyStateSilently(90, true);
    // Now 0, 50, 64 and 90 are down. 0 is passed over as no trigger, so 50 is the lowest and
    // becomes the focus.
    trigger->setKeyState(50, true, true);
    EXPECT_EQ(effect->getFocusKey(), 50);
    EXPECT_EQ(pressed(chord), (std::vector<int32>{50, 53}));

    // In "One Octave" the chord edited is the focus key's pitch class above 60.
    writeChord(62, 0, {62, 66, 69});
    // The focus is still 50. Its pitch class is 50 mod 12 = 2, and 60 + 2 gives 62, the entry
    // written just above.
    setParameter(Chord::kChordMode, Chord::kOneOctave);
    EXPECT_EQ(Chord::entryOf(62, 0), effect->getEditEntry());
    EXPECT_EQ(pressed(chord), (std::vector<int32>{62, 66, 69}));
    // In "Global Transpose" it is 60's, whatever the focus.
    setParameter(Chord::kChordMode, Chord::kGlobalTranspose);
    EXPECT_EQ(Chord::entryOf(60, 0), effect->getEditEntry());
}

TEST_F(ChordEditorTest, TheScrollViewShowsItsContentTemplateScrolledByContentScroll)
{
    std::vector<UView*> found;
    // A std::function, because the lambda calls itself for the subviews and needs a name it can
    // capture.
    std::function<void(UView*)> walk = [&](UView* view)
    {
        if (view->isA("UScrollView")) found.push_back(view);
        for (int32 i = 0; i < view->countSubViews(); ++i)
            walk(view->getSubView(i));
    };
    walk(window);
    // Exactly one, so the cast below takes the view that the template declares.
    ASSERT_EQ(found.size(), 1u);
    auto* scroll = static_cast<UScrollView*>(found[0]);
    ASSERT_NE(scroll->getContentView(), nullptr) << "the template named by Content";
    // 900 is the width of the content template, wider than the 320 of the scroll view, so there is
    // something to scroll.
    EXPECT_EQ(scroll->getContentView()->getWidth(), 900);
    EXPECT_EQ(scroll->getScrollValue(false), effect->findValueByPath("contentScroll"));
    // Just one direction is tied to a value of the effect; the other has none.
    EXPECT_EQ(scroll->getScrollValue(true), nullptr);
}

TEST_F(ChordEditorTest, TheChordKeyboardWritesKeysBelow127IntoTheChordEdited)
{
    setParameter(Chord::kChordMode, Chord::kAllNotes);
    trigger->setKeyState(48, true, true);
    // The chord edited depends on the focus key and on the variation chosen here, so the entry is
    // that of key 48 in variation 2.
    setParameter(Chord::kChordZones, 2);
    const int32 entry = Chord::entryOf(48, 2);
    ASSERT_EQ(effect->getEditEntry(), entry);
    // The keys at both ends are included: 0 and 126 are accepted as chord notes, 127 is not.
    for (int32 key : {0, 60, 126, 127})
        chord->setKeyStateSilently(key, true);
    // One announced press is enough to bring the silently pressed keys into the entry as well,
    // since the effect takes over the keyboard's whole state and not just the key that changed.
    chord->setKeyState(64, true, true);
    EXPECT_EQ(entryKeys(entry), (std::vector<int32>{0, 60, 64, 126})) << "127 is no chord note";
    chord->setKeyState(60, false, true);
    EXPECT_EQ(entryKeys(entry), (std::vector<int32>{0, 64, 126}));
    EXPECT_TRUE(entryKeys(Chord::entryOf(48, 0)).empty()) << "another variation is untouched";
}

TEST_F(ChordEditorTest, TheTriggerKeyboardsWidthFollowsTheChordMode)
{
    // keys is how many key widths fit across the view: the template's 630 pixels give 10 a key at
    // 63 and 90 a key at 7. It is not used when the keyboard is hidden.
    const struct
    {
        int32 mode;
        bool visible;
        double keys;
    } cases[] = {
        {Chord::kAllNotes, true, 63.0},
        {Chord::kOneOctave, true, 7.0},
        {Chord::kGlobalTranspose, false, 0.0},
        {Chord::kAllNotes, true, 63.0}, // and back
    };
    // The cases build on one another: the last one checks that the keyboard comes back, with its
    // wide range, after having been hidden.
    for (const auto& c : cases)
    {
        setParameter(Chord::kChordMode, c.mode);
        EXPECT_EQ(trigger->isVisible(), c.visible) << c.mode;
        if (c.visible) EXPECT_DOUBLE_EQ(trigger->getKeyWidth(), trigger->getWidth() / c.keys) << c.mode;
    }
    EXPECT_DOUBLE_EQ(chord->getKeyWidth(), chord->getWidth() / 64.0) << "the chord keyboard keeps its width";
}

TEST_F(ChordEditorTest, TheVelocityKeyboardsStackOnTheCurveAndFollowItsValues)
{
    auto* velocity = static_cast<MultiKeyboardTribanoView*>(effect->getEditorView(Chord::kVelocityView));
    ASSERT_NE(velocity, nullptr);
    // The bands below are given in pixels and hold for this height alone.
    ASSERT_EQ(velocity->getHeight(), 80);
    auto* limiter = effect->findValueByPath("variationLimiter");
    auto* slope = static_cast<UFloatValue*>(effect->findValueByPath("velocitySlope"));
    // Both values are set through their notifying setters, as the velocity view lays its keyboards
    // out again when it is told of a change.
    slope->setFloatValue(0.5f, true);
    limiter->setValueAndUpdate(3);
    // A slope of 0.5: the straight curve, bands of a third from the bottom.
    EXPECT_TRUE(velocity->getCurveForm());
    // The formula used further down gives 0.5 * 1.333333 + 0.333334, which is 1 within the
    // tolerance: an exponent of 1 makes the curve straight.
    EXPECT_NEAR(velocity->getExponent(), 1.0f, 1e-5f);
    // Keyboard 0 is the lowest band. A third of 80 pixels is about 26.7, so the edges are rounded,
    // and neighbours share a pixel row: 52 to 53, and 25 to 26. The topmost starts at -1, just
    // above the view.
    const struct
    {
        int32 top, bottom;
    } bands[] = {{52, 79}, {25, 53}, {-1, 26}};
    for (int32 i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(velocity->getKeyboard(i)->isVisible()) << i;
        EXPECT_EQ(velocity->getKeyboard(i)->getFrameRect().top, bands[i].top) << i;
        EXPECT_EQ(velocity->getKeyboard(i)->getFrameRect().bottom, bands[i].bottom) << i;
    }
    // Keyboards beyond the limiter's value stay in the view but are hidden.
    for (int32 i = 3; i < 8; ++i)
        EXPECT_FALSE(velocity->getKeyboard(i)->isVisible()) << i;

    // The limiter's change lays them out again.
    limiter->setValueAndUpdate(8);
    for (int32 i = 0; i < 8; ++i)
        EXPECT_TRUE(velocity->getKeyboard(i)->isVisible()) << i;
    // A slope below 0.5 bends the other way: the lowest band grows.
    const int32 straight = velocity->getKeyboard(0)->getFrameRect().getHeight();
    slope->setFloatValue(0.2f, true);
    EXPECT_FALSE(velocity->getCurveForm());
    // 0.2 * 1.333333 + 0.333334 is about 0.6, below the 1 of the straight curve.
    EXPECT_NEAR(velocity->getExponent(), 0.2f * 1.333333f + 0.333334f, 1e-5f);
    EXPECT_NE(velocity->getKeyboard(0)->getFrameRect().getHeight(), straight);
}

TEST_F(ChordEditorTest, TheVelocityKeyboardsHoldAllKeysAndDrawTheirBlackKeysInStandardColourFour)
{
    auto* velocity = static_cast<MultiKeyboardTribanoView*>(effect->getEditorView(Chord::kVelocityView));
    ASSERT_NE(velocity, nullptr);
    // A keyboard holds the state of all 128 keys whether or not they fit across it, so a chord
    // with high notes is kept whole.
    for (int32 i = 0; i < MultiKeyboardTribanoView::kKeyboards; ++i)
        EXPECT_EQ(velocity->getKeyboard(i)->getKeyStates()->size(), 128) << i;
    // 64 white keys across: the 45 black keys of each keyboard shown are
    // fills in the colour, which nothing else in the window draws.
    auto* limiter = effect->findValueByPath("variationLimiter");
    // Between 64 white keys lie 63 gaps, which is nine octaves of seven, with five black keys
    // each: 9 * 5 = 45. With eight keyboards shown the count has to be 360, so hidden ones draw
    // nothing and shown ones draw all theirs.
    limiter->setValueAndUpdate(1);
    EXPECT_EQ(fillsIn(UColor(4)), 45);
    limiter->setValueAndUpdate(8);
    EXPECT_EQ(fillsIn(UColor(4)), 8 * 45);
}

TEST_F(ChordEditorTest, TheKeyReleasedLiveBecomesTheFocusOnTheGuiPass)
{
    setParameter(Chord::kChordMode, Chord::kAllNotes);
    // Two variations with different chords, so that the velocity keyboards can be told apart
    // below.
    writeChord(67, 0, {67, 71, 74});
    writeChord(67, 1, {67, 70, 74});
    // In a slot whose output goes somewhere, as live input plays it.
    effect->retain();
    EffectTesting::EffectRig<Chord> rig(1, true, effect);
    // A real second thread, as the effect treats what arrives live differently from what the
    // interface does.
    std::thread live(
        [this]
        {
            // A note-on with velocity 0 counts as a release in MIDI, so this is a press of 67
            // followed by letting it go.
            for (int32 velocity : {100, 0})
            {
                PMidiEvent* event = EffectTesting::live(0x90, 67, uint8(velocity));
                effect->receiveEvent(event);
                event->releaseRef();
            }
        });
    // Joined before anything is checked, so both events have been received and the test reads the
    // effect without a race.
    live.join();
    EXPECT_EQ(effect->getFocusKey(), 60) << "nothing of the views on the live thread";
    EXPECT_EQ(pressed(trigger), std::vector<int32>{60});
    FMessage idle("Idle");
    // The idle message stands for the interface's regular pass. It is sent on the test's thread,
    // and here the key noted by the live thread is finally taken over into the focus and the
    // keyboards.
    effect->notify(idle);
    EXPECT_EQ(effect->getFocusKey(), 67);
    EXPECT_EQ(pressed(trigger), std::vector<int32>{67});
    EXPECT_EQ(pressed(chord), (std::vector<int32>{67, 71, 74}));
    // Velocity keyboard 0 shows the focus key's variation 0 and keyboard 1 its variation 1.
    auto* velocity = static_cast<MultiKeyboardTribanoView*>(effect->getEditorView(Chord::kVelocityView));
    EXPECT_EQ(pressed(velocity->getKeyboard(0)), (std::vector<int32>{67, 71, 74}))
        << "its chords by variation";
    EXPECT_EQ(pressed(velocity->getKeyboard(1)), (std::vector<int32>{67, 70, 74}));
    // Only once.
    trigger->setKeyState(48, true, true);
    // The released key was used up by the first idle message, so a second one must not pull the
    // focus from 48 back to 67.
    effect->notify(idle);
    EXPECT_EQ(effect->getFocusKey(), 48);
}

TEST_F(ChordEditorTest, ClosingTheEditorLetsGoOfItsViewsAndTheirValues)
{
    auto* limiter = effect->findValueByPath("variationLimiter");
    // Read while the editor is open, so it includes the reference the velocity view holds.
    const int32 limiterReferences = limiter->getRefCount();
    ASSERT_TRUE(window->close());
    // The effect has to clear its pointers to the views itself; one left behind would refer to a
    // destroyed view.
    for (int32 which = 0; which < Chord::kEditorViewCount; ++which)
        EXPECT_EQ(effect->getEditorView(Chord::EditorView(which)), nullptr) << which;
    EXPECT_LT(limiter->getRefCount(), limiterReferences) << "the velocity view released it";
    // Nothing that went still follows the values or the keyboards' notices.
    limiter->setValueAndUpdate(2);
    // A change of mode resizes or hides the trigger keyboard while the editor is open, so it would
    // reach for that view if the effect still held it.
    setParameter(Chord::kChordMode, Chord::kOneOctave);
    // A new editor gets new keyboards.
    window = openEditor(*effect, nullptr);
    ASSERT_NE(window, nullptr);
    // Fetched through the effect, because the fixture's trigger and chord still name the views of
    // the closed editor.
    EXPECT_NE(keyboard(Chord::kTriggerKeyboard), nullptr);
}

TEST_F(ChordEditorTest, TheMicroTunersKeyboardPlaysTestNotesUntilItsEditorCloses)
{
    // The rig brings a tuner effect of its own and captures its output; the chord effect's editor
    // stays open beside it.
    EffectTesting::EffectRig<HmtProcessor> rig;
    UWindow* tuner = openEditor(*rig.effect, u"MIDI 2");
    ASSERT_NE(tuner, nullptr);
    auto* keys = static_cast<PKeyboardView*>(rig.effect->getTestKeyboard());
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->getListener(), rig.effect);
    keys->setKeyState(3, true, true);
    // The bytes are a note-on on the first channel, key 0x43, which is 67, and velocity 0x7F,
    // which is 127.
    EXPECT_EQ(EffectTesting::textsOf(*rig.capture), std::vector<std::string>{"90 43 7F"})
        << "key 3 plays note 67";
    ASSERT_TRUE(tuner->close());
    // As with the chord editor, closing has to clear the effect's pointer to its keyboard.
    EXPECT_EQ(rig.effect->getTestKeyboard(), nullptr);
}
