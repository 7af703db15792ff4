#include "base/guistubs/uview.h"

#include <map>
#include <memory>

UCursor* UCursor::getCursor(int32 id)
{
    static std::map<int32, std::unique_ptr<UCursor>> cursors;
    std::unique_ptr<UCursor>& cursor = cursors[id];
    if (!cursor) cursor.reset(new UCursor(id));
    return cursor.get();
}
