// WAV and broadcast-wave files: the content detector, then the whole reader.
#include "audio/files/formats/wavefilehandler.h"
#include "support/audiofile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WaveFileHandler::detect(data, static_cast<int32>(size));
    Fuzzing::readAudioFile(data, size, "input.wav");
    return 0;
}
