// The track pictures' files and bitmaps as another program reads them: the
// Python imaging library (python3-pil, `./dev deps` installs it) opens the
// thumbnails the start-up pass writes and the section bitmaps the section
// editor makes, works out on its own what they must show (the picture
// framed at 16,16-117,117 of 133 x 133, the section cut, stretched and
// turned, the tint) and compares. The test fails without the library.

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/uguidescription.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/udibitmap.h"
#include "gui/skin/uiwizard.h"
#include "gui/values/ucolorvalue.h"
#include "model/tracks/mtrackiconcontroller.h"
#include "model/tracks/ptrackiconviews.h"
#include "platform/graphics/surface.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

// Quadrants of four colours, split at the middle: every turn and every cut
// shows in the colours found where.
constexpr const char* kQuadrantColours =
    "[(0xD0,0x30,0x20),(0x20,0xB0,0x40),(0xE0,0xC0,0x20),(0x20,0x60,0xE0)]";

// The index takes 2 for the lower half and 1 for the right half, so the colours run top-left,
// top-right, bottom-left, bottom-right. kQuadrantColours lists the same four in the same order for
// the script, and the two must change together. An odd size splits at the whole number below its
// half. The caller owns the bitmap returned.
UDIBitmap* pillowQuadrants(int32 width, int32 height)
{
    const uint32 colours[] = {0xD03020, 0x20B040, 0xE0C020, 0x2060E0};
    Platform::Image image;
    image.allocate(width, height);
    for (int32 y = 0; y < height; ++y)
        for (int32 x = 0; x < width; ++x)
            image.setPixel(x, y, 0xFF000000 | colours[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)]);
    auto* bitmap = new UDIBitmap;
    bitmap->setFromImage(image);
    return bitmap;
}

bool pillowSave(UDIBitmap* bitmap, const std::string& path)
{
    // Target folders such as content/Track Pictures need not exist yet; one that is already there
    // is left alone.
    fs::create_directories(fs::path(path).parent_path());
    const std::u16string text = utf16Of(Veltraxon::ConstString(path.c_str()));
    FNPath native(text.c_str(), FPath::kFile);
    return UDIBitmap::saveToFile(bitmap, &native, false, 0);
}

// Runs the script with the library; its last line is "ok" or what differs.
std::string pillowCheck(const std::string& script, const std::string& folder)
{
    const std::string file = folder + "/check.py";
    // The scripts find their images through their own path in sys.argv[0], so the file has to lie
    // in the folder that holds them. The lines put in front supply the library, sys and the
    // colours as Q.
    if (!QuivraTesting::writeFile(
            file, "from PIL import Image\nimport sys\nQ = " + std::string(kQuadrantColours) + "\n" + script))
        return "the script was not written";
    std::string output;
    // Error output is merged in, so a missing library or a Python exception shows up in the
    // failure text. The quotes keep a folder name with spaces in one piece.
    const int status = QuivraTesting::runCommand("/usr/bin/python3 '" + file + "' 2>&1", output);
    // Python's print ends with a line break, which would spoil the comparison with a bare "ok".
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    if (status != 0) return "python3 with python3-pil must be installed and run the check:\n" + output;
    return output;
}

class TrackPicturesPillowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        // The thumbnail folder is static and outlives the test, so it is read before it is
        // replaced and put back in TearDown. Statics are released before the folder changes, in
        // both directions, so that nothing gathered for one folder is carried over to the other.
        savedThumbnails = MTrackIconController::getThumbnailFolder();
        MTrackIconController::releaseStatics();
        MTrackIconController::setThumbnailFolder(temp.at("cache"));
        MTrackIconController::setContentFolderSource(nullptr);
    }
    void TearDown() override
    {
        MTrackIconController::releaseStatics();
        MTrackIconController::setThumbnailFolder(savedThumbnails);
        if (files) files->releaseRef();
    }

    QuivraTesting::TempFolder temp{"trackpicturespillow"};
    // Built from temp.path, so temp must stay declared before it.
    QuivraTesting::ScopedXdgFolders xdg{temp.path};
    FNFileSystem* files = nullptr;
    std::string savedThumbnails;
};
} // namespace

