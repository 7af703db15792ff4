// Wave64 files: the content detector, then the whole reader.
#include "audio/files/formats/wave64filehandler.h"
#include "support/audiofile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Wave64FileHandler::detect(data, static_cast<int32>(size));
    Fuzzing::readAudioFile(data, size, "input.w64");
    return 0;
}
