/*
 * Builds the colour theme editor: a panel holds a view, the view holds a list, and the list's
 * definition turns clicks on its cells into changes of the theme. A colour change runs from the
 * modal selector through UThemeMatrixDef::update() to the theme manager, and themeChanged() is
 * where the view hears of a changed theme. The definition remembers the item and row under edit,
 * which lets the view leave that row's repaint to it. Child order matters, since the view finds
 * its list and preset selector by position. Closing is deferred, both from the button and on a
 * skin change.
 */
#include "gui/colorsets/ucolorthemeeditor.h"

#include "base/containers/cmarray.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/colorsets/ucolorselector.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/upen.h"
#include "gui/presets/upresetcontroller.h"
#include "gui/presets/upresetlistvalue.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"

#include <string>

namespace
{

// Without a global translator the source text itself is returned, so labels fall back to the
// literals in this file.
const char16* colorThemeEditorText(const char16* text)
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(text) : text;
}

// Prefers the dialog scheme and falls back to the default one. Callers use the result without a
// null check.
UScheme* colorThemeEditorScheme()
{
    UScheme* scheme = UScheme::getDialogScheme();
    return scheme ? scheme : UScheme::getDefault();
}

} // namespace

// ---------------------------------------------------------------------------
// UThemeMatrixDef

UThemeMatrixDef::UThemeMatrixDef(UColorTheme* colorTheme) : theme(colorTheme) {}

// Offers one id per scheme colour, in index order, each prefixed with "scheme.", so the list
// follows kColorCount.
std::vector<Veltraxon::String> UThemeMatrixDef::schemeItemIds()
{
    std::vector<Veltraxon::String> ids;
    for (int32 i = 0; i < UScheme::kColorCount; ++i)
    {
        Veltraxon::String id("scheme.");
        id.append(UScheme::colorName(i));
        ids.push_back(id);
    }
    return ids;
}

// The extra row is the one that adds an item: a theme of 5 items gives 6 rows, with row 5 as the
// add row. Without a theme a single row remains, which drawCell() leaves blank.
void UThemeMatrixDef::updateRowCount()
{
    if (UMatrixView* matrix = getView()) matrix->setRowCount(theme ? theme->countItems() + 1 : 1);
}

// Rows below the item count show an item, and the row equal to the count shows the add text in
// column 1 only. False means that nothing was drawn here.
bool UThemeMatrixDef::drawCell(UDrawPort& port, const URect& rect, int32 column, int32 row)
{
    if (!theme) return false;
    const int32 count = theme->countItems();
    if (row < count)
    {
        UColorThemeItem* item = theme->itemAt(row);
        if (column == 0)
        {
            port.setBrush(UBrush(item->getColor()));
            port.fillRect(rect);
            return true;
        }
        if (column == 1)
        {
            Veltraxon::String id(item->getId());
            // The id is widened first because text16() is what the port draws.
            id.toWideString();
            port.drawString(id.text16(), rect, 1, 2);
            return true;
        }
        return false;
    }
    if (row == count && column == 1)
    {
        std::u16string text = u"<";
        text += colorThemeEditorText(u"Add Item");
        text += u"...>";
        // The view's own scheme is preferred so that the add row matches the list around it; a
        // definition with no view, or a view with no scheme, uses the default.
        UScheme* scheme = getView() ? getView()->getScheme() : nullptr;
        if (!scheme) scheme = UScheme::getDefault();
        UFont font(scheme->getFont(9));
        font.setColor(UColor(7));
        port.setFont(font);
        port.drawString(text.c_str(), rect, 1, 2);
        return true;
    }
    return false;
}

// Position and the last flag play no part; every click is reported as handled, even where
// cellAction() does nothing.
bool UThemeMatrixDef::cellClicked(const URect&, int32 column, int32 row, bool)
{
    cellAction(column, row);
    return true;
}

