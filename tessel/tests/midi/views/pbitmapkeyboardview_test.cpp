// The keyboard drawn from a skin bitmap: its geometry from the bitmap's
// size and the element's attributes, the hit test (black keys first, the
// zone between them optionally dead), the one key under the mouse, and its
// pictures against references python3-pil lays out from the key pattern
// (`compare -metric AE` counts the differing pixels). The program's skin
// holds the virtual keyboard's two keyboards.

#include "midi/views/pbitmapkeyboardview.h"

#include "base/containers/cmbitset.h"
#include "base/files/fnpath.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/skin/uiwizard.h"
#include "gui/values/fcontroller.h"

#include "keyboardpictures.h"

#include "frame/tests/gui/controls/controlwindow.h"
#include "frame/tests/gui/skin/skintesting.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace BitmapKeyboardTests
{

using Veltraxon::Point;
using Veltraxon::Rect;

// The application's description replaced by a skin for the scope's life.
class SkinScope
{
public:
    explicit SkinScope(UIDescription* description)
    {
        previous = UIWizard::instance()->peekDescription();
        if (previous) previous->retain();
        UIWizard::instance()->setDescription(description);
    }
    ~SkinScope()
    {
        UIWizard::instance()->setDescription(previous);
        if (previous) previous->release();
    }
    SkinScope(const SkinScope&) = delete;
    SkinScope& operator=(const SkinScope&) = delete;

private:
    UIDescription* previous = nullptr;
};

// A keyboard element as a description carries it.
FViewNode* keyboardNode(const Rect& rect, const std::vector<std::pair<const char*, const char*>>& attributes)
{
    auto* node = new FViewNode(FViewNode::kControl, "keys", "BitmapKeyboard",
                               URect(rect.left, rect.top, rect.right, rect.bottom));
    for (const auto& [key, text] : attributes)
        node->setAttribute(key, text);
    return node;
}

class BitmapKeyboardTest : public ControlTesting::ControlWindowTest
{
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        // 390 by 180 along, 180 by 390 standing: 13 images of 30, 6 states of 30.
        skin.picture("along.png", 390, 180);
        skin.picture("standing.png", 180, 390);
        skin.description("<bitmap name='bmAlong' path='along.png'/><bitmap name='bmStanding' path='standing.png'/>"
                         "<bitmap name='bmNowhere' path='nowhere.png'/>");
        description = skin.load();
        ASSERT_NE(description, nullptr);
        scope = std::make_unique<SkinScope>(description);
    }
    void TearDown() override
    {
        scope.reset();
        if (description) description->release();
        ControlWindowTest::TearDown();
    }
    // A view of the element, in the window; null when none was made.
    PBitmapKeyboardView* make(const Rect& rect, const std::vector<std::pair<const char*, const char*>>& attributes,
                              int32 keys = 13)
    {
        FViewNode* node = keyboardNode(rect, attributes);
        auto* states = new CmBitSet(keys);
        PBitmapKeyboardView* view = PBitmapKeyboardView::createFromAttributes(node, states, &listener, 7);
        states->releaseRef();
        node->releaseRef();
        if (view) window->addView(view);
        return view;
    }
    void drop(PBitmapKeyboardView* view)
    {
        window->removeView(view);
        view->releaseRef();
    }

    class Listener : public CmObject
    {
    public:
        void update(CmObject*, int32 code) override { notices.push_back(code); }
        std::vector<int32> notices;
    } listener;
    SkinTesting::SkinFolder skin{"bitmapkeyboard"};
    UIDescription* description = nullptr;
    std::unique_ptr<SkinScope> scope;
};

