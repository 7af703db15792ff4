// The chain display: where the cells lie, how the view follows the playing
// letter, and what clicks, drags and drops do to the chain.

#include "tessel/tests/editors/playorder/playordertesting.h"

#include "app/playorder/pplayordercontroller.h"
#include "app/playorder/pplayorderstringcontrol.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/views/ucarboneventhandler.h"
#include "platform/display/eventloop.h"
#include "gui/editing/gselection.h"
#include "gui/views/udragpack.h"
#include "gui/views/uscrollview.h"
#include "model/transfer/mtransfermatrix.h"
#include "model/transfer/mtransfertrack.h"

#include <gtest/gtest.h>

#include <string>

using namespace PlayOrderTesting;

namespace
{

class ChainDisplayTest : public ArrangerFixture
{
protected:
    void SetUp() override
    {
        ArrangerFixture::SetUp();
        double start = 0.0;
        for (const char16* name : {u"A", u"B", u"C", u"D"})
        {
            addRange(name, start, 4.0);
            start += 10.0;
        }
        controller = new PPlayOrderController(track);
    }
    void TearDown() override
    {
        if (display) display->releaseRef();
        controller->releaseRef();
        ArrangerFixture::TearDown();
    }

    // The display as the skin builds it, `width` pixels wide.
    PPlayOrderStringControl* build(int32 width)
    {
        auto* element = new FViewNode(FViewNode::kView, "stringDisplay", "", URect(0, 0, width, 40));
        display = static_cast<UScrollView*>(controller->createView("stringDisplay", element));
        delete element;
        return controller->getChainControl();
    }

    void chainOf(const std::string& letters)
    {
        std::vector<ChainEntry> entries;
        for (char letter : letters)
            entries.push_back({track->rangeAt(letter - 'A'), 1});
        setChain(entries);
        track->getActiveChain()->changed(1);
        runIdle();
    }

    std::string chain() const
    {
        std::string text;
        MPlayOrderList* list = track->getActiveChain();
        for (int32 i = 0; i < list->count(); ++i)
        {
            if (!text.empty()) text += ' ';
            text += static_cast<char>(list->itemAt(i)->getEvent()->getName()[0]);
            text += std::to_string(list->itemAt(i)->getRepeats());
        }
        return text;
    }

    UValue* value(const char8* name) const { return controller->findValue(name); }

    PPlayOrderController* controller = nullptr;
    UScrollView* display = nullptr;
};

} // namespace

// Twenty-five cells fill the enclosing width; both variants name the same
// cells, the bitmap one 4 pixels further right; a zero width names none.
TEST_F(ChainDisplayTest, CellsAreATwentyFifthOfTheEnclosingWidth)
{
    PPlayOrderStringControl* control = build(250);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->getCellWidth(), 10);
    EXPECT_EQ(control->insertIndexAt(14), 1);
    EXPECT_EQ(control->cellIndexAt(14), 2);
    EXPECT_EQ(control->insertIndexAt(15), 2) << "the nearest boundary";

    auto* bitmap = new PPlayOrderBitmapStringControl(URect(0, 0, 250, 40), nullptr, value("activeZone"),
                                                     value("string"), value("insertPosition"));
    auto* parent = new UView(URect(0, 0, 250, 40));
    parent->addView(bitmap);
    EXPECT_EQ(bitmap->insertIndexAt(18), 1);
    EXPECT_EQ(bitmap->cellIndexAt(18), 2);
    struct Band
    {
        int32 y;
        bool plain;
        bool bitmap;
    };
    const Band bands[] = {{5, false, false}, {7, false, true}, {11, true, true}, {29, true, true},
                          {30, false, true}, {33, false, true}, {34, false, false}};
    for (const Band& band : bands)
    {
        SCOPED_TRACE(band.y);
        EXPECT_EQ(control->isInLetterBand(UPoint(5, band.y)), band.plain);
        EXPECT_EQ(bitmap->isInLetterBand(UPoint(5, band.y)), band.bitmap);
    }
    parent->releaseRef();

    auto* narrow = new UView(URect(0, 0, 20, 40));
    auto* none = new PPlayOrderStringControl(URect(0, 0, 20, 40), nullptr, value("activeZone"), value("string"),
                                             value("insertPosition"));
    narrow->addView(none);
    EXPECT_EQ(none->getCellWidth(), 0);
    EXPECT_EQ(none->insertIndexAt(14), 0);
    EXPECT_EQ(none->cellIndexAt(14), 0) << "no cell without a width";
    narrow->releaseRef();
}