// The start-up pass writes each picture's thumbnail into the cache: the skin's
// bottom layer stretched over 133 x 133, the picture filling 16,16-117,117
// whatever its shape, and the two corners moved in by the letterbox offset.
TEST_F(TrackPicturesPillowTest, ThumbnailsFrameThePictureAtItsPlace)
{
    // The skin text only declares the three names; no image is written for paths such as a.png,
    // and the loop below gives each node its bitmap directly.
    UIWizard::instance()->parseText("<skin><resources><bitmap name='bmTrackIconBottomLayer' path='a.png'/>"
                                    "<bitmap name='bmTrackIconTopLeftCorner' path='b.png'/>"
                                    "<bitmap name='bmTrackIconBottomRightCorner' path='c.png'/>"
                                    "</resources></skin>");
    UIDescription* description = UIWizard::instance()->peekDescription();
    // The three colours do not occur among the quadrants, so a pixel tells which layer it came
    // from.
    const struct
    {
        const char* name;
        int32 size;
        uint32 colour;
    } layers[] = {{"bmTrackIconBottomLayer", 10, 0x000080},
                  {"bmTrackIconTopLeftCorner", 4, 0xFF00FF},
                  {"bmTrackIconBottomRightCorner", 4, 0x00FFFF}};
    for (const auto& layer : layers)
    {
        FBitmapNode* node = description ? description->findBitmapNode(layer.name) : nullptr;
        ASSERT_NE(node, nullptr) << layer.name;
        Platform::Image image;
        image.allocate(layer.size, layer.size);
        for (int32 y = 0; y < layer.size; ++y)
            for (int32 x = 0; x < layer.size; ++x)
                image.setPixel(x, y, 0xFF000000 | layer.colour);
        auto* bitmap = new UDIBitmap;
        bitmap->setFromImage(image);
        node->setBitmap(bitmap);
        // The node goes on using the bitmap through a reference of its own, so the one from new is
        // given up here.
        bitmap->releaseRef();
    }
    UGuiDescription::notifySkinChanged();

    // One picture for each case of the letterbox offset. Wide.png has the ratio 2 and moves the
    // corners by int(0.25 x 101) = 25 vertically, Tall.png has the ratio 1/3 and moves them by
    // int(33.67) = 33 horizontally, and Square.png leaves them in place.
    const struct
    {
        const char* name;
        int32 width, height;
    } pictures[] = {{"Wide.png", 200, 100}, {"Tall.png", 90, 270}, {"Square.png", 120, 120}};
    for (const auto& picture : pictures)
    {
        UDIBitmap* bitmap = pillowQuadrants(picture.width, picture.height);
        ASSERT_TRUE(pillowSave(bitmap, temp.at(std::string("content/Track Pictures/") + picture.name)));
        bitmap->releaseRef();
    }
    MTrackIconController::updateThumbnailCache({temp.at("content")}, temp.at("cache"));

    // For Wide.png the top-left corner piece is expected from 15,40 and the bottom-right one from
    // 114,89. Points such as 66,5 lie outside the picture's place, where the bottom layer shows.
    // The quadrants are sampled at x and y of 31, 51, 81 and 101, well away from the split near
    // 66, and a sample close to a corner piece is skipped because the piece may cover it.
    EXPECT_EQ(pillowCheck(R"py(
problems = []
for name, w, h in [("Wide.png", 200, 100), ("Tall.png", 90, 270), ("Square.png", 120, 120)]:
    t = Image.open(sys.argv[0].rsplit("/", 1)[0] + "/cache/" + name).convert("RGB")
    if t.size != (133, 133):
        problems.append("%s: %dx%d" % (name, t.size[0], t.size[1])); continue
    for p in [(2, 2), (130, 2), (2, 130), (130, 130), (66, 5), (5, 66)]:
        if t.getpixel(p) != (0, 0, 0x80): problems.append("%s: bottom layer at %s is %s" % (name, p, t.getpixel(p)))
    r = w / h
    ox, oy = (0, int((1 - 1 / r) * 0.5 * 101)) if r > 1 else (int((1 - r) * 0.5 * 101), 0)
    # The top-left corner at (15 + ox, 15 + oy), the bottom-right one ending
    # at (118 - ox, 118 - oy), both 4 x 4.
    for x in range(4):
        for y in range(4):
            if t.getpixel((15 + ox + x, 15 + oy + y)) != (0xFF, 0, 0xFF): problems.append("%s: top-left corner" % name)
            if t.getpixel((114 - ox + x, 114 - oy + y)) != (0, 0xFF, 0xFF): problems.append("%s: bottom-right corner" % name)
    # Inside, the picture stretched to 101 x 101: each quadrant's colour
    # away from the split and the corners.
    for (qx, qy), colour in zip([(0, 0), (1, 0), (0, 1), (1, 1)], Q):
        for fx in (0.15, 0.35):
            for fy in (0.15, 0.35):
                x = 16 + int((qx * 0.5 + fx) * 101)
                y = 16 + int((qy * 0.5 + fy) * 101)
                if max(abs(x - 17 - ox), abs(y - 17 - oy)) < 6 or max(abs(x - 116 + ox), abs(y - 116 + oy)) < 6:
                    continue
                if t.getpixel((x, y)) != colour:
                    problems.append("%s: %s at %d,%d, not %s" % (name, t.getpixel((x, y)), x, y, colour))
print("\n".join(problems) if problems else "ok")
)py",
                          temp.path),
              "ok");
}

