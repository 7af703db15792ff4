#include "app/ptesselapplication.h"

#include "app/texts/apptexts.h"
#include "base/files/fnpath.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "gui/application/uaboutdialog.h"
#include "gui/controls/ulabel.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/ufont.h"
#include "platform/files/standardfolders.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{

// The lines' font: the framework's font 2 at 12 points in standard colour 10.
constexpr int kAboutFontFamily = 2;
constexpr int kAboutFontSize = 12;
constexpr int kAboutTextColor = 10;
constexpr int32 kAboutTextLeft = 18;

// The picture beside the program, in its Contents folder's Resources, under
// the bundle's numbered name; null when there is none.
UBitmap* aboutLoadPicture(int32 number)
{
    std::string contents;
    if (!Platform::getStandardFolder(Platform::kContentsFolder, contents)) return nullptr;
    char leaf[32];
    std::snprintf(leaf, sizeof leaf, "bmp%05d.png", int(number));
    const std::filesystem::path file = std::filesystem::path(contents) / "Resources" / leaf;
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return nullptr;
    const std::u16string native = file.u16string();
    auto* path = new FNPath(native.c_str(), FNPath::kFile);
    auto* picture = new UDIBitmap(path, 32);
    path->releaseRef();
    return picture;
}

// A line whose top is `top`, from the left margin to the window's right edge.
ULabel* aboutAddLine(UAboutDialog* dialog, const char16* text, int32 top)
{
    UFont font(kAboutFontFamily, kAboutFontSize, 0, 0, 1.0f);
    font.setColor(UColor(kAboutTextColor));
    const URect rect(kAboutTextLeft, top, dialog->getFrameRect().getWidth(), top + 5 + kAboutFontSize);
    return dialog->addLabel(rect, text, &font, ULabel::kAlignLeft);
}

} // namespace

void PTesselApplication::showSplash(bool splash)
{
    if (splash)
    {
        if (getSplash()) return;
        Veltraxon::String title(AppTexts::initializing.getText());
        title.toWideString();
        Veltraxon::String name(getName());
        name.toWideString();
        title.replaceAll(u"%s", name.text16());
        UBitmap* picture = aboutLoadPicture(kSplashPicture);
        auto* dialog = new UAboutDialog(true, title.text16(), picture, true);
        if (picture) picture->releaseRef(); // the dialog's view holds its own
        Veltraxon::String version(getVersion());
        version.toWideString();
        version.append(u" - Built on ");
        version.append(kBuildDate);
        aboutAddLine(dialog, version.text16(), kVersionLineTop);
        // The title line is the status line the start-up steps write to.
        dialog->setStatusLabel(aboutAddLine(dialog, title.text16(), kStatusLineTop));
        setSplash(dialog);
        dialog->present();
        return;
    }
    UBitmap* aboutPicture = aboutLoadPicture(kAboutPicture);
    auto* about = new UAboutDialog(false, kName, aboutPicture, true);
    if (aboutPicture) aboutPicture->releaseRef();
    Veltraxon::String text(getVersion());
    text.toWideString();
    text.append(u" Build ");
    text.append(getBuild());
    text.append(u" - Built on ");
    text.append(kBuildDate);
    about->addLabelInset(text.text16(), nullptr, UAboutDialog::kInsetLeft | UAboutDialog::kInsetBottom, 18, 10);
    about->present();
}
