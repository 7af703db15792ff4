/*
 * Drives the track icon views through the values they are bound to and checks what comes back in
 * those values and in the views' getters. The section tests write a picture with position-coded
 * colours, put its path in a string value and build a view that renders into a bitmap value. The
 * browser tests bind a list of picture addresses and a second list that receives the selection.
 * Where a value changes under a living view it notifies immediately, so the effect can be checked
 * on the next line. Views, bitmaps and cursors are reference counted, and the tests release the
 * references they take.
 */
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/strings/utf8text.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/values/ucolorvalue.h"
#include "gui/views/udragpack.h"
#include "gui/views/uscrollview.h"
#include "model/tracks/mtrackiconcontroller.h"
#include "model/tracks/ptrackiconviews.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace
{
// A picture whose pixel colour tells its position: red x / 4, green y / 4.
void iconViewsWritePicture(const std::string& path, int32 width, int32 height)
{
    Platform::Image image;
    image.allocate(width, height);
    // Dividing by 4 keeps a colour step within a byte up to 1023 pixels, so 1000 pixels do not
    // wrap round: x = 79 gives red 19 and x = 999 gives red 249.
    for (int32 y = 0; y < height; ++y)
        for (int32 x = 0; x < width; ++x)
            image.setPixel(x, y, 0xFF000000 | uint32((x / 4) & 0xFF) << 16 | uint32((y / 4) & 0xFF) << 8);
    auto* bitmap = new UDIBitmap;
    bitmap->setFromImage(image);
    const std::u16string text = utf16Of(Veltraxon::ConstString(path.c_str()));
    FNPath native(text.c_str(), FPath::kFile);
    ASSERT_TRUE(UDIBitmap::saveToFile(bitmap, &native, false, 0));
    bitmap->releaseRef();
}

class TrackIconSectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        // The file system is one shared instance. If one exists already it is used and files stays
        // null, which tells TearDown that there is nothing to release.
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        // Immediate notification lets a setter reach the view before it returns; the expectations
        // right after a change rest on it. The casts give the braced list a single element type.
        for (UValue* value :
             {static_cast<UValue*>(&magnify), static_cast<UValue*>(&rotation), static_cast<UValue*>(&centreX),
              static_cast<UValue*>(&centreY), static_cast<UValue*>(&path), static_cast<UValue*>(&result)})
            value->setImmediateNotify(true);
    }
    void TearDown() override
    {
        if (files) files->releaseRef();
    }
    std::string picture(int32 width, int32 height)
    {
        const std::string file = temp.at(std::to_string(width) + "x" + std::to_string(height) + ".png");
        iconViewsWritePicture(file, width, height);
        return file;
    }
    // The path is set before the view exists, so section and result can be read as soon as the
    // constructor returns. The caller owns the view's reference and releases it.
    PIconSectionSelectorView* editor(const std::string& file)
    {
        path.setString(utf16Of(Veltraxon::ConstString(file.c_str())).c_str());
        return new PIconSectionSelectorView(&path, &result, &magnify, &rotation, &centreX, &centreY,
                                            URect(0, 0, 186, 186));
    }

    QuivraTesting::TempFolder temp{"iconsection"};
    FNFileSystem* files = nullptr;
    UStringValue path;
    UBitmapValue result;
    // The expected sections follow the factor 1.08 - magnify / 100: at 0 it exceeds the picture
    // and is capped there, 50 leaves 580 of 1000 pixels and 100 leaves 80.
    UIntValue magnify{0, 100};
    UIntValue rotation{0, 3};
    UIntValue centreX{0, 10000};
    UIntValue centreY{0, 10000};
};
} // namespace

