#pragma once
// Stands in for the label of the text controls until the control layer
// exists: a text in a rectangle with a style and an alignment. A label's title
// is its text. It draws nothing; tests read back what it was made with, and
// a new title invalidates it. The control layer's ULabel takes the name over.

#include "base/strings/vstring.h"
#include "gui/views/uview.h"

class ULabel : public UView
{
    CM_DECLARE_CLASS_NO_RECORD(ULabel, UView)

    static constexpr int32 kAlignLeft = 0;
    static constexpr int32 kAlignCenter = 1;
    static constexpr int32 kAlignRight = 2;

    // Null is the empty text.
    ULabel(const URect& rect, int32 style, const char16* text, int32 alignment = kAlignLeft);
    ULabel(const ULabel& other) = default;
    ULabel& operator=(const ULabel&) = delete;

    const Veltraxon::String& getText() const { return text; }
    void setText(const char16* newText) { text.assign(newText ? newText : u""); }
    // Sets the text and asks for a redraw.
    void setTitle(const char16* newText) override;
    int32 getStyle() const { return style; }
    int32 getAlignment() const { return alignment; }

private:
    int32 style;
    Veltraxon::String text;
    int32 alignment;
};
