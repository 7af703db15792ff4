/*
 * Checks the nodes that describe resources: bitmaps and their special forms, cursors, animations,
 * bitmap fonts and areas. A node takes its state from attributes or from a binary record, and the
 * tests compare what comes out again through getters, written attributes and a newly saved record.
 * Loaded bitmaps and cursors are reference counted and shared between test and node, so the tests
 * give up their own reference separately. Some steps depend on their order, such as setting the
 * alpha before the key colour or rewinding a stream before loading from it.
 */
#include "gui/description/fresourcenodes.h"
#include "gui/description/uicompiledfile.h"

#include "descriptiontesting.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/ufont.h"
#include "gui/text/ubitmapfont.h"
#include "platform/imageio/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace DescriptionTesting;

namespace
{

// Works on a copy because toMultiByte converts the string in place; 65001 is the UTF-8 code page.
// The returned std::string owns its bytes, so the copy may go away.
std::string narrow(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte(65001);
    return copy.text8();
}

// A record cut short by `missing` bytes.
Stream truncated(const FTagNode& node, int64 missing)
{
    Stream whole = saved(node);
    // The caller keeps `missing` within the record's size, since the read and the write below use
    // this value as it is.
    const int64 size = whole->getSize() - missing;
    // The extra byte gives the buffer an element even when nothing of the record is left.
    std::vector<uint8> bytes(size_t(size > 0 ? size : 0) + 1);
    whole->readRaw(bytes.data(), size);
    Stream cut(new FMemoryStream);
    cut->writeRaw(bytes.data(), size);
    // Writing leaves the position at the end, where a load would find no data and fail for the
    // wrong reason.
    cut->rewind();
    return cut;
}

} // namespace

TEST(BitmapNodes, PathsKeepSlashesAndAreWrittenWithBackslashes)
{
    auto bitmap = parsed<FBitmapNode>("bitmap", {{"name", "knob"}, {"path", "images\\knobs\\big.png"}});
    EXPECT_EQ(narrow(bitmap->getPath()), "images/knobs/big.png");
    EXPECT_EQ(written(*bitmap, "path"), "images\\knobs\\big.png");
    EXPECT_TRUE(bitmap->isValid());
    // A name alone is not enough; a bitmap needs its path to be valid.
    EXPECT_FALSE(parsed("bitmap", {{"name", "knob"}})->isValid());
    EXPECT_EQ(narrow(roundTrip(*bitmap)->getPath()), "images/knobs/big.png");
}

TEST(BitmapNodes, AlphaAndMaskAreReadAndWrittenBackInTheirForms)
{
    struct Case
    {
        const char* alpha;
        int16 expected;
        const char* writtenAlpha;
    };
    // -1 stands for no alpha, which text that is not a number also gives. Decimal input comes back
    // as two hexadecimal digits: 200 is 12 * 16 + 8, so #C8, and #7 is padded to #07.
    for (const Case& c : {Case{"#80", 128, "#80"}, Case{nullptr, -1, ""}, Case{"200", 200, "#C8"},
                          Case{"none", -1, ""}, Case{"#7", 7, "#07"}})
    {
        auto bitmap = c.alpha ? parsed<FBitmapNode>("bitmap", {{"path", "a.png"}, {"alpha", c.alpha}})
                              : parsed<FBitmapNode>("bitmap", {{"path", "a.png"}});
        EXPECT_EQ(bitmap->getAlpha(), c.expected) << (c.alpha ? c.alpha : "-");
        EXPECT_EQ(written(*bitmap, "alpha"), c.writtenAlpha);
        EXPECT_EQ(written(*bitmap, "mask"), "");
    }
    // The three channels differ, so a swapped pair would show.
    auto masked = parsed<FBitmapNode>("bitmap", {{"path", "a.png"}, {"mask", "#FE01FD"}});
    ASSERT_NE(masked->getMaskColor(), nullptr);
    EXPECT_EQ(written(*masked, "mask"), "#FE01FD");
    auto copy = roundTrip(*masked);
    ASSERT_NE(copy->getMaskColor(), nullptr);
    EXPECT_EQ(copy->getMaskColor()->getRGB(), 0xFE01FDu);
}

