#pragma once
// The progress dialog of long operations. A stand-in until the application
// framework's dialog exists: it keeps the hook's state (text, range and
// progress in a progress value of its own, cancel flag) and whether it is
// shown, and draws nothing.

#include "base/progress/uprogresshook.h"
#include "base/strings/vstring.h"

class UProgressDialog : public UProgressHook
{
public:
    UProgressDialog(const char16* title, int32 style, int32 flags);
    ~UProgressDialog() override;

    void setText(const char16* text) override;
    // Shows it, once.
    void open();
    void close();

    bool isOpen() const { return shown; }
    const Veltraxon::String& getTitle() const { return title; }
    const Veltraxon::String& getText() const { return text; }

private:
    UValue* progress;
    Veltraxon::String title;
    Veltraxon::String text;
    bool shown = false;
};
