// The base look of events: rectangles and handles, the frame and fill of
// every state, the overlap shade, labels and marks, the program-wide scheme
// and the "Show Names" preference. Drawings go to a window's back buffer on
// the headless display and are read back pixel by pixel.
#include "editors/timeview/meventimagescheme.h"

#include "editors/timeview/mtimeview.h"

#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/values/uvalue.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/uguidescription.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/tempo/mtransposeplayer.h"
#include "model/tempo/mtransposetrackevent.h"
#include "model/tracks/mtrackevent.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"
#include "tessel/tests/editors/timeview/eventimageschemetesting.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace EventImageSchemeTesting;
using Veltraxon::Rect;

namespace
{

// A scheme that counts its deletions and shows the protected shading.
class CountedScheme : public MEventImageScheme
{
public:
    // The counter is held by reference and written in the destructor, so it must outlive the
    // scheme. The tests declare it before they hand the scheme over.
    explicit CountedScheme(int32& deletions) : deletions(deletions) {}
    ~CountedScheme() override { ++deletions; }
    using MEventImageScheme::shadeOverlaps;

private:
    int32& deletions;
};

// The scheme that was current before a test, put back afterwards; the
// current one then goes.
class CurrentSchemeScope
{
public:
    CurrentSchemeScope() = default;
    // Setting null deletes the current scheme, so one installed by a test does not reach the next
    // test. A later getDefault makes a base scheme again.
    ~CurrentSchemeScope() { MEventImageScheme::setDefault(nullptr); }
};

// Returns the marks in the order collectMarks added them, which lets a test compare order and
// contents at once by bitmap pointer. An event without marks gives an empty vector.
std::vector<UBitmap*> schemeMarksOf(MEvent* event, MContext* context)
{
    CmLinkedList list;
    MEventImageScheme::getDefault()->collectMarks(event, context, list);
    std::vector<UBitmap*> marks;
    for (int32 i = 0; i < list.count(); ++i)
        marks.push_back(static_cast<UBitmap*>(list.at(i)));
    return marks;
}

} // namespace

TEST(EventImageScheme, InnerRectangleAndHandleRectangles)
{
    MEventImageScheme scheme;
    URect inner;
    // The inner rectangle loses 2 pixels at the top and at the bottom and keeps its sides: 20..40
    // becomes 22..38, while 10..50 stays.
    EXPECT_TRUE(scheme.getInnerRect(URect(10, 20, 50, 40), inner));
    EXPECT_EQ(inner, URect(10, 22, 50, 38));

    // The handle is an 8 x 8 square in the lower left corner for edge 1 and the lower right for
    // edge 2. For 5..105 x 10..40 and edge 2 it starts at 105 - 8 = 97 and 40 - 8 = 32. An event
    // 15 high does not fit even at 40 wide, so height has a limit as well as width.
    const struct
    {
        URect event;
        int32 edge;
        bool fits;
        URect handle;
    } cases[] = {
        // 16 high: 17 wide is more than twice 8, 16 wide is not.
        {URect(0, 0, 17, 16), 1, true, URect(0, 8, 8, 16)},
        {URect(0, 0, 17, 16), 2, true, URect(9, 8, 17, 16)},
        {URect(0, 0, 16, 16), 1, false, URect(0, 8, 8, 16)},
        {URect(0, 0, 16, 16), 2, false, URect(8, 8, 16, 16)},
        {URect(0, 0, 40, 15), 1, false, URect(0, 7, 8, 15)},
        {URect(5, 10, 105, 40), 2, true, URect(97, 32, 105, 40)},
        // Any other edge leaves the event's rectangle, which never fits.
        {URect(5, 10, 105, 40), 0, false, URect(5, 10, 105, 40)},
        {URect(5, 10, 105, 40), 3, false, URect(5, 10, 105, 40)},
    };
    for (const auto& c : cases)
    {
        // The odd starting values show whether the method wrote the rectangle. It must do so even
        // when it returns false.
        URect handle(1, 2, 3, 4);
        EXPECT_EQ(scheme.getSizeHandleRect(c.event, c.edge, handle), c.fits)
            << c.event.getWidth() << "x" << c.event.getHeight() << " edge " << c.edge;
        EXPECT_EQ(handle, c.handle) << c.event.getWidth() << "x" << c.event.getHeight() << " edge " << c.edge;
    }

    // The base offers no other handle.
    const URect event(0, 0, 200, 100);
    URect out;
    EXPECT_FALSE(scheme.getSplitHandleRect(event, out));
    EXPECT_FALSE(scheme.getRepeatHandleRect(event, out));
    EXPECT_FALSE(scheme.getMuteButtonRect(event, out));
    EXPECT_FALSE(scheme.getTakeHandleRect(event, out));
    EXPECT_FALSE(scheme.getNameRect(event, event, out));
    EXPECT_TRUE(scheme.wantsOverlapMarking());
    // Starts as red, so that the gray read afterwards must have been written by the call.
    UColor back(UColor::kRed);
    EXPECT_TRUE(scheme.getEventBackColor(back));
    EXPECT_EQ(back.getRGB(), UColor::getStandardRGB(UColor::kGray50));
}