TEST_F(BitmapKeyboardTest, TheBitmapAndTheElementGiveTheGeometry)
{
    // The constructor halves the frame for the black keys; the element's
    // "blacklength" (20 when absent) follows.
    auto* direct = new PBitmapKeyboardView(Rect(0, 0, 392, 182), UBitmap::getBitmap("bmAlong"),
                                           PKeyboardView::kHorizontal, nullptr, UColor(UColor::kBlack));
    EXPECT_EQ(direct->getKeyWidth(), 30.0);
    EXPECT_EQ(direct->getFrameSize(), 30);
    EXPECT_EQ(direct->getBlackLength(), 15);
    EXPECT_EQ(direct->countKeys(), 128);
    EXPECT_STREQ(direct->className(), "PKeyboardView");
    direct->releaseRef();

    struct Case
    {
        const char* bitmap;
        const char* style;
        const char* blackLength;
        const char* spacing;
        double width;
        int32 frame;
        int32 length;
        int32 keySpacing;
    };
    const Case cases[] = {
        {"bmAlong", "horizontal", nullptr, nullptr, 30.0, 30, 20, 0},
        {"bmAlong", "horizontal", "12", "3", 30.0, 30, 12, 3},
        {"bmStanding", "vertical", nullptr, nullptr, 30.0, 30, 20, 0},
        {"bmStanding", "vertical", "25", nullptr, 30.0, 30, 25, 0},
    };
    for (const Case& c : cases)
    {
        std::vector<std::pair<const char*, const char*>> attributes = {{"bitmap", c.bitmap}, {"style", c.style}};
        if (c.blackLength) attributes.push_back({"blacklength", c.blackLength});
        if (c.spacing) attributes.push_back({"keyspacing", c.spacing});
        PBitmapKeyboardView* view = make(Rect(0, 0, 250, 100), attributes);
        ASSERT_NE(view, nullptr) << c.bitmap;
        EXPECT_EQ(view->getKeyWidth(), c.width) << c.bitmap;
        EXPECT_EQ(view->getFrameSize(), c.frame) << c.bitmap;
        EXPECT_EQ(view->getBlackLength(), c.length) << c.bitmap;
        EXPECT_EQ(view->getKeySpacing(), c.keySpacing) << c.bitmap;
        EXPECT_EQ(view->getListener(), &listener);
        EXPECT_EQ(view->getListenerTag(), 7);
        EXPECT_TRUE(view->getWhiteKeyColor() == UColor(UColor::kBlack));
        EXPECT_EQ(view->countKeys(), 13);
        drop(view);
    }
}

// A skin's spacing and shift are taken as written, however far they put
// the keys: those keys lie at the far end, unreachable, and nothing wraps.
TEST_F(BitmapKeyboardTest, KeysASkinPutsBeyondReachLieAtTheFarEnd)
{
    PBitmapKeyboardView* view = make(Rect(0, 0, 302, 102), {{"bitmap", "bmAlong"},
                                                            {"style", "horizontal noblackoffsets"},
                                                            {"keyspacing", "2000000000"},
                                                            {"blackshift", "-99999999999"},
                                                            {"blacklength", "99999999999"}});
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getKeySpacing(), 2000000000);
    EXPECT_EQ(view->getBlackShift(), INT32_MIN);
    EXPECT_EQ(view->getBlackLength(), INT32_MAX);
    Rect r;
    ASSERT_TRUE(view->getKeyRect(12, r));
    EXPECT_EQ(r.left, 1 << 30);
    EXPECT_EQ(r.right, 1 << 30);
    ASSERT_TRUE(view->getKeyRect(0, r));
    EXPECT_EQ(r, Rect(0, 0, 30, 30)) << "the first key stays where it is";
    EXPECT_EQ(view->getKeyAt(Point(10, 25)), 0);
    EXPECT_EQ(view->getKeyAt(Point(100, 25)), -1);
    drawOnPaper(view);
    drop(view);
}

TEST_F(BitmapKeyboardTest, NoBitmapNoView)
{
    for (const char* name : {"", "bmUnknown", "bmNowhere"})
        EXPECT_EQ(make(Rect(0, 0, 250, 100), {{"bitmap", name}, {"style", "horizontal"}}), nullptr) << name;
    EXPECT_EQ(make(Rect(0, 0, 250, 100), {{"style", "horizontal"}}), nullptr);
}

