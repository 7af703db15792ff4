/*
 * Keeps two lists for the plug-in classes, the stored records and the counters of live instances,
 * and answers the list views from them. Records are found by class identifier, and both
 * replaceInfo and removeInfo write the whole list to disk at once. The view methods go through
 * getInfo, which hides records still marked as scanning and hands out a reference that each of
 * them releases. Counters live in memory only and come and go with the uses of a class.
 */
#include "audio/plugins/scanner/qebpluginfomanager.h"

#include "audio/channels/aslot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/plugins/host/qebaudiocomponent.h"
#include "audio/plugins/host/qebpluginlocations.h"
#include "audio/plugins/scanner/qeb3scanner.h"
#include "audio/plugins/scanner/qebpathcontroller.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/files/fnfilesystem.h"
#include "base/streams/fstream.h"
#include "base/strings/fstring.h"
#include "base/strings/vstring.h"
#include "base/values/uvalue.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "storage/xml/fxmlarchive.h"

using Veltraxon::FUID;
using Veltraxon::String;

namespace
{

QebPlugInfoManager* theManager = nullptr;

// Appends to the text, so ioText can join two names in one string.
void arrangementName(uint64 mask, String& text)
{
    ASpeakerArrangement arrangement;
    qebArrangementFromMask(mask, arrangement);
    const char16* name = arrangement.getSpeakerCount() > 0 ? arrangement.getName() : u"-";
    text.append(name ? name : u"");
}

int32 ordered(int32 result, bool descending)
{
    // Callers pass only -1, 0 or 1, so the negation cannot overflow.
    return descending ? -result : result;
}

} // namespace

QebPlugInfoManager& QebPlugInfoManager::instance()
{
    if (!theManager) theManager = new QebPlugInfoManager;
    return *theManager;
}

void QebPlugInfoManager::shutDown()
{
    if (!theManager) return;
    QebPlugInfoManager* manager = theManager;
    // Cleared before the manager is saved and released, so that instance() can no longer hand out
    // the one that is ending.
    theManager = nullptr;
    manager->save();
    manager->release();
}

void QebPlugInfoManager::update(CmObject* sender, int32 code)
{
    auto* value = sender && sender->isA("UValue") ? static_cast<UValue*>(sender) : nullptr;
    if (!value || value->getTag() != kPathsCommandTag) return CmObject::update(sender, code);
    if (value->getValue() == 0) return;
    if (Veltraxon::IQeb2PlugManager* legacy = QebPathController::findManager())
    {
        QebPathController::openWindow(legacy);
        // findManager handed out a reference. The controller in the window has taken its own by
        // now, so this one can go back even while the window stays open.
        FComponentRegistry::instance()->releaseInstance(legacy);
    }
}

QebPlugInfoManager::QebPlugInfoManager()
{
    // With ownership 1 an array takes over the reference it is given; this must be set before
    // reload adds the first records.
    infos.ownership = 1;
    counters.ownership = 1;
    reload();
}

QebPlugInfoManager::~QebPlugInfoManager() = default;

void QebPlugInfoManager::reload()
{
    // Emptied before the file is opened: without a file the manager starts with no records.
    infos.removeAll();
    FStream* stream = FXmlArchive::openSettingsFile(kFileName);
    if (!stream) return;
    readList(stream, infos);
    if (FNFileSystem* files = FNFileSystem::instance())
        files->closeFile(stream);
    else
        stream->release();
}

bool QebPlugInfoManager::readList(FStream* stream, CmArray& list)
{
    CmArray read;
    const bool readable = stream && FXmlArchive::readObject(stream, kRootName, &read);
    // The file is outside input: only records of our class with an identifier
    // count, and a later record of a class replaces an earlier one.
    for (int32 slot = 0; readable && slot < read.count(); ++slot)
    {
        CmObject* element = read.at(slot);
        if (!element || !element->isA("QebPlugInfo")) continue;
        auto* record = static_cast<QebPlugInfo*>(element);
        if (!record->classId.isValid()) continue;
        // Keeps one record per class, also against records the list held before the call. A file
        // with A, B and a second A ends as B, then the second A.
        for (int32 i = 0; i < list.count(); ++i)
            if (static_cast<QebPlugInfo*>(list.at(i))->classId == record->classId)
            {
                list.removeAt(i);
                break;
            }
        // `read` lets go of its elements below, so the list needs a reference of its own for each
        // record it keeps.
        record->retain();
        list.add(record);
    }
    read.removeAll();
    return readable;
}

bool QebPlugInfoManager::save()
{
    return FXmlArchive::writeObject(kFileName, kRootName, &infos, false);
}

// ----- Records -----

