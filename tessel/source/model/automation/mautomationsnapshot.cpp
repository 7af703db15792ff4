/*
 * Keeps named snapshots of automation data and saves them as attributes or as a binary record. New
 * data comes in through addPunchSnapshot, which wraps it in a snapshot, names it from the counter,
 * stamps it and trims the set. Both save forms share one path: writeBinary fills a list through
 * storeAttributes, and readBinary passes the list it read to restoreAttributes. The data list is
 * reference counted, and copies of a snapshot share it.
 */
#include "model/automation/mautomationsnapshot.h"

#include "base/archive/fattributes.h"
#include "base/strings/vstring.h"
#include "base/time/cmdate.h"

CM_IMPLEMENT_CLASS(MAutomationSnapshot, CmObject, 0);
CM_IMPLEMENT_CLASS(MAutomationSnapshotSet, CmObject, 0);

MAutomationSnapshot::MAutomationSnapshot(const MAutomationSnapshot& other)
    : CmObject(other), data(other.data), name(other.name), flags(other.flags), time(other.time)
{
    if (data) data->addRef();
}

MAutomationSnapshot::~MAutomationSnapshot()
{
    if (data) data->releaseRef();
}

void MAutomationSnapshot::setData(FAttributes* list)
{
    // The new list gains its reference before the old one loses it, so setting the list already
    // held cannot free it in between.
    if (list) list->addRef();
    if (data) data->releaseRef();
    data = list;
}

void MAutomationSnapshot::stampNow()
{
    CmDate today;
    today.setToday();
    CmTime clock;
    clock.setNow();
    // A time of day alone stays below kUnsetBelow and hasTime() would take it as not set, so the
    // date is needed too.
    time = CmTime(today, clock.toLocal());
}

bool MAutomationSnapshot::storeAttributes(FAttributes& list)
{
    list.setWideString("name", name.text16());
    if (data) list.setObject("data", data, 2);
    if (flags) list.setInt("flags", flags);
    list.storeObject("time", &time);
    return true;
}

bool MAutomationSnapshot::restoreAttributes(FAttributes& list)
{
    Veltraxon::String text;
    if (list.getString("name", text)) name.assign(text.text16());
    setData(static_cast<FAttributes*>(list.getXmlObject("data", "FAttributes")));
    int32 value = 0;
    if (list.getInt("flags", value)) flags = value;
    list.restoreObject("time", &time);
    return true;
}

MAutomationSnapshotSet::MAutomationSnapshotSet()
{
    shots.ownership = 1;
}

MAutomationSnapshotSet::MAutomationSnapshotSet(const MAutomationSnapshotSet& other)
    : CmObject(other), counter(other.counter)
{
    shots.ownership = 1;
    for (int32 i = 0; i < other.shots.count(); ++i)
        if (CmObject* shot = other.shots.at(i)) shots.add(shot->clone());
}

bool MAutomationSnapshotSet::storeAttributes(FAttributes& list)
{
    for (int32 i = 0; i < shots.count(); ++i)
        list.addListObject("shot", shots.at(i), false);
    list.setInt("counter", static_cast<int64>(counter));
    return true;
}

bool MAutomationSnapshotSet::restoreAttributes(FAttributes& list)
{
    shots.removeAll();
    while (CmObject* shot = list.nextListObject("shot", "MAutomationSnapshot"))
        shots.add(shot);
    int64 value = 0;
    // The fallback counts the snapshots, so they must be read first: three snapshots without a
    // stored counter give 4.
    counter = list.getInt64("counter", value) ? static_cast<int32>(value) : shots.count() + 1;
    return true;
}

bool MAutomationSnapshotSet::writeBinary(FArchive& archive)
{
    FAttributes list;
    storeAttributes(list);
    list.writeBinary(archive);
    return true;
}

bool MAutomationSnapshotSet::readBinary(FArchive& archive)
{
    FAttributes list;
    if (list.readBinary(archive)) restoreAttributes(list);
    return true;
}

void MAutomationSnapshotSet::addPunchSnapshot(FAttributes* data, int32 maximum)
{
    auto* shot = new MAutomationSnapshot;
    shot->setData(data);
    // setData took a reference of its own, so the caller's is given back here.
    if (data) data->releaseRef();
    Veltraxon::String title;
    title.printf(u"Punch %d", counter);
    shot->setName(title.text16());
    ++counter;
    shot->stampNow();
    shots.insertAt(0, shot);
    trim(maximum);
}

void MAutomationSnapshotSet::trim(int32 maximum)
{
    if (maximum <= 0 || maximum >= shots.count()) return;
    // Going from the back, a removal shifts no index still to be visited. With five snapshots, the
    // last one protected, and a maximum of 3, indexes 3 and 2 go. Protected snapshots can keep the
    // count above the maximum.
    for (int32 i = shots.count() - 1; i >= 0 && shots.count() > maximum; --i)
        if (!at(i)->isProtected()) shots.removeAt(i);
}