TEST(BitmapNodes, SpecialFormsReadTheirOwnAttributes)
{
    auto strip = parsed<FFilmStripNode>("filmstrip", {{"path", "s.png"}, {"framecount", "#10"}});
    // An absent interval means 100, but one that cannot be read means 0, as the loop below
    // expects.
    EXPECT_EQ(strip->getInterval(), 100);
    EXPECT_EQ(strip->getFrameCount(), 16);
    EXPECT_TRUE(strip->isValid());
    EXPECT_FALSE(parsed("filmstrip", {{"path", "s.png"}, {"framecount", "0"}})->isValid());
    struct Align
    {
        const char* text;
        int32 expected;
        const char* written;
    };
    // An unknown word counts as vertical and is written back as "vertical", so the text that was
    // given is lost.
    for (const Align& a : {Align{"horizontal", 1, "horizontal"}, Align{"diagonal", 0, "vertical"},
                           Align{"vertical", 0, "vertical"}})
    {
        auto node = parsed<FFilmStripNode>("filmstrip",
                                           {{"path", "s.png"}, {"framealign", a.text}, {"interval", "x"}});
        EXPECT_EQ(node->getFrameAlign(), a.expected) << a.text;
        EXPECT_EQ(written(*node, "framealign"), a.written);
        EXPECT_EQ(node->getInterval(), 0);
    }

    // rect wins when both attributes are given. size holds a corner and an extent, so 5,5,10,10
    // becomes the edges 5,5,15,15.
    auto byRect =
        parsed<FSectionNode>("section", {{"path", "p"}, {"rect", "0,0,10,10"}, {"size", "1,1,1,1"}});
    EXPECT_EQ(byRect->getSectionRect(), URect(0, 0, 10, 10));
    auto bySize = parsed<FSectionNode>("section", {{"path", "p"}, {"size", "5,5,10,10"}});
    EXPECT_EQ(bySize->getSectionRect(), URect(5, 5, 15, 15));
    EXPECT_FALSE(parsed("section", {{"path", "p"}})->isValid());

    // center is a corner and an extent too: 2,3,4,5 gives right 2 + 4 = 6 and bottom 3 + 5 = 8.
    // Writing subtracts the corner again, while the record has to bring back the same edges.
    auto stretch =
        parsed<FDynamicBitmapNode>("dbitmap", {{"path", "p"}, {"style", "vrepeat"}, {"center", "2,3,4,5"}});
    EXPECT_EQ(stretch->getRepeatStyle(), 0x2);
    EXPECT_EQ(stretch->getCenterRect(), URect(2, 3, 6, 8));
    EXPECT_EQ(written(*stretch, "center"), "2,3,4,5");
    auto copy = roundTrip(*stretch);
    EXPECT_EQ(copy->getCenterRect(), URect(2, 3, 6, 8));
}