TEST_F(TrackIconSectionTest, TheSectionFollowsMagnifyAndTheClampedCentre)
{
    struct Case
    {
        int32 width, height, magnify, cx, cy;
        URect section;
        UPoint centre;
    };
    // At magnify 58 the factor 0.5 cuts 500 x 250 out of 1000 x 500; the shorter side grows to
    // 500, so around 500,250 the section runs from 250,0 to 750,500. For 200 x 100 at magnify 0
    // half the cut is 108 x 54: the centre 0,0 is raised to 108,54 and then held to 200 - 108 = 92
    // and 100 - 54 = 46.
    const Case cases[] = {
        // Unmagnified the section is the whole picture, however wide.
        {200, 100, 0, 0, 0, URect(0, 0, 200, 100), UPoint(92, 46)},
        // W x f in single precision is 80 here (79 in double).
        {1000, 1000, 100, 0, 0, URect(0, 0, 80, 80), UPoint(40, 40)},
        {1000, 1000, 100, 990, 500, URect(920, 460, 1000, 540), UPoint(960, 500)},
        {1000, 500, 58, 500, 250, URect(250, 0, 750, 500), UPoint(500, 250)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " m" +
                     std::to_string(c.magnify));
        magnify.setValue(c.magnify);
        centreX.setValue(c.cx);
        centreY.setValue(c.cy);
        PIconSectionSelectorView* view = editor(picture(c.width, c.height));
        EXPECT_EQ(view->getSection(), c.section);
        EXPECT_EQ(view->getCentre(), c.centre);
        EXPECT_EQ(centreX.getValue(), c.cx) << "clamping leaves the value alone";
        ASSERT_NE(result.getBitmap(), nullptr);
        EXPECT_EQ(result.getBitmap()->getWidth(), 186);
        EXPECT_EQ(result.getBitmap()->getHeight(), 186);
        // Released in each round, since a view still alive would react to the values of the next
        // case.
        view->releaseRef();
    }
}

TEST_F(TrackIconSectionTest, TheResultIsTheSectionTurnedAndANewPathRendersAgain)
{
    magnify.setValue(100);
    centreX.setValue(0);
    centreY.setValue(0);
    PIconSectionSelectorView* view = editor(picture(1000, 1000));
    auto* shown = static_cast<UDIBitmap*>(result.getBitmap());
    ASSERT_NE(shown, nullptr);
    // The top-left 80 x 80 fills the result: its bottom-right pixel comes from
    // near source 79,79 (red and green about 19).
    const uint8* corner = shown->getPixel(185, 185);
    EXPECT_NEAR(corner[1], 19, 1);
    EXPECT_NEAR(corner[2], 19, 1);
    const uint8* origin = shown->getPixel(0, 0);
    EXPECT_EQ(origin[1], 0);

    rotation.setValue(2);
    // A render puts another bitmap into the result, so the pointer is fetched again after each
    // change.
    shown = static_cast<UDIBitmap*>(result.getBitmap());
    EXPECT_NEAR(shown->getPixel(0, 0)[1], 19, 1) << "a half turn brings the far corner to the origin";
    rotation.setValue(0);

    // Another picture: the section is computed for it at once.
    path.setString(utf16Of(Veltraxon::ConstString(picture(200, 100).c_str())).c_str());
    EXPECT_EQ(view->getSource()->getWidth(), 200);
    // Magnify is still 100 and the centre 0,0: 8 percent of 200 x 100 is 16 x 8, and the shorter
    // side grows to 16.
    EXPECT_EQ(view->getSection(), URect(0, 0, 16, 16));
    // An empty path: no source, an empty result.
    path.setString(u"");
    EXPECT_EQ(view->getSource(), nullptr);
    EXPECT_EQ(view->getWorking(), nullptr);
    ASSERT_NE(result.getBitmap(), nullptr);
    EXPECT_EQ(result.getBitmap()->getWidth(), 186);
    view->releaseRef();
}

TEST_F(TrackIconSectionTest, AClickPlacesTheCentreThroughTheTurn)
{
    struct Case
    {
        int32 width, height, rotation;
        Veltraxon::Point click;
        UPoint centre;
    };
    // At 372 pixels one view pixel covers two of the picture. The half turn counts from the far
    // corner: 372 - 20 = 352. With turn 1 the view's downward axis runs against the picture's x,
    // so 10,30 gives x = 372 - 60 = 312 and y = 20; turn 3 gives x = 60 and y = 352. In the 400 x
    // 200 picture the band starts at row 46, so row 93 is 47 rows in, and 47 x 400 / 186 is 101.
    const Case cases[] = {
        {372, 372, 2, {10, 10}, UPoint(352, 352)},
        {372, 372, 0, {10, 10}, UPoint(20, 20)},
        {372, 372, 1, {10, 30}, UPoint(312, 20)},
        {372, 372, 3, {10, 30}, UPoint(60, 352)},
        // A wide picture shows a band 93 pixels high in the middle.
        {400, 200, 0, {93, 93}, UPoint(200, 101)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " rotation " + std::to_string(c.rotation));
        magnify.setValue(0);
        rotation.setValue(c.rotation);
        PIconSectionSelectorView* view = editor(picture(c.width, c.height));
        view->placeCentreAt(c.click);
        EXPECT_EQ(centreX.getValue(), c.centre.x);
        EXPECT_EQ(centreY.getValue(), c.centre.y);
        EXPECT_TRUE(view->isMarkerPending());
        view->releaseRef();
    }
}

