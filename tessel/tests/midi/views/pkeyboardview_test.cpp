// The piano keyboard view on the headless display: key rectangles and hit
// tests in both layouts, key states shared between views, what the listener
// hears, what a colour change repaints and what the drawing leaves in the
// window's pixels.

#include "midi/views/pkeyboardview.h"

#include "base/containers/cmbitset.h"
#include "base/values/uvalue.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uscreen.h"
#include "gui/views/uscrollview.h"
#include "midi/values/midinames.h"
#include "gui/windows/utimer.h"

#include "frame/tests/gui/controls/controlwindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace KeyboardViewTests
{

using Veltraxon::Point;
using Veltraxon::Rect;

// Counts what the keyboard tells it.
class Listener : public CmObject
{
public:
    void update(CmObject* sender, int32 code) override { heard.push_back({sender, code}); }
    std::vector<std::pair<CmObject*, int32>> heard;
};

// Records the rectangles the keyboard invalidates.
class CountingKeyboard : public PKeyboardView
{
public:
    using PKeyboardView::PKeyboardView;
    bool invalidRect(const Rect& r) override
    {
        invalidated.push_back(r);
        return PKeyboardView::invalidRect(r);
    }
    std::vector<Rect> invalidated;
};

class KeyboardViewTest : public ControlTesting::ControlWindowTest
{
protected:
    // A keyboard in the window; the window holds it.
    template <typename View = PKeyboardView>
    View* shown(const Rect& frame, uint16 style, CmBitSet* states = nullptr)
    {
        auto* view = new View(frame, style, states);
        window->addView(view);
        return view;
    }
    static uint32 rgb(uint32 pixel) { return pixel & 0xFFFFFFu; }
};

TEST(KeyboardViewStyle, FlagNamesCountOnlyAsWholeWords)
{
    struct Case
    {
        const char* text;
        uint16 style;
    };
    const Case cases[] = {
        {"horizontal", PKeyboardView::kHorizontal},
        {"horizontal|textnote|blockform", 0x1 | 0x8 | 0x20},
        {"sendrangemessages toggle", 0x40 | 0x4},
        {"flatappearence usetopwhitenote", 0x10 | 0x400},
        {"noblackoffsets,whitesunderblacks,drawwholekeysonly,vertical", 0x80 | 0x100 | 0x200 | 0x2},
        {"nonhorizontal", 0},
        {"horizontal-x", 0},
        {"xtoggle", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PKeyboardView::parseStyle(c.text), c.style) << c.text;
    EXPECT_EQ(PKeyboardView::parseStyle(nullptr), 0);
}

TEST_F(KeyboardViewTest, KeyRectanglesFollowTheKeyPatternInBothLayouts)
{
    // Frames less one pixel a side: horizontal 280 x 60 (black keys 36
    // long), vertical 60 x 220 (black keys 36 wide); white keys 10 wide.
    PKeyboardView* across = shown(Rect(10, 10, 292, 72), PKeyboardView::kHorizontal);
    PKeyboardView* upward = shown(Rect(240, 10, 302, 232), 0);
    ASSERT_EQ(across->getWidth(), 280);
    ASSERT_EQ(across->getHeight(), 60);
    ASSERT_EQ(upward->getWidth(), 60);
    ASSERT_EQ(upward->getHeight(), 220);
    struct Case
    {
        int32 key;
        Rect horizontal;
        Rect vertical;
    };
    const Case cases[] = {
        {0, Rect(2, 37, 9, 60), Rect(37, 214, 60, 220)},   // C: below the black keys only
        {1, Rect(6, 0, 12, 36), Rect(0, 206, 36, 213)},    // C# leans toward C
        {3, Rect(18, 0, 24, 36), Rect(0, 198, 36, 205)},   // D# leans toward E
        {4, Rect(22, 37, 29, 60), Rect(37, 194, 60, 200)}, // E
        {6, Rect(36, 0, 42, 36), Rect(0, 176, 36, 183)},   // F#
        {8, Rect(47, 0, 53, 36), Rect(0, 167, 36, 174)},   // G# centred
        {10, Rect(58, 0, 64, 36), Rect(0, 158, 36, 165)},  // A#
        {14, Rect(82, 37, 89, 60), Rect(37, 134, 60, 140)}, // D of the next octave
    };
    for (const Case& c : cases)
    {
        Rect r;
        EXPECT_TRUE(across->getKeyRect(c.key, r));
        EXPECT_EQ(r, c.horizontal) << "horizontal key " << c.key;
        EXPECT_TRUE(upward->getKeyRect(c.key, r));
        EXPECT_EQ(r, c.vertical) << "vertical key " << c.key;
    }
    // The first C drawn moves every key by whole octaves.
    across->setLowKey(48);
    Rect r;
    across->getKeyRect(54, r);
    EXPECT_EQ(r, Rect(36, 0, 42, 36));
}

TEST_F(KeyboardViewTest, AClickSoundsTheKeyDrawnUnderIt)
{
    PKeyboardView* across = shown(Rect(10, 10, 292, 72), PKeyboardView::kHorizontal);
    PKeyboardView* upward = shown(Rect(240, 10, 302, 232), 0);
    struct Case
    {
        Point where;
        int32 key;
    };
    const Case horizontal[] = {
        {Point(41, 10), 6},  // the drawn F# covers 36..41, although the twelfth there is G's
        {Point(42, 10), 7},  // just right of it: G's top
        {Point(35, 10), 5},  // just left of it: F's top
        {Point(41, 50), 7},  // below the black keys: the white key
        {Point(5, 10), 0},
        {Point(11, 10), 1},
        {Point(65, 10), 11}, // B's top between A# and the next C#
        {Point(69, 10), 11},
        {Point(73, 10), 12}, // the next octave's C
        {Point(77, 10), 13}, // and its C#, on the boundary at 80
        {Point(275, 50), 47},
    };
    for (const Case& c : horizontal)
        EXPECT_EQ(across->getKeyAt(c.where), c.key) << c.where.x << "," << c.where.y;
    across->setLowKey(120);
    EXPECT_EQ(across->getKeyAt(Point(41, 10)), 126);
    EXPECT_EQ(across->getKeyAt(Point(275, 50)), 127) << "clamped to the last key";

    const Case vertical[] = {
        {Point(10, 209), 1}, // inside the drawn C#
        {Point(10, 216), 0}, // below it, still in the black zone: C
        {Point(50, 209), 2}, // right of the black keys: the white key D
        {Point(10, 170), 8},
    };
    for (const Case& c : vertical)
        EXPECT_EQ(upward->getKeyAt(c.where), c.key) << c.where.x << "," << c.where.y;
}

TEST_F(KeyboardViewTest, KeyStatesAreSharedAndTheListenerHearsEachChangeOnce)
{
    auto* states = new CmBitSet(128);
    PKeyboardView* first = shown(Rect(10, 10, 292, 72), PKeyboardView::kHorizontal, states);
    PKeyboardView* second = shown(Rect(10, 80, 292, 142), PKeyboardView::kHorizontal, states);
    states->releaseRef(); // the views hold it
    Listener listener;
    first->setListener(&listener, 7);

    first->setKeyState(60, true, true);
    EXPECT_TRUE(second->isKeyPressed(60)) << "one set behind both views";
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].first, first);
    EXPECT_EQ(listener.heard[0].second, 1);

    first->setKeyStateSilently(62, true);
    first->setKeyState(128, true, true);
    first->setKeyState(-1, true, true);
    EXPECT_EQ(listener.heard.size(), 1u) << "silent and out-of-range changes tell nothing";
    EXPECT_FALSE(first->isKeyPressed(128));
    EXPECT_EQ(states->countSet(), 2);

    first->releaseAllKeys();
    EXPECT_EQ(listener.heard.size(), 2u) << "two keys released, one notice";
    EXPECT_FALSE(second->isKeyPressed(60));
    EXPECT_FALSE(second->isKeyPressed(62));
    first->releaseAllKeys();
    EXPECT_EQ(listener.heard.size(), 2u) << "nothing pressed, nothing told";

    // A copy holds its own reference to the set and runs no timer.
    first->setListener(&listener, 7);
    first->setRangeTimer(PKeyboardView::kRangeLower);
    ASSERT_NE(first->getRangeTimer(), nullptr);
    auto* copy = static_cast<PKeyboardView*>(first->clone());
    EXPECT_EQ(copy->getRangeTimer(), nullptr);
    EXPECT_EQ(copy->getKeyStates(), states);
    copy->setKeyState(64, true, false);
    EXPECT_TRUE(first->isKeyPressed(64));
    copy->releaseRef();
    EXPECT_TRUE(first->isKeyPressed(64)) << "the set outlives the copy";
    first->setRangeTimer(PKeyboardView::kRangeStop);
}