TEST(BitmapNodes, AMaskedBitmapsPixelsReadBackAsTheyWereSaved)
{
    // As the description loads a masked file: the alpha first, then the key,
    // which an alpha bakes into the pixels; without one the pixels keep their
    // own alpha and the key is applied when drawn.
    const UColor key(uint16(0xFF00), uint16(0xFF00), uint16(0xFF00));
    for (const char* alpha : {"#80", ""})
    {
        SCOPED_TRACE(alpha);
        auto bitmap =
            parsed<FBitmapNode>("bitmap", {{"path", "a.png"}, {"mask", "#FFFFFF"}, {"alpha", alpha}});
        auto* loaded = new UDIBitmap;
        Platform::Image picture;
        ASSERT_TRUE(picture.allocate(2, 1));
        picture.setPixel(0, 0, 0xFFFFFFFF); // the key
        picture.setPixel(1, 0, 0x80102030); // half transparent
        ASSERT_TRUE(loaded->setFromImage(picture));
        // A negative alpha means none, so no opacity is set and the pixels keep their own.
        if (bitmap->getAlpha() >= 0) loaded->setOpacity(bitmap->getAlpha());
        loaded->setKeyColor(key);
        bitmap->setBitmap(loaded);
        // setBitmap took a reference of its own, so the node keeps the bitmap alive after this.
        loaded->release();

        Stream first = saved(*bitmap);
        auto copy = roundTrip(*bitmap);
        ASSERT_TRUE(copy);
        // The second trip shows that loading changes nothing further. If the key or the alpha were
        // worked into the stored pixels anew each time, the bytes would drift away from the first
        // record.
        auto again = roundTrip(*copy);
        ASSERT_TRUE(again);
        Stream second = saved(*again);
        ASSERT_EQ(second->getSize(), first->getSize());
        EXPECT_EQ(std::memcmp(second->getData(), first->getData(), size_t(first->getSize())), 0);
        auto* read = static_cast<UDIBitmap*>(again->getBitmap());
        EXPECT_EQ(read->getOpacity(), bitmap->getAlpha());
        ASSERT_NE(read->getKeyColor(), nullptr);
        // Index 0 is the pixel's alpha. With #80 the key's pixel becomes 0 and the half
        // transparent one 0xFF, the opacity being kept apart in getOpacity; without an alpha they
        // stay 0xFF and 0x80.
        EXPECT_EQ(read->getPixel(0, 0)[0], *alpha ? 0 : 0xFF) << "the key's own pixel";
        EXPECT_EQ(read->getPixel(1, 0)[0], *alpha ? 0xFF : 0x80);
    }
}

