/*
 * Keeps the dialog's texts and shown state, and matches each effective open with one begin and
 * each effective close with one end.
 */
#include "base/guistubs/uprogressdialog.h"

#include "base/values/uvalue.h"

#include <limits>

UProgressDialog::UProgressDialog(const char16* title, int32 /*style*/, int32 /*flags*/)
    : progress(new UIntValue(0, std::numeric_limits<int32>::max())), title(title ? title : u"")
{
    setProgressValue(progress);
}

UProgressDialog::~UProgressDialog()
{
    progress->releaseRef();
}

void UProgressDialog::setText(const char16* value)
{
    UProgressHook::setText(value);
    text = Veltraxon::String(value ? value : u"");
}

void UProgressDialog::open()
{
    // A second open must not begin again, since one close ends only once.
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
