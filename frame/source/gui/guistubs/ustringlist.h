#pragma once
// A string list view, standing in until the GUI layer exists: it keeps its
// strings and records what it was asked to do (refreshes, cell layout, font,
// scrolling) so that callers can be checked. Nothing is drawn.

#include "base/strings/vstring.h"
#include "gui/views/uview.h"

#include <vector>

class CmContainer;

class UStringList : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UStringList, UView)

    UStringList(const URect& rect, int32 style) : UView(rect), style(style) {}
    UStringList(const UStringList& other) = default;
    UStringList& operator=(const UStringList&) = delete;
    CmObject* clone() const override { return new UStringList(*this); }

    // Appends the text (null as empty) and refreshes the list.
    void addString(const char* text);
    // Replaces the content by the texts of the list's strings (CmString
    // elements; others are skipped), then refreshes.
    void setStrings(const CmContainer& strings);
    int32 countStrings() const { return static_cast<int32>(strings.size()); }
    // Empty outside 0..count - 1.
    const Veltraxon::String& getString(int32 index) const;

    void setCellLayout(int32 layout) { cellLayout = layout; }
    int32 getCellLayout() const { return cellLayout; }
    void setTextFont(int32 number, int32 size)
    {
        fontNumber = number;
        fontSize = size;
    }
    int32 getFontNumber() const { return fontNumber; }
    int32 getFontSize() const { return fontSize; }

    // One step down through the vertical scroll value.
    void scrollDown() { scrollValue++; }
    int32 getScrollValue() const { return scrollValue; }
    int32 getRefreshCount() const { return refreshCount; }
    int32 getStyle() const { return style; }

private:
    int32 style;
    std::vector<Veltraxon::String> strings;
    int32 cellLayout = 0;
    int32 fontNumber = 0;
    int32 fontSize = 12;
    int32 scrollValue = 0;
    int32 refreshCount = 0;
};
