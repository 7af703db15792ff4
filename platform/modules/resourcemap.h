#pragma once
// Resource maps of bundles. A bundle's resources folder
// "<bundle>/Contents/Resources" is opened as a resource map under a reference
// number. Its numbered resources are plain files, one folder per
// four-character type and one file per number:
//
//     <bundle>/Contents/Resources/<TYPE>/<id>.<ext>      e.g. "DATA/128.bin"
//
// The number is the part of the leaf before its first '.' (a bare "<id>" is
// taken too), written in decimal with no leading zeros and an optional '-'.
// When several files carry the same number, the first in byte order of their
// names wins, so a look-up never depends on the order of the folder listing.
//
// A fetched resource is a handle that holds the file's bytes. A map keeps one
// handle per resource and counts its users, so a release by one caller never
// frees bytes another still holds. A locked handle is never freed, not even
// when its map is closed: callers lend its bytes to memory streams that live
// as long as the program.
//
// Named resources are files in a bundle's resources folder, optionally in a
// subfolder. Names come from outside input (skins), so a name or subfolder
// that could leave the resources folder ("..", absolute paths, empty parts)
// finds nothing. Paths are UTF-8.

#include <cstdint>
#include <string>

namespace Platform
{

// Opens the resources folder "<bundlePath>/Contents/Resources" as a resource
// map; a reference number above 0, or 0 when the bundle has no such folder.
int16_t openResourceMap(const std::string& bundlePath);
void closeResourceMap(int16_t reference);

// The bundle folder whose resources an open map shows; false for an unknown
// reference.
bool resourceMapBundle(int16_t reference, std::string& bundlePath);

// A four-character type code, first character in the high byte.
constexpr uint32_t resourceType(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

struct ResourceHandle; // bytes of one resource; owned by the resource maps

// Fetches resource `id` of `type` from the map `reference` only (no other map
// is searched): the handle, with one more user, or null when the map, the
// type folder or the file is missing or the file cannot be read.
ResourceHandle* getResource(int16_t reference, uint32_t type, int32_t id);
// One user fewer; the bytes are freed with the last unless the handle is
// locked. Null is ignored.
void releaseResource(ResourceHandle* handle);
// Keeps the handle and its bytes for the rest of the run.
void lockResource(ResourceHandle* handle);
const uint8_t* resourceData(const ResourceHandle* handle);
int32_t resourceSize(const ResourceHandle* handle);

// The application's main bundle and the reference number of its resource map.
// The application calls setMainBundle once at start-up (tests call it with a
// test bundle): it opens the bundle's resource map and answers its reference
// (0 when the bundle has none). A bundle set before is closed first; an empty
// path clears both.
int16_t setMainBundle(const std::string& bundlePath);
const std::string& mainBundle();
int16_t applicationResourceMap();

// The file of the named resource `name` (a leaf name) in the resources folder
// of the bundle, inside `subfolder` when that is not empty ("a/b" or "a/b/").
// False when the names are unsafe or nothing of that name exists.
bool resourcePath(const std::string& bundlePath, const std::string& name, const std::string& subfolder,
                  std::string& result);

} // namespace Platform
