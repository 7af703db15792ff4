/*
 * Ties a GUI control to the value behind it by path, and keeps lists of such records that can be
 * saved. An item made from a control copies its type, view paths and tool tip and shares the
 * property's path objects; one made by the default constructor waits for restoreAttributes() to
 * fill it. Paths are resolved against a definition view when needed, and a property can hold the
 * found value between bind() and unbind(). Ownership runs on reference counts: properties, items
 * and the model each release what they hold.
 */
#include "remote/premoteitem.h"

#include "base/archive/fattributes.h"
#include "base/controller/icontroller.h"
#include "base/object/fseam.h"
#include "base/values/uvalue.h"
#include "gui/controls/ucontrol.h"
#include "remote/premotecontroldescription.h"
#include "remote/premotedefinitionview.h"
#include "remote/premoteviewscontroller.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

CM_IMPLEMENT_CLASS(PRemoteItem, CmObject, 1);

namespace
{

// Strips white space at both ends; a text of blanks only gives an empty string, as first then
// reaches last.
std::string trimmed(const std::string& text)
{
    size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

IController* subControllerNamed(IController* controller, const std::string& name)
{
    CmObject* object = controller->queryValue(name.c_str());
    if (!object) return nullptr;
    IController* sub = nullptr;
    if (object->queryInterface(IController::iid, reinterpret_cast<void**>(&sub)) != Veltraxon::kResultOk || !sub)
        return nullptr;
    // The reference gained from queryInterface() is given back at once, so the caller gets a
    // borrowed pointer that it must not release and that lives only as long as its owner keeps it.
    sub->release();
    return sub;
}

struct FlagWord
{
    uint32 bit;
    const char8* word;
};
// One table serves both directions, so flagsText() and parseFlags() agree on the words. Its order
// is also the order in the written text: bits 0x3 give "automatable|indexed-value".
constexpr FlagWord kFlagWords[] = {{PRemoteItem::kAutomatable, "automatable"},
                                   {PRemoteItem::kIndexedValue, "indexed-value"}};

// The hyphen counts as part of a word because "indexed-value" contains one. Digits and "|" do not,
// so they end a word.
bool isWordChar(char8 c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '-';
}

PRemoteItem::GadgetRefresh gGadgetRefresh = nullptr;

} // namespace

// ----- Paths -----

PRemoteValueIndexPath::PRemoteValueIndexPath(int64 index)
{
    path = std::to_string(index);
}

UValue* PRemoteValueIndexPath::resolve(PRemoteDefinitionView* view)
{
    if (!view) return nullptr;
    std::vector<UControl*> controls;
    view->collectSpecificControls(controls);
    char* end = nullptr;
    const long long i = std::strtoll(path.c_str(), &end, 10);
    // An end pointer still at the start means no digits were read. The index counts from 0: path
    // "3" means the fourth control, and with three controls it gives null.
    if (end == path.c_str() || i < 0 || i >= static_cast<long long>(controls.size())) return nullptr;
    return controls[size_t(i)]->getValue();
}

PRemoteValueLookupPath::PRemoteValueLookupPath(const char8* text)
{
    setPath(text);
}

void PRemoteValueLookupPath::setPath(const char8* text)
{
    path.assign(text ? text : "");
    for (char& c : path)
        if (c == '\\') c = '/';
    // Without a slash the whole text is the value name, taken as it is: blanks are trimmed only in
    // the branch for paths with slashes.
    if (path.find('/') == std::string::npos)
    {
        valueName = path;
        return;
    }
    size_t start = 0;
    // The test is <= so that the piece after the last slash is seen too, even an empty one.
    // "channel\eq / gain" gives the pieces "channel", "eq" and "gain".
    while (start <= path.size())
    {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string piece = trimmed(path.substr(start, slash - start));
        if (!piece.empty()) segments.push_back(piece);
        start = slash + 1;
    }
    if (segments.empty())
        valueName.clear();
    else
    {
        // The last piece names the value and the ones before it name controllers, so it is taken
        // off the list again.
        valueName = segments.back();
        segments.pop_back();
    }
}

UValue* PRemoteValueLookupPath::resolve(PRemoteDefinitionView* view)
{
    IController* controller = view ? view->getController() : nullptr;
    if (!controller) return nullptr;
    // If "eq" is missing in "channel/eq/gain", the controller stays at "channel" and is asked for
    // "gain" itself.
    for (const std::string& segment : segments)
        if (IController* sub = subControllerNamed(controller, segment)) controller = sub;
    return controller->getValue(valueName.c_str());
}

// ----- Properties -----

PRemoteValueProperty::PRemoteValueProperty(PRemoteValuePath* valuePath, PRemoteValuePath* assignmentPath)
    : valuePath(valuePath), assignmentPath(assignmentPath)
{
}

PRemoteValueProperty::~PRemoteValueProperty()
{
    unbind();
    if (valuePath) valuePath->releaseRef();
    if (assignmentPath) assignmentPath->releaseRef();
}

UValue* PRemoteValueProperty::resolve(PRemoteDefinitionView* view)
{
    return valuePath ? valuePath->resolve(view) : nullptr;
}

void PRemoteValueProperty::bind(PRemoteDefinitionView* view)
{
    UValue* value = resolve(view);
    // The new value is retained before the old one is let go. When both are the same object and
    // this property holds its last reference, the other order would destroy it before it is bound
    // again.
    if (value) value->retain();
    unbind();
    boundValue = value;
}

void PRemoteValueProperty::unbind()
{
    if (!boundValue) return;
    UValue* going = boundValue;
    // The field is cleared before the release, so code that runs during the release finds nothing
    // bound and cannot release the value a second time.
    boundValue = nullptr;
    going->releaseRef();
}

// ----- Items -----

PRemoteItem::PRemoteItem() : valuePath(new PRemoteValueLookupPath) {}

// The paths are shared with the property, so the item takes its own reference to each. Without a
// property both stay null; without a control only the paths are set. The view and user paths stay
// empty when no definition view encloses the control.
PRemoteItem::PRemoteItem(UControl* control, PRemoteValueProperty* property)
{
    if (property)
    {
        valuePath = property->getValuePath();
        assignmentPath = property->getAssignmentPath();
    }
    if (valuePath) valuePath->retain();
    if (assignmentPath) assignmentPath->retain();
    if (!control) return;
    if (const char8* type = PRemoteDefinitionView::getControlType(control)) controlType = type;
    if (UValue* value = control->getValue(); value && value->hasEditBracketing()) flags |= kAutomatable;
    if (PRemoteDefinitionView* definition = PRemoteDefinitionView::enclosingDefinition(control))
    {
        viewPath = definition->getViewPath();
        userPath = definition->getUserPath();
    }
    Veltraxon::String tip;
    control->getToolTip(tip, Veltraxon::Point(0, 0));
    splitToolTip(tip, title, comment);
}

// The gadget is a plain pointer that the item does not own, so it is not released here.
PRemoteItem::~PRemoteItem()
{
    if (assignment) assignment->releaseRef();
    if (valuePath) valuePath->releaseRef();
    if (assignmentPath) assignmentPath->releaseRef();
}

// Cuts the tip at each "(" and drops blank pieces. "Cutoff (filter 1)" gives "Cutoff" and "filter
// 1)"; removing the bracket leaves "filter 1" as the comment. Pieces after the second are ignored,
// and an empty tip empties both outputs.
void PRemoteItem::splitToolTip(const Veltraxon::String& tip, Veltraxon::String& title,
                               Veltraxon::String& comment)
{
    Veltraxon::String copy(tip);
    const std::string text = copy.text8() ? copy.text8() : "";
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t bracket = text.find('(', start);
        if (bracket == std::string::npos) bracket = text.size();
        std::string piece = trimmed(text.substr(start, bracket - start));
        if (!piece.empty()) pieces.push_back(piece);
        start = bracket + 1;
    }
    title.assign(pieces.size() > 0 ? pieces[0].c_str() : "");
    std::string second = pieces.size() > 1 ? pieces[1] : std::string();
    std::erase(second, ')');
    comment.assign(second.c_str());
    title.toWideString();
    comment.toWideString();
}

