#pragma once
// Wave64 files: RIFF with 16-byte chunk identifiers and 64-bit sizes that
// count the 24-byte chunk header, every chunk starting at a multiple of 8
// bytes. The format chunk follows the WAV rules (audio/files/formats/
// wavefilehandler.h); unlike WAV, the file's regions travel in a marker chunk.
//
// Counts and sizes come from outside: marker counts are bounded by their
// chunk, skips and sizes by the file, and a size below the chunk header ends
// the walk, so a forged file can neither wrap the position nor loop.

#include "audio/files/audiofilehandler.h"
#include "audio/files/formats/achunklist.h"

class FFileType;

// A 16-byte chunk identifier, held in file order (the first three groups of
// its text form little-endian, the last eight bytes as they are).
class AUID : public IChunkHeader, public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(AUID, CmObject)

    AUID() = default;
    // From the text form "66666972-912E-11CF-A5D6-28DB04C10000".
    explicit AUID(const char* text);
    AUID(const AUID& other) = default;

    bool equals(const IChunkHeader& other) const override;
    int32 getIDSize() const override { return 16; }
    bool writeID(FStream& stream) const override;
    int32 getSizeFieldSize() const override { return 8; }
    bool writeSize(FStream& stream, int64 size) const override;
    bool sizeCountsHeader() const override { return true; }
    void getIDBytes(uint8* out) const override;

    // Reads an identifier from the stream.
    bool read(FStream& stream);
    bool isZero() const;
    bool operator==(const AUID& other) const;

private:
    uint8 bytes[16] = {};
};

class Wave64FileHandler : public AudioFileHandler
{
    CM_DECLARE_CLASS_IDENTITY(Wave64FileHandler, AudioFileHandler)

    // Gives the file room for one region.
    explicit Wave64FileHandler(AudioFile* file);
    CmObject* clone() const override { return nullptr; }

    AudioAccessStream* createAccessStream(int32 mode) override;
    bool readHeader(FStream* stream) override;
    bool canWrite() override { return true; }
    bool writeHeader(FStream* stream) override;
    bool updateHeader(FStream* stream) override;
    bool copyInfo(WzMedia::IAttributes* from) override;
    void removeUnsupportedInfo() override;
    int64 getDataOffset() override { return dataOffset; }

    static FFileType* detect(const void* data, int32 size);
    static FFileType& getFileType();

    static const AUID& riffID();
    static const AUID& waveID();
    static const AUID& formatID();
    static const AUID& dataID();
    static const AUID& bextID();
    static const AUID& ixmlID();
    static const AUID& markerID();
    static const AUID& junkID();

private:
    bool writeMarkers(FStream& stream, int64 capacity);

    int64 dataOffset = 0;
};
