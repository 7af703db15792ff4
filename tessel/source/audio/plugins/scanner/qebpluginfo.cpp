/*
 * Turns a plug-in record into named attributes and back, so that the list of records can be kept
 * in a file; both methods must use the same keys and types.
 */
#include "audio/plugins/scanner/qebpluginfo.h"

#include "base/archive/fattributes.h"

CM_IMPLEMENT_CLASS(QebPlugInfo, CmObject, 0);
CM_IMPLEMENT_CLASS(ComponentInstanceCounter, CmObject, 0);

bool QebPlugInfo::storeAttributes(FAttributes& attributes)
{
    attributes.setInt(kInputBusesKey, inputBuses);
    attributes.setInt(kOutputBusesKey, outputBuses);
    // The attributes hold signed 64-bit numbers; the casts here and in restoreAttributes keep the
    // bits, so a mask with its top bit set comes back unchanged.
    attributes.setInt64(kInputArrangementKey, static_cast<int64>(inputArrangement));
    attributes.setInt64(kOutputArrangementKey, static_cast<int64>(outputArrangement));
    attributes.setInt(kLatencyKey, latency);
    attributes.setInt(kSideChainKey, sideChainInputs);
    attributes.setInt(kFlagsKey, flags);
    // Room for 32 hexadecimal digits and the end mark.
    char digits[33];
    classId.toString(digits);
    attributes.setString(kClassIdKey, digits);
    if (scanning) attributes.setInt(kScanningKey, 1);
    return true;
}

bool QebPlugInfo::restoreAttributes(FAttributes& attributes)
{
    // A record without a readable identifier keeps the zero one: the list
    // drops it without losing the records around it.
    const char* digits = attributes.getString8Ptr(kClassIdKey);
    Veltraxon::FUID id;
    classId = digits && id.fromString(digits) ? id : Veltraxon::FUID();
    attributes.getInt(kInputBusesKey, inputBuses);
    attributes.getInt(kOutputBusesKey, outputBuses);
    int64 arrangement = 0;
    if (attributes.getInt64(kInputArrangementKey, arrangement))
        inputArrangement = static_cast<uint64>(arrangement);
    arrangement = 0;
    if (attributes.getInt64(kOutputArrangementKey, arrangement))
        outputArrangement = static_cast<uint64>(arrangement);
    attributes.getInt(kLatencyKey, latency);
    attributes.getInt(kSideChainKey, sideChainInputs);
    attributes.getInt(kFlagsKey, flags);
    // The key is written only for marked records, so the mark is cleared first and a record object
    // used before does not keep an old one.
    scanning = false;
    attributes.getBool(kScanningKey, scanning);
    return true;
}
