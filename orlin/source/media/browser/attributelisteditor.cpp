/*
 * Lists the registry's visible attributes as rows, lets the user tick where each one is used, and
 * adds, renames or removes user attributes. The controller owns the rows and writes ticks straight
 * into the shared defaults or the observed settings, and the matrix definition reads them back
 * from there on each draw, so the list holds no tick state of its own. Notices close the loop: one
 * from the registry rebuilds the rows, one from the settings only redraws them. Buttons, media
 * type radios and dialog fields are values of the controller that reach its update by tag, while
 * an edited name goes to the definition's update.
 */
#include "media/browser/attributelisteditor.h"

#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"
#include "media/attributes/mediadefaults.h"
#include "media/browser/mediabrowserscheme.h"
#include "media/database/mediabase.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/description/fviewnode.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/ustandarddialog.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/utextedit.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/ucolumnview.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/udocwindow.h"

#include <algorithm>
#include <cstring>

namespace WzMedia
{

namespace
{

const UTranslatedString tagEditorTagsTitle(u"Tags");
const UTranslatedString tagEditorFilterTitle(u"Filter");
const UTranslatedString tagEditorViewerTitle(u"Viewer");
const UTranslatedString tagEditorTagEditorTitle(u"Tag Editor");
const UTranslatedString tagEditorTypeTitle(u"Type");
const UTranslatedString tagEditorPrecisionTitle(u"Precision");
const UTranslatedString tagEditorText(u"Text");
const UTranslatedString tagEditorNumber(u"Number");
const UTranslatedString tagEditorYesNo(u"Yes/No");
const UTranslatedString tagEditorRemoveQuestion(u"Removing User Tag:");
const UTranslatedString tagEditorOk(u"OK");
const UTranslatedString tagEditorCancel(u"Cancel");

// The scheme's font for the titles' widths, and its fonts and colours by
// index for the name field.
constexpr int32 kTagEditorTitleFont = 4;
constexpr int32 kTagEditorHeaderFont = 11;
constexpr int32 kTagEditorFieldFont = 9;
constexpr int32 kTagEditorFieldColor = 28;
constexpr int32 kTagEditorTitleMargin = 4;
constexpr int32 kTagEditorTextInset = 2;

UScheme* tagEditorScheme()
{
    UScheme* scheme = MediaBrowserScheme::instance();
    return scheme ? scheme : UScheme::getDefault();
}

// The header draws its titles in the default scheme's header font after an
// inset and before an end margin of its own: a column only as wide as the
// title in the list scheme's font 4 plus 4 would cut its own title.
int32 tagEditorTitleWidth(const char16* title)
{
    // The larger of the two demands wins, and a missing scheme adds none. A title 40 wide in font
    // 4 asks for 44; if the header needs 50 for the same title, the answer is 50.
    int32 width = 0;
    if (UScheme* scheme = tagEditorScheme())
        width = UFont(scheme->getFont(kTagEditorTitleFont)).getStringWidth(title) + kTagEditorTitleMargin;
    if (UScheme* scheme = UScheme::getDefault())
        width = std::max(width, UFont(scheme->getFont(kTagEditorHeaderFont)).getStringWidth(title) +
                                    scheme->getMetric(0) + UColumnView::kTitleEndMargin);
    return width;
}

// A stored layout stands in for the built-in one only when it has the
// built-in columns: a layout of another shape would leave cells unreachable.
bool tagEditorLayoutFits(const UColumnList* layout)
{
    // The count alone is not enough: a layout with one column twice and another missing would pass
    // it, so each number is looked up as well.
    if (!layout || layout->countColumns() != AttrListMatrixDef::kColumnCount) return false;
    for (int32 number = 0; number < AttrListMatrixDef::kColumnCount; ++number)
        if (!layout->findColumn(number)) return false;
    return true;
}

std::u16string tagEditorTypeText(int32 valueType)
{
    // Integer and real attributes share one word, matching the single number kind the add dialog
    // offers. A type not named here gives an empty text, which drawCell leaves blank.
    switch (valueType)
    {
    case AttributeHandler::kTextValue:
        return tagEditorText.getText();
    case AttributeHandler::kIntegerValue:
    case AttributeHandler::kRealValue:
        return tagEditorNumber.getText();
    case AttributeHandler::kYesNoValue:
        return tagEditorYesNo.getText();
    default:
        return u"";
    }
}

} // namespace

// ---------------------------------------------------------------------------
// AttrListMatrixDef

AttrListMatrixDef::AttrListMatrixDef(BlackWhiteListController* controller) : controller(controller) {}

AttrListMatrixDef::~AttrListMatrixDef()
{
    // The name value has this definition as its controller. If a field still holds the value, it
    // must not report to a definition that is gone.
    endNameEdit();
}

bool AttrListMatrixDef::hasStoredColumns()
{
    UColumnList* stored = storedColumns();
    // storedColumns hands out a clone that belongs to the caller. It is given back at once, and
    // the pointer serves only for the null test afterwards.
    if (stored) stored->releaseRef();
    return stored != nullptr;
}

UColumnList* AttrListMatrixDef::storedColumns()
{
    FDefaultPool* pool = FDefaultPool::instance();
    FDefaults* group = pool ? pool->getDefaults(kSettingsGroup, 0, false) : nullptr;
    CmObject* stored = group ? group->getObject(kColumnsKey, "UColumnList") : nullptr;
    // A missing layout and one that does not fit give the same null, on which createColumns builds
    // the default columns. Otherwise the caller gets a clone, so moving or resizing columns in the
    // view does not alter the stored object.
    if (!stored || !tagEditorLayoutFits(static_cast<UColumnList*>(stored))) return nullptr;
    return static_cast<UColumnList*>(stored->clone());
}

UColumnList* AttrListMatrixDef::createColumns(int32 viewWidth)
{
    if (UColumnList* stored = storedColumns()) return stored;
    auto* columns = new UColumnList(UColumnList::columnsMovable | UColumnList::columnsResizable);
    // The order must follow the column numbers, because titles, widths and minimum widths are all
    // picked by the same index below.
    const char16* titles[kColumnCount] = {tagEditorTagsTitle.getText(),      tagEditorFilterTitle.getText(),
                                          tagEditorViewerTitle.getText(),    tagEditorTagEditorTitle.getText(),
                                          tagEditorTypeTitle.getText(),      tagEditorPrecisionTitle.getText()};
    int32 widths[kColumnCount] = {};
    int32 others = 0;
    for (int32 column = 1; column < kColumnCount; ++column)
    {
        // The type column holds its longest word.
        widths[column] = column == kTypeColumn ? tagEditorTitleWidth(tagEditorNumber.getText())
                                               : tagEditorTitleWidth(titles[column]);
        others += widths[column];
    }
    // The names get what is left, but never less than their title. In a view 400 wide with 300
    // taken by the others they get 100; in one 310 wide only 10 would remain, so a title of 30
    // sets the width.
    widths[kTagsColumn] = std::max(viewWidth - others, tagEditorTitleWidth(titles[kTagsColumn]));
    // The names may shrink to their title, the others keep theirs.
    for (int32 column = 0; column < kColumnCount; ++column)
        columns->addColumn(widths[column], titles[column],
                           column == kTagsColumn ? tagEditorTitleWidth(titles[column]) : widths[column],
                           UColumnList::noTranslation);
    return columns;
}

bool AttrListMatrixDef::viewAttached()
{
    // Only the names the scheme knows replace the list's colours.
    setColorByName(0, "mbCommonMvBackColor");
    setColorByName(2, "mbCatFiltMvSelectColor");
    setColorByName(4, "mbCatFiltMvForeColor");
    setColorByName(5, "mbCatFiltMvLine1Color");
    return true;
}

void AttrListMatrixDef::setView(UMatrixView* newView)
{
    // Fetched before the base class switches views, while the old one can still be asked for its
    // columns. A null new view counts as leaving too, so the layout is stored then as well;
    // setting the same view again stores nothing.
    UMatrixView* old = getView();
    if (old && old != newView)
    {
        endNameEdit();
        // Tested with the same check storedColumns uses on reading, so a layout that would be
        // rejected later does not replace a usable one.
        if (UColumnList* layout = old->getColumnList(); layout && tagEditorLayoutFits(layout))
            if (FDefaultPool* pool = FDefaultPool::instance())
                if (FDefaults* group = pool->getDefaults(kSettingsGroup, 0, true))
                    group->setObject(kColumnsKey, layout->clone());
    }
    UMatrixDef::setView(newView);
    if (newView) viewAttached();
}

bool AttrListMatrixDef::isTicked(int32 column, int32 row)
{
    AttrRecord* record = controller ? controller->getRecord(row) : nullptr;
    MediaSpecificDefaults* specific = controller ? controller->getSpecific() : nullptr;
    if (!record) return false;
    const char* id = record->getId().c_str();
    // The filter tick comes from the defaults shared by all media types, the other two from the
    // settings of the current one. Without settings those two therefore show as not ticked, while
    // the filter column still works.
    switch (column)
    {
    case kFilterColumn:
        return MediaDefaults::instance().hasFilterAttribute(id);
    case kViewerColumn:
        return specific && specific->mediaListContains(id, 0);
    case kTagEditorColumn:
        return specific && specific->whiteListContains(id);
    default:
        return false;
    }
}

std::u16string AttrListMatrixDef::cellText(int32 column, int32 row)
{
    AttrRecord* record = controller ? controller->getRecord(row) : nullptr;
    if (!record) return u"";
    AttributeHandler* handler = record->getHandler();
    // The three tick columns end in the default branch: drawCell paints a box for them and does
    // not ask for text.
    switch (column)
    {
    case kTagsColumn:
        return record->getDisplayName();
    case kTypeColumn:
        return handler ? tagEditorTypeText(handler->valueType()) : u"";
    case kPrecisionColumn:
        if (!handler) return u"";
        if (handler->valueType() == AttributeHandler::kIntegerValue) return u"0";
        // The precision is a member of the float handler only, so the class is checked before the
        // cast. Other real handlers leave the cell blank.
        if (handler->valueType() == AttributeHandler::kRealValue && handler->isA("WzMedia::FloatAttributeHandler"))
        {
            const std::string digits = std::to_string(static_cast<FloatAttributeHandler*>(handler)->precision);
            // The digits are plain ASCII, so widening them one by one gives the right UTF-16 text:
            // a precision of 3 becomes "3".
            return std::u16string(digits.begin(), digits.end());
        }
        return u"";
    default:
        return u"";
    }
}

bool AttrListMatrixDef::drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row)
{
    AttrRecord* record = controller ? controller->getRecord(row) : nullptr;
    if (!record) return true;
    UScheme* scheme = tagEditorScheme();
    if (column == kFilterColumn || column == kViewerColumn || column == kTagEditorColumn)
    {
        UMatrixView* view = getView();
        // The box is two smaller than the row and centred in the cell. With a row height of 18 and
        // a cell at left 100, top 36, height 18, the side is 16 and the box spans 101 to 117
        // across and 37 to 53 down. A row height of 2 or less leaves no box to draw.
        const int32 side = (view ? view->getRowHeight() : BlackWhiteListController::kRowHeight) - 2;
        if (side <= 0 || !scheme) return true;
        const int32 top = cell.top + (cell.getHeight() - side) / 2;
        const URect box(cell.left + 1, top, cell.left + 1 + side, top + side);
        scheme->drawCheckBox(&port, box, isTicked(column, row), port.getFont().getColor(), side);
        return true;
    }
    const std::u16string text = cellText(column, row);
    if (text.empty()) return true;
    UMatrixView* view = getView();
    const bool selected = view && view->isRowSelected(row);
    // Only names of user attributes in unselected rows take the special colour; a selected row
    // keeps the colour the port came with.
    if (column == kTagsColumn && !selected && record->isUserAttribute() && scheme)
    {
        // Looked up once: the colour does not change while the program runs.
        // A skin without it leaves the list's text colour.
        static UColor userColor;
        static const bool found = scheme->findColor("mbAttrAmbiColor", userColor);
        if (found)
        {
            UFont font(port.getFont());
            font.setColor(userColor);
            port.setFont(font);
        }
    }
    port.drawString(text.c_str(), cell, UDrawDevice::kAlignLeft, kTagEditorTextInset);
    return true;
}

