/*
 * Checks a form layouter that places items with a moving cursor, and a line batch that gathers
 * segments before drawing them. The layouter works on a 300 x 200 view with fixed scheme metrics,
 * so that positions can be worked out by hand; placing an item moves the cursor along the line,
 * and newLine() takes it down. The batch joins overlapping segments of one line, draws when it is
 * full, flushed or destroyed, and sends its strokes through a draw port to a recording context.
 * Both fixtures replace global state in SetUp() and put it back or clear it in TearDown().
 */
#include "gui/layout/uformlayouter.h"

#include "base/containers/cmarray.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/utextbutton.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/layout/umultipane.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ustringlist.h"
#include "gui/views/uwindow.h"
#include "gui/windows/uframe.h"
#include "platform/display/display.h"
#include "platform/graphics/recordingcontext.h"

#include <gtest/gtest.h>

namespace FormTesting
{

using R = Veltraxon::Rect;

// A 300 x 200 target and a scheme with spacing 8 and line height 20; the
// scheme's metrics are put back afterwards.
class FormTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UScheme* scheme = UScheme::getDefault();
        // The default scheme is shared by everything that asks for it, so the old metrics have to
        // be read before the new ones are set.
        savedSpacing = scheme->getMetric(UScheme::kMargin);
        savedLine = scheme->getMetric(UScheme::kDataFieldHeight);
        savedButton = scheme->getMetric(UScheme::kButtonHeight);
        scheme->setMetric(UScheme::kMargin, 8);
        scheme->setMetric(UScheme::kDataFieldHeight, 20);
        scheme->setMetric(UScheme::kButtonHeight, 24);
        target = new UView(R(0, 0, 300, 200));
    }
    void TearDown() override
    {
        target->release();
        UScheme* scheme = UScheme::getDefault();
        scheme->setMetric(UScheme::kMargin, savedSpacing);
        scheme->setMetric(UScheme::kDataFieldHeight, savedLine);
        scheme->setMetric(UScheme::kButtonHeight, savedButton);
    }

    UView* target = nullptr;
    int32 savedSpacing = 0, savedLine = 0, savedButton = 0;
};

TEST_F(FormTest, ItemsArePlacedAlongTheLineByTheAlignment)
{
    UFormLayouter form(target);
    // The item starts at the margin of 8 and is one line of 20 high. The cursor then skips another
    // 8: 58 + 8 = 66.
    EXPECT_EQ(form.placeItem(50), URect(8, 8, 58, 28));
    EXPECT_EQ(form.getCursorX(), 66);
    form.newLine();
    EXPECT_EQ(form.getCursorX(), 8);
    // One line down is the height plus the spacing: 8 + 20 + 8 = 36.
    EXPECT_EQ(form.getCursorY(), 36);

    form.setAlignment(UFormLayouter::kRight);
    // Right-aligned items are placed from the far margin inwards: 300 - 8 = 292 is the right edge
    // and 252 the left, and the cursor goes to 252 - 8 = 244.
    EXPECT_EQ(form.placeItem(40), URect(252, 36, 292, 56));
    EXPECT_EQ(form.getCursorX(), 244);
    form.setAlignment(UFormLayouter::kCenter);
    EXPECT_EQ(form.placeItem(40), URect(130, 36, 170, 56));
    EXPECT_EQ(form.getCursorX(), 150) << "centred items leave the cursor";
    form.setAlignment(7);
    EXPECT_EQ(form.getAlignment(), UFormLayouter::kCenter) << "an unknown alignment changes nothing";

    form.setAlignment(UFormLayouter::kLeft);
    form.halfLine();
    // Half a line is (20 + 8) / 2 = 14, so 36 becomes 50. Going back a full line of 28 then gives
    // 22.
    EXPECT_EQ(form.getCursorY(), 50);
    form.previousLine();
    EXPECT_EQ(form.getCursorY(), 22);
}

TEST_F(FormTest, RowsOfEqualItems)
{
    struct Case
    {
        int16 alignment;
        // Left edges in item order. From the left the step is 60 + 8 = 68. From the right the
        // first item is the outermost, at 300 - 8 - 60 = 232, and the later ones go down by 68.
        // Centred, the row is 3 * 60 + 2 * 8 = 196 wide and starts at (300 - 196) / 2 = 52.
        std::vector<int32> lefts;
    };
    // Spread: gap (300 - 180) / 4 = 30. Centre: 150 - 90 - 8.
    const Case cases[] = {{UFormLayouter::kSpread, {30, 120, 210}},
                          {UFormLayouter::kLeft, {8, 76, 144}},
                          {UFormLayouter::kRight, {232, 164, 96}},
                          {UFormLayouter::kCenter, {52, 120, 188}}};
    for (const Case& c : cases)
    {
        UFormLayouter form(target);
        form.setAlignment(c.alignment);
        // The vector's size tells placeRow() how many items to place, so it must be set before the
        // call.
        std::vector<URect> rects(3);
        form.placeRow(60, rects);
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(rects[i].left, c.lefts[i]) << "alignment " << c.alignment << ", item " << i;
            EXPECT_EQ(rects[i].getWidth(), 60);
            EXPECT_EQ(rects[i].top, 8);
        }
    }
}

