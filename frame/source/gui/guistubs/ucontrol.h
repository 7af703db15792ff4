#pragma once
// Stands in for the view layer's controls until it exists: a view bound to a
// value, with a kind and a title, as the drawing scheme's control maker makes
// them. It draws nothing; tests read back what it was made with.

#include "base/strings/vstring.h"
#include "gui/views/uview.h"

class UValue;

class UControl : public UView
{
    CM_DECLARE_CLASS_NO_RECORD(UControl, UView)

    // Control kinds of the scheme's control maker.
    static constexpr int32 kCheckBox = 2;

    // Holds a reference to the value, when given.
    UControl(int32 kind, const URect& rect, UValue* value, const char16* title);
    UControl(const UControl& other);
    UControl& operator=(const UControl&) = delete;
    ~UControl() override;

    int32 getKind() const { return kind; }
    UValue* getValue() const { return value; }
    const Veltraxon::String& getTitle() const { return title; }

private:
    int32 kind;
    UValue* value;
    Veltraxon::String title;
};