bool AttrListMatrixDef::cellClicked(const URect& cell, int32 column, int32 row, bool /*byKeyboard*/)
{
    AttrRecord* record = controller ? controller->getRecord(row) : nullptr;
    if (!record) return false;
    // A click here changes settings at once and opens no editor. Below, only the name of a user
    // attribute can be edited; built-in names, the type and the precision answer false.
    if (column == kFilterColumn || column == kViewerColumn || column == kTagEditorColumn)
    {
        controller->toggleColumn(column, row);
        return true;
    }
    if (column != kTagsColumn || !record->isUserAttribute()) return false;
    UMatrixView* view = getView();
    if (!view) return false;
    // Lets go of a value left from an earlier edit, whose pointer and id would otherwise be
    // overwritten by the new ones.
    endNameEdit();
    nameEdit = new UStringValue(record->getDisplayName());
    nameEdit->setController(this, kNameEditTag, false);
    // The id is kept rather than the record, because a registry notice during the edit frees all
    // records and builds new ones.
    editedId = record->getId();
    UScheme* scheme = tagEditorScheme();
    URect frame(cell);
    frame.inset(-1);
    auto* field = new UTextEdit(frame, UTextDisplay::kFramed, nameEdit, nullptr, 0);
    if (scheme)
    {
        UFont font(scheme->getFont(kTagEditorFieldFont));
        font.setColor(scheme->getColor(kTagEditorFieldColor));
        field->setFont(font);
    }
    view->setEditControl(field, true);
    return true;
}

