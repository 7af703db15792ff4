/*
 * Shows the services as a table and turns clicks in it into plugging, unplugging and opening
 * links. createServicesMatrixView asks the manager for the descriptions, measures the columns from
 * them and hands a UServicesMatrixDef, which collects its own rows from the same manager, to a new
 * view. Drawing, clicks and mouse moves then come in with a row number that getRow turns into a
 * description. Measuring and drawing take their text from getCellText, so widths match what is
 * shown. The check box state lives in the description itself, and a click writes it back through
 * the manager.
 */
#include "gui/services/uservicesmatrixdef.h"

#include "base/components/fcomponentdescription.h"
#include "base/files/fnpath.h"
#include "gui/controls/ulinkhelper.h"
#include "gui/dialogs/ualert.h"
#include "base/services/fservicemanager.h"
#include "base/strings/utranslator.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucolumnlist.h"

using Veltraxon::String;

namespace
{

// Cell fonts and link styling.
constexpr int32 kTitleFont = 4;
constexpr int32 kCellFont = 9;
// Added once to the widest text of a column: a widest text of 92 gives a column of 100.
constexpr int32 kCellMargin = 8;

// Services list view.
// Both grids, rows selected one at a time.
constexpr uint64 kViewStyle = 0x18001B | UMatrixView::kRowSelection | UMatrixView::kSingleSelection;
constexpr int32 kRowHeight = 16;
constexpr uint32 kColumnListFlags = UColumnList::columnsMovable | UColumnList::columnsResizable;

const char16 kHttpPrefix[] = u"http://";
const char16 kMailtoPrefix[] = u"mailto:";

// The titles are indexed by the Column enum, so a new column needs its title at the same place in
// this array. The column is not range checked and must be from 0 to kColumnCount - 1.
const UTranslatedString& columnTitle(int32 column)
{
    static const UTranslatedString titles[UServicesMatrixDef::kColumnCount] = {
        UTranslatedString(u"Active"),  UTranslatedString(u"Name"),   UTranslatedString(u"Vendor"),
        UTranslatedString(u"File"),    UTranslatedString(u"Path"),   UTranslatedString(u"Website"),
        UTranslatedString(u"Contact"), UTranslatedString(u"Version")};
    return titles[column];
}

const UTranslatedString& failedToInitialize()
{
    static const UTranslatedString text(u"The Component failed to initialize!");
    return text;
}

// The text behind `prefix` when it starts with it (exact case), else the text.
const char16* withoutPrefix(const char16* text, const char16* prefix)
{
    if (!text) return nullptr;
    // "mailto:info" matches all 7 characters and yields "info". Plain "mail" stops at 4 with
    // prefix left over and comes back whole. The end of a short text differs from the prefix
    // character there, so the loop stops in time. The result points into the given text and lives
    // as long as it does.
    int32 i = 0;
    while (prefix[i] && text[i] == prefix[i])
        ++i;
    return prefix[i] ? text : text + i;
}

} // namespace

// ---------------------------------------------------------------------------

UMatrixView* createServicesMatrixView(FServiceManager* manager, const URect& rect)
{
    if (!manager) return nullptr;
    CmArray descriptions(0, 10);
    manager->collectServiceDescriptions(descriptions);
    // Without a manager or any service there is no view at all, so callers have to expect null.
    if (descriptions.isEmpty()) return nullptr;

    auto* definition = new UServicesMatrixDef(manager);
    UColumnList* columns = UServicesMatrixDef::createColumns(descriptions);
    auto* view = new UMatrixView(rect, kViewStyle, definition, columns, -1, 0);
    view->setRowHeight(kRowHeight);
    view->setAttachment(UView::kAttachAll);
    return view;
}

// ---------------------------------------------------------------------------

UServicesMatrixDef::UServicesMatrixDef(FServiceManager* manager)
    : manager(manager ? manager : FServiceManager::instance()), rows(0, 10)
{
    // The parameter hides the member of the same name, hence this->. It can still be null when
    // there is no global manager either; the rows then stay empty.
    if (!this->manager) return;
    this->manager->retain();
    this->manager->collectServiceDescriptions(rows);
}

UServicesMatrixDef::UServicesMatrixDef(const UServicesMatrixDef& other)
    : UMatrixDef(other), manager(other.manager), rows(other.rows)
{
    // Each copy holds its own reference, which its destructor gives back. The rows are taken from
    // the other definition and not collected again.
    if (manager) manager->retain();
}

UServicesMatrixDef::~UServicesMatrixDef()
{
    if (manager) manager->release();
}

FComponentDescription* UServicesMatrixDef::getRow(int32 row) const
{
    if (row < 0 || row >= rows.count()) return nullptr;
    return static_cast<FComponentDescription*>(rows.at(row));
}

void UServicesMatrixDef::setView(UMatrixView* view)
{
    // A null view skips the count but still reaches the base class, so the definition can be
    // detached.
    if (view) view->setRowCount(rows.count());
    UMatrixDef::setView(view);
}

const char16* UServicesMatrixDef::getCellText(FComponentDescription* description, int32 column)
{
    if (!description) return u"";
    switch (column)
    {
    case kName:
        return description->getName();
    case kVendor:
        return description->getVendor();
    case kFile:
        return description->getFileName();
    case kPath:
    {
        // Static because the caller gets a bare pointer into it after this function has returned.
        static String path;
        description->getPath().getFullPath(path);
        int32 length = path.length();
        // Cuts a trailing slash: "/a/b/" has length 5, its character 4 is the slash, and "/a/b" is
        // left. The length test keeps an empty path from being read at -1.
        if (length > 0 && path.getChar16(length - 1) == u'/') path.remove(length - 1, 1);
        return path.text16();
    }
    case kWebsite:
        // The prefix is dropped for display alone; clicks and validity checks use the full stored
        // address.
        return withoutPrefix(description->getUrl(), kHttpPrefix);
    case kContact:
        return withoutPrefix(description->getEmail(), kMailtoPrefix);
    case kVersion:
        return description->getVersion().text16();
    default:
        return u"";
    }
}

