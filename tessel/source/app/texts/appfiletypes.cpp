/*
 * Keeps each file type in a function-local static, which C++ constructs once, on the first call,
 * so that every later call returns a reference to the same object.
 */
#include "app/texts/appfiletypes.h"

#include "base/files/ffiletype.h"

const FFileType& AppFileTypes::getProjectFileType()
{
    static const FFileType type(u"Veltraxon Project Pack", u"QVPR", u"veltraxon-project",
                                u"veltraxon-project", u"audio/x-vnd.Veltraxon-Project");
    return type;
}

const FFileType& AppFileTypes::getPackedProjectFileType()
{
    static const FFileType type(u"Veltraxon Project Pack", u"QNPR", u"veltraxon-project-pack",
                                u"veltraxon-project-pack", u"audio/x-vnd.Veltraxon-Packed-Project");
    return type;
}

const FFileType& AppFileTypes::getSprFileType()
{
    // Null stands in the first two places, and the last argument of the other types is left out.
    static const FFileType type(nullptr, nullptr, u"spr", u"spr");
    return type;
}

const FFileType& AppFileTypes::getCacheFileType()
{
    static const FFileType type(u"Cache File", u"KCSH", u"csh", u"csh",
                                u"application/x-vnd.Veltraxon-Brixol-Cachefile");
    return type;
}
