/*
 * Copies sixteen random identifier bytes from libuuid into the caller's array.
 */
#include "platform/text/uuid.h"

#include <uuid/uuid.h>

namespace Platform
{

bool generateUuid(unsigned char bytes[16])
{
    uuid_t id;
    uuid_generate_random(id);
    for (int i = 0; i < 16; ++i)
        bytes[i] = id[i];
    return true;
}

} // namespace Platform