TEST_F(BitmapKeyboardTest, BlackKeysSpreadAsTheFlagsSay)
{
    PBitmapKeyboardView* view = make(Rect(0, 0, 250, 100), {{"bitmap", "bmAlong"}, {"style", "horizontal"}});
    ASSERT_NE(view, nullptr);
    // w = 30: F#, G#, A# sit wider apart than C#, D#.
    EXPECT_DOUBLE_EQ(view->getBlackWidth(), 17.0);
    const double expected[5] = {11.25, 5.75, 14.25, 8.5, 2.75};
    for (int32 kind = 1; kind <= 5; ++kind)
        EXPECT_DOUBLE_EQ(view->getBlackOffset(kind), expected[kind - 1]) << kind;
    drop(view);

    // Centred black keys: the key's width, half of it back from the
    // boundary less the shift, which a later shift recomputes.
    view = make(Rect(0, 0, 250, 100),
                {{"bitmap", "bmAlong"}, {"style", "horizontal noblackoffsets"}, {"blackshift", "4"}});
    ASSERT_NE(view, nullptr);
    EXPECT_DOUBLE_EQ(view->getBlackWidth(), 30.0);
    for (int32 kind = 1; kind <= 5; ++kind)
        EXPECT_DOUBLE_EQ(view->getBlackOffset(kind), 11.0) << kind;
    view->setBlackShift(-2);
    for (int32 kind = 1; kind <= 5; ++kind)
        EXPECT_DOUBLE_EQ(view->getBlackOffset(kind), 17.0) << kind;
    Rect r;
    ASSERT_TRUE(view->getKeyRect(1, r));
    EXPECT_EQ(r, Rect(30 - 17, 0, 30 - 17 + 30, 20));
    drop(view);
}

TEST_F(BitmapKeyboardTest, KeyRectanglesFollowTheImagesAndTheKeySet)
{
    PBitmapKeyboardView* view =
        make(Rect(0, 0, 302, 102), {{"bitmap", "bmAlong"}, {"style", "horizontal"}, {"keyspacing", "2"}});
    ASSERT_NE(view, nullptr);
    // White keys take whole images, 32 apart with the spacing; black keys
    // their hit area back from the boundary.
    struct Case
    {
        int32 key;
        Rect rect;
    };
    const Case along[] = {
        {0, Rect(0, 0, 30, 30)},       {2, Rect(32, 0, 62, 30)},       {12, Rect(224, 0, 254, 30)},
        {1, Rect(20, 0, 37, 20)},      {3, Rect(58, 0, 75, 20)},       {6, Rect(113, 0, 130, 20)},
        {8, Rect(151, 0, 168, 20)},    {10, Rect(189, 0, 206, 20)},
    };
    for (const Case& c : along)
    {
        Rect r;
        ASSERT_TRUE(view->getKeyRect(c.key, r)) << c.key;
        EXPECT_EQ(r, c.rect) << c.key;
    }
    Rect r;
    EXPECT_FALSE(view->getKeyRect(13, r)) << "past the 13-key set";
    EXPECT_FALSE(view->getKeyRect(-1, r));
    drop(view);

    // Standing: keys grow upward from the bottom of the view.
    view = make(Rect(0, 0, 102, 302), {{"bitmap", "bmStanding"}, {"style", "vertical"}});
    ASSERT_NE(view, nullptr);
    const int32 H = view->getHeight();
    ASSERT_EQ(H, 300);
    const Case standing[] = {
        {0, Rect(0, 270, 30, 301)},
        {2, Rect(0, 240, 30, 271)},
        {1, Rect(0, int32(300 - 30 + 11.25 - 17 + 1), 20, int32(300 - 30 + 11.25))},
    };
    for (const Case& c : standing)
    {
        ASSERT_TRUE(view->getKeyRect(c.key, r)) << c.key;
        EXPECT_EQ(r, c.rect) << c.key;
    }
    drop(view);
}