void AttrListMatrixDef::endNameEdit()
{
    if (!nameEdit) return;
    // Detached before the release: an edit field may still hold the value, and a late change of it
    // must not start another rename. A second call finds no value and does nothing, so the callers
    // need not check.
    nameEdit->setController(nullptr, 0, false);
    nameEdit->releaseRef();
    nameEdit = nullptr;
    editedId.clear();
}

void AttrListMatrixDef::update(CmObject* sender, int32 /*code*/)
{
    // Only the value of the running edit counts. Once endNameEdit has run, later notices stop
    // here.
    if (!nameEdit || sender != nameEdit || nameEdit->getTag() != kNameEditTag || editedId.empty()) return;
    // Id and text are copied first, since endNameEdit clears the one and releases the value that
    // holds the other.
    const std::string id = editedId;
    const std::u16string name(nameEdit->getString().text16() ? nameEdit->getString().text16() : u"");
    endNameEdit();
    // Looked up afresh by id, as the attribute may have left the registry while the field was
    // open. An empty or unchanged name ends the edit without touching anything.
    AttributeHandler* handler = AttributeRegistry::instance().findHandler(id.c_str(), false);
    if (!handler || name.empty() || name == handler->displayName) return;
    // Columns are matched by their titles: a name another attribute has
    // would make two columns one.
    if (AttributeHandler* other = AttributeRegistry::instance().findHandlerByName(name.c_str(), false);
        other && other != handler)
        return;
    handler->displayName = name;
    // The stored user attribute keeps the name too, so that it survives the
    // run and the next addition sees it as taken.
    if (UserAttribute* attribute = MediaDefaults::instance().findUserAttribute(id.c_str())) attribute->name = name;
    // The database is given only the handler, so the new display name has to be in place before
    // this call.
    if (MediaBase* base = controller ? controller->getDatabase() : MediaBase::instance())
        base->renameAttribute(handler);
    if (UMatrixView* view = getView()) view->redrawRow(-1);
}

