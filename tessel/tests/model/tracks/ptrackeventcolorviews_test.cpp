// The colour controls of a track header: which view each description name
// makes, how the colour field draws, and the texts following the colour.
#include "model/tracks/ptrackeventcolorviews.h"

#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "commands/commandtesting.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "model/nodes/mlistnode.h"
#include "model/project/pcolorcontroller.h"
#include "model/tracks/mtrackeventcolorcontroller.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace CommandTesting;
using namespace ModelTesting;
using Veltraxon::Rect;

namespace
{

// Opaque and unlike the colours used in the tests, so a pixel that still has this value was not
// drawn on.
constexpr uint32 kColorViewsBackground = 0xFF123456;

// Sets up a headless display, a 160 by 20 window and a tree with one track whose colour controller
// makes the views under test. Views from make() are kept in views in the order of creation, and
// both drawAll() and TearDown() work through that list.
class TrackColorViewsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FInitializer::runAll();
        // The divider lines in their own grey: the program's skin, which the
        // test program may have loaded, names a line colour of its own.
        if (UScheme* scheme = UScheme::getDefault()) scheme->setNamedColor("trackListLine", nullptr);
        // The display is installed before the window is made, and TearDown takes it away only
        // after the window is released.
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 160, 20), u"colours");
        window->show();
        tree.root->setInt(MTrackEventColorController::kShowColorsId, 1);
        UColorSet* set = PColorController::instance().getEventColors(tree.root);
        set->removeAll(); // the given colours alone
        // choose() takes an index into this list: 0 is light, 1 a dark blue and 2 a green. The
        // text tests rely on 0 and 1 lying on different sides of the light and dark decision.
        const uint32 colours[] = {0xF0E0D0, 0x000080, 0x20C040};
        for (int32 i = 0; i < 3; ++i)
            set->insertColor(u"Colour", UColor(colours[i]), i);
        // The fixture keeps its creation reference to this node and gives it up in TearDown.
        node = new MListNode(u"Track");
        track = new TestTrack(node);
        ASSERT_TRUE(Tree::insert(tree.top, track));
        // Borrowed from the track and never released here, so it must not be used once the track
        // is gone.
        colour = static_cast<MTrackEventColorController*>(track->ensureColorController());
        ASSERT_NE(colour, nullptr);
    }
    void TearDown() override
    {
        for (UView* view : views)
        {
            // Each view leaves the window before the fixture gives up its own reference, and both
            // happen while the window still exists.
            window->removeView(view);
            view->releaseRef();
        }
        window->hide();
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
        node->releaseRef();
        // The colour controller is a shared instance that outlives the test, while the tree is
        // destroyed with the fixture after TearDown. Its entry for this root therefore has to go
        // now.
        PColorController::instance().forgetRoot(tree.root);
    }
    // Makes a view 40 wide and 20 high at x, so four of them at 0, 40, 80 and 120 fill the window.
    // An unknown name gives null and leaves both the window and views untouched.
    UView* make(const char8* name, int32 x = 0)
    {
        FViewNode description(0, name, "", URect(x, 0, x + 40, 20));
        UView* view = colour->createView(name, &description);
        if (view)
        {
            window->addView(view);
            views.push_back(view);
        }
        return view;
    }
    // Draws the views on a known background.
    Platform::Surface* drawAll()
    {
        Platform::Surface* surface = window->getBackBuffer();
        // Filling first wipes what an earlier call drew, so a test can draw again after a change
        // and look at the new result alone.
        surface->fill(kColorViewsBackground);
        // The rectangle starts at 0, 0 for each view, whatever its place in the window.
        for (UView* view : views)
            view->draw(Rect(0, 0, view->getWidth(), view->getHeight()));
        surface->flush();
        return surface;
    }
    static uint32 rgbAt(Platform::Surface* surface, int32 x, int32 y)
    {
        // Drops the alpha byte, so that the result compares with getRGB() and with six-digit
        // colours.
        return surface->getStraightPixel(x, y) & 0xFFFFFF;
    }
    // Sets the value, lets the controller take it over and then tells the dependents. The flush
    // delivers deferred notices at once, since the tests look at the views right after this call.
    void choose(int32 index)
    {
        UValue* value = colour->getValue("color");
        value->setValue(index);
        colour->update(value, UValue::kChanged);
        // The views hear the change as dependents of the value.
        value->changed(UValue::kChanged);
        FDependencies::instance()->flushDeferred(value);
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    CommandTree tree;
    MListNode* node = nullptr;
    TestTrack* track = nullptr;
    MTrackEventColorController* colour = nullptr;
    std::vector<UView*> views;
};

} // namespace