TEST_F(BitmapKeyboardTest, TheHitTestFindsBlackKeysFirst)
{
    // w = 30: C# covers x 18 to 35, D# 54 to 71, F# 105 to 122, all 20
    // long; E's image spans 60 to 90, so x 85 above 20 lies between black
    // keys, which "whitesunderblacks" makes dead.
    struct Case
    {
        const char* style;
        Point point;
        int32 key;
    };
    const Case cases[] = {
        {"horizontal", Point(25, 10), 1},                    // C# over the C and D images
        {"horizontal", Point(25, 25), 0},                    // below C#: C's image
        {"horizontal", Point(35, 10), 2},                    // just right of C#
        {"horizontal", Point(85, 10), 4},                    // between D# and F#: the white key under the point
        {"horizontal whitesunderblacks", Point(85, 10), -1}, // the same point, dead
        {"horizontal whitesunderblacks", Point(85, 20), -1}, // the zone's edge belongs to it
        {"horizontal whitesunderblacks", Point(85, 21), 4},
        {"horizontal whitesunderblacks", Point(25, 10), 1},  // black keys still answer
        {"horizontal", Point(225, 10), 12},                  // the last key of 13
        {"horizontal", Point(245, 10), -1},                  // past it
        {"horizontal", Point(10, 40), -1},                   // below the images
        {"", Point(10, 10), -1},                             // no orientation
    };
    for (const Case& c : cases)
    {
        PBitmapKeyboardView* view = make(Rect(0, 0, 302, 102), {{"bitmap", "bmAlong"}, {"style", c.style}});
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->getKeyAt(c.point), c.key) << c.style << " " << c.point.x << "," << c.point.y;
        drop(view);
    }

    // Standing keys count from the bottom: C#'s hit area 265 to 281 of 300.
    PBitmapKeyboardView* view = make(Rect(0, 0, 102, 302), {{"bitmap", "bmStanding"}, {"style", "vertical"}});
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getKeyAt(Point(25, 290)), 0);
    EXPECT_EQ(view->getKeyAt(Point(10, 270)), 1);
    EXPECT_EQ(view->getKeyAt(Point(25, 270)), 0) << "beside the black key";
    EXPECT_EQ(view->getKeyAt(Point(25, 250)), 2);
    drop(view);
}

TEST_F(BitmapKeyboardTest, OneKeyAtATimeIsUnderTheMouse)
{
    PBitmapKeyboardView* view = make(Rect(0, 0, 302, 102), {{"bitmap", "bmAlong"}, {"style", "horizontal"}});
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getHoverKey(), -1);
    view->onMouseEnter(Point(10, 25));
    EXPECT_EQ(view->getHoverKey(), 0);
    view->onMouseMove(Point(25, 10));
    EXPECT_EQ(view->getHoverKey(), 1);
    view->onMouseMove(Point(26, 11));
    EXPECT_EQ(view->getHoverKey(), 1);
    view->onMouseMove(Point(245, 10));
    EXPECT_EQ(view->getHoverKey(), -1) << "past the keys";
    view->onMouseMove(Point(40, 25));
    EXPECT_EQ(view->getHoverKey(), 2);
    view->onMouseLeave(Point(-5, 25));
    EXPECT_EQ(view->getHoverKey(), -1);
    EXPECT_TRUE(listener.notices.empty()) << "hovering plays nothing";

    // A toggle click clears the hover and flips the key, telling the listener.
    auto* toggle = make(Rect(0, 0, 302, 102), {{"bitmap", "bmAlong"}, {"style", "horizontal toggle"}});
    ASSERT_NE(toggle, nullptr);
    toggle->onMouseEnter(Point(40, 25));
    ASSERT_EQ(toggle->getHoverKey(), 2);
    toggle->onMouseDown(Point(40, 25));
    EXPECT_EQ(toggle->getHoverKey(), -1);
    EXPECT_TRUE(toggle->isKeyPressed(2));
    EXPECT_EQ(listener.notices, std::vector<int32>{1});
    toggle->onMouseDown(Point(245, 10));
    EXPECT_EQ(listener.notices, std::vector<int32>{1}) << "no key, no notice";
    drop(toggle);
    drop(view);
}

// A held press plays the bitmap's keys: black first, and the dead zone
// between black keys lets the last key go without pressing another.
TEST_F(BitmapKeyboardTest, AGlidePlaysTheKeysTheBitmapHitTestFinds)
{
    PBitmapKeyboardView* view =
        make(Rect(0, 0, 302, 102), {{"bitmap", "bmAlong"}, {"style", "horizontal whitesunderblacks"}});
    ASSERT_NE(view, nullptr);
    struct Keys : CmObject
    {
        void update(CmObject*, int32) override
        {
            std::vector<int32> down;
            for (int32 k = 0; k < 13; ++k)
                if (view->isKeyPressed(k)) down.push_back(k);
            seen.push_back(down);
        }
        PBitmapKeyboardView* view = nullptr;
        std::vector<std::vector<int32>> seen;
    } keys;
    keys.view = view;
    view->setListener(&keys, 0);
    view->onMouseEnter(Point(10, 25));
    ASSERT_EQ(view->getHoverKey(), 0);
    timeline.passes = 0;
    pointerAt(view, Point(10, 25));
    controller().setMouseButtons(1);
    timeline.step = [&](int pass)
    {
        // C#, the dead zone between D# and F#, F#, then E below the zone.
        const Point stops[] = {Point(25, 10), Point(85, 10), Point(110, 10), Point(85, 25)};
        if (pass <= 4) pointerAt(view, stops[pass - 1]);
        if (pass >= 4) controller().setMouseButtons(0);
    };
    view->onMouseDown(Point(10, 25));
    EXPECT_EQ(view->getHoverKey(), -1) << "the press clears the highlight";
    const std::vector<std::vector<int32>> expected = {{0}, {}, {1}, {}, {6}, {}, {4}, {}};
    EXPECT_EQ(keys.seen, expected);
    drop(view);
}

