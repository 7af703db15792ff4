/*
 * Runs a text editor view inside a modal dialog and keeps its own copy of the font and text around
 * the view's time on screen. Values set early wait in the members until attached passes them on;
 * OK copies the text back before closing.
 */
#include "gui/text/utexteditordialog.h"

#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utexteditorview.h"

#include <limits>

UTextEditorDialog::UTextEditorDialog(const Veltraxon::Rect& rect, const char16* title, int32 viewStyle)
    : UModalDialog(rect, 0x1001, title)
{
    text.assign(u"");
    UScheme* scheme = getScheme();
    const int32 m0 = scheme ? scheme->getMetric(0) : 0;
    const int32 m1 = scheme ? scheme->getMetric(1) : 0;
    // The metric is the margin on each side: with 8 and a width of 400, the view spans 8 to 392.
    // Without a scheme the margin is 0.
    const Veltraxon::Rect inside(m0, m0, rect.getWidth() - m0, rect.getHeight() - m0);
    editView = new UTextEditorView(inside, viewStyle | UTextEditorView::kFramed);
    editView->setAttachment(static_cast<uint16>(kAttachAll));
    addView(editView);
    setNoChildLayout(true);
    sizeToFit(m0, m1 + 2 * m0);
    setNoChildLayout(false);
    addButtons(kOkTag, kCancelTag);
    constexpr int32 kNoLimit = std::numeric_limits<int32>::max();
    setSizeLimits(Veltraxon::Rect(kMinimumWidth, kMinimumHeight, kNoLimit, kNoLimit));
}

void UTextEditorDialog::setText(const char16* newText)
{
    text.assign(newText ? newText : u"");
    text.toWideString();
    // Before the dialog is shown the text is just kept; attached hands it to the view.
    if (isShown()) editView->setText(text.text16(), text.length(), true);
}

void UTextEditorDialog::setFont(const UFont& newFont)
{
    font = newFont;
    if (isShown()) editView->setFont(font);
}

void UTextEditorDialog::takeViewText()
{
    const std::u16string& shown = editView->getEngine().getText();
    text.assign(shown.c_str());
}

const Veltraxon::String& UTextEditorDialog::getText()
{
    // Refreshes the member the returned reference points to, so a later call can change what the
    // caller sees.
    if (isShown()) takeViewText();
    return text;
}

bool UTextEditorDialog::attached(UView* parent)
{
    const bool result = UModalDialog::attached(parent);
    editView->setFont(font);
    text.toWideString();
    editView->setText(text.text16(), text.length(), true);
    UController::instance().setFocusView(editView);
    return result;
}

void UTextEditorDialog::update(CmObject* sender, int32 message)
{
    auto* value = sender && sender->isA("UValue") ? static_cast<UValue*>(sender) : nullptr;
    // A value of 0 is not treated as a press and goes to the base class.
    if (!value || value->getValue() == 0) return UModalDialog::update(sender, message);
    const int32 tag = value->getTag();
    if (tag != kOkTag && tag != kCancelTag) return;
    editView->onFocusOut();
    if (tag == kOkTag)
    {
        // The flag starts as true, so a run that ends without OK reads as cancelled.
        cancelled = false;
        // Taken now: once the window goes the view shows nothing.
        takeViewText();
    }
    setModalAnswer(tag);
    close();
}
