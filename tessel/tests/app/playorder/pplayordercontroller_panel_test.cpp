// The pad panel around the controller: the views it builds for the skin,
// the sixteen chains it keeps on the track, the chain list pop-up and the
// state it stores with the window.

#include "tessel/tests/editors/playorder/playordertesting.h"

#include "app/playorder/ppad.h"
#include "app/playorder/pplayordercontroller.h"
#include "app/playorder/pplayorderstringcontrol.h"
#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"
#include "storage/xml/fxmlarchive.h"
#include "base/values/uvalue.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/udibitmap.h"
#include "gui/skin/uiwizard.h"
#include "platform/imageio/image.h"
#include "gui/views/uscrollview.h"
#include "gui/views/ustringlist.h"
#include "gui/windows/upopupselector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace PlayOrderTesting;
using PlayOrder::PPad;

namespace
{

// Every test calls make() once to put four ranges on the track and build the controller. Views
// come from createView() and are released by the test itself, while the controller belongs to the
// fixture.
class PanelTest : public ArrangerFixture
{
protected:
    void TearDown() override
    {
        // The controller works on the fixture's track, so it goes before the base class tears that
        // down. It is null when a test ends before make().
        if (controller) controller->releaseRef();
        ArrangerFixture::TearDown();
    }

    // The ranges go in first because the constructor hands the pads out from the ranges it finds.
    // A starts at 0, B at 10, C at 20 and D at 30, each 4 long, so pads 0 to 3 get A to D.
    PPlayOrderController* make()
    {
        for (const char16* name : {u"A", u"B", u"C", u"D"})
        {
            addRange(name, start, 4.0);
            start += 10.0;
        }
        controller = new PPlayOrderController(track);
        return controller;
    }

    // Stands in for a view element of the skin file, with the attributes as plain text. The caller
    // owns the node and deletes it. The tests do so right after createView(), so a view must not
    // depend on its node afterwards.
    static FViewNode* node(const char8* name, const URect& rect, std::vector<std::pair<const char8*, const char8*>> attributes = {})
    {
        auto* element = new FViewNode(FViewNode::kView, name, "", rect);
        for (const auto& [key, text] : attributes)
            element->setAttribute(key, text);
        return element;
    }

    // The cast is unchecked and the index is not tested, so it must lie below the track's chain
    // count.
    std::u16string listName(int32 index) const
    {
        return static_cast<MPlayOrderList*>(track->getChains().at(index))->getName();
    }

    UValue* value(const char8* name) const { return controller->findValue(name); }

    double start = 0.0;
    PPlayOrderController* controller = nullptr;
};

} // namespace

// A track with fewer than sixteen chains gets the rest, numbered on from
// its own; the chains it had keep their names and stay first.
TEST_F(PanelTest, TheTrackIsGivenSixteenChains)
{
    CmLinkedList& chains = track->getChains();
    // The added names depend on this count: one chain of the track's own plus the two appended
    // here make three, which leaves thirteen for the controller to add.
    ASSERT_EQ(chains.count(), 1);
    chains.append(new MPlayOrderList(u"Verse"));
    chains.append(new MPlayOrderList(u"Chorus"));
    // Taken before make(), so that a renaming by the constructor would show.
    const std::u16string first = listName(0);
    make();
    ASSERT_EQ(chains.count(), PPlayOrderController::kListCount);
    EXPECT_EQ(listName(0), first);
    EXPECT_EQ(listName(1), u"Verse");
    EXPECT_EQ(listName(2), u"Chorus");
    for (int32 i = 3; i < PPlayOrderController::kListCount; ++i)
    {
        // Names count from one while the index counts from zero: the chain at index 3 is "Play
        // Order List 4", the last one "Play Order List 16".
        const std::string number = std::to_string(i + 1);
        EXPECT_EQ(listName(i), u"Play Order List " + std::u16string(number.begin(), number.end()));
    }
    EXPECT_EQ(controller->getCurrentList(), track->getActiveChain()) << "the active chain stays current";
}