TEST_F(TrackColorViewsTest, EachDescriptionNameMakesItsViewAndStyle)
{
    struct Case
    {
        const char8* name;
        int32 style;
    };
    for (const Case& c :
         {Case{"colorpopup", 0}, Case{"colorpopupdiv", 0x10000000}, Case{"colorpopupgadget", 0x2000000},
          Case{"colorfield", 0x1000000}, Case{"colorpopuponly", 0x4000000}, Case{"colorblock", 0x9000000}})
    {
        SCOPED_TRACE(c.name);
        auto* field = dynamic_cast<PTrackEventColorField*>(make(c.name));
        ASSERT_NE(field, nullptr);
        // The bits 0x8000 and 0x200 are left out of the comparison. The style of "colorblock",
        // 0x9000000, holds the 0x1000000 of "colorfield" together with 0x8000000.
        EXPECT_EQ(field->getPopupStyle() & ~0x8200, c.style);
        EXPECT_EQ(field->getValue(), colour->getValue("color"));
        EXPECT_EQ(field->getColorSet(), colour->getColorSet());
        EXPECT_EQ(field->getController(), colour);
        EXPECT_EQ(field->getDefaultColor().getRGB(), colour->getDefaultColor().getRGB());
        EXPECT_EQ(field->getFrameRect(), Rect(0, 0, 40, 20));
    }
    EXPECT_NE(dynamic_cast<PTrackEventColorTextDisp*>(make("mixerIndex")), nullptr);
    EXPECT_NE(dynamic_cast<PTrackEventColorTextDisp*>(make("qebiTitle")), nullptr);
    EXPECT_NE(dynamic_cast<PTrackEventColorTextEdit*>(make("colortrackname")), nullptr);
    EXPECT_NE(dynamic_cast<PTrackEventColorTextEdit*>(make("colormixername")), nullptr);
    // An unknown name and a null name both give no view instead of failing.
    EXPECT_EQ(make("colorwheel"), nullptr);
    EXPECT_EQ(colour->createView(nullptr, nullptr), nullptr);
}

TEST_F(TrackColorViewsTest, TheFieldDrawsTheDefaultTheColourAndTheDividerLines)
{
    // The x positions put the middles of the four views at 20, 60, 100 and 140, which are the
    // columns read below.
    make("colorpopup", 0);
    make("colorpopuponly", 40);
    make("colorpopupdiv", 80);
    make("colorblock", 120);
    const uint32 fallback = colour->getDefaultColor().getRGB();
    Platform::Surface* surface = drawAll();
    // Without 'Farb' the fields show the default colour; "colorpopuponly" no field.
    EXPECT_EQ(rgbAt(surface, 20, 10), fallback);
    // Compared with its alpha, since the untouched background has to come back exactly.
    EXPECT_EQ(surface->getStraightPixel(60, 10), kColorViewsBackground);
    EXPECT_EQ(rgbAt(surface, 100, 10), fallback);
    EXPECT_EQ(rgbAt(surface, 140, 10), fallback);

    choose(2);
    surface = drawAll();
    // views[2] is "colorpopupdiv", the third view made above, so the order of the make() calls
    // matters.
    auto* divided = static_cast<PTrackEventColorField*>(views[2]);
    const uint32 line = divided->getLineColor().getRGB();
    EXPECT_EQ(rgbAt(surface, 20, 10), 0x20C040u);
    EXPECT_EQ(surface->getStraightPixel(60, 10), kColorViewsBackground);
    // Rows 0 and 19 are the first and last of a view 20 high. Rows 1 and 18 already show the
    // chosen colour, so each line is one pixel thick.
    for (int32 y : {0, 19})
        EXPECT_EQ(rgbAt(surface, 100, y), line) << y;
    EXPECT_EQ(rgbAt(surface, 100, 1), 0x20C040u);
    EXPECT_EQ(rgbAt(surface, 100, 18), 0x20C040u);
    // The block (0x9000000) has no divider lines.
    EXPECT_EQ(rgbAt(surface, 140, 0), 0x20C040u);

    Platform::Image picture;
    ASSERT_TRUE(surface->toImage(picture));
    EXPECT_EQ(QuivraTesting::compareWithReference(picture, QUIVRA_MODEL_TEST_DATA, "trackcolorfields"), "");

    // A disabled colour value draws nothing at all.
    colour->getValue("color")->setEnabled(false);
    // The background is filled anew, so finding it in all four columns shows that no field painted
    // there, not even the default colour.
    surface = drawAll();
    for (int32 x : {20, 60, 100, 140})
        EXPECT_EQ(surface->getStraightPixel(x, 10), kColorViewsBackground) << x;
}

