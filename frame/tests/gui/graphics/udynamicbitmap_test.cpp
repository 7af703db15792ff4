/*
 * Checks how a bitmap is cut into source and target rectangles when it is tiled, fitted, framed or
 * stretched in nine parts. The device draws nothing but records its calls, and piecesOf() turns
 * them into a list to compare, so the order of the pieces counts wherever a whole list is
 * expected. Calls pile up in the device, which is why a test clears them between two drawings.
 * Bitmaps from the fixture are released by it, UDynamicBitmap objects by the test that makes them.
 */
#include "gui/graphics/udynamicbitmap.h"

#include "recordingdevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace TilingTesting
{

using BitmapTesting::DrawCall;
using BitmapTesting::RecordingBitmap;
using BitmapTesting::RecordingDevice;
using R = Veltraxon::Rect;

struct Piece
{
    R src;
    R dst;
};

std::vector<Piece> piecesOf(const RecordingDevice& device)
{
    std::vector<Piece> pieces;
    for (const DrawCall& call : device.calls)
        pieces.push_back({call.src, call.dst});
    return pieces;
}

// gtest and std::find look this operator up in the namespace of Piece, so it has to stay beside
// the type.
bool operator==(const Piece& a, const Piece& b)
{
    return a.src == b.src && a.dst == b.dst;
}

// Found by gtest in the same way; without it a failed comparison would print the bytes of the
// rectangles.
void PrintTo(const Piece& p, std::ostream* os)
{
    *os << "{" << p.src.left << "," << p.src.top << "," << p.src.right << "," << p.src.bottom << " -> "
        << p.dst.left << "," << p.dst.top << "," << p.dst.right << "," << p.dst.bottom << "}";
}

class TilingTest : public testing::Test
{
protected:
    // The fixture holds a reference to each bitmap it made until the test is over, so a
    // UDynamicBitmap drawn from one can be released earlier without taking the source away.
    ~TilingTest() override
    {
        for (UBitmap* bitmap : bitmaps)
            bitmap->release();
    }
    RecordingBitmap* bitmap(int32 w, int32 h)
    {
        auto* made = new RecordingBitmap(w, h);
        bitmaps.push_back(made);
        return made;
    }
    RecordingDevice device;
    std::vector<UBitmap*> bitmaps;
};

TEST_F(TilingTest, TilesRepeatFromTheEdgeAndSkipWhatLiesOutsideTheClip)
{
    UBitmap* tile = bitmap(10, 4);
    // The first rectangle is the target, the second the clip. Copies of 10 start at 0, 10 and 20;
    // the last has 5 columns left, and its source is cut to 5 too, so nothing is squeezed.
    UBitmap::tileHorizontally(device, tile, URect(0, 0, 25, 4), URect(0, 0, 100, 100));
    EXPECT_EQ(piecesOf(device), (std::vector<Piece>{{R(0, 0, 10, 4), R(0, 0, 10, 4)},
                                                    {R(0, 0, 10, 4), R(10, 0, 20, 4)},
                                                    {R(0, 0, 5, 4), R(20, 0, 25, 4)}}));
    for (const DrawCall& call : device.calls)
        EXPECT_EQ(call.mode, 4);

    device.calls.clear();
    // The copies at 10 and 20 start past the clip's edge at 8 and are dropped; the first is sent
    // with its full 10 columns, not trimmed to 8.
    UBitmap::tileHorizontally(device, tile, URect(0, 0, 25, 4), URect(0, 0, 8, 4));
    EXPECT_EQ(piecesOf(device), (std::vector<Piece>{{R(0, 0, 10, 4), R(0, 0, 10, 4)}}));

    device.calls.clear();
    // Copies count from the target's own top and not from 0: they start at 5, 15 and 25, where 5
    // rows remain.
    UBitmap::tileVertically(device, bitmap(3, 10), URect(5, 5, 8, 30), URect(0, 0, 100, 100));
    EXPECT_EQ(piecesOf(device), (std::vector<Piece>{{R(0, 0, 3, 10), R(5, 5, 8, 15)},
                                                    {R(0, 0, 3, 10), R(5, 15, 8, 25)},
                                                    {R(0, 0, 3, 5), R(5, 25, 8, 30)}}));

    device.calls.clear();
    UBitmap::tileBoth(device, bitmap(10, 10), URect(0, 0, 15, 15), URect(0, 0, 100, 100));
    EXPECT_EQ(piecesOf(device), (std::vector<Piece>{{R(0, 0, 10, 10), R(0, 0, 10, 10)},
                                                    {R(0, 0, 5, 10), R(10, 0, 15, 10)},
                                                    {R(0, 0, 10, 5), R(0, 10, 10, 15)},
                                                    {R(0, 0, 5, 5), R(10, 10, 15, 15)}}));

    device.calls.clear();
    UBitmap::tileHorizontally(device, nullptr, URect(0, 0, 25, 4), URect(0, 0, 100, 100));
    // A width or height of 0 would give a step of 0, so these must be turned away before any
    // stepping starts.
    UBitmap::tileHorizontally(device, bitmap(0, 4), URect(0, 0, 25, 4), URect(0, 0, 100, 100));
    UBitmap::tileBoth(device, bitmap(4, 0), URect(0, 0, 25, 4), URect(0, 0, 100, 100));
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(TilingTest, FittedPicturesKeepTheirAspect)
{
    struct Case
    {
        int32 w, h;
        bool alwaysScale;
        R dst;
        int32 mode;
    };
    // A 100 x 50 picture becomes 50 x 25 in the 50 x 50 target. (50 - 25) / 2 is 12 in whole
    // numbers, so it covers rows 12 to 37 and the odd row is left below.
    const Case cases[] = {
        {100, 50, false, R(0, 12, 50, 37), 4}, // shrunk to the width, centred vertically
        {50, 100, false, R(12, 0, 37, 50), 4}, // shrunk to the height, centred horizontally
        {20, 10, false, R(15, 20, 35, 30), 3}, // fits: unscaled, centred
        {20, 10, true, R(0, 12, 50, 37), 4},   // enlarged when asked to
    };
    for (const Case& c : cases)
    {
        device.calls.clear();
        UBitmap::drawFitted(device, bitmap(c.w, c.h), URect(0, 0, 50, 50), c.alwaysScale);
        ASSERT_EQ(device.calls.size(), 1u) << c.w << "x" << c.h;
        EXPECT_EQ(device.calls[0].src, R(0, 0, c.w, c.h));
        EXPECT_EQ(device.calls[0].dst, c.dst) << c.w << "x" << c.h;
        // Mode 3 goes with a picture drawn at its own size and 4 with a scaled one.
        EXPECT_EQ(device.calls[0].mode, c.mode);
    }
}

TEST_F(TilingTest, FramedDrawingOfABitmapAsHighAsItsMarginsHasNoMiddleRows)
{
    UBitmap* frame = bitmap(30, 20);
    // The middle of the bitmap is 10 columns wide and 20 - 10 - 10 = 0 rows high. In both bands
    // the run goes from 10 to 40 in three steps, giving 5 pieces with the corners, and target rows
    // 10 to 30 stay undrawn.
    UBitmap::drawTiledFrame(device, URect(0, 0, 50, 40), URect(0, 0, 50, 40), frame, URect(10, 10, 10, 10));
    EXPECT_EQ(piecesOf(device), (std::vector<Piece>{
                                    {R(0, 0, 10, 10), R(0, 0, 10, 10)},
                                    {R(10, 0, 20, 10), R(10, 0, 20, 10)},
                                    {R(10, 0, 20, 10), R(20, 0, 30, 10)},
                                    {R(10, 0, 20, 10), R(30, 0, 40, 10)},
                                    {R(20, 0, 30, 10), R(40, 0, 50, 10)},
                                    {R(0, 10, 10, 20), R(0, 30, 10, 40)},
                                    {R(10, 10, 20, 20), R(10, 30, 20, 40)},
                                    {R(10, 10, 20, 20), R(20, 30, 30, 40)},
                                    {R(10, 10, 20, 20), R(30, 30, 40, 40)},
                                    {R(20, 10, 30, 20), R(40, 30, 50, 40)},
                                }));
    for (const DrawCall& call : device.calls)
        EXPECT_EQ(call.mode, 3);
}

TEST_F(TilingTest, FramedDrawingCutsTheLastCopiesAndTestsEachBandAgainstTheClip)
{
    UBitmap* frame = bitmap(12, 12);
    const URect margins(4, 4, 4, 4); // middle 4 x 4
    UBitmap::drawTiledFrame(device, URect(0, 0, 14, 14), URect(0, 0, 14, 14), frame, margins);
    std::vector<Piece> pieces = piecesOf(device);
    // Middle rows at 4 and 8, the second cut to 2 rows; runs at 4 and 8, cut likewise.
    EXPECT_NE(std::find(pieces.begin(), pieces.end(), Piece{R(4, 4, 6, 6), R(8, 8, 10, 10)}), pieces.end());
    EXPECT_NE(std::find(pieces.begin(), pieces.end(), Piece{R(0, 4, 4, 6), R(0, 8, 4, 10)}), pieces.end());
    // Between the margins lie 14 - 4 - 4 = 6 pixels, filled by a step of 4 and one of 2. With the
    // two edges that is 4 pieces across and 4 down.
    EXPECT_EQ(pieces.size(), 16u);

    // The border draws the same without the centre.
    device.calls.clear();
    UBitmap::drawTiledBorder(device, URect(0, 0, 14, 14), URect(0, 0, 14, 14), frame, margins);
    EXPECT_EQ(device.calls.size(), 12u);

    // A clip inside the top band skips the middle and bottom bands.
    device.calls.clear();
    // The corner is sent whole, 4 x 4, though the clip shows 2 x 2 of it; the top run starts at 4,
    // outside the clip.
    UBitmap::drawTiledFrame(device, URect(0, 0, 100, 100), URect(0, 0, 2, 2), frame, margins);
    EXPECT_EQ(piecesOf(device), (std::vector<Piece>{{R(0, 0, 4, 4), R(0, 0, 4, 4)}}));
}

TEST_F(TilingTest, ABitmapNoWiderThanItsMarginsDrawsNoRun)
{
    // Stepping a run by a middle width of 0 or less would never end.
    UBitmap* frame = bitmap(20, 40);
    // The middle is 20 - 10 - 10 = 0 columns wide but 20 rows high, so the 80 rows between the
    // margins take 4 copies of the edges.
    UBitmap::drawTiledFrame(device, URect(0, 0, 100, 100), URect(0, 0, 100, 100), frame,
                            URect(10, 10, 10, 10));
    for (const DrawCall& call : device.calls)
        EXPECT_TRUE(call.src.left == 0 || call.src.left == 10) << "only margin pieces";
    // 2 corners, 4 middle rows of 2 edges, 2 corners.
    EXPECT_EQ(device.calls.size(), 12u);

    device.calls.clear();
    // Margins of 10 and 10 in a width of 16 make a middle of -4; just the two ends are drawn.
    UBitmap::drawThreePartBar(device, URect(0, 0, 100, 8), URect(0, 0, 100, 8), bitmap(16, 8),
                              URect(10, 0, 10, 0));
    EXPECT_EQ(device.calls.size(), 2u);

    device.calls.clear();
    UBitmap::drawThreePartBar(device, URect(0, 0, 30, 8), URect(0, 0, 30, 8), bitmap(16, 8),
                              URect(4, 0, 4, 0));
    EXPECT_EQ(piecesOf(device), (std::vector<Piece>{{R(0, 0, 4, 8), R(0, 0, 4, 8)},
                                                    {R(4, 0, 12, 8), R(4, 0, 12, 8)},
                                                    {R(4, 0, 12, 8), R(12, 0, 20, 8)},
                                                    {R(4, 0, 10, 8), R(20, 0, 26, 8)},
                                                    {R(12, 0, 16, 8), R(26, 0, 30, 8)}}));
}

TEST_F(TilingTest, NinePartKeepsTheCornersAndStretchesTheRest)
{
    RecordingBitmap* source = bitmap(30, 30);
    auto* nine = new UDynamicBitmap(source, 0, URect(10, 10, 20, 20));
    // Columns 10 to 40 and rows 10 to 30 of the target belong to the centre. With flags 0 a single
    // piece is stretched over each part, the 10 x 10 centre becoming 30 x 20.
    nine->draw(device, URect(0, 0, 30, 30), URect(0, 0, 50, 40), 4);
    EXPECT_EQ(piecesOf(device), (std::vector<Piece>{
                                    {R(0, 0, 10, 10), R(0, 0, 10, 10)},
                                    {R(10, 0, 20, 10), R(10, 0, 40, 10)},
                                    {R(20, 0, 30, 10), R(40, 0, 50, 10)},
                                    {R(0, 10, 10, 20), R(0, 10, 10, 30)},
                                    {R(10, 10, 20, 20), R(10, 10, 40, 30)},
                                    {R(20, 10, 30, 20), R(40, 10, 50, 30)},
                                    {R(0, 20, 10, 30), R(0, 30, 10, 40)},
                                    {R(10, 20, 20, 30), R(10, 30, 40, 40)},
                                    {R(20, 20, 30, 30), R(40, 30, 50, 40)},
                                }));
    nine->release();
}

TEST_F(TilingTest, NinePartLowerThanItsFixedRowsCutsTheTopRow)
{
    RecordingBitmap* source = bitmap(30, 30);
    auto* nine = new UDynamicBitmap(source, 0, URect(10, 10, 20, 20));
    // m = 15 - (10 + 10) = -5: the top row is 5 high, no middle row.
    nine->draw(device, URect(0, 0, 30, 30), URect(0, 0, 50, 15), 4);
    // The top row loses its lower 5 rows in source and target alike, so it is cut rather than
    // squeezed, while the bottom row keeps its 10.
    EXPECT_EQ(piecesOf(device), (std::vector<Piece>{
                                    {R(0, 0, 10, 5), R(0, 0, 10, 5)},
                                    {R(10, 0, 20, 5), R(10, 0, 40, 5)},
                                    {R(20, 0, 30, 5), R(40, 0, 50, 5)},
                                    {R(0, 20, 10, 30), R(0, 5, 10, 15)},
                                    {R(10, 20, 20, 30), R(10, 5, 40, 15)},
                                    {R(20, 20, 30, 30), R(40, 5, 50, 15)},
                                }));
    nine->release();
}

TEST_F(TilingTest, NinePartWithACentrePastThePictureDrawsAsIfItEndedAtTheEdges)
{
    // "*" in a skin's centre, or a record's far corners: the pieces stay in
    // the picture, as a centre ending at its edges draws them.
    RecordingBitmap* source = bitmap(30, 30);
    struct Case
    {
        URect centre, sameAs;
    };
    // The edges have to be limited to the picture before a width is taken: in the second row right
    // minus left is 3951870402, more than an int32 holds. Its left and top become 0, its right and
    // bottom 30.
    const Case cases[] = {
        {URect(10, 10, INT32_MAX, INT32_MAX), URect(10, 10, 30, 30)},
        {URect(-1920123330, -5, 2031747072, 40), URect(0, 0, 30, 30)},
        {URect(INT32_MIN, 10, 20, INT32_MAX), URect(0, 10, 20, 30)},
    };
    for (int32 flags : {0, UDynamicBitmap::kRepeatHorizontally, UDynamicBitmap::kRepeatVertically,
                        UDynamicBitmap::kRepeatHorizontally | UDynamicBitmap::kRepeatVertically})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "flags " << flags << " centre left " << c.centre.left);
            std::vector<std::vector<Piece>> drawn;
            for (const URect& centre : {c.centre, c.sameAs})
            {
                device.calls.clear();
                auto* nine = new UDynamicBitmap(source, flags, centre);
                // The target is no multiple of the pieces, so repeated runs end in a cut copy: in
                // the first case 10 to 55 takes 20, 20 and 5.
                nine->draw(device, URect(0, 0, 30, 30), URect(0, 0, 55, 45), 4);
                nine->release();
                drawn.push_back(piecesOf(device));
            }
            // Two empty lists would be equal as well, so the comparison below needs this.
            EXPECT_FALSE(drawn[1].empty());
            EXPECT_EQ(drawn[0], drawn[1]);
        }
}