TEST_F(KeyboardViewTest, ARunningRangeTimerKeepsItsFirstTag)
{
    PKeyboardView* view = shown(Rect(10, 10, 292, 72), PKeyboardView::kHorizontal | PKeyboardView::kSendRangeMessages);
    Listener listener;
    view->setListener(&listener, 0);
    view->setRangeTimer(PKeyboardView::kRangeLower);
    UTimer* timer = view->getRangeTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->getTag(), PKeyboardView::kRangeLower);
    EXPECT_EQ(timer->getInterval(), 250u);
    EXPECT_EQ(timer->getReceiver(), &listener);
    view->setRangeTimer(PKeyboardView::kRangeHigher);
    EXPECT_EQ(view->getRangeTimer(), timer);
    EXPECT_EQ(view->getRangeTimer()->getTag(), PKeyboardView::kRangeLower);
    view->setRangeTimer(PKeyboardView::kRangeStop);
    EXPECT_EQ(view->getRangeTimer(), nullptr);
    view->setRangeTimer(PKeyboardView::kRangeHigher);
    EXPECT_EQ(view->getRangeTimer()->getTag(), PKeyboardView::kRangeHigher);
    view->setRangeTimer(PKeyboardView::kRangeStop);
}

TEST_F(KeyboardViewTest, AnEqualPressedColourRepaintsNothingAnotherRepaintsEachPressedKey)
{
    auto* view = shown<CountingKeyboard>(Rect(10, 10, 292, 72), PKeyboardView::kHorizontal);
    view->setPressedWhiteColor(UColor(UColor::kRed));
    EXPECT_TRUE(view->invalidated.empty()) << "no key pressed: nothing to repaint";
    view->setKeyStateSilently(0, true);
    view->setKeyStateSilently(1, true);
    view->invalidated.clear();

    view->setPressedWhiteColor(UColor(UColor::kRed));
    view->setPressedBlackColor(UColor(UColor::kGray20));
    EXPECT_TRUE(view->invalidated.empty());

    view->setPressedBlackColor(UColor(UColor::kBlue));
    ASSERT_EQ(view->invalidated.size(), 2u);
    EXPECT_EQ(view->invalidated[0], Rect(2, 37, 9, 60));
    EXPECT_EQ(view->invalidated[1], Rect(6, 0, 12, 36));
    EXPECT_EQ(rgb(UColor(UColor::kGray20).getRGB()), 0xDEDEDEu) << "the default pressed colour";
}

