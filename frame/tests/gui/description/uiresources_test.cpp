/*
 * Checks how a loaded skin description turns its elements into bitmaps, cursors, collections,
 * window shapes, fonts, animations and presets. A test typically fills a SkinFolder with files,
 * writes the description text, loads it and then asks the description for objects by name.
 * Pictures get different sizes or position-dependent pixels, so a result can be traced to the file
 * and offset it came from. Looking at an element's own getBitmap shows what it holds at that
 * moment, whereas asking the description with true makes it load. Tests that touch the application
 * object, standard cursors or preset pool restore them at the end, as these outlive the test.
 */
#include "gui/description/uiresources.h"

#include "../skin/skintesting.h"
#include "base/archive/fattributes.h"
#include "base/files/fnfilesystem.h"
#include "base/streams/fstream.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/uguidescription.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udynamicbitmap.h"
#include "gui/graphics/ufilmstrip.h"
#include "gui/colorsets/ucolorthemebitmap.h"
#include "gui/presets/fpresetpool.h"
#include "gui/text/ubitmapfont.h"
#include "gui/views/uanimation.h"
#include "gui/windows/uwindowshape.h"
#include "storage/xml/fxmlarchive.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

// A namespace of the file's own: test files are compiled in batches.
namespace ResourceTests
{

using namespace SkinTesting;

namespace
{

// Gives the element and not its bitmap. Calling getBitmap on the result reports what the element
// currently holds and does not load anything, which the tests about releasing and forgetting
// depend on.
FBitmapNode* node(UIDescription* description, const char* name)
{
    return description->findBitmapNode(name);
}

// Answers null both for no bitmap and for one of another class, so a single ASSERT_NE after it
// covers a failed load and a wrong type, and the cast is reached for pixel bitmaps alone.
UDIBitmap* pixels(UBitmap* bitmap)
{
    return bitmap && bitmap->isA("UDIBitmap") ? static_cast<UDIBitmap*>(bitmap) : nullptr;
}

// Reads the colour without premultiplied alpha, in the form patternPixel uses. An image is created
// for each call, which is fine for these small pictures; the larger comparison further down
// creates it once and reuses it.
uint32 straightPixel(UDIBitmap* bitmap, int32 x, int32 y)
{
    return bitmap->createStraightImage()->getPixel(x, y);
}

} // namespace

// Finding and making bitmaps.

TEST(ResourceBitmaps, AnEmptyNameAnswersNoneEvenWhenAnElementHasThatName)
{
    SkinFolder skin;
    skin.picture("a.png", 4, 4);
    skin.description("<bitmap name=\"a\" path=\"a.png\"/>\n");
    DescriptionRef description(skin.load());
    ASSERT_TRUE(description.get());
    // The unnamed element is added by hand and its file exists, so a lookup that merely compared
    // names would find it and load a picture.
    auto* unnamed = new FBitmapNode("", u"a.png");
    ASSERT_TRUE(description->getRoot()->getResources()->addChild(unnamed));
    EXPECT_EQ(description->getBitmap("", true), nullptr);
    EXPECT_EQ(description->getBitmap(nullptr, true), nullptr);
    // The lookups with an empty and a null name must not have loaded it on the side either.
    EXPECT_EQ(unnamed->getBitmap(), nullptr);
    EXPECT_EQ(description->getBitmap("missing", true), nullptr);
    UBitmap* loaded = description->getBitmap("a", true);
    ASSERT_NE(pixels(loaded), nullptr);
    EXPECT_EQ(loaded->getWidth(), 4);
    EXPECT_EQ(description->getBitmap("a", true), loaded) << "kept in its element";
}

TEST(ResourceBitmaps, AFileThatIsNoPictureOrIsMissingGivesNoneAndIsTriedAgain)
{
    SkinFolder skin;
    // The two failures differ: this file exists but holds no picture, while later.png does not
    // exist yet.
    skin.write("text.png", "not a picture");
    skin.description(
        "<bitmap name=\"text\" path=\"text.png\"/>\n<bitmap name=\"later\" path=\"later.png\"/>\n");
    DescriptionRef description(skin.load());
    ASSERT_TRUE(description.get());
    EXPECT_EQ(description->getBitmap("text", true), nullptr);
    EXPECT_EQ(description->getBitmap("later", true), nullptr);
    // The file appears after the first attempt has failed. The second request finds it, so a
    // failure must not be remembered in the element.
    skin.picture("later.png", 2, 3);
    UBitmap* now = description->getBitmap("later", true);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->getHeight(), 3);
}

TEST(ResourceBitmaps, PathsThatLeaveTheSkinAreRefusedEvenWhenTheFileExists)
{
    SkinFolder skin;
    // The picture outside really exists and is readable. When a row is refused it is therefore
    // because of its path, not because nothing was there.
    ASSERT_TRUE(writePng(skin.outside("escaped.png"), 2, 2, patternPixel));
    skin.picture("inner/ok.png", 2, 2);
    // Paths are judged by where they end up: "inner/../../escaped.png" goes down one level and up
    // two, so it leaves the skin, while "inner/../inner/ok.png" stays within it. The absolute path
    // is refused too, and a backslash works as a separator.
    const struct
    {
        std::string path;
        bool loads;
    } cases[] = {
        {"../escaped.png", false},
        {"inner/../../escaped.png", false},
        {skin.outside("escaped.png"), false},
        {"inner/../inner/ok.png", true},
        {"inner\\ok.png", true},
    };
    std::string resources;
    // The elements are named b0 to b4 after their row, and the loop at the end builds the same
    // names to look them up.
    for (size_t i = 0; i < std::size(cases); ++i)
        resources += "<bitmap name=\"b" + std::to_string(i) + "\" path=\"" + cases[i].path + "\"/>\n";
    skin.description(resources);
    DescriptionRef description(skin.load());
    ASSERT_TRUE(description.get());
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(description->getBitmap(("b" + std::to_string(i)).c_str(), true) != nullptr, cases[i].loads)
            << cases[i].path;
}

