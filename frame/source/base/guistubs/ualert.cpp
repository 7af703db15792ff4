#include "base/guistubs/ualert.h"

#include "platform/text/textcodec.h"

#include <cstdio>
#include <string>

namespace
{
UAlert::Presenter installed = nullptr;
}

int32 UAlert::showMessage(const char16* text, const char16* button1, const char16* button2)
{
    if (installed) return installed(text, button1, button2);
    std::u16string wide(text ? text : u"");
    std::string utf8;
    if (!Platform::encodeText(Platform::TextEncoding::Utf8, wide.data(), wide.size(), utf8)) utf8 = "?";
    std::fprintf(stderr, "%s\n", utf8.c_str());
    return 0;
}

UAlert::Presenter UAlert::setPresenter(Presenter presenter)
{
    Presenter before = installed;
    installed = presenter;
    return before;
}
