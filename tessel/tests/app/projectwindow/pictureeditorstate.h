#pragma once
// The track picture editor as both its headless test and the program's
// window test show it: one picture of four coloured quadrants, magnified,
// turned and panned, untinted (so the track's colour plays no part), drawn
// over the inspector page's background.

#include "base/files/fnpath.h"
#include "base/strings/fstring.h"
#include "base/strings/utf8text.h"
#include "gui/graphics/udibitmap.h"
#include "model/tracks/ptrackicondata.h"
#include "platform/graphics/surface.h"

#include <filesystem>
#include <string>

namespace PictureEditorState
{

constexpr const char* kPictureName = "Quadrants.png";
constexpr int32 kPictureSize = 372;
constexpr int32 kMagnify = 40;
constexpr int32 kRotation = 1;
constexpr int32 kCentreX = 200;
constexpr int32 kCentreY = 150;
// The project window's background behind its pages.
constexpr uint32 kPageBackground = 0xFFE4E4E4;

// The two sliders (tint and magnify) draw through an offscreen of their own
// that only a window lays out: the comparison leaves their rectangles out.
struct Rect
{
    int32 left, top, width, height;
};
constexpr Rect kSliders[] = {{262, 22, 120, 16}, {262, 42, 120, 16}};

inline bool inSlider(int32 x, int32 y)
{
    for (const Rect& r : kSliders)
        if (x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height) return true;
    return false;
}

// The editor's pixels with the sliders' rectangles in one colour.
inline void maskSliders(Platform::Image& image)
{
    for (int32 y = 0; y < image.getHeight(); ++y)
        for (int32 x = 0; x < image.getWidth(); ++x)
            if (inSlider(x, y)) image.setPixel(x, y, 0xFFFF00FF);
}

inline void apply(PTrackIconData& data)
{
    data.imageName = FString(kPictureName);
    data.magnify = kMagnify;
    data.tint = 0;
    data.centreX = kCentreX;
    data.centreY = kCentreY;
    data.rotation = kRotation;
}

// Four quadrants of different colours: a turn or a section shows in every
// pixel. False when it cannot be written.
inline bool writePicture(const std::string& path)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    Platform::Image image;
    image.allocate(kPictureSize, kPictureSize);
    for (int32 y = 0; y < kPictureSize; ++y)
        for (int32 x = 0; x < kPictureSize; ++x)
        {
            const bool right = x >= kPictureSize / 2, bottom = y >= kPictureSize / 2;
            const uint32 colour = bottom ? (right ? 0x2060E0u : 0xE0C020u) : (right ? 0x20B040u : 0xD03020u);
            image.setPixel(x, y, 0xFF000000 | colour);
        }
    auto* bitmap = new UDIBitmap;
    bitmap->setFromImage(image);
    const std::u16string text = utf16Of(Veltraxon::ConstString(path.c_str()));
    FNPath native(text.c_str(), FPath::kFile);
    const bool saved = UDIBitmap::saveToFile(bitmap, &native, false, 0);
    bitmap->releaseRef();
    return saved;
}

} // namespace PictureEditorState
