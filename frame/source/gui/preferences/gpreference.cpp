#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferenceeditor.h"

#include "base/archive/fattributes.h"
#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "base/containers/cmcontainer.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/preferences/gpreferencevalue.h"
#include "gui/tree/gtree.h"
#include "gui/windows/upopupwindow.h"

#include <atomic>
#include <string>
#include <vector>

CM_IMPLEMENT_CLASS(GPreference, CmObject, 0);
CM_IMPLEMENT_CLASS(GPreferenceManager, CmObject, 0);

namespace
{
std::atomic<GPreferenceManager*> gPreferenceManagerInstance{nullptr};

const UTranslatedString kPrefRootTitle(u"Preferences");
const UTranslatedString kPrefActivated(u"Activated: %s");
const UTranslatedString kPrefDeactivated(u"Deactivated: %s");
const UTranslatedString kPrefChanged(u"Changed: %s");

// Counts the "%s" directives and any other directive of a format; "%%" is
// plain text.
// The translation of a format with "%s" directives.
Veltraxon::String prefFormatMessage(const UTranslatedString& format, const char16* source, const char16* argument)
{
    return GPreferenceManager::formatMessage(format.getText(), source, argument);
}

// The source text a registered (translated) text came from, else the text.
Veltraxon::String prefSourceText(const char16* text)
{
    const char16* source = UTranslator::global()->findSource(text);
    return Veltraxon::String(source ? source : (text ? text : u""));
}

void prefShowMessage(const Veltraxon::String& text)
{
    UPopupWindow::showMessage(text.text16(), GPreferenceManager::kMessageMilliseconds);
}

} // namespace

// ===========================================================================
// GPreference

GPreference::GPreference(const char16* title)
{
    name.assign(title ? title : u"");
}

GPreference::GPreference(const GPreference& other)
    : CmObject(other), name(other.name), sortKey(other.sortKey), defaultsGroup(other.defaultsGroup),
      defaultsKey(other.defaultsKey), inEditor(other.inEditor)
{
}

void GPreference::setName(const char16* text)
{
    name.assign(text ? text : u"");
}

UView* GPreference::createView(const URect& /*frame*/)
{
    return nullptr;
}

void GPreference::setSortKey(const char8* text)
{
    sortKey.assign(text ? text : "");
}

void GPreference::setDefaultsLocation(const char8* group, const char8* key)
{
    defaultsGroup.assign(group ? group : "");
    defaultsKey.assign(key ? key : "");
}

bool GPreference::getDefaultsPath(FString& out) const
{
    if (defaultsKey.isEmpty()) return false;
    out.assign(defaultsGroup);
    out.append(defaultsKey);
    return true;
}

void GPreference::setDefaultsKey(const char8* key)
{
    defaultsGroup.assign("");
    defaultsKey.assign(key ? key : "");
}

// ===========================================================================
// GPreferenceManager

GPreferenceManager::GPreferenceManager()
    : tree(new GTree(kPrefRootTitle.getText(), nullptr, GTree::kTakeData | GTree::kSortEntries))
{
}

GPreferenceManager::GPreferenceManager(const GPreferenceManager& other)
    : CmObject(other), tree(new GTree(kPrefRootTitle.getText(), nullptr, GTree::kTakeData | GTree::kSortEntries)),
      presetsEnabled(other.presetsEnabled), storeMarkedOnly(other.storeMarkedOnly),
      commandsEnabled(other.commandsEnabled)
{
}

GPreferenceManager::~GPreferenceManager()
{
    GPreferenceManager* self = this;
    gPreferenceManagerInstance.compare_exchange_strong(self, nullptr);
    if (tree) tree->releaseRef();
}

GPreferenceManager* GPreferenceManager::instance()
{
    return gPreferenceManagerInstance.load();
}

void GPreferenceManager::setInstance(GPreferenceManager* manager)
{
    gPreferenceManagerInstance.store(manager);
}

Veltraxon::String GPreferenceManager::formatMessage(const char16* translated, const char16* source,
                                                  const char16* argument)
{
    return formatTranslatedMessage(translated, source, {argument});
}

GTreeEntry* GPreferenceManager::getRootEntry() const
{
    return tree ? tree->getRootEntry() : nullptr;
}

const char16* GPreferenceManager::getEntryTitle(const GTreeEntry* entry)
{
    if (!entry) return nullptr;
    if (auto* preference = dynamic_cast<GPreference*>(entry->getDataObject())) return preference->getName().text16();
    return entry->getNameText();
}