// ---------------------------------------------------------------------------
// BlackWhiteListController

BlackWhiteListController::BlackWhiteListController(MediaSpecificDefaults* settings)
{
    // The array owns its records, so emptying it in rebuildRecords frees them. No pointer to a
    // record may be kept across a rebuild.
    records.ownership = 1;
    addBoolValue(this, kAddUserAttributeTag, "addUserAttribute");
    addBoolValue(this, kRemoveUserAttributeTag, "removeUserAttribute");
    addBoolValue(this, kRestoreDefaultsTag, "restoreDefaults");
    // The radios take consecutive tags in the order of kMediaTypes. update relies on this to get
    // back from a tag to its type: kFirstMediaTypeTag + 2 stands for kMediaTypes[2].
    for (int32 i = 0; i < kMediaTypeCount; ++i) addBoolValue(this, kFirstMediaTypeTag + i, kMediaTypes[i]);
    auto* kinds = static_cast<UStringListValue*>(addStringListValue(this, kUserAttributeTypeTag, "userAttributeType"));
    if (kinds)
    {
        // The entries must stay in the order of the kind constants, because addUserAttribute and
        // update compare the chosen entry's number with them.
        kinds->appendString(tagEditorText.getText());
        kinds->appendString(tagEditorNumber.getText());
        kinds->appendString(tagEditorYesNo.getText());
        kinds->setValue(kTextKind);
    }
    addStringValue(this, kUserAttributeNameTag, "userAttributeName");
    addIntValue(0, kMaxFractionalDigits, this, kFractionalDigitsTag, "fractionalDigits");
    addBoolValue(this, kShowFractionalTag, "showFractional");
    // Comes before setRadios, which reads the media type from the observed settings. The registry
    // is joined last, when the rows its notices refer to exist.
    observe(settings);
    setRadios();
    rebuildRecords();
    AttributeRegistry::instance().addDependent(this);
}