TEST(EventImageScheme, ContainersAloneGetTheBoxedLabel)
{
    MEventImageScheme scheme;
    SchemeEvent plain(0.0, 1.0, u"Note");
    SchemeEvent part(0.0, 1.0, u"Part");
    // The container flag decides about the label; the two events differ otherwise in their names
    // alone.
    part.container = true;
    EXPECT_TRUE(scheme.usesPlainLabel(&plain));
    EXPECT_FALSE(scheme.usesPlainLabel(&part));
}

TEST(EventImageScheme, OneProgramWideSchemeThatSetDefaultReplaces)
{
    CurrentSchemeScope scope;
    // Starts from no scheme, so that the next getDefault has to make one.
    MEventImageScheme::setDefault(nullptr);
    MEventImageScheme* base = MEventImageScheme::getDefault();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(MEventImageScheme::getDefault(), base) << "made once";

    int32 deletions = 0;
    // The scheme belongs to setDefault from the next line on and is deleted there, never by this
    // test.
    auto* own = new CountedScheme(deletions);
    MEventImageScheme::setDefault(own);
    EXPECT_EQ(MEventImageScheme::getDefault(), own);
    // Handing over the pointer that is already current must not delete it, or the current scheme
    // would be a dead object.
    MEventImageScheme::setDefault(own);
    EXPECT_EQ(deletions, 0) << "setting the current scheme again keeps it";
    // A counter of its own for the second scheme keeps its deletion apart from that of the first.
    int32 second = 0;
    MEventImageScheme::setDefault(new CountedScheme(second));
    EXPECT_EQ(deletions, 1) << "the replaced scheme is deleted";
    MEventImageScheme::setDefault(nullptr);
    EXPECT_EQ(second, 1);
    // The first base scheme is gone by now and its address may be used again, so the check is for
    // a scheme at all and not for a different pointer.
    EXPECT_NE(MEventImageScheme::getDefault(), nullptr) << "a base scheme again on the next use";
}

// Adds nothing to the drawing fixture; it gives the mark tests a suite name of their own.
class EventImageSchemeMarksTest : public SchemeDrawingTest
{
};

TEST_F(EventImageSchemeMarksTest, MarksComeInTheOrderLockSharedGroupedTransposeLock)
{
    UBitmap* lock = MEventImageScheme::getMarkBitmap(MEventImageScheme::kLockMark);
    UBitmap* shared = MEventImageScheme::getMarkBitmap(MEventImageScheme::kSharedMark);
    UBitmap* grouped = MEventImageScheme::getMarkBitmap(MEventImageScheme::kGroupedMark);
    UBitmap* transposeLock = MEventImageScheme::getMarkBitmap(MEventImageScheme::kTransposeLockMark);
    // The lists below are compared by pointer, so a missing bitmap has to stop the test here.
    ASSERT_TRUE(lock && shared && grouped && transposeLock);

    SchemeEvent* plain = addEvent(content, 1.0, 1.0, u"plain");
    EXPECT_EQ(schemeMarksOf(plain, context.get()), std::vector<UBitmap*>{});
    CmLinkedList untouched;
    // The return value tells whether a mark was added, so a plain event gives false.
    EXPECT_FALSE(MEventImageScheme::getDefault()->collectMarks(plain, context.get(), untouched));

    SchemeEvent* both = addEvent(content, 2.0, 1.0, u"both");
    // A lock on the position alone is enough for the lock mark. Further down a size lock and a
    // full lock bring the same mark.
    both->setLockFlag(MEvent::kPositionLocked, true);
    both->setInGroup(true);
    EXPECT_EQ(schemeMarksOf(both, context.get()), (std::vector<UBitmap*>{lock, grouped}));

    // The content node shows in two parts: its events are shared.
    auto* copy = new SchemePart(content);
    // From here on the events of the content node, "plain" among them, carry the shared mark. The
    // checks that expect no such mark therefore come before this line.
    insertSchemeEvent(top, copy);
    SchemeEvent* all = addEvent(content, 3.0, 1.0, u"all");
    all->setLockFlag(MEvent::kSizeLocked, true);
    all->setInGroup(true);
    all->transposeLocked = true;
    EXPECT_EQ(schemeMarksOf(all, context.get()), (std::vector<UBitmap*>{lock, shared, grouped}))
        << "held out of transposition, but nothing transposes";
    {
        // Transposition is on for this block alone, so the same event can be checked without it
        // and with it.
        TransposingScope transposing(root);
        EXPECT_EQ(schemeMarksOf(all, context.get()),
                  (std::vector<UBitmap*>{lock, shared, grouped, transposeLock}));
        // The plain event is not held out of transposition, so it gains no transpose mark. Its
        // shared mark comes from the second part on the same node.
        EXPECT_EQ(schemeMarksOf(plain, context.get()), std::vector<UBitmap*>{shared});
    }

    // A locked track locks what it holds.
    auto* trackNode = new MListNode(u"Track");
    auto* track = new MTrackEvent(trackNode, nullptr);
    // The track event was built on this node, so the test's own reference can go.
    trackNode->releaseRef();
    insertSchemeEvent(top, track);
    SchemeEvent* onTrack = addEvent(trackNode, 1.0, 1.0, u"on track");
    // A context below the root one that stands for the track. The lock of the track reaches the
    // marks through it.
    MContext trackContext(*rootContext, track);
    EXPECT_EQ(schemeMarksOf(onTrack, &trackContext), std::vector<UBitmap*>{});
    // The flag is set on the track, while the event on it stays unlocked itself.
    track->setLockFlag(MEvent::kLocked, true);
    EXPECT_EQ(schemeMarksOf(onTrack, &trackContext), std::vector<UBitmap*>{lock});
    EXPECT_EQ(schemeMarksOf(onTrack, nullptr), std::vector<UBitmap*>{}) << "no context, no track";
}

