#pragma once
// The part of alerts that the framework base builds before the application
// layer exists. The application layer's modal alert takes this name over;
// until then an installed presenter shows the message, or it goes to the
// standard error stream.

#include "base/object/ftypes.h"

class UAlert
{
public:
    // Shows `text` with the given button texts (null for none); answers the
    // index of the button chosen, 0 for the default button.
    using Presenter = int32 (*)(const char16* text, const char16* button1, const char16* button2);

    static int32 showMessage(const char16* text, const char16* button1 = nullptr,
                             const char16* button2 = nullptr);

    // Installs the presenter (null restores the standard error stream);
    // answers the one installed before.
    static Presenter setPresenter(Presenter presenter);

    // A question with the alert's check box, which starts as `checked` holds
    // and comes back as the user left it. Answers the button index as
    // showMessage; without a presenter the text goes to the standard error
    // stream and the answer is the second button, so that nothing is done
    // unasked.
    using AskPresenter = int32 (*)(const char16* text, const char16* button1, const char16* button2,
                                   bool& checked);
    static int32 ask(const char16* text, const char16* button1, const char16* button2, bool& checked);
    static AskPresenter setAskPresenter(AskPresenter presenter);

    // The same with three buttons; answers 0, 1 or 2. Without a presenter the
    // answer is the third button, the one that does nothing.
    using AskPresenter3 = int32 (*)(const char16* text, const char16* button1, const char16* button2,
                                    const char16* button3, bool& checked);
    static int32 ask(const char16* text, const char16* button1, const char16* button2, const char16* button3,
                     bool& checked);
    static AskPresenter3 setAskPresenter3(AskPresenter3 presenter);
};