class BitmapKeyboardPicturesTest : public ControlTesting::ControlWindowTest
{
protected:
    bool savePicture(PKeyboardView* view, const std::string& path)
    {
        const int32 W = view->getWidth(), H = view->getHeight();
        std::string bytes = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
        for (int32 y = 0; y < H; ++y)
            for (int32 x = 0; x < W; ++x)
            {
                const uint32 p = pixelOf(view, Point(x, y));
                bytes += char((p >> 16) & 0xFF);
                bytes += char((p >> 8) & 0xFF);
                bytes += char(p & 0xFF);
            }
        return QuivraTesting::writeFile(path, bytes);
    }
    QuivraTesting::TempFolder temp{"bitmapkeyboardpictures"};
};

TEST_F(BitmapKeyboardPicturesTest, TheImagesLieWhereTheKeyPatternPutsThem)
{
    ASSERT_FALSE(temp.path.empty());
    struct Case
    {
        const char* orientation;
        const char* style;
        int32 imageLength, frameSize;
        Rect frame;
        int32 keys;
        int32 blackLength, spacing;
        const char* pressed;
        int32 hover;
    };
    const Case cases[] = {
        // 13 keys, the last one the top image; a pressed black and white
        // key and one under the mouse.
        {"horizontal", "horizontal usetopwhitenote", 20, 40, Rect(0, 0, 162, 42), 13, 24, 0, "1,4", 7},
        // 37 keys cut off by the view's width, with spacing.
        {"horizontal", "horizontal", 16, 30, Rect(0, 0, 302, 32), 37, 18, 2, "13,30", 12},
        // Standing, bottom to top; a hovered black key.
        {"vertical", "vertical usetopwhitenote", 18, 30, Rect(0, 0, 32, 152), 13, 20, 0, "0,5", 10},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        const std::string stem = std::string(c.orientation) + std::to_string(index++);
        const std::string fixture = temp.at(stem + "-keys.png");
        ASSERT_EQ(KeyboardPictures::runBitmapPainter(temp.path, std::string("fixture '") + fixture + "' " +
                                                                     c.orientation + " " +
                                                                     std::to_string(c.imageLength) + " " +
                                                                     std::to_string(c.frameSize)),
                  "");
        SkinTesting::SkinFolder skin{"bitmapkeyboardskin"};
        {
            std::string output;
            ASSERT_EQ(QuivraTesting::runCommand("mkdir -p '" + skin.root() + "' && cp '" + fixture + "' '" +
                                                    skin.at("keys.png") + "'",
                                                output),
                      0)
                << output;
        }
        skin.description("<bitmap name='bmKeys' path='keys.png'/>");
        SkinTesting::DescriptionRef loaded(skin.load());
        ASSERT_NE(loaded.get(), nullptr);
        SkinScope scope(loaded.get());

        const std::string length = std::to_string(c.blackLength), spacing = std::to_string(c.spacing);
        FViewNode* node = keyboardNode(c.frame, {{"bitmap", "bmKeys"},
                                                 {"style", c.style},
                                                 {"blacklength", length.c_str()},
                                                 {"keyspacing", spacing.c_str()}});
        auto* states = new CmBitSet(c.keys);
        PBitmapKeyboardView* view = PBitmapKeyboardView::createFromAttributes(node, states, nullptr, 0);
        states->releaseRef();
        node->releaseRef();
        ASSERT_NE(view, nullptr) << stem;
        window->addView(view);
        for (const char* at = c.pressed; *at;)
        {
            view->setKeyStateSilently(std::atoi(at), true);
            while (*at && *at != ',')
                ++at;
            if (*at) ++at;
        }
        Rect hovered;
        ASSERT_TRUE(view->getKeyRect(c.hover, hovered));
        view->onMouseEnter(Point((hovered.left + hovered.right) / 2, (hovered.top + hovered.bottom) / 2));
        ASSERT_EQ(view->getHoverKey(), c.hover) << stem;
        drawOnPaper(view);

        const std::string ours = temp.at(stem + "-ours.ppm"), theirs = temp.at(stem + "-theirs.png");
        ASSERT_TRUE(savePicture(view, ours));
        ASSERT_EQ(KeyboardPictures::runBitmapPainter(
                      temp.path, "compose '" + fixture + "' " + c.orientation + " " +
                                     std::to_string(view->getWidth()) + " " + std::to_string(view->getHeight()) +
                                     " " + std::to_string(c.keys) + " " + length + " " + spacing + " " +
                                     (std::string(c.style).find("usetopwhitenote") != std::string::npos ? "1" : "0") +
                                     " '" + c.pressed + "' " + std::to_string(c.hover) + " '" + theirs + "'"),
                  "");
        std::string why;
        EXPECT_EQ(KeyboardPictures::differingPixels(ours, theirs, why), 0) << stem << ": " << why;
        if (const char* keep = std::getenv("QUIVRA_KEEP_PICTURES"))
        {
            std::string output;
            QuivraTesting::runCommand("cp '" + ours + "' '" + theirs + "' '" + fixture + "' '" + keep + "/' 2>&1",
                                      output);
        }
        window->removeView(view);
        view->releaseRef();
    }
}

