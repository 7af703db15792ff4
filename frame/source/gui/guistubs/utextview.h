#pragma once
// A view that shows a text wrapped to its width in its font, standing in
// until the text family builds the multi-line text view. The alert shows
// its message with it.

#include "base/strings/vstring.h"
#include "gui/graphics/ufont.h"
#include "gui/views/uview.h"

class UValue;

class UTextView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UTextView, UView)

    // `value` is not used by the stand-in (the alert passes none).
    UTextView(const Veltraxon::Rect& frame, const char16* text, int32 style, UValue* value,
              const UFont& font);

    bool draw(const Veltraxon::Rect& update) override;
    const Veltraxon::String& getText() const { return text; }
    void setText(const char16* newText);
    const UFont& getFont() const { return font; }
    int32 getStyle() const { return style; }

private:
    Veltraxon::String text;
    int32 style;
    UFont font;
};