TEST(BitmapNodes, SizedRectanglesSaturateWhereXPlusWidthDoesNotFit)
{
    struct Case
    {
        const char* element;
        const char* attribute;
        const char* text;
        URect expected;
        const char* writtenAs; // the attribute the node writes, and its text
        const char* writtenText;
    };
    // The far edge is the corner plus the extent, held within int32: 2000000000 + 2000000000 stops
    // at 2147483647. A centre is written by subtracting again, 2147483647 - 2000000000 =
    // 147483647, so the width that was given is lost; a section is written as its edges. Sums
    // below the range stop at -2147483648, while -5 + 2147483647 fits as it is.
    const Case cases[] = {
        {"dbitmap", "center", "2000000000,2000000000,2000000000,2000000000",
         URect(2000000000, 2000000000, INT32_MAX, INT32_MAX), "center",
         "2000000000,2000000000,147483647,147483647"},
        {"section", "size", "2000000000,5,2000000000,5", URect(2000000000, 5, INT32_MAX, 10), "rect",
         "2000000000,5,2147483647,10"},
        // "*" is the largest height: the section reaches the bottom, however far.
        {"section", "size", "2,2,3,*", URect(2, 2, 5, INT32_MAX), "rect", "2,2,5,2147483647"},
        {"dbitmap", "center", "-5,-5,*,*", URect(-5, -5, INT32_MAX - 5, INT32_MAX - 5), "center",
         "-5,-5,2147483647,2147483647"},
        {"dbitmap", "center", "-2000000000,0,-2000000000,1", URect(-2000000000, 0, INT32_MIN, 1), "center",
         "-2000000000,0,-147483648,1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.element) + " " + c.text);
        auto node = parsed<FBitmapNode>(c.element, {{"path", "p"}, {c.attribute, c.text}});
        // The casts rely on the table holding just section and dbitmap elements; any other kind
        // would be cast to the wrong class.
        const URect rect = node->getKind() == FSectionNode::kKind
                               ? static_cast<FSectionNode*>(node.get())->getSectionRect()
                               : static_cast<FDynamicBitmapNode*>(node.get())->getCenterRect();
        EXPECT_EQ(rect, c.expected);
        EXPECT_EQ(written(*node, c.writtenAs), c.writtenText);
    }
}

TEST(BitmapNodes, ARecordsCentreWiderThan32BitsIsWrittenSaturated)
{
    // The record a stretchable bitmap keeps: the bitmap's, the style, then
    // the centre as four integers, here from -1920123330 to 2031747072.
    Stream record = saved(*parsed("bitmap", {{"path", "p"}}));
    // Moves to the end, so that the style and the centre are appended to the plain bitmap's
    // record.
    record->seek(0, 2);
    const int32 centre[4] = {-1920123330, 1, 2031747072, 3};
    ASSERT_TRUE(record->writeInt32(FDynamicBitmapNode::kRepeatHorizontally));
    ASSERT_TRUE(record->writeInt32Array(centre, 4));
    record->rewind();
    FDynamicBitmapNode node;
    ASSERT_TRUE(node.load(*record));
    EXPECT_EQ(node.getCenterRect(), URect(-1920123330, 1, 2031747072, 3));
    // The edges load unchanged, but the width is 2031747072 + 1920123330 = 3951870402, too large
    // for an int32, so 2147483647 is written. The height is 3 - 1 = 2.
    EXPECT_EQ(written(node, "center"), "-1920123330,1,2147483647,2");
    EXPECT_EQ(written(node, "style"), "hrepeat");
}

TEST(BitmapNodes, ParsingAgainReleasesTheLoadedBitmap)
{
    auto bitmap = parsed<FBitmapNode>("bitmap", {{"path", "a.png"}, {"mask", "#000001"}});
    auto* loaded = new UDIBitmap(UPoint(2, 2), 32);
    bitmap->setBitmap(loaded);
    // retain returns the new count: one from new, one from setBitmap and this one.
    EXPECT_EQ(loaded->retain(), 3);
    loaded->release();
    // New attributes replace the old state as a whole: the node lets go of its bitmap, and the
    // mask goes because it is not named this time.
    bitmap->setAttributes(*attributes({{"path", "b.png"}}));
    EXPECT_EQ(bitmap->getBitmap(), nullptr);
    EXPECT_EQ(bitmap->getMaskColor(), nullptr);
    EXPECT_EQ(loaded->retain(), 2); // only ours is left
    // The first release undoes the retain above, the second gives up the reference from new and
    // with it the bitmap.
    loaded->release();
    loaded->release();
}

TEST(BitmapNodes, ARecordCarriesPixelsOnlyForAnInMemoryBitmap)
{
    auto bitmap = parsed<FBitmapNode>("bitmap", {{"path", "a.png"}, {"alpha", "#40"}});
    // Taken before a bitmap is set, so this is the size of a record without pixels.
    const int64 plainSize = saved(*bitmap)->getSize();
    auto* loaded = new UDIBitmap(UPoint(3, 2), 32);
    int32 rowBytes = 0;
    uint8* pixels = loaded->getPixelMemory(rowBytes);
    ASSERT_NE(pixels, nullptr);
    // Neighbouring bytes differ, so shifted or swapped data would show in the comparison below.
    for (int32 i = 0; i < rowBytes * 2; ++i)
        pixels[i] = uint8(i * 7);
    bitmap->setBitmap(loaded);
    // `pixels` stays usable after this because the node still holds a reference.
    loaded->release();

    Stream stream = saved(*bitmap);
    // The compiled cache's bitmap record: three sizes, the length, the flag,
    // the rows, four zero bytes.
    EXPECT_EQ(stream->getSize(), plainSize + 12 + 4 + 1 + UICompiledFile::rowBytesOf(3, 32) * 2 + 4);
    auto copy = roundTrip(*bitmap);
    ASSERT_TRUE(copy);
    auto* read = dynamic_cast<UDIBitmap*>(copy->getBitmap());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getWidth(), 3);
    // The test gave the source bitmap no opacity, so 0x40 comes from the node's alpha attribute.
    EXPECT_EQ(read->getOpacity(), 0x40);
    int32 readRowBytes = 0;
    uint8* readPixels = read->getPixelMemory(readRowBytes);
    // Has to hold before the comparison, which reads rowBytes * 2 bytes from the copy as well.
    ASSERT_EQ(readRowBytes, rowBytes);
    EXPECT_EQ(std::vector<uint8>(readPixels, readPixels + rowBytes * 2),
              std::vector<uint8>(pixels, pixels + rowBytes * 2));

    // Any value other than the marker ends the record.
    Stream odd(new FMemoryStream);
    // Laid out by hand in the order load reads: two texts, the path, two integers, then the value
    // compared with the marker. Unlike a truncated record, this one loads, just without a bitmap.
    FTagNode::writeText(*odd, "n");
    FTagNode::writeText(*odd, "");
    FString::writeString(*odd, Veltraxon::String(u"p"));
    odd->writeInt32(0);
    odd->writeInt16(-1);
    odd->writeInt32(12345);
    odd->rewind();
    FBitmapNode plain;
    EXPECT_TRUE(plain.load(*odd));
    EXPECT_EQ(plain.getBitmap(), nullptr);
    EXPECT_EQ(plain.getName(), "n");
}

