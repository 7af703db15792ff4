/*
 * Exercises the plug-in bitmap object, mostly through the interface pointer that the host classes
 * return for an identifier, and once on the implementation class itself to read pixel colours. A
 * bitmap starts out empty, gets its picture from create or load, and from then on answers getInfo,
 * getRowAddress and getBitmap. The calls report by number: 0 for success, 1 when there is nothing
 * to give or a file does not read, 2 for a refused argument. A failed create or load leaves the
 * earlier picture in place, so the tests ask for the size again afterwards.
 */
#include "gui/graphics/ubitmapimp.h"
#include "gui/graphics/ucolor.h"

#include "base/files/fnpath.h"
#include "base/files/fpath.h"
#include "base/notify/fhostclasses.h"
#include "gui/graphics/udibitmap.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace PluginBitmapTesting
{

// What a plug-in gets from the host classes: the interface, called through
// its slots only.
Veltraxon::IBitmap3* makeBitmap(const Veltraxon::TUID identifier)
{
    // The registrars run before the lookup so that the bitmap identifiers are known by then. Each
    // test comes through here, so running them again in one process has to do no harm.
    FHostClasses::runRegistrars();
    // The cast is not checked, so the identifier must be one that creates a bitmap. The caller
    // owns the reference and ends it with release.
    return static_cast<Veltraxon::IBitmap3*>(FHostClasses::getInstance(identifier));
}

TEST(UBitmapImpTest, MakesAndDescribesBitmapsThroughTheInterface)
{
    Veltraxon::IBitmap3* bitmap = makeBitmap(Veltraxon::IBitmap::iid);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->getVersion(), 3);

    Veltraxon::BitmapInfo info;
    // The junk fill proves that the zero width and the null pixels seen below were written by
    // getInfo and not merely left over.
    std::memset(&info, 0x55, sizeof info);
    EXPECT_EQ(bitmap->getInfo(&info), 0);
    EXPECT_EQ(info.width, 0) << "an empty object tells by its width 0";
    EXPECT_EQ(info.pixels, nullptr);
    EXPECT_EQ(bitmap->getInfo(nullptr), 2);
    EXPECT_EQ(bitmap->getRowAddress(0), nullptr);
    // Any non-null value will do here. It is never followed, and it shows that getBitmap sets the
    // pointer to null when it has no bitmap to give.
    UDIBitmap* out = reinterpret_cast<UDIBitmap*>(&info);
    EXPECT_EQ(bitmap->getBitmap(&out), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(bitmap->getBitmap(nullptr), 2);

    ASSERT_EQ(bitmap->create(16, 8, 32), 0);
    ASSERT_EQ(bitmap->getInfo(&info), 0);
    EXPECT_EQ(info.width, 16);
    EXPECT_EQ(info.height, 8);
    EXPECT_EQ(info.depth, 32);
    EXPECT_NE(info.handle, nullptr);
    // Rows are reached by rowBytes, the distance between row starts, and not by a width worked out
    // by the caller. With 8 rows the valid indexes are 0 to 7.
    EXPECT_EQ(bitmap->getRowAddress(1), static_cast<uint8*>(info.pixels) + info.rowBytes);
    EXPECT_EQ(bitmap->getRowAddress(7), static_cast<uint8*>(info.pixels) + 7 * info.rowBytes);
    // Rows outside the picture are not handed out.
    EXPECT_EQ(bitmap->getRowAddress(8), nullptr);
    EXPECT_EQ(bitmap->getRowAddress(-1), nullptr);

    // Refused sizes keep the bitmap there was.
    for (auto [w, h] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{-3, 4}})
        EXPECT_EQ(bitmap->create(w, h, 32), 2);
    // Width 16 shows that none of the three refused sizes replaced the picture. A successful
    // getBitmap also gives the caller a reference of its own, which is the one still counted after
    // the object is gone.
    ASSERT_EQ(bitmap->getBitmap(&out), 0);
    EXPECT_EQ(out->getWidth(), 16);
    bitmap->release();
    // The bitmap handed out outlives the object.
    EXPECT_EQ(out->getRefCount(), 1);
    out->release();
}

TEST(UBitmapImpTest, OnlyTheFirstIdentifierAnswersTheInterface)
{
    for (const Veltraxon::FUID* identifier :
         {&Veltraxon::IBitmap::iid, &UBitmapImp::kClassId2, &UBitmapImp::kClassId3})
    {
        Veltraxon::IBitmap3* bitmap = makeBitmap(*identifier);
        ASSERT_NE(bitmap, nullptr) << "each identifier creates";
        void* answered = nullptr;
        EXPECT_EQ(bitmap->queryInterface(Veltraxon::IBitmap::iid, &answered), Veltraxon::kResultOk);
        EXPECT_EQ(answered, bitmap);
        // A successful queryInterface added a reference, so it is given back here. The one from
        // creation is released at the end of the loop.
        static_cast<Veltraxon::IBitmap3*>(answered)->release();
        answered = nullptr;
        // The two class identifiers serve for creating only. The object does not accept them as
        // names of an interface.
        EXPECT_NE(bitmap->queryInterface(UBitmapImp::kClassId2, &answered), Veltraxon::kResultOk);
        EXPECT_NE(bitmap->queryInterface(UBitmapImp::kClassId3, &answered), Veltraxon::kResultOk);
        bitmap->release();
    }
}