BlackWhiteListController::~BlackWhiteListController()
{
    // Both subscriptions end before the members go, so neither the registry nor the settings keep
    // a dependent that no longer exists. The list view is released because createView took a
    // reference of its own.
    AttributeRegistry::instance().removeDependent(this);
    observe(nullptr);
    if (listView) listView->releaseRef();
}

void BlackWhiteListController::observe(MediaSpecificDefaults* next)
{
    // The same settings again change nothing, which keeps the controller from being registered
    // twice. Otherwise reference and subscription move together: the old settings lose both, the
    // new ones gain both, and null just lets go.
    if (next == specific) return;
    if (specific)
    {
        specific->removeDependent(this);
        specific->releaseRef();
    }
    specific = next;
    if (specific)
    {
        specific->retain();
        specific->addDependent(this);
    }
}

MediaBase* BlackWhiteListController::getDatabase() const
{
    // A database set on the controller goes before the shared one. The result can still be null,
    // so the callers test it before use.
    return database ? database : MediaBase::instance();
}

AttrRecord* BlackWhiteListController::getRecord(int32 row) const
{
    // A view can ask for a row that is already gone, since its row count is adjusted only after
    // the records are rebuilt. Such a row gives null, and the drawing and click code copes with
    // that.
    if (row < 0 || row >= records.count()) return nullptr;
    return static_cast<AttrRecord*>(records.at(row));
}

void BlackWhiteListController::rebuildRecords()
{
    records.removeAll();
    // Hidden handlers get no record, so a row number is an index into the visible handlers and not
    // into the registry. The caller has to follow with refreshList once a view exists.
    for (AttributeHandler* handler : AttributeRegistry::instance().handlers())
        if (handler && !handler->hidden) records.add(new AttrRecord(handler->getId(), handler));
}

void BlackWhiteListController::refreshList()
{
    if (!listView) return;
    // The view keeps its own row count, which must follow the records. Going from 12 to 13
    // attributes sets the count; with 12 before and after, a redraw is enough to show other
    // contents.
    if (listView->getRowCount() != records.count())
        listView->setRowCount(records.count());
    else
        listView->redrawRow(-1);
}

void BlackWhiteListController::setRadios()
{
    const std::string type = specific ? specific->getMediaType() : std::string();
    // Writes every radio, not just the new one, so the radio of the former media type goes out.
    // The zeros this produces are ignored by update.
    for (int32 i = 0; i < kMediaTypeCount; ++i) setIntValueOf(kFirstMediaTypeTag + i, type == kMediaTypes[i] ? 1 : 0);
}

UView* BlackWhiteListController::createView(const char8* name, FViewNode* node)
{
    // Builds only the attribute list, and only with settings to show; any other view name gets
    // null.
    if (!name || std::strcmp(name, kListName) != 0 || !specific) return nullptr;
    const URect rect = node ? node->getRect() : URect(0, 0, 400, 300);
    auto* view = new UMatrixView(rect, kListStyle, new AttrListMatrixDef(this),
                                 AttrListMatrixDef::createColumns(rect.getWidth()), -1, kListFlags);
    view->setRowHeight(kRowHeight);
    view->setRowCount(records.count());
    // The names take what the other columns and the scroll bar leave.
    if (UColumnList* columns = view->getColumnList(); columns && !AttrListMatrixDef::hasStoredColumns())
        if (UColumn* names = columns->findColumn(AttrListMatrixDef::kTagsColumn))
        {
            // Worked through for a view 400 wide with a scroll bar of 16 and 260 for the other
            // columns: 384 remain, and the names get 124. If the others took 350, only 34 would be
            // left and the minimum width would apply. A stored layout skips this and keeps the
            // user's widths.
            int32 width = rect.getWidth();
            if (UScheme* scheme = UScheme::getDefault()) width -= scheme->getMetric(UScheme::kScrollBarWidth);
            const int32 others = columns->totalVisibleWidth() - names->getWidth();
            names->setWidth(std::max(names->getMinWidth(), width - others));
        }
    // One reference for the view tree, one kept here.
    if (listView) listView->releaseRef();
    listView = view;
    listView->retain();
    return view;
}

