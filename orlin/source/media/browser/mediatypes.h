#pragma once
// The media browser's names for "MediaType" values. Media kinds that want a
// name of their own register a mapper; the mappers are asked in registration
// order and the first answer wins. The browser's built-in names join them
// with the browser itself.

namespace WzMedia
{

// A media type to its browser name (a text that stays), or null.
using MediaTypeMapper = const char* (*)(const char* mediaType);

// Null is ignored. Registered on the main thread at start-up.
void registerMediaTypeMapper(MediaTypeMapper mapper);
// The browser's name for the media type; null when none knows it.
const char* mapMediaType(const char* mediaType);

} // namespace WzMedia