TEST(ResourceRecords, EveryClassRoundTripsAndATruncatedRecordFails)
{
    auto* loaded = new UDIBitmap(UPoint(1, 1), 32);
    // One node holds a bitmap, so the checks below also run on a record that carries pixels.
    auto withPixels = parsed<FThemeBitmapNode>("themebitmap", {{"path", "t"}, {"group", "tabs"}});
    withPixels->setBitmap(loaded);
    loaded->release();
    std::vector<std::unique_ptr<FTagNode>> nodes;
    nodes.push_back(parsed("res", {{"name", "r"}, {"path", "f.txt"}}));
    nodes.push_back(
        parsed("bitmap", {{"name", "b"}, {"path", "b.png"}, {"mask", "#010203"}, {"alpha", "9"}}));
    nodes.push_back(parsed("filmstrip", {{"path", "s"}, {"framecount", "4"}, {"defaultframe", "2"}}));
    nodes.push_back(parsed("dbitmap", {{"path", "d"}, {"style", "hrepeat"}}));
    nodes.push_back(std::move(withPixels));
    nodes.push_back(parsed("section", {{"path", "s"}, {"rect", "1,2,3,4"}}));
    nodes.push_back(parsed("cursor", {{"name", "c"}, {"path", "c.cur"}}));
    nodes.push_back(parsed("animation", {{"name", "a"}, {"bitmap", "strip"}, {"mode", "repeat"}}));
    nodes.push_back(
        parsed("bitmapfont", {{"name", "f"}, {"bitmap", "g"}, {"chars", "abc"}, {"fallback", "face:X"}}));
    nodes.push_back(parsed("shape", {{"name", "s"}}));
    nodes.push_back(parsed("area", {{"bitmap", "m"}, {"offset", "3,4"}, {"attach", "all"}}));
    nodes.push_back(parsed("preset", {{"path", "p.preset"}, {"flags", "temporary"}}));
    for (const auto& node : nodes)
    {
        ASSERT_TRUE(node);
        Stream first = saved(*node);
        std::unique_ptr<FTagNode> copy(node->newInstance());
        ASSERT_TRUE(copy->load(*first)) << node->getKind();
        // A loader that ignored the last field would still return true; the position shows that
        // the whole record was read.
        EXPECT_EQ(first->tell(), first->getSize()) << node->getKind();
        // The copy writes the same record.
        Stream second = saved(*copy);
        ASSERT_EQ(second->getSize(), first->getSize()) << node->getKind();
        // One and two missing bytes cut into the end of the record, the half into its middle. Each
        // try gets a new node, so nothing from an earlier partial load is left in it.
        for (int64 missing : {int64(1), int64(2), first->getSize() / 2})
        {
            std::unique_ptr<FTagNode> target(node->newInstance());
            Stream cut = truncated(*node, missing);
            EXPECT_FALSE(target->load(*cut)) << node->getKind() << " short by " << missing;
        }
    }
}

TEST(CursorNodes, ParsingAgainKeepsTheCursorOnlyForTheSamePath)
{
    auto cursor = parsed<FCursorNode>("cursor", {{"name", "c"}, {"path", "cursors\\hand.cur"}});
    auto* made = new UCursor(1000, -1);
    cursor->setCursor(made);
    // Both kinds of slash name the same path here, so the cursor stays although the text differs
    // from the first one.
    cursor->setAttributes(*attributes({{"name", "c"}, {"path", "cursors/hand.cur"}}));
    EXPECT_EQ(cursor->getCursor(), made);
    cursor->setAttributes(*attributes({{"name", "c"}, {"path", "cursors/other.cur"}}));
    EXPECT_EQ(cursor->getCursor(), nullptr);
    // Gives up the reference from new, which kept the cursor alive after the node dropped it.
    made->release();
}

