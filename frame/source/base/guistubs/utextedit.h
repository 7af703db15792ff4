#pragma once
// Stands in for the text controls until the control layer exists: a text
// field bound to a value, with a title label, and the password field that
// shows its characters hidden. They draw nothing; tests read back what they
// were made with.

#include "base/guistubs/uview.h"
#include "base/strings/vstring.h"

class UValue;

class UTextEdit : public UView
{
    CM_DECLARE_CLASS_NO_RECORD(UTextEdit, UView)

    // Holds a reference to the value, when given. The label of `title` takes
    // `labelWidth` pixels at the left of the rectangle.
    UTextEdit(const URect& rect, int32 style, UValue* value, const char16* title, int32 labelWidth);
    UTextEdit(const UTextEdit& other);
    UTextEdit& operator=(const UTextEdit&) = delete;
    ~UTextEdit() override;

    // Whether the characters are shown hidden.
    virtual bool isHidden() const { return false; }

    int32 getStyle() const { return style; }
    UValue* getValue() const { return value; }
    const Veltraxon::String& getTitle() const { return title; }
    int32 getLabelWidth() const { return labelWidth; }

private:
    int32 style;
    UValue* value;
    Veltraxon::String title;
    int32 labelWidth;
};

class UPasswordDisplay : public UTextEdit
{
    CM_DECLARE_CLASS_NO_RECORD(UPasswordDisplay, UTextEdit)

    UPasswordDisplay(const URect& rect, int32 style, UValue* value, const char16* title, int32 labelWidth)
        : UTextEdit(rect, style, value, title, labelWidth)
    {
    }

    bool isHidden() const override { return true; }
};