TEST(ResourceBitmaps, SectionsReferToOrCopyTheBitmapTheirPathNames)
{
    SkinFolder skin;
    skin.picture("base.png", 8, 6);
    // The size is left, top, width, height, so "2,1,4,3" starts at (2,1) and is four wide and
    // three high. The path "base" names the element, whereas "base.png" names the file. The word
    // reference decides between pointing at the source and copying its pixels.
    skin.description("<bitmap name=\"base\" path=\"base.png\"/>\n"
                     "<section name=\"copy\" path=\"base\" size=\"2,1,4,3\"/>\n"
                     "<section name=\"ref\" path=\"base\" size=\"2,1,4,3\" data=\"reference\"/>\n"
                     "<section name=\"file\" path=\"base.png\" size=\"2,1,4,3\"/>\n");
    DescriptionRef description(skin.load());
    ASSERT_TRUE(description.get());

    UBitmap* referring = description->getBitmap("ref", true);
    ASSERT_NE(referring, nullptr);
    ASSERT_TRUE(referring->isA("UBitmapSection"));
    // The delegate must be the very object the base element holds, not an equal copy.
    EXPECT_EQ(static_cast<UBitmapSection*>(referring)->getDelegate(),
              node(description.get(), "base")->getBitmap())
        << "the source stays loaded and is referred to";
    EXPECT_EQ(referring->getWidth(), 4);

    // A section named by element and one named by file both end up with pixels of their own when
    // no reference is asked for.
    for (const char* name : {"copy", "file"})
    {
        UDIBitmap* copy = pixels(description->getBitmap(name, true));
        ASSERT_NE(copy, nullptr) << name;
        EXPECT_NE(copy, node(description.get(), "base")->getBitmap());
        ASSERT_EQ(copy->getWidth(), 4);
        ASSERT_EQ(copy->getHeight(), 3);
        // Shifts each position by the section's corner: pixel (0,0) of the copy is (2,1) of the
        // picture, and (3,2) is (5,3).
        for (int32 y = 0; y < 3; ++y)
            for (int32 x = 0; x < 4; ++x)
                EXPECT_EQ(straightPixel(copy, x, y), patternPixel(x + 2, y + 1))
                    << name << " " << x << "," << y;
    }
}

TEST(ResourceBitmaps, ASectionOfUnboundedHeightReachesTheBottomOfItsSource)
{
    SkinFolder skin;
    skin.picture("base.png", 8, 6);
    // A star takes what is left of the 8 by 6 source: from top 1 the height becomes 6 - 1 = 5, and
    // from left 5 the width becomes 8 - 5 = 3. Copy, reference and file sections must all work it
    // out alike.
    skin.description("<bitmap name=\"base\" path=\"base.png\"/>\n"
                     "<section name=\"copy\" path=\"base\" size=\"2,1,3,*\"/>\n"
                     "<section name=\"ref\" path=\"base\" size=\"2,1,3,*\" data=\"reference\"/>\n"
                     "<section name=\"file\" path=\"base.png\" size=\"2,1,3,*\"/>\n"
                     "<section name=\"wide\" path=\"base\" size=\"5,0,*,2\" data=\"reference\"/>\n");
    DescriptionRef description(skin.load());
    ASSERT_TRUE(description.get());
    struct Case
    {
        const char* name;
        int32 width, height;
    };
    for (const Case& c : {Case{"copy", 3, 5}, Case{"ref", 3, 5}, Case{"file", 3, 5}, Case{"wide", 3, 2}})
    {
        UBitmap* section = description->getBitmap(c.name, true);
        ASSERT_NE(section, nullptr) << c.name;
        EXPECT_EQ(section->getWidth(), c.width) << c.name;
        EXPECT_EQ(section->getHeight(), c.height) << c.name;
    }
    UDIBitmap* copy = pixels(description->getBitmap("copy", true));
    ASSERT_NE(copy, nullptr);
    // Checks the last corner of the copy, (2,4), against (4,5) in the picture, its bottom row. A
    // correct height with wrongly placed rows would be caught here.
    EXPECT_EQ(straightPixel(copy, 2, 4), patternPixel(4, 5));
}

