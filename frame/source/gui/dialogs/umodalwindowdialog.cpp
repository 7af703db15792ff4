#include "gui/dialogs/umodalwindowdialog.h"

#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "gui/schemes/uscheme.h"
#include "gui/windows/umodalwindow.h"

#include <algorithm>

namespace
{

FInitializer gModalWindowRunnerInstall(&UModalWindowDialog::install, "UModalWindowDialog");

} // namespace

UModalWindowDialog::UModalWindowDialog(UModalWindow& window)
    : UModalDialog(Veltraxon::Rect(0, 0, 100, 100), 0, window.getTitle().text16()), window(window)
{
    UScheme* scheme = getScheme() ? getScheme() : UScheme::getDefault();
    const int32 margin = scheme ? scheme->getMetric(UScheme::kMargin) : 4;
    const int32 buttonHeight = scheme ? scheme->getMetric(UScheme::kButtonHeight) : 20;
    content = window.getFirstSubView();
    int32 width = 200, height = 0;
    if (content)
    {
        // Taken over with the window's reference, given back in giveBack.
        contentFrame = content->getFrameRect();
        window.removeView(content);
        width = std::max(width, contentFrame.getWidth());
        height = contentFrame.getHeight();
        content->setFrameRect(URect(margin, margin, margin + contentFrame.getWidth(),
                                    margin + contentFrame.getHeight()),
                              false);
        addView(content);
    }
    setFrameRect(URect(0, 0, width + 2 * margin, height + buttonHeight + 4 * margin), false);
    addButtons(kOkTag, kNoCancel);
}

UModalWindowDialog::~UModalWindowDialog()
{
    giveBack();
}

void UModalWindowDialog::giveBack()
{
    if (!content) return;
    UView* lent = content;
    content = nullptr;
    if (removeView(lent))
    {
        lent->setFrameRect(contentFrame, false);
        window.addView(lent);
    }
}

void UModalWindowDialog::dispose()
{
    giveBack();
    UModalDialog::dispose();
}

void UModalWindowDialog::update(CmObject* sender, int32 message)
{
    auto* value = sender && sender->isA("UValue") ? static_cast<UValue*>(sender) : nullptr;
    if (!value || value->getTag() != kOkTag)
    {
        UModalDialog::update(sender, message);
        return;
    }
    // A button's press arrives both as its edit and as its change.
    if (closing) return;
    closing = true;
    setModalAnswer(kOkTag);
    close();
}

void UModalWindowDialog::run(UModalWindow& window)
{
    // The dialog stands for the window: the bare window is not shown beside it.
    window.hide();
    auto* dialog = new UModalWindowDialog(window);
    dialog->runModal();
    dialog->giveBack();
    dialog->release();
}

void UModalWindowDialog::install()
{
    UModalWindow::setRunner(&UModalWindowDialog::run);
}