// A controller that makes the skin's keyboard elements as the virtual
// keyboard's panel does: 13 keys when "numkeys" is absent or 13, 37 for 37.
class KeyboardPanel : public FController
{
public:
    UView* createView(const char8* name, FViewNode* node) override
    {
        if (!node || node->getClassName() != "BitmapKeyboard") return FController::createView(name, node);
        const char* count = node->getAttribute("numkeys");
        const int32 keys = !count ? 13 : std::atoi(count);
        if (keys != 13 && keys != 37) return nullptr;
        auto* states = new CmBitSet(keys);
        PBitmapKeyboardView* view = PBitmapKeyboardView::createFromAttributes(node, states, this, -1);
        states->releaseRef();
        if (view) made.push_back(view);
        return view;
    }
    std::vector<PBitmapKeyboardView*> made;
};

TEST(BitmapKeyboardSkin, TheProgramsSkinHoldsTheVirtualKeyboardsTwoKeyboards)
{
    const std::filesystem::path program =
        QuivraTesting::sourcePath(__FILE__).parent_path().parent_path().parent_path().parent_path() / "program";
    FNPath* folder = new FNPath(SkinTesting::wideText(program.string()).c_str(), FPath::kFolder);
    UIWizard wizard;
    const bool loaded = wizard.loadSkin(folder);
    folder->release();
    ASSERT_TRUE(loaded) << SkinTesting::narrowText(wizard.getLoadMessage());
    SkinScope scope(wizard.peekDescription());

    auto* panel = new KeyboardPanel;
    UView* built = UGuiDescription::createView("VirtualKeyboardTemplate", panel);
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(panel->made.size(), 2u);
    struct Expected
    {
        int32 keys;
        int32 width;
    };
    // 8 and 22 white keys of 24 pixels, 80 tall, black keys 50 long.
    const Expected expected[] = {{13, 192}, {37, 528}};
    for (std::size_t i = 0; i < 2; ++i)
    {
        PBitmapKeyboardView* view = panel->made[i];
        EXPECT_EQ(view->countKeys(), expected[i].keys);
        EXPECT_EQ(view->getWidth(), expected[i].width);
        EXPECT_EQ(view->getHeight(), 80);
        EXPECT_EQ(view->getKeyWidth(), 24.0);
        EXPECT_EQ(view->getFrameSize(), 80);
        EXPECT_EQ(view->getBlackLength(), 50);
        EXPECT_EQ(view->getListener(), panel);
        EXPECT_EQ(view->getStyle() & PKeyboardView::kSendRangeMessages, PKeyboardView::kSendRangeMessages);
        // The last key shows the top image and sits at the view's end.
        Rect last;
        ASSERT_TRUE(view->getKeyRect(expected[i].keys - 1, last));
        EXPECT_EQ(last.right, expected[i].width);
    }
    built->releaseRef();
    panel->release();
}

} // namespace BitmapKeyboardTests
