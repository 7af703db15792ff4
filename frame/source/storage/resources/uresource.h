#pragma once
// UResource names one resource of the application or of a loaded bundle and
// turns it into a stream or a size. A resource is found one of two ways:
//
// - numbered: by kind and number in one resource map (the application's, or
//   that of a bundle a module opened), the map's file for that type and number;
// - named: by a relative name ("leaf" or "folder/leaf") as a file in the
//   resources folder of a bundle.
//
// `source` picks where to look. For a numbered resource it is the reference
// number of the map, 0 for the application's. For a named resource it is the
// reference number of the resource map of the bundle to search (a 32-bit value
// cannot hold a bundle object), 0 for the main bundle.
//
// Named resources may come from outside input (skins name them), so a name
// that could leave the resources folder (an absolute name, "..", "." or empty
// parts) is refused: such a resource is never found.
//
// A numbered resource read as a stream stays loaded for the rest of the run:
// the memory stream borrows its bytes.

#include "base/object/ftypes.h"

namespace Platform
{
struct ResourceHandle;
}
class FNPath;
class FStream;

class UResource
{
public:
    // Kinds and their four-character types for numbered resources; other
    // kinds have no type and find nothing.
    enum Kind : uint16
    {
        kPicture = 0, // 'PICT'
        kCursor = 1,  // 'CURS'
        kData = 2,    // 'DATA'
        kText = 3,    // 'TEXT'
    };

    // A numbered resource.
    UResource(uint16 kind, int32 id, uint32 source);
    // A named resource; the text stays the caller's and must outlive this.
    UResource(uint16 kind, const char* name, uint32 source);
    virtual ~UResource() = default;

    // The loaded resource of a numbered resource, or null; give it back with
    // releaseHandle.
    Platform::ResourceHandle* getHandle();
    void releaseHandle(Platform::ResourceHandle* handle);
    // The file of a named resource, a new path with one reference; null when
    // it is numbered or cannot be found.
    FNPath* locate();
    // The resource's bytes for reading, a new stream with one reference; null
    // when not found or empty.
    FStream* openStream();
    // The size in bytes, 0 when not found. Remembered once known.
    int32 getSize();

    uint16 getKind() const { return kind; }
    int32 getId() const { return id; }
    const char* getName() const { return name; }
    uint32 getSource() const { return source; }

protected:
    uint16 kind;
    int32 id;
    const char* name;
    uint32 source;
    int32 size = 0;
};