TEST(ResourceBitmaps, StretchWordsRepeatAlongTheAxisTheyName)
{
    SkinFolder skin;
    skin.picture("frame.png", 6, 6);
    // The words can be joined with a bar, and hrepeat|vrepeat must set both axes. The last two
    // elements have no center attribute, so the words are also seen to work without it.
    skin.description("<dbitmap name=\"h\" path=\"frame.png\" style=\"hrepeat\" center=\"2,2,2,2\"/>\n"
                     "<dbitmap name=\"v\" path=\"frame.png\" style=\"vrepeat\" center=\"2,2,2,2\"/>\n"
                     "<dbitmap name=\"hv\" path=\"frame.png\" style=\"hrepeat|vrepeat\"/>\n"
                     "<dbitmap name=\"plain\" path=\"frame.png\"/>\n");
    DescriptionRef description(skin.load());
    ASSERT_TRUE(description.get());
    struct Case
    {
        const char* name;
        bool horizontally, vertically;
    };
    for (const Case& c : {Case{"h", true, false}, Case{"v", false, true}, Case{"hv", true, true},
                          Case{"plain", false, false}})
    {
        UBitmap* made = description->getBitmap(c.name, true);
        // The class is confirmed before the casts below rely on it.
        ASSERT_TRUE(made && made->isA("UDynamicBitmap")) << c.name;
        EXPECT_EQ(static_cast<UDynamicBitmap*>(made)->repeatsHorizontally(), c.horizontally) << c.name;
        EXPECT_EQ(static_cast<UDynamicBitmap*>(made)->repeatsVertically(), c.vertically) << c.name;
    }
}

TEST(ResourceBitmaps, APathWithLettersBeyondAsciiFindsItsFile)
{
    SkinFolder skin;
    // The literal is split because "\x9F" followed directly by e would be read as one longer hex
    // escape.
    const std::string name = "Gr\xC3\xB6\xC3\x9F"
                             "e.png"; // UTF-8, as the file system names it
    // This picture is three wide and the Cyrillic one two, so the width check also shows that each
    // name found its own file.
    skin.picture(name, 3, 2);
    skin.picture("\xD0\x93.png", 2, 2); // a letter the system code page lacks
    skin.description("<bitmap name=\"latin\" path=\"" + name + "\"/>\n" +
                     "<bitmap name=\"cyrillic\" path=\"\xD0\x93.png\"/>\n");
    DescriptionRef description(skin.load());
    ASSERT_TRUE(description.get());
    UBitmap* latin = description->getBitmap("latin", true);
    ASSERT_NE(latin, nullptr);
    EXPECT_EQ(latin->getWidth(), 3);
    EXPECT_NE(description->getBitmap("cyrillic", true), nullptr);
}

TEST(ResourceBitmaps, DerivedBitmapsAreMadeFromAFileOrFromTheResourceTheirPathNames)
{
    SkinFolder skin;
    // Four wide and twelve high, so the frame count can be read from the frame height: three
    // frames are 12 / 3 = 4 high and four frames are 12 / 4 = 3 high.
    skin.picture("strip.png", 4, 12);
    skin.description("<bitmap name=\"strip\" path=\"strip.png\"/>\n"
                     "<filmstrip name=\"byName\" path=\"strip\" framecount=\"3\"/>\n"
                     "<filmstrip name=\"byFile\" path=\"strip.png\" framecount=\"4\"/>\n"
                     "<dbitmap name=\"frame\" path=\"strip\" center=\"1,1,2,2\"/>\n"
                     "<themebitmap name=\"themed\" path=\"strip\" group=\"Knobs\"/>\n"
                     "<themebitmap name=\"themedStrip\" path=\"byName\" group=\"Knobs\"/>\n");
    DescriptionRef description(skin.load());
    ASSERT_TRUE(description.get());
    UBitmap* source = description->getBitmap("strip", true);
    ASSERT_NE(source, nullptr);

    UBitmap* byName = description->getBitmap("byName", true);
    ASSERT_TRUE(byName && byName->isA("UFilmStrip"));
    // A strip that names the element shares the bitmap already loaded there. The one that names
    // the file gets a separate bitmap, although both show the same picture.
    EXPECT_EQ(static_cast<UFilmStrip*>(byName)->getSource(), source);
    EXPECT_EQ(static_cast<UFilmStrip*>(byName)->getFrameCount(), 3);
    EXPECT_EQ(byName->getHeight(), 4);

    UBitmap* byFile = description->getBitmap("byFile", true);
    ASSERT_TRUE(byFile && byFile->isA("UFilmStrip"));
    EXPECT_NE(static_cast<UFilmStrip*>(byFile)->getSource(), source) << "its own file";
    EXPECT_EQ(byFile->getHeight(), 3);

    UBitmap* frame = description->getBitmap("frame", true);
    ASSERT_TRUE(frame && frame->isA("UDynamicBitmap"));

    UBitmap* themed = description->getBitmap("themed", true);
    // The cast needs this check first. Like the film strip above, the theme bitmap keeps the
    // element's own bitmap as its source instead of a copy.
    ASSERT_TRUE(themed && themed->isA("UColorThemeBitmap"));
    EXPECT_EQ(static_cast<UColorThemeBitmap*>(themed)->getGroup(), "Knobs");
    EXPECT_EQ(static_cast<UColorThemeBitmap*>(themed)->getSource(), source);
    EXPECT_EQ(themed->getWidth(), source->getWidth()) << "the tinted picture has the source's size";
    // The path leads to byName, which yields a film strip and not a pixel bitmap. The name is
    // valid, yet the answer is none.
    EXPECT_EQ(description->getBitmap("themedStrip", true), nullptr) << "a theme bitmap needs a pixel bitmap";
}