TEST_F(KeyboardViewTest, TheDrawingShowsKeysAndPressedKeysInBothLayouts)
{
    PKeyboardView* across = shown(Rect(10, 10, 292, 72), PKeyboardView::kHorizontal);
    PKeyboardView* upward = shown(Rect(240, 10, 302, 232), 0);
    const uint32 white = 0xFFFFFF, black = 0x000000, grey = 0xDEDEDE, red = 0xFF0000;
    across->setPressedBlackColor(UColor::fromRgb(red));
    upward->setPressedBlackColor(UColor::fromRgb(red));

    drawOnPaper(across);
    EXPECT_EQ(rgb(pixelOf(across, Point(5, 50))), white) << "C below the black keys";
    EXPECT_EQ(rgb(pixelOf(across, Point(8, 10))), black) << "C#";
    EXPECT_EQ(rgb(pixelOf(across, Point(10, 50))), black) << "the line between C and D";
    EXPECT_EQ(rgb(pixelOf(across, Point(3, 10))), white) << "C's top left of C#";

    across->setKeyStateSilently(0, true);
    across->setKeyStateSilently(1, true);
    drawOnPaper(across);
    EXPECT_EQ(rgb(pixelOf(across, Point(5, 50))), grey);
    EXPECT_EQ(rgb(pixelOf(across, Point(3, 10))), grey) << "the pressed white key's top too";
    EXPECT_EQ(rgb(pixelOf(across, Point(8, 10))), red) << "inside the pressed black key";
    EXPECT_EQ(rgb(pixelOf(across, Point(6, 10))), black) << "its one-pixel edge stays";

    drawOnPaper(upward);
    EXPECT_EQ(rgb(pixelOf(upward, Point(10, 209))), black) << "C#";
    EXPECT_EQ(rgb(pixelOf(upward, Point(50, 217))), white) << "C";
    upward->setKeyStateSilently(0, true);
    upward->setKeyStateSilently(1, true);
    drawOnPaper(upward);
    EXPECT_EQ(rgb(pixelOf(upward, Point(50, 217))), grey);
    EXPECT_EQ(rgb(pixelOf(upward, Point(10, 209))), grey) << "vertical: one pressed colour for all keys";
}

