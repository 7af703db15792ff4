#pragma once
// A titled group frame around an area of a window: a view whose frame kind
// selects how the scheme draws it and where its content lies. Negative kinds
// are the framework's own (-1 and -3 use the whole view, -4 paints only the
// background, -5 swallows clicks, -6 the wheel); kinds 0 and above are the
// scheme's and take the parent's background.

#include "base/strings/vstring.h"
#include "gui/graphics/upen.h"
#include "gui/views/uview.h"

class UFrame : public UView
{
    CM_DECLARE_CLASS_NO_RECORD(UFrame, UView)

    static constexpr int32 kDefaultBrush = 17;

    UFrame();
    UFrame(const URect& rect, int32 kind, int32 brushIndex, const char16* title);
    UFrame(const URect& rect, int32 kind, const char16* title);
    UFrame(const UFrame& other);
    UFrame& operator=(const UFrame&) = delete;

    void setBackgroundBrush(const UBrush& brush) { backgroundBrush = brush; }
    // Grows or shrinks the frame so that its content takes `content`'s size.
    void setContentSize(const URect& content, bool redraw);

    bool notify(FMessage& message) override;
    bool drawBackground(const Veltraxon::Rect& area) override;
    UBrush* getBackgroundBrush() override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    void setTitle(const char16* text) override;
    URect& updateSizeRect(URect& out) override;
    bool setFrameRect(const Veltraxon::Rect& frame, bool redraw) override;

    int32 getKind() const { return kind; }
    int32 getStyle() const { return kind; }

private:
    int32 kind = 0;
    UBrush backgroundBrush;
};
