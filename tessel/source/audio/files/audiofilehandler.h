#pragma once
// AudioFileHandler: the format-specific part of an audio file. A handler
// parses the header of an existing file into the file's attributes and
// regions, writes the header of a new file, rewrites the header of a changed
// one and opens the access streams that move the frames. Each format derives
// one and registers it with AudioFile's handler registry; the base does the
// opening, closing and bookkeeping every format shares.
//
// A handler belongs to its audio file and keeps no lock: the file's users
// serialise their calls. Access streams have file streams of their own.

#include "base/object/cmobject.h"

#include <vector>

class AudioAccessStream;
class AudioFile;
class FPath;
class FStream;

namespace WzMedia
{
class IAttributes;
}

class AudioFileHandler : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(AudioFileHandler, CmObject)

    explicit AudioFileHandler(AudioFile* file) : file(file) {}
    AudioFileHandler(const AudioFileHandler& other) = default;
    ~AudioFileHandler() override = default;
    // Handlers belong to one file and are not copied.
    CmObject* clone() const override { return nullptr; }

    // Virtual operations in slot order.
    // Block-cached reading for mode bit 32 without 2 or 8, else plain access.
    virtual AudioAccessStream* openAccessStream(int32 mode);
    // Creates the file, writes its header and answers the access stream that
    // appends frames; a failed header write deletes the file again.
    virtual AudioAccessStream* createAccessStream(int32 mode);
    // Parses the header. What the parse corrected (a frame count the file's
    // length disproves, say) stays in memory: reading never writes, except
    // that the provisional header of our own recording cut off before it was
    // finished gets the sizes its samples prove.
    virtual bool readInfo();
    // Rewrites the header from the attributes.
    virtual bool writeInfo();
    virtual bool readHeader(FStream* stream) = 0;
    virtual bool canWrite() = 0;
    // Leaves the stream at the first sample.
    virtual bool writeHeader(FStream* stream) = 0;
    virtual bool updateHeader(FStream* stream) = 0;
    // Copies the keys the format carries from another list into the file.
    virtual bool copyInfo(WzMedia::IAttributes* from);
    virtual void removeUnsupportedInfo() {}
    // Whether the format carries REX slices.
    virtual bool hasSlices() { return false; }
    virtual bool canSeek() { return true; }
    // REX loops (audio/files/formats/rex2filehandler.h): the decoded loop,
    // its preview at a tempo, its length and its export as a REX AIFF file.
    virtual bool hasREXDocument() { return false; }
    virtual bool startREXPreview() { return false; }
    virtual bool stopREXPreview() { return false; }
    virtual bool renderREXPreview(int32 /*frames*/, float** /*buffers*/) { return false; }
    virtual int64 getREXLoopLength() { return 0; }
    // A new file the caller writes; null when the format has no slices.
    virtual AudioFile* createREXExportFile(FPath* /*path*/) { return nullptr; }
    // The byte position of the first sample.
    virtual int64 getDataOffset() { return 0; }
    virtual void sampleRateChanged(float /*oldRate*/, float /*newRate*/) {}

    AudioFile* getFile() const { return file; }

protected:
    // One size field of a repair: where it is, its width in bytes and byte
    // order, and the value the file's bytes prove.
    struct SizePatch
    {
        int64 position = 0;
        int32 width = 4;
        bool bigEndian = false;
        uint64 value = 0;
    };

    // A format's readHeader may end here; nothing of its own.
    void afterReadHeader() {}
    // The file opened through the native file system; a file stream of
    // length 0 counts as not openable. Closed with closeStream.
    FStream* openExisting(int32 mode);
    static bool closeStream(FStream* stream);
    // Writes the patches into the file in place; false when it cannot be
    // opened for writing (a read-only file stays as it is).
    bool applyRepair(const std::vector<SizePatch>& patches);

    AudioFile* file;
    // Set by readHeader for our own cut-off recording only, else empty.
    std::vector<SizePatch> plannedRepair;
};
