/*
 * Keeps a window factory's two names and answers the second as its ID, null while empty.
 */
#include "media/browser/mediabrowserfactory.h"

namespace WzMedia
{

MediaBrowserFactory::MediaBrowserFactory(const FString& name, const FString& identifier)
    : name(name), identifier(identifier)
{
}

const char8* MediaBrowserFactory::getID()
{
    return identifier.isEmpty() ? nullptr : identifier.text8();
}

} // namespace WzMedia
