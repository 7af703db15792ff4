// The plug-in list file "QebPlugInfo": an XML archive of the scanner's
// records, read back at every start. Whatever the bytes hold, the list keeps
// only records of the record class, each with a class identifier, and at
// most one per class; the records' texts and numbers go back out through the
// I/O text.
#include "audio/plugins/scanner/qebpluginfomanager.h"
#include "base/strings/vstring.h"
#include "support/fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FMemoryStream stream;
    Fuzzing::fill(stream, data, size);
    CmArray list;
    list.ownership = 1;
    QebPlugInfoManager::readList(&stream, list);
    for (int32 i = 0; i < list.count(); ++i)
    {
        CmObject* element = list.at(i);
        if (!element || !element->isA("QebPlugInfo")) __builtin_trap();
        auto* record = static_cast<QebPlugInfo*>(element);
        if (!record->classId.isValid()) __builtin_trap();
        for (int32 j = 0; j < i; ++j)
            if (static_cast<QebPlugInfo*>(list.at(j))->classId == record->classId) __builtin_trap();
        Veltraxon::String text;
        QebPlugInfoManager::ioText(record, text);
    }
    list.removeAll();
    return 0;
}