// Chooses by column and row: a swatch opens the selector, an id renames or removes, and the row
// after the last item adds. Negative rows and a null theme end here, before any itemAt() call.
void UThemeMatrixDef::cellAction(int32 column, int32 row)
{
    if (!theme || row < 0) return;
    const int32 count = theme->countItems();
    if (column == 0 && row < count)
    {
        UColorThemeItem* item = theme->itemAt(row);
        // Both fields must be set before the selector runs, because update() ignores its colours
        // while editedItem is null and redraws editedRow.
        editedItem = item;
        editedRow = row;
        // Holds itself: the colour may be applied while the dialog runs.
        retain();
        auto* selector = new UColorSelector(false);
        // The starting colour is set before this object becomes a dependent, so setting it is not
        // taken for a choice by the user.
        selector->setColor(item->getColor());
        selector->addDependent(this);
        selector->run();
        // Unhooks before giving up the selector, then clears the edit state so that later theme
        // changes repaint the whole list again.
        selector->removeDependent(this);
        selector->release();
        editedItem = nullptr;
        editedRow = -1;
        // This must stay the last use of the object, as it may drop the final reference.
        release();
        return;
    }
    // Column 0 of the add row also ends here, so only its text reacts to a click.
    if (column != 1) return;
    if (row == count)
    {
        Veltraxon::String chosen;
        // Cancelling, or confirming an empty name, leaves the theme as it was.
        if (!UCommonDialog::askTextFromList(colorThemeEditorText(u"Add Item"), colorThemeEditorText(u"Name:"),
                                            u"", chosen, schemeItemIds()))
            return;
        if (chosen.isEmpty()) return;
        theme->findItem(utf8Of(chosen).c_str(), true);
        // The count is read from the theme again and not simply raised by one, so it holds whether
        // or not findItem() made the list longer.
        updateRowCount();
        return;
    }
    // Rows past the add row have no item; itemAt() must not see them.
    if (row > count) return;
    UColorThemeItem* item = theme->itemAt(row);
    Veltraxon::String id(item->getId());
    id.toWideString();
    Veltraxon::String entered;
    if (!UCommonDialog::askText(colorThemeEditorText(u"Rename Item"), colorThemeEditorText(u"Name:"),
                                id.text16(), entered, false))
        return;
    // Cancel has already returned above, so an empty string here is a confirmed empty name and
    // means removal. The item pointer is not used after removeItem().
    if (entered.isEmpty())
    {
        theme->removeItem(item);
        updateRowCount();
        return;
    }
    item->setId(utf8Of(entered).c_str());
    // A rename leaves the row count alone, so one row is enough to redraw.
    if (UMatrixView* matrix = getView()) matrix->redrawRow(row);
}

// Receives the selector's colours while cellAction() is still inside run(). Messages from other
// subjects, or arriving with no item under edit, go to the base class.
void UThemeMatrixDef::update(CmObject* subject, int32 message)
{
    if (!subject || !subject->isA("UColorSelector") || !editedItem)
    {
        UMatrixDef::update(subject, message);
        return;
    }
    const UColor& chosen = static_cast<UColorSelector*>(subject)->getColor();
    // An unchanged colour stops here, so applying the same one twice does not apply the theme
    // twice.
    if (chosen.getRGB() == editedItem->getColor().getRGB()) return;
    // The item takes the colour before the theme is applied, so that the theme already holds the
    // new value. Passing the item along lets themeChanged() recognise the row under edit and skip
    // its full repaint, hence the single row redraw below.
    editedItem->setColor(chosen);
    UColorThemeManager::instance().applyTheme(theme, editedItem);
    if (UMatrixView* matrix = getView()) matrix->redrawRow(editedRow);
}

// ---------------------------------------------------------------------------
// UColorThemeView

UColorThemeView::UColorThemeView(const URect& rect, UColorTheme* theme) : UView(rect)
{
    const int32 width = rect.getWidth();
    // The lower 60 units are kept free for the preset selector. A view 250 high gets a list 190
    // high.
    const URect area(0, 0, width, rect.getHeight() - 60);
    auto* definition = new UThemeMatrixDef(theme);
    auto* columns = new UColumnList(kColumnSet);
    columns->addColumn(UThemeMatrixDef::kSwatchWidth, nullptr);
    // The id column takes what the swatch leaves: at a width of 380 that is 360.
    columns->addColumn(area.getWidth() - UThemeMatrixDef::kSwatchWidth, nullptr);
    auto* matrix = new UMatrixView(area, kMatrixStyle, definition, columns, -1, 0);
    matrix->setRowHeight(kRowHeight);
    matrix->setAttachment(uint16(UView::kAttachAll));
    matrix->setRowCount(theme ? theme->countItems() + 1 : 1);
    // The list must be added first, since getMatrix() looks only at the first child and
    // getPresetView() takes the second.
    addView(matrix);

    UColorThemeManager& manager = UColorThemeManager::instance();
    // Without a theme there is nothing to list presets for, and getPresetView() then returns null.
    if (theme)
    {
        auto* value = new UPresetListValue(theme, manager.getPresetList(theme),
                                           static_cast<Veltraxon::IPresetStorage*>(&manager));
        const int32 margin = colorThemeEditorScheme()->getMetric(UScheme::kMargin);
        auto* presets = new UPresetView(
            URect(area.left, area.bottom + margin, area.left + 1, area.bottom + margin + 1), value, true);
        presets->setAttachment(uint16(UView::kAttachLeft | UView::kAttachBottom));
        addView(presets);
        // Gives up the reference that came with new; value must not be used here afterwards.
        value->releaseRef();
    }
    // The cast selects the IColorThemeDependent part of the object, whose address can differ from
    // that of the UView part. The destructor removes the same pointer.
    manager.addDependent(static_cast<IColorThemeDependent*>(this), 0);
}

// Without this the manager would keep a pointer to a destroyed view.
UColorThemeView::~UColorThemeView()
{
    UColorThemeManager::instance().removeDependent(static_cast<IColorThemeDependent*>(this));
}

// Null when there is no first child or when it is of another class, so callers must check.
UMatrixView* UColorThemeView::getMatrix() const
{
    UView* first = const_cast<UColorThemeView*>(this)->getFirstSubView();
    return first && first->isA("UMatrixView") ? static_cast<UMatrixView*>(first) : nullptr;
}