TEST_F(EventImageSchemeMarksTest, TheTestMarksUseTheSkinsOwnNodesAndPutTheirBitmapsBack)
{
    // The fixture gave the marks already: the skin has a node of each, as
    // the program's skin has. Marks given again add no node of the same
    // name beside it (a lookup could then find either), and their end puts
    // back the bitmap each node had.
    UIDescription* description = UIWizard::instance()->peekDescription();
    // The tests below work on nodes of this description, so without one there is nothing to
    // compare.
    ASSERT_NE(description, nullptr);
    const char* const names[] = {"bmEventLock", "bmEventShared", "bmEventGrouped", "bmEventTransposeLock"};
    // Counts the children of the node's parent that have its name, the node itself included. So 1
    // means the name is unique there, and a node without a parent gives 0.
    auto sameNamed = [](const FBitmapNode* node)
    {
        int32 count = 0;
        const FTagNode* section = node->getParent();
        for (int32 i = 0; section && i < section->countChildren(); ++i)
            count += section->getChild(i)->getName() == node->getName();
        return count;
    };
    std::vector<FBitmapNode*> nodes;
    // Holds the bitmap of each node before the second set of marks, at the same index as its name,
    // for the comparison after that set has ended.
    std::vector<UBitmap*> before;
    for (const char* name : names)
    {
        FBitmapNode* node = description->findBitmapNode(name);
        ASSERT_NE(node, nullptr) << name;
        EXPECT_EQ(sameNamed(node), 1) << name;
        nodes.push_back(node);
        before.push_back(node->getBitmap());
    }
    {
        // The marks live until the closing brace of this block; their destructor puts the earlier
        // bitmaps back.
        const SchemeMarks again;
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            // The lookup must still find the very same node, while the bitmap in it has changed.
            EXPECT_EQ(description->findBitmapNode(names[i]), nodes[i]) << names[i];
            EXPECT_EQ(sameNamed(nodes[i]), 1) << names[i] << ": no second node";
            EXPECT_NE(nodes[i]->getBitmap(), before[i]) << names[i] << ": a picture of its own";
        }
    }
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        EXPECT_EQ(description->findBitmapNode(names[i]), nodes[i]) << names[i];
        EXPECT_EQ(nodes[i]->getBitmap(), before[i]) << names[i] << ": its bitmap back";
    }
    auto* grouped =
        static_cast<USkinBitmap*>(MEventImageScheme::getMarkBitmap(MEventImageScheme::kGroupedMark));
    // Index 2 is "bmEventGrouped". The scheme's bitmap stands for the skin's node, so what it has
    // loaded must be the restored picture and not the one that has just gone.
    EXPECT_EQ(grouped->getLoaded(), before[2]) << "the scheme's mark follows the skin back";
}

// The drawing tests take window, back buffer and helpers from the base fixture as they are.
class EventImageSchemeDrawingTest : public SchemeDrawingTest
{
};

TEST_F(EventImageSchemeDrawingTest, FrameAndFillFollowSelectionAndMute)
{
    const uint32 fill = 0x3080C0;
    // Muting alone decides the inside, gray 40 instead of the event's colour. The outline depends
    // on both flags, so all four combinations are listed.
    const struct
    {
        bool selected;
        bool muted;
        uint32 outline;
        uint32 inside;
    } cases[] = {
        {false, false, 0x000000, fill},
        {false, true, UColor::getStandardRGB(UColor::kGray50), UColor::getStandardRGB(UColor::kGray40)},
        {true, false, UColor::getStandardRGB(UColor::kRed), fill},
        {true, true, UColor::getStandardRGB(UColor::kRed + 1), UColor::getStandardRGB(UColor::kGray40)},
    };
    for (const auto& c : cases)
    {
        // Right and bottom are exclusive: the event covers columns 10..39 and rows 10..29. Column
        // 40 and row 30 must therefore keep the background.
        MEventImageDrawRecord record = recordFor(URect(10, 10, 40, 30), UColor::fromRgb(fill));
        record.selected = c.selected;
        record.muted = c.muted;
        bool filled = false;
        paint([&](UDrawPort& port)
              { filled = MEventImageScheme::getDefault()->drawBackground(port, record); });
        EXPECT_TRUE(filled);
        const std::string what = std::string(c.selected ? "selected" : "plain") + (c.muted ? " muted" : "");
        // Two opposite corners, a point on the left side and one on the bottom row.
        for (const auto& [x, y] :
             {std::pair{10, 10}, std::pair{39, 29}, std::pair{10, 20}, std::pair{25, 29}})
            EXPECT_EQ(rgbAt(x, y), c.outline) << what << " outline at " << x << "," << y;
        // The first and the last pixel inside the outline already have the fill colour, so the
        // frame is exactly one pixel thick.
        EXPECT_EQ(rgbAt(11, 11), c.inside) << what;
        EXPECT_EQ(rgbAt(38, 28), c.inside) << what;
        EXPECT_EQ(rgbAt(40, 20), kSchemeBackground) << what << ": nothing right of the event";
        EXPECT_EQ(rgbAt(25, 30), kSchemeBackground) << what << ": nothing below the event";
    }
}

