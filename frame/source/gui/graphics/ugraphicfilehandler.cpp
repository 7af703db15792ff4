/*
 * Maps file types to graphic handlers through one registry searched in registration order.
 * Registering runs the same search as lookup, so a type that an earlier entry already matches is
 * never added. Listing hands out pointers to the registry's own type copies, leaving out those
 * that match the catch-all.
 */
#include "gui/graphics/ugraphicfilehandler.h"

#include "base/files/ffiletype.h"
#include "gui/graphics/ubitmapfilehandler.h"

#include <deque>

namespace
{

class HandlerRegistry
{
public:
    HandlerRegistry() = default;
    // Not copyable: a second registry holding the same handler pointers would release each handler
    // twice.
    HandlerRegistry(const HandlerRegistry&) = delete;
    HandlerRegistry& operator=(const HandlerRegistry&) = delete;
    ~HandlerRegistry()
    {
        for (Entry& entry : entries)
            entry.handler->release();
    }

    struct Entry
    {
        FFileType type;
        UGraphicFileHandler* handler;
    };

    UGraphicFileHandler* find(const FFileType& type) const
    {
        for (const Entry& entry : entries)
            if (entry.type.matches(type)) return entry.handler;
        return nullptr;
    }

    void add(const FFileType& type, UGraphicFileHandler* handler) { entries.push_back({type, handler}); }

    // A deque: registering more never moves the types already listed.
    const std::deque<Entry>& all() const { return entries; }

private:
    std::deque<Entry> entries;
};

// Made on first use so that handlers may register from any static initialiser.
HandlerRegistry& registry()
{
    static HandlerRegistry instance;
    return instance;
}

} // namespace

bool UGraphicFileHandler::registerHandler(const FFileType& type, UGraphicFileHandler* handler)
{
    if (!handler) return false;
    if (registry().find(type))
    {
        // The caller gave its reference away with the call, so a refusal must drop it here; after
        // false the handler may be gone.
        handler->release();
        return false;
    }
    registry().add(type, handler);
    return true;
}

UGraphicFileHandler* UGraphicFileHandler::findHandler(const FFileType& type)
{
    return registry().find(type);
}

const FFileType& UGraphicFileHandler::getDefaultFileType()
{
    static const FFileType type(u"Meta Bitmap Importer", u"****", u"*", u"*", u"image/***");
    return type;
}

void UGraphicFileHandler::collectFileTypes(std::vector<const FFileType*>& list, bool writableOnly)
{
    UBitmapFileHandler::registerBitmapHandler();
    const FFileType& catchAll = getDefaultFileType();
    for (const auto& entry : registry().all())
    {
        if (entry.type.matches(catchAll)) continue;
        if (writableOnly && !entry.handler->canSave()) continue;
        // Points into the deque element itself, which stays put when later registrations append.
        list.push_back(&entry.type);
    }
}