TEST_F(FormTest, TheBottomLineAndTheRemainingBand)
{
    UFormLayouter form(target);
    EXPECT_EQ(form.getRemainingRect(), URect(8, 8, 292, 192));
    // Moves the cursor to y = 36 first. moveToBottom() remembers that line as the top of the
    // remaining band, which ends one spacing above the bottom line: 172 - 8 = 164.
    form.newLine();
    form.moveToBottom(-1);
    EXPECT_EQ(form.getCursorY(), 200 - 8 - 20);
    EXPECT_FALSE(form.isAtTop());
    EXPECT_EQ(form.getRemainingRect(), URect(8, 36, 292, 164)) << "between the old line and the bottom line";
    form.moveToTop();
    EXPECT_TRUE(form.isAtTop());
    EXPECT_EQ(form.getCursorY(), 8);
}

TEST_F(FormTest, ControlsAreAddedToTheTargetInTheirPlaces)
{
    UFormLayouter form(target);
    ULabel* label = form.addLabel(60, u"Name", UView::kAttachLeft);
    UTextButton* button = form.addButton(40, 7, UView::kAttachRight, u"Go");
    EXPECT_EQ(button->getTag(), 7);
    EXPECT_EQ(button->getFrameRect().getHeight(), 24) << "buttons are a button high";
    EXPECT_EQ(button->getAttachment(), UView::kAttachRight);
    EXPECT_EQ(target->countSubViews(), 2);
    EXPECT_EQ(label->getParent(), target);
    form.newLine();
    UFrame* frame = form.addFrame(50, 0, u"Group");
    // The 24 high button made its line taller than the usual 20, so the frame starts at 8 + 24 + 8
    // = 40. It ends at 90, and the cursor follows at 98.
    EXPECT_EQ(frame->getFrameRect(), URect(8, 40, 292, 90));
    EXPECT_EQ(form.getCursorY(), 98);
    UStringList* list = form.addStringList(40);
    // The list may round its height to its rows; its place is the form's.
    EXPECT_EQ(list->getFrameRect().left, 8);
    EXPECT_EQ(list->getFrameRect().top, 98);
    EXPECT_EQ(list->getFrameRect().right, 292);
    // The cursor moves by the requested height, 98 + 40 + 8 = 146, whatever height the list
    // settles on.
    EXPECT_EQ(form.getCursorY(), 146);
    USeparator* separator = form.addSeparator();
    // It starts half a spacing below the cursor, 146 + 4 = 150, and is 4 high. The cursor then
    // goes to 154 + 8 = 162.
    EXPECT_EQ(separator->getFrameRect(), URect(0, 150, 300, 154)) << "the whole width, half a spacing high";
    EXPECT_EQ(form.getCursorY(), 162);
    EXPECT_EQ(target->countSubViews(), 5);
}

TEST_F(FormTest, EqualizedWidthsTakeTheWidest)
{
    CmArray views(0, 10);
    auto* a = new UView(R(0, 0, 30, 10));
    auto* b = new UView(R(100, 0, 180, 10));
    views.add(a);
    views.add(b);
    CmIterator* it = views.newIterator();
    // The widest view is b with 80, so a grows from 30 to 80 while both keep their left edges. The
    // result of 180 is the right edge of b, 100 + 80. The views also become children of the
    // target.
    EXPECT_EQ(UFormLayouter::equalizeWidths(*it, target), 180);
    delete it;
    EXPECT_EQ(a->getFrameRect().getWidth(), 80);
    EXPECT_EQ(target->countSubViews(), 2);
    CmArray none(0, 10);
    it = none.newIterator();
    // An empty list gives 0, and no target is needed for it.
    EXPECT_EQ(UFormLayouter::equalizeWidths(*it, nullptr), 0);
    delete it;
}

// ---------------------------------------------------------------- line batch

class LineBatchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The display has to be in place before the window is made and shown. The screen then ties
        // the window to the recording context, and the port comes last.
        UPlatformDisplay::set(&display);
        window = new UWindow(R(0, 0, 400, 300), u"lines");
        window->show();
        screen = new UScreen(window, &recording);
        port = new UDrawPort(window);
    }
    void TearDown() override
    {
        port->release();
        screen->release();
        window->release();
        // The display is a member of the fixture and goes away with it, so the global pointer is
        // cleared, after the window that used it has been released.
        UPlatformDisplay::set(nullptr);
    }
    // The segments drawn, as four numbers each, by every stroke so far.
    std::vector<double> drawn() const
    {
        std::vector<double> all;
        for (const auto& call : recording.getCalls())
            if (call.name == "strokeLineSegments")
                all.insert(all.end(), call.arguments.begin(), call.arguments.end());
        return all;
    }

    Platform::HeadlessDisplay display;
    Platform::RecordingContext recording;
    UWindow* window = nullptr;
    UScreen* screen = nullptr;
    UDrawPort* port = nullptr;
};