TEST_F(EventImageSchemeDrawingTest, AnEventNarrowerThanThreePixelsIsItsFrameOnly)
{
    // At width 1 the column 20 is both sides of the frame, and at width 2 the columns 20 and 21
    // are the sides. Width 3 is the first to leave a column, 21, for the fill.
    const struct
    {
        int32 width;
        bool filled;
    } cases[] = {{1, false}, {2, false}, {3, true}};
    for (const auto& c : cases)
    {
        MEventImageDrawRecord record = recordFor(URect(20, 10, 20 + c.width, 30), UColor::fromRgb(0x30C060));
        // Starts as true, so for the widths 1 and 2 the false must come from drawBackground.
        // Callers use that result to leave out the shade and the labels.
        bool filled = true;
        paint([&](UDrawPort& port)
              { filled = MEventImageScheme::getDefault()->drawBackground(port, record); });
        EXPECT_EQ(filled, c.filled) << c.width;
        EXPECT_EQ(rgbAt(20, 15), 0x000000u) << c.width;
        // The last column of the event; at width 1 it is the same pixel as the one checked before.
        EXPECT_EQ(rgbAt(20 + c.width - 1, 15), 0x000000u) << c.width;
        if (c.filled)
        {
            EXPECT_EQ(rgbAt(21, 15), 0x30C060u) << c.width;
        }
        EXPECT_EQ(rgbAt(20 + c.width, 15), kSchemeBackground) << c.width;
    }
}

TEST_F(EventImageSchemeDrawingTest, SizeHandlesFillWithTheSelectionColours)
{
    // The handle uses the same two colours as the outline of a selected event: red, or the
    // standard colour after it when muted.
    for (bool muted : {false, true})
    {
        paint([&](UDrawPort& port)
              { MEventImageScheme::getDefault()->drawSizeHandle(port, URect(30, 20, 38, 28), 2, muted); });
        const uint32 expected = UColor::getStandardRGB(muted ? UColor::kRed + 1 : UColor::kRed);
        EXPECT_EQ(rgbAt(30, 20), expected) << muted;
        // The rectangle 30..38 x 20..28 has its last pixel at 37,27. Column 38 and column 29 lie
        // just outside.
        EXPECT_EQ(rgbAt(37, 27), expected) << muted;
        EXPECT_EQ(rgbAt(38, 27), kSchemeBackground) << muted;
        EXPECT_EQ(rgbAt(29, 20), kSchemeBackground) << muted;
    }
}

TEST_F(EventImageSchemeDrawingTest, OverlapsShadeOnlyTheSharedPartOfTheInnerRectangle)
{
    // The event spans 40..100 x 10..40; its inner rectangle is 40..100 x
    // 12..38, shaded from 42 to 99.
    MEventImageDrawRecord record = recordFor(URect(40, 10, 100, 40), UColor::fromRgb(0x3080C0));
    // The shade is limited by the inner rectangle, so it has to be worked out before the record is
    // used.
    MEventImageScheme::getDefault()->getInnerRect(record.eventRect, record.innerRect);
    CmLinkedList drawn;
    // The list owns its rectangles, which is why they can be added straight from new.
    drawn.ownership = 1;
    drawn.add(new URect(0, 0, 60, 60));    // covers the left part
    drawn.add(new URect(90, 20, 120, 30)); // reaches past the right
    drawn.add(new URect(0, 50, 200, 60));  // below: no overlap
    // Clipped to 42..99 x 12..38, the first rectangle shades 42..60 x 12..38 and the second 90..99
    // x 20..30. The third starts at row 50, below the bottom at 38, and shades nothing.
    paint([&](UDrawPort& port) { CountedSchemeAccess::shade(port, record, drawn); });
    const uint32 gray70 = UColor::getStandardRGB(UColor::kGray70);
    EXPECT_EQ(rgbAt(41, 20), kSchemeBackground) << "2 pixels left unshaded";
    EXPECT_EQ(rgbAt(42, 20), gray70);
    EXPECT_EQ(rgbAt(59, 37), gray70);
    EXPECT_EQ(rgbAt(59, 38), kSchemeBackground) << "the inner rectangle's bottom";
    EXPECT_EQ(rgbAt(42, 11), kSchemeBackground) << "the inner rectangle's top";
    EXPECT_EQ(rgbAt(60, 20), kSchemeBackground) << "between the overlaps";
    EXPECT_EQ(rgbAt(90, 20), gray70);
    EXPECT_EQ(rgbAt(98, 29), gray70);
    EXPECT_EQ(rgbAt(99, 25), kSchemeBackground) << "1 pixel right unshaded";
    // Row 30 is the exclusive bottom of the second rectangle, so the shade has ended there
    // although the inner rectangle goes on to 38.
    EXPECT_EQ(rgbAt(95, 30), kSchemeBackground);
}