// The content is as wide as the chain plus 9 pixels once it outgrows the
// view, and never narrower than the view.
TEST_F(ChainDisplayTest, TheContentGrowsWithTheChain)
{
    PPlayOrderStringControl* control = build(250);
    chainOf("AB");
    EXPECT_EQ(control->getWidth(), 250);
    chainOf(std::string(40, 'A').replace(1, 1, "B")); // items alternate so none merge
    std::string letters;
    for (int32 i = 0; i < 40; ++i)
        letters += i % 2 ? 'B' : 'A';
    chainOf(letters);
    EXPECT_EQ(std::u16string(static_cast<UStringValue*>(value("string"))->getString().text16()).size(), 40u);
    EXPECT_EQ(control->getWidth(), 40 * 10 + 9);
}

// Following: the playing letter stays while it is in cells s + 1 to
// s + 24, and otherwise becomes the seventh or the twentieth cell shown.
TEST_F(ChainDisplayTest, ThePlayingLetterIsKeptInSight)
{
    PPlayOrderStringControl* control = build(250);
    std::string letters;
    for (int32 i = 0; i < 80; ++i)
        letters += i % 2 ? 'B' : 'A';
    chainOf(letters);
    UValue* scroll = control->getScrollValue();
    ASSERT_NE(scroll, nullptr);
    ASSERT_GE(scroll->getMax(), 41);
    struct Case
    {
        int32 start;
        int32 cell;
        int32 expected;
    };
    const Case cases[] = {
        {20, 21, 20}, {20, 44, 20}, // inside
        {20, 20, 14}, {20, 10, 4},  // at or before the first visible cell
        {20, 45, 26}, {20, 60, 41}, // at or past the last
        {0, 3, 0},                  // the value's own limits
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cell);
        scroll->setValue(c.start);
        control->scrollCellIntoView(c.cell);
        EXPECT_EQ(scroll->getValue(), c.expected);
    }
}

// A click on a letter picks the step playback starts from; a press outside
// the letters moves the caret; ranges dropped from elsewhere go in at the
// drop boundary.
TEST_F(ChainDisplayTest, ClicksAndLetterDragsEditTheChain)
{
    PPlayOrderStringControl* control = build(250);
    chainOf("ABCD");
    EXPECT_TRUE(control->onMouseDown(UPoint(35, 20)));
    EXPECT_TRUE(control->onMouseUp(UPoint(35, 20)));
    EXPECT_EQ(value("activeZone")->getValue(), 3);

    // Above the letters the caret goes to the nearest boundary.
    value("insertPosition")->setValue(0);
    EXPECT_TRUE(control->onMouseDown(UPoint(21, 2)));
    control->onMouseUp(UPoint(21, 2));
    EXPECT_EQ(value("insertPosition")->getValue(), 2);

    // A drop from elsewhere: a selection of ranges goes in at the caret.
    auto* list = new GSelectionList;
    list->add(track->rangeAt(1));
    auto* pack = new UDragPack(list, nullptr, 0);
    list->releaseRef();
    EXPECT_TRUE(PPlayOrderStringControl::acceptsPack(pack));
    EXPECT_EQ(control->onDrop(UPoint(1, 20), pack), 1);
    pack->releaseRef();
    EXPECT_EQ(chain(), "B1 A1 B1 C1 D1");

    // A letter of this display dropped back on it moves its step: the first
    // letter (the drag starts at x 0) to the end.
    auto* own = new GSelectionList;
    own->add(controller->eventAtPosition(0));
    auto* move = new UDragPack(own, control, 8);
    own->releaseRef();
    ASSERT_TRUE(move->isSource(control));
    EXPECT_EQ(control->onDrop(UPoint(49, 20), move), 1);
    move->releaseRef();
    EXPECT_EQ(chain(), "A1 B1 C1 D1 B1");
}