GTreeEntry* GPreferenceManager::findEntry(const char16* const* path, bool create)
{
    GTreeEntry* entry = getRootEntry();
    if (!entry || !path) return entry;
    for (; *path; ++path)
    {
        GTreeEntry* found = nullptr;
        for (GTreeEntry* sub = entry->firstSubEntry(); sub && !found; sub = sub->nextSibling())
        {
            const char16* title = getEntryTitle(sub);
            if (title && Veltraxon::String(title) == *path) found = sub;
        }
        if (!found && create) found = tree->addEntry(entry, *path, -1);
        if (!found) return nullptr;
        entry = found;
    }
    return entry;
}

GPreference* GPreferenceManager::findPreference(const char16* const* path)
{
    GTreeEntry* entry = findEntry(path, false);
    return entry ? dynamic_cast<GPreference*>(entry->getDataObject()) : nullptr;
}

bool GPreferenceManager::collectPreferences(const char16* const* path, CmContainer& container)
{
    if (GTreeEntry* entry = findEntry(path, false))
        for (GTreeEntry* sub = entry->firstSubEntry(); sub; sub = sub->nextSibling())
            if (sub->getDataObject()) container.add(sub->getDataObject());
    return !container.isEmpty();
}

bool GPreferenceManager::addPreference(GPreference* preference, const char16* const* path, const char8* sortKey)
{
    if (!preference) return false;
    GTreeEntry* folder = findEntry(path, true);
    if (!folder)
    {
        preference->releaseRef();
        return false;
    }
    if (commandsEnabled) addCommandFor(preference, folder);
    // The entry owns the preference from here on. A section's entry is no
    // folder before it is sorted in, so that it sorts as what it is.
    auto* entry = new GTreeEntry(tree, preference->getName().text16(), folder, preference);
    entry->setId(tree->takeNextId());
    if (preference->isSection()) entry->setFlags(GTreeEntry::kFolder, false);
    if (sortKey) preference->setSortKey(sortKey);
    if (!tree->insertEntry(folder, entry, -1))
    {
        entry->releaseRef(); // and with it the preference
        return false;
    }
    return true;
}

void GPreferenceManager::addCommandFor(GPreference* preference, GTreeEntry* folder)
{
    auto* value = dynamic_cast<GPreferenceValue*>(preference);
    if (!value) return;
    if (value->getKind() != GPreferenceValue::kOnOff && value->getKind() != GPreferenceValue::kChoice) return;
    const char16* folderName = getEntryTitle(folder);
    Veltraxon::String command = prefSourceText(folderName);
    command.append(u" - ");
    command.append(prefSourceText(value->getName().text16()));
    Veltraxon::String title(folderName ? folderName : u"");
    title.append(u" - ");
    title.append(value->getName());
    const char8* commandName = command.text8();
    value->setCommandName(commandName);
    GCommandManager& commands = GCommandManager::instance();
    if (!commands.findCommand(kCategory, commandName)) commands.addCommand(kCategory, commandName, title.text16());
}

bool GPreferenceManager::notify(FMessage& message)
{
    const bool asking = message.isMessage("CanInterpret");
    if (!asking && !message.isMessage("Interpret")) return CmObject::notify(message);
    auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
    if (!action || !(action->getCategory() == kCategory)) return false;
    if (asking) return GCommandManager::answer(message, 1);
    return GCommandManager::answer(message, interpret(message) ? 1 : 0);
}

bool GPreferenceManager::interpret(FMessage& message)
{
    auto* action = static_cast<GAction*>(message.getObject("Action"));
    Veltraxon::String title(action->getTitle());
    if (title.isEmpty()) title.assign(action->getName());
    GTreeIterator walk(tree, GTreeIterator::kChildren | GTreeIterator::kDeep | GTreeIterator::kObjectsOnly);
    while (GTreeEntry* entry = walk.next())
    {
        auto* value = dynamic_cast<GPreferenceValue*>(entry->getDataObject());
        if (!value || value->getCommandName().isEmpty() ||
            !(value->getCommandName() == action->getName().text8()))
            continue;
        const int32 now = value->step();
        if (now < 0) return false;
        if (value->getKind() == GPreferenceValue::kOnOff)
            prefShowMessage(now != 0 ? prefFormatMessage(kPrefActivated, u"Activated: %s", title.text16())
                                     : prefFormatMessage(kPrefDeactivated, u"Deactivated: %s", title.text16()));
        else
        {
            Veltraxon::String text(title);
            Veltraxon::String shown;
            if (value->getValue()) value->getValue()->toString(shown);
            text.append(u": ");
            text.append(shown);
            prefShowMessage(text);
        }
        return true;
    }
    prefShowMessage(prefFormatMessage(kPrefChanged, u"Changed: %s", title.text16()));
    return false;
}