QUIVRA_OPTIONAL_SEAM(pRemoteItemSetGadgetRefreshSeam, "PRemoteItem::setGadgetRefresh", "tessel_remote");

void PRemoteItem::setGadgetRefresh(GadgetRefresh refresh)
{
    // Passing null removes the hook; setAssignment() tests the pointer before each call.
    pRemoteItemSetGadgetRefreshSeam.setInstalled(refresh != nullptr);
    gGadgetRefresh = refresh;
}

void PRemoteItem::setAssignment(PRemoteControlDescription* object)
{
    PRemoteViewsController* views = PRemoteViewsController::peekInstance();
    // The name is written before the test for an unchanged object, so assigning the same object
    // again still updates the display. Without an object an empty text is shown. Each missing
    // link, from the assignment path to the value, skips just the display; the assignment is
    // stored regardless.
    if (assignmentPath && views && views->getTopDefinition())
        if (PRemoteDefinitionView* definition =
                PRemoteDefinitionView::findDefinition(views->getTopDefinition(), viewPath.c_str()))
            if (UValue* shown = assignmentPath->resolve(definition))
            {
                Veltraxon::String name = object ? object->getName() : Veltraxon::String();
                shown->setText(name.text16(), true);
            }
    // Leaving here also keeps the release below from destroying an object that is about to be
    // retained again.
    if (object == assignment) return;
    if (assignment) assignment->releaseRef();
    assignment = object;
    if (assignment) assignment->retain();
    // Comes last, so that the hook already reads the new assignment from the item.
    if (gadget && gGadgetRefresh) gGadgetRefresh(this);
}

