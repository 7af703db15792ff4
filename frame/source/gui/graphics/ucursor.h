#pragma once
// Mouse cursors. A cursor is a theme cursor of the platform, a 16 x 16
// cursor resource ('CURS' 1000 + n for standard cursor n) or a cursor read
// from a Windows cursor file. Cursors are shared: a process-wide cache hands
// out one cursor per standard number (and per resource), each request with a
// reference of the caller's own, and a skin may replace standard cursors.
//
// UWaitCursor shows the wait cursor while it lives; long operations of every
// layer use it.

#include "base/object/cmobject.h"
#include "gui/graphics/urect.h"
#include "storage/resources/uresource.h"

#include <memory>

namespace Platform
{
struct CursorRecord;
}
class FStream;

class UCursor : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UCursor, CmObject)

    // Standard cursor numbers.
    static constexpr int32 kArrow = 0;
    static constexpr int32 kThinCross = 1;
    static constexpr int32 kBeam = 2;
    static constexpr int32 kCross = 3;
    static constexpr int32 kPointingHand = 4;
    static constexpr int32 kMoveHand = 5;
    static constexpr int32 kSizeHorizontal = 6;
    static constexpr int32 kSizeVertical = 7;
    static constexpr int32 kSplitHorizontal = 8;
    static constexpr int32 kSplitVertical = 9;
    static constexpr int32 kWait = 10;
    static constexpr int32 kStandardCount = 19;
    static constexpr int32 kNoThemeCursor = 65535;
    // Theme cursors that stand in for standard cursors without a picture.
    static constexpr int32 kThemeClosedHand = 8;
    static constexpr int32 kThemeResizeLeftRight = 17;

    UCursor();
    // Standard cursor `number`: resource 1000 + number of the application.
    explicit UCursor(int32 number);
    UCursor(int32 resourceId, int32 resourceFile);
    // A Windows cursor file: no image when it is none, the arrow's image when
    // it holds no 32 x 32 picture.
    explicit UCursor(FStream* stream);
    UCursor(const UCursor&) = delete;
    ~UCursor() override;
    // Shared, never copied.
    CmObject* clone() const override { return nullptr; }

    // The cached cursor, with a reference for the caller.
    static UCursor* getCursor(int32 number);
    static UCursor* getCursor(int32 resourceId, int32 resourceFile);
    // Replaces standard cursor `number` (the cache takes a reference).
    static void setCursor(int32 number, UCursor* cursor);
    // Exact, case-sensitive standard names ("beam"); null for others.
    static UCursor* getCursorByName(const char* name);
    static const char* getStandardName(int32 number);
    // A new theme cursor of a kind (0 to 11), one reference for the caller.
    static UCursor* createThemeCursor(int32 kind);
    // Releases every cached cursor (at shut-down).
    static void releaseCache();

    // Shows this cursor over the application's windows through the platform
    // display; a cursor without theme or image shows the arrow.
    void show() const;
    // Shows the arrow.
    static void showArrow();

    // The image; null for theme cursors and missing resources.
    const Platform::CursorRecord* getImage() const { return image.get(); }
    bool ownsImage() const { return owned; }
    int32 getThemeCursor() const { return themeCursor; }
    const UResource& getResource() const { return resource; }

private:
    void loadResource();

    std::unique_ptr<Platform::CursorRecord> image;
    bool owned = false;
    UResource resource;
    int32 themeCursor = kNoThemeCursor;
};

// Shows the wait cursor while it lives (nested ones count).
class UWaitCursor
{
public:
    explicit UWaitCursor(bool on = true);
    ~UWaitCursor();
    UWaitCursor(const UWaitCursor&) = delete;
    UWaitCursor& operator=(const UWaitCursor&) = delete;

    // How many wait cursors are shown now.
    static int32 getDepth();

private:
    bool on;
};