QebPlugInfo* QebPlugInfoManager::findInfo(const FUID& classId) const
{
    for (int32 i = 0; i < infos.count(); ++i)
    {
        auto* record = static_cast<QebPlugInfo*>(infos.at(i));
        if (record && record->classId == classId) return record;
    }
    return nullptr;
}

bool QebPlugInfoManager::replaceInfo(QebPlugInfo* record)
{
    if (!record) return false;
    if (QebPlugInfo* old = findInfo(record->classId))
        if (old != record) infos.remove(old);
    if (!infos.containsIdentical(record)) infos.add(record);
    return save();
}

bool QebPlugInfoManager::removeInfo(const FUID& classId)
{
    QebPlugInfo* old = findInfo(classId);
    // False stands for a class without a record as well as for a failed write.
    if (!old) return false;
    infos.remove(old);
    return save();
}

QebPlugInfo* QebPlugInfoManager::getInfo(FComponentDescription* description) const
{
    if (!description) return nullptr;
    QebPlugInfo* record = findInfo(description->getClassId());
    // Unlike findInfo, which returns marked records too and adds no reference, this answers null
    // for them, so views treat such a class as having no record.
    if (!record || record->scanning) return nullptr;
    record->retain();
    return record;
}

bool QebPlugInfoManager::isFailed(const FUID& classId) const
{
    const QebPlugInfo* record = findInfo(classId);
    // The mark alone decides, so the answer is also true while a scan of the class is still
    // running.
    return record && record->scanning;
}

bool QebPlugInfoManager::ioText(const QebPlugInfo* record, String& text)
{
    if (!record) return false;
    text = String(u"");
    text.toWideString();
    if (record->isInstrument())
    {
        // An instrument's inputs are left out: 16 output buses give "Multi (16)", a single one
        // gives just the name of its arrangement. Other plug-ins show both sides, "- / -" when
        // neither has speakers.
        if (record->outputBuses > 1)
            text.printf(u"Multi (%d)", record->outputBuses);
        else
            arrangementName(record->outputArrangement, text);
        return true;
    }
    arrangementName(record->inputArrangement, text);
    text.append(u" / ");
    arrangementName(record->outputArrangement, text);
    return true;
}

bool QebPlugInfoManager::isPathsControlEnabled() const
{
    Veltraxon::FUnknown* scanner = QebPluginLocations::getScannerComponent();
    if (!scanner) return false;
    // The component was fetched only to see whether it exists, so its reference goes back at once.
    FComponentRegistry::instance()->releaseInstance(scanner);
    return true;
}

// ----- IPlugInfoInformer -----

int32 QebPlugInfoManager::instanceCount(FComponentDescription* description)
{
    const ComponentInstanceCounter* counter = description ? findCounter(description->getClassId()) : nullptr;
    return counter ? counter->live : 0;
}

void QebPlugInfoManager::collectUsage(FComponentDescription* description, CmContainer& texts)
{
    // Only classes with "Instrument" among their subcategories can sit in the rack; a match at
    // position 0 counts, hence the test for a negative result.
    if (!description || description->getSubCategories().findNext(0, String("Instrument")) < 0) return;
    if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance())
        if (ASlotFolder* rack = mixer->getInstrumentRack())
            collectRackUsage(*rack, description->getClassId(), texts);
}

void QebPlugInfoManager::collectRackUsage(const ASlotFolder& rack, const FUID& classId, CmContainer& texts)
{
    for (int32 index = 0; index < rack.countSlots(); ++index)
    {
        ASlot* slot = rack.slotAt(index);
        QebCtrlEffect* device =
            slot && slot->isA("APluginSlot") ? static_cast<APluginSlot*>(slot)->getPluginDevice() : nullptr;
        FUID held;
        // Skips empty slots, slots of another kind and devices that cannot name their class.
        if (!device || !device->getClassId(held) || held != classId) continue;
        String text;
        // The number is the position in the rack, with skipped slots counted: a match at index 2
        // is "Synth Slot 3" even when the first two are empty.
        text.printf(u"Synth Slot %d", index + 1);
        auto* entry = new CmString(text);
        texts.add(entry);
        // With ownership 2 the list has added its own reference, so the one from `new` is released
        // here; otherwise the list keeps that one.
        if (texts.ownership == 2) entry->release();
    }
}

void QebPlugInfoManager::rescan()
{
    Qeb3Scanner::scanPlugInFolders();
}