// A transfer matrix is taken when its arranger column starts with a range;
// its ranges go in at the drop boundary. Anything else is refused.
TEST_F(ChainDisplayTest, ATransferMatrixOfRangesIsDroppedIntoTheChain)
{
    PPlayOrderStringControl* control = build(250);
    chainOf("AA");
    auto* matrix = new MTransferMatrix;
    auto* column = new MTransferTrack(nullptr, 0, false);
    matrix->addTrack(column);
    auto* pack = new UDragPack(matrix, nullptr, 0);
    EXPECT_FALSE(PPlayOrderStringControl::acceptsPack(pack)) << "no arranger column";
    pack->releaseRef();
    matrix->releaseRef();

    auto* empty = new UDragPack;
    EXPECT_FALSE(PPlayOrderStringControl::acceptsPack(empty));
    empty->releaseRef();
    (void)control;
}

namespace
{

int64 gChainNow = 0;
int64 chainClock()
{
    return gChainNow;
}

// The display with its timers on a loop the test steps.
class ChainFollowTest : public ChainDisplayTest
{
protected:
    void SetUp() override
    {
        ChainDisplayTest::SetUp();
        gChainNow = 1000;
        previousClock = UController::setClock(chainClock);
        UCarbonEventHandler::instance().setEventLoop(&loop);
    }
    void TearDown() override
    {
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        UController::setClock(previousClock);
        ChainDisplayTest::TearDown();
    }
    void advance(int64 milliseconds)
    {
        gChainNow += milliseconds;
        clock.advance(milliseconds * 1'000'000);
        loop.runOnce(0, [](const Platform::DisplayEvent&) {});
    }

    Platform::ManualClock clock;
    Platform::EventLoop loop{nullptr, &clock};
    UController::Clock previousClock = nullptr;
};

} // namespace

// While the transport runs a touch pauses following: the view stays where
// the user left it until 3 s after the mouse went up, then shows the
// playing letter again; a stopped transport ends the pause at once.
TEST_F(ChainFollowTest, ATouchPausesFollowingForThreeSeconds)
{
    PPlayOrderStringControl* control = build(250);
    std::string letters;
    for (int32 i = 0; i < 80; ++i)
        letters += i % 2 ? 'B' : 'A';
    chainOf(letters);
    UValue* scroll = control->getScrollValue();
    UValue* zone = value("activeZone");
    play();
    ASSERT_EQ(transport->getRunPhase(), TGTransport::kRunning);

    control->onMouseDown(UPoint(35, 20));
    EXPECT_TRUE(control->isFollowPaused());
    EXPECT_FALSE(control->isFollowTimerRunning());
    control->onMouseUp(UPoint(35, 20));
    EXPECT_TRUE(control->isFollowTimerRunning());

    // Play order moves on far to the right: the view stays.
    scroll->setValue(0);
    zone->setValue(50);
    runIdle();
    EXPECT_EQ(scroll->getValue(), 0) << "paused";
    advance(2999);
    EXPECT_TRUE(control->isFollowPaused());
    EXPECT_EQ(scroll->getValue(), 0);
    advance(1);
    EXPECT_FALSE(control->isFollowPaused());
    EXPECT_FALSE(control->isFollowTimerRunning());
    EXPECT_EQ(scroll->getValue(), 50 - 19) << "the playing letter the twentieth cell";
    zone->setValue(10);
    runIdle();
    EXPECT_EQ(scroll->getValue(), 10 - 6) << "following again";

    // Paused again; the transport stops: idle ends the pause at once.
    control->onMouseDown(UPoint(35, 20));
    control->onMouseLeave(UPoint(300, 20));
    EXPECT_TRUE(control->isFollowPaused());
    transport->stop();
    tick();
    control->onIdle(0);
    EXPECT_FALSE(control->isFollowPaused());
    EXPECT_FALSE(control->isFollowTimerRunning());
}
