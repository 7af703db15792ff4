/*
 * Translates between a multi-attribute filter and a row of text values. setFilter() writes the
 * operator, the search text or two limits, and the attribute names into the parameters;
 * createFilter() reads them back, with the attribute title itself serving as the stored list of
 * attributes. A change of the operator menu passes through update(), which derives the range and
 * empty modes from the chosen entry before it signals the edit. The name editors reuse all of this
 * and differ in their title, view and name.
 */
#include "media/filters/searchfiltercontroller.h"

#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"
#include "media/browser/attributeselector.h"

#include "audio/media/mediafilter.h"

#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/urect.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/uview.h"

#include <cinttypes>
#include <cstdio>

constinit const Veltraxon::FUID WzMedia::ISearchStringFilterController::iid =
    Veltraxon::FUID::fromHex("6B0F2E9A4C1D4E7B9A3F51C8D27E4A90");

CM_IMPLEMENT_CLASS(WzMedia::MultiAttrFilterController, WzMedia::FilterEditController, 1);
CM_IMPLEMENT_CLASS(WzMedia::NameFilterController, WzMedia::MultiAttrFilterController, 1);
CM_IMPLEMENT_CLASS(WzMedia::ExtraNameFilterController, WzMedia::NameFilterController, 1);

namespace WzMedia
{

namespace
{

constexpr const char* kFileNameId = "FileName";
// The operators the menu offers, in its order; "range" follows them.
constexpr int32 kMenuOperators[] = {Condition::kContains,       Condition::kOmits,       Condition::kEquals,
                                    Condition::kGreaterOrEqual, Condition::kLessOrEqual, Condition::kIsEmpty};

const char16* translated(const char* key)
{
    // The key's wide copy is kept per thread and overwritten by the next call there, so a result
    // that points into it has to be used before that.
    static thread_local Veltraxon::String wide;
    wide.assign(key);
    wide.toWideString();
    return UTranslator::global()->translate(wide.text16());
}

bool sameText(const Veltraxon::ConstString& one, const char16* other)
{
    Veltraxon::String a(one);
    a.toWideString();
    Veltraxon::String b(other ? other : u"");
    b.toWideString();
    // The lengths are compared as well, so that a text which merely begins with the other does not
    // pass as equal.
    return a.length() == b.length() && a.compareAt(0, b) == 0;
}

} // namespace

MultiAttrFilterController::MultiAttrFilterController()
    : FilterEditController("WzMedia::MultiAttributeFilter"), attributeSelector(new AttributeSelector(true))
{
    viewName = "MultiAttributeFilter";
    // All the values are made before the menu is filled and set, because a change of the menu runs
    // update(), which writes rangeMode and emptyMode.
    attributeEdit = static_cast<UStringValue*>(addParameter(new UStringValue, 0, "attributeEdit", true));
    operatorMenu = static_cast<UStringListValue*>(addParameter(new UStringListValue, 0, "operator", true));
    rangeMode = addParameter(new UValue, 0, "rangeMode", false);
    emptyMode = addParameter(new UValue, 0, "emptyMode", false);
    searchString = static_cast<UStringValue*>(addParameter(new UStringValue, 0, kSearchStringName, true));
    lowerLimit = static_cast<UStringValue*>(addParameter(new UStringValue, 0, "lowerLimit", true));
    upperLimit = static_cast<UStringValue*>(addParameter(new UStringValue, 0, "upperLimit", true));
    setAttributeTitle(nullptr);
    // The entries take indices 0 to 5 in the order of kMenuOperators, and "range" follows at 6.
    // Code that needs an entry looks it up by its text, not by these numbers.
    for (int32 op : kMenuOperators)
    {
        Veltraxon::String entry;
        Condition::operatorName(op, entry);
        entry.toWideString();
        operatorMenu->appendString(entry.text16());
    }
    operatorMenu->appendString(translated(kRange));
    operatorMenu->setValue(0);
}

MultiAttrFilterController::~MultiAttrFilterController()
{
    attributeSelector->releaseRef();
}

tresult MultiAttrFilterController::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, ISearchStringFilterController::iid))
    {
        // The interface shares the controller's reference count, so the reference is added here
        // and may be released through either face.
        addRef();
        *obj = static_cast<ISearchStringFilterController*>(this);
        return Veltraxon::kResultOk;
    }
    return FilterEditController::queryInterface(queried, obj);
}

void MultiAttrFilterController::setAttributeTitle(const char16* text)
{
    attributeEdit->setString(text && *text ? text : translated(kAnyAttribute));
}

