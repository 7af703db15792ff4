// Project packs: a whole project folder stored in one packed project file,
// and unpacked from one into a project location.

#include "app/ptesselapplication.h"

#include "base/files/fnpath.h"

bool PTesselApplication::packProject(const FNPath&)
{
    // Pack contract: not yet packing; answers that nothing was packed.
    return false;
}

bool PTesselApplication::unpackProject(const FNPath*)
{
    // Pack contract: not yet unpacking; answers that nothing was unpacked.
    return false;
}
