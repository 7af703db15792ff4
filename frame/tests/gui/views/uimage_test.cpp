/*
 * Checks the image views, from the factory that chooses a class by style to scaling, animation,
 * file drops and the preview, mostly on small bitmaps of one colour. Sizes differ on purpose, so
 * that a width alone tells which picture is shown. Many tests end by releasing the views first and
 * then their bitmaps, and some check that a count is back at 1. The platform display, the
 * controller's mouse position and the default pool are shared by the whole program, so tests that
 * set a display or store a path clear it again.
 */
#include "gui/views/uimage.h"

#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"
#include "../graphics/bitmaptesting.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/ufilmstrip.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uanimation.h"
#include "gui/views/udragpack.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ImageTesting
{

using BitmapTesting::pixelOf;

// Returns a 32-bit bitmap with one reference, which the caller must release. The colour is
// 0xAARRGGBB, so 0xFF0000FF is opaque blue.
UDIBitmap* solid(int32 w, int32 h, uint32 argb)
{
    auto* bitmap = new UDIBitmap(UPoint(w, h), 32);
    for (int32 y = 0; y < h; ++y)
        for (int32 x = 0; x < w; ++x)
            BitmapTesting::setPixel(*bitmap, x, y, argb);
    return bitmap;
}

// The low byte is matched as a whole, not bit by bit. 0x101 has the low byte 0x01 and makes a
// scaled image that keeps 0x100 as a flag, while 0x03 and 0x12 match no special kind and fall back
// to the plain image.
TEST(UImageTest, TheFactoryPicksTheKindByTheStylesLowByte)
{
    struct Case
    {
        int32 style;
        const char* kind; // null: no image
        // Compared only for the two kinds that have flags; the 0 in the other rows is a filler.
        int32 flags;      // of the scaled and repeated kinds
    };
    const Case cases[] = {
        {0x06, "URepeatedImage", 0x06},
        {0x02, "URepeatedImage", 0x02},
        {0x03, "UImage", 0},
        {0x101, "UScaledImage", 0x100},
        {0x01, "UScaledImage", 0},
        {0x11, "UCustomImage", 0},
        {0x10, "UCustomImage", 0},
        {0x08, "UAnimatedImage", 0},
        {0x20, "UTiledMarginImage", 0},
        {0x40, "UTiledBorderImage", 0},
        {0x00, "UImage", 0},
        {0x12, "UImage", 0},
    };
    UDIBitmap* bitmap = solid(4, 4, 0xFF112233);
    for (const Case& c : cases)
    {
        UImage* image = UImage::create(URect(0, 0, 10, 10), bitmap, c.style, URect());
        ASSERT_NE(image, nullptr) << c.style;
        EXPECT_STREQ(image->className(), c.kind) << std::hex << c.style;
        if (auto* scaled = dynamic_cast<UScaledImage*>(image))
        {
            EXPECT_EQ(scaled->getFlags(), c.flags);
        }
        if (auto* repeated = dynamic_cast<URepeatedImage*>(image))
        {
            EXPECT_EQ(repeated->getFlags(), c.flags);
        }
        image->release();
    }
    // Custom images need a bitmap to start from; without one the factory returns null and the
    // caller has to check.
    EXPECT_EQ(UImage::create(URect(0, 0, 10, 10), nullptr, 0x10, URect()), nullptr);
    EXPECT_EQ(UImage::create(URect(0, 0, 10, 10), nullptr, 0x11, URect()), nullptr);
    EXPECT_EQ(bitmap->getRefCount(), 1) << "every image let its bitmap go";
    bitmap->release();

    EXPECT_EQ(UImage::styleBitOf("tiledborder"), 0x40);
    EXPECT_EQ(UImage::styleBitOf("keepaspect"), 0x100);
    // A name not known in exactly this spelling gives 0, not an error.
    EXPECT_EQ(UImage::styleBitOf("Scale"), 0);
}

// The sum of the four margins decides, not each one: -2 + 2 + 0 + 0 is 0 and gives 18 on every
// side, while 0, 0, 0, 1 adds up to 1 and is kept.
TEST(UImageTest, TiledMarginsAddingUpToZeroBecomeEighteen)
{
    struct Case
    {
        URect given;
        URect used;
    };
    const Case cases[] = {{URect(0, 0, 0, 0), URect(18, 18, 18, 18)},
                          {URect(-2, 2, 0, 0), URect(18, 18, 18, 18)},
                          {URect(0, 0, 0, 1), URect(0, 0, 0, 1)},
                          {URect(4, 5, 6, 7), URect(4, 5, 6, 7)}};
    for (const Case& c : cases)
    {
        auto* image = new UTiledMarginImage(URect(0, 0, 50, 50), nullptr, 0x20, c.given);
        EXPECT_EQ(image->getMargins(), c.used);
        image->release();
    }
}

// Width and height are filled in separately, from the left and top edges. A frame at (10, 5) of no
// size with a 40 x 20 bitmap ends at 10 + 40 = 50 and 5 + 20 = 25; in the second case the height
// of 30 is kept and only the right edge moves. A frame with both sizes stays as it is, even if the
// bitmap is larger.
TEST(UImageTest, AnEmptyFrameTakesTheBitmapsSize)
{
    UDIBitmap* bitmap = solid(40, 20, 0xFF000000);
    struct Case
    {
        URect frame;
        URect made;
    };
    const Case cases[] = {{URect(10, 5, 10, 5), URect(10, 5, 50, 25)},
                          {URect(10, 5, 10, 35), URect(10, 5, 50, 35)}, // only the width
                          {URect(10, 5, 20, 15), URect(10, 5, 20, 15)}};
    for (const Case& c : cases)
    {
        auto* image = new UImage(c.frame, bitmap);
        EXPECT_EQ(image->getFrameRect(), c.made);
        EXPECT_EQ(image->getSizeRect().getWidth(), c.made.getWidth());
        image->release();
    }
    bitmap->release();
}

TEST(UImageTest, ABoundValuePicksThePictureShown)
{
    // Three different colours in a fixed order: the index in this list is the value that should
    // show the picture.
    std::vector<UDIBitmap*> bitmaps{solid(2, 2, 0xFF0000FF), solid(2, 2, 0xFF00FF00),
                                    solid(2, 2, 0xFFFF0000)};
    auto* image = new UImage(URect(0, 0, 2, 2), bitmaps[0]);
    image->addBitmap(bitmaps[1]);
    image->addBitmap(bitmaps[2]);
    // The range reaches past both ends of the picture list, so that -1 and 3 arrive at the image
    // as indexes without a picture.
    auto* value = new UIntValue(-5, 5);
    image->setValue(value);
    struct Case
    {
        int32 value;
        UBitmap* shown;
    };
    for (const Case& c :
         {Case{2, bitmaps[2]}, Case{0, bitmaps[0]}, Case{3, nullptr}, Case{-1, nullptr}, Case{1, bitmaps[1]}})
    {
        value->setValue(c.value);
        // Called by hand with the value as sender; the image compares the sender with its bound
        // value before it reads the index.
        image->update(value, 1);
        EXPECT_EQ(image->getCurrent(), c.shown) << c.value;
    }
    // Another sender changes nothing.
    image->update(bitmaps[0], 1);
    // The last value was 1, so the second picture must still be shown.
    EXPECT_EQ(image->getCurrent(), bitmaps[1]);

    // A copy holds its own references.
    auto* copy = static_cast<UImage*>(image->clone());
    EXPECT_EQ(copy->countPictures(), 3);
    // One reference each for the test, the image and its copy. If the copy only shared pointers,
    // releasing both would free the bitmap too early.
    EXPECT_EQ(bitmaps[0]->getRefCount(), 3);
    copy->release();
    image->release();
    EXPECT_EQ(value->getRefCount(), 1);
    value->release();
    for (UDIBitmap* bitmap : bitmaps)
    {
        EXPECT_EQ(bitmap->getRefCount(), 1);
        bitmap->release();
    }
}

// Records the mouse messages of an image.
class Listener : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        // Null when the message carries no position; then the name is recorded alone, as for
        // "AnimationDone".
        auto* where = dynamic_cast<UPoint*>(message.getObject("Where"));
        heard.push_back(std::string(message.getName()) +
                        (where ? " " + std::to_string(where->x) + "," + std::to_string(where->y) : ""));
        return true;
    }
    std::vector<std::string> heard;
};