TEST(UBitmapImpTest, LoadsAPictureFileNamedByAPath)
{
    QuivraTesting::TempFolder folder("pluginbitmap");
    ASSERT_FALSE(folder.path.empty());
    auto* picture = new UDIBitmap(UPoint(5, 4), 32);
    picture->fill(UColor(0xFFFF, 0, 0));
    std::string file = folder.at("picture.bmp");
    // Each byte becomes one UTF-16 unit, which gives the right path as long as the folder's name
    // is plain ASCII.
    std::u16string text(file.begin(), file.end());
    FNPath path(text.c_str(), FPath::kFile);
    ASSERT_TRUE(UDIBitmap::saveToFile(picture, &path, false, 0));
    picture->release();

    Veltraxon::IBitmap3* bitmap = makeBitmap(Veltraxon::IBitmap::iid);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->load(nullptr, 32), 2);
    // The path's interface, as a plug-in holds it.
    Veltraxon::FUnknown* face = nullptr;
    ASSERT_EQ(path.queryInterface(Veltraxon::IPath::iid, reinterpret_cast<void**>(&face)),
              Veltraxon::kResultOk);
    EXPECT_EQ(bitmap->load(face, 32), 0);
    // The reference taken by queryInterface is returned once the load is done. The path object
    // itself lives on the stack, and the variable is used again for the second path.
    face->release();
    Veltraxon::BitmapInfo info;
    bitmap->getInfo(&info);
    EXPECT_EQ(info.width, 5);
    EXPECT_EQ(info.height, 4);

    // A file that does not read keeps the bitmap.
    FNPath missing(u"/nonexistent/quivra/picture.bmp", FPath::kFile);
    ASSERT_EQ(missing.queryInterface(Veltraxon::IPath::iid, reinterpret_cast<void**>(&face)),
              Veltraxon::kResultOk);
    // The result is 1 and not 2 because the argument is a proper path and only its file cannot be
    // read.
    EXPECT_EQ(bitmap->load(face, 32), 1);
    face->release();
    bitmap->getInfo(&info);
    EXPECT_EQ(info.width, 5);

    // An object that is no path is refused.
    EXPECT_EQ(bitmap->load(bitmap, 32), 2);
    bitmap->release();
}

// The set-up controller reads the theme colour off a 32-bit copy of a skin
// bitmap: bytes 2 to 4 of a pixel, each as the high byte of a channel.
TEST(UBitmapImpTest, PixelColoursComeFromBytesTwoToFourOfThePixel)
{
    auto* bitmap = new UBitmapImp;
    UColor colour(uint16(1), uint16(2), uint16(3));
    // Without a picture even the point (0, 0) lies outside, so there is no colour to read.
    EXPECT_FALSE(bitmap->getPixelColor(Veltraxon::Point(0, 0), colour));
    ASSERT_EQ(bitmap->create(5, 3, 32), 0);
    uint8* row = bitmap->getRowAddress(2);
    ASSERT_NE(row, nullptr);
    const uint8 bytes[4] = {0x11, 0xA0, 0x0B, 0xFF};
    // Pixel 4 starts 4 * 4 = 16 bytes into the row and is the last of the 5. The first byte, 0x11,
    // is the one that must not turn up in the colour.
    std::memcpy(row + 4 * 4, bytes, 4);
    ASSERT_TRUE(bitmap->getPixelColor(Veltraxon::Point(4, 2), colour));
    EXPECT_EQ(colour.getRed(), 0xA000);
    EXPECT_EQ(colour.getGreen(), 0x0B00);
    EXPECT_EQ(colour.getBlue(), 0xFF00);
    // The pixel to its left on the row above is another one.
    ASSERT_TRUE(bitmap->getPixelColor(Veltraxon::Point(3, 1), colour));
    EXPECT_EQ(colour.getRed(), 0);
    // Each point lies one step past a different edge of the 5 by 3 picture.
    for (const Veltraxon::Point outside :
         {Veltraxon::Point(5, 0), Veltraxon::Point(-1, 0), Veltraxon::Point(0, 3), Veltraxon::Point(0, -1)})
    {
        // The colour is set afresh for each point, so a red of 1 afterwards shows that a refused
        // read leaves the caller's colour alone.
        colour = UColor(uint16(1), uint16(2), uint16(3));
        EXPECT_FALSE(bitmap->getPixelColor(outside, colour)) << outside.x << "," << outside.y;
        EXPECT_EQ(colour.getRed(), 1);
    }
    bitmap->releaseRef();
}

} // namespace PluginBitmapTesting
