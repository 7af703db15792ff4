#include "base/guistubs/uprogressdialog.h"

UProgressDialog::UProgressDialog(const char16* title, int32 /*style*/, int32 /*flags*/)
    : title(title ? title : u"")
{
}

void UProgressDialog::setText(const char16* value)
{
    UProgressHook::setText(value);
    text = Veltraxon::String(value ? value : u"");
}

void UProgressDialog::open()
{
    if (shown) return;
    shown = true;
    begin();
}

void UProgressDialog::close()
{
    if (!shown) return;
    shown = false;
    end();
}