// Dragging 10 pixels to the right moves the picture with the mouse in the
// turned view, so the centre moves the other way along the axis shown there.
TEST_F(TrackIconSectionTest, PanningFollowsTheMouseInTheTurnedView)
{
    magnify.setValue(50);
    centreX.setValue(500);
    centreY.setValue(500);
    PIconSectionSelectorView* view = editor(picture(1000, 1000));
    ASSERT_EQ(view->getSection().getWidth(), 580);
    const int32 step = 31; // floor(10 x 580 / 186)
    struct Case
    {
        int32 rotation;
        UPoint centre;
    };
    // The distance is 31.18 before rounding and the moved centre is rounded down: 500 - 31.18
    // gives 468, hence the extra 1, while 500 + 31.18 gives 531. Turns 1 and 3 show the picture's
    // y along the horizontal axis, so there y changes.
    const Case cases[] = {{0, UPoint(500 - step - 1, 500)},
                          {1, UPoint(500, 500 - step - 1)},
                          {2, UPoint(500 + step, 500)},
                          {3, UPoint(500, 500 + step)}};
    for (const Case& c : cases)
    {
        rotation.setValue(c.rotation);
        const Veltraxon::Point moved = view->panCentre({100, 100}, {500, 500}, {110, 100});
        EXPECT_EQ(UPoint(moved), c.centre) << "rotation " << c.rotation;
    }
    // While panning a centre change renders; otherwise it only moves the section.
    UBitmap* before = result.getBitmap();
    centreX.setValue(600);
    EXPECT_EQ(result.getBitmap(), before);
    view->setPanning(true);
    centreX.setValue(620);
    EXPECT_NE(result.getBitmap(), before);
    view->setPanning(false);
    view->releaseRef();
}

// A press handled only after the button went up (a busy program, a quick
// hand): the section still pans to where it went up, and a click on the
// whole picture places the centre there.
TEST_F(TrackIconSectionTest, APressHandledAfterTheReleaseStillTakesWhereTheButtonWentUp)
{
    Platform::HeadlessDisplay display;
    // The display lives in this function, so it has to be taken out again before the test returns.
    UPlatformDisplay::set(&display);
    rotation.setValue(0);
    magnify.setValue(50);
    centreX.setValue(500);
    centreY.setValue(500);
    PIconSectionSelectorView* panned = editor(picture(1000, 1000));
    display.setPointer(110, 100, 0);
    // The pointer already rests at 110,100 with the button up, so this single call has to cover
    // the whole pan of 10 pixels.
    panned->onMouseDown(Veltraxon::Point(100, 100));
    EXPECT_EQ(std::make_pair(centreX.getValue(), centreY.getValue()), std::make_pair(500 - 31 - 1, 500))
        << "10 px of 580 / 186";
    panned->releaseRef();

    magnify.setValue(0);
    PIconSectionSelectorView* placed = editor(picture(372, 372));
    display.setPointer(10, 10, 0);
    // One view pixel covers two of the picture: the release point 10,10 gives 20,20, where the
    // press point 5,5 would have given 10,10.
    placed->onMouseDown(Veltraxon::Point(5, 5));
    EXPECT_EQ(std::make_pair(centreX.getValue(), centreY.getValue()), std::make_pair(20, 20));
    placed->releaseRef();
    UPlatformDisplay::set(nullptr);
}

// Entering shows the hand (magnified) or the cross, leaving the arrow; the
// shared cursors keep no reference of the view's (each kept one alive past
// the program's end).
TEST_F(TrackIconSectionTest, EnteringAndLeavingShowCursorsAndKeepNoneOfThem)
{
    PIconSectionSelectorView* view = editor(picture(100, 100));
    UCursor* hand = UCursor::getCursor(5);
    UCursor* cross = UCursor::getCursor(1);
    UCursor* arrow = UCursor::getCursor(0);
    // The counts include the test's own references, so they are compared before those are
    // released. Showing the hand twice would make a reference kept on each visit add up.
    const int32 held[] = {hand->getRefCount(), cross->getRefCount(), arrow->getRefCount()};
    for (int32 amount : {40, 0, 40})
    {
        magnify.setValue(amount);
        view->onMouseEnter({10, 10});
        EXPECT_EQ(UController::instance().getCursor(), amount > 0 ? hand : cross) << amount;
        view->onMouseLeave({200, 10});
        EXPECT_EQ(UController::instance().getCursor(), arrow);
    }
    EXPECT_EQ(hand->getRefCount(), held[0]);
    EXPECT_EQ(cross->getRefCount(), held[1]);
    EXPECT_EQ(arrow->getRefCount(), held[2]);
    for (UCursor* cursor : {hand, cross, arrow})
        cursor->releaseRef();
    view->releaseRef();
}

