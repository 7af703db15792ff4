// AIFF and AIFF-C files: the content detectors, then the whole reader.
#include "audio/files/formats/aifffilehandler.h"
#include "support/audiofile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AIFFFileHandler::detectAIFF(data, static_cast<int32>(size));
    AIFFFileHandler::detectAIFC(data, static_cast<int32>(size));
    Fuzzing::readAudioFile(data, size, "input.aif");
    return 0;
}