TEST(ResourceBitmaps, ElementsNamingThemselvesOrEachOtherAnswerNone)
{
    // The rings have one, one, two and three members and mix the element types, since each type
    // follows its path to another element. None of them names a file, so no lookup can end in a
    // picture.
    const char* rings[] = {
        "<section name=\"start\" path=\"start\" size=\"0,0,1,1\"/>\n",
        "<filmstrip name=\"start\" path=\"start\" framecount=\"2\"/>\n",
        "<filmstrip name=\"start\" path=\"other\" framecount=\"2\"/>\n"
        "<section name=\"other\" path=\"start\" size=\"0,0,1,1\"/>\n",
        "<dbitmap name=\"start\" path=\"second\"/>\n<themebitmap name=\"second\" path=\"third\"/>\n"
        "<section name=\"third\" path=\"start\" size=\"0,0,1,1\" data=\"reference\"/>\n",
    };
    for (const char* ring : rings)
    {
        SkinFolder skin;
        skin.description(ring);
        DescriptionRef description(skin.load());
        ASSERT_TRUE(description.get());
        // The lookup has to notice that it has come back to an element already being loaded and
        // give up; following the paths blindly would not end.
        EXPECT_EQ(description->getBitmap("start", true), nullptr) << ring;
        // The loading mark must be taken off again on the way out, even though the attempt failed.
        EXPECT_FALSE(node(description.get(), "start")->isLoading()) << ring;
        // Loading everything goes over the same ring again and has to finish as well; start must
        // still answer none afterwards.
        description->loadAllResources();
        EXPECT_EQ(description->getBitmap("start", true), nullptr) << ring;
    }
}

TEST(ResourceBitmaps, TemporaryBitmapsGoAfterLoadingAllWhileWhatWasMadeFromThemStays)
{
    SkinFolder skin;
    skin.picture("sheet.png", 8, 8);
    skin.picture("preview.png", 3, 2);
    // The data attribute is a list of words joined by a bar. The element kept uses "referenced",
    // which contains a known word without being one, so it must be treated as an ordinary bitmap.
    // The preview bitmap is passed separately as the second argument.
    skin.description(
        "<bitmap name=\"sheet\" path=\"sheet.png\" data=\"temporary\"/>\n"
        "<section name=\"cut\" path=\"sheet\" size=\"0,0,4,4\"/>\n"
        "<section name=\"refcut\" path=\"sheet\" size=\"4,4,4,4\" data=\"reference|temporary\"/>\n"
        "<filmstrip name=\"strip\" path=\"sheet\" framecount=\"2\"/>\n"
        "<bitmap name=\"kept\" path=\"sheet.png\" data=\"referenced\"/>\n",
        "<bitmap name=\"Preview-Bitmap\" path=\"preview.png\"/>\n");
    DescriptionRef description(skin.load());
    ASSERT_TRUE(description.get());
    description->loadAllResources();

    // The element is asked directly. Going through the description with true would load the sheet
    // again and hide that it had been released.
    EXPECT_EQ(node(description.get(), "sheet")->getBitmap(), nullptr);
    EXPECT_NE(pixels(node(description.get(), "cut")->getBitmap()), nullptr);
    UBitmap* strip = node(description.get(), "strip")->getBitmap();
    ASSERT_TRUE(strip && strip->isA("UFilmStrip"));
    // The sheet's element has let go, yet its picture, eight wide, is still reachable through the
    // strip, so the strip must hold a reference of its own.
    EXPECT_EQ(static_cast<UFilmStrip*>(strip)->getSource()->getWidth(), 8) << "the strip holds its source";
    EXPECT_NE(node(description.get(), "kept")->getBitmap(), nullptr) << "a word is matched whole";
    // A temporary reference section is released too; its source went with it.
    EXPECT_EQ(node(description.get(), "refcut")->getBitmap(), nullptr);
    ASSERT_NE(description->getPreviewBitmap(), nullptr);
    EXPECT_EQ(description->getPreviewBitmap()->getWidth(), 3);
}

TEST(ResourceBitmaps, ForgettingLetsTheElementGoWithoutReleasing)
{
    SkinFolder skin;
    skin.picture("a.png", 2, 2);
    skin.description("<bitmap name=\"a\" path=\"a.png\"/>\n");
    DescriptionRef description(skin.load());
    ASSERT_TRUE(description.get());
    UBitmap* loaded = description->getBitmap("a", true);
    ASSERT_NE(loaded, nullptr);
    // The count is taken while the element still holds the bitmap. It stays the same after
    // forgetting, which means the element's reference has passed to the caller, who has to release
    // it at the end of the test.
    const int32 references = loaded->getRefCount();
    EXPECT_TRUE(description->forgetBitmap(loaded));
    EXPECT_EQ(loaded->getRefCount(), references);
    EXPECT_EQ(node(description.get(), "a")->getBitmap(), nullptr);
    // No element holds the bitmap any more, so a second attempt finds nothing and says so.
    EXPECT_FALSE(description->forgetBitmap(loaded));
    loaded->release();
}