int32 UServicesMatrixDef::getColumnWidth(const CmArray& descriptions, int32 column, const UFont& font)
{
    UFont measured(font);
    // Starting at -1 tells "no text at all" from "texts of width 0": the first gives 0, the second
    // gives the margin of 8. Null texts are passed over.
    int32 widest = -1;
    for (int32 index = 0; index < descriptions.count(); ++index)
    {
        const char16* text = getCellText(static_cast<FComponentDescription*>(descriptions.at(index)), column);
        if (!text) continue;
        int32 width = measured.getStringWidth(text);
        if (width > widest) widest = width;
    }
    return widest < 0 ? 0 : widest + kCellMargin;
}

UColumnList* UServicesMatrixDef::createColumns(const CmArray& descriptions)
{
    // No view exists yet at this point, so the fonts come from the current scheme, while drawCell
    // prefers the scheme of its view.
    UScheme* scheme = UScheme::current();
    auto* columns = new UColumnList(kColumnListFlags);
    const char16* activeTitle = columnTitle(kActive).getText();
    UFont titleFont(scheme->getFont(kTitleFont));
    int32 activeWidth = titleFont.getStringWidth(activeTitle) + kCellMargin;
    columns->addColumn(activeWidth, activeTitle, activeWidth);
    // Columns are added in enum order because drawing and clicking switch on the column number as
    // a Column value.
    for (int32 column = kName; column < kColumnCount; ++column)
    {
        // A column nobody fills keeps one pixel, so that the numbers stay the kinds.
        int32 width = std::max(getColumnWidth(descriptions, column, scheme->getFont(kCellFont)), 1);
        columns->addColumn(width, columnTitle(column).getText(), width);
    }
    return columns;
}

bool UServicesMatrixDef::drawCell(UDrawPort& port, const URect& rect, int32 column, int32 row)
{
    FComponentDescription* description = getRow(row);
    // False means that the row does not exist. For an existing row the result is true, even when
    // the column is unknown and nothing was drawn.
    if (!description) return false;

    UMatrixView* view = getView();
    UScheme* scheme = view ? view->getScheme() : UScheme::current();
    UFont cellFont(scheme->getFont(kCellFont));
    port.setFont(cellFont);
    UFont linkFont(cellFont);
    linkFont.setStyle(UFont::kUnderline);
    // Links in a highlighted row keep the cell font's own colour and are marked by the underline
    // alone.
    if (!view || !view->isRowHighlighted(row)) linkFont.setColor(scheme->getColor(UScheme::kLinkColor));

    switch (column)
    {
    case kActive:
    {
        URect box(rect);
        box.inset(1, 1);
        scheme->drawCheckBoxFrame(port, box);
        if (description->isAvailable()) scheme->drawCheckMark(port, box);
        break;
    }
    case kWebsite:
    case kContact:
    {
        const char16* text = column == kWebsite ? description->getUrl() : description->getEmail();
        bool valid = column == kWebsite ? ULinkHelper::isValidUrl(text) : ULinkHelper::isValidEmail(text);
        // An address that fails the check is still drawn, but in the plain cell font, matching
        // cellClicked, which ignores it.
        if (valid) port.setFont(linkFont);
        port.drawString(getCellText(description, column), rect, UDrawPort::kAlignLeft, 0);
        break;
    }
    case kName:
    case kVendor:
    case kFile:
    case kPath:
    case kVersion:
        port.drawString(getCellText(description, column), rect, UDrawPort::kAlignLeft, 0);
        break;
    default:
        break;
    }
    return true;
}

bool UServicesMatrixDef::cellClicked(const URect&, int32 column, int32 row, bool)
{
    FComponentDescription* description = getRow(row);
    if (!description) return false;

    switch (column)
    {
    case kWebsite:
        if (ULinkHelper::isValidUrl(description->getUrl())) ULinkHelper::openUrl(description->getUrl());
        break;
    case kContact:
        if (ULinkHelper::isValidEmail(description->getEmail()))
            ULinkHelper::startEmail(description->getEmail(), description->getName(), nullptr);
        break;
    case kActive:
    {
        if (!manager) break;
        bool available = !description->isAvailable();
        // The flag is switched before the service is touched and put back if that fails. A failed
        // plug shows an alert and clears the box again; a failed unplug ticks it again without a
        // message.
        description->setAvailable(available);
        if (available)
        {
            if (!manager->plugServiceById(description->getClassId()))
            {
                UAlert::showMessage(failedToInitialize().getText());
                description->setAvailable(false);
            }
        }
        else if (!manager->unplugService(description->getClassId()))
            description->setAvailable(true);
        // Saved after any switching back, so what is stored is the final state and not the
        // attempted one.
        manager->saveServiceAvailability();
        if (UMatrixView* view = getView()) view->redrawRow(row);
        break;
    }
    default:
        break;
    }
    return false;
}

bool UServicesMatrixDef::mouseOverCell(int32 column, int32 row)
{
    UMatrixView* view = getView();
    if (!view) return true;
    FComponentDescription* description = getRow(row);
    bool link = false;
    if (description && column == kWebsite)
        link = ULinkHelper::isValidUrl(description->getUrl());
    else if (description && column == kContact)
        link = ULinkHelper::isValidEmail(description->getEmail());
    // Cells that are no link pass null, so the hand set over a link is not kept when the mouse
    // moves on.
    view->setCursor(link ? UCursor::getCursor(UCursor::kPointingHand) : nullptr);
    return true;
}