void MultiAttrFilterController::collectAttributeIds(std::vector<std::string>& ids)
{
    // The names in the title are split at commas and looked up by display name. A piece that no
    // handler answers to is skipped, so the result can be empty.
    CmArray pieces(0, 10);
    pieces.ownership = 1;
    Veltraxon::String title(attributeEdit->getString());
    title.toWideString();
    CmString::split(title.text16(), pieces, u',', true);
    for (int32 i = 0; i < pieces.count(); ++i)
    {
        Veltraxon::String piece(*static_cast<CmString*>(pieces.at(i)));
        piece.toWideString();
        AttributeHandler* handler = AttributeRegistry::instance().findHandlerByName(piece.text16(), true);
        if (!handler) continue;
        const char* alias = handler->aliasId();
        ids.emplace_back(alias ? alias : handler->getId());
    }
}

Variant MultiAttrFilterController::parseLimit(UStringValue& text)
{
    const Veltraxon::String& typed = text.getString();
    // "2.5" gives a double, "5000000000" a 64-bit integer, and "abc" an empty variant. Text with a
    // point that does not scan as a double still gets the integer attempt below.
    if (typed.isEmpty()) return Variant();
    double real = 0;
    if (typed.findNext(0, '.') >= 0 && typed.scanFloat(0, real, true)) return Variant(real);
    // Sizes in bytes pass 32 bits: the bound keeps all 64.
    int64 whole = 0;
    if (typed.scanInt64(0, whole, true)) return Variant(whole);
    return Variant();
}

void MultiAttrFilterController::formatLimit(UStringValue& text, const Variant& limit)
{
    char buffer[64] = "";
    switch (limit.getKind())
    {
    case Variant::kInteger:
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(limit.intValue));
        break;
    case Variant::kFloat:
        // The six decimals keep the kind: 2.5 is written as "2.500000", whose point makes
        // parseLimit() read a double again. A limit of 3.0 would otherwise come back as an
        // integer.
        std::snprintf(buffer, sizeof buffer, "%f", limit.floatValue);
        break;
    case Variant::kString8:
    case Variant::kString16:
    {
        // A bound typed without a number is shown as it was typed.
        Veltraxon::String typed(limit);
        typed.toWideString();
        text.setString(typed.text16());
        return;
    }
    default:
        break;
    }
    // A limit without a value arrives here with an empty buffer and clears the field.
    Veltraxon::String written(buffer);
    written.toWideString();
    text.setString(written.text16());
}

void MultiAttrFilterController::setOperatorText(const char16* text)
{
    const int32 at = operatorMenu->indexOf(text);
    // A text that the menu does not hold leaves the present choice alone.
    if (at >= 0) operatorMenu->setValue(at);
}

bool MultiAttrFilterController::setFilter(Filter* filter)
{
    if (!filter || !filter->isA("WzMedia::MultiAttributeFilter")) return false;
    auto* search = static_cast<MultiAttributeFilter*>(filter);
    AttributeRegistry& registry = AttributeRegistry::instance();
    if (search->op == MultiAttributeFilter::kRangeMode)
    {
        formatLimit(*lowerLimit, search->lowerLimit);
        formatLimit(*upperLimit, search->upperLimit);
        setOperatorText(translated(kRange));
    }
    else
    {
        Veltraxon::String typed(search->searchString);
        typed.toWideString();
        Veltraxon::String shown;
        // With a single attribute its handler can word the value as the user knows it. Several
        // attributes have no common wording, so the text stays as typed; so it does when the
        // handler yields nothing.
        if (search->attributes.count() == 1)
        {
            Veltraxon::String id(*static_cast<CmString*>(search->attributes.at(0)));
            if (AttributeHandler* handler = registry.findHandler(id.text8(), true))
                handler->getValueText(Variant(typed.text16()), shown);
        }
        if (shown.isEmpty()) shown = typed;
        shown.toWideString();
        searchString->setString(shown.text16());
        Veltraxon::String entry;
        Condition::operatorName(search->op, entry);
        entry.toWideString();
        setOperatorText(entry.text16());
    }
    Veltraxon::String title;
    title.toWideString();
    for (int32 i = 0; i < search->attributes.count(); ++i)
    {
        Veltraxon::String id(*static_cast<CmString*>(search->attributes.at(i)));
        // Aliases too: the path attribute is stored as its alias.
        AttributeHandler* handler = registry.findHandler(id.text8(), true);
        if (!handler) continue;
        if (!title.isEmpty()) title.append(u", ");
        title.append(handler->getDisplayName());
    }
    setAttributeTitle(title.isEmpty() ? nullptr : title.text16());
    return true;
}