namespace
{

// An event view of its own, for its overlap list.
class OverlapListView : public MTimeView
{
public:
    OverlapListView(const Veltraxon::Rect& frame, MContext* context) : MTimeView(frame, context) {}
};

} // namespace

TEST_F(EventImageSchemeDrawingTest, OverlapsAreShadedOnlyWhileTheViewKeepsItsList)
{
    // Made with new and counted by references; the test gives up its reference at the end.
    auto* eventView = new OverlapListView(URect(0, 0, kWidth, kHeight), context.get());
    MEventImageDrawRecord record = recordFor(URect(40, 10, 100, 40), UColor::fromRgb(0x3080C0));
    MEventImageScheme* scheme = MEventImageScheme::getDefault();
    scheme->getInnerRect(record.eventRect, record.innerRect);
    const uint32 gray70 = UColor::getStandardRGB(UColor::kGray70);

    // A new view keeps no overlap list until marking is enabled, which is the state the first
    // drawing needs.
    ASSERT_EQ(eventView->getOverlapRects(), nullptr);
    paint([&](UDrawPort& port) { scheme->drawOverlaps(port, record, eventView); });
    EXPECT_EQ(countColour(0, 0, kWidth, kHeight, gray70), 0) << "no list, no shade";
    // A null view is a valid argument and draws no shade.
    paint([&](UDrawPort& port) { scheme->drawOverlaps(port, record, nullptr); });
    EXPECT_EQ(countColour(0, 0, kWidth, kHeight, gray70), 0);

    eventView->enableOverlapMarking(false);
    ASSERT_NE(eventView->getOverlapRects(), nullptr) << "the base scheme wants overlap marking";
    // The rectangle is put into the list by hand, so the test does not depend on the view drawing
    // events.
    eventView->getOverlapRects()->add(new URect(0, 0, 60, 60));
    paint([&](UDrawPort& port) { scheme->drawOverlaps(port, record, eventView); });
    // The shade covers columns 42..59 and rows 12..37, that is 18 x 26 = 468 pixels. An exact
    // count also rules out stray shade elsewhere in the picture.
    EXPECT_EQ(countColour(0, 0, kWidth, kHeight, gray70), (60 - 42) * (38 - 12));
    eventView->releaseRef();
}

TEST_F(EventImageSchemeDrawingTest, TheLabelColourLightensDarkAndDarkensLightBackgrounds)
{
    // The marks sit on the label colour; the grouped mark is lower than the
    // lock mark, so the label colour shows below it.
    const struct
    {
        int32 lightness;
        int32 label;
    } cases[] = {{176, 126}, {175, 215}, {0, 40}, {255, 205}};
    for (const auto& c : cases)
    {
        // Multiplying by 0x010101 puts the same value into red, green and blue: 176 is 0xB0 and
        // gives 0xB0B0B0.
        const uint32 gray = uint32(c.lightness) * 0x010101;
        SchemeEvent* event = addEvent(content, 1.0, 1.0, u"");
        event->setLockFlag(MEvent::kLocked, true);
        event->setInGroup(true);
        // The rectangle in the record places the drawing; the event's time of 1.0 has no part in
        // it.
        MEventImageDrawRecord record = recordFor(URect(10, 10, 90, 40), UColor::fromRgb(gray));
        paint([&](UDrawPort& port)
              { MEventImageScheme::getDefault()->drawLabels(port, record, event, context.get()); });
        // nameRect 12..88 x 12..38: lock (6 x 6) at 82..88, grouped (5 x 3) at 77..82.
        EXPECT_EQ(rgbAt(85, 14), kSchemeLockColour) << c.lightness;
        EXPECT_EQ(rgbAt(79, 13), kSchemeGroupedColour) << c.lightness;
        // Row 16 lies below the grouped mark, which ends at 15, but still beside the lock mark,
        // which ends at 18. The label colour fills this gap because the box is as high as the
        // tallest mark.
        EXPECT_EQ(rgbAt(79, 16), uint32(c.label) * 0x010101) << c.lightness;
        // The marks begin at column 77, and there is no label text to draw, so the label colour
        // must not reach column 76.
        EXPECT_EQ(rgbAt(76, 13), kSchemeBackground) << c.lightness << ": nothing left of the marks";
        EXPECT_EQ(rgbAt(85, 18), kSchemeBackground) << c.lightness << ": nothing below the marks";
    }
}

