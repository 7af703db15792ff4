#pragma once
// The progress dialog of long operations. A stand-in until the application
// framework's dialog exists: it keeps the hook's state (text, range,
// progress, cancel flag) and whether it is shown, and draws nothing.

#include "base/guistubs/uprogresshook.h"
#include "base/strings/vstring.h"

class UProgressDialog : public UProgressHook
{
public:
    UProgressDialog(const char16* title, int32 style, int32 flags);

    void setText(const char16* text) override;
    // Shows it, once.
    void open();
    void close();

    bool isOpen() const { return shown; }
    const Veltraxon::String& getTitle() const { return title; }
    const Veltraxon::String& getText() const { return text; }

private:
    Veltraxon::String title;
    Veltraxon::String text;
    bool shown = false;
};
