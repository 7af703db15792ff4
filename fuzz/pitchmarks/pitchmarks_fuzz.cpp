// A clip's stored pitch marks ("OLA src segments"): the list's own binary
// record, the list as an object of a binary archive and as an XML document;
// what is read is then read back through its interface.
#include "audio/warp/ppitchmarklist.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "storage/xml/fxmlarchive.h"
#include "support/fuzzing.h"
#include "support/startup.h"

namespace
{

void usePitchMarks(CmObject* object)
{
    if (!object || !object->isA("PPitchMarkList")) return;
    auto* list = static_cast<PPitchMarkList*>(object);
    const int32 count = list->getCount();
    double sum = 0.0;
    for (int32 i = -1; i <= count && i < 256; ++i)
        sum += static_cast<double>(list->getPosition(i)) + list->getLength(i) + list->getHarmonicity(i);
    (void)sum;
    PPitchMarkList copy(*list);
    (void)copy.getCount();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        auto* list = new PPitchMarkList;
        list->readBinary(archive);
        usePitchMarks(list);
        list->releaseRef();
    }
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        if (CmObject* object = archive.readObject("PPitchMarkList", true))
        {
            usePitchMarks(object);
            object->releaseRef();
        }
    }
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FXmlArchive archive(&stream, false);
        if (archive.read("Doc"))
            usePitchMarks(archive.getRootObjects().getXmlObject("object", "PPitchMarkList"));
    }
    return 0;
}