TEST(UImageTest, NumberedPicturesInOrder)
{
    // Made from resource numbers: 100 is the first and 3 the count. Unlike the constructor that
    // takes a bitmap, this one leaves an empty frame empty.
    auto* image = new UImage(URect(0, 0, 0, 0), 100, 3, 0);
    ASSERT_EQ(image->countPictures(), 3);
    ASSERT_NE(image->getCurrent(), nullptr);
    EXPECT_TRUE(image->getCurrent()->isA("UBitmapResource"));
    EXPECT_EQ(image->getFrameRect(), URect(0, 0, 0, 0)) << "the frame is kept as given";
    image->addResourceBitmap(200, 0);
    EXPECT_EQ(image->countPictures(), 4);
    image->release();

    auto* none = new UImage(URect(0, 0, 5, 5), 100, 0, 0);
    EXPECT_EQ(none->countPictures(), 0);
    EXPECT_EQ(none->getCurrent(), nullptr);
    none->addResourceBitmap(7, 0);
    EXPECT_NE(none->getCurrent(), nullptr) << "the first added becomes current";
    none->release();
}

TEST(UImageTest, MouseMessagesGoToTheListener)
{
    auto* image = new UImage(URect(0, 0, 10, 10), nullptr);
    EXPECT_FALSE(image->onMouseEnter(Veltraxon::Point(1, 1)));
    // Lives on the stack and is not reference counted by the test, so the image has to be released
    // before the listener goes out of scope.
    Listener listener;
    image->setListener(&listener);
    EXPECT_TRUE(image->onMouseEnter(Veltraxon::Point(1, 1)));
    image->onMouseDown(Veltraxon::Point(3, 4));
    image->onMouseMove(Veltraxon::Point(5, 6));
    image->onMouseUp(Veltraxon::Point(7, 8));
    // The enter above returned true but left no line here: with a listener it is accepted, yet no
    // message is sent for it.
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"MouseDown 3,4", "MouseMove 5,6", "MouseUp 7,8"}));
    image->release();
}

