#pragma once
// The chunk table that finishes an audio file's header in place.
//
// When a written file is finished, its handler walks the chunks already in
// the file and enters each one (identifier, position, size) here, marking the
// form and the sample data as fixed. The table then retires chunks (turns
// them into fillers whose data are spaces), compacts the file (merges
// adjacent fillers and slides movable chunks down over them) and places new
// chunks into the best-fitting filler, into a trailing filler or at the end.
// The sample data never move, so a finished recording keeps its frames where
// the access streams wrote them.
//
// Identifiers of every width go through `IChunkHeader`: four characters with
// a 32-bit size for AIFF and WAV, 16 bytes with a 64-bit size that counts the
// header for Wave64. Each format gives the table its filler identifier and
// its alignment; chunk starts are padded to it. All writes go through the
// given stream's streamer, so sizes come out in the format's byte order.

#include "base/object/cmobject.h"

#include <vector>

class FStream;
class FMemoryStream;
namespace WzMedia { class IAttributes; }

// The chunk identifier and size field of one format.
class IChunkHeader
{
public:
    virtual ~IChunkHeader() = default;

    virtual bool equals(const IChunkHeader& other) const = 0;
    virtual int32 getIDSize() const = 0;
    virtual bool writeID(FStream& stream) const = 0;
    virtual int32 getSizeFieldSize() const = 0;
    virtual bool writeSize(FStream& stream, int64 size) const = 0;
    // Whether a chunk's size field counts the chunk header itself.
    virtual bool sizeCountsHeader() const = 0;
    // The identifier's bytes in file order (getIDSize of them).
    virtual void getIDBytes(uint8* out) const = 0;
};

// A four-character identifier, first character most significant in `code`.
class AiffChunkID : public IChunkHeader, public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(AiffChunkID, CmObject)

    explicit AiffChunkID(uint32 code = 0) : code(code) {}
    explicit AiffChunkID(const char (&text)[5]) : code(codeOf(text)) {}
    AiffChunkID(const AiffChunkID& other) = default;

    bool equals(const IChunkHeader& other) const override;
    int32 getIDSize() const override { return 4; }
    bool writeID(FStream& stream) const override;
    int32 getSizeFieldSize() const override { return 4; }
    bool writeSize(FStream& stream, int64 size) const override;
    bool sizeCountsHeader() const override { return false; }
    void getIDBytes(uint8* out) const override;

    uint32 getCode() const { return code; }
    bool is(uint32 other) const { return code == other; }

    static constexpr uint32 codeOf(const char (&text)[5])
    {
        return (uint32(uint8(text[0])) << 24) | (uint32(uint8(text[1])) << 16) |
               (uint32(uint8(text[2])) << 8) | uint32(uint8(text[3]));
    }
    static uint32 codeOfBytes(const uint8* bytes)
    {
        return (uint32(bytes[0]) << 24) | (uint32(bytes[1]) << 16) | (uint32(bytes[2]) << 8) |
               uint32(bytes[3]);
    }

private:
    uint32 code;
};

// The WAV handler's identifiers: the same four characters and 32-bit sizes.
class WaveChunkID : public AiffChunkID
{
    CM_DECLARE_CLASS_NO_RECORD(WaveChunkID, AiffChunkID)

    explicit WaveChunkID(uint32 code = 0) : AiffChunkID(code) {}
    explicit WaveChunkID(const char (&text)[5]) : AiffChunkID(text) {}
    WaveChunkID(const WaveChunkID& other) = default;
};

class AChunkInfo : public CmObject
{
    CM_DECLARE_CLASS(AChunkInfo, CmObject)

    AChunkInfo() = default;
    AChunkInfo(const IChunkHeader* id, int64 position, int64 size) : id(id), position(position), size(size) {}
    AChunkInfo(const AChunkInfo& other) = default;

    // Not owned: the handler keeps its identifiers alive while the table lives.
    const IChunkHeader* id = nullptr;
    int64 position = 0;
    int64 size = 0;
    bool fixed = false;
};

class AChunkList
{
public:
    // The filler identifier is not owned.
    AChunkList(const IChunkHeader* filler, uint16 alignment);
    ~AChunkList();
    AChunkList(const AChunkList&) = delete;
    AChunkList& operator=(const AChunkList&) = delete;

    // Appends a movable entry; the caller may change its size and fixed flag.
    AChunkInfo* add(const IChunkHeader* id, int64 position, int64 size);
    // The first entry with that identifier, or null.
    AChunkInfo* find(const IChunkHeader& id) const;

    int32 count() const { return static_cast<int32>(entries.size()); }
    AChunkInfo* at(int32 index) const;

    int32 getHeaderLength() const { return headerLength; }
    uint16 getAlignment() const { return alignment; }
    int64 getDataPosition(const AChunkInfo& entry) const { return entry.position + headerLength; }
    int64 getDataSize(const AChunkInfo& entry) const;
    int64 getEnd(const AChunkInfo& entry) const { return entry.position + headerLength + getDataSize(entry); }
    int64 getAlignedEnd(const AChunkInfo& entry) const;
    // The end of the last entry; 0 for an empty table.
    int64 getEnd() const;
    // The last entry's end rounded up to the alignment (its pad included).
    int64 getAlignedEnd() const;

    // Shortens the first entry that ends beyond `length` to end there and
    // drops every entry after it.
    void cutAt(int64 length);
    // Every entry with that identifier becomes a filler, in the file too.
    void retire(FStream& stream, const IChunkHeader& id);
    // Merges adjacent fillers and slides movable chunks down over fillers
    // until nothing changes; false when a seek, read or write failed.
    bool compact(FStream& stream);
    // Writes a new chunk holding the memory stream's bytes; the entry, or null
    // when the stream could not be positioned.
    AChunkInfo* place(FStream& stream, const IChunkHeader* id, FMemoryStream& content);
    // Zero bytes up to the next multiple of the alignment.
    bool pad(FStream& stream);

    // The last step of an in-place update of a RIFF or FORM file whose chunks
    // were entered: once they were walked (`walked`), entries are cut at the
    // file's `length`, the broadcast record is rewritten from `info` where it
    // stands, the iXML chunk is retired and, given `ixmlInfo`, placed again
    // with content built from the old one and those attributes, and the file
    // is compacted. Then, unless placing failed, a last odd chunk gets its pad
    // byte and the 32-bit container size at byte 4 is set. True when all held.
    bool finishInPlace(FStream& stream, bool walked, int64 length, WzMedia::IAttributes* info,
                       WzMedia::IAttributes* ixmlInfo, const IChunkHeader& bextID, const IChunkHeader& ixmlID);

    // The two passes of compaction: 1 changed something, 0 nothing, -1 failed.
    int32 mergeFillers(FStream& stream);
    int32 slideChunks(FStream& stream);

private:
    bool isFiller(const AChunkInfo& entry) const { return entry.id && entry.id->equals(*filler); }
    bool followedBy(const AChunkInfo& first, const AChunkInfo& second) const
    {
        return getAlignedEnd(first) == second.position;
    }
    int64 sizeFieldFor(int64 dataSize) const;
    bool writeHeader(FStream& stream, const IChunkHeader& id, int64 size);
    bool writeFill(FStream& stream, int64 count, uint8 byte);
    bool copyBytes(FStream& stream, int64 from, int64 count, FMemoryStream& into);

    std::vector<AChunkInfo*> entries;
    const IChunkHeader* filler;
    uint16 alignment;
    int32 headerLength;
    uint8 copyBuffer[1024];
};
