#pragma once
// A modal dialog, standing in until the window layer builds it: a window
// with a style and a title that records what it is asked (its buttons, how
// often it ran) and runs through the controller's modal loop, so that the
// menu bar is modal while it runs. What the user answers comes from the
// installed runner (tests play the user); without one every run is
// cancelled (-1).

#include "gui/views/uwindow.h"

#include <functional>

class UScheme;

class UModalDialog : public UWindow
{
public:
    using Runner = std::function<int32(UModalDialog& dialog)>;

    UModalDialog(const Veltraxon::Rect& rect, int32 style, const char16* title);
    ~UModalDialog() override;

    // The dialog scheme role.
    static UScheme* getScheme();
    // Lays the content out and adds OK and Cancel; recorded.
    void addButtons() { buttonsAdded = true; }
    bool hasButtons() const { return buttonsAdded; }
    // 1 OK, -1 Cancel, as the runner answers.
    int32 runModal();
    int32 getRunCount() const { return runs; }

    static Runner setRunner(Runner runner);

private:
    bool buttonsAdded = false;
    int32 runs = 0;
};