TEST_F(EventImageSchemeDrawingTest, MarksRightToLeftAlsoWithoutNames)
{
    SchemeEvent* event = addEvent(content, 1.0, 1.0, u"Locked");
    event->setLockFlag(MEvent::kLocked, true);
    event->setInGroup(true);
    for (bool names : {true, false})
    {
        // The setting holds for one pass of the loop and goes back when the scope ends.
        ShowNamesScope scope(names);
        MEventImageDrawRecord record = recordFor(URect(10, 10, 90, 40), UColor::fromRgb(0x204080));
        paint([&](UDrawPort& port)
              { MEventImageScheme::getDefault()->drawLabels(port, record, event, context.get()); });
        // The lock takes the columns 82..87 and the grouped mark 77..81. Checking both ends of
        // each shows that they touch without a gap or an overlap.
        EXPECT_EQ(rgbAt(87, 12), kSchemeLockColour) << names << ": the lock at the right edge";
        EXPECT_EQ(rgbAt(82, 12), kSchemeLockColour) << names;
        EXPECT_EQ(rgbAt(81, 12), kSchemeGroupedColour) << names << ": grouped left of it";
        EXPECT_EQ(rgbAt(77, 12), kSchemeGroupedColour) << names;
        // The area stops at column 76, before the marks, so any light pixel in it belongs to the
        // name. With names off there must be none.
        EXPECT_EQ(countWhere(12, 12, 76, 38, isLight) > 0, names) << "the white name";
    }
}

