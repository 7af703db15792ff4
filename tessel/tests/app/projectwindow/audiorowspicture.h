#pragma once
// The audio track's row of the program's window on the crossfade project
// (crossfadeprojectondisplay.h with fades): two events whose fades make the
// crossfade over their overlap, with the waveform of the sox tone. The
// headless run of the program and the X server's run of it are compared with
// one reviewed picture of that row.

#include "platform/imageio/image.h"

#include <algorithm>
#include <cstdint>

namespace AudioRowsPicture
{

constexpr const char* kProjectName = "Crossfade Rows";
constexpr const char* kReference = "audio-rows";

// A rectangle of the window's picture; top < 0 for none.
struct RowRect
{
    int32_t left = 0, top = -1, width = 0, height = 0;

    bool holds(const RowRect& other) const
    {
        return top >= 0 && other.top >= top && other.left >= left &&
               other.top + other.height <= top + height && other.left + other.width <= left + width;
    }
    bool operator==(const RowRect&) const = default;
};

// The project window as the program opens it on the X server's one screen
// (1280 x 1024), and its audio row there, what the event area shows of it.
constexpr int32_t kWindowWidth = 1275;
constexpr int32_t kWindowHeight = 999;
constexpr RowRect kRow{200, 112, 1060, 87};

// The body colour of an audio event.
constexpr uint32_t kEventBody = 0xFFC8C8C8;

// The tallest band of picture rows holding runs of the body colour, as wide
// as the runs go: the events of the track's row.
inline RowRect eventsIn(const Platform::Image& shot)
{
    RowRect found, band;
    int32_t right = -1;
    for (int32_t row = 0; row <= shot.getHeight(); ++row)
    {
        int32_t first = -1, last = -1;
        for (int32_t column = 0, run = 0; row < shot.getHeight() && column < shot.getWidth(); ++column)
        {
            run = shot.getPixel(column, row) == kEventBody ? run + 1 : 0;
            if (run < 20) continue;
            if (first < 0) first = column - run + 1;
            last = column;
        }
        if (first >= 0)
        {
            if (band.top < 0) band = RowRect{first, row, 0, 0};
            band.height = row - band.top + 1;
            band.left = std::min(band.left, first);
            right = std::max(right, last);
            band.width = right - band.left + 1;
            continue;
        }
        if (band.top >= 0 && band.height > found.height) found = band;
        band = RowRect{};
        right = -1;
    }
    return found;
}

// A part of a picture, opaque.
inline Platform::Image cropOf(const Platform::Image& shot, const RowRect& rect)
{
    Platform::Image part;
    if (rect.top < 0 || rect.left < 0 || rect.left + rect.width > shot.getWidth() ||
        rect.top + rect.height > shot.getHeight() || !part.allocate(rect.width, rect.height))
        return Platform::Image();
    for (int32_t y = 0; y < rect.height; ++y)
        for (int32_t x = 0; x < rect.width; ++x)
            part.setPixel(x, y, shot.getPixel(rect.left + x, rect.top + y) | 0xFF000000);
    return part;
}

} // namespace AudioRowsPicture
