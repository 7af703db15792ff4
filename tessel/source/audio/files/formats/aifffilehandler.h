#pragma once
// AIFF and AIFF-C files, and "REX File", an AIFF file that carries REX slices
// in an application chunk.
//
// Reading walks the chunks of the FORM into the audio file's attributes: the
// common chunk (channels, frames, sample size, the 80-bit rate, and for AIFC
// the compression: none, 'sowt' little-endian integers, or 'fl32' floats),
// the sound data, markers and instrument loops (the file's regions), the REX
// slices, a float marker application chunk, the broadcast record inside an
// application chunk 'bext', and the iXML chunk. After an odd chunk a zero
// byte is its pad and any other byte starts the next identifier, so files of
// writers that leave no pad read too.
//
// Writing lays out a header whose first sample starts at a multiple of four
// bytes; finishing patches the sizes, markers and loops in place and replaces
// the iXML chunk through the chunk table, never moving the samples. A file
// cut off before finishing keeps the provisional header (sound data size 8,
// no frames, a FORM size equal to the data offset), which the reader takes as
// open-ended and counts from the file's length.

#include "audio/files/audiofilehandler.h"

class FFileType;

class AIFFFileHandler : public AudioFileHandler
{
    CM_DECLARE_CLASS_IDENTITY(AIFFFileHandler, AudioFileHandler)

    explicit AIFFFileHandler(AudioFile* file) : AudioFileHandler(file) {}
    CmObject* clone() const override { return nullptr; }

    AudioAccessStream* createAccessStream(int32 mode) override;
    bool readHeader(FStream* stream) override;
    bool canWrite() override { return true; }
    bool writeHeader(FStream* stream) override;
    bool updateHeader(FStream* stream) override;
    bool copyInfo(WzMedia::IAttributes* from) override;
    int64 getDataOffset() override { return dataOffset; }
    void sampleRateChanged(float oldRate, float newRate) override;

    // The 80-bit extended number of the common chunk, big-endian.
    static double readExtended(const uint8* bytes);
    static void writeExtended(double value, uint8* bytes);

    static FFileType* detectAIFF(const void* data, int32 size);
    static FFileType* detectAIFC(const void* data, int32 size);
    // 0 "AIFF File", 1 "AIFC File", else null.
    static FFileType* fileTypeByIndex(int32 index);
    static FFileType& getAIFFType();
    static FFileType& getAIFCType();
    static FFileType& getREXType();

private:
    void readREX(FStream& stream, int64 size);

    int64 dataOffset = 0;
};
