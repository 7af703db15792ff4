/*
 * Asks the user for a picture's save options in a modal dialog and installs that question, with an
 * error alert, as the picture class's user questions. The dialog learns the choice from the tag of
 * the button value that notifies it, keeps it and closes, which ends the modal run inside the
 * asking function.
 */
#include "gui/dialogs/ugraphicsettingsdialog.h"

#include "base/strings/utranslator.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/udibitmap.h"
#include "base/values/uvalue.h"
#include "gui/schemes/uscheme.h"

UGraphicSettingsDialog::UGraphicSettingsDialog(const Veltraxon::Rect& rect, int32 style, const char16* title)
    : UModalDialog(rect, style, title)
{
}

void UGraphicSettingsDialog::update(CmObject* subject, int32 message)
{
    if (subject && subject->isA("UValue"))
    {
        const int32 tag = static_cast<UValue*>(subject)->getTag();
        if (tag == 1 || tag == -1)
        {
            result = tag == 1;
            close();
        }
        // Other values stop here too; the base would pass them to the controller's object.
        return;
    }
    UModalDialog::update(subject, message);
}

bool UGraphicSettingsDialog::ask(UView* options)
{
    static const UTranslatedString title(u"Image Options");
    auto* dialog = new UGraphicSettingsDialog(options->getFrameRect(), 0, title.getText());
    int32 margin = 8, buttonHeight = 20;
    if (UScheme* scheme = UModalDialog::getScheme())
    {
        margin = scheme->getMetric(0);
        buttonHeight = scheme->getMetric(1);
    }
    Veltraxon::Rect frame = options->getFrameRect();
    frame.offset(margin, margin);
    options->setFrameRect(frame, true);
    dialog->addView(options);
    // Must precede addButtons, which measures its row up from the dialog's bottom. Margin 8 and
    // height 20 give 36.
    dialog->sizeToFit(margin, buttonHeight + 2 * margin);
    dialog->addButtons();
    // An OK press leaves the modal answer at -1, so the stored result carries it; an answer of 1
    // also counts.
    const bool agreed = dialog->runModal() == 1 || dialog->getResult();
    dialog->release();
    return agreed;
}

namespace
{

// The pictures' save asks its options through this dialog and shows a
// failure in an alert.
void graphicSettingsShowError(const char16* text)
{
    UAlert::showMessage(text);
}

// The comma expression runs the registration during static initialization and leaves true in the
// constant.
const bool graphicSettingsQuestionsInstalled =
    (UDIBitmap::setUserQuestions({&UGraphicSettingsDialog::ask, &graphicSettingsShowError}), true);

} // namespace