TEST(UScaledBitmapTest, CopiesOncePerSizeAndKeepsTheSourceAtItsOwnSize)
{
    UDIBitmap* source = solid(8, 4, 0xFF336699);
    auto* scaler = new UScaledBitmap(source, UPoint(8, 4));
    // At the source's own size the source itself is handed out, and no copy is made.
    EXPECT_EQ(scaler->getScaled(), source);
    scaler->setSize(UPoint(16, 8));
    UBitmap* copy = scaler->getScaled();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy->getWidth(), 16);
    scaler->setSize(UPoint(16, 8));
    EXPECT_EQ(scaler->getScaled(), copy) << "the same size makes no new copy";
    // The far corner of the 16 x 8 copy. With a source of one colour, the expected value does not
    // depend on how pixels are blended.
    EXPECT_EQ(pixelOf(*static_cast<UDIBitmap*>(copy), 15, 7), 0xFF336699u);
    scaler->setSize(UPoint(8, 4));
    EXPECT_EQ(scaler->getScaled(), source);
    scaler->release();
    EXPECT_EQ(source->getRefCount(), 1);
    source->release();
}

TEST(UAnimatedImageTest, FilmStripsAnimateAndOtherBitmapsDrawPlainly)
{
    UDIBitmap* plain = solid(4, 4, 0xFF000000);
    auto* still = new UAnimatedImage(URect(0, 0, 4, 4), plain, 1, nullptr, 17);
    EXPECT_EQ(still->getAnimation(), nullptr);
    still->release();

    auto* strip = new UFilmStrip(plain, 2, 1, 40, 0);
    auto* moving = new UAnimatedImage(URect(0, 0, 4, 4), strip, 1, nullptr, 17);
    ASSERT_NE(moving->getAnimation(), nullptr);
    EXPECT_TRUE(moving->getAnimation()->isA("UFilmStripAnimation"));
    // Taken from the style argument, which is 1 for this image.
    EXPECT_EQ(moving->getAnimation()->getFlags() & 0x0F, 1) << "the repeat field from the low bits";
    // The image receives its own animation's messages, which is how it can pass the end on to its
    // listener.
    EXPECT_EQ(moving->getAnimation()->getReceiver(), moving);

    // The run value starts and stops it.
    auto* run = new UIntValue(0, 1);
    moving->setRunValue(run);
    run->setValue(1);
    // Setting the value does not have to reach the image by itself here; `update` is called
    // directly to hand over the change.
    moving->update(run, 1);
    EXPECT_TRUE(moving->getAnimation()->isRunning());
    run->setValue(0);
    moving->update(run, 1);
    EXPECT_FALSE(moving->getAnimation()->isRunning());

    // The end of the animation reaches the listener.
    Listener listener;
    moving->setListener(&listener);
    FMessage done("AnimationDone");
    EXPECT_TRUE(moving->notify(done));
    EXPECT_EQ(listener.heard, std::vector<std::string>{"AnimationDone"});
    moving->release();
    run->release();
    strip->release();
    plain->release();
}

