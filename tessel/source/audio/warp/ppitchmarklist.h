#pragma once
// The pitch marks of a clip's source audio: where every pitch period begins
// and how long it runs, found once by the pitch analysis and kept with the
// clip (attribute "OLA src segments"), so that the pitch-mark stream need
// not analyse again after a reload.
//
// ZPlanePitchAnalyzer runs the pitch analysis component over a whole stream
// in blocks of 4096 frames. Every result code of the component is checked:
// when it cannot make or feed its objects (a rate it does not take, among
// others) there is no list, and the clip plays through the grain stream.

#include "base/containers/cmtarray.h"
#include "base/object/cmobject.h"

class AudioStream;

struct PitchMark
{
    int64 position = 0;         // frame of the mark in the analysed stream
    float length = 0.0f;        // frames to the next mark
    float onsetStrength = 0.0f; // 0 to 1
    float harmonicity = 0.0f;   // the tracker's voicing in dB; 0 unvoiced
    float level = 0.0f;
    float spare = 0.0f; // not filled

    bool operator==(const PitchMark&) const = default;
};

namespace Veltraxon
{

// Read-only marks. An index outside 0..count-1 answers 0.
class IPitchMarks : public FUnknown
{
public:
    virtual int32 getCount() = 0;
    virtual int64 getPosition(int32 index) = 0;
    virtual float getLength(int32 index) = 0;
    virtual double getOnsetStrength(int32 index) = 0;
    // (dB - 6) / 18 within 0 to 1.
    virtual double getHarmonicity(int32 index) = 0;
    virtual double getLevel(int32 index) = 0;
    virtual double getSpare(int32 index) = 0;

    static const FUID iid;

protected:
    ~IPitchMarks() = default;
};

class IPitchAnalyzer : public FUnknown
{
public:
    // A new list with one reference for the caller, or null.
    virtual IPitchMarks* analyze(AudioStream* stream) = 0;

    static const FUID iid;

protected:
    ~IPitchAnalyzer() = default;
};

} // namespace Veltraxon

class PPitchMarkList : public CmObject, public Veltraxon::IPitchMarks
{
    CM_DECLARE_CLASS(PPitchMarkList, CmObject)

    PPitchMarkList();
    PPitchMarkList(const PPitchMarkList& other);

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return static_cast<uint32>(CmObject::retain()); }
    uint32 release() override { return static_cast<uint32>(CmObject::releaseRef()); }

    int32 getCount() override { return marks.count(); }
    int64 getPosition(int32 index) override;
    float getLength(int32 index) override;
    double getOnsetStrength(int32 index) override;
    double getHarmonicity(int32 index) override;
    double getLevel(int32 index) override;
    double getSpare(int32 index) override;

    // "PitchMark": one sub-list per mark with "PitchMark-Position" and
    // "PitchMark-Length"; reading appends and stops, false, at a sub-list
    // that lacks either.
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    // An int32 count, then position (int64) and length (float) of each;
    // reading appends one mark per record read, never ahead of the data.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

    void append(const PitchMark& mark) { marks.add(mark); }
    const PitchMark* markAt(int32 index) const;

private:
    CmTArray<PitchMark> marks;
};

class ZPlanePitchAnalyzer : public CmObject, public Veltraxon::IPitchAnalyzer
{
    CM_DECLARE_CLASS(ZPlanePitchAnalyzer, CmObject)

    ZPlanePitchAnalyzer() = default;
    ZPlanePitchAnalyzer(const ZPlanePitchAnalyzer& other) = default;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return static_cast<uint32>(CmObject::retain()); }
    uint32 release() override { return static_cast<uint32>(CmObject::releaseRef()); }

    // The whole stream, in blocks of 4096 frames (a short last block and a
    // stream that ends on a block edge are completed with silence).
    Veltraxon::IPitchMarks* analyze(AudioStream* stream) override;

    // Blocks handed to the analyser by the last analysis, for tests.
    int32 getBlocksAnalyzed() const { return blocksAnalyzed; }

    // Frames `read` of each of `channels` channels lie serially at the
    // buffer's start; each channel moves to its own 4096-frame block and the
    // rest of it is cleared.
    static void spreadShortBlock(float* buffer, int32 channels, int32 read);

private:
    int32 blocksAnalyzed = 0;
};
