#pragma once
// Stands in for the layout layer's titled frame view until it exists: a view
// that groups others, with a style and a title. It draws nothing.

#include "base/strings/vstring.h"
#include "gui/views/uview.h"

class UFrame : public UView
{
    CM_DECLARE_CLASS_NO_RECORD(UFrame, UView)

    UFrame(const URect& rect, int32 style, const char16* title)
        : UView(rect), style(style), title(title ? title : u"")
    {
    }

    int32 getStyle() const { return style; }
    const Veltraxon::String& getTitle() const { return title; }

private:
    int32 style;
    Veltraxon::String title;
};