TEST_F(KeyboardViewTest, BlockFormBlackKeysRunTheFullHeight)
{
    PKeyboardView* view = shown(Rect(10, 10, 292, 72), PKeyboardView::kHorizontal | PKeyboardView::kBlockForm);
    drawOnPaper(view);
    EXPECT_EQ(rgb(pixelOf(view, Point(8, 55))), 0x000000u) << "C# down to the bottom";
    EXPECT_EQ(rgb(pixelOf(view, Point(4, 55))), 0xFFFFFFu) << "C beside it";
}

TEST_F(KeyboardViewTest, ASetChangeRepaintsAtOnceThroughTheOffscreen)
{
    PKeyboardView* view = shown(Rect(10, 10, 292, 72), PKeyboardView::kHorizontal);
    window->updateNow(true); // the window's first update ends its lock
    ASSERT_FALSE(view->isDeferredDrawing());
    drawOnPaper(view);
    ASSERT_EQ(rgb(pixelOf(view, Point(5, 50))), 0xFFFFFFu);
    view->getKeyStates()->setBit(0);
    EXPECT_EQ(rgb(pixelOf(view, Point(5, 50))), 0xDEDEDEu) << "drawn without an update pass";
    EXPECT_EQ(UOffscreen::countLiveViewOffscreens(), 0);
}

// Writes down the pressed keys at each notice.
class StateListener : public CmObject
{
public:
    explicit StateListener(PKeyboardView*& view) : view(view) {}
    void update(CmObject*, int32) override
    {
        std::vector<int32> keys;
        for (int32 k = 0; k < 128; ++k)
            if (view->isKeyPressed(k)) keys.push_back(k);
        seen.push_back(keys);
        tags.push_back(view->getRangeTimer() ? view->getRangeTimer()->getTag() : 0);
    }
    PKeyboardView*& view;
    std::vector<std::vector<int32>> seen;
    std::vector<int32> tags;
};

TEST_F(KeyboardViewTest, AGlideReleasesTheLastKeyAndPressesTheNextOnlyWhenTheKeyChanges)
{
    PKeyboardView* view = shown(Rect(10, 10, 292, 72), PKeyboardView::kHorizontal);
    StateListener listener(view);
    view->setKeyStateSilently(100, true); // pressed by other means
    view->setListener(&listener, 0);
    timeline.passes = 0;
    pointerAt(view, Point(5, 50));
    controller().setMouseButtons(1);
    timeline.step = [&](int pass)
    {
        const int32 xs[] = {15, 16, 25, 25};
        if (pass <= 4) pointerAt(view, Point(xs[pass - 1], 50));
        if (pass >= 4) controller().setMouseButtons(0);
    };
    view->onMouseDown(Point(5, 50));
    const std::vector<std::vector<int32>> expected = {
        {},    // the drag starts by releasing all
        {0},   // C
        {},    // C off
        {2},   // D on; the move within D tells nothing
        {},    // D off
        {4},   // E on
        {},    // released with the button
    };
    EXPECT_EQ(listener.seen, expected);
    EXPECT_EQ(view->getRangeTimer(), nullptr);
}

