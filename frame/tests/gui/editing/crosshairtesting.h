#pragma once
// What the cross-hair tests share: a view that draws nothing of its own but
// the cross-hair, into an offscreen of its size (so the window's update
// passes land there), and records what was invalidated and drawn.

#include "gui/editing/gviewer.h"
#include "gui/editing/ucrosshaircursor.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uscreen.h"

#include <vector>

namespace CrossHairTesting
{

constexpr uint32 kSentinel = 0x0000FF;

// The pixels of a view while it draws into an offscreen of its own; reading
// ends the drawing, `resume` starts it again over the same pixels.
class ViewPixels
{
public:
    explicit ViewPixels(UView* view) : view(view)
    {
        bitmap = new UDIBitmap(UPoint(view->getWidth(), view->getHeight()), 32);
        fill(kSentinel);
    }
    ~ViewPixels()
    {
        finish();
        bitmap->releaseRef();
    }
    ViewPixels(const ViewPixels&) = delete;
    ViewPixels& operator=(const ViewPixels&) = delete;

    void resume()
    {
        if (drawing) return;
        auto* offscreen = new ViewCreateOffscreen(bitmap);
        view->setDrawDevice(offscreen);
        offscreen->releaseRef();
        drawing = true;
    }
    uint32 at(int32 x, int32 y)
    {
        finish();
        const uint8* p = bitmap->getPixel(x, y);
        return (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | uint32(p[3]);
    }
    void fill(uint32 rgb)
    {
        finish();
        for (int32 y = 0; y < bitmap->getHeight(); ++y)
            for (int32 x = 0; x < bitmap->getWidth(); ++x)
            {
                uint8* p = bitmap->getPixel(x, y);
                p[0] = 0xFF;
                p[1] = uint8(rgb >> 16);
                p[2] = uint8(rgb >> 8);
                p[3] = uint8(rgb);
            }
        bitmap->markDirty();
        resume();
    }

private:
    void finish()
    {
        if (!drawing) return;
        view->setDrawDevice(nullptr);
        drawing = false;
    }

    UView* view;
    UDIBitmap* bitmap = nullptr;
    bool drawing = false;
};

// A viewer that draws only its cross-hair (no background), or only while the
// cursor is hidden in a move when `onlyRepairs`, and records invalidations
// and drawing passes.
class CrossHairViewer : public GViewer
{
public:
    explicit CrossHairViewer(const Veltraxon::Rect& frame) : GViewer(frame) {}
    bool drawBackground(const Veltraxon::Rect&) override { return true; }
    bool draw(const Veltraxon::Rect& update) override
    {
        draws.push_back(URect(update));
        UCrossHairCursor* cursor = getCrossHairCursor();
        if (cursor && (!onlyRepairs || !cursor->isShown())) drawCrossHair(update);
        return true;
    }
    bool invalidRect(const Veltraxon::Rect& r) override
    {
        invalidated.push_back(URect(r));
        return GViewer::invalidRect(r);
    }
    std::vector<URect> draws;
    std::vector<URect> invalidated;
    bool onlyRepairs = false;
};

// Puts the global settings back when it goes.
class SettingsScope
{
public:
    SettingsScope() : saved(UCrossHairCursor::settings()) {}
    ~SettingsScope() { UCrossHairCursor::settings() = saved; }
    SettingsScope(const SettingsScope&) = delete;
    SettingsScope& operator=(const SettingsScope&) = delete;

private:
    UCrossHairCursor::Settings saved;
};

} // namespace CrossHairTesting
