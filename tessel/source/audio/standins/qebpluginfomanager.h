#pragma once
// The live-instance counters of the list of installed plug-ins, until the
// plug-in list and its scanner take the class over: per plug-in class a use
// count and a usage serial that rises with every use. A class whose count
// falls to 0 loses its record, so its serial starts again.

#include "base/object/fuid.h"

#include <vector>

class QebPlugInfoManager
{
public:
    static QebPlugInfoManager& instance();

    // 0 when the class has no record.
    int32 usageSerial(const Veltraxon::FUID& classId) const;
    int32 useCount(const Veltraxon::FUID& classId) const;
    // Count and serial both rise by one.
    void addUse(const Veltraxon::FUID& classId);
    void removeUse(const Veltraxon::FUID& classId);

private:
    struct Usage
    {
        Veltraxon::FUID classId;
        int32 count = 0;
        int32 serial = 0;
    };
    Usage* find(const Veltraxon::FUID& classId);
    const Usage* find(const Veltraxon::FUID& classId) const;

    std::vector<Usage> usages;
};