// The pop-up lists every chain with its number, its letters or "< empty >";
// the row picked becomes the current chain and the track's active one, and
// no pick keeps it.
TEST_F(PanelTest, TheChainListPopUpShowsEveryChainAndPicksOne)
{
    make();
    FViewNode* display = node("stringDisplay", URect(0, 0, 250, 36));
    UView* view = controller->createView("stringDisplay", display);
    delete display;
    ASSERT_NE(view, nullptr);
    // Range 1 is B and range 3 is D, so B twice and D once must read "BBD" in the first row. No
    // idle pass runs before the pop-up opens, so the row has to be right without one.
    setChain({{track->rangeAt(1), 2}, {track->rangeAt(3), 1}});
    track->getActiveChain()->changed(1);

    std::vector<std::u16string> rows;
    int32 pick = 4;
    // The runner takes the place of the user: it copies the rows, then picks one or cancels. It
    // holds rows and pick by reference, so the old runner must be back before these locals end.
    auto previous = UMatrixPopupSelector::setRunner(
        [&rows, &pick](UMatrixPopupSelector& selector)
        {
            auto* list = static_cast<UStringList*>(selector.getMatrixView());
            for (int32 i = 0; i < list->countStrings(); ++i)
                rows.push_back(list->getString(i).text16());
            // A negative pick acts as closing the pop-up without a choice. The rows have been
            // copied by then, so a second run appends to the same vector, and the row checks
            // belong before it.
            if (pick < 0) return false;
            list->selectRow(pick);
            return true;
        });
    // The pop-up runs inside this call, which is why the rows can be checked on the next line.
    value("history")->editValue(1);
    ASSERT_EQ(rows.size(), size_t(PPlayOrderController::kListCount));
    EXPECT_EQ(rows[0], u"1 BBD");
    EXPECT_EQ(rows[1], u"2 < empty >");
    EXPECT_EQ(rows[15], u"16 < empty >");
    MPlayOrderList* fifth = static_cast<MPlayOrderList*>(track->getChains().at(4));
    EXPECT_EQ(controller->getCurrentList(), fifth);
    EXPECT_EQ(track->getActiveChain(), fifth);

    pick = -1;
    // Back to 0 first, so that the next edit to 1 is a change whatever the first pick left in the
    // value.
    value("history")->setValue(0);
    value("history")->editValue(1);
    EXPECT_EQ(controller->getCurrentList(), fifth) << "nothing picked, nothing changed";
    UMatrixPopupSelector::setRunner(previous);
    view->releaseRef();
}

// The scroll buttons move the chain display one cell; without a display
// they do nothing.
TEST_F(PanelTest, TheScrollButtonsStepTheChainDisplayByACell)
{
    make();
    value("rightScroll")->editValue(1); // no display yet
    FViewNode* display = node("stringDisplay", URect(0, 0, 250, 36));
    UView* view = controller->createView("stringDisplay", display);
    delete display;
    std::vector<ChainEntry> entries;
    // Sixty single steps alternating A and B, far more than a display 250 wide is expected to show
    // at once. The check on the maximum below makes sure that two steps to the right are possible.
    for (int32 i = 0; i < 60; ++i)
        entries.push_back({track->rangeAt(i % 2), 1});
    setChain(entries);
    track->getActiveChain()->changed(1);
    // The display takes up the changed chain in the idle pass; the scroll range is only worth
    // reading after it.
    runIdle();
    UValue* scroll = controller->getChainControl()->getScrollValue();
    ASSERT_GT(scroll->getMax(), 2);
    // The presses below count from the left end, wherever the update left the display.
    scroll->setValue(0);
    struct Press
    {
        const char8* button;
        int32 expected;
    };
    // The position runs 1, 2, 1, 0 and stays at 0: the last press finds the display at its left
    // end and must not go below it.
    for (const Press& press : {Press{"rightScroll", 1}, Press{"rightScroll", 2}, Press{"leftScroll", 1},
                               Press{"leftScroll", 0}, Press{"leftScroll", 0}})
    {
        value(press.button)->editValue(1);
        value(press.button)->editValue(0); // released: no step
        EXPECT_EQ(scroll->getValue(), press.expected) << press.button;
    }
    view->releaseRef();
}