TEST(UCustomImageTest, TakesAPictureFileDroppedOnIt)
{
    QuivraTesting::TempFolder folder("customimage");
    ASSERT_FALSE(folder.path.empty());
    UDIBitmap* skin = solid(4, 4, 0xFF0000FF);
    UDIBitmap* dropped = solid(6, 3, 0xFF00FF00);
    std::string file = folder.at("dropped.png");
    // Widens byte by byte, which is right only for a path in plain ASCII.
    std::u16string text(file.begin(), file.end());
    auto* path = new FNPath(text.c_str(), FPath::kFile);
    ASSERT_TRUE(UDIBitmap::saveToFile(dropped, path, false, 0));

    // The cast relies on the factory making a UCustomImage for 0x11 when it gets a bitmap.
    auto* image = static_cast<UCustomImage*>(UImage::create(URect(0, 0, 12, 6), skin, 0x11, URect()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getScaler()->getSource(), skin);

    auto* pack = new UDragPack;
    pack->add(path);
    EXPECT_TRUE(image->onDragEnter(Veltraxon::Point(1, 1), pack));
    // 2 means that the drop was taken and 0 that it was refused; entering only answers yes or no.
    EXPECT_EQ(image->onDrop(Veltraxon::Point(1, 1), pack), 2);
    UBitmap* shown = image->getScaler()->getSource();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getWidth(), 6);
    // The very path object from the pack is kept, not a copy, so the pointers can be compared.
    EXPECT_EQ(image->getCustomPath(), path);

    // A path of another type is refused and changes nothing.
    auto* other = new UDragPack;
    auto* notes = new FNPath(u"/tmp/notes.txt", FPath::kFile);
    other->add(notes);
    EXPECT_FALSE(image->onDragEnter(Veltraxon::Point(1, 1), other));
    EXPECT_EQ(image->onDrop(Veltraxon::Point(1, 1), other), 0);
    EXPECT_EQ(image->getScaler()->getSource(), shown);

    image->resetToDefault();
    EXPECT_EQ(image->getCustomPath(), nullptr);
    EXPECT_EQ(image->getScaler()->getSource(), skin);

    notes->release();
    other->release();
    pack->release();
    image->release();
    path->release();
    dropped->release();
    skin->release();
}