bool GPreferenceManager::storeAttributes(FAttributes& attributes)
{
    FString key;
    if (!storeMarkedOnly)
    {
        GTreeIterator walk(tree, GTreeIterator::kChildren | GTreeIterator::kDeep | GTreeIterator::kObjectsOnly);
        while (GTreeEntry* entry = walk.next())
            if (auto* preference = dynamic_cast<GPreference*>(entry->getDataObject()))
                if (preference->getDefaultsPath(key)) attributes.storeObject(key.text8(), preference);
        return true;
    }
    GTreeIterator walk(tree, GTreeIterator::kChildren | GTreeIterator::kDeep);
    while (GTreeEntry* entry = walk.next())
    {
        if (!entry->hasFlags(GTreeEntry::kFolder | kMarked)) continue;
        if (auto* preference = dynamic_cast<GPreference*>(entry->getDataObject()))
        {
            if (preference->getDefaultsPath(key)) attributes.storeObject(key.text8(), preference);
            continue;
        }
        for (GTreeEntry* sub = entry->firstSubEntry(); sub; sub = sub->nextSibling())
            if (auto* preference = dynamic_cast<GPreference*>(sub->getDataObject()))
                if (preference->getDefaultsPath(key)) attributes.storeObject(key.text8(), preference);
    }
    return true;
}

bool GPreferenceManager::restoreAttributes(FAttributes& attributes)
{
    FString key;
    GTreeIterator walk(tree, GTreeIterator::kChildren | GTreeIterator::kDeep | GTreeIterator::kObjectsOnly);
    while (GTreeEntry* entry = walk.next())
        if (auto* preference = dynamic_cast<GPreference*>(entry->getDataObject()))
            if (preference->getDefaultsPath(key) && attributes.getSubAttributes(key.text8()))
            {
                attributes.restoreObject(key.text8(), preference);
                preference->setInEditor(true);
            }
    return true;
}

void GPreferenceManager::saveAll()
{
    GTreeIterator walk(tree, GTreeIterator::kChildren | GTreeIterator::kDeep | GTreeIterator::kObjectsOnly);
    while (GTreeEntry* entry = walk.next())
        if (auto* preference = dynamic_cast<GPreference*>(entry->getDataObject())) preference->save();
}

void GPreferenceManager::loadAll()
{
    GTreeIterator walk(tree, GTreeIterator::kChildren | GTreeIterator::kDeep | GTreeIterator::kObjectsOnly);
    while (GTreeEntry* entry = walk.next())
        if (auto* preference = dynamic_cast<GPreference*>(entry->getDataObject())) preference->load();
}

void GPreferenceManager::loadAllHook()
{
    if (GPreferenceManager* manager = instance()) manager->loadAll();
}

void GPreferenceManager::saveAllHook()
{
    if (GPreferenceManager* manager = instance()) manager->saveAll();
}

int32 GPreferenceManager::findFocusIndex(const char16* focusName) const
{
    if (!focusName || !*focusName) return -1;
    GTreeEntry* root = getRootEntry();
    int32 index = 0;
    GTreeIterator walk(tree, GTreeIterator::kChildren | GTreeIterator::kDeep);
    while (GTreeEntry* entry = walk.next())
    {
        if (entry == root || !(entry->hasSubEntries() || entry->hasFlags(GTreeEntry::kFolder))) continue;
        // The titles from the root down, joined by "-"; the root's is dropped.
        std::vector<const GTreeEntry*> chain;
        for (const GTreeEntry* step = entry; step && step != root; step = step->getParentEntry())
            chain.push_back(step);
        Veltraxon::String path;
        for (auto step = chain.rbegin(); step != chain.rend(); ++step)
        {
            if (step != chain.rbegin()) path.append(u"-");
            const char16* title = getEntryTitle(*step);
            path.append(title ? title : u"");
        }
        if (path == focusName) return index;
        ++index;
    }
    return -1;
}

void GPreferenceManager::openEditor(const char16* focusName)
{
    GPreferenceEditor::run(this, findFocusIndex(focusName));
}

namespace
{
void installPreferenceHooks()
{
    FDefaultPool::addAutoLoader(&GPreferenceManager::loadAllHook);
    FDefaultPool::addAutoSaver(&GPreferenceManager::saveAllHook);
}

FPreInitializer gPreferenceHooksRecord(&installPreferenceHooks, "GPreferenceManager", 0);
} // namespace
