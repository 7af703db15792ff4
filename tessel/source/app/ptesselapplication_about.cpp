#include "app/ptesselapplication.h"

#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "gui/application/uaboutdialog.h"

namespace
{

const UTranslatedString kAboutVersion(u"Version ");

} // namespace

void PTesselApplication::showSplash(bool splash)
{
    if (splash)
    {
        UApplication::showSplash(true);
        return;
    }
    auto* about = new UAboutDialog(false, kName, nullptr, true);
    // Until the product names a version the framework's placeholder stands,
    // which the box does not show.
    if (getVersion() == u"Uninitialized")
    {
        about->present();
        return;
    }
    Veltraxon::String text(kAboutVersion.getText());
    text.toWideString();
    text.append(getVersion());
    if (!getBuild().isEmpty())
    {
        text.append(u" (");
        text.append(getBuild());
        text.append(u")");
    }
    about->addLabelInset(text.text16(), nullptr, UAboutDialog::kInsetLeft | UAboutDialog::kInsetBottom, 18, 10);
    about->present();
}