TEST_F(LineBatchTest, OverlappingSegmentsOfOneLineAreJoined)
{
    struct Case
    {
        const char* what;
        std::vector<std::array<int32, 4>> added;
        std::vector<int32> queued;
    };
    // Segments are joined when they lie on the same horizontal or vertical line and overlap. Ends
    // of 10 and 8 merge into 0 to 20, while 10 and 11 leave a gap and stay apart. The first
    // vertical is ordered to 0 to 10 and then joined with 8 to 30.
    const Case cases[] = {
        {"overlapping horizontals", {{0, 5, 10, 5}, {8, 5, 20, 5}}, {0, 5, 20, 5}},
        {"reversed ends are ordered", {{20, 5, 0, 5}}, {0, 5, 20, 5}},
        {"extended backwards", {{10, 5, 20, 5}, {0, 5, 12, 5}}, {0, 5, 20, 5}},
        {"inside: nothing new", {{0, 5, 20, 5}, {5, 5, 10, 5}}, {0, 5, 20, 5}},
        {"apart on the line", {{0, 5, 10, 5}, {11, 5, 20, 5}}, {0, 5, 10, 5, 11, 5, 20, 5}},
        {"another line", {{0, 5, 10, 5}, {5, 6, 10, 6}}, {0, 5, 10, 5, 5, 6, 10, 6}},
        {"verticals", {{3, 10, 3, 0}, {3, 8, 3, 30}}, {3, 0, 3, 30}},
        {"a diagonal keeps its ends", {{10, 10, 0, 0}}, {10, 10, 0, 0}},
    };
    for (const Case& c : cases)
    {
        ULineBatch batch(port, 10);
        for (const auto& s : c.added)
            batch.addLine(s[0], s[1], s[2], s[3]);
        // getCount() counts numbers, not segments: four for each queued line.
        const std::vector<int32> queued(batch.getBuffer(), batch.getBuffer() + batch.getCount());
        EXPECT_EQ(queued, c.queued) << c.what;
        batch.flush();
    }
}

TEST_F(LineBatchTest, AFullBatchDrawsAndTheDestructorDrawsTheRest)
{
    {
        // The capacity of 2 is in segments. The batch draws as soon as the second one is in, not
        // when a third arrives.
        ULineBatch batch(port, 2);
        batch.addLine(0, 0, 10, 0);
        batch.addLine(5, 0, 15, 0); // joined: does not count
        EXPECT_EQ(batch.getFlushCount(), 0);
        batch.addLine(0, 10, 10, 10);
        EXPECT_EQ(batch.getFlushCount(), 1) << "the second segment filled it";
        EXPECT_EQ(batch.getCount(), 0);
        EXPECT_EQ(drawn(), (std::vector<double>{0, 0, 15, 0, 0, 10, 10, 10}));
        // This one stays queued, and leaving the block draws it: 3 segments of 4 numbers make the
        // 12 below, in 2 strokes.
        batch.addLine(0, 20, 10, 20);
    }
    EXPECT_EQ(drawn().size(), 12u) << "the destructor flushed the last one";
    EXPECT_EQ(recording.count("strokeLineSegments"), 2);
}

TEST_F(LineBatchTest, WithoutRoomOrPortNothingIsQueued)
{
    ULineBatch none;
    none.addLine(0, 0, 10, 0);
    EXPECT_EQ(none.getCount(), 0);
    none.flush();
    ULineBatch tiny(port, 0);
    EXPECT_EQ(tiny.getCapacity(), 4) << "room for one segment at least";
    tiny.addLine(0, 0, 10, 0);
    // With room for a single segment, the first line fills the batch and is drawn at once.
    EXPECT_EQ(tiny.getFlushCount(), 1);
    ULineBatch portless(nullptr, 4);
    portless.addLine(0, 0, 10, 0);
    // Without a port the line is dropped rather than kept for later.
    EXPECT_EQ(portless.getCount(), 0);
}

TEST_F(LineBatchTest, TheBatchDrawsWithItsPen)
{
    ULineBatch batch(port, 4);
    UPen red(UColor::kRed);
    red.width = 3;
    batch.setPen(red);
    batch.addLine(0, 0, 10, 0);
    batch.flush();
    const auto* width = recording.last("setLineWidth");
    // last() may find no such call, so the pointer is checked before its arguments are read.
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->arguments[0], 3);
}

} // namespace FormTesting