TEST(UCustomImageTest, KeepsTheChosenFileInTheDefaultsWhileNotAttached)
{
    QuivraTesting::TempFolder folder("customdefaults");
    UDIBitmap* skin = solid(4, 4, 0xFF0000FF);
    UDIBitmap* chosen = solid(7, 5, 0xFF00FF00);
    std::string file = folder.at("chosen.bmp");
    std::u16string text(file.begin(), file.end());
    auto* path = new FNPath(text.c_str(), FPath::kFile);
    ASSERT_TRUE(UDIBitmap::saveToFile(chosen, path, false, 0));
    FDefaultPool* pool = FDefaultPool::instance();
    ASSERT_NE(pool, nullptr);
    // Stored before the image exists, since it is read on attaching. The pool gets a clone, which
    // keeps the test's own path out of its hands.
    pool->setObject("UCustomImage", "Path", path->clone());

    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    auto* parent = new UWindow(Veltraxon::Rect(0, 0, 50, 50), u"custom");
    // Shown before the image is added, so that `addView` attaches the image at once.
    parent->show();
    auto* image = new UCustomImage(URect(0, 0, 10, 10), skin, 0, nullptr);
    parent->addView(image);
    // The image was given no name and has taken that of its class, the same word under which the
    // path was stored above.
    EXPECT_EQ(std::u16string(image->getName().text16()), u"UCustomImage");
    ASSERT_NE(image->getScaler()->getSource(), nullptr);
    EXPECT_EQ(image->getScaler()->getSource()->getWidth(), 7) << "the stored file is read on attaching";

    // A skin reset forgets the file, in the defaults too.
    image->skinReset();
    EXPECT_EQ(image->getScaler()->getSource(), skin);
    EXPECT_EQ(pool->getObject("UCustomImage", "Path", "FNPath"), nullptr);

    // Removed with a chosen file, the file is stored again.
    ASSERT_TRUE(image->loadImageFile(path));
    // An extra reference keeps the image alive across its removal, which is the step that writes
    // the path back.
    image->retain();
    parent->removeView(image);
    EXPECT_NE(pool->getObject("UCustomImage", "Path", "FNPath"), nullptr);
    // The pool is shared with the other tests: a path left here would be read by the next custom
    // image that attaches under the same name.
    pool->setObject("UCustomImage", "Path", nullptr);
    image->release();
    parent->release();
    UPlatformDisplay::set(nullptr);
    path->release();
    chosen->release();
    skin->release();
}

TEST(UCustomImageTest, APartCoveredByAnotherViewTakesNoDrop)
{
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    auto* window = new UWindow(Veltraxon::Rect(0, 0, 100, 100), u"covered");
    window->show();
    UDIBitmap* skin = solid(4, 4, 0xFF0000FF);
    auto* image = new UCustomImage(URect(0, 0, 100, 100), skin, 0, nullptr);
    window->addView(image);
    // Covers the right half and is added after the image, so it lies on top of it. Of the two
    // points, x = 25 is clear of it and x = 75 is under it.
    auto* cover = new UView(Veltraxon::Rect(50, 0, 100, 100));
    window->addView(cover);
    auto* pack = new UDragPack;
    // The test does not create this file: hovering is judged by the path, without reading a
    // picture.
    auto* path = new FNPath(u"/tmp/picture.png", FPath::kFile);
    pack->add(path);
    struct Case
    {
        int32 x, y;
        bool covered;
    };
    for (const Case& c : {Case{25, 50, false}, Case{75, 50, true}})
    {
        Veltraxon::Point global(c.x, c.y);
        window->localToGlobal(global);
        // `isCoveredAtMouse` takes no point, so the controller must know the position first, in
        // global coordinates. The point passed to the drag calls is in the view's own.
        UController::instance().setMousePosition(global.x, global.y);
        EXPECT_EQ(image->isCoveredAtMouse(), c.covered) << c.x;
        EXPECT_EQ(image->onDragOver(Veltraxon::Point(c.x, c.y), pack), !c.covered) << c.x;
        EXPECT_EQ(image->onDragEnter(Veltraxon::Point(c.x, c.y), pack), !c.covered) << c.x;
    }
    path->release();
    pack->release();
    window->release();
    UPlatformDisplay::set(nullptr);
    skin->release();
}

