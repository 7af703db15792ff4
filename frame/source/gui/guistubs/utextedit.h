#pragma once
// Stands in for the text controls until the control layer exists: a text
// field bound to a value, with a title label, and the password field that
// shows its characters hidden. They draw nothing; tests read back what they
// were made with.

#include "base/strings/vstring.h"
#include "gui/views/uview.h"

class UValue;

class UTextEdit : public UView
{
    CM_DECLARE_CLASS_NO_RECORD(UTextEdit, UView)

    // Style bit: the field is not a keyboard-focus stop.
    static constexpr int32 kNoFocusStop = 0x800;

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
    // Sets the text of the edit's text value; an edit made without a value
    // gets a text value of its own first.
    void setText(const char16* text);
    // The listener that hears the changes of the edit's value (it becomes the
    // value's dependent); not held. Null removes it.
    void setTarget(CmObject* listener);
    CmObject* getTarget() const { return target; }
    const Veltraxon::String& getTitle() const { return title; }
    int32 getLabelWidth() const { return labelWidth; }

private:
    int32 style;
    UValue* value;
    CmObject* target = nullptr;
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