bool QebPlugInfoManager::getColumnText(String& text, FComponentDescription* description, int32 column)
{
    QebPlugInfo* record = getInfo(description);
    // The text stays as it was when there is no record, and also for a column other than 0 and 1.
    if (!record) return false;
    bool answered = true;
    if (column == 0)
    {
        text = String(u"");
        text.toWideString();
        if (record->latency != 0)
            text.printf(u"%d", record->latency);
        else
            text.append(u"-");
    }
    else if (column == 1)
        ioText(record, text);
    else
        answered = false;
    record->release();
    return answered;
}

int32 QebPlugInfoManager::writeInfoAttributes(String& text, FComponentDescription* description)
{
    QebPlugInfo* record = getInfo(description);
    if (!record) return 1;
    text.toWideString();
    // A latency of 0 writes no attribute, while IO is always written. A latency of 64 and no
    // speakers on either side append latency="64" and IO="- / -".
    if (record->latency != 0)
    {
        String latency;
        latency.printf(u" latency=\"%d\"\r", record->latency);
        text.append(latency);
    }
    String io;
    ioText(record, io);
    text.append(u" IO=\"");
    text.append(io);
    text.append(u"\"\r");
    record->release();
    return 1;
}

int32 QebPlugInfoManager::compareInfos(FComponentDescription* a, FComponentDescription* b, int32 column,
                                       bool descending)
{
    // Answered before any record is fetched, so there is nothing to release, and the direction has
    // no effect.
    if (column != 0 && column != 1) return 1;
    QebPlugInfo* first = getInfo(a);
    QebPlugInfo* second = getInfo(b);
    int32 result = 0;
    if (!first || !second)
        result = (first ? 1 : 0) - (second ? 1 : 0);
    else if (column == 0)
        result = first->latency < second->latency ? -1 : first->latency > second->latency ? 1 : 0;
    else
    {
        String one, two;
        ioText(first, one);
        ioText(second, two);
        const int32 difference = one.compareAt(0, two, -1, true);
        // Reduced to the sign, which is what ordered() expects.
        result = difference < 0 ? -1 : difference > 0 ? 1 : 0;
    }
    if (first) first->release();
    if (second) second->release();
    return ordered(result, descending);
}

// ----- Instance counters -----

ComponentInstanceCounter* QebPlugInfoManager::findCounter(const FUID& classId) const
{
    for (int32 i = 0; i < counters.count(); ++i)
    {
        auto* counter = static_cast<ComponentInstanceCounter*>(counters.at(i));
        if (counter && counter->classId == classId) return counter;
    }
    return nullptr;
}

int32 QebPlugInfoManager::countInstance(FComponentDescription* description, const FUID& classId)
{
    if (ComponentInstanceCounter* counter = findCounter(classId))
    {
        ++counter->live;
        ++counter->created;
        return counter->live;
    }
    // The new counter already stands at 1 live and 1 created, so it is not raised again. After
    // three calls and one release it holds 2 live and 3 created; the next call makes that 3 and 4.
    counters.add(new ComponentInstanceCounter(description, classId));
    return 1;
}

int32 QebPlugInfoManager::releaseInstance(const FUID& classId)
{
    ComponentInstanceCounter* counter = findCounter(classId);
    // A release without a counter changes nothing and answers 0.
    if (!counter) return 0;
    // Copied out first, because the counter may be gone once it is removed. Removing it also
    // discards the created count, so the next instance of the class is number 1 again.
    const int32 live = --counter->live;
    if (live <= 0) counters.remove(counter);
    return live > 0 ? live : 0;
}

int32 QebPlugInfoManager::countInstance(FComponentDescription* description)
{
    return description ? countInstance(description, description->getClassId()) : 0;
}

int32 QebPlugInfoManager::instanceTotal(FComponentDescription* description) const
{
    return description ? usageSerial(description->getClassId()) : 0;
}

int32 QebPlugInfoManager::releaseInstance(FComponentDescription* description)
{
    return description ? releaseInstance(description->getClassId()) : 0;
}

void QebPlugInfoManager::addUse(const FUID& classId)
{
    // The description is only stored in a new counter; the count goes by the identifier, so a use
    // counts even if the registry finds no description.
    countInstance(FComponentRegistry::instance()->findById(classId), classId);
}

void QebPlugInfoManager::removeUse(const FUID& classId)
{
    releaseInstance(classId);
}

int32 QebPlugInfoManager::useCount(const FUID& classId) const
{
    const ComponentInstanceCounter* counter = findCounter(classId);
    return counter ? counter->live : 0;
}

int32 QebPlugInfoManager::usageSerial(const FUID& classId) const
{
    const ComponentInstanceCounter* counter = findCounter(classId);
    // Grows with each use and does not fall when one ends, until the last use takes the counter
    // away and the answer is 0.
    return counter ? counter->created : 0;
}
