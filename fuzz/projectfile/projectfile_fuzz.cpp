// The project file as opening reads it: the version record, the project
// document, the device state and the window state, then the repairs done
// after reading. What was read is asked for its setup and stored again in
// memory; nothing reaches the disk.
#include "app/project/parrangement.h"
#include "app/project/pprojectfile.h"
#include "base/archive/fattributes.h"
#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "support/fuzzing.h"
#include "support/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    FMemoryStream stream;
    Fuzzing::fill(stream, data, size);
    const FNPath file = FNPath::fromNative("/nonexistent/Fuzz/Fuzz.veltraxon-project", FPath::kFile);
    PArrangement* document = PProjectFile::read(stream, file, nullptr);
    if (!document) return 0;
    document->getSampleRate();
    document->isModified();
    FMemoryStream out;
    PProjectFile::writeTo(out, *document, {});
    document->releaseRef();
    return 0;
}
