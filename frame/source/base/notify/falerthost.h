#pragma once
// Message boxes for the layers below the GUI. Storage and the other lower
// layers report through this seam; the GUI installs its alert (UAlert) as the
// presenter at start-up. While no GUI runs (the base and storage tests,
// command-line tools) the text goes to the standard error stream and the
// answer is 0, "no button", so that nothing is done unasked.
//
// Answers on every path: 1, 2 or 3 for the first, second or third button, 0
// when the alert ended without one.

#include "base/object/ftypes.h"

// One alert as the presenter gets it. Texts are not copied; any button may
// be null. `checked` is the caller's "Do not show this message again" flag,
// null for no check box.
struct FAlertRequest
{
    const char16* text = nullptr;
    const char16* button1 = nullptr;
    const char16* button2 = nullptr;
    const char16* button3 = nullptr;
    bool* checked = nullptr;
    // A question (ask) rather than a message (showMessage).
    bool question = false;

    static FAlertRequest make(const char16* text, const char16* button1, const char16* button2,
                              const char16* button3, bool* checked, bool question)
    {
        FAlertRequest request;
        request.text = text;
        request.button1 = button1;
        request.button2 = button2;
        request.button3 = button3;
        request.checked = checked;
        request.question = question;
        return request;
    }
};

class FAlertHost
{
public:
    using Presenter = int32 (*)(const FAlertRequest& request);

    static int32 showMessage(const char16* text, const char16* button1 = nullptr,
                             const char16* button2 = nullptr, const char16* button3 = nullptr);
    static int32 ask(const char16* text, const char16* button1, const char16* button2,
                     const char16* button3 = nullptr, bool* checked = nullptr);
    static int32 present(const FAlertRequest& request);

    // Installs the presenter (null: the standard error stream again); answers
    // the one installed before. Any thread may present; installing belongs to
    // start-up and tests.
    static Presenter setPresenter(Presenter presenter);
    static Presenter getPresenter();
    // What the standard error stream gets without a presenter: the text.
    static int32 printToStandardError(const FAlertRequest& request);
};
