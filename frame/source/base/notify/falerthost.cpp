/*
 * Alerts all pass through one atomic function pointer: the message and question entry points pack
 * their arguments into a request, which goes to the presenter or, while the pointer is null, to
 * the error stream.
 */
#include "base/notify/falerthost.h"

#include "base/object/fseam.h"
#include "platform/text/textcodec.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace
{
std::atomic<FAlertHost::Presenter> installedPresenter{nullptr};
}

int32 FAlertHost::printToStandardError(const FAlertRequest& request)
{
    std::u16string wide(request.text ? request.text : u"");
    std::string utf8;
    // Text that cannot be encoded comes out as a single question mark, so the alert still leaves a
    // line.
    if (!Platform::encodeText(Platform::TextEncoding::Utf8, wide.data(), wide.size(), utf8))
        utf8.assign(1, '?');
    std::fprintf(stderr, "%s\n", utf8.c_str());
    return 0;
}

int32 FAlertHost::present(const FAlertRequest& request)
{
    // One load serves both the test and the call, so removing the presenter in between cannot lead
    // to a call through null.
    if (Presenter presenter = installedPresenter.load()) return presenter(request);
    return printToStandardError(request);
}

int32 FAlertHost::showMessage(const char16* text, const char16* button1, const char16* button2,
                              const char16* button3)
{
    return present(FAlertRequest::make(text, button1, button2, button3, nullptr, false));
}

int32 FAlertHost::ask(const char16* text, const char16* button1, const char16* button2, const char16* button3,
                      bool* checked)
{
    return present(FAlertRequest::make(text, button1, button2, button3, checked, true));
}

QUIVRA_SEAM(fAlertHostSetPresenterSeam, "FAlertHost::setPresenter", "frame_gui");

FAlertHost::Presenter FAlertHost::setPresenter(Presenter presenter)
{
    fAlertHostSetPresenterSeam.setInstalled(presenter != nullptr);
    return installedPresenter.exchange(presenter);
}

FAlertHost::Presenter FAlertHost::getPresenter()
{
    return installedPresenter.load();
}