TEST_F(KeyboardViewTest, ADragBeyondTheEdgesRunsTheRangeTimerWithItsFirstTag)
{
    const uint16 style = PKeyboardView::kHorizontal | PKeyboardView::kSendRangeMessages;
    PKeyboardView* view = shown(Rect(10, 10, 292, 72), style);
    StateListener listener(view);
    view->setListener(&listener, 0);
    std::vector<int32> tags;
    timeline.passes = 0;
    pointerAt(view, Point(5, 50));
    controller().setMouseButtons(1);
    timeline.step = [&](int pass)
    {
        tags.push_back(view->getRangeTimer() ? view->getRangeTimer()->getTag() : 0);
        const int32 xs[] = {-5, 290, 100, 290, 290};
        if (pass <= 5) pointerAt(view, Point(xs[pass - 1], 50));
        if (pass >= 5) controller().setMouseButtons(0);
    };
    view->onMouseDown(Point(5, 50));
    // Seen on the pass after each move: left of the view 1000, across to
    // the right still 1000, inside stopped, right again 2000.
    EXPECT_EQ(tags, (std::vector<int32>{0, 1000, 1000, 0, 2000}));
    EXPECT_EQ(view->getRangeTimer(), nullptr) << "the release stops it";

    // Without a listener nobody would hear the ticks: no timer.
    view->setListener(nullptr, 0);
    tags.clear();
    timeline.passes = 0;
    pointerAt(view, Point(5, 50));
    controller().setMouseButtons(1);
    view->onMouseDown(Point(5, 50));
    EXPECT_EQ(tags, (std::vector<int32>{0, 0, 0, 0, 0}));
}

TEST_F(KeyboardViewTest, AToggleClickFlipsOneKey)
{
    PKeyboardView* view = shown(Rect(10, 10, 292, 72), PKeyboardView::kHorizontal | PKeyboardView::kToggle);
    StateListener listener(view);
    view->setListener(&listener, 0);
    view->setKeyStateSilently(4, true);
    view->onMouseDown(Point(41, 10));
    view->onMouseDown(Point(41, 50));
    view->onMouseDown(Point(41, 10));
    const std::vector<std::vector<int32>> expected = {{4, 6}, {4, 6, 7}, {4, 7}};
    EXPECT_EQ(listener.seen, expected) << "other keys stay; no glide";
}

// Records where labels go.
class LabelKeyboard : public PKeyboardView
{
public:
    using PKeyboardView::PKeyboardView;
    void drawKeyLabel(int32 key, const Rect& r, UDrawPort& port) override
    {
        labels.push_back({key, r});
        PKeyboardView::drawKeyLabel(key, r, port);
    }
    std::vector<std::pair<int32, Rect>> labels;
};

TEST_F(KeyboardViewTest, TextNoteLabelsEveryCAndTheNameStyleOnlyWhenWide)
{
    const int16 savedStyle = MidiNames::getNoteNameStyle();
    // Labels with the view 30 and 60 pixels wide, in name styles 0
    // ("C3") and 1 ("C3/60"): the ink of key 60's label.
    auto labelInk = [&](int32 width, int16 nameStyle)
    {
        MidiNames::setNoteNameStyle(nameStyle);
        auto* view = shown<LabelKeyboard>(Rect(10, 10, 12 + width, 232), PKeyboardView::kTextNote);
        view->setLowKey(48);
        view->setKeyWidth(20.0);
        drawOnPaper(view);
        std::vector<int32> keys;
        Rect at;
        for (const auto& [key, r] : view->labels)
        {
            keys.push_back(key);
            if (key == 60) at = r;
        }
        EXPECT_EQ(keys, (std::vector<int32>{48, 60})) << "every C in sight (72 lies above the view), no other key";
        Rect key60;
        view->getKeyRect(60, key60);
        EXPECT_EQ(at, key60) << "in the white key's rectangle";
        const Rect ink = inkIn(view, Rect(0, key60.top, view->getWidth(), key60.bottom));
        window->removeView(view);
        view->releaseRef();
        return ink;
    };
    const Rect narrowPlain = labelInk(30, 0), narrowStyled = labelInk(30, 1);
    const Rect widePlain = labelInk(60, 0), wideStyled = labelInk(60, 1);
    MidiNames::setNoteNameStyle(savedStyle);
    EXPECT_FALSE(narrowPlain.isEmpty()) << "a label was drawn";
    EXPECT_EQ(narrowPlain, narrowStyled) << "narrow keyboards keep the short name";
    EXPECT_LT(wideStyled.left, widePlain.left) << "\"C3/60\" reaches further left than \"C3\"";
    // Right-aligned: the ends differ only by the last glyphs' bearings.
    EXPECT_NEAR(wideStyled.right, widePlain.right, 3);
    EXPECT_GT(wideStyled.getWidth(), widePlain.getWidth() + 8);
}

