#include "gui/text/utextview.h"

#include "base/messages/fmessage.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/graphics/udrawport.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/uformatstring.h"
#include "gui/text/utexteditordialog.h"
#include "gui/views/uwindow.h"
#include "gui/windows/uclipboard.h"

#include <string_view>

namespace
{

const UTranslatedString textViewCopyTitle(u"Copy");
const UTranslatedString textViewEditTitle(u"Edit");

UFont textViewSchemeFont()
{
    UScheme* scheme = UScheme::getDefault();
    return scheme ? UFont(scheme->getFont(1)) : UFont();
}

std::u16string_view textViewChars(const char16* text)
{
    return text ? std::u16string_view(text) : std::u16string_view();
}

} // namespace

UTextView::UTextView() : UView(URect()) {}

UTextView::UTextView(const Veltraxon::Rect& frame, const char16* title, int32 style, UValue* given)
    : UView(frame), font(textViewSchemeFont()), style(style), value(given)
{
    UView::setTitle(title);
    if (!value) return;
    Veltraxon::String text;
    value->toString(text);
    text.toWideString();
    UView::setTitle(text.text16());
    value->retain();
    value->addDependent(this);
}

UTextView::UTextView(const UTextView& other)
    : UView(other), editRect(other.editRect), editTarget(other.editTarget), font(other.font),
      style(other.style), value(other.value)
{
    if (!value) return;
    value->retain();
    value->addDependent(this);
}

UTextView::~UTextView()
{
    if (!value) return;
    value->removeDependent(this);
    value->releaseRef();
}

void UTextView::update(CmObject* sender, int32 message)
{
    if (!value || sender != value || message != 1) return;
    Veltraxon::String text;
    value->toString(text);
    text.toWideString();
    setTitle(text.text16());
}

void UTextView::setTitle(const char16* text)
{
    if (textViewChars(getTitle().text16()) == textViewChars(text)) return;
    UView::setTitle(text);
    redraw();
}

void UTextView::setFont(const UFont& newFont)
{
    font = newFont;
}

bool UTextView::draw(const Veltraxon::Rect&)
{
    UDrawPort port(this);
    const URect local(0, 0, getWidth(), getHeight());
    port.setFont(font);
    Veltraxon::String shown(getTitle());
    shown.toWideString();
    if (style & kShorten) UFormatString::truncateText(port, shown, local, 1);
    UFormatString::drawText(port, shown.text16(), local, font, style & ~kEditable);
    return true;
}

bool UTextView::redrawRect(const Veltraxon::Rect&)
{
    invalidate();
    if (isVisible() && !isDeferredDrawing())
        if (UWindow* window = getWindow()) window->updateNow(false);
    return true;
}

bool UTextView::onSize(const Veltraxon::Rect& oldRect)
{
    const bool result = UView::onSize(oldRect);
    if (!getTitle().isEmpty() && oldRect.getWidth() != getWidth()) redraw();
    return result;
}

bool UTextView::onMouseDown(const Veltraxon::Point& where)
{
    if (!(style & kEditable)) return UView::onMouseDown(where);
    URect dialogRect(editRect);
    if (dialogRect.isEmpty()) getLocalRect(dialogRect);
    auto* dialog = new UTextEditorDialog(dialogRect, textViewEditTitle.getText(), 0);
    dialog->setFont(font);
    Veltraxon::String title(getTitle());
    title.toWideString();
    dialog->setText(title.text16());
    retain(); // the run may close the window holding this view
    dialog->runModal();
    if (!dialog->isCancelled())
    {
        Veltraxon::String edited(dialog->getText());
        edited.toWideString();
        finishEdit(edited.text16());
    }
    if (!dialog->isDisposed()) dialog->dispose();
    dialog->release();
    releaseRef();
    return true;
}

void UTextView::finishEdit(const char16* text)
{
    setTitle(text);
    if (!editTarget) return;
    FMessage message("Text Edit");
    message.setObject("TextView", this, 0);
    editTarget->notify(message);
}

bool UTextView::notify(FMessage& message)
{
    if (!(style & kEditable)) return false;
    if (message.isMessage("ContextMenu"))
    {
        auto* menu = dynamic_cast<UMenu*>(message.getObject("Menu"));
        if (!menu) return false;
        menu->addCommandItem(textViewCopyTitle.getText(), 1, this);
        return GCommandManager::answer(message, 2);
    }
    if (message.isMessage("MenuSelect") && message.getInt("Tag") == 1)
    {
        Veltraxon::String text(getTitle());
        text.toWideString();
        auto* string = new CmString(text.text16(), text.length(), false);
        UClipboard::getInstance()->clear();
        UClipboard::setData(string, UClipboard::kUnicodeText);
        string->releaseRef();
        return GCommandManager::answer(message, 1);
    }
    return false;
}