Filter* MultiAttrFilterController::createFilter()
{
    // The caller receives a new filter. Its operator comes from the menu's text, the counterpart
    // of the names that the constructor put in.
    auto* filter = new MultiAttributeFilter;
    const char16* chosen = operatorMenu->getString(operatorMenu->getValue());
    filter->op = Condition::operatorFromName(Veltraxon::String(chosen ? chosen : u""));
    if (rangeMode->getValue() != 0)
    {
        for (auto [typed, bound] :
             {std::pair{lowerLimit, &filter->lowerLimit}, {upperLimit, &filter->upperLimit}})
        {
            *bound = parseLimit(*typed);
            // A limit that is not a number is kept as text, so that formatLimit() can show it
            // again.
            if (bound->getKind() != Variant::kEmpty) continue;
            Veltraxon::String text(typed->getString());
            text.toWideString();
            *bound = Variant(text.text16());
        }
    }
    else if (!searchString->getString().isEmpty())
        filter->searchString = searchString->getString();
    std::vector<std::string> ids;
    collectAttributeIds(ids);
    for (const std::string& id : ids)
        filter->addAttribute(id.c_str());
    // The filter is rebuilt last, when its operator, texts and attributes are in place.
    filter->rebuild();
    return filter;
}

void MultiAttrFilterController::reset()
{
    // An empty title names no attribute, so collectAttributeIds() finds none in it.
    attributeEdit->setString(u"");
    operatorMenu->setValue(operatorMenu->getMin());
    rangeMode->setValue(rangeMode->getMin());
    emptyMode->setValue(emptyMode->getMin());
    searchString->setString(u"");
    lowerLimit->setString(u"");
    upperLimit->setString(u"");
}

void MultiAttrFilterController::update(CmObject* sender, int32 code)
{
    if (sender == operatorMenu && code == UValue::kChanged)
    {
        const char16* chosen = operatorMenu->getString(operatorMenu->getValue());
        Veltraxon::String empty;
        Condition::operatorName(Condition::kIsEmpty, empty);
        // Entry 6, "range", gives modes 1 and 0, the is-empty entry gives 0 and 1, and the others
        // give 0 and 0. Both are set before changed(), since a listener that calls createFilter()
        // relies on rangeMode.
        rangeMode->setValue(chosen && sameText(Veltraxon::String(translated(kRange)), chosen) ? 1 : 0);
        emptyMode->setValue(chosen && sameText(empty, chosen) ? 1 : 0);
        changed(1);
        return;
    }
    FilterEditController::update(sender, code);
}

bool MultiAttrFilterController::notify(FMessage& message)
{
    if (!message.isMessage("TD Mouse Down")) return FilterEditController::notify(message);
    CmObject* control = message.getObject("Control");
    // A press on a control bound to another value is declined here and does not go on to the base
    // class.
    if (!control || !control->isA("UControl") || static_cast<UControl*>(control)->getValue() != attributeEdit)
        return false;
    auto* view = static_cast<UControl*>(control);
    URect local;
    view->getLocalRect(local);
    // The selector is placed at the button's lower left corner, converted to global coordinates.
    Veltraxon::Point corner(local.left, local.bottom);
    view->localToGlobal(corner);
    UPoint where;
    where = corner;
    if (attributeSelector->runModal(where))
    {
        Veltraxon::String names;
        // The separator has to contain the comma at which collectAttributeIds() splits the title.
        attributeSelector->getSelectedAttributes(names, u", ");
        names.toWideString();
        setAttributeTitle(names.text16());
        changed(1);
    }
    return true;
}

UView* MultiAttrFilterController::verifyView(UView* view, FViewNode* node)
{
    if (view && node && node->getName() == kSearchStringName) searchView = view;
    return view;
}

bool MultiAttrFilterController::supportsSearchString()
{
    // Only the range hides the search text for this purpose; the is-empty operator still answers
    // true.
    return rangeMode->getValue() == 0;
}

// ---------------------------------------------------------------------------
// The name editors

NameFilterController::NameFilterController()
{
    viewName = "NameFilter";
}

bool NameFilterController::setFilter(Filter* filter)
{
    // The base class goes first because it rewrites the title. The file name then replaces it even
    // when the filter was refused, unless no handler is found for it.
    const bool shown = MultiAttrFilterController::setFilter(filter);
    if (AttributeHandler* handler = AttributeRegistry::instance().findHandler(kFileNameId, false))
        attributeEdit->setString(handler->getDisplayName());
    return shown;
}

ExtraNameFilterController::ExtraNameFilterController()
{
    name = kName;
    // The base constructor has set "NameFilter"; clearing it leaves this editor without a view
    // name.
    viewName.clear();
}

} // namespace WzMedia
