/*
 * Builds one list out of two XML documents and remembers which entry came from which. load() reads
 * the factory document first and the user's second; both arrive in restoreAttributes, where
 * loadingUser becomes the flags of the entry. save() goes back through storeAttributes, which
 * passes over entries without the user flag. The menu functions use an entry's position as its
 * tag, so a tag holds good only while the list is unchanged.
 */
#include "gui/presets/gfavoritespool.h"

#include "base/archive/fattributes.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "gui/menus/umenu.h"
#include "gui/values/umenuvalue.h"
#include "storage/xml/fxmlarchive.h"

CM_IMPLEMENT_CLASS(GFavoritesPool, GUrlCollection, 1);

namespace
{

// Looked up at each use, so that a text follows the translations loaded (a
// static translated string keeps its first answer for the run).
struct LiveText
{
    const char16* key;
    const char16* getText() const { return UTranslator::global()->translate(key); }
};

constexpr const char8* kEntriesKey = "Entries";
const LiveText strFavorites{u"Favorites"};

GFavoritesPool* gPool = nullptr;

FTerminator poolShutdown([]() { GFavoritesPool::shutDown(); }, "GFavoritesPool");

} // namespace

GFavoritesPool::GFavoritesPool() : GUrlCollection(1) {}

GFavoritesPool::GFavoritesPool(const GFavoritesPool& other) : GUrlCollection(other) {}

GFavoritesPool::~GFavoritesPool() = default;

GFavoritesPool* GFavoritesPool::instance()
{
    if (!gPool)
    {
        // The pointer is set before load() runs, so a call to instance() made during loading gets
        // this pool instead of starting a second one.
        gPool = new GFavoritesPool;
        gPool->load();
    }
    return gPool;
}

void GFavoritesPool::shutDown()
{
    if (gPool) gPool->releaseRef();
    gPool = nullptr;
}

void GFavoritesPool::load()
{
    removeAll();
    if (FNFileSystem* files = FNFileSystem::instance())
    {
        auto* path = new FNPath(kFactoryFileName, FNPath::kAppContentsFolder, FPath::kFile, nullptr, false);
        int error = 0;
        if (FStream* stream = files->openFile(path, FFileSystem::kReadMode, &error))
        {
            loadFromStream(stream, kRootElement);
            files->closeFile(stream);
        }
        path->releaseRef();
    }
    // Only the user's own folder: the settings reader's fallback to the
    // application folder would make factory entries the user's.
    if (FXmlArchive::settingsFileExists(kUserFileName))
    {
        // restoreAttributes stamps this value on the entries as their flags, and 1 is
        // GUrlEntry::kUserEntry. It goes back to 0 so that a later load() reads the factory file
        // unflagged.
        loadingUser = 1;
        FXmlArchive::loadFile(kUserFileName, kRootElement, this);
        loadingUser = 0;
    }
}

bool GFavoritesPool::save()
{
    bool anyUser = false;
    for (GUrlEntry* entry : entries)
        anyUser = anyUser || entry->isUserEntry();
    if (!anyUser) return true;
    return FXmlArchive::writeObject(kUserFileName, kRootElement, this, false);
}

bool GFavoritesPool::storeAttributes(FAttributes& attributes)
{
    for (GUrlEntry* entry : entries)
    {
        if (!entry->isUserEntry()) continue;
        // The list takes over a reference when it accepts the entry, so the pool keeps its own by
        // retaining first; a refusal gives the extra one back.
        entry->retain();
        if (!attributes.addListObject(kEntriesKey, entry, true)) entry->releaseRef();
    }
    return true;
}

bool GFavoritesPool::restoreAttributes(FAttributes& attributes)
{
    const int32 total = attributes.getListCount(kEntriesKey);
    attributes.rewindList(kEntriesKey);
    for (int32 i = 0; i < total; ++i)
        if (CmObject* object = attributes.nextListObject(kEntriesKey, "GUrlEntry"))
        {
            auto* entry = static_cast<GUrlEntry*>(object);
            entry->setFlags(loadingUser);
            // Appended without merge(), so a user's entry stands beside a factory entry of the
            // same name, whatever their languages.
            append(entry);
        }
    return true;
}

void GFavoritesPool::fillMenu(UMenu& menu) const
{
    menu.removeAll();
    for (int32 i = 0; i < count(); ++i)
    {
        GUrlEntry* entry = at(i);
        menu.insertCommandItem(-1, entry->getTitle().text16(), i, nullptr, entry->getIcon());
    }
}

UMenuValue* GFavoritesPool::createMenuValue() const
{
    auto* menu = new UMenu(strFavorites.getText());
    fillMenu(*menu);
    return new UMenuValue(menu);
}