TEST_F(KeyboardViewTest, KeyColoursCopiedStatesAndFittedWidths)
{
    PKeyboardView* view = shown(Rect(10, 10, 292, 72), PKeyboardView::kHorizontal);
    Listener listener;
    view->setListener(&listener, 0);

    view->setKeyColor(5, UColor::fromRgb(0xFF0000));
    view->setKeyColor(200, UColor::fromRgb(0x00FF00)); // ignored
    drawOnPaper(view);
    EXPECT_EQ(rgb(pixelOf(view, Point(35, 50))), 0xFF0000u) << "F in its own colour";
    EXPECT_EQ(rgb(pixelOf(view, Point(45, 50))), 0xFFFFFFu) << "G keeps the white";
    view->setKeyStateSilently(5, true);
    drawOnPaper(view);
    EXPECT_EQ(rgb(pixelOf(view, Point(35, 50))), 0xDEDEDEu) << "pressed shows over the key colour";
    view->setKeyStateSilently(5, false);
    view->resetKeyColor(5);
    drawOnPaper(view);
    EXPECT_EQ(rgb(pixelOf(view, Point(35, 50))), 0xFFFFFFu);

    // A new white-key colour resets every key colour.
    view->setKeyColor(7, UColor::fromRgb(0x0000FF));
    view->setWhiteKeyColor(UColor::fromRgb(0xF0E0D0));
    EXPECT_EQ(rgb(view->getKeyColor(7).getRGB()), 0xF0E0D0u);
    EXPECT_EQ(rgb(view->getKeyColor(6).getRGB()), 0x000000u) << "black keys keep the black";

    CmBitSet other(128);
    other.setBit(3);
    other.setBit(60);
    view->copyKeyStates(other);
    EXPECT_TRUE(view->isKeyPressed(3));
    EXPECT_TRUE(view->isKeyPressed(60));
    EXPECT_EQ(view->getKeyStates()->countSet(), 2);
    EXPECT_TRUE(listener.heard.empty()) << "a copy tells the listener nothing";

    view->fitKeyWidth(35);
    EXPECT_DOUBLE_EQ(view->getKeyWidth(), 8.0);
    view->fitKeyWidth(0);
    EXPECT_DOUBLE_EQ(view->getKeyWidth(), 8.0) << "no keys, no change";
}

TEST_F(KeyboardViewTest, VerticalSeparatorsGetAHighlightUnlessWhiteOrFlat)
{
    struct Case
    {
        uint16 style;
        bool whiteKeys;
        uint32 belowSeparator;
    };
    const uint32 grey = 0xC8C8C8;
    const Case cases[] = {
        {0, false, 0xFFFFFF},                             // a highlight line in white
        {0, true, 0xFFFFFF},                              // white keys: the background is the highlight
        {PKeyboardView::kFlatAppearance, false, grey},    // flat: no highlight
    };
    for (const Case& c : cases)
    {
        PKeyboardView* view = shown(Rect(240, 10, 302, 232), c.style);
        if (!c.whiteKeys) view->setWhiteKeyColor(UColor::fromRgb(grey));
        drawOnPaper(view);
        // C's upper separator lies at 221 - 10.
        EXPECT_EQ(rgb(pixelOf(view, Point(50, 211))), 0x000000u) << c.style;
        EXPECT_EQ(rgb(pixelOf(view, Point(50, 212))), c.belowSeparator) << c.style << " " << c.whiteKeys;
        EXPECT_EQ(rgb(pixelOf(view, Point(50, 214))), c.whiteKeys ? 0xFFFFFFu : grey);
        window->removeView(view);
        view->releaseRef();
    }
}

} // namespace KeyboardViewTests