TEST(ResourceBitmaps, APackedSkinReadsItsPicturesFromTheArchive)
{
    SkinFolder skin;
    skin.picture("images/a.png", 5, 2);
    // The bitmap writes its path with a slash and the section with a backslash. Both must find the
    // same entry in the archive.
    skin.description("<bitmap name=\"a\" path=\"images/a.png\"/>\n"
                     "<section name=\"s\" path=\"images\\a.png\" size=\"1,0,2,2\"/>\n");
    QuivraTesting::TempFolder out("packed");
    ASSERT_TRUE(skin.pack(out.at("skin.qkz")));
    // The description is loaded from the packed file this time, not from the folder it was made
    // from.
    DescriptionRef description(skin.load(out.at("skin.qkz")));
    ASSERT_TRUE(description.get());
    ASSERT_NE(description->getBitmap("a", true), nullptr);
    EXPECT_EQ(description->getBitmap("a", true)->getWidth(), 5);
    UDIBitmap* section = pixels(description->getBitmap("s", true));
    ASSERT_NE(section, nullptr);
    // The section starts at (1,0), so its pixel (0,1) is (1,1) of the picture.
    EXPECT_EQ(straightPixel(section, 0, 1), patternPixel(1, 1));
}

TEST(ResourceBitmaps, TheApplicationsBitmapsComeFromItsDescription)
{
    SkinFolder skin;
    skin.picture("a.png", 6, 2);
    skin.description(
        "<bitmap name=\"appBitmap\" path=\"a.png\"/>\n"
        "<collection name=\"appCollection\"><bitmap name=\"c1\" path=\"a.png\"/></collection>\n");
    DescriptionRef description(skin.load());
    ASSERT_TRUE(description.get());
    UIWizard* application = UIWizard::instance();
    UIDescription* saved = application->peekDescription();
    // The application may have no description, hence the check. The extra reference keeps the
    // previous one alive while another takes its place.
    if (saved) saved->retain();
    application->setDescription(description.get());

    UBitmap* named = UGuiDescription::getBitmap("appBitmap");
    EXPECT_NE(named, nullptr);
    // These objects are given a name and no description, so finding the picture shows that they
    // look in the one set on the application. The width 6 belongs to a.png.
    USkinBitmap follower("appBitmap");
    EXPECT_EQ(follower.getWidth(), 6);
    USkinBitmapCollection collection("appCollection");
    EXPECT_EQ(collection.count(), 1);

    // Put back before this test's description goes out of scope, so that the application does not
    // go on using it. The release then balances the retain above.
    application->setDescription(saved);
    if (saved) saved->release();
}

// Pixels against an independent reader of the same file.

class ResourcePixels : public testing::Test
{
protected:
    // The RGBA rows python3-pil reads from the file.
    std::vector<std::vector<uint32>> readWithPil(const std::string& path)
    {
        // The script prints one line for each picture row, with one word of eight hex digits for
        // each pixel in the order red, green, blue, alpha.
        const std::string script = "from PIL import Image\nim = Image.open('" + path +
                                   "').convert('RGBA')\nw, h = im.size\nfor y in range(h):\n"
                                   "    print(' '.join('%02x%02x%02x%02x' % im.getpixel((x, y)) for x in "
                                   "range(w)))\n";
        QuivraTesting::writeFile(folder.at("read.py"), script);
        std::string output;
        // An ASSERT can be used in void functions only, and this one returns the rows. A failure
        // is recorded here, and the caller checks the number of rows and columns before using
        // them.
        EXPECT_EQ(QuivraTesting::runCommand("/usr/bin/python3 " + folder.at("read.py"), output), 0)
            << "python3-pil is needed: " << output;
        std::vector<std::vector<uint32>> rows;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
        {
            std::istringstream words(line);
            std::vector<uint32> row;
            for (std::string word; words >> word;)
            {
                const uint32 rgba = uint32(std::stoul(word, nullptr, 16));
                // Moves alpha from the lowest byte to the highest: FA780A80 becomes 80FA780A, the
                // order the bitmaps use.
                row.push_back((rgba & 0xFF) << 24 | rgba >> 8); // as 0xAARRGGBB
            }
            rows.push_back(row);
        }
        return rows;
    }

    // A PNG written by python3-pil: opaque colours, the mask colour
    // magenta on the diagonal, and a half-transparent last column.
    void writeWithPil(const std::string& path)
    {
        // The picture is written by a separate process that does not create folders, so the parent
        // has to exist first.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The picture is seven wide and five high, so the diagonal ends at (4,4) and does not meet
        // the half-transparent column 6. The other colours follow from the position: (2,1) is 60,
        // 40, 200. The largest values, 30 * 5 and 40 * 4, still fit in a byte.
        const std::string script =
            "from PIL import Image\nim = Image.new('RGBA', (7, 5))\n"
            "for y in range(5):\n    for x in range(7):\n"
            "        c = (255, 0, 255, 255) if x == y else (30 * x, 40 * y, 200, 255)\n"
            "        if x == 6: c = (250, 120, 10, 128)\n"
            "        im.putpixel((x, y), c)\nim.save('" +
            path + "')\n";
        QuivraTesting::writeFile(folder.at("write.py"), script);
        std::string output;
        ASSERT_EQ(QuivraTesting::runCommand("/usr/bin/python3 " + folder.at("write.py"), output), 0)
            << "python3-pil is needed: " << output;
    }

    // Holds the two scripts, apart from the skin's own folder. The fixture is built anew for each
    // test.
    QuivraTesting::TempFolder folder{"pil"};
};

