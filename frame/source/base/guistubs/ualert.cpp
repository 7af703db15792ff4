/*
 * Routes each alert to an installed function pointer, or prints its text and returns a fixed
 * answer. The three alert shapes have separate presenter slots, so installing one leaves the
 * others alone. Each setter hands back the previous pointer, which lets a caller restore it later.
 */
#include "base/guistubs/ualert.h"

#include "platform/text/textcodec.h"

#include <cstdio>
#include <string>

namespace
{
UAlert::Presenter installed = nullptr;
UAlert::AskPresenter installedAsk = nullptr;
UAlert::AskPresenter3 installedAsk3 = nullptr;

void printAlertText(const char16* text)
{
    // A string cannot be built from a null pointer, so null text is replaced first.
    std::u16string wide(text ? text : u"");
    std::string utf8;
    // Text that cannot be encoded still leaves a visible mark, a single question mark.
    if (!Platform::encodeText(Platform::TextEncoding::Utf8, wide.data(), wide.size(), utf8)) utf8.assign(1, '?');
    std::fprintf(stderr, "%s\n", utf8.c_str());
}
}

int32 UAlert::showMessage(const char16* text, const char16* button1, const char16* button2)
{
    if (installed) return installed(text, button1, button2);
    printAlertText(text);
    return 0;
}

UAlert::Presenter UAlert::setPresenter(Presenter presenter)
{
    Presenter before = installed;
    installed = presenter;
    return before;
}

int32 UAlert::ask(const char16* text, const char16* button1, const char16* button2, bool& checked)
{
    if (installedAsk) return installedAsk(text, button1, button2, checked);
    printAlertText(text);
    // Buttons count from 0, so 1 is the second button; `checked` keeps the caller's value.
    return 1;
}

UAlert::AskPresenter UAlert::setAskPresenter(AskPresenter presenter)
{
    AskPresenter before = installedAsk;
    installedAsk = presenter;
    return before;
}

int32 UAlert::ask(const char16* text, const char16* button1, const char16* button2, const char16* button3,
                  bool& checked)
{
    if (installedAsk3) return installedAsk3(text, button1, button2, button3, checked);
    printAlertText(text);
    return 2;
}

UAlert::AskPresenter3 UAlert::setAskPresenter3(AskPresenter3 presenter)
{
    AskPresenter3 before = installedAsk3;
    installedAsk3 = presenter;
    return before;
}
