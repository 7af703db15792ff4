/*
 * Lets media code register factories, UI handlers and dependants in one shared registry, and
 * carries selected items to a handler. Factories and handlers are counted when added, while
 * dependants are bare pointers that must be removed before they die. A selection counts both
 * halves of each item and gives them up in its destructor.
 */
#include "audio/standins/pmediaregistry.h"

#include "audio/media/pattributes.h"

#include <algorithm>

QUIVRA_DEFINE_IID(WzMedia::IMediumFactory, "3C5E9A1247B84D0F8E2A61B5C7D9E014");
QUIVRA_DEFINE_IID(WzMedia::IMediaUIHandler, "9D1F2B7A64C34E58A0B7C2E1F3A5D826");

namespace WzMedia
{

PMediaSelection::PMediaSelection(const PMediaSelection& other) : CmObject(other)
{
    // Going through addItem gives the copy its own references, which its destructor releases
    // independently of the source.
    for (const Item& item : other.items)
        addItem(item.object, item.attributes);
}

PMediaSelection::~PMediaSelection()
{
    for (Item& item : items)
    {
        if (item.object) item.object->release();
        if (item.attributes) item.attributes->release();
    }
}

void PMediaSelection::addItem(CmObject* object, PAttributes* attributes)
{
    if (object) object->retain();
    if (attributes) attributes->retain();
    items.push_back({object, attributes});
}

CmObject* PMediaSelection::getItemObject(int32 index) const
{
    return index >= 0 && index < countItems() ? items[static_cast<std::size_t>(index)].object : nullptr;
}

PAttributes* PMediaSelection::getItemAttributes(int32 index) const
{
    return index >= 0 && index < countItems() ? items[static_cast<std::size_t>(index)].attributes : nullptr;
}

PMediaRegistry& PMediaRegistry::instance()
{
    // The object is never deleted, so a dependant destroyed during program exit can still remove
    // itself.
    static auto* registry = new PMediaRegistry;
    return *registry;
}

void PMediaRegistry::addMediumFactory(IMediumFactory* factory)
{
    if (!factory) return;
    factory->addRef();
    factories.push_back(factory);
}

void PMediaRegistry::addMediaUIHandler(IMediaUIHandler* handler)
{
    if (!handler) return;
    handler->addRef();
    handlers.push_back(handler);
}

void PMediaRegistry::addMediumDependend(IMediumDependend* dependend)
{
    // A dependant listed twice would hear each change twice.
    if (!dependend || std::find(dependends.begin(), dependends.end(), dependend) != dependends.end()) return;
    dependends.push_back(dependend);
}

void PMediaRegistry::removeMediumDependend(IMediumDependend* dependend)
{
    dependends.erase(std::remove(dependends.begin(), dependends.end(), dependend), dependends.end());
}

void PMediaRegistry::mediumChanged(CmObject* medium)
{
    if (!medium) return;
    // A dependant may remove itself or another while it hears the change.
    const std::vector<IMediumDependend*> told = dependends;
    // The loop walks the copy but checks the live list. If A removes B from A, B, C, then B is
    // skipped and C is still told; one added meanwhile waits for the next change.
    for (IMediumDependend* dependend : told)
        if (std::find(dependends.begin(), dependends.end(), dependend) != dependends.end())
            dependend->mediumChanged(medium);
}

} // namespace WzMedia