TEST_F(ResourcePixels, LoadedBitmapsMatchPilWithTheirMaskAlphaAndSection)
{
    SkinFolder skin;
    writeWithPil(skin.at("art.png"));
    skin.description("<bitmap name=\"plain\" path=\"art.png\"/>\n"
                     "<bitmap name=\"masked\" path=\"art.png\" mask=\"#FF00FF\"/>\n"
                     "<bitmap name=\"maskedAlpha\" path=\"art.png\" mask=\"#FF00FF\" alpha=\"#C0\"/>\n"
                     "<section name=\"cut\" path=\"art.png\" size=\"2,1,5,3\"/>\n");
    const auto pil = readWithPil(skin.at("art.png"));
    // Guards the indexing below: the loops read up to row 4 and column 6 of these vectors.
    ASSERT_EQ(pil.size(), 5u);
    ASSERT_EQ(pil[0].size(), 7u);
    DescriptionRef description(skin.load());
    ASSERT_TRUE(description.get());

    // Straight pixels of half-transparent colours may differ by one step
    // after the premultiplied round trip.
    auto near = [](uint32 ours, uint32 theirs)
    {
        // Compares one channel at a time, since a difference of the whole numbers would mix the
        // channels. The values are signed so that the differences can be negative.
        for (int shift = 0; shift < 32; shift += 8)
        {
            const int a = int(ours >> shift & 0xFF), b = int(theirs >> shift & 0xFF);
            if (a - b > 1 || b - a > 1) return false;
        }
        return true;
    };
    // left and top say where the bitmap begins in the picture. An opacity of -1 is what a bitmap
    // reports when its element has no alpha attribute, and 0xC0 comes from "#C0". keyBaked marks
    // the case where the mask colour has been turned into transparent pixels.
    const struct
    {
        const char* name;
        int32 left, top;
        int16 opacity;
        bool keyBaked;
    } cases[] = {
        {"plain", 0, 0, -1, false},
        // Without an alpha the mask colour is drawn as the key: pixels stay.
        {"masked", 0, 0, -1, false},
        {"maskedAlpha", 0, 0, 0xC0, true},
        {"cut", 2, 1, -1, false},
    };
    for (const auto& c : cases)
    {
        UDIBitmap* bitmap = pixels(description->getBitmap(c.name, true));
        ASSERT_NE(bitmap, nullptr) << c.name;
        EXPECT_EQ(bitmap->getOpacity(), c.opacity) << c.name;
        auto straight = bitmap->createStraightImage();
        for (int32 y = 0; y < bitmap->getHeight(); ++y)
            for (int32 x = 0; x < bitmap->getWidth(); ++x)
            {
                // For cut, which starts at (2,1), the pixel (0,0) is compared with row 1, column
                // 2. The section reaches to column 6, so it covers half-transparent pixels too.
                uint32 expected = pil[size_t(y + c.top)][size_t(x + c.left)];
                if (c.keyBaked)
                {
                    const bool isKey = (expected & 0xFFFFFF) == 0xFF00FF;
                    // With the mask baked in, a pixel is either fully transparent or fully opaque:
                    // magenta gets alpha 0 and any other colour gets 255. The 0xC0 is reported as
                    // the bitmap's opacity and does not appear in the pixels.
                    expected = (isKey ? 0u : 0xFF000000u) | (expected & 0xFFFFFF);
                    if (isKey) continue;  // colour of a fully transparent pixel is not kept
                    if (x == 6) continue; // premultiplied colour kept under a new alpha
                }
                EXPECT_TRUE(near(straight->getPixel(x, y), expected))
                    << c.name << " " << x << "," << y << std::hex << " ours " << straight->getPixel(x, y)
                    << " pil " << expected;
            }
        if (c.keyBaked)
        {
            // The loop skips the magenta pixels, so their transparency is checked here on one of
            // them; (1,1) lies on the diagonal.
            EXPECT_EQ(straight->getPixel(1, 1) >> 24, 0u) << "the mask colour is transparent";
        }
    }
}

// Cursors.

TEST(ResourceCursors, CursorsComeFromTheSkinOrTheStandardTableWithoutLeaking)
{
    SkinFolder skin;
    skin.picture("arrow.png", 32, 32,
                 [](int32 x, int32 y) { return x < 8 && y < 8 ? 0xFF000000u : 0xFFFFFFFFu; });
    std::string output;
    // The tool's error output is joined to its normal output, so that the message shows why it
    // failed.
    ASSERT_EQ(QuivraTesting::runCommand("icotool -c --cursor --hotspot-x=3 --hotspot-y=4 -o " +
                                            skin.at("hand.cur") + " " + skin.at("arrow.png") + " 2>&1",
                                        output),
              0)
        << "icotool is needed: " << output;
    skin.write("broken.cur", "not a cursor");
    // The three elements cover a proper cursor, a file with other content and a file that does not
    // exist.
    skin.description(
        "<cursor name=\"hand\" path=\"hand.cur\"/>\n<cursor name=\"broken\" path=\"broken.cur\"/>\n"
        "<cursor name=\"beam\" path=\"missing.cur\"/>\n");
    DescriptionRef description(skin.load());
    ASSERT_TRUE(description.get());

    UCursor* hand = description->getCursor("hand");
    ASSERT_NE(hand, nullptr);
    ASSERT_NE(hand->getImage(), nullptr);
    EXPECT_EQ(description->getCursor("hand"), hand);
    EXPECT_EQ(description->getCursor("broken"), nullptr);
    // An element whose file cannot be loaded answers none. The lookup does not fall through to the
    // standard cursors, although cross, which has no element, is found there below.
    EXPECT_EQ(description->getCursor("beam"), nullptr) << "the skin's element stands for the name";
    EXPECT_EQ(description->getCursor("no-such-cursor"), nullptr);
    EXPECT_EQ(description->getCursor(""), nullptr);

    UCursor* cross = UCursor::getCursor(UCursor::kCross);
    // The test holds a reference of its own from here on, released in its last line. Counting
    // relative to it avoids depending on who else uses the standard cursor.
    const int32 references = cross->getRefCount();
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(description->getCursor("cross"), cross);
    }
    // Five lookups raise the count by one in total, so the description must remember the cursor
    // instead of taking a reference each time.
    EXPECT_EQ(cross->getRefCount(), references + 1) << "the description keeps one reference";
    // Released by hand so that the count can be checked while the test is still running. The
    // pointer is then cleared, as it must not be released again when the holder goes out of scope.
    description->release();
    description.description = nullptr;
    EXPECT_EQ(cross->getRefCount(), references);
    cross->release();
}

