// The objects of a project file: whatever registered class a document names
// is made and reads its state, as loading a project does. The same bytes as
// an XML archive (objects restore their attributes) and as a binary object
// archive (objects read their records). The mixer group values' earlier
// binary form has no class record of its own, so it reads the bytes directly.
#include "audio/mixer/pmixerdevice.h"
#include "base/archive/fnewarchive.h"
#include "model/devices/channels/pmixergroupdbvalue.h"
#include "storage/xml/fxmlarchive.h"
#include "support/attributes.h"
#include "support/fuzzing.h"
#include "support/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FXmlArchive archive(&stream, false);
        if (archive.read("Doc")) Fuzzing::touchAll(archive.getRootObjects());
    }
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        for (int i = 0; i < 8; ++i)
        {
            CmObject* object = archive.readObject(nullptr, true);
            if (!object) break;
            object->releaseRef();
        }
    }
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        PMixerGroupdBValue level;
        while (level.readLegacy(stream)) {}
    }
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        PMixerGroupValue value;
        while (value.readLegacy(stream)) {}
    }
    return 0;
}
