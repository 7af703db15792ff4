// The project file's own records: a binary record read as a project setup or
// a version record, or an attribute list restored into both (the "Setup" and
// "Version" objects); what was read is then written again in both forms.
#include "app/project/pappversion.h"
#include "app/project/parrangesetup.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/strings/vstring.h"
#include "support/attributes.h"
#include "support/fuzzing.h"
#include "support/startup.h"

namespace
{

void writeAgain(CmObject& object)
{
    FAttributes stored;
    object.storeAttributes(stored);
    FMemoryStream out;
    FNewArchive writer(&out, true);
    writer.writeObject(&object);
}

void exerciseSetup(PArrangeSetup& setup)
{
    Veltraxon::String text;
    setup.getPanLawText(text);
    writeAgain(setup);
}

void exerciseVersion(PAppVersion& record)
{
    Veltraxon::String name;
    record.getPlatformName(name);
    writeAgain(record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    FMemoryStream stream;
    Fuzzing::fill(stream, data, size);
    FNewArchive archive(&stream, false);
    CmObject* object = archive.readObject(nullptr, false);
    if (!object) return 0;
    if (object->isA("PArrangeSetup"))
        exerciseSetup(*static_cast<PArrangeSetup*>(object));
    else if (object->isA("PAppVersion"))
        exerciseVersion(*static_cast<PAppVersion*>(object));
    else if (object->isA("FAttributes"))
    {
        auto* list = static_cast<FAttributes*>(object);
        Fuzzing::touchAll(*list);
        PArrangeSetup setup;
        if (setup.restoreAttributes(*list)) exerciseSetup(setup);
        PAppVersion record;
        if (record.restoreAttributes(*list)) exerciseVersion(record);
    }
    object->releaseRef();
    return 0;
}
