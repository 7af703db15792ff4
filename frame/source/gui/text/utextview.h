#pragma once
// A plain view showing one text, its title, aligned in its rectangle in a
// font of its own, optionally wrapped or shortened in the middle. Bound to
// a value it shows the value's text; editable (0x1000) a click edits the
// text and the context menu copies it.

#include "base/strings/vstring.h"
#include "gui/graphics/ufont.h"
#include "gui/views/uview.h"

class UValue;

class UTextView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UTextView, UView)

    static constexpr int32 kLeft = 0x01;
    static constexpr int32 kRight = 0x02;
    static constexpr int32 kTop = 0x10;
    static constexpr int32 kBottom = 0x20;
    static constexpr int32 kWordWrap = 0x40;
    static constexpr int32 kEditable = 0x1000;
    static constexpr int32 kShorten = 0x2000;

    UTextView();
    // Takes the value's text at once, then a reference on the value and
    // becomes its dependent.
    UTextView(const Veltraxon::Rect& frame, const char16* title, int32 style, UValue* value);
    UTextView(const UTextView& other);
    UTextView& operator=(const UTextView&) = delete;
    ~UTextView() override;
    CmObject* clone() const override { return new UTextView(*this); }

    void update(CmObject* sender, int32 message) override;
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool redrawRect(const Veltraxon::Rect& rect) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    // The same text again changes nothing and draws nothing.
    void setTitle(const char16* text) override;
    bool onSize(const Veltraxon::Rect& oldRect) override;
    // Copies the font; draws nothing.
    virtual void setFont(const UFont& newFont);

    // What a confirmed edit does: retitles, then tells the edit target.
    void finishEdit(const char16* text);

    const Veltraxon::String& getText() const { return getTitle(); }
    void setText(const char16* text) { setTitle(text); }
    const UFont& getFont() const { return font; }
    int32 getStyle() const { return style; }
    UValue* getValue() const { return value; }

    // The owner sets these; no operation of the view changes them. An empty
    // edit rectangle means the view's own local rectangle; the edit target
    // is not counted.
    URect editRect;
    CmObject* editTarget = nullptr;

private:
    UFont font;
    int32 style = 0;
    UValue* value = nullptr;
};
