/*
 * Checks the base class and type registry of graphic file handlers, then the hand-over of pixels
 * between images and bitmaps. The registry tests register handlers under file types and look them
 * up by one field at a time. A handler that counts its live instances makes the release of a
 * refused one visible. Registered entries stay for the rest of the program, so the names must
 * differ from run to run. The bitmap test moves an image in and reads it back through independent
 * copies and a clone.
 */
#include "gui/graphics/ugraphicfilehandler.h"

#include "base/files/ffiletype.h"
#include "gui/graphics/ubitmap.h"
#include "platform/imageio/image.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// A handler that counts how many of its kind are alive.
class CountedHandler : public UGraphicFileHandler
{
public:
    CountedHandler() { ++alive; }
    // The copy constructor counts as well, because the destructor counts down for copies too;
    // without it alive would drift below the true number.
    CountedHandler(const CountedHandler& other) : UGraphicFileHandler(other) { ++alive; }
    ~CountedHandler() override { --alive; }
    bool load(UBitmap*, FStream*) override { return false; }

    static inline int alive = 0;
};

TEST(UGraphicFileHandlerTest, BaseAnswersNothing)
{
    CountedHandler handler;
    EXPECT_FALSE(handler.canSave());
    EXPECT_FALSE(handler.save(nullptr, nullptr));
    EXPECT_EQ(handler.createSettingsView(), nullptr);
    EXPECT_EQ(handler.getErrorText(), nullptr);
    EXPECT_TRUE(handler.isA("UGraphicFileHandler"));
    EXPECT_TRUE(handler.isA("CmObject"));
}

TEST(UGraphicFileHandlerTest, RegistryKeepsACopyOfTheTypeAndRefusesMatchingTypes)
{
    // The registry keeps its types for the program: each run of the test
    // registers names of its own ("RG01", "rgt1-1", ...).
    static int32 run = 0;
    // Run 1 gives the tag "-10" and run 12 gives "-21", the lower digit first. Two digits hold 100
    // different tags, so run 101 would repeat the names of run 1 and be refused.
    ++run;
    const std::u16string tag =
        u"-" + std::u16string(1, char16(u'0' + run % 10)) + std::u16string(1, char16(u'0' + run / 10 % 10));
    // Dropping the dash keeps the code at four characters, such as "RG10".
    const std::u16string code = u"RG" + tag.substr(1);
    const std::u16string one = u"rgt1" + tag, two = u"rgt2" + tag, three = u"rgt3" + tag,
                         other = u"other" + tag, mime = u"image/x-registry-test" + tag;
    FFileType type(u"Registry Test", code.c_str(), one.c_str(), one.c_str(), mime.c_str());
    auto* first = new CountedHandler;
    ASSERT_TRUE(UGraphicFileHandler::registerHandler(type, first));
    // The registry holds a copy: changing the caller's type changes nothing.
    type.clear();
    EXPECT_EQ(UGraphicFileHandler::findHandler(FFileType(nullptr, nullptr, one.c_str())), first);
    EXPECT_EQ(UGraphicFileHandler::findHandler(FFileType(nullptr, nullptr, nullptr, nullptr, mime.c_str())),
              first);
    EXPECT_EQ(UGraphicFileHandler::findHandler(FFileType(nullptr, code.c_str())), first);
    // The name in two was never registered, so a well-formed type without a match gives null just
    // as the empty type below does.
    EXPECT_EQ(UGraphicFileHandler::findHandler(FFileType(nullptr, nullptr, two.c_str())), nullptr);
    EXPECT_EQ(UGraphicFileHandler::findHandler(FFileType()), nullptr);

    // Any shared field makes a type equal; the refused handler is released.
    int before = CountedHandler::alive;
    // Only the MIME type is shared with the first entry; the extension is new. That one match is
    // enough for a refusal, and the lookup further down shows that the new extension was not added
    // either.
    EXPECT_FALSE(UGraphicFileHandler::registerHandler(
        FFileType(u"Other", nullptr, other.c_str(), other.c_str(), mime.c_str()), new CountedHandler));
    EXPECT_EQ(CountedHandler::alive, before);
    EXPECT_EQ(UGraphicFileHandler::findHandler(FFileType(nullptr, nullptr, other.c_str())), nullptr);

    // The extension in three is unused, so the null handler alone causes this refusal.
    EXPECT_FALSE(UGraphicFileHandler::registerHandler(FFileType(nullptr, nullptr, three.c_str()), nullptr));
}

TEST(UGraphicFileHandlerTest, DefaultTypeIsMadeOnce)
{
    const FFileType& type = UGraphicFileHandler::getDefaultFileType();
    // Comparing addresses proves that both calls return the same object, not merely equal ones.
    EXPECT_EQ(&type, &UGraphicFileHandler::getDefaultFileType());
    EXPECT_EQ(std::u16string(type.getName().text16()), u"Meta Bitmap Importer");
    EXPECT_EQ(type.getMacType(), 0x2A2A2A2Au);
    EXPECT_EQ(std::u16string(type.getMimeType().text16()), u"image/***");
}

TEST(UBitmapTest, TakesImagesOverAndHandsOutCopies)
{
    UBitmap bitmap;
    EXPECT_FALSE(bitmap.hasPixels());
    EXPECT_EQ(bitmap.createImage(), nullptr);
    Platform::Image empty;
    EXPECT_FALSE(bitmap.setFromImage(empty));

    Platform::Image image;
    ASSERT_TRUE(image.allocate(3, 2));
    image.setPixel(2, 1, 0x80112233);
    image.setPixel(1, 0, 0xFF445566);
    ASSERT_TRUE(bitmap.setFromImage(image));
    // The bitmap takes the pixels instead of copying them, so the source is left empty with a
    // width of 0.
    EXPECT_TRUE(image.isEmpty());
    EXPECT_EQ(image.getWidth(), 0);
    EXPECT_EQ(bitmap.getWidth(), 3);
    EXPECT_EQ(bitmap.getHeight(), 2);

    std::unique_ptr<Platform::Image> copy = bitmap.createImage();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getPixel(2, 1), 0x80112233u);
    // Writing to the copy must not reach the bitmap, which the next createImage() confirms.
    copy->setPixel(2, 1, 0);
    EXPECT_EQ(bitmap.createImage()->getPixel(2, 1), 0x80112233u);

    // A copy is drawn: opaque pixels come over as they are, translucent ones
    // premultiplied, as drawing into a bitmap writes them.
    CmObject* clone = bitmap.clone();
    auto* cloned = static_cast<UBitmap*>(clone);
    EXPECT_EQ(cloned->createImage()->getPixel(1, 0), 0xFF445566u);
    // Each channel is scaled by 0x80/255: 0x11 (17) becomes 8.5 and rounds to 9, 0x22 (34) becomes
    // 17 or 0x11, and 0x33 (51) becomes 25.6 and rounds to 26 or 0x1A.
    EXPECT_EQ(cloned->createImage()->getPixel(2, 1), 0x8009111Au);
    clone->release();
}

} // namespace