TEST_F(TilingTest, NinePartRepeatsEdgesAndCentreByItsFlags)
{
    RecordingBitmap* source = bitmap(30, 30);
    auto* nine = new UDynamicBitmap(source, UDynamicBitmap::kRepeatHorizontally, URect(10, 10, 20, 20));
    EXPECT_TRUE(nine->repeatsHorizontally());
    EXPECT_FALSE(nine->repeatsVertically());
    nine->draw(device, URect(0, 0, 30, 30), URect(0, 0, 45, 30), 4);
    std::vector<Piece> pieces = piecesOf(device);
    // Top edge: tiles at 10 and 20, the last cut to 5 at 30.
    const std::vector<Piece> top{{R(10, 0, 20, 10), R(10, 0, 20, 10)},
                                 {R(10, 0, 20, 10), R(20, 0, 30, 10)},
                                 {R(10, 0, 15, 10), R(30, 0, 35, 10)}};
    // Searched as a sequence, so the three tiles must follow one another in this order.
    EXPECT_TRUE(std::search(pieces.begin(), pieces.end(), top.begin(), top.end()) != pieces.end());
    // Centre: columns stretched to the full middle height.
    EXPECT_NE(std::find(pieces.begin(), pieces.end(), Piece{R(10, 10, 15, 20), R(30, 10, 35, 20)}),
              pieces.end());
    nine->release();

    device.calls.clear();
    nine = new UDynamicBitmap(source, UDynamicBitmap::kRepeatHorizontally | UDynamicBitmap::kRepeatVertically,
                              URect(10, 10, 20, 20));
    nine->draw(device, URect(0, 0, 30, 30), URect(0, 0, 40, 40), 4);
    pieces = piecesOf(device);
    // A grid of 2 x 2 centre tiles.
    for (int32 x : {10, 20})
        for (int32 y : {10, 20})
            EXPECT_NE(
                std::find(pieces.begin(), pieces.end(), Piece{R(10, 10, 20, 20), R(x, y, x + 10, y + 10)}),
                pieces.end());
    auto* copy = static_cast<UDynamicBitmap*>(nine->clone());
    // Compared by address: the clone shares the source bitmap instead of duplicating it.
    EXPECT_EQ(copy->getDelegate(), source);
    EXPECT_EQ(copy->getCentre(), R(10, 10, 20, 20));
    EXPECT_TRUE(copy->repeatsVertically());
    copy->release();
    nine->release();
}

} // namespace TilingTesting