TEST(AnimationNodes, ModeWordsAndTheKeptAttributes)
{
    auto animation = parsed<FAnimationNode>("animation", {{"name", "spin"}, {"mode", "repeat backward"}});
    // The two words combine into 0x21 and are written back joined by a space, not by the bar that
    // area attach words get.
    EXPECT_EQ(animation->getMode(), 0x21);
    EXPECT_EQ(written(*animation, "mode"), "repeat backward");
    EXPECT_EQ(written(*animation, "bitmap"), "");
    std::string text;
    EXPECT_FALSE(animation->getBitmapName(text));
    // An unparsed node already has a class name to report, whereas a missing bitmap name makes
    // getBitmapName return false.
    FAnimationNode empty;
    EXPECT_TRUE(empty.getClassName(text));
    EXPECT_EQ(text, "filmstrip");
    auto copy = roundTrip(*animation);
    EXPECT_EQ(copy->getMode(), 0x21);
    EXPECT_EQ(written(*copy, "mode"), "repeat backward");
}

TEST(BitmapFontNodes, ColumnsAndFallbackFonts)
{
    // Absent or unreadable text gives one column, not zero.
    EXPECT_EQ(parsed<FBitmapFontNode>("bitmapfont", {})->getColumns(), 1);
    EXPECT_EQ(parsed<FBitmapFontNode>("bitmapfont", {{"columns", "#10"}})->getColumns(), 16);
    EXPECT_EQ(parsed<FBitmapFontNode>("bitmapfont", {{"columns", "x"}})->getColumns(), 1);

    struct Case
    {
        const char* fallback;
        bool made;
        int expectedSize;
    };
    // The size needs its key: "Courier|17" still makes a font, but 17 is not taken as its size and
    // 12 applies. A face that does not exist loses the size given with it too, so 9 also ends as
    // 12.
    for (const Case& c :
         {Case{"face:Courier | size:17", true, 17}, Case{"Courier|17", true, 12},
          Case{"face:NoSuchFace|size:9", true, 12}, Case{" | ", false, 0}, Case{"", false, 0}})
    {
        auto font = parsed<FBitmapFontNode>("bitmapfont", {{"fallback", c.fallback}});
        font->makeFallbackFont();
        // Stops the test on a mismatch, so the size below is not read through a null font.
        ASSERT_EQ(font->getFallbackFont() != nullptr, c.made) << c.fallback;
        if (c.made)
        {
            EXPECT_EQ(font->getFallbackFont()->getSize(), c.expectedSize) << c.fallback;
        }
    }
}

TEST(AreaNodes, OffsetsAttachWordsAndValidity)
{
    struct Case
    {
        const char* offset;
        const char* attach;
        UPoint expectedOffset;
        int32 expectedAttach;
        const char* writtenAttach;
    };
    // A single number is not an offset, so "7" gives 0,0 rather than 7,0. left and right together
    // make 0x500, which lies within the 0xF00 of "all"; "left-top" is not a known word and sets
    // nothing.
    for (const Case& c :
         {Case{"7", "left right", UPoint(0, 0), 0x500, "left|right"},
          Case{"7,8", "all", UPoint(7, 8), 0xF00, "all"}, Case{"1,2", "left-top", UPoint(1, 2), 0, ""}})
    {
        auto area = parsed<FAreaNode>("area", {{"bitmap", "m"}, {"offset", c.offset}, {"attach", c.attach}});
        EXPECT_EQ(area->getOffset(), c.expectedOffset) << c.offset;
        EXPECT_EQ(area->getAttach(), c.expectedAttach) << c.attach;
        EXPECT_EQ(written(*area, "attach"), c.writtenAttach);
    }
    // An area needs its bitmap; an offset alone leaves it invalid.
    EXPECT_FALSE(parsed("area", {{"offset", "1,1"}})->isValid());
}