void BlackWhiteListController::toggleColumn(int32 column, int32 row)
{
    AttrRecord* clicked = getRecord(row);
    if (!clicked || !specific) return;
    auto* definition = listView ? static_cast<AttrListMatrixDef*>(listView->getDefinition()) : nullptr;
    // The clicked cell alone decides the new state, and all affected rows take it instead of
    // flipping one by one. If the clicked row is off and two selected rows are on and off, all
    // three end up on. Without a list the state is read directly from where the tick is kept.
    bool on = false;
    if (definition)
        on = !definition->isTicked(column, row);
    else if (column == AttrListMatrixDef::kFilterColumn)
        on = !MediaDefaults::instance().hasFilterAttribute(clicked->getId().c_str());
    else if (column == AttrListMatrixDef::kViewerColumn)
        on = !specific->mediaListContains(clicked->getId().c_str(), 0);
    else if (column == AttrListMatrixDef::kTagEditorColumn)
        on = !specific->whiteListContains(clicked->getId().c_str());
    // The clicked row counts even when the view has not selected it.
    std::vector<int32> rows;
    for (int32 r = 0; listView && r < records.count(); ++r)
        if (listView->isRowSelected(r)) rows.push_back(r);
    if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
    MediaDefaults& defaults = MediaDefaults::instance();
    for (int32 r : rows)
    {
        const char* id = getRecord(r)->getId().c_str();
        // A filter tick is written to the shared defaults and so holds for all media types; the
        // other two change only the settings of the current type.
        switch (column)
        {
        case AttrListMatrixDef::kFilterColumn:
            on ? defaults.addFilterAttribute(id) : defaults.removeFilterAttribute(id);
            break;
        case AttrListMatrixDef::kViewerColumn:
            on ? specific->addToMediaList(id, 0) : specific->removeFromMediaList(id, 0);
            break;
        case AttrListMatrixDef::kTagEditorColumn:
            on ? specific->addToWhiteList(id) : specific->removeFromWhiteList(id);
            break;
        default:
            return;
        }
    }
    // The filter attributes are not the settings this list observes.
    if (listView) listView->redrawRow(-1);
}

bool BlackWhiteListController::addUserAttribute()
{
    // The dialog works on this controller's own values, so what the user entered is read back from
    // them by tag once it has closed. Leaving it without consent changes no attribute.
    if (!UStandardDialog::runModal(kAddTemplate, static_cast<IController*>(this), 0, nullptr, nullptr, nullptr,
                                   MediaBrowserScheme::instance()))
        return false;
    UValue* nameValue = findValueByTag(kUserAttributeNameTag);
    UValue* kindValue = findValueByTag(kUserAttributeTypeTag);
    if (!nameValue || !kindValue) return false;
    Veltraxon::String name;
    nameValue->toString(name);
    if (name.isEmpty()) return false;
    uint16 type = 0;
    int16 precision = 0;
    switch (kindValue->getValue())
    {
    case kTextKind:
        type = UserAttribute::kText;
        break;
    case kNumberKind:
        type = UserAttribute::kNumber;
        // Only numbers take the digits from the dialog. A text or yes/no attribute keeps precision
        // 0, whatever the field held.
        precision = static_cast<int16>(getIntValueOf(kFractionalDigitsTag));
        break;
    case kYesNoKind:
        type = UserAttribute::kSwitch;
        break;
    default:
        return false;
    }
    auto* attribute = new UserAttribute(name.text16(), type, precision);
    MediaDefaults& defaults = MediaDefaults::instance();
    if (!defaults.addUserAttribute(attribute))
    {
        // Refused attributes are not taken over, so the reference made here has to be given back.
        attribute->releaseRef();
        return false;
    }
    AttributeHandler* handler = MediaDefaults::createUserAttributeHandler(attribute);
    if (!handler) return false;
    // Entered before the handler joins the registry, so the tag editor tick is already set when
    // the new row is first drawn. The filter and viewer ticks are not touched here.
    if (specific) specific->addToWhiteList(attribute->id.c_str());
    AttributeRegistry::instance().addHandler(handler);
    if (MediaBase* base = getDatabase()) base->addAttribute(handler);
    return true;
}

