/*
 * Shows the attributes of a medium, or of a list of media, in a table of names and values and lets
 * the user edit or delete them. setMedia puts a filtered attribute set between the medium and the
 * table; the table's definition reads its rows from that set through the controller. A finished
 * edit reaches the definition as "editDone", which has the controller schedule the medium for
 * writing, while changes of the set come back through update() and recount or redraw the rows. In
 * save mode the file name is a separate field and cell edits are not scheduled. Controller and
 * definition point at each other without references, so whichever goes first must clear the
 * other's pointer.
 */
#include "media/browser/inspectorcontroller.h"

#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"
#include "media/attributes/mediadefaults.h"
#include "media/browser/filteredattributeset.h"
#include "media/browser/mediatypes.h"
#include "media/commit/commitscheduler.h"
#include "media/lists/medialistimp.h"

#include "media/browser/mediabrowsercontroller.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/udrawport.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uskincolor.h"
#include "gui/text/ubitmapfont.h"
#include "gui/text/utextedit.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace WzMedia
{

namespace
{

const UTranslatedString inspectorAttributeTitle(u"Attribute");
const UTranslatedString inspectorValueTitle(u"Value");
// Each question needs its %s, which inspectorFill replaces with the names; a translation without
// it would show no names.
const UTranslatedString inspectorRemoveOne(u"Do you want to remove the Attribute:\n%s ?");
const UTranslatedString inspectorRemoveMany(u"Do you want to remove the Attributes:\n%s ?");
const UTranslatedString inspectorRemoveButton(u"Remove");
const UTranslatedString inspectorCancelButton(u"Cancel");
const UTranslatedString inspectorDeleteTitle(u"Delete");
const UTranslatedString inspectorMultipleFiles(u"Multiple Files");

// Row selection with keep, click and click-outside selection, cell focus and
// a horizontal grid; striped rows.
constexpr uint64 kInspectorViewStyle = 0x46B1880B;
constexpr uint32 kInspectorViewFlags = UMatrixView::kStriped;
// Movable, resizable columns.
constexpr uint32 kInspectorColumnSet = UColumnList::columnsMovable | UColumnList::columnsResizable;
// The index is the definition's font number, so the order has to stay normal, selected, bold
// normal, bold selected as drawCell picks them.
constexpr const char8* kInspectorBitmapFontKeys[InspectorBitmapDef::kFontCount] = {
    "bfontNormal", "bfontSelect", "bfontBoldNormal", "bfontBoldSelect"};
constexpr uint32 kInspectorAmbiguousFlag = AttributeHandler::kRewriteSameFlag; // 0x10: the selection differs
constexpr uint32 kInspectorReadOnlyFlag = AttributeHandler::kReadOnlyFlag;

enum InspectorValueColor
{
    kInspectorAmbiguous,
    kInspectorAmbiguousReadOnly,
    kInspectorReadOnly,
};

// Skin colours, made on first use; they follow skin changes themselves.
const UColor& inspectorValueColor(InspectorValueColor which)
{
    // Function-local statics are constructed at the first call, not during static initialisation,
    // and live on to the end of the process, so returning references to them is sound.
    static USkinColor ambiguous("mbAttrAmbiColor", UColor(uint32(0xB05000)));
    static USkinColor ambiguousReadOnly("mbAttrAmbiWPColor", UColor(uint32(0xB08060)));
    static USkinColor readOnly("mbAttrWPColor", UColor(uint32(0x808080)));
    switch (which)
    {
    case kInspectorAmbiguous:
        return ambiguous;
    case kInspectorAmbiguousReadOnly:
        return ambiguousReadOnly;
    default:
        return readOnly;
    }
}

// The contrast of two colours as the readability guidelines define it: the
// lighter's relative luminance plus 0.05 over the darker's plus 0.05.
double inspectorLuminance(const UColor& color)
{
    // The weights add up to 1, so black gives 0 and white 1.
    const uint32 rgb = color.getRGB();
    auto linear = [](uint32 channel)
    {
        // Undoes the sRGB curve of one channel; the mask cuts out the channel after the shift. For
        // example 0x80 is 0.502 of full scale and becomes about 0.216.
        const double c = double(channel & 0xFF) / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(rgb >> 16) + 0.7152 * linear(rgb >> 8) + 0.0722 * linear(rgb);
}

// Independent of the order of the two colours: 1 for equal ones, up to 21 for black against white
// (1.05 / 0.05).
double inspectorContrast(const UColor& a, const UColor& b)
{
    const double la = inspectorLuminance(a), lb = inspectorLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The guidelines' minimum for text of normal size.
constexpr double kInspectorReadableContrast = 4.5;

// A value colour chosen for the table's plain rows need not read on a
// selected or striped row: there it moves toward the row's own text colour
// (or black or white, when even that does not read) until it does, so that
// it stays apart from the plain values as far as the ground allows.
UColor inspectorReadableOn(const UColor& wanted, const UColor& ground, const UColor& text)
{
    if (inspectorContrast(wanted, ground) >= kInspectorReadableContrast) return wanted;
    UColor target = text;
    // Falls back to whichever of black and white contrasts more. On any ground the better one
    // reaches at least about 4.58, so the target chosen here passes the limit of 4.5.
    if (inspectorContrast(target, ground) < kInspectorReadableContrast)
    {
        const UColor black(UColor::kBlack), white(UColor::kWhite);
        target = inspectorContrast(black, ground) >= inspectorContrast(white, ground) ? black : white;
    }
    const UColor from(uint32(wanted.getRGB())), to(uint32(target.getRGB()));
    constexpr int32 kSteps = 32;
    // The first mix that reads is taken, so the result stays as near to the wanted colour as the
    // steps allow. For example, grey 808080 on white has a contrast of about 3.95; mixed evenly
    // toward black text it first reads at step 3, near 747474. The last step would be the target
    // itself, which is returned after the loop.
    for (int32 step = 1; step < kSteps; ++step)
    {
        const UColor mixed(from, to, float(step) / float(kSteps));
        if (inspectorContrast(mixed, ground) >= kInspectorReadableContrast) return mixed;
    }
    return to;
}

// A null set, a missing attribute and a value that does not convert all give an empty text, so
// callers test for empty only. getAttribute answers 0 when it found the value.
std::string inspectorText(IAttributes* attributes, const char* id)
{
    Variant value;
    if (!attributes || attributes->getAttribute(id, value) != 0) return {};
    Veltraxon::String text;
    if (!text.fromVariant(value)) return {};
    return utf8Of(text);
}

std::u16string inspectorWideText(IAttributes* attributes, const char* id)
{
    Variant value;
    if (!attributes || attributes->getAttribute(id, value) != 0) return {};
    Veltraxon::String text;
    if (!text.fromVariant(value)) return {};
    return utf16Of(text);
}

ListMedium* inspectorListMedium(IMedium* medium)
{
    return medium ? dynamic_cast<ListMedium*>(medium) : nullptr;
}

// The medium interface has no list of dependents; the cast across to the object base gives access
// to it, and it yields null for a medium that is no such object.
CmObject* inspectorObjectOf(IMedium* medium)
{
    return medium ? dynamic_cast<CmObject*>(medium) : nullptr;
}

// Plain replacement of the first %s, not printf formatting, so percent signs inside attribute
// names come through unchanged. A null pattern counts as empty.
std::u16string inspectorFill(const char16* pattern, const std::u16string& names)
{
    std::u16string text = pattern ? pattern : u"";
    const size_t at = text.find(u"%s");
    if (at != std::u16string::npos) text.replace(at, 2, names);
    return text;
}

} // namespace

// ---------------------------------------------------------------------------
// InspectorController

InspectorController::InspectorController()
{
    // The controller is passed along with each value and hears their changes in update(), where
    // they are told apart by tag.
    parameters = new UValueContainer;
    parameters->addBoolValue(this, kShowAllTag, "showAll");
    parameters->addStringValue(this, kFileNameTag, "fileName");
}

// Letting go of the media first drops the dependencies and empties the table while it can still
// ask this controller for rows. A null argument does so in save mode too, as the branch that keeps
// the medium needs a new one.
InspectorController::~InspectorController()
{
    setMedia(nullptr);
    // The definition may live on with its view, so its pointer back is cut here.
    if (InspectorDef* definition = getDefinition()) definition->forgetController();
    if (fileNameField) fileNameField->releaseRef();
    parameters->releaseRef();
}

UValue* InspectorController::findValue(const char8* name)
{
    return parameters->findValue(name);
}

bool InspectorController::checkCondition(const char8* name)
{
    // Lets a view description show parts meant only for the save dialog.
    return name && std::strcmp(name, "saveBrowser") == 0 && saveMode != 0;
}

CmObject* InspectorController::findSubController(const char8* name)
{
    return name && std::strcmp(name, "inspector") == 0 ? this : nullptr;
}

InspectorDef* InspectorController::getDefinition() const
{
    return tableView ? dynamic_cast<InspectorDef*>(tableView->getDefinition()) : nullptr;
}

// The columns last used are kept in the defaults by InspectorDef::setView when a table goes. They
// are cloned, since the stored list stays with the defaults, and come back with their stored
// widths whatever `width` is.
UColumnList* InspectorController::makeColumns(int32 width) const
{
    FDefaults* group = FDefaultPool::instance()->getDefaults(kDefaultsGroup, 0, false);
    if (CmObject* stored = group ? group->getObject(kColumnsKey, "UColumnList") : nullptr)
        return static_cast<UColumnList*>(stored->clone());
    // Nothing stored yet: two equal columns, so a width of 301 gives 150 each. The order matters
    // to the definition, which draws names in column 0 and values in column 1.
    auto* columns = new UColumnList(kInspectorColumnSet);
    columns->addColumn(width / 2, inspectorAttributeTitle.getText(), -1, 0);
    columns->addColumn(width / 2, inspectorValueTitle.getText(), -1, 0);
    return columns;
}

UView* InspectorController::createView(const char8* name, FViewNode* node)
{
    if (!name || !node || std::strcmp(name, "AttributeList") != 0) return FController::createView(name, node);
    InspectorDef* definition = nullptr;
    if (UIDescription* description = node->getDescription())
    {
        UBitmapFont* fonts[InspectorBitmapDef::kFontCount] = {};
        // Bitmap fonts are used all or not at all. The loop stops at the first key that is missing
        // or names no font, and the plain definition is made instead, so a bitmap definition made
        // here has its four fonts.
        bool all = true;
        for (int32 i = 0; i < InspectorBitmapDef::kFontCount && all; ++i)
        {
            const char* fontName = node->getAttribute(kInspectorBitmapFontKeys[i]);
            fonts[i] = fontName ? description->getBitmapFont(fontName) : nullptr;
            all = fonts[i] != nullptr;
        }
        if (all) definition = new InspectorBitmapDef(this, fonts);
    }
    if (!definition) definition = new InspectorDef(this);
    const URect rect = node->getRect();
    // Constructing the view already calls the definition's setView, while `tableView` still holds
    // its former value.
    auto* view = new UMatrixView(rect, kInspectorViewStyle, definition, makeColumns(rect.getWidth()), -1,
                                 kInspectorViewFlags);
    view->setRowHeight(kRowHeight);
    // The definition's setView gave it its rows.
    tableView = view;
    return view;
}

UView* InspectorController::verifyView(UView* view, FViewNode* node)
{
    // The test against the field already held keeps a view that is verified again from gaining a
    // second reference. A newly built field replaces the old one, whose reference is given back.
    if (view && node && node->getName() == "fileName" && view != fileNameField)
    {
        view->addRef();
        if (fileNameField) fileNameField->releaseRef();
        fileNameField = view;
    }
    return FController::verifyView(view, node);
}

int32 InspectorController::countRows() const
{
    return attributes ? attributes->countAttributes() : 0;
}

void InspectorController::showRowCount()
{
    if (!tableView) return;
    // Holds back the window's updates until the end of the scope, so the change of rows shows as
    // one.
    UWindowUpdateLock lock(tableView, true);
    tableView->setRowCount(countRows());
}

void InspectorController::redrawTable()
{
    if (!tableView) return;
    UWindowUpdateLock lock(tableView, true);
    tableView->redrawRow(-1);
}

void InspectorController::setMedia(IMedium* given)
{
    // In save mode the first medium set is the file about to be saved. Whatever is set after it is
    // the user's choice in the browser, which only lends its attributes; the medium itself stays.
    if (saveMode && medium && given)
        takeSavedAttributes(given);
    else if (given != medium)
    {
        // The set goes before the medium because it was built on the medium's own attributes.
        if (attributes)
        {
            attributes->removeDependent(this);
            attributes->releaseRef();
            attributes = nullptr;
        }
        if (medium)
        {
            // The cast needs no null test: the flag is only set for a ListMedium, which was added
            // to as an object with dependents.
            if (observingMedium) inspectorObjectOf(medium)->removeDependent(this);
            observingMedium = false;
            medium->release();
        }
        medium = given;
        if (medium)
        {
            medium->addRef();
            // Only a list is observed directly; for a single medium, changes are heard through the
            // attribute set.
            if (ListMedium* list = inspectorListMedium(medium))
            {
                list->addDependent(this);
                observingMedium = true;
            }
            if (IAttributes* info = medium->getInfo())
            {
                std::string type = fixedMediaType;
                // The type picks the attributes that belong to the medium. A fixed type wins, then
                // the mapped form of the stored one, then the stored one as it stands; a medium
                // without any type, as a list of different kinds may be, is treated as "Mixed".
                if (type.empty())
                {
                    const std::string stored = inspectorText(info, "MediaType");
                    const char* mapped = stored.empty() ? nullptr : mapMediaType(stored.c_str());
                    type = mapped ? mapped : stored;
                }
                if (type.empty()) type = "Mixed";
                MediaSpecificDefaults* specifics = MediaDefaults::instance().findSpecific(type.c_str(), true);
                std::vector<std::string> excluded;
                // Name and path are no rows while saving, because the name has its own field.
                if (saveMode) excluded = {"FileName", "FilePath"};
                const bool all = parameters->getIntValueOf(kShowAllTag) != 0;
                attributes = new FilteredAttributes(info, specifics, all, std::move(excluded));
                attributes->addDependent(this);
                if (saveMode)
                {
                    // A list of one is treated like a single file. From two on there is no single
                    // name to edit, so the field shows the placeholder and is disabled.
                    ListMedium* list = inspectorListMedium(medium);
                    const bool several = list && list->count() > 1;
                    const std::u16string name = several ? std::u16string(inspectorMultipleFiles.getText())
                                                        : inspectorWideText(info, "FileName");
                    parameters->setStringValueOf(kFileNameTag, name.c_str());
                    parameters->setEnabledOf(kFileNameTag, !several);
                }
            }
        }
    }
    // Runs for each path through this method, so a table created or emptied meanwhile has the
    // right count even when the same medium is set again.
    showRowCount();
}

// Replaces the attributes of the file to be saved with those of the first medium in the chosen
// list. Anything that is not a list, or an empty list, changes nothing.
void InspectorController::takeSavedAttributes(IMedium* chosen)
{
    ListMedium* list = inspectorListMedium(chosen);
    IMedium* first = list && list->count() > 0 ? list->getMedium(0) : nullptr;
    IAttributes* source = first ? first->getInfo() : nullptr;
    IAttributes* target = medium->getInfo();
    // Only a file gives its attributes; a folder leaves the new file as it is.
    const std::string type = inspectorText(source, "MediaType");
    // A null source reads as an empty type, so this test also guards every use of `source` below.
    if (!target || type.empty() || type == "Folder") return;
    // Goes backwards because each removal shifts the indices after it. The key is copied first,
    // since the text returned belongs to the very attribute being removed.
    for (int32 i = target->countAttributes() - 1; i >= 0; --i)
    {
        const char* id = target->getAttributeID(i);
        if (id) target->removeAttribute(std::string(id).c_str());
    }
    for (int32 i = 0; i < source->countAttributes(); ++i)
    {
        uint32 flags = 0;
        const char* id = source->getAttributeAt(i, flags, nullptr);
        // Hidden attributes and those without a value are not carried over.
        if (!id || (flags & (kHidden | kUnset)) != 0) continue;
        copyAttribute(target, id, source);
    }
    // The filtered set was built over the old attributes and has to read them anew before the
    // table relies on it.
    if (attributes) attributes->refresh();
    parameters->setStringValueOf(kFileNameTag, inspectorWideText(target, "FileName").c_str());
}

// Carries the typed name into the file to be saved; outside save mode the field has no effect. An
// emptied field removes the attribute instead of storing an empty name.
void InspectorController::fileNameEdited()
{
    if (!saveMode || !medium) return;
    IAttributes* info = medium->getInfo();
    if (!info) return;
    Veltraxon::String text;
    parameters->toStringOf(kFileNameTag, text);
    if (!text.isEmpty())
        info->setAttribute("FileName", Variant(text.text16()), kFileAttribute);
    else
        info->removeAttribute("FileName");
    // Dropped in both cases, so that a path made for the former name does not remain beside the
    // new one.
    info->removeAttribute("FilePath");
}

// Code 1 is the change notice handled here; other codes, and senders none of the branches knows,
// go on to the base class.
void InspectorController::update(CmObject* sender, int32 code)
{
    if (code != 1 || !sender)
    {
        FController::update(sender, code);
        return;
    }
    if (attributes && sender == attributes)
    {
        if (tableView)
        {
            // Only a different number of rows needs a new count; a changed value is just drawn
            // again.
            if (tableView->getRowCount() != countRows())
                showRowCount();
            else
                redrawTable();
        }
        // The name is no row in save mode; the set still reads it.
        Variant name;
        if (saveMode && attributes->getAttribute("FileName", name) == 0)
            parameters->setStringValueOf(kFileNameTag, inspectorWideText(attributes, "FileName").c_str());
        return;
    }
    // The flag is tested first, so the medium is only cast when it is a list this controller
    // depends on.
    if (observingMedium && sender == inspectorObjectOf(medium))
    {
        redrawTable();
        return;
    }
    if (auto* value = dynamic_cast<UValue*>(sender))
    {
        if (value == parameters->findValueByTag(kShowAllTag))
        {
            // Switching the filter makes no new set; the existing one changes its rows.
            if (medium && attributes) attributes->setShowAll(value->getValue() != 0);
            return;
        }
        if (value == parameters->findValueByTag(kFileNameTag))
        {
            fileNameEdited();
            return;
        }
    }
    FController::update(sender, code);
}

CommitScheduler* InspectorController::getScheduler()
{
    return getCommitScheduler();
}

// Tells the controller's dependents first and then queues the medium for writing. Without a
// scheduler the edit stays in the medium's attributes.
void InspectorController::editDone()
{
    if (!medium) return;
    changed(kAttributesEdited);
    if (CommitScheduler* scheduler = getScheduler()) scheduler->schedule(medium);
}

// Answers 1 on every path, a cancelled question included: the command was dealt with here, whether
// or not something was removed.
int32 InspectorController::removeSelectedAttributes()
{
    if (!attributes || !medium || !tableView) return 1;
    // Keys and names are gathered before the question and before any removal, since row numbers no
    // longer hold once attributes go.
    std::vector<std::string> ids;
    std::u16string names;
    for (int32 row = 0; row < countRows(); ++row)
    {
        if (!tableView->isRowSelected(row)) continue;
        AttrRecord* entry = attributes->entryAt(row);
        AttributeHandler* handler = entry ? entry->getHandler() : nullptr;
        // Rows without a handler, which show only their key, are left out even when selected.
        if (!handler) continue;
        if (!names.empty()) names += u"\n";
        names += handler->getDisplayName();
        ids.push_back(entry->getId());
    }
    if (ids.empty()) return 1;
    // Names are joined by line breaks, so selecting Genre and Tempo asks the plural question with
    // one name on each line.
    const std::u16string question =
        inspectorFill(ids.size() > 1 ? inspectorRemoveMany.getText() : inspectorRemoveOne.getText(), names);
    // Answer 1 stands for the first button, Remove; anything else leaves the attributes alone.
    if (UAlert::ask(question.c_str(), inspectorRemoveButton.getText(), inspectorCancelButton.getText()) != 1)
        return 1;
    for (const std::string& id : ids)
        attributes->removeAttribute(id.c_str());
    changed(kAttributesEdited);
    if (CommitScheduler* scheduler = getScheduler()) scheduler->schedule(medium);
    // Rebuilt, so that what is gone leaves the table when all are shown.
    attributes->refresh();
    return 1;
}

// Answers -1 when there is nothing to add and 0 after the menu was extended.
int32 InspectorController::contextMenu(FMessage& message)
{
    CmObject* object = message.getObject("Menu");
    if (!object || !object->isA("UMenu") || !tableView || !tableView->getMatrixClient()) return -1;
    int32 h = 0, v = 0;
    // The mouse position is global, while cellAt wants it relative to the table's client area.
    UController::instance().getMousePosition(h, v);
    Veltraxon::Point where{h, v};
    UMatrixClient* client = tableView->getMatrixClient();
    client->globalToLocal(where);
    int32 column = -1, row = -1;
    URect cell;
    // Delete works on the selection, so it is offered only over a selected row; otherwise the menu
    // would name a command for rows other than the one pointed at.
    if (!client->cellAt(where, column, row, cell) || !tableView->isRowSelected(row)) return -1;
    auto* menu = static_cast<UMenu*>(object);
    UCommandMenuItem* item = menu->addCommand("Edit", "Delete", inspectorDeleteTitle.getText());
    if (item)
    {
        // The entry is enabled by asking this controller the same question that a command would,
        // so the menu and notify() cannot disagree.
        FMessage ask("CanInterpret");
        ask.setObject("Action", new GAction("Edit", "Delete"), 1);
        item->setEnabled(GCommandManager::ask(this, ask) > 0);
    }
    return 0;
}

bool InspectorController::notify(FMessage& message)
{
    if (message.isMessage("Before Open"))
    {
        // A disabled field, as with several files, must not receive the focus. The message is
        // reported as not handled in any case.
        if (!saveMode || !fileNameField || !fileNameField->isEnabled()) return false;
        // Escape in the field ends the dialog as it does elsewhere in it,
        // instead of only ending the typing.
        if (auto* edit = dynamic_cast<UTextEdit*>(fileNameField))
            edit->setStyle(edit->getStyle() | UTextEdit::kCloseWindow);
        // A dialog hands the focus out once it is up and in front.
        if (auto* dialog = dynamic_cast<UModalDialog*>(fileNameField->getWindow()))
            dialog->setInitialFocus(fileNameField);
        else if (UWindow* window = fileNameField->getWindow())
            window->setFocus(fileNameField);
        return false;
    }
    if (message.isMessage("Reset State"))
    {
        CmObject* parent = message.getObject("Parent");
        auto* view = parent ? dynamic_cast<UView*>(parent) : nullptr;
        // Only views inside the tree being reset are dropped; a reset elsewhere leaves field and
        // table alone.
        if (fileNameField && view && (fileNameField == view || fileNameField->isDescendantOf(view)))
        {
            fileNameField->releaseRef();
            fileNameField = nullptr;
        }
        if (tableView && view && (tableView == view || tableView->isDescendantOf(view)))
        {
            // Has to come before `tableView` is cleared, because the definition is found through
            // it.
            if (InspectorDef* definition = getDefinition()) definition->forgetController();
            tableView = nullptr;
            return GCommandManager::answer(message, 2);
        }
        return false;
    }
    if (message.isMessage("ContextMenu")) return GCommandManager::answer(message, contextMenu(message));
    const bool interpret = message.isMessage("Interpret");
    if (interpret || message.isMessage("CanInterpret"))
    {
        CmObject* object = message.getObject("Action");
        if (!object || !object->isA("GAction") || !static_cast<GAction*>(object)->isAction("Edit", "Delete"))
            return false;
        // A mere query is answered with yes for Edit/Delete even without a selection; the removal
        // itself checks for one.
        if (!interpret || !tableView) return GCommandManager::answer(message, 1);
        return GCommandManager::answer(message, removeSelectedAttributes());
    }
    return false;
}

// ---------------------------------------------------------------------------
// InspectorDef

bool InspectorDef::notify(FMessage& message)
{
    if (!message.isMessage("editDone")) return UMatrixDef::notify(message);
    if (!controller) return false;
    // In save mode the message ends here as handled: the file is still to be written by the
    // dialog, so nothing is scheduled. Otherwise the edit is passed to the controller and the
    // message reported as not handled.
    if (controller->isSaveMode()) return true;
    controller->editDone();
    return false;
}

// Null when the controller has been forgotten, no set is shown, or the row has no entry or no
// handler. A handler returned here therefore also proves that controller and set exist, which
// drawCell and cellClicked rely on.
AttributeHandler* InspectorDef::handlerAt(int32 row) const
{
    FilteredAttributes* attributes = controller ? controller->getAttributes() : nullptr;
    AttrRecord* entry = attributes ? attributes->entryAt(row) : nullptr;
    return entry ? entry->getHandler() : nullptr;
}

std::u16string InspectorDef::nameAt(int32 row) const
{
    FilteredAttributes* attributes = controller ? controller->getAttributes() : nullptr;
    AttrRecord* entry = attributes ? attributes->entryAt(row) : nullptr;
    if (!entry) return {};
    AttributeHandler* handler = entry->getHandler();
    if (handler && handler->getDisplayName()[0]) return handler->getDisplayName();
    // Without a handler, or one without a name, the row shows its key.
    const std::string& id = entry->getId();
    // Each byte of the key becomes one 16-bit unit, which is right for keys in plain ASCII.
    return std::u16string(kIdPrefix) + std::u16string(id.begin(), id.end());
}

// A row without an entry has no flags, so it counts as neither ambiguous nor read-only.
uint32 InspectorDef::flagsAt(int32 row) const
{
    FilteredAttributes* attributes = controller ? controller->getAttributes() : nullptr;
    uint32 flags = 0;
    if (attributes && attributes->entryAt(row))
        attributes->getAttributeFlags(attributes->getAttributeID(row), flags);
    return flags;
}

bool InspectorDef::drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row)
{
    AttributeHandler* handler = handlerAt(row);
    // A row without a handler still shows its name, but its value stays blank.
    if (!handler && column != 0) return true;
    UMatrixView* view = getView();
    UScheme* scheme = view ? view->getScheme() : UScheme::current();
    UFont font(scheme->getFont(UScheme::kListFont));
    // The colour the port arrives with is taken as the row's text colour; it is the base for both
    // columns and the target when a value colour has to be adjusted.
    UColor color = port.getFont().getColor();
    if (column == 0)
    {
        font.setColor(color);
        port.setFont(font);
        port.drawString(nameAt(row).c_str(), cell, 1, 2);
        return true;
    }
    if (column != 1 || !handler) return true;
    const uint32 flags = flagsAt(row);
    const bool ambiguous = (flags & kInspectorAmbiguousFlag) != 0;
    const bool readOnly = (flags & kInspectorReadOnlyFlag) != 0;
    if (ambiguous || readOnly)
    {
        // A value both ambiguous and read-only has a colour of its own, so neither state hides the
        // other.
        const UColor& wanted = inspectorValueColor(!readOnly   ? kInspectorAmbiguous
                                                   : ambiguous ? kInspectorAmbiguousReadOnly
                                                               : kInspectorReadOnly);
        color = inspectorReadableOn(wanted, rowGround(row), color);
    }
    font.setColor(color);
    port.setFont(font);
    // The handler gets a copy of the rectangle, as the cell itself is constant.
    URect drawn(cell);
    handler->drawCell(controller->getAttributes(), port, drawn);
    return true;
}

// Must follow the way the table paints: selection covers stripes, and stripes lie on odd rows, so
// row 1 is striped and row 0 plain. A different order here would measure contrast against the
// wrong ground.
UColor InspectorDef::rowGround(int32 row)
{
    UMatrixView* view = getView();
    if (view && view->isRowSelected(row)) return getColor(2);
    if (view && (view->getMatrixFlags() & UMatrixView::kStriped) && (row & 1)) return getColor(8);
    return getColor(0);
}

bool InspectorDef::cellClicked(const URect& cell, int32 column, int32 row, bool /*byKeyboard*/)
{
    // The row is checked against the current count, since the set may have shrunk since the table
    // was last drawn.
    if (!controller || row < 0 || row >= controller->countRows()) return false;
    // The name column accepts the click but has nothing to edit.
    if (column == 0) return true;
    AttributeHandler* handler = column == 1 ? handlerAt(row) : nullptr;
    if (!handler) return false;
    // The handler tells whether the value changed at once; only then is a redraw needed here.
    if (handler->editCell(controller->getAttributes(), cell, this, row)) controller->redrawTable();
    return true;
}

void InspectorDef::updateColors()
{
    // Slots 0 and 2 are also what rowGround reads as the plain and the selected ground.
    setColorByName(0, "mbCommonMvBackColor");
    setColorByName(1, "mbMedListMvForeColor");
    setColorByName(5, "mbMedListMvLine1Color");
    setColorByName(2, "mbMedListMvSelectColor");
    setColorByName(7, "mbMedListMvFocusColor");
}

// Null means that the table is going. The old view has to be read before the base class forgets
// it, both to keep its columns for the next makeColumns and to clear the controller's pointer.
// That pointer is cleared only if it still means this view, so a newer table is not lost.
void InspectorDef::setView(UMatrixView* newView)
{
    UMatrixView* old = getView();
    if (!newView && old && old->getColumnList())
    {
        if (FDefaults* group = FDefaultPool::instance()->getDefaults(InspectorController::kDefaultsGroup))
            group->setObject(InspectorController::kColumnsKey, old->getColumnList()->clone());
    }
    // A view tree that goes without a reset takes the table with it.
    if (!newView && controller && controller->tableView == old) controller->tableView = nullptr;
    UMatrixDef::setView(newView);
    // The attributes may have been set before the table existed; the new view then starts with the
    // right number of rows.
    if (newView && controller && controller->getAttributes()) newView->setRowCount(controller->countRows());
}

// ---------------------------------------------------------------------------
// InspectorBitmapDef

InspectorBitmapDef::InspectorBitmapDef(InspectorController* controller, UBitmapFont* const given[kFontCount])
    : InspectorDef(controller)
{
    for (int32 i = 0; i < kFontCount; ++i)
    {
        fonts[i] = given[i];
        // The fonts come from the description without a reference for us, so each gets one that
        // the destructor gives back.
        if (fonts[i]) fonts[i]->retain();
    }
}

InspectorBitmapDef::~InspectorBitmapDef()
{
    for (UBitmapFont* font : fonts)
        if (font) font->releaseRef();
}

int32 InspectorBitmapDef::getTextWidth(const char16* text, bool bold)
{
    // Width is measured in the unselected font for both states; `bold` chooses the font used for
    // values.
    UBitmapFont* font = fonts[bold ? kBoldNormal : kNormal];
    return font && text ? font->getStringWidth(text) : 0;
}

bool InspectorBitmapDef::drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row)
{
    AttributeHandler* handler = handlerAt(row);
    // Past this line the column is 0, or it is 1 and has a handler, so the value branch may use
    // the handler and the controller without a test.
    if ((!handler && column != 0) || (column != 0 && column != 1)) return true;
    UMatrixView* view = getView();
    const bool selected = view && view->isRowSelected(row);
    if (column == 0)
    {
        // Selection is shown by switching to another font rather than by setting a colour.
        UBitmapFont* font = fonts[selected ? kSelected : kNormal];
        font->drawText(nameAt(row).c_str(), port, cell, UBitmapFont::kLeft, 2, 4);
        return true;
    }
    Veltraxon::String text;
    // A value without a text form leaves the cell blank. Unlike the base class, this drawing does
    // not look at the ambiguous and read-only flags.
    if (!handler->getText(controller->getAttributes(), text)) return true;
    fonts[selected ? kBoldSelected : kBoldNormal]->drawText(text.text16(), port, cell, UBitmapFont::kLeft, 2,
                                                            4);
    return true;
}

} // namespace WzMedia
