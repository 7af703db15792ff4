/*
 * Tests bitmap fonts with a sheet whose pixels encode their own cell and column, so that a pixel
 * read back tells which glyph landed there. Typically a test builds a Sheet, adjusts widths or a
 * fallback font, draws on a canvas and compares cells; where source rectangles or clipping matter,
 * a recording device captures the draw calls instead. Expected numbers follow from the 10 x 10
 * cells, except for line heights, which are asked of the plain font at run time.
 */
#include "gui/text/ubitmapfont.h"

#include "frame/tests/gui/graphics/bitmaptesting.h"
#include "frame/tests/gui/graphics/recordingdevice.h"
#include "frame/tests/gui/text/glyphsheet.h"
#include "gui/graphics/ufonttable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace bitmapfonttest
{

using BitmapTesting::Canvas;

// A font over a sheet of 16 columns of 10 x 10 cells.
struct Sheet
{
    Sheet(const char* set, int32 rows, int16 fixedWidth = 0)
        : bitmap(GlyphSheet::make(16, rows, 10, 10)),
          font(UBitmapFont::createFont(bitmap, set, 16, fixedWidth))
    {
    }
    // createFont can return null, so the font is checked. The bitmap reference released here is
    // the one that make returned, separate from the font's own.
    ~Sheet()
    {
        if (font) font->release();
        bitmap->release();
    }
    // Must stay declared before the font: members are initialised in this order, and the font is
    // created from the bitmap.
    UBitmap* bitmap;
    UBitmapFont* font;
};

// The cells a drawn row shows from x on, one entry per pixel column.
std::vector<int32> cellsAlong(Canvas& canvas, int32 y, int32 from, int32 to)
{
    std::vector<int32> cells;
    // The end is exclusive, and a column without a sheet glyph gives -1, so gaps show up in the
    // result as well.
    for (int32 x = from; x < to; ++x)
        cells.push_back(GlyphSheet::cellAt(canvas.at(x, y)));
    return cells;
}

TEST(UBitmapFontTest, CellsFollowTheSetTheColumnsAndTheBitmap)
{
    struct Case
    {
        const char* set;
        int16 columns;
        int32 width, height;
        int32 cellWidth, cellHeight;
    };
    // Cell width is bitmap width / columns; cell height is bitmap height / rows, with the rows
    // rounded up from the set's length. For 165 x 64 and 95 characters in 16 columns that is 165 /
    // 16 = 10 and 64 / 6 = 10, the remainders dropped.
    const Case cases[] = {
        {"standard", 16, 160, 60, 10, 10},                                     // 95 characters: 6 rows
        {"capitals", 5, 50, 60, 10, 10},                                       // 26: 6 rows
        {"extended", 16, 160, 140, 10, 10},                                    // 216: 14 rows
        {"0123456789", 10, 70, 9, 7, 9},    {"standard", 16, 165, 64, 10, 10}, // truncated
    };
    for (const Case& c : cases)
    {
        // One cell as large as the whole bitmap: only the dimensions matter here, not the pixels.
        UBitmap* bitmap = GlyphSheet::make(1, 1, c.width, c.height);
        UBitmapFont* font = UBitmapFont::createFont(bitmap, c.set, c.columns, 0);
        ASSERT_NE(font, nullptr) << c.set;
        EXPECT_EQ(font->getCellWidth(), c.cellWidth) << c.set;
        EXPECT_EQ(font->getCellHeight(), c.cellHeight) << c.set;
        EXPECT_EQ(font->getHeight(), c.cellHeight) << c.set;
        // A character without a glyph also counts a full cell, so this holds for the capitals too,
        // which have no digits.
        EXPECT_EQ(font->getStringWidth(u"12"), 2 * c.cellWidth) << c.set;
        font->release();
        bitmap->release();
    }
}

TEST(UBitmapFontTest, SkinDataThatLeavesNoCellsMakesNoFont)
{
    UBitmap* sheet = GlyphSheet::make(16, 6, 10, 10);
    UBitmap* narrow = GlyphSheet::make(1, 1, 10, 60);
    UBitmap* flat = GlyphSheet::make(1, 1, 160, 5); // 6 rows of less than a pixel
    struct Case
    {
        const char* what;
        UBitmap* bitmap;
        const char* set;
        int16 columns;
    };
    // The last two bitmaps fail by integer division: 10 pixels / 16 columns and 5 pixels / 6 rows
    // both give a cell size of 0.
    const Case cases[] = {
        {"no columns", sheet, "standard", 0},
        {"negative columns", sheet, "standard", -3},
        {"empty set", sheet, "", 16},
        {"no set", sheet, nullptr, 16},
        {"narrower than its columns", narrow, "standard", 16},
        {"rows below a pixel", flat, "standard", 16},
        {"no bitmap", nullptr, "standard", 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UBitmapFont::createFont(c.bitmap, c.set, c.columns, 0), nullptr) << c.what;
    flat->release();
    narrow->release();
    sheet->release();
}

TEST(UBitmapFontTest, CharactersAreFoundByTheirLowByteAndTheLastCellWins)
{
    // 14 rows of 16 give 224 cells, enough for the 216 characters of the set.
    Sheet extended("extended", 14);
    ASSERT_NE(extended.font, nullptr);
    struct Case
    {
        char16 character;
        int16 cell;
    };
    // The first 95 cells follow the character codes from the blank on, so 'A' is 65 - 32 = 33.
    // U+0141 has the low byte 0x41 and therefore finds the same cell.
    const Case cases[] = {
        {u' ', 0},     {u'A', 33},    {u'~', 94},   {u'?', 204},
        {u'"', 176},   {u'\'', 177},  {u'-', 175},  // listed again among the accented cells
        {0x2122, 176},                              // the trade mark's low byte is that of '"'
        {0x00C4, 163}, {0x00FB, 215}, {0x0141, 33}, // above 255: the low byte's glyph
        {0x0007, -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(extended.font->getCell(c.character), c.cell) << int(c.character);
        // Without a cell there is no glyph to look for on a canvas.
        if (c.cell < 0) continue;
        Canvas canvas(20, 10);
        const char16 text[] = {c.character, 0};
        extended.font->drawText(text, *canvas, Rect(0, 0, 20, 10), UBitmapFont::kLeft | UBitmapFont::kTop, 0,
                                4);
        EXPECT_EQ(GlyphSheet::cellAt(canvas.at(5, 5)), c.cell) << int(c.character);
    }
}

TEST(UBitmapFontTest, WidthsAreSetPerLowByteAndGlyphsComeFromTheirCellsLeftPart)
{
    Sheet standard("standard", 6);
    ASSERT_NE(standard.font, nullptr);
    standard.font->setCharWidth(u'i', 4);
    EXPECT_EQ(standard.font->getCharWidth(0x0169), 4); // shares the low byte of 'i'
    // 4 + 10 + 4: only the 'i' was narrowed.
    EXPECT_EQ(standard.font->getStringWidth(u"iAi"), 18);
    standard.font->setCharWidthFactor(u'm', 0.55f);
    EXPECT_EQ(standard.font->getCharWidth(u'm'), 5); // 5.5 truncated
    // 'W' is cell 55, the eighth in its row, so there is a cell to its right to reach into.
    standard.font->setCharWidth(u'W', 14);           // reaches into the next cell

    Canvas canvas(60, 10);
    standard.font->drawText(u"iW\x01m", *canvas, Rect(0, 0, 60, 10), UBitmapFont::kLeft | UBitmapFont::kTop,
                            0, 4);
    const int32 i = standard.font->getCell(u'i'), w = standard.font->getCell(u'W'),
                m = standard.font->getCell(u'm');
    // One entry per pixel column: 4 + 10 + 4 + 10 + 5 + 2 make the 35 columns read below. The last
    // two lie behind the text and must be empty.
    std::vector<int32> expected;
    expected.insert(expected.end(), 4, i);
    expected.insert(expected.end(), 10, w);
    expected.insert(expected.end(), 4, w + 1);
    expected.insert(expected.end(), 10, -1); // no glyph: a gap of a cell
    expected.insert(expected.end(), 5, m);
    expected.insert(expected.end(), 2, -1);
    EXPECT_EQ(cellsAlong(canvas, 5, 0, 35), expected);
    EXPECT_EQ(GlyphSheet::columnAt(canvas.at(4, 5)), 0); // each glyph from its cell's left edge
    // 'W' starts at x = 4, so x = 16 is 12 pixels into it: column 2 of the neighbouring cell.
    EXPECT_EQ(GlyphSheet::columnAt(canvas.at(16, 5)), 2);

    // A fixed width replaces the cell width for the characters measured here: 3 * 7 = 21.
    Sheet fixed("standard", 6, 7);
    EXPECT_EQ(fixed.font->getStringWidth(u"abc"), 21);
    EXPECT_EQ(fixed.font->getStringWidth(u""), 0);
    EXPECT_EQ(fixed.font->getStringWidth(nullptr), 0);
}

TEST(UBitmapFontTest, SourcesStayInsideTheBitmapWhateverTheWidths)
{
    Sheet standard("standard", 6);
    standard.font->setCharWidth(u'~', 30); // the last glyph of the sheet's last row, 10 wide
    // A canvas would show only the result; the recorded call also gives the source rectangle,
    // which is what must not leave the bitmap.
    BitmapTesting::RecordingDevice device;
    standard.font->drawText(u"~", device, Rect(0, 0, 100, 10), UBitmapFont::kLeft, 0, 4);
    ASSERT_EQ(device.calls.size(), 1u);
    // '~' is cell 94, in row 5 and column 14, so its source starts at (140, 50). A width of 30
    // would end at 170; the bitmap ends at 160, which leaves 20.
    EXPECT_EQ(device.calls[0].src, Rect(140, 50, 160, 60));
    EXPECT_EQ(device.calls[0].dst, Rect(0, 0, 20, 10)); // the clipped part keeps its place
}

TEST(UBitmapFontTest, AlignmentPlacesOneLineInTheRectangle)
{
    Sheet standard("standard", 6);
    struct Case
    {
        const char* what;
        int32 flags;
        int32 inset;
        int32 x, y; // where "AB" (20 x 10) starts in (0, 0, 100, 31)
    };
    // Worked out for a text of 20 x 10: right is 100 - 3 - 20 = 77, centred is (100 - 20) / 2 =
    // 40, bottom is 31 - 10 = 21, and the vertical centre is (31 - 10) / 2 = 10, truncated. Giving
    // both 0x10 and 0x20 centres vertically, as giving neither does.
    const Case cases[] = {
        {"left with inset", 0x01 | 0x10, 3, 3, 0},
        {"right with inset", 0x02 | 0x10, 3, 77, 0}, // ends 3 inside
        {"centred ignores the inset", 0x00, 3, 40, 10},
        {"bottom", 0x01 | 0x20, 0, 0, 21},
        {"centred vertically", 0x01, 0, 0, 10},
        {"unknown low bits centre", 0x07 | 0x30, 0, 40, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Canvas canvas(100, 31);
        standard.font->drawText(u"AB", *canvas, Rect(0, 0, 100, 31), c.flags, c.inset, 4);
        const int32 a = standard.font->getCell(u'A');
        // The first pixel of 'A' and the last one of 'B' fix the text's place and extent; the
        // reads after them check that the pixels just outside are empty.
        EXPECT_EQ(GlyphSheet::cellAt(canvas.at(c.x, c.y)), a);
        EXPECT_EQ(GlyphSheet::cellAt(canvas.at(c.x + 19, c.y + 9)), a + 1);
        if (c.x > 0)
        {
            EXPECT_EQ(GlyphSheet::cellAt(canvas.at(c.x - 1, c.y)), -1);
        }
        EXPECT_EQ(GlyphSheet::cellAt(canvas.at(c.x + 20, c.y)), -1);
        if (c.y > 0)
        {
            EXPECT_EQ(GlyphSheet::cellAt(canvas.at(c.x, c.y - 1)), -1);
        }
        // Text at the bottom ends at row 31, which is already off the canvas, so there is nothing
        // below it to read.
        if (c.y + 10 < 31)
        {
            EXPECT_EQ(GlyphSheet::cellAt(canvas.at(c.x, c.y + 10)), -1);
        }
    }

    // Empty and null texts must leave the canvas untouched, its pixels still 0.
    Canvas empty(20, 10);
    standard.font->drawText(u"", *empty, Rect(0, 0, 20, 10), 0, 0, 4);
    standard.font->drawText(nullptr, *empty, Rect(0, 0, 20, 10), 0, 0, 4);
    for (int32 x = 0; x < 20; ++x)
        EXPECT_EQ(empty.at(x, 5), 0u);
}

TEST(UBitmapFontTest, SeveralLinesStartAtTheTopOrEndAtTheBottom)
{
    Sheet standard("standard", 6);
    // Laid out with the plain font: a narrow rectangle breaks at the blank.
    const Rect box(0, 0, 25, 80);
    UFormatString plain(u"AB CD", box, UFont(0, 12));
    ASSERT_EQ(plain.countLines(), 2);
    const int32 lineHeight = plain.getLineHeight();
    Rect measured = box;
    // 0x40 asks for several lines. The height then comes from the plain font's line height, not
    // from the 10-pixel cells.
    standard.font->measureText(u"AB CD", measured, 0x40 | 0x01);
    EXPECT_EQ(measured.getHeight(), 2 * lineHeight);
    ASSERT_GT(lineHeight, 0);
    EXPECT_EQ(measured.right, 25); // the width stays
    Rect one(0, 0, 200, 10);
    // Without 0x40 the text stays on one line and the rectangle shrinks to it: five characters of
    // 10, the blank included.
    standard.font->measureText(u"AB CD", one, 0x01);
    EXPECT_EQ(one, Rect(0, 0, 50, 10));

    struct Case
    {
        int32 flags;
        int32 firstLineTop;
    };
    // Two lines at the bottom of the 80-pixel box start at 80 minus both line heights; with 0x10
    // or neither flag they start at the top.
    const Case cases[] = {
        {0x40 | 0x01, 0}, {0x40 | 0x01 | 0x10, 0}, {0x40 | 0x01 | 0x20, 80 - 2 * lineHeight}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        Canvas canvas(25, 80);
        standard.font->drawText(u"AB CD", *canvas, box, c.flags, 0, 4);
        // Each line is centred in its line's height, left at the line inset 1.
        const int32 glyphTop = c.firstLineTop + (lineHeight - 10) / 2;
        EXPECT_EQ(GlyphSheet::cellAt(canvas.at(1, glyphTop)), standard.font->getCell(u'A'));
        // Finding 'C' at the inset shows that the blank at the break does not indent the second
        // line.
        EXPECT_EQ(GlyphSheet::cellAt(canvas.at(1, glyphTop + lineHeight)), standard.font->getCell(u'C'));
        // With a line height of 10 or 11 the glyph would start at row 0, with no row above it to
        // read.
        if (glyphTop > 0)
        {
            EXPECT_EQ(GlyphSheet::cellAt(canvas.at(1, glyphTop - 1)), -1);
        }
    }
}

TEST(UBitmapFontTest, AFallbackFontTakesEveryTextWithACharacterAbove255)
{
    Sheet standard("standard", 6);
    UFont plain(0, 12);
    const char16* mixed = u"A\u4E00A";
    // The middle character has the low byte 0x00 and no glyph, yet takes a cell: 3 * 10 = 30.
    EXPECT_EQ(standard.font->getStringWidth(mixed), 30); // no fallback: low bytes
    {
        Canvas canvas(40, 10);
        standard.font->drawText(mixed, *canvas, Rect(0, 0, 40, 10), 0x11, 0, 4);
        EXPECT_EQ(GlyphSheet::cellAt(canvas.at(15, 5)), -1); // U+4E00's low byte has no glyph
        EXPECT_EQ(GlyphSheet::cellAt(canvas.at(25, 5)), standard.font->getCell(u'A'));
    }

    standard.font->setFallbackFont(plain);
    // One character above 255 moves the whole text to the fallback font, so the two 'A' are
    // measured by it as well.
    EXPECT_EQ(standard.font->getStringWidth(mixed), plain.getStringWidth(mixed));
    EXPECT_EQ(standard.font->getStringWidth(u"AA"), 20); // Latin text keeps the glyphs
    Canvas canvas(80, 20);
    standard.font->drawText(mixed, *canvas, Rect(0, 0, 80, 20), 0x11, 0, 4);
    bool anyDrawn = false;
    for (int32 y = 0; y < 20; ++y)
        for (int32 x = 0; x < 80; ++x)
        {
            uint32 pixel = canvas.at(x, y);
            // Not even the 'A' glyphs may come from the sheet. Untouched pixels also give -1, so
            // this check alone would pass on an empty canvas; anyDrawn rules that out.
            EXPECT_EQ(GlyphSheet::cellAt(pixel), -1) << x << "," << y;
            anyDrawn = anyDrawn || pixel != 0;
        }
    EXPECT_TRUE(anyDrawn) << "the fallback font drew the text";
}

TEST(UBitmapFontTest, ACopyMeasuresAndDrawsAsTheOriginalAndHoldsTheBitmap)
{
    Sheet standard("standard", 6);
    standard.font->setCharWidth(u'l', 3);
    standard.font->setFallbackFont(UFont(0, 12));
    // retain returns the new count, so a retain and release pair reads the count without changing
    // it. Each reading includes the temporary reference, which cancels out in the comparisons.
    const int32 before = standard.bitmap->retain();
    standard.bitmap->release();
    auto* copy = static_cast<UBitmapFont*>(standard.font->clone());
    const int32 with = standard.bitmap->retain();
    standard.bitmap->release();
    EXPECT_EQ(with, before + 1);
    EXPECT_TRUE(copy->isA("UBitmapFont"));

    // The first text depends on the narrowed 'l', the second on the fallback font, so both
    // settings must have reached the copy.
    for (const char16* text : {u"level 1", u"l\u00E9\u4E00"})
    {
        EXPECT_EQ(copy->getStringWidth(text), standard.font->getStringWidth(text));
        Canvas a(90, 20), b(90, 20);
        standard.font->drawText(text, *a, Rect(0, 0, 90, 20), 0x02, 3, 4);
        copy->drawText(text, *b, Rect(0, 0, 90, 20), 0x02, 3, 4);
        a.finish();
        b.finish();
        // ASSERT stops the test at the first difference instead of reporting up to 1800 pixels.
        for (int32 y = 0; y < 20; ++y)
            for (int32 x = 0; x < 90; ++x)
                ASSERT_EQ(a.at(x, y), b.at(x, y)) << x << "," << y;
    }
    copy->release();
    // The count is back where it was, so the copy gave up its own reference.
    const int32 after = standard.bitmap->retain();
    standard.bitmap->release();
    EXPECT_EQ(after, before);

    // Declared after the Sheet and so destroyed before it, while the bitmap still has the Sheet's
    // reference.
    UBitmapStandardFont fixed(standard.bitmap, 16);
    EXPECT_STREQ(fixed.className(), "UBitmapFont");
    EXPECT_EQ(fixed.getCell(u'A'), 33);
}

TEST(UBitmapFontTest, GlyphsOutsideTheClipAreNotDrawn)
{
    Sheet standard("standard", 6);
    BitmapTesting::RecordingDevice device;
    device.setClipRect(Rect(15, 0, 30, 10));
    // The glyphs cover x 0 to 50 in steps of 10, against a clip from 15 to 30.
    standard.font->drawGlyphs(u"ABCDE", device, Point(0, 0), 5);
    // A and E lie outside; D only touches the clip's edge, which counts.
    std::vector<Rect> drawn;
    for (const BitmapTesting::DrawCall& call : device.calls)
    {
        drawn.push_back(call.dst);
        EXPECT_EQ(call.mode, 5);
    }
    // 'B' begins left of the clip but is passed on whole, from x = 10: glyphs are skipped here,
    // not cut.
    EXPECT_EQ(drawn, (std::vector<Rect>{Rect(10, 0, 20, 10), Rect(20, 0, 30, 10), Rect(30, 0, 40, 10)}));
}

} // namespace bitmapfonttest