bool BlackWhiteListController::removeUserAttributes()
{
    if (!listView) return false;
    std::vector<AttrRecord*> chosen;
    for (int32 row = records.count() - 1; row >= 0; --row)
    {
        if (!listView->isRowSelected(row)) continue;
        AttrRecord* record = getRecord(row);
        // One built-in attribute in the selection refuses the whole removal, before the question
        // and with the selection left as it is.
        if (!record->isUserAttribute()) return false;
        chosen.push_back(record);
    }
    // The rows were collected from the bottom up; turned round, the question names them in the
    // order of the list.
    std::reverse(chosen.begin(), chosen.end());
    std::u16string question(tagEditorRemoveQuestion.getText());
    for (AttrRecord* record : chosen) question.append(u"\n").append(record->getDisplayName());
    // Happens before the question, so the selection is gone even if the user then cancels. The
    // chosen records are already collected and do not depend on it.
    listView->deselectAll();
    if (chosen.empty()) return false;
    if (UAlert::ask(question.c_str(), tagEditorOk.getText(), tagEditorCancel.getText()) != 1) return false;
    // The records go with the registry's notice: keep the ids.
    std::vector<std::string> ids;
    for (AttrRecord* record : chosen) ids.push_back(record->getId());
    MediaBase* base = getDatabase();
    for (const std::string& id : ids)
    {
        // The registry comes last for each attribute: its notice rebuilds the rows, and by then
        // the defaults and the database no longer have the attribute.
        MediaDefaults::instance().removeUserAttribute(id.c_str());
        if (base) base->removeAttribute(id.c_str());
        AttributeRegistry::instance().removeHandler(id.c_str());
    }
    return true;
}

void BlackWhiteListController::switchMediaType(const char* mediaType)
{
    MediaSpecificDefaults* next = MediaDefaults::instance().findSpecific(mediaType, true);
    // A type without settings leaves the observed settings, the list and the radios as they were.
    if (!next) return;
    observe(next);
    refreshList();
    setRadios();
}

bool BlackWhiteListController::notify(FMessage& message)
{
    // Compared with the settings observed at this moment: after a switch of media type the editor
    // answers for the new settings and no longer for those it was opened with.
    if (message.isMessage("ModelCompare"))
        return GCommandManager::answer(message, specific && message.getObject("Model") == specific ? 1 : -1);
    if (message.isMessage("ContextMenu"))
    {
        CmObject* object = message.getObject("Menu");
        if (!object || !object->isA("UMenu")) return false;
        auto* menu = static_cast<UMenu*>(object);
        // Category and names must match the strings tested under "Interpret" below, or the menu
        // entries would do nothing.
        menu->addCommand("Edit", "Select All");
        menu->addCommand("Edit", "Select None");
        return GCommandManager::answer(message, 1);
    }
    if (message.isMessage("Interpret") || message.isMessage("CanInterpret"))
    {
        CmObject* object = message.getObject("Action");
        if (!object || !object->isA("GAction")) return UValueContainer::notify(message);
        auto* action = static_cast<GAction*>(object);
        if (action->getCategory() != "Edit") return UValueContainer::notify(message);
        const bool all = action->getName() == "Select All";
        const bool none = action->getName() == "Select None";
        if (!all && !none) return UValueContainer::notify(message);
        // "CanInterpret" only asks, so it gets the same answer without changing the selection.
        // Other actions have already gone on to the base class.
        if (message.isMessage("Interpret") && listView)
        {
            if (all)
                listView->selectAll();
            else
                listView->deselectAll();
        }
        return GCommandManager::answer(message, 1);
    }
    return UValueContainer::notify(message);
}