TEST_F(EventImageSchemeDrawingTest, PlainAndContainerLabels)
{
    // A plain event: white text from 2 pixels inside the name rectangle. A
    // container: black text on the label colour from the name rectangle's
    // edge, behind two leading spaces.
    SchemeEvent* note = addEvent(content, 1.0, 1.0, u"WWWW");
    // The name rectangle is 12..148, so plain text may start at column 14.
    MEventImageDrawRecord record = recordFor(URect(10, 10, 150, 40), UColor::fromRgb(0x204080));
    paint([&](UDrawPort& port)
          { MEventImageScheme::getDefault()->drawLabels(port, record, note, context.get()); });
    // The shape of the letters depends on the font, so the test asks for a minimum of light pixels
    // and not for an exact count.
    EXPECT_GT(countWhere(14, 12, 150, 38, isLight), 10);
    EXPECT_EQ(countWhere(0, 0, 14, kHeight, isLight), 0) << "nothing left of the text start";
    EXPECT_EQ(countWhere(0, 0, kWidth, kHeight, isDark), 0) << "no black";

    SchemeEvent* part = addEvent(content, 1.0, 1.0, u"WWWW");
    // The second event has the same text and rectangle; the container flag alone changes the look
    // of its label.
    part->container = true;
    paint([&](UDrawPort& port)
          { MEventImageScheme::getDefault()->drawLabels(port, record, part, context.get()); });
    EXPECT_EQ(countWhere(0, 0, kWidth, kHeight, isLight), 0) << "no white";
    // Two spaces come first: the glyphs start well right of the edge.
    EXPECT_EQ(countWhere(0, 0, 16, kHeight, isDark), 0);
    // Together with the check before it, this shows that the text starts at column 16 or later,
    // moved right by the leading spaces.
    EXPECT_GT(countWhere(16, 12, 150, 38, isDark), 10);

    // The boxed label sits on the label colour: a grey of lightness 80 gives 120.
    MEventImageDrawRecord gray = recordFor(URect(10, 10, 150, 40), UColor::fromRgb(0x505050));
    paint([&](UDrawPort& port)
          { MEventImageScheme::getDefault()->drawLabels(port, gray, part, context.get()); });
    // The glyphs cover a part of the box, so a minimum is checked instead of the whole area.
    EXPECT_GT(countColour(12, 12, 60, 38, 0x787878), 40) << "the box behind the container's name";
    paint([&](UDrawPort& port)
          { MEventImageScheme::getDefault()->drawLabels(port, gray, note, context.get()); });
    EXPECT_EQ(countColour(0, 0, kWidth, kHeight, 0x787878), 0) << "a plain name has no box";

    // The text stays inside the name rectangle less a pixel on each side.
    SchemeEvent* wide = addEvent(content, 1.0, 1.0, u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    // The event 10..60 has the name rectangle 12..58, so the last column that text may use is 56.
    MEventImageDrawRecord narrow = recordFor(URect(10, 10, 60, 40), UColor::fromRgb(0x204080));
    paint([&](UDrawPort& port)
          { MEventImageScheme::getDefault()->drawLabels(port, narrow, wide, context.get()); });
    EXPECT_GT(countWhere(14, 12, 57, 38, isLight), 10);
    EXPECT_EQ(countWhere(57, 0, kWidth, kHeight, isLight), 0) << "clipped 1 pixel inside the name rectangle";
}

TEST_F(EventImageSchemeDrawingTest, ATestViewOfEveryLook)
{
    // Normal, selected, muted, locked, grouped, overlapping and narrow events
    // drawn as an event image draws them: background, overlaps, labels,
    // handles of the selected event.
    struct Look
    {
        // Describes one event of the picture. The flags are turned into setter calls while
        // drawing, and kLocked and kInGroup are the two that are looked at.
        URect rect;
        const char16* name;
        bool selected;
        bool muted;
        uint32 flags;
        uint32 colour;
    };
    // "Under" at 48..88 and "Overlap" at 70..120 share the columns 70..88. "Narrow" is 2 pixels
    // wide and so is its frame alone.
    const Look looks[] = {
        {URect(4, 8, 44, 32), u"Normal", false, false, 0, 0x3080C0},
        {URect(48, 8, 88, 32), u"Selected", true, false, 0, 0x3080C0},
        {URect(92, 8, 132, 32), u"Muted", false, true, 0, 0x3080C0},
        {URect(136, 8, 176, 32), u"Locked", false, false, MEvent::kLocked, 0xC08030},
        {URect(4, 36, 44, 56), u"Grouped", false, false, MEvent::kInGroup, 0x80C030},
        {URect(48, 36, 88, 56), u"Under", false, false, 0, 0x3080C0},
        {URect(70, 36, 120, 56), u"Overlap", false, false, 0, 0xC03080},
        {URect(124, 36, 126, 56), u"Narrow", false, false, 0, 0x3080C0},
    };
    // Collects the rectangles of the events drawn so far. The order of the table thus decides
    // which of two overlapping events gets the shade: the later one.
    CmLinkedList drawn;
    drawn.ownership = 1;
    paint(
        [&](UDrawPort& port)
        {
            MEventImageScheme* scheme = MEventImageScheme::getDefault();
            for (const Look& look : looks)
            {
                SchemeEvent* event = addEvent(content, 1.0, 1.0, look.name);
                if (look.flags & MEvent::kLocked) event->setLockFlag(MEvent::kLocked, true);
                if (look.flags & MEvent::kInGroup) event->setInGroup(true);
                MEventImageDrawRecord record = recordFor(look.rect, UColor::fromRgb(look.colour));
                record.selected = look.selected;
                record.muted = look.muted;
                scheme->getInnerRect(record.eventRect, record.innerRect);
                // For an event too narrow to be filled the result is false, and shade and labels
                // are left out with it.
                if (scheme->drawBackground(port, record))
                {
                    CountedSchemeAccess::shade(port, record, drawn);
                    scheme->drawLabels(port, record, event, context.get());
                }
                if (record.selected)
                    for (int32 edge : {1, 2})
                    {
                        URect handle;
                        // The selected event is 40 x 24, wide and high enough for both handles.
                        if (scheme->getSizeHandleRect(record.eventRect, edge, handle))
                            scheme->drawSizeHandle(port, handle, edge, record.muted);
                    }
                // Added after the event itself is drawn; added earlier, the event would count as
                // its own overlap and be shaded all over.
                drawn.add(new URect(record.eventRect));
            }
        });
    Platform::Image picture;
    ASSERT_TRUE(surface()->toImage(picture));
    // The comparison gives an empty text when the picture matches the reference, and otherwise a
    // text that shows up in the failure.
    EXPECT_EQ(
        QuivraTesting::compareWithReference(picture, QUIVRA_EDITORS_TEST_DATA, "eventimagescheme-looks"), "");
    // The selected event has both handles; the others have none.
    EXPECT_EQ(rgbAt(48 + 3, 31 - 3), UColor::getStandardRGB(UColor::kRed));
    EXPECT_EQ(rgbAt(87 - 3, 31 - 3), UColor::getStandardRGB(UColor::kRed));
    // The overlapping event is shaded where the one below lies.
    EXPECT_EQ(rgbAt(73, 50), UColor::getStandardRGB(UColor::kGray70));
    // The shade starts 2 pixels inside the later event, at 72, and ends where the one below ends,
    // at 88. So 73 and 87 are gray, while 71 and 88 keep the event's own colour.
    EXPECT_EQ(rgbAt(87, 50), UColor::getStandardRGB(UColor::kGray70));
    EXPECT_EQ(rgbAt(71, 50), 0xC03080u);
    EXPECT_EQ(rgbAt(88, 50), 0xC03080u);
    // The marks at the right of the name rectangle.
    EXPECT_EQ(rgbAt(173, 10), kSchemeLockColour);
    // The name rectangle of "Grouped" is 6..42 x 38..54, and its 5 x 3 mark sits at 37..42 x
    // 38..41. This is the mark's upper right pixel.
    EXPECT_EQ(rgbAt(41, 38), kSchemeGroupedColour);
}

namespace
{

// The desktop of the test, counting the redraws it is asked for.
class RedrawCountingDesktop : public UDesktop
{
public:
    // Answers true to all messages and counts those that ask for a redraw of the windows.
    bool notify(FMessage& message) override
    {
        if (message.isMessage("redrawWindow")) ++redraws;
        return true;
    }
    int32 redraws = 0;
};

} // namespace

TEST_F(EventImageSchemeDrawingTest, TheShowNamesPreferencePostsOneRedrawPerBurst)
{
    // There must be no other desktop, since a redraw sent to that one would escape the counter.
    ASSERT_EQ(UDesktop::getDesktop(), nullptr);
    // Kept so that the manager from before the test can be put back at the end.
    GPreferenceManager* previous = GPreferenceManager::instance();
    auto* manager = new GPreferenceManager;
    GPreferenceManager::setInstance(manager);
    // Start-up again with a preference manager.
    MEventImageScheme::terminate();
    // The preference is set up during initialize, so the scheme is taken down and started again
    // while the new manager is the current one.
    MEventImageScheme::initialize();
    GPrefBoolValue* preference = MEventImageScheme::getShowNamesPreference();
    ASSERT_NE(preference, nullptr);
    // The path to the preference, from its group to its name, ended by a null pointer.
    const char16* path[] = {u"Event Display", u"Show Event Names", nullptr};
    EXPECT_EQ(manager->findPreference(path), preference);
    UValue* value = preference->getValue();
    ASSERT_NE(value, nullptr);
    // Names are shown by default.
    EXPECT_EQ(value->getValue(), 1);
    EXPECT_NE(MEventImageScheme::getMarkBitmap(MEventImageScheme::kLockMark), nullptr);

    {
        // The desktop lives in this block, and the messages for it are cancelled before the block
        // ends.
        RedrawCountingDesktop desktop;
        FMessenger* messenger = FMessenger::instance();
        ASSERT_NE(messenger, nullptr);
        value->setValue(0);
        // A change of the value is passed on with a delay. Flushing it here makes the scheme take
        // the new state at once, so getShowNames can be checked in the next line.
        FDependencies::instance()->flushDeferred(value);
        EXPECT_FALSE(MEventImageScheme::getShowNames());
        // Back on before the redraw ran: one redraw still.
        value->setValue(1);
        FDependencies::instance()->flushDeferred(value);
        EXPECT_TRUE(MEventImageScheme::getShowNames());
        messenger->deliverMessages();
        // A second delivery would bring up a redraw that was posted twice or during the first one,
        // so the count of 1 is final.
        messenger->deliverMessages();
        EXPECT_EQ(desktop.redraws, 1);
        // The state it has already asks for nothing.
        MEventImageScheme::setShowNames(true);
        // Two deliveries again, so that an unwanted redraw would have its chance to arrive before
        // the count is read.
        messenger->deliverMessages();
        messenger->deliverMessages();
        EXPECT_EQ(desktop.redraws, 1);
        // A message still waiting would otherwise reach a desktop that is already destroyed.
        messenger->cancelMessages(static_cast<CmObject*>(&desktop), nullptr);
    }
    // The previous manager goes back first, so that the instance never points to the one released
    // in the next line.
    GPreferenceManager::setInstance(previous);
    manager->release();
}

namespace
{

class EventImageSchemeEditorsTest : public TimeEditTesting::EditorTest
{
protected:
    // Looks at the area the headless display still has to update for the window. No region and an
    // empty region both count as nothing to draw.
    bool needsRedraw(UWindow* shown) const
    {
        const Platform::UpdateRegion* region = display.getUpdateRegion(shown->getPlatformWindow());
        return region && !region->isEmpty();
    }
    // Marks the area as drawn, so that a later needsRedraw sees only what was invalidated after
    // it.
    void settle(UWindow* shown) { shown->validRect(URect(0, 0, kWidth, kHeight)); }
};

} // namespace

TEST_F(EventImageSchemeEditorsTest, ShowingNamesOrNotRedrawsTheTimeEditorsOnly)
{
    open();
    // The editor's controller is what sets this window apart from the other one, which gets none.
    window->setController(static_cast<CmObject*>(controller));
    // One reference more for the desktop's list, so that the fixture still holds its own after the
    // window is removed.
    window->retain();
    UDesktop::addWindow(window, UDesktop::kDocumentPlane); // takes over that reference
    auto* other = new UWindow(URect(0, 0, 100, 50), u"other");
    other->show();
    // The same count as above: one reference goes to the desktop, and the one from new is given up
    // at the end of the test.
    other->retain();
    UDesktop::addWindow(other, UDesktop::kDocumentPlane);
    const bool before = MEventImageScheme::getShowNames();
    // The opposite state comes first, so both passes are real changes whatever the setting was,
    // and the second one leaves it as it was found.
    for (bool state : {!before, before})
    {
        // Both windows start each pass with nothing to draw, since opening them or the pass before
        // has left areas to update.
        settle(window);
        settle(other);
        MEventImageScheme::setShowNames(state);
        EXPECT_TRUE(needsRedraw(window)) << state;
        EXPECT_FALSE(needsRedraw(other)) << state << ": a window of no time editor";
    }
    settle(window);
    MEventImageScheme::setShowNames(before);
    EXPECT_FALSE(needsRedraw(window)) << "no change, no redraw";
    UDesktop::removeWindow(other);
    other->hide();
    other->releaseRef();
    // Takes back the controller set at the start, before the window leaves the desktop.
    window->setController(static_cast<CmObject*>(nullptr));
    UDesktop::removeWindow(window);
}