TEST(UImagePreviewTest, ShowsThePictureOfTheSelectedPath)
{
    QuivraTesting::TempFolder folder("imagepreview");
    UDIBitmap* picture = solid(8, 8, 0xFF445566);
    std::string file = folder.at("preview.bmp");
    std::u16string text(file.begin(), file.end());
    auto* path = new FNPath(text.c_str(), FPath::kFile);
    ASSERT_TRUE(UDIBitmap::saveToFile(picture, path, false, 0));

    auto* preview = new UImagePreview(URect(0, 0, 200, 150));
    FMessage untyped("FileSelector");
    // Three answers are told apart: -1 for a selector message without a type, 1 for one with a
    // type, even if it changes nothing, and 0 for a message of another name.
    EXPECT_EQ(preview->handleSelectorMessage(untyped), -1);
    FMessage other("FileSelector");
    other.setString8("Type", "NewFileType");
    EXPECT_EQ(preview->handleSelectorMessage(other), 1);
    EXPECT_EQ(preview->getImage()->getCurrent(), nullptr) << "nothing changes";
    FMessage selected("FileSelector");
    selected.setString8("Type", "NewSelectedPath");
    selected.setObject("SelectedPath", path, 0);
    EXPECT_EQ(preview->handleSelectorMessage(selected), 1);
    ASSERT_NE(preview->getImage()->getCurrent(), nullptr);
    EXPECT_EQ(preview->getImage()->getCurrent()->getWidth(), 8);
    FMessage unrelated("Timer");
    EXPECT_EQ(preview->handleSelectorMessage(unrelated), 0);
    preview->release();
    path->release();
    picture->release();
}

TEST(UImageTest, KindsFillTheViewAsTheyShould)
{
    // A 2 x 2 picture: red, green on top, blue, white below.
    auto* picture = new UDIBitmap(UPoint(2, 2), 32);
    BitmapTesting::setPixel(*picture, 0, 0, 0xFFFF0000);
    BitmapTesting::setPixel(*picture, 1, 0, 0xFF00FF00);
    BitmapTesting::setPixel(*picture, 0, 1, 0xFF0000FF);
    BitmapTesting::setPixel(*picture, 1, 1, 0xFFFFFFFF);
    struct Case
    {
        int32 style;
        // In a 5 x 3 view with a 2 x 2 picture, column 4 shows picture column 4 mod 2 = 0 and row
        // 2 shows picture row 2 mod 2 = 0. Repeating therefore gives R, G, R, G, R in both rows,
        // and blue and white, which fall in row 1, are not compared.
        std::vector<uint32> row0; // of a 5 x 3 view, after drawing
        std::vector<uint32> row2;
    };
    const uint32 R = 0xFFFF0000, G = 0xFF00FF00, _ = 0;
    const Case cases[] = {
        {0x00, {R, G, _, _, _}, {_, _, _, _, _}}, // at its own size, the rest left alone
        {0x06, {R, G, R, G, R}, {R, G, R, G, R}}, // repeated both ways, the last copies cut
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.style);
        // A new canvas for each case, so that pixels left alone still read 0 and nothing remains
        // from the case before.
        BitmapTesting::Canvas canvas(5, 3);
        UImage* image = UImage::create(URect(0, 0, 5, 3), picture, c.style, URect());
        image->setDrawDevice(&*canvas);
        EXPECT_TRUE(image->drawBackground(Veltraxon::Rect(0, 0, 5, 3)));
        // Taken away again so that the image keeps no pointer to a canvas that ends with this pass
        // of the loop.
        image->setDrawDevice(nullptr);
        for (int32 x = 0; x < 5; ++x)
        {
            EXPECT_EQ(canvas.at(x, 0), c.row0[size_t(x)]) << x;
            EXPECT_EQ(canvas.at(x, 2), c.row2[size_t(x)]) << x;
        }
        image->release();
    }
    auto* empty = new UImage(URect(0, 0, 5, 3), nullptr);
    // Without a bitmap there is nothing to draw, and this is reported before any draw device is
    // needed.
    EXPECT_FALSE(empty->drawBackground(Veltraxon::Rect(0, 0, 5, 3)));
    empty->release();
    picture->release();
}

} // namespace ImageTesting