// Collections, shapes, animations and fonts.

TEST(ResourceObjects, CollectionsHoldTheirLoadableBitmapsInOrder)
{
    SkinFolder skin;
    skin.picture("a.png", 1, 1);
    skin.picture("b.png", 2, 2);
    // The element that cannot be loaded stands between the two good ones. It leaves no gap: two
    // moves up to index 1, and the sizes 1 and 2 tell which picture is where.
    skin.description("<collection name=\"set\">\n<bitmap name=\"one\" path=\"a.png\"/>\n"
                     "<bitmap name=\"gone\" path=\"missing.png\"/>\n<bitmap name=\"two\" path=\"b.png\"/>\n"
                     "</collection>\n<collection name=\"empty\"/>\n");
    DescriptionRef description(skin.load());
    ASSERT_TRUE(description.get());
    UBitmapCollection* set = description->getCollection("set");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->count(), 2);
    EXPECT_EQ(set->at(0)->getWidth(), 1);
    EXPECT_EQ(set->at(1)->getWidth(), 2);
    EXPECT_EQ(description->getCollection("set"), set);
    // A collection without bitmaps gives the same answer as a name that does not exist.
    EXPECT_EQ(description->getCollection("empty"), nullptr);
    EXPECT_EQ(description->getCollection("none"), nullptr);
}

TEST(ResourceObjects, ShapesTakeTheAreasWhoseBitmapsHaveAMaskColour)
{
    SkinFolder skin;
    skin.picture("a.png", 4, 4);
    // Of the three areas one names a bitmap with a mask, one a bitmap without and one nothing at
    // all. The first alone can give the window an outline.
    skin.description(
        "<bitmap name=\"masked\" path=\"a.png\" mask=\"#FF00FF\"/>\n"
        "<bitmap name=\"unmasked\" path=\"a.png\"/>\n"
        "<shape name=\"window\">\n<area bitmap=\"masked\" attach=\"right|bottom\" offset=\"2,3\"/>\n"
        "<area bitmap=\"unmasked\"/>\n<area bitmap=\"missing\"/>\n</shape>\n"
        "<shape name=\"bare\"/>\n");
    DescriptionRef description(skin.load());
    ASSERT_TRUE(description.get());
    EXPECT_EQ(description->getShape("bare"), nullptr);
    EXPECT_EQ(description->getShape("none"), nullptr);
    Veltraxon::IWindowShape* shape = description->getShape("window");
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(description->getShape("window"), shape);
    UView* areas = static_cast<UComplexWindowShape*>(shape)->getAreaView();
    // The other two areas are dropped and the shape is still made from the one that remains. The
    // count is asserted because the casts below use the first subview.
    ASSERT_EQ(areas->countSubViews(), 1);
    auto* area = static_cast<UShapeArea*>(areas->getSubView(0));
    auto* mask = static_cast<UBitmapMaskShape*>(area->getShape());
    // The area uses the element's bitmap itself, not a copy.
    EXPECT_EQ(mask->getBitmap(), description->findBitmapNode("masked")->getBitmap());
    // The components are wider than a byte, so they are shifted down by eight to compare with the
    // two hex digits in #FF00FF.
    EXPECT_EQ(mask->getMaskColor().getRed() >> 8, 0xFF);
    EXPECT_EQ(mask->getMaskColor().getGreen() >> 8, 0);
    // The words right and bottom are combined into one value with two bits set.
    EXPECT_EQ(area->getAttachment(), 0xC00u);
}