// The keyboard view asks the sixteen pads, then the controller; other
// names get no view; a skin without all four bitmap resources gets the
// plain chain display.
TEST_F(PanelTest, TheSkinsCustomViewsAreBuiltByName)
{
    make();
    FViewNode* focus = node("PlayOrderKeyboardFocus", URect(0, 0, 1, 1));
    auto* keys = dynamic_cast<PlayOrder::KeyboardReceiverView*>(controller->createView(focus->getName().c_str(), focus));
    ASSERT_NE(keys, nullptr);
    // One receiver for each of the sixteen pads and the controller as the seventeenth.
    EXPECT_EQ(keys->countReceivers(), PPlayOrderController::kPadCount + 1);
    // C's pad takes C; with "activate" on, Home reaches the controller last.
    value("activate")->setValue(1);
    // The caret's maximum follows the chain's step count, and this chain is empty. Without a
    // higher maximum the caret could not stand at 2, and Home would have nothing to move.
    value("insertPosition")->setMax(3);
    value("insertPosition")->setValue(2);
    EXPECT_TRUE(keys->onKeyDown(UKeyCode(0, UKeyCode::kHome, 0)));
    EXPECT_EQ(value("insertPosition")->getValue(), 0);
    keys->releaseRef();
    delete focus;

    FViewNode* other = node("somethingElse", URect(0, 0, 10, 10));
    EXPECT_EQ(controller->createView("somethingElse", other), nullptr);
    delete other;

    // "bitmapLine" is left out, so the plain control is due whether or not the three font names
    // are known to the skin.
    FViewNode* display = node("stringDisplay", URect(4, 4, 254, 40),
                              {{"normalFont", "bfAZLCD67ltgray"}, {"dimmedFont", "bfAZLCD67ltgray"},
                               {"activeFont", "bfAZLCD67ltgray"}});
    UView* view = controller->createView("stringDisplay", display);
    delete display;
    ASSERT_NE(view, nullptr);
    // Checked before the static_cast below, which would not notice a wrong type.
    ASSERT_TRUE(view->isA("UScrollView"));
    auto* scroller = static_cast<UScrollView*>(view);
    EXPECT_EQ(controller->getChainDisplay(), scroller);
    PPlayOrderStringControl* control = controller->getChainControl();
    ASSERT_NE(control, nullptr);
    EXPECT_FALSE(control->isA("PPlayOrderBitmapStringControl")) << "three of four resources";
    EXPECT_EQ(scroller->getContentView(), control);
    // Control and scroller share one value object, so a scroll button that changes the control's
    // value moves the scroller too.
    EXPECT_EQ(control->getScrollValue(), scroller->getScrollValue(false));
    // The controller has to forget its display when the view ends, or getChainDisplay() would
    // return a dangling pointer.
    view->releaseRef();
    EXPECT_EQ(controller->getChainDisplay(), nullptr) << "the display's end is heard";
}