// The text from the last dot on goes first, then a prefix of seven characters such as AFC001_, but
// only at the front of the name: in Bass_FC0 the similar letters stand at the end and are kept.
TEST(TrackIconTitleTest, TitlesDropTheExtensionAndTheFactoryPrefix)
{
    const struct
    {
        const char16* name;
        const char16* title;
    } cases[] = {
        {u"AFC001_Bass.png", u"Bass"},
        {u"Bass.png", u"Bass"},
        {u"AFC0.png", u""}, // shorter than the prefix: nothing is cut past its end
        {u"Bass_FC0.png", u"Bass_FC0"},
        {u"My.Lead.jpg", u"My.Lead"},
        {u"NoExtension", u"NoExtension"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PIconTitleView::makeTitle(c.name), std::u16string(c.title))
            << utf8Of(Veltraxon::String(c.name));

    UStringValue name(u"AFC001_Bass.png");
    name.setImmediateNotify(true);
    auto* view = new PIconTitleView(URect(0, 0, 100, 12), "none", &name);
    EXPECT_EQ(view->getTitle(), u"Bass");
    name.setString(u"Lead.png");
    EXPECT_EQ(view->getTitle(), u"Lead");
    view->releaseRef();
}

namespace
{
class TrackIconBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        thumbnails.setImmediateNotify(true);
        selected.setImmediateNotify(true);
        // The list is filled before the browser is built, so it starts with cells 0 to 11. The %20
        // lets a test tell an encoded address from the decoded one that is published.
        for (int i = 0; i < 12; ++i)
        {
            const std::u16string text =
                u"file:///pictures/Pic%20" + std::u16string(1, char16_t(u'a' + i)) + u".png";
            thumbnails.appendString(text.c_str());
        }
        browser = new PTrackIconBrowserView(URect(0, 0, 400, 300), &thumbnails, &selected);
    }
    void TearDown() override { browser->releaseRef(); }
    std::vector<int32> selectedCells() const
    {
        std::vector<int32> cells;
        for (int32 i = 0; i < browser->countCells(); ++i)
            if (browser->cellAt(i)->isSelected()) cells.push_back(i);
        return cells;
    }

    UStringListValue thumbnails;
    UStringListValue selected;
    PTrackIconBrowserView* browser = nullptr;
};
} // namespace

TEST_F(TrackIconBrowserTest, ShiftClicksGrowTheRangeTowardsTheNearerEnd)
{
    ASSERT_EQ(browser->countCells(), 12);
    struct Case
    {
        int32 first, last, clicked;
        bool shift, command;
        int32 newFirst, newLast;
    };
    // Shift moves the end of the range nearer to the click. Without a range (-1, -1) there is no
    // end to move, and a shift click on 4 selects 4 alone, as a plain click on 3 does even with 5
    // to 9 selected.
    const Case cases[] = {
        {5, 9, 2, true, false, 2, 9}, // midpoint 7 is beyond 2
        {5, 9, 8, true, false, 5, 8}, // and before 8
        {5, 9, 7, true, false, 7, 9}, // at the midpoint: from the click to the end
        {-1, -1, 4, true, false, 4, 4}, {5, 9, 3, false, false, 3, 3},
    };
    for (const Case& c : cases)
    {
        browser->setSelectionRange(c.first, c.last);
        browser->clickCell(c.clicked, c.shift, c.command);
        EXPECT_EQ(browser->getSelectionFirst(), c.newFirst) << c.clicked;
        EXPECT_EQ(browser->getSelectionLast(), c.newLast) << c.clicked;
        std::vector<int32> expected;
        for (int32 i = c.newFirst; i <= c.newLast; ++i)
            expected.push_back(i);
        EXPECT_EQ(selectedCells(), expected);
        EXPECT_EQ(thumbnails.getValue(), c.clicked) << "the click chooses its picture";
    }
}