UThemeMatrixDef* UColorThemeView::getDefinition() const
{
    UMatrixView* matrix = getMatrix();
    UMatrixDef* definition = matrix ? matrix->getDefinition() : nullptr;
    return definition && definition->isA("UThemeMatrixDef") ? static_cast<UThemeMatrixDef*>(definition)
                                                            : nullptr;
}

UView* UColorThemeView::getPresetView() const
{
    int32 index = 0;
    for (UView* child : const_cast<UColorThemeView*>(this)->subViews())
        if (index++ == 1) return child;
    return nullptr;
}

// Adjusts the row count first, even for the item under edit, and only then decides whether the
// whole list needs a repaint.
void UColorThemeView::themeChanged(UColorTheme* theme, UColorThemeItem* item)
{
    UMatrixView* matrix = getMatrix();
    if (!matrix) return;
    matrix->setRowCount(theme ? theme->countItems() + 1 : 1);
    UThemeMatrixDef* definition = getDefinition();
    // The row being edited redraws itself after the change.
    if (item && definition && item == definition->getEditedItem()) return;
    matrix->invalidate();
    // Paints at once instead of waiting for the next pass.
    if (UWindow* window = getWindow()) window->updateNow(false);
}

// ---------------------------------------------------------------------------
// UColorThemePanel

UColorThemePanel::UColorThemePanel()
    : UPanel(URect(0, 0, kWidth, kHeight), kWindowStyle, colorThemeEditorText(u"Color Theme"))
{
    UScheme* scheme = colorThemeEditorScheme();
    const int32 m = scheme->getMetric(UScheme::kMargin);
    const int32 bw = scheme->getMetric(2);
    const int32 bh = scheme->getMetric(UScheme::kButtonHeight);
    // Leaves room for the button row before the inset. With a margin of 10 and a button height of
    // 20 the editor spans 10 to 260 vertically and the button 270 to 290, leaving 10 below it in a
    // panel 300 high.
    URect editor(0, 0, kWidth, kHeight - bh - m);
    editor.inset(m, m);
    editorView = new UColorThemeView(editor, UColorThemeManager::instance().getCurrentTheme());
    editorView->setAttachment(uint16(UView::kAttachAll));
    addView(editorView);

    closeValue = new UValue;
    // Makes the panel the value's controller, so a press of the button arrives in update().
    closeValue->setController(this, kCloseTag, false);
    const URect buttonRect(editor.right - bw, editor.bottom + m, editor.right, editor.bottom + m + bh);
    closeButton = scheme->createControl(UScheme::kTextButton, buttonRect, colorThemeEditorText(u"Close"), 0,
                                        closeValue);
    // A scheme may supply no control; the panel then goes without the button.
    if (closeButton)
    {
        closeButton->setAttachment(uint16(UView::kAttachRight | UView::kAttachBottom));
        addView(closeButton);
    }
    // The initial size is also the smallest one, so the layout above can only grow.
    setSizeLimits(URect(kWidth, kHeight, 0x7FFFFFFF, 0x7FFFFFFF));
}

UColorThemePanel::~UColorThemePanel()
{
    if (closeValue)
    {
        // Detached before the release, because another holder may keep the value alive and it must
        // not call back into a destroyed panel.
        closeValue->setController(nullptr, kCloseTag, false);
        closeValue->release();
    }
}

void UColorThemePanel::update(CmObject* subject, int32 message)
{
    if (subject && subject == closeValue)
    {
        // Only a value at its maximum counts as a press, so the return to zero does nothing. The
        // close is deferred because this runs inside the button's own notification.
        if (closeValue->getValue() >= closeValue->getMax()) UWindow::deferClose(this);
        return;
    }
    UPanel::update(subject, message);
}

void UColorThemePanel::skinChanged()
{
    // The metrics and the button were taken from the scheme in the constructor and are not
    // computed again, so the panel closes instead of adapting.
    UWindow::deferClose(this);
}

UColorThemePanel* UColorThemePanel::findOpen()
{
    CmArray windows;
    // The array only borrows the windows; it must not release them when it goes out of scope.
    windows.ownership = 0;
    UDesktop::collectWindows("UColorThemePanel", windows);
    for (int32 i = 0; i < windows.count(); ++i)
    {
        CmObject* object = windows.at(i);
        // The downcast relies on collectWindows() having filtered by this class name.
        auto* panel = object ? static_cast<UColorThemePanel*>(static_cast<UWindow*>(object)) : nullptr;
        // A panel already being disposed of does not count as open, so openEditor() can create a
        // new one meanwhile.
        if (panel && !panel->isDisposed()) return panel;
    }
    return nullptr;
}

void UColorThemePanel::openEditor()
{
    if (UColorThemePanel* open = findOpen())
    {
        open->bringToFront();
        return;
    }
    auto* panel = new UColorThemePanel;
    // The panel joins the desktop before it is centred and shown.
    UDesktop::addWindow(panel, UPanel::kPanelPlane);
    panel->centerOnScreen();
    panel->show();
}