namespace KeyboardViewTests
{

// The flat look takes its colours from the scheme by name; a name the
// scheme lacks keeps the default, and the standard look asks for none.
TEST_F(KeyboardViewTest, TheFlatLookTakesTheSchemesNamedColours)
{
    const UColor back = UColor::fromRgb(0x203040), black = UColor::fromRgb(0xA0B0C0),
                 press = UColor::fromRgb(0x55AA55);
    scheme.setColorEntry("flatKeyboardBackColor", back);
    scheme.setColorEntry("flatKeyboardBlackColor", black);
    scheme.setColorEntry("flatKeyboardPressColor", press);
    PKeyboardView* flat = shown(Rect(10, 10, 292, 72), PKeyboardView::kHorizontal | PKeyboardView::kFlatAppearance);
    EXPECT_TRUE(flat->getWhiteKeyColor() == back);
    EXPECT_TRUE(flat->getBlackKeyColor() == black);
    EXPECT_TRUE(flat->getPressedWhiteColor() == press);
    EXPECT_TRUE(flat->getPressedBlackColor() == UColor(UColor::kGray20)) << "no name for it";
    EXPECT_TRUE(flat->getKeyColor(0) == back) << "the key colours follow";
    EXPECT_TRUE(flat->getKeyColor(1) == black);
    // What it draws: the white keys' lower parts and a black key.
    drawOnPaper(flat);
    EXPECT_EQ(rgb(pixelOf(flat, Point(5, 50))), 0x203040u);
    EXPECT_EQ(rgb(pixelOf(flat, Point(10, 10))), 0xA0B0C0u);

    PKeyboardView* standard = shown(Rect(10, 80, 292, 142), PKeyboardView::kHorizontal);
    EXPECT_TRUE(standard->getWhiteKeyColor() == UColor(UColor::kWhite));
    EXPECT_TRUE(standard->getBlackKeyColor() == UColor(UColor::kBlack));
    EXPECT_TRUE(standard->getPressedWhiteColor() == UColor(UColor::kGray20));

    ControlTesting::RecordingScheme bare;
    bare.retain();
    bare.updateColors();
    bare.updateFonts();
    UScheme::setCurrent(&bare);
    PKeyboardView* plain = shown(Rect(10, 150, 292, 212), PKeyboardView::kHorizontal | PKeyboardView::kFlatAppearance);
    EXPECT_TRUE(plain->getWhiteKeyColor() == UColor(UColor::kWhite));
    EXPECT_TRUE(plain->getBlackKeyColor() == UColor(UColor::kBlack));
    EXPECT_TRUE(plain->getPressedWhiteColor() == UColor(UColor::kGray20));
    window->removeView(plain);
    plain->releaseRef();
    UScheme::setCurrent(&scheme);
}

// Draws its frames as one colour over the whole rectangle it is given.
class FrameScheme : public ControlTesting::RecordingScheme
{
public:
    void drawFrame(UDrawPort* port, const URect& rect, int32 style, int32 state) override
    {
        frames.push_back(rect);
        port->setBrush(UBrush(UColor::fromRgb(0x0000FF)));
        port->fillRect(rect);
        RecordingScheme::drawFrame(port, rect, style, state);
    }
    std::vector<URect> frames;
};

// The framed style keeps two pixels of margin; its background is the
// scheme's frame around the whole view and an outline one pixel in, in the
// scheme's pen 6, all outside the keys. Without the style nothing is drawn.
TEST_F(KeyboardViewTest, TheFramedBackgroundSurroundsTheKeys)
{
    FrameScheme frames;
    frames.retain();
    frames.updateColors();
    frames.updateFonts();
    UScheme::setCurrent(&frames);
    const uint32 outline = frames.getPen(6).getColor().getRgb() & 0xFFFFFFu;
    ASSERT_NE(outline, 0x0000FFu);

    PKeyboardView* plain = shown(Rect(10, 10, 292, 72), PKeyboardView::kHorizontal);
    EXPECT_EQ(plain->getWidth(), 280);
    window->getBackBuffer()->fill(ControlTesting::kPaper);
    plain->drawBackground(Rect(0, 0, 282, 62));
    EXPECT_TRUE(frames.frames.empty());
    EXPECT_EQ(pixelOf(plain, Point(-1, -1)), ControlTesting::kPaper);

    PKeyboardView* framed =
        shown(Rect(10, 80, 292, 142), PKeyboardView::kHorizontal | PKeyboardView::kFramed);
    EXPECT_EQ(framed->getWidth(), 278);
    EXPECT_EQ(framed->getHeight(), 58);
    window->getBackBuffer()->fill(ControlTesting::kPaper);
    framed->drawBackground(Rect(0, 0, 282, 62));
    ASSERT_EQ(frames.frames.size(), 1u);
    // The whole view, whose corner lies two pixels before the keys'.
    EXPECT_EQ(frames.frames[0], URect(0, 0, 282, 62));
    EXPECT_EQ(rgb(pixelOf(framed, Point(-2, -2))), 0x0000FFu) << "the scheme's frame at the view's corner";
    EXPECT_EQ(rgb(pixelOf(framed, Point(-1, -1))), outline) << "the outline one pixel in";
    EXPECT_EQ(rgb(pixelOf(framed, Point(140, -1))), outline);
    EXPECT_EQ(rgb(pixelOf(framed, Point(-1, 30))), outline);
    EXPECT_EQ(rgb(pixelOf(framed, Point(-2, 30))), 0x0000FFu);
    // Keys drawn over it leave the frame alone.
    framed->draw(Rect(0, 0, framed->getWidth(), framed->getHeight()));
    EXPECT_EQ(rgb(pixelOf(framed, Point(-1, -1))), outline);
    EXPECT_EQ(rgb(pixelOf(framed, Point(5, 50))), 0xFFFFFFu) << "a white key";
    UScheme::setCurrent(&scheme);
}

// A drag that reaches the visible edge of a keyboard in a scroll view moves
// one pixel past it and scrolls it into view, pass after pass, toward higher
// keys on the right and back toward lower ones on the left.
TEST_F(KeyboardViewTest, ADragAtTheVisibleEdgeScrollsTheKeyboard)
{
    auto* view = new PKeyboardView(Rect(0, 0, 752, 62), PKeyboardView::kHorizontal);
    auto* scroller = new UScrollView(Rect(10, 10, 210, 72), view, 0, 0);
    window->addView(scroller);
    UValue* across = scroller->getScrollValue(false);
    ASSERT_NE(across, nullptr);
    across->setValue(0);
    StateListener listener(view);
    view->setListener(&listener, 0);

    auto atEdge = [&](bool right)
    {
        URect visible;
        view->getVisibleRect(visible);
        pointerAt(view, Point(right ? visible.right : visible.left, 50));
    };
    std::vector<int32> positions;
    pointerAt(view, Point(5, 50));
    controller().setMouseButtons(1);
    timeline.passes = 0;
    timeline.step = [&](int pass)
    {
        positions.push_back(across->getValue());
        if (pass <= 6) atEdge(true);
        if (pass >= 7) controller().setMouseButtons(0);
    };
    view->onMouseDown(Point(5, 50));
    ASSERT_GE(positions.size(), 7u);
    EXPECT_EQ(positions.front(), 0);
    for (std::size_t i = 1; i < positions.size(); ++i)
        EXPECT_GE(positions[i], positions[i - 1]) << "pass " << i;
    const int32 far = across->getValue();
    EXPECT_GE(far, 3) << "a pixel at least every other pass";
    URect visible;
    view->getVisibleRect(visible);
    // The keys start one pixel inside the keyboard's frame.
    EXPECT_EQ(visible.left, far - 1) << "the visible part moved with the scroll";

    positions.clear();
    pointerAt(view, Point(visible.left + 5, 50));
    controller().setMouseButtons(1);
    timeline.passes = 0;
    timeline.step = [&](int pass)
    {
        positions.push_back(across->getValue());
        if (pass <= 3) atEdge(false);
        if (pass >= 4) controller().setMouseButtons(0);
    };
    view->onMouseDown(Point(visible.left + 5, 50));
    EXPECT_LT(across->getValue(), far) << "back toward the lower keys";
    EXPECT_TRUE(listener.seen.back().empty()) << "the release lets the last key go";
}

} // namespace KeyboardViewTests