TEST_F(TrackColorViewsTest, TextsTurnLightOnADarkColourAndBackWhenDisabled)
{
    auto* name = static_cast<PTrackEventColorTextEdit*>(make("colortrackname"));
    auto* index = static_cast<PTrackEventColorTextDisp*>(make("mixerIndex", 40));
    const uint32 black = UColor(UColor::kBlack).getRGB();
    const uint32 white = UColor(UColor::kWhite).getRGB();
    // The default event colour is light enough for dark text.
    EXPECT_EQ(name->getTextColor().getRGB(), colour->computeInverse() == 1 ? white : black);

    choose(1); // dark blue
    ASSERT_EQ(colour->computeInverse(), 1);
    EXPECT_EQ(name->getTextColor().getRGB(), white);
    EXPECT_EQ(index->getTextColor().getRGB(), white);
    // The fill goes the opposite way to the text: black behind white text on a dark colour, white
    // behind black text on a light one.
    EXPECT_EQ(name->getFillBrush().getColor().getRGB(), black);

    choose(0); // light
    ASSERT_EQ(colour->computeInverse(), 0);
    EXPECT_EQ(name->getTextColor().getRGB(), black);
    EXPECT_EQ(name->getFillBrush().getColor().getRGB(), white);

    // Disabled, each text falls back to the colour it was made with.
    colour->getValue("color")->setEnabled(false);
    // Dark blue would turn the texts white if the value were enabled, so a change that was wrongly
    // followed would show here.
    choose(1);
    EXPECT_EQ(name->getTextColor().getRGB(), name->getStoredTextColor().getRGB());
    EXPECT_EQ(index->getTextColor().getRGB(), black);
}

TEST_F(TrackColorViewsTest, ATextHoldsTheValueItShowsAndDropsTheOldOne)
{
    auto* title = static_cast<PTrackEventColorTextDisp*>(make("qebiTitle"));
    EXPECT_EQ(title->getShownValue(), nullptr);
    auto* first = new UValue();
    auto* second = new UValue();
    title->setShownValue(first);
    EXPECT_EQ(title->getValue(), first);
    title->setShownValue(second);
    EXPECT_EQ(title->getValue(), second);
    // The test gives up its own references only now, so the title has to hold the second value
    // itself for as long as it shows it.
    first->release();
    second->release();
    // The track has no mixer channel: the index text shows no channel value.
    auto* index = static_cast<PTrackEventColorTextDisp*>(make("mixerIndex", 40));
    EXPECT_EQ(index->getShownValue(), nullptr);
}

namespace
{

// A track's event controller that names the track.
class NamingController : public FController
{
public:
    // The controller owns the name from its creation to the destructor, and findValue() hands out
    // the plain pointer without adding a reference.
    NamingController() : name(new UStringValue(u"Bass")) {}
    ~NamingController() override { name->releaseRef(); }
    UValue* findValue(const char8* path) override { return std::strcmp(path, "name") == 0 ? name : nullptr; }
    UValue* name;
};

} // namespace

TEST_F(TrackColorViewsTest, TheTrackNameShowsTheKeptControllersNameWithoutHoldingIt)
{
    auto* events = new NamingController;
    // The track's entry takes over the creation reference, which is why the test does not release
    // the controller and the count below is 1.
    ASSERT_TRUE(track->setObject(MEvent::kControllerId, events, 1, 3));
    auto* name = static_cast<PTrackEventColorTextEdit*>(make("colortrackname"));
    EXPECT_EQ(name->getShownValue(), events->name);
    // Only the track's entry holds the controller, so that it can go with the track.
    EXPECT_EQ(events->getRefCount(), 1);
}

TEST_F(TrackColorViewsTest, CopiesKeepTheControllerAndFollowTheColour)
{
    auto* field = static_cast<PTrackEventColorField*>(make("colorpopupdiv"));
    auto* fieldCopy = static_cast<PTrackEventColorField*>(field->clone());
    EXPECT_EQ(fieldCopy->getController(), colour);
    EXPECT_EQ(fieldCopy->getPopupStyle(), field->getPopupStyle());
    // This copy was never added to the window or to views, so it is released here, while the text
    // copy below goes into both and is left to TearDown.
    fieldCopy->releaseRef();

    auto* name = static_cast<PTrackEventColorTextEdit*>(make("colortrackname"));
    auto* copy = static_cast<PTrackEventColorTextEdit*>(name->clone());
    window->addView(copy);
    views.push_back(copy);
    EXPECT_EQ(copy->getShownValue(), name->getShownValue());
    // The copy did not come from createView(), so turning white shows that a clone follows the
    // colour value on its own.
    choose(1);
    EXPECT_EQ(copy->getTextColor().getRGB(), UColor(UColor::kWhite).getRGB());
}