// The section editor's bitmap: the section around the clamped centre, cut by
// the magnify amount, stretched to 186 x 186 and turned (1 a quarter turn
// counter-clockwise, 3 clockwise, as seen); and the track picture tinted from
// it. The library cuts and turns the picture itself and compares each
// quadrant's colour away from the splits.
TEST_F(TrackPicturesPillowTest, SectionsAreCutTurnedAndTintedAsAnotherProgramSeesThem)
{
    // The sides differ in length, so a mix-up of width and height would show in the cut.
    UDIBitmap* source = pillowQuadrants(400, 300);
    ASSERT_TRUE(pillowSave(source, temp.at("Quadrants.png")));
    source->releaseRef();
    UStringValue path;
    UBitmapValue result;
    UIntValue magnify{0, 100}, rotation{0, 3}, centreX{0, 10000}, centreY{0, 10000};
    for (UValue* value :
         {static_cast<UValue*>(&path), static_cast<UValue*>(&result), static_cast<UValue*>(&magnify),
          static_cast<UValue*>(&rotation), static_cast<UValue*>(&centreX), static_cast<UValue*>(&centreY)})
        value->setImmediateNotify(true);
    path.setString(utf16Of(Veltraxon::ConstString(temp.at("Quadrants.png").c_str())).c_str());

    // All four turns occur. In the second case the factor 1.08 - 0.4 = 0.68 cuts 272 x 204, and
    // the shorter side grows to 272. Around 140,120 that gives left 140 - 136 = 4 and top 120 -
    // 136 = -16, which moves to 0, so the section runs from 4,0 to 276,272. The first case shows
    // the whole picture; the last puts the centre near the top-right corner, where it is clamped.
    const struct
    {
        int32 magnify, rotation, cx, cy;
    } cases[] = {{0, 0, 0, 0}, {40, 1, 140, 120}, {40, 2, 260, 180}, {60, 3, 200, 150}, {20, 1, 390, 10}};
    std::string list;
    for (const auto& c : cases)
    {
        magnify.setValue(c.magnify);
        rotation.setValue(c.rotation);
        centreX.setValue(c.cx);
        centreY.setValue(c.cy);
        auto* view = new PIconSectionSelectorView(&path, &result, &magnify, &rotation, &centreX, &centreY,
                                                  URect(0, 0, 186, 186));
        // dynamic_cast gives null for a missing bitmap and for one of another class, so the check
        // below covers both.
        auto* shown = dynamic_cast<UDIBitmap*>(result.getBitmap());
        ASSERT_NE(shown, nullptr);
        // The script rebuilds this name from the same four numbers in the same order, so the two
        // patterns have to match.
        const std::string stem = "section-" + std::to_string(c.magnify) + "-" + std::to_string(c.rotation) +
                                 "-" + std::to_string(c.cx) + "-" + std::to_string(c.cy);
        ASSERT_TRUE(pillowSave(shown, temp.at(stem + ".png")));
        // The track picture's tints of the same section.
        for (int tint : {0, 50, 100})
        {
            // Each amount starts from a fresh copy, so the tints do not add up.
            UDIBitmap copy(*shown);
            copy.colorize(UColor(uint32(0x3080F0)), tint);
            copy.pixelsModified();
            ASSERT_TRUE(pillowSave(&copy, temp.at(stem + "-tint" + std::to_string(tint) + ".png")));
        }
        // Released before the next case, because a living view would react while the values are
        // changed one by one.
        view->releaseRef();
        // Each case becomes a Python tuple such as (40,1,140,120); the comma left after the last
        // one is allowed in a Python list.
        list += "(" + std::to_string(c.magnify) + "," + std::to_string(c.rotation) + "," +
                std::to_string(c.cx) + "," + std::to_string(c.cy) + "),";
    }

    // The script repeats the cut with a factor rounded to single precision, as a side just below a
    // whole number could otherwise differ by a pixel. Of 30 x 30 sampled points it judges only
    // those where the nine expected pixels up to 4 away share one colour, so a split that lands
    // slightly elsewhere after stretching does no harm. Tints are read at 7 x 7 points, and at 50
    // a channel may lie 1 outside the span between the untinted and the fully tinted value.
    EXPECT_EQ(pillowCheck("CASES = [" + list + "]\n" + R"py(
import colorsys
folder = sys.argv[0].rsplit("/", 1)[0]
W, H = 400, 300
problems = []
for m, rot, cx, cy in CASES:
    stem = folder + "/section-%d-%d-%d-%d" % (m, rot, cx, cy)
    got = Image.open(stem + ".png").convert("RGB")
    if got.size != (186, 186):
        problems.append("%s: %dx%d" % (stem, got.size[0], got.size[1])); continue
    # The section: the centre clamped, a square of the shorter cut side.
    import struct
    f = struct.unpack("f", struct.pack("f", 1.08 - m / 100.0))[0]
    dx, dy = max(0, int(W * f * 0.5)), max(0, int(H * f * 0.5))
    x = min(max(cx, dx), W - dx); y = min(max(cy, dy), H - dy)
    w, h = int(struct.unpack("f", struct.pack("f", W * f))[0]), int(struct.unpack("f", struct.pack("f", H * f))[0])
    if w <= h: w = min(W, h)
    else: h = min(H, w)
    left, top = x - w // 2, y - h // 2
    right = left + w if left > 0 else w
    bottom = top + h if top > 0 else h
    if right > W: left -= right - W; right = W
    if bottom > H: top -= bottom - H; bottom = H
    left, top = max(left, 0), max(top, 0)
    picture = Image.new("RGB", (W, H))
    for i, colour in enumerate(Q):
        picture.paste(colour, ((i % 2) * W // 2, (i // 2) * H // 2, (i % 2 + 1) * W // 2, (i // 2 + 1) * H // 2))
    expected = picture.crop((left, top, right, bottom)).resize((186, 186), Image.NEAREST)
    expected = {0: expected, 1: expected.transpose(Image.ROTATE_90), 2: expected.transpose(Image.ROTATE_180),
                3: expected.transpose(Image.ROTATE_270)}[rot]
    wrong = 0
    for py in range(3, 183, 6):
        for px in range(3, 183, 6):
            around = {expected.getpixel((min(185, max(0, px + ax)), min(185, max(0, py + ay))))
                      for ax in (-4, 0, 4) for ay in (-4, 0, 4)}
            if len(around) == 1 and got.getpixel((px, py)) != expected.getpixel((px, py)):
                wrong += 1
    if wrong: problems.append("%s: %d sampled pixels differ from the cut and turned picture" % (stem, wrong))
    # Tints: 0 leaves the section, 100 recolours it, 50
    # lies between the two.
    plain = Image.open(stem + "-tint0.png").convert("RGB")
    full = Image.open(stem + "-tint100.png").convert("RGB")
    half = Image.open(stem + "-tint50.png").convert("RGB")
    tint_hue = colorsys.rgb_to_hsv(0x30 / 255, 0x80 / 255, 0xF0 / 255)[0]
    for py in range(5, 186, 30):
        for px in range(5, 186, 30):
            a, b, c = got.getpixel((px, py)), full.getpixel((px, py)), half.getpixel((px, py))
            if plain.getpixel((px, py)) != a: problems.append("%s: tint 0 changed %d,%d" % (stem, px, py))
            # Fully tinted the channels stand as the tint's do (blue over
            # green over red), and the hue is the tint's unless the
            # brightness the pixel keeps clips a channel.
            if not (b[0] < b[1] < b[2]):
                problems.append("%s: tint 100 gives %s at %d,%d" % (stem, b, px, py))
            hue = colorsys.rgb_to_hsv(*[v / 255 for v in b])[0]
            if 255 not in b and 0 not in b and abs(hue - tint_hue) > 0.02:
                problems.append("%s: tint 100 hue %.3f at %d,%d (%s from %s)" % (stem, hue, px, py, b, a))
            if any(not (min(a[k], b[k]) - 1 <= c[k] <= max(a[k], b[k]) + 1) for k in range(3)):
                problems.append("%s: tint 50 %s not between %s and %s" % (stem, c, a, b))
print("\n".join(problems[:20]) if problems else "ok")
)py",
                          temp.path),
              "ok");
}