// Store then restore gives every pad its label and assignment back in pad
// order and restores "activate"; without "PlayOrderActivate" the restore
// fails.
TEST_F(PanelTest, ThePanelStateComesBack)
{
    make();
    // C goes to a pad that gets nothing by default and pad 0 loses its A, so handing the pads out
    // afresh from the track's ranges could not pass for a restore.
    controller->getPad(4)->setAssignment(2);
    controller->getPad(0)->setAssignment(PPad::kNone);
    for (int32 i = 0; i < PPlayOrderController::kPadCount; ++i)
    {
        const std::string label = "pad " + std::to_string(i);
        const std::u16string wide(label.begin(), label.end());
        controller->getPad(i)->setLabel(wide.c_str());
    }
    value("activate")->setValue(1);
    // Read back from the pads instead of written out, so the comparison also covers the pads this
    // test did not touch.
    std::vector<int32> assignments;
    for (int32 i = 0; i < PPlayOrderController::kPadCount; ++i)
        assignments.push_back(controller->getPad(i)->getAssignment());

    auto* stored = new FAttributes;
    ASSERT_TRUE(controller->storeAttributes(*stored));
    // All labels share one key as a list without pad numbers. A label finds its pad by position
    // alone, so storing and restoring must walk the pads in the same order.
    EXPECT_EQ(stored->getListCount("PadLabel"), PPlayOrderController::kPadCount);

    for (int32 i = 0; i < PPlayOrderController::kPadCount; ++i)
    {
        // No stored label is "?", so each label found later must come from the attributes.
        controller->getPad(i)->setLabel(u"?");
        controller->getPad(i)->setAssignment(PPad::kNone);
    }
    value("activate")->setValue(0);
    ASSERT_TRUE(controller->restoreAttributes(*stored));
    for (int32 i = 0; i < PPlayOrderController::kPadCount; ++i)
    {
        SCOPED_TRACE(i);
        const std::string label = "pad " + std::to_string(i);
        EXPECT_EQ(std::u16string(controller->getPad(i)->getLabel()), std::u16string(label.begin(), label.end()));
        EXPECT_EQ(controller->getPad(i)->getAssignment(), assignments[i]);
    }
    EXPECT_EQ(value("activate")->getValue(), 1);
    stored->releaseRef();

    // Filled by the pads alone, so the pads' entries are all present and only the controller's own
    // one is absent.
    auto* padsOnly = new FAttributes;
    for (int32 i = 0; i < PPlayOrderController::kPadCount; ++i)
        controller->getPad(i)->storeAttributes(*padsOnly);
    EXPECT_FALSE(controller->restoreAttributes(*padsOnly)) << "no \"PlayOrderActivate\"";
    padsOnly->releaseRef();
}

// The panel's state goes into the project file's GUI state as the project
// window stores it, and a controller of the reopened project takes it back.
TEST_F(PanelTest, ThePanelStateSurvivesTheProjectFile)
{
    make();
    // A new controller leaves pad 5 unassigned, as checked below, so finding Stop there later
    // proves that the file was read.
    controller->getPad(5)->setAssignment(PPad::kStop);
    controller->getPad(0)->setAssignment(1);
    controller->getPad(0)->setLabel(u"Intro");
    value("activate")->setValue(1);
    std::vector<int32> assignments;
    for (int32 i = 0; i < PPlayOrderController::kPadCount; ++i)
        assignments.push_back(controller->getPad(i)->getAssignment());
    // Lives outside the block because it carries the XML from the writing archive to the reading
    // one.
    FMemoryStream stream;
    {
        auto* settings = new FAttributes;
        ASSERT_TRUE(controller->storeAttributes(*settings));
        auto* guiState = new FAttributes;
        // The key here, the root name and the name given to write() must be the same strings the
        // reading half asks for.
        guiState->setObject("PlayOrderSettings", settings, 1);
        FXmlArchive archive(&stream, true);
        ASSERT_TRUE(archive.addRoot("GuiState", guiState));
        ASSERT_TRUE(archive.write("Project"));
        guiState->releaseRef();
    }
    controller->releaseRef();
    // Built directly and not through make(), which would add the four ranges a second time. The
    // member now holds the new controller, so TearDown() releases that one.
    controller = new PPlayOrderController(track);
    ASSERT_EQ(controller->getPad(5)->getAssignment(), PPad::kNone) << "a fresh controller";

    // Writing leaves the stream at its end; reading has to start from the front.
    stream.rewind();
    FXmlArchive archive(&stream, false);
    ASSERT_TRUE(archive.read("Project"));
    auto* guiState = static_cast<FAttributes*>(archive.getRoot("GuiState", "FAttributes"));
    ASSERT_NE(guiState, nullptr);
    // The settings are reached through guiState and not released on their own, so guiState is kept
    // until the restore and the checks are done.
    auto* settings = dynamic_cast<FAttributes*>(guiState->getXmlObject("PlayOrderSettings"));
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(controller->restoreAttributes(*settings));
    for (int32 i = 0; i < PPlayOrderController::kPadCount; ++i)
        EXPECT_EQ(controller->getPad(i)->getAssignment(), assignments[i]) << "pad " << i;
    EXPECT_EQ(std::u16string(controller->getPad(0)->getLabel()), u"Intro");
    EXPECT_EQ(value("activate")->getValue(), 1);
    guiState->releaseRef();
}