TEST_F(TrackIconBrowserTest, CommandTogglesAndTheSelectionIsPublishedDecoded)
{
    browser->setSelectionRange(1, 2);
    browser->clickCell(6, false, true);
    EXPECT_EQ(selectedCells(), (std::vector<int32>{1, 2, 6}));
    ASSERT_EQ(selected.count(), 3);
    // Index 2 is the third selected cell, number 6, whose picture has the letter g.
    EXPECT_EQ(std::u16string(selected.getString(2)), u"file:///pictures/Pic g.png");
    browser->clickCell(2, false, true);
    EXPECT_EQ(selectedCells(), (std::vector<int32>{1, 6}));
    EXPECT_EQ(selected.count(), 2);

    // Fewer entries: the last cells go and the selection with them.
    thumbnails.removeAt(11);
    // Taken from the back, so removing one entry does not shift the index of the other.
    thumbnails.removeAt(10);
    thumbnails.changed(UValue::kChanged);
    EXPECT_EQ(browser->countCells(), 10);
    EXPECT_TRUE(selectedCells().empty());
    EXPECT_EQ(browser->thumbnailText(10), u"");
}

TEST(TrackIconBrowserSizeTest, CellsShrinkWithTheWindowAndOneColumnAlwaysRemains)
{
    const struct
    {
        int32 height, cell;
    } sizes[] = {{300, 133}, {415, 133}, {450, 124}, {600, 111}, {900, 111}};
    for (const auto& s : sizes)
        EXPECT_EQ(PTrackIconBrowserView::cellSizeFor(s.height), s.cell) << s.height;
    // Four cells of 111 would take 444 pixels, yet four columns are expected in 440: a cell's
    // frame is only 88 wide, and 3 x 111 + 88 = 421 fits.
    EXPECT_EQ(PTrackIconBrowserView::columnsFor(440, 111), 4);
    EXPECT_EQ(PTrackIconBrowserView::columnsFor(50, 111), 1) << "narrower than one cell";
    EXPECT_EQ(PTrackIconBrowserView::columnsFor(0, 133), 1);

    UStringListValue thumbnails;
    UStringListValue selected;
    for (int i = 0; i < 9; ++i)
        thumbnails.appendString(u"file:///none.png");
    auto* parent = new UView(URect(0, 0, 460, 600));
    auto* browser = new PTrackIconBrowserView(URect(0, 0, 440, 10), &thumbnails, &selected);
    // The cell size comes from the 600 high parent and not from the browser's own height of 10, so
    // the tree is put together before onSize lays out the cells.
    auto* scroll = new UScrollView(URect(0, 0, 440, 500), browser, 128);
    parent->addView(scroll);
    browser->onSize(browser->getFrameRect());
    // 600 high: cells of 111, 88 x 88 each; four columns in 440 pixels.
    EXPECT_EQ(browser->cellAt(0)->getFrameRect().getWidth(), 88);
    EXPECT_EQ(browser->cellAt(8)->getFrameRect().getHeight(), 88);
    EXPECT_EQ(browser->getFrameRect().getHeight(), 3 * 111);
    parent->releaseRef();
}

TEST(TrackIconDropTest, PictureFilesAreTakenIntoTheDropPathEvenWithoutAPicture)
{
    UStringValue dropPath;
    auto* area = new PTrackIconView(URect(0, 0, 40, 40), nullptr, &dropPath);
    auto* deaf = new PTrackIconView(URect(0, 0, 40, 40), nullptr, nullptr);
    auto* drag = new UDragPack;
    // The pack holds a reference of its own, so the path can be released once added. Paths pile
    // up: first the text file alone, then both.
    const auto addPath = [drag](const char16* text)
    {
        auto* path = new FNPath(text, FPath::kFile);
        drag->add(path);
        path->releaseRef();
    };
    addPath(u"/pictures/notes.txt");
    EXPECT_FALSE(area->onDragEnter({1, 1}, drag)) << "no picture in the drag";
    addPath(u"/pictures/Bass.png");
    EXPECT_TRUE(area->onDragEnter({1, 1}, drag));
    ASSERT_NE(drag->getFeedback(), nullptr);
    drag->getFeedback()->show(drag, area); // a drop area draws nothing
    EXPECT_FALSE(deaf->onDragEnter({1, 1}, drag)) << "no drop path value";
    // The text file is still the first entry, so the drop has to pass over it to reach Bass.png.
    EXPECT_EQ(area->onDrop({1, 1}, drag), 2);
    EXPECT_EQ(utf8Of(dropPath.getString()), "/pictures/Bass.png");
    EXPECT_EQ(deaf->onDrop({1, 1}, drag), 0);
    drag->releaseRef();
    area->releaseRef();
    deaf->releaseRef();
}