TEST(ResourceObjects, BitmapFontsAndAnimationsUseTheBitmapTheyName)
{
    SkinFolder skin;
    skin.picture("digits.png", 20, 8);
    // Twenty pixels in ten columns make two for each digit. The charwidth list overrides single
    // characters, here a width of 3 for the digit 1, and a comma at its end is accepted.
    skin.description("<bitmap name=\"digits\" path=\"digits.png\"/>\n"
                     "<filmstrip name=\"spin\" path=\"digits\" framecount=\"4\" framealign=\"horizontal\"/>\n"
                     "<bitmapfont name=\"led\" bitmap=\"digits\" chars=\"0123456789\" columns=\"10\" "
                     "charwidth=\"1=3,\"/>\n"
                     "<bitmapfont name=\"lost\" bitmap=\"missing\" chars=\"01\"/>\n"
                     "<animation name=\"turn\" bitmap=\"spin\" mode=\"repeat\"/>\n"
                     "<animation name=\"flat\" bitmap=\"digits\"/>\n");
    DescriptionRef description(skin.load());
    ASSERT_TRUE(description.get());
    UBitmapFont* led = description->getBitmapFont("led");
    ASSERT_NE(led, nullptr);
    // The font draws from the bitmap the description already holds, which is why both must be the
    // same object.
    EXPECT_EQ(led->getPicture(), description->getBitmap("digits", true));
    EXPECT_EQ(led->getChars(), "0123456789");
    EXPECT_EQ(led->getColumns(), 10);
    EXPECT_EQ(led->getIntegerMetrics().at(u'1'), 3);
    EXPECT_EQ(description->getBitmapFont("led"), led);
    // A font whose bitmap cannot be found is not made at all, rather than made without a picture.
    EXPECT_EQ(description->getBitmapFont("lost"), nullptr);

    UAnimation* turn = description->createAnimation("turn", nullptr, nullptr);
    ASSERT_NE(turn, nullptr);
    EXPECT_TRUE(turn->isA("UFilmStripAnimation"));
    // createAnimation hands over a new object, so the caller releases it, unlike the fonts and
    // bitmaps above, which the description keeps.
    turn->release();
    EXPECT_EQ(description->createAnimation("flat", nullptr, nullptr), nullptr)
        << "no film strip, and no built-in animation of that name";
}

// Presets.

namespace
{

// A preset file as the preset lists write one: the object under "Preset".
std::string presetFile(const char* stem, const char* text)
{
    FAttributes list;
    auto* object = new FNPath(SkinTesting::wideText(text).c_str(), FPath::kFile);
    list.setObject("Preset", object, 1);
    QuivraTesting::TempFolder scratch("preset");
    FNPath* path = new FNPath(SkinTesting::wideText(scratch.at("p.xml")).c_str(), FPath::kFile);
    // Stays empty when the file system or the file is not available. The caller asserts on that,
    // so a broken setup is not mistaken for a preset that was refused.
    std::string bytes;
    if (FNFileSystem* files = FNFileSystem::instance())
        if (FStream* stream = files->createFile(path, FFileSystem::kWriteMode, nullptr))
        {
            {
                // The archive lives in a block of its own, so it is finished before the stream
                // beneath it is closed.
                FXmlArchive archive(stream, true);
                // The document is named after the list, so the stem has to match the data
                // attribute in the skin: "SkinPresetsTestList" gives "SkinPresetsTestListPreset".
                archive.writeDocument((std::string(stem) + "Preset").c_str(), list);
            }
            // Closed before reading back, so that everything written has reached the file.
            files->closeFile(stream);
            bytes = QuivraTesting::readFile(scratch.at("p.xml"));
        }
    path->release();
    return bytes;
}

} // namespace

TEST(ResourcePresets, SkinPresetsJoinTheirListOnceAcrossLoads)
{
    const char* id = "SkinPresetsTestList";
    SkinFolder skin;
    const std::string file = presetFile(id, "/somewhere/one");
    ASSERT_FALSE(file.empty());
    skin.write("presets/one.xml", file);
    skin.write("presets/two.xml", file);
    skin.write("presets/bad.xml", "<nothing/>");
    // Of the five elements, One and Two can join. Bad names a file with other content, Missing
    // names no file, and Outside leaves the skin.
    skin.description(std::string("<preset name=\"One\" path=\"presets/one.xml\" data=\"") + id + "\"/>\n" +
                     "<preset name=\"Two\" path=\"presets/two.xml\" data=\"" + id +
                     "\" flags=\"temporary\"/>\n" + "<preset name=\"Bad\" path=\"presets/bad.xml\" data=\"" +
                     id + "\"/>\n" + "<preset name=\"Missing\" path=\"presets/missing.xml\" data=\"" + id +
                     "\"/>\n" + "<preset name=\"Outside\" path=\"../one.xml\" data=\"" + id + "\"/>\n");
    // A valid preset is placed outside as well, so that the Outside element is refused for its
    // path and not for lack of a file.
    skin.write("../one.xml", file);
    for (int run = 0; run < 2; ++run)
    {
        DescriptionRef description(skin.load());
        ASSERT_TRUE(description.get());
        // The first run adds One and Two. The second loads the same skin into a pool that still
        // has them and adds nothing, so entries are not doubled when a skin is loaded again.
        EXPECT_EQ(description->loadPresets(), run == 0 ? 2 : 0) << "run " << run;
    }
    FPresetList* list = FPresetPool::instance().findExistingList(id);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(std::u16string(list->getName(0)), u"One");
    // The preset flagged temporary cannot be removed from the list, while the one without the flag
    // can.
    EXPECT_TRUE(list->isRemovable(0));
    EXPECT_EQ(std::u16string(list->getName(1)), u"Two");
    EXPECT_FALSE(list->isRemovable(1));
    EXPECT_TRUE(list->getObject(0)->isA("FNPath")) << list->getObject(0)->className();
    // The pool is shared by the whole process, so the list is removed for a repeated run to start
    // from nothing again.
    FPresetPool::instance().removeList(id);
}

} // namespace ResourceTests