std::string PRemoteItem::flagsText(uint32 bits)
{
    std::string text;
    for (const FlagWord& entry : kFlagWords)
    {
        if (!(bits & entry.bit)) continue;
        if (!text.empty()) text += '|';
        text += entry.word;
    }
    return text;
}

// Finds words by search rather than by splitting at "|", so other separators work and unknown
// words are ignored. Null text gives 0.
uint32 PRemoteItem::parseFlags(const char8* text)
{
    if (!text) return 0;
    const size_t length = std::strlen(text);
    uint32 bits = 0;
    for (const FlagWord& entry : kFlagWords)
    {
        const size_t wordLength = std::strlen(entry.word);
        // A hit inside a longer word does not end the search. In "non-automatable|automatable" the
        // first hit follows a hyphen and is refused, and the second one, after "|", sets the bit.
        for (const char8* at = std::strstr(text, entry.word); at; at = std::strstr(at + 1, entry.word))
        {
            const size_t offset = size_t(at - text);
            const bool before = offset > 0 && isWordChar(text[offset - 1]);
            const bool after = offset + wordLength < length && isWordChar(text[offset + wordLength]);
            if (!before && !after)
            {
                bits |= entry.bit;
                break;
            }
        }
    }
    return bits;
}

// The assignment, its path, the gadget and the present state are not written, so a restored item
// has to be given them anew.
bool PRemoteItem::storeAttributes(FAttributes& attributes)
{
    attributes.setString("ValuePath", valuePath ? valuePath->getPath().c_str() : "");
    attributes.setString("ViewPath", viewPath.c_str());
    attributes.setString("UserPath", userPath.c_str());
    attributes.setWideString("Title", title.text16() ? title.text16() : u"");
    attributes.setWideString("Comment", comment.text16() ? comment.text16() : u"");
    attributes.setString("ControlType", controlType.c_str());
    attributes.setString("Flags", flagsText(flags).c_str());
    return true;
}

// A missing key reads as empty text and overwrites the old value, so no stale path, title or flag
// survives from before.
bool PRemoteItem::restoreAttributes(FAttributes& attributes)
{
    auto text8 = [&](const char8* key) -> std::string {
        const char8* text = attributes.getStringPtr(key);
        return text ? text : "";
    };
    auto text16 = [&](const char8* key, Veltraxon::String& out) {
        const char16* text = attributes.getWideStringPtr(key);
        out.assign(text ? text : u"");
        out.toWideString();
    };
    // Needed for an item that was constructed without a property and so has no path object yet.
    if (!valuePath) valuePath = new PRemoteValueLookupPath;
    valuePath->setPath(text8("ValuePath").c_str());
    viewPath = text8("ViewPath");
    userPath = text8("UserPath");
    text16("Title", title);
    text16("Comment", comment);
    controlType = text8("ControlType");
    flags = parseFlags(text8("Flags").c_str());
    return true;
}

// ----- Model -----

PRemoteViewsModel::PRemoteViewsModel()
{
    items.reserve(100);
}

PRemoteViewsModel::~PRemoteViewsModel()
{
    removeAll();
}

void PRemoteViewsModel::addItem(PRemoteItem* item)
{
    if (!item) return;
    // Grows in steps of 100 once the reserved room is used up.
    if (items.size() == items.capacity()) items.reserve(items.size() + 100);
    items.push_back(item);
}

void PRemoteViewsModel::removeItem(PRemoteItem* item)
{
    auto found = std::find(items.begin(), items.end(), item);
    // An item that is not in the list is left alone; releasing it would take a reference the model
    // does not hold.
    if (found == items.end()) return;
    // Taken out before the release, which may destroy the item, so the list does not keep a
    // dangling pointer.
    items.erase(found);
    item->releaseRef();
}

void PRemoteViewsModel::removeAll()
{
    std::vector<PRemoteItem*> going;
    // The list is already empty while the items are released, so code that runs then and looks at
    // the model finds no item half gone. The swap also gives the reserved room away, which is why
    // it is reserved again below.
    going.swap(items);
    for (PRemoteItem* item : going)
        item->releaseRef();
    items.reserve(100);
}

// Null outside 0 to countItems() - 1, so callers may ask for a row that has gone.
PRemoteItem* PRemoteViewsModel::getItem(int32 index) const
{
    return index >= 0 && index < countItems() ? items[size_t(index)] : nullptr;
}

bool PRemoteViewsModel::storeAttributes(FAttributes& attributes)
{
    for (PRemoteItem* item : items)
        attributes.addListObject("RemoteItem", item, false);
    return true;
}

bool PRemoteViewsModel::restoreAttributes(FAttributes& attributes)
{
    // Restoring replaces the contents rather than adding to them.
    removeAll();
    // A foreign object in the list is passed over, not the end of it.
    for (int32 n = attributes.getListCount("RemoteItem"); n > 0; --n)
        if (CmObject* object = attributes.nextListObject("RemoteItem", "PRemoteItem"))
            addItem(static_cast<PRemoteItem*>(object));
    return true;
}