namespace
{

// A skin of its own with the chain display's four resources, the
// application's description while a test runs.
class BitmapSkinTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // The font "letters" draws from the bitmap "glyphs", so one description holds the font for
        // all three font attributes and the line bitmap.
        wizard.parseText("<skin><resources><bitmap name='glyphs' path='glyphs.png'/>"
                         "<bitmap name='line' path='line.png'/>"
                         "<bitmapfont name='letters' bitmap='glyphs' chars='standard' columns='16'/>"
                         "</resources></skin>");
        UIDescription* description = wizard.peekDescription();
        ASSERT_NE(description, nullptr);
        // The pictures are made in memory and set on the nodes, so the test does not need the
        // files named in the paths.
        for (const char* name : {"glyphs", "line"})
        {
            Platform::Image picture;
            // 96 by 48 pixels: the font's sixteen columns come out 6 pixels wide.
            picture.allocate(16 * 6, 6 * 8);
            auto* bitmap = new UDIBitmap;
            bitmap->setFromImage(picture);
            description->findBitmapNode(name)->setBitmap(bitmap);
            // Drops the reference from new; the node has to hold its own from here on.
            bitmap->release();
        }
        before = UIWizard::instance()->peekDescription();
        // Retained before the swap, since the shared wizard may hold the last reference to it.
        if (before) before->retain();
        UIWizard::instance()->setDescription(description);
    }
    void TearDown() override
    {
        // The shared wizard gets its old description back before the member wizard, which owns the
        // test's one, is destroyed. Only then is the reference taken in SetUp() dropped.
        UIWizard::instance()->setDescription(before);
        if (before) before->releaseRef();
        PanelTest::TearDown();
    }

    UIWizard wizard;
    UIDescription* before = nullptr;
};

} // namespace

// All four resources give the bitmap display; any one missing (or naming
// nothing the skin has) the plain one.
TEST_F(BitmapSkinTest, TheBitmapDisplayNeedsAllFourResources)
{
    make();
    using Attributes = std::vector<std::pair<const char8*, const char8*>>;
    const Attributes all = {
        {"normalFont", "letters"}, {"dimmedFont", "letters"}, {"activeFont", "letters"}, {"bitmapLine", "line"}};
    struct Case
    {
        const char* missing;
        bool bitmap;
    };
    // A null name keeps all four attributes. "unknown" matches none of them, so the filter below
    // drops nothing and the special case after it supplies the set.
    const Case cases[] = {{nullptr, true},       {"normalFont", false}, {"dimmedFont", false},
                          {"activeFont", false}, {"bitmapLine", false}, {"unknown", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.missing ? c.missing : "none");
        Attributes given;
        for (const auto& entry : all)
            if (!c.missing || std::string(entry.first) != c.missing) given.push_back(entry);
        // All four attributes are there, but "activeFont" names a font the skin lacks: an
        // attribute's presence is not enough, its resource must be found.
        if (c.missing && std::string(c.missing) == "unknown") given = {{"normalFont", "letters"}, {"dimmedFont", "letters"}, {"activeFont", "nothing"}, {"bitmapLine", "line"}};
        FViewNode* display = node("stringDisplay", URect(0, 0, 250, 40), given);
        UView* view = controller->createView("stringDisplay", display);
        delete display;
        ASSERT_NE(view, nullptr);
        // Asked while the view is alive, because the control belongs to the display just built.
        // Releasing the view then lets the next case start without one.
        EXPECT_EQ(controller->getChainControl()->isA("PPlayOrderBitmapStringControl"), c.bitmap);
        view->releaseRef();
    }
}