void BlackWhiteListController::update(CmObject* sender, int32 code)
{
    if (code != 1 || !sender) return;
    if (sender == &AttributeRegistry::instance())
    {
        // The records come first, because refreshList takes the row count from them and the cells
        // are drawn from them.
        rebuildRecords();
        refreshList();
        return;
    }
    if (sender == specific)
    {
        if (listView) listView->redrawRow(-1);
        return;
    }
    auto* value = sender->isA("UValue") ? static_cast<UValue*>(sender) : nullptr;
    // Values that do not belong to this controller are ignored, as their tags could equal one used
    // here.
    if (!value || indexOfValue(value) < 0) return;
    const int32 tag = value->getTag();
    // Kind and name are dealt with before the test for zero below, since for them zero does not
    // mean a released button. The fractional digits are offered only while the number kind is
    // chosen.
    if (tag == kUserAttributeTypeTag)
    {
        setIntValueOf(kShowFractionalTag, value->getValue() == kNumberKind ? 1 : 0);
        return;
    }
    if (tag == kUserAttributeNameTag)
    {
        Veltraxon::String text;
        value->toString(text);
        // Setting the shortened text may bring another notice for the same value, but that text
        // passes this test, so it ends there.
        if (text.length() > kMaxNameLength)
        {
            const std::u16string cut(text.text16(), static_cast<size_t>(kMaxNameLength));
            value->fromString(cut.c_str());
        }
        return;
    }
    // Buttons and radios act only when they go on. A radio that setRadios turns off must not
    // switch the media type.
    if (value->getValue() == 0) return;
    if (tag >= kFirstMediaTypeTag && tag < kFirstMediaTypeTag + kMediaTypeCount)
    {
        switchMediaType(kMediaTypes[tag - kFirstMediaTypeTag]);
        return;
    }
    switch (tag)
    {
    case kRestoreDefaultsTag:
        MediaDefaults::instance().restoreFactoryDefaults();
        break;
    case kAddUserAttributeTag:
        addUserAttribute();
        break;
    case kRemoveUserAttributeTag:
        removeUserAttributes();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------

bool openTagEditor(MediaSpecificDefaults* specific, bool modal)
{
    if (!specific) return false;
    CmArray found;
    // An editor already open for these settings is brought to the front instead of opening a
    // second one. This also holds for a modal request, which then returns true at once without
    // waiting.
    if (UDesktop::collectWindowsForModel(nullptr, found, specific) > 0)
    {
        auto* window = static_cast<UWindow*>(found.at(0));
        window->show();
        window->activate();
        return true;
    }
    auto* controller = new BlackWhiteListController(specific);
    MediaBrowserScheme* scheme = MediaBrowserScheme::instance();
    if (modal)
    {
        const bool ran = UStandardDialog::runModal(BlackWhiteListController::kTemplate,
                                                   static_cast<IController*>(controller), 0, nullptr, nullptr,
                                                   BlackWhiteListController::kTemplate, scheme);
        // The dialog has finished, so the reference from the creation above is the one left to
        // give back here.
        controller->releaseRef();
        return ran;
    }
    UScheme* before = UScheme::peekCurrent();
    // The view is built and the window shown under the browser's scheme. The scheme is global
    // state, so the previous one is put back on both ways out, also when no view could be made.
    UScheme::setCurrent(scheme);
    UView* view = UIWizard::instance()->createView(BlackWhiteListController::kTemplate,
                                                   static_cast<IController*>(controller));
    if (!view)
    {
        UScheme::setCurrent(before);
        controller->releaseRef();
        return false;
    }
    // The size is only a start value; fitWindowToView adapts the window to the view right after.
    auto* window = new UDocWindow(URect(0, 0, 100, 100), 0, view->getTitle().text16());
    UIWizard::fitWindowToView(view, window, -1);
    window->setController(static_cast<IController*>(controller));
    window->setWindowName(BlackWhiteListController::kTemplate);
    // The window holds the controller and the desktop the window from here on.
    controller->releaseRef();
    UDesktop::addWindow(window, UDocWindow::kDocumentPlane);
    window->show();
    UScheme::setCurrent(before);
    return true;
}

} // namespace WzMedia
