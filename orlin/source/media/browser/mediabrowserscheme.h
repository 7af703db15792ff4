#pragma once
// The look of the media browser and its attribute, filter and selection
// views: tabs 24 pixels high, check boxes drawn as a grey outline without a
// filled background, and the small fixed check mark. Everything else comes
// from the parent scheme. One instance for the program.

#include "gui/schemes/udelegatingscheme.h"

class MediaBrowserScheme : public UDelegatingScheme
{
public:
    static constexpr int32 kTabHeight = 24;

    // Made at the first request over the dialog scheme (else the default
    // one); freed at program exit.
    static MediaBrowserScheme* instance();

    explicit MediaBrowserScheme(UScheme* parent) : UDelegatingScheme(parent) {}
    MediaBrowserScheme(const MediaBrowserScheme&) = delete;
    MediaBrowserScheme& operator=(const MediaBrowserScheme&) = delete;

    // The control is made while this scheme is the current one, so that it
    // takes this look; the one before is current again afterwards.
    UView* createControl(int32 kind, const URect& rect, const char16* title, int32 style,
                         UValue* value) const override;
    // 24 for the tab height, else the parent's.
    int32 getMetric(int32 index) const override;
    void drawCheckMark(UDrawPort* port, const URect& rect, const UColor& color) override;
    // A `size` square in the centre of the rectangle, outlined in grey, not
    // filled; ticked, the small mark 3 pixels inside it.
    void drawCheckBox(UDrawPort* port, const URect& rect, bool ticked, const UColor& mark, int32 size) override;
};
