#include "audio/plugins/menus/qebeffecttypevalue.h"

#include "audio/plugins/scanner/qebpluginfomanager.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "base/object/finitializer.h"
#include "gui/graphics/ubitmap.h"

#include <limits>
#include <string>

using Veltraxon::FUID;
using Veltraxon::String;

CM_IMPLEMENT_CLASS(QebEffectTypeProxyValue, UIntValue, 1);

namespace
{

constexpr const char16* kNoEffectText = u"No Effect";
constexpr const char16* kNoInstrumentText = u"No QEB Instrument";
constexpr const char16* kMoreText = u"More Plug-ins...";
constexpr const char16* kUsedText = u"Used";
constexpr const char16* kMissingText = u"Missing Plug-ins";
constexpr const char16* kNoDspText = u"No DSP Resource";

const char16* tr(const char16* key)
{
    return UTranslator::global()->translate(key);
}

const char16* noneText(int32 kind)
{
    return tr(kind == QebEffectTypeValue::kInstruments ? kNoInstrumentText : kNoEffectText);
}

QebEffectTypeValue::ClassSource gClassSource = nullptr;
QebEffectTypeValue::UsageCollector gUsageCollector = nullptr;

// Until the mixer's slots can be searched, a live instance is a use.
void countLiveInstances(FComponentDescription& description, std::vector<String>& uses)
{
    const int32 count = QebPlugInfoManager::instance().useCount(description.getClassId());
    for (int32 i = 0; i < count; ++i)
        uses.emplace_back(description.getName());
}

std::vector<FUID>& excluded()
{
    static std::vector<FUID> classes;
    return classes;
}

// Our own utility plug-ins, which are no choice for a slot.
constexpr FUID kExcludedIds[] = {
    FUID::fromHex("5155495652415554494C000000000001"), FUID::fromHex("5155495652415554494C000000000002"),
    FUID::fromHex("5155495652415554494C000000000003"), FUID::fromHex("5155495652415554494C000000000004"),
    FUID::fromHex("5155495652415554494C000000000005"),
};

FInitializer gExcludedRecord(&QebEffectTypeValue::installExcludedClasses, "QebEffectTypeValue");

// Text helpers: the registry's texts as 16-bit strings, ASCII case folding.
std::u16string text(const Veltraxon::ConstString& value)
{
    return std::u16string(value.text16());
}

char16 fold(char16 c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16>(c - u'A' + u'a') : c;
}

std::u16string folded(std::u16string value)
{
    for (char16& c : value)
        c = fold(c);
    return value;
}

bool containsFolded(const std::u16string& haystack, const char16* needle)
{
    return folded(haystack).find(folded(needle)) != std::u16string::npos;
}

bool contains(const std::u16string& haystack, const char16* needle)
{
    return haystack.find(needle) != std::u16string::npos;
}

bool startsWith(const std::u16string& value, const char16* prefix)
{
    return value.rfind(prefix, 0) == 0;
}

std::u16string trimmed(const Veltraxon::ConstString& value)
{
    String copy(value);
    copy.trim();
    return text(copy);
}

int32 compareIgnoringCase(const std::u16string& a, const std::u16string& b)
{
    const std::u16string x = folded(a), y = folded(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Module classes create through their module's factory, built-in ones
// through their create function; both can be chosen.
bool isCreatable(FComponentDescription& description)
{
    return description.getCreateFunction() || description.isA("FPluginComponent");
}

bool isLeadingItem(UCommandMenuItem* item)
{
    if (item->isSeparator()) return true;
    const String& title = item->getTitle();
    return title.isEmpty() || title == tr(kNoEffectText) || title == tr(kNoInstrumentText);
}

// Submenus go before the first greater submenu, else before the first plain
// item after the leading ones.
int32 submenuPlace(const UMenu& menu, const std::u16string& title)
{
    for (int32 i = 0; i < menu.getItemCount(); ++i)
    {
        UCommandMenuItem* item = menu.getItem(i);
        if (item->getSubMenu())
        {
            if (compareIgnoringCase(text(item->getTitle()), title) > 0) return i;
            continue;
        }
        if (!isLeadingItem(item)) return i;
    }
    return -1;
}

// Plain items go before the first greater plain item, skipping submenus and
// the leading items.
int32 itemPlace(const UMenu& menu, const std::u16string& title)
{
    for (int32 i = 0; i < menu.getItemCount(); ++i)
    {
        UCommandMenuItem* item = menu.getItem(i);
        if (item->getSubMenu() || isLeadingItem(item)) continue;
        if (compareIgnoringCase(text(item->getTitle()), title) > 0) return i;
    }
    return -1;
}

UMenu* findSubmenu(const UMenu& menu, const std::u16string& title)
{
    for (int32 i = 0; i < menu.getItemCount(); ++i)
    {
        UMenu* sub = menu.getItem(i)->getSubMenu();
        if (sub && compareIgnoringCase(text(sub->getTitle()), title) == 0) return sub;
    }
    return nullptr;
}

// Files the item along a "/"-separated path of submenus, made where missing;
// a path that begins with "%" files nothing.
UCommandMenuItem* insertAlongPath(UMenu& root, std::u16string path, const std::u16string& title,
                                  CmObject* icon)
{
    if (!path.empty() && path[0] == u'%') return nullptr;
    UMenu* menu = &root;
    while (!path.empty())
    {
        const size_t slash = path.find(u'/');
        const std::u16string head = path.substr(0, slash);
        path = slash == std::u16string::npos ? std::u16string() : path.substr(slash + 1);
        if (head.empty()) continue;
        UMenu* sub = findSubmenu(*menu, head);
        if (!sub)
        {
            sub = new UMenu(head.c_str(), 0, UBitmap::getBitmap("bmPlugTypeSDK2Native"));
            menu->insertItem(sub, submenuPlace(*menu, head));
        }
        menu = sub;
    }
    auto* item = new UCommandMenuItem(title.c_str(), 0, nullptr, icon);
    menu->insertItem(item, itemPlace(*menu, title));
    return item;
}

// A submenu holding one plain item gives way to that item, at its place.
// Instrument menus look into submenus that hold submenus, too.
void hoistSingleItems(UMenu& menu, bool recursive)
{
    for (int32 i = 0; i < menu.getItemCount(); ++i)
    {
        UMenu* sub = menu.getItem(i)->getSubMenu();
        if (!sub) continue;
        UCommandMenuItem* first = sub->getItem(0);
        if (!first) continue;
        if (first->getSubMenu())
        {
            if (recursive) hoistSingleItems(*sub, true);
            continue;
        }
        if (sub->getItemCount() != 1) continue;
        first->retain();
        sub->removeItem(first);
        menu.removeItem(sub);
        menu.insertItem(first, i);
    }
}

// Keeps kSplitLimit items and continues the rest in a chain of "More
// Plug-ins..." submenus of at most kSplitLimit - 1 own items each.
void splitLongMenu(UMenu& menu)
{
    constexpr int32 limit = QebEffectTypeValue::kSplitLimit;
    for (int32 i = 0; i < menu.getItemCount(); ++i)
        if (UMenu* sub = menu.getItem(i)->getSubMenu()) splitLongMenu(*sub);
    UMenu* continued = &menu;
    while (menu.getItem(limit))
    {
        auto* more = new UMenu(tr(kMoreText), 0, UBitmap::getBitmap("bmPlugTypeFolder"));
        UCommandMenuItem* second = continued->getItem(1);
        continued->insertItem(more, second && second->isSeparator() ? 2 : 0);
        const int32 remaining = menu.getItemCount() - limit;
        const int32 take = remaining >= limit ? limit - 1 : remaining;
        for (int32 n = 0; n < take; ++n)
        {
            UCommandMenuItem* item = menu.getItem(limit);
            item->retain();
            menu.removeItem(item);
            more->addItem(item);
        }
        continued = more;
    }
}

} // namespace

// ----- QebEffectTypeValue -----

QebEffectTypeValue::QebEffectTypeValue(int32 effectKind, int32 effectFlags)
    : UMenuValue(nullptr, true), kind(effectKind), flags(effectFlags)
{
    menuChanged();
}

QebEffectTypeValue::QebEffectTypeValue(const QebEffectTypeValue& other)
    : UMenuValue(other), kind(other.kind), flags(other.flags)
{
    // A rebuild empties the menu first: a copy sharing it would lose its items.
    setMenu(nullptr);
}

QebEffectTypeValue::~QebEffectTypeValue() = default;

QUIVRA_OPTIONAL_SEAM(qebEffectTypeValueSetClassSourceSeam, "QebEffectTypeValue::setClassSource",
                     "tessel_audio");

void QebEffectTypeValue::setClassSource(ClassSource source)
{
    qebEffectTypeValueSetClassSourceSeam.setInstalled(source != nullptr);
    gClassSource = source;
}

void QebEffectTypeValue::listClasses(std::vector<FComponentDescription*>& classes)
{
    classes.clear();
    if (gClassSource)
    {
        gClassSource(classes);
        return;
    }
    FComponentRegistry* registry = FComponentRegistry::instance();
    const int32 count = registry->countComponents(kCategory);
    for (int32 i = 0; i < count; ++i)
        if (FComponentDescription* description = registry->getDescription(kCategory, i))
            classes.push_back(description);
}

QUIVRA_OPTIONAL_SEAM(qebEffectTypeValueSetUsageCollectorSeam, "QebEffectTypeValue::setUsageCollector",
                     "tessel_audio");

void QebEffectTypeValue::setUsageCollector(UsageCollector collector)
{
    qebEffectTypeValueSetUsageCollectorSeam.setInstalled(collector != nullptr);
    gUsageCollector = collector;
}

const std::vector<FUID>& QebEffectTypeValue::excludedClasses()
{
    return excluded();
}

void QebEffectTypeValue::installExcludedClasses()
{
    std::vector<FUID>& classes = excluded();
    if (!classes.empty()) return;
    for (const FUID& id : kExcludedIds)
        classes.push_back(id);
}

FComponentDescription* QebEffectTypeValue::findClass(int32 menuNumber)
{
    if (menuNumber <= 1) return nullptr;
    std::vector<FComponentDescription*> classes;
    listClasses(classes);
    for (FComponentDescription* description : classes)
        if (description->peekUniqueNumber() == menuNumber - 1) return description;
    return nullptr;
}

int32 QebEffectTypeValue::menuNumberOf(FComponentDescription& description)
{
    return description.getUniqueNumber() + 1;
}

UCommandMenuItem* QebEffectTypeValue::findLeafItem(const UMenu* menu, int32 index)
{
    return menu ? menu->getLeafItem(index) : nullptr;
}

bool QebEffectTypeValue::getClassID(FUID& classId) const
{
    classId = FUID();
    FComponentDescription* description = findClass(getValue());
    if (!description) return false;
    classId = description->getClassId();
    return true;
}

void QebEffectTypeValue::toString(String& out) const
{
    out.assign("");
    const int32 number = getValue();
    if (number == 0)
    {
        out.assign(noneText(kind));
        return;
    }
    FComponentDescription* description = findClass(number);
    if (!description) return;
    if (contains(text(description->getSubCategories()), u"Missing"))
        out.assign((u"!!! " + std::u16string(description->getName()) + u" !!!").c_str());
    else
        out.assign(description->getName());
}

void QebEffectTypeValue::rebuildMenu()
{
    UMenu* menu = getMenu();
    menu->removeAll();
    if ((flags & kOfferNone) && kind != kSpatial)
    {
        UCommandMenuItem* none = menu->addCommandItem(noneText(kind), 0, nullptr);
        if (none && getValue() == 0) none->setChecked(true);
        menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
    }
    std::vector<FComponentDescription*> classes;
    listClasses(classes);
    for (FComponentDescription* description : classes)
    {
        description->getUniqueNumber();
        addClass(*menu, *description);
    }
    hoistSingleItems(*menu, kind == kInstruments);
    splitLongMenu(*menu);
    menuChanged();
    changed(kChanged);
}

void QebEffectTypeValue::addClass(UMenu& root, FComponentDescription& description)
{
    if (!isCreatable(description)) return;

    const std::u16string category = trimmed(description.getSubCategories());
    if (kind == kInstruments && !containsFolded(category, u"Instrument")) return;
    if (kind == kSpatial && folded(category) != u"spatial") return;
    if (kind == kEffects && !containsFolded(category, u"Fx")) return;

    for (const FUID& id : excluded())
        if (id == description.getClassId()) return;

    const bool missing = contains(category, u"Missing");
    const bool external = contains(category, u"External");
    const std::u16string name(description.getName());
    const std::u16string title = missing ? u"!!! " + name + u" !!!" : name;

    const std::u16string subCategories = text(description.getSubCategories());
    const std::u16string version = text(description.getSdkVersion());
    std::u16string path;
    if (missing)
        path = tr(kMissingText);
    else if (contains(version, u"QEB 3"))
    {
        const size_t bar = subCategories.find(u'|');
        if (bar != std::u16string::npos)
        {
            path = subCategories.substr(bar + 1);
            path = path.substr(0, path.find(u'|'));
            if (path == u"Fx")
                path = kind == kInstruments ? u"" : u"Other";
            else if (path == u"Instrument")
                path.clear();
        }
        else
            path = subCategories == u"Fx" ? u"Other" : u"";
    }
    else
        path = subCategories;
    if (kind == kSpatial) path.clear();

    const char* iconName = nullptr;
    const size_t ppc = version.find(u"(ppc)"), win32 = version.find(u"(win32)");
    const bool bridged =
        (ppc != std::u16string::npos && ppc > 0) || (win32 != std::u16string::npos && win32 > 0);
    if (startsWith(version, u"QEB 3."))
        iconName = external ? "bmPlugTypeExternal" : "bmPlugTypeSDK3Native";
    else if (bridged)
    {
        if (flags & kSkipBridged) return;
        iconName = "bmPlugTypeSDK2Bridge";
    }
    else if (startsWith(version, u"QEB 2."))
        iconName = "bmPlugTypeSDK2Native";
    else if (startsWith(version, u"QEB 1."))
        iconName = "bmPlugTypeSDK1Native";
    else if (external)
    {
        if (flags & kSkipUnmarked) return;
        iconName = "bmPlugTypeExternal";
    }

    UCommandMenuItem* item = insertAlongPath(root, path, title, UBitmap::getBitmap(iconName));
    if (!item) return;
    const int32 number = menuNumberOf(description);
    item->setTag(number);
    char hex[33];
    description.getClassId().toString(hex);
    item->setIdentifier(hex);

    if (missing)
        item->setEnabled(false);
    else if (description.getCardinality() == FComponentDescription::kOneInstance)
    {
        std::vector<String> uses;
        (gUsageCollector ? gUsageCollector : countLiveInstances)(description, uses);
        if (!uses.empty())
        {
            item->setTitle((title + u" (" + tr(kUsedText) + u")").c_str());
            item->setEnabled(false);
        }
    }
    else if (external && description.getCardinality() == 0)
    {
        item->setTitle((title + u" (" + tr(kNoDspText) + u")").c_str());
        item->setEnabled(false);
    }

    if ((flags & kOfferNone) && number == getValue()) item->setChecked(true);
}

// ----- QebEffectTypeProxyValue -----

QebEffectTypeProxyValue::QebEffectTypeProxyValue(QebEffectTypeValue* givenTarget)
    : UIntValue(0, std::numeric_limits<int32>::max()), target(givenTarget)
{
    if (!target) return;
    rebuildMap();
    follow(indexOf(target->getValue()));
    target->addDependent(this);
}

QebEffectTypeProxyValue::QebEffectTypeProxyValue(const QebEffectTypeProxyValue& other)
    : UIntValue(other), largestIndex(other.largestIndex), target(other.target), map(other.map)
{
    if (target) target->addDependent(this);
}

QebEffectTypeProxyValue::~QebEffectTypeProxyValue()
{
    if (target) target->removeDependent(this);
}

void QebEffectTypeProxyValue::rebuildMap()
{
    map.clear();
    largestIndex = -1;
    if (target)
    {
        std::vector<FComponentDescription*> classes;
        QebEffectTypeValue::listClasses(classes);
        if (!classes.empty())
        {
            target->rebuildMenu();
            const UMenu* menu = target->getMenu();
            for (int32 i = 0;; ++i)
            {
                UCommandMenuItem* item = QebEffectTypeValue::findLeafItem(menu, i);
                if (!item) break;
                if (!item->isSeparator() && item->getTag() >= 0) map.push_back(item->getTag());
            }
            largestIndex = static_cast<int32>(map.size()) - 1;
            target->clearMenu();
        }
    }
    setRange(0, largestIndex > 0 ? largestIndex : 0);
}

int32 QebEffectTypeProxyValue::indexOf(int32 menuNumber) const
{
    for (size_t i = 0; i < map.size(); ++i)
        if (map[i] == menuNumber) return static_cast<int32>(i);
    return 0;
}

int32 QebEffectTypeProxyValue::numberOf(int32 index) const
{
    return index >= 1 && index <= largestIndex ? map[static_cast<size_t>(index)] : 0;
}

void QebEffectTypeProxyValue::follow(int32 index)
{
    UIntValue::setValue(index);
}

void QebEffectTypeProxyValue::setValue(int32 index)
{
    if (!target)
    {
        UIntValue::setValue(index);
        return;
    }
    target->setValue(numberOf(index));
    follow(indexOf(target->getValue()));
}

void QebEffectTypeProxyValue::editValue(int32 index)
{
    if (!target) return;
    target->editValue(numberOf(index));
    follow(indexOf(target->getValue()));
}

void QebEffectTypeProxyValue::sendValue()
{
    if (target) target->editValue(numberOf(getValue()));
}

void QebEffectTypeProxyValue::update(CmObject* sender, int32 code)
{
    if (!target || sender != target) return;
    if (code == kDestroyed)
    {
        // A plain integer value from now on.
        target = nullptr;
        setRange(0, std::numeric_limits<int32>::max());
    }
    else if (code == kChanged)
        follow(indexOf(target->getValue()));
    else
        changed(kChanged);
}

void QebEffectTypeProxyValue::toString(String& out) const
{
    out.assign("");
    if (!target) return;
    if (!isEditing())
    {
        target->toString(out);
        return;
    }
    const int32 index = getValue();
    if (index == 0)
    {
        out.assign(noneText(target->getEffectKind()));
        return;
    }
    if (index > largestIndex) return;
    if (FComponentDescription* description = QebEffectTypeValue::findClass(map[static_cast<size_t>(index)]))
        out.assign(description->getName());
}
