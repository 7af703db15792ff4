#include "media/browser/mediatypes.h"

#include <vector>

namespace
{

std::vector<WzMedia::MediaTypeMapper>& mediaTypeMappers()
{
    static std::vector<WzMedia::MediaTypeMapper> mappers;
    return mappers;
}

} // namespace

namespace WzMedia
{

void registerMediaTypeMapper(MediaTypeMapper mapper)
{
    if (mapper) mediaTypeMappers().push_back(mapper);
}

const char* mapMediaType(const char* mediaType)
{
    if (!mediaType) return nullptr;
    for (MediaTypeMapper mapper : mediaTypeMappers())
        if (const char* name = mapper(mediaType)) return name;
    return nullptr;
}

} // namespace WzMedia
