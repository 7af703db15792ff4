#pragma once
// The size-prefixed block of the slots' and folders' binary forms, read
// defensively: the size comes from the file, so it is checked against the
// bytes that are there, and whatever the reader does inside, it ends at the
// block's end. The writer leaves room for the size and fills it in at the end.

#include "base/streams/fstream.h"

class AslotBoundedBlock
{
public:
    explicit AslotBoundedBlock(FStream& stream) : stream(stream) {}

    // Reads the size; false for a negative size or one past the stream's end.
    bool begin()
    {
        int32 size = 0;
        if (!stream.readInt32(size) || size < 0) return false;
        start = stream.tell();
        const int64 length = stream.seek(0, 2);
        if (start < 0 || length < start || stream.seek(start, 0) != start) return false;
        if (size > length - start) return false;
        end = start + size;
        return true;
    }
    // Whether the reads so far stayed inside the block.
    bool inside() { return end >= 0 && stream.tell() <= end; }
    int64 remaining() { return end >= 0 ? end - stream.tell() : 0; }
    int64 getEnd() const { return end; }
    // Moves to the block's end; false when that fails.
    bool finish() { return end >= 0 && stream.seek(end, 0) == end; }

private:
    FStream& stream;
    int64 start = -1;
    int64 end = -1;
};

class AslotBlockWriter
{
public:
    explicit AslotBlockWriter(FStream& stream) : stream(stream) {}

    // Writes a size of 0 for now; false when that fails.
    bool begin()
    {
        sizeAt = stream.tell();
        return stream.writeInt32(0);
    }
    // Writes the size of what followed `begin` and moves back to the end.
    bool finish()
    {
        const int64 start = sizeAt + 4;
        const int64 end = stream.tell();
        return sizeAt >= 0 && stream.seek(sizeAt, 0) == sizeAt &&
               stream.writeInt32(static_cast<int32>(end - start)) && stream.seek(end, 0) == end;
    }

private:
    FStream& stream;
    int64 sizeAt = -1;
};
