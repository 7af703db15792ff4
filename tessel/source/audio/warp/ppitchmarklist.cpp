/*
 * Runs a pitch analysis over a stream and keeps the result as a list of marks that can be queried
 * by index and stored with a clip. `analyze` reads fixed blocks through an accessor, lets
 * `spreadShortBlock` lay out an incomplete one, feeds them to the component and copies the
 * component's entries into a new PPitchMarkList. Both stored forms carry position and length
 * alone, so onset strength, harmonicity and level answer 0 for marks that were read back.
 */
#include "audio/warp/ppitchmarklist.h"

#include "audio/dsp/pitch/cpitchmarks.h"
#include "audio/dsp/pitch/cpsolaanalysis.h"
#include "audio/streams/audioaccessor.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace Veltraxon;

CM_IMPLEMENT_CLASS(PPitchMarkList, CmObject, 0);
CM_IMPLEMENT_CLASS(ZPlanePitchAnalyzer, CmObject, 0);

constinit const FUID Veltraxon::IPitchMarks::iid = FUID::fromHex("87D4455A0953404BB9449B350E2AC1BF");
constinit const FUID Veltraxon::IPitchAnalyzer::iid = FUID::fromHex("36282C1362334F4EB2C7553E4931962C");

namespace
{

// Also the distance between two channels in the analysis buffer, so `analyze` and
// `spreadShortBlock` have to share it.
constexpr int32 kPitchBlockFrames = 4096;

} // namespace

// ---------------------------------------------------------------------------
// PPitchMarkList

PPitchMarkList::PPitchMarkList() : marks(0, 10) {}

PPitchMarkList::PPitchMarkList(const PPitchMarkList& other)
    : CmObject(other), IPitchMarks(), marks(other.marks)
{
}

tresult PPitchMarkList::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IPitchMarks::iid))
    {
        // The reference added here belongs to the caller. The cast below is needed because, with
        // two bases, the IPitchMarks part has its own address inside the object.
        addRef();
        *obj = static_cast<IPitchMarks*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

const PitchMark* PPitchMarkList::markAt(int32 index) const
{
    // Compared unsigned: negative indexes fall outside too.
    if (static_cast<uint32>(index) >= static_cast<uint32>(marks.count())) return nullptr;
    return marks.at(index);
}

int64 PPitchMarkList::getPosition(int32 index)
{
    const PitchMark* mark = markAt(index);
    return mark ? mark->position : 0;
}

float PPitchMarkList::getLength(int32 index)
{
    const PitchMark* mark = markAt(index);
    return mark ? mark->length : 0.0f;
}

double PPitchMarkList::getOnsetStrength(int32 index)
{
    const PitchMark* mark = markAt(index);
    return mark ? mark->onsetStrength : 0.0;
}

double PPitchMarkList::getHarmonicity(int32 index)
{
    const PitchMark* mark = markAt(index);
    // 15 dB gives (15 - 6) / 18 = 0.5; 6 dB and below, unvoiced marks included, give 0, and 24 dB
    // and above give 1.
    return mark ? std::clamp((static_cast<double>(mark->harmonicity) - 6.0) / 18.0, 0.0, 1.0) : 0.0;
}

double PPitchMarkList::getLevel(int32 index)
{
    const PitchMark* mark = markAt(index);
    return mark ? mark->level : 0.0;
}

double PPitchMarkList::getSpare(int32 index)
{
    const PitchMark* mark = markAt(index);
    return mark ? mark->spare : 0.0;
}

bool PPitchMarkList::storeAttributes(FAttributes& list)
{
    for (int32 i = 0; i < marks.count(); ++i)
    {
        auto* item = new FAttributes;
        if (!item->setInt64("PitchMark-Position", marks.at(i)->position) ||
            !item->setFloat("PitchMark-Length", marks.at(i)->length) || !list.queueObject("PitchMark", item))
            return false;
    }
    return true;
}

bool PPitchMarkList::restoreAttributes(FAttributes& list)
{
    while (FAttributes* item = list.nextObject("PitchMark"))
    {
        PitchMark mark;
        const bool complete = item->getInt64("PitchMark-Position", mark.position) &&
                              item->getFloat("PitchMark-Length", mark.length);
        // Released before the check, so that an incomplete sub-list is let go as well.
        item->releaseRef();
        if (!complete) return false;
        marks.add(mark);
    }
    return true;
}

bool PPitchMarkList::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt32(marks.count())) return false;
    for (int32 i = 0; i < marks.count(); ++i)
        if (!stream->writeInt64(marks.at(i)->position) || !stream->writeFloat(marks.at(i)->length))
            return false;
    return true;
}

bool PPitchMarkList::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    int32 count = 0;
    // A negative count is refused, while 0 is a valid empty list. Marks read before a later
    // failure stay in the list.
    if (!stream || !stream->readInt32(count) || count < 0) return false;
    for (int32 i = 0; i < count; ++i)
    {
        PitchMark mark;
        if (!stream->readInt64(mark.position) || !stream->readFloat(mark.length)) return false;
        marks.add(mark);
    }
    return true;
}

// ---------------------------------------------------------------------------
// ZPlanePitchAnalyzer

tresult ZPlanePitchAnalyzer::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IPitchAnalyzer::iid))
    {
        addRef();
        *obj = static_cast<IPitchAnalyzer*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

void ZPlanePitchAnalyzer::spreadShortBlock(float* buffer, int32 channels, int32 read)
{
    // The last channel goes first because each target lies at or behind its source: going upwards
    // would overwrite channels not moved yet. With 2 channels and 3000 frames read, channel 1
    // moves from 3000..5999 to 4096..7095, ranges that overlap and so need memmove; then channel 0
    // stays in place and clearing 3000..4095 wipes what channel 1 left behind. `read` must lie
    // within 0 to 4096.
    for (int32 c = channels - 1; c >= 0; --c)
    {
        float* block = buffer + static_cast<std::size_t>(c) * kPitchBlockFrames;
        std::memmove(block, buffer + static_cast<std::size_t>(c) * read,
                     static_cast<std::size_t>(read) * sizeof(float));
        std::fill(block + read, block + kPitchBlockFrames, 0.0f);
    }
}

IPitchMarks* ZPlanePitchAnalyzer::analyze(AudioStream* stream)
{
    blocksAnalyzed = 0;
    if (!stream) return nullptr;
    const float rate = stream->getSampleRate();
    const int32 channels = stream->getChannels();
    if (channels <= 0 || channels > 64) return nullptr;

    auto* reader = new AudioAccessor(stream, 5, 1);
    if (!reader->isValid())
    {
        reader->releaseRef();
        return nullptr;
    }
    reader->setFrameFormat(1);
    reader->setSampleFormat(AudioCoding::kFloat);
    reader->setSampleSize(32);
    reader->setChannels(static_cast<int16>(channels));
    reader->setSampleRate(rate);
    reader->setPosition(0);

    std::vector<float> buffer(static_cast<std::size_t>(channels) * kPitchBlockFrames, 0.0f);
    std::vector<const float*> pointers(static_cast<std::size_t>(channels));
    for (int32 c = 0; c < channels; ++c)
        pointers[static_cast<std::size_t>(c)] =
            buffer.data() + static_cast<std::size_t>(c) * kPitchBlockFrames;

    // The analysis is built on the marks object, so the chain below stops at the first failure and
    // `analysis` stays null when `found` could not be set up.
    CPitchMarksIf* found = nullptr;
    CPSOLAAnalysisIf* analysis = nullptr;
    // Every code is checked: an object that was not made is never used.
    bool ok = CPitchMarksIf::CreateInstance(found) == 0 && found && found->init(8192) == 0 &&
              CPSOLAAnalysisIf::CreateInstance(analysis, found, rate, 1024, channels, 1, 1) == 0 && analysis;
    const int64 length = stream->getFrameCount();
    int64 total = 0;
    // A stream of 10000 frames gives blocks of 4096, 4096 and 1808 frames, the last filled up with
    // silence. One of 8192 frames gives two full blocks and then an empty read, which is still
    // processed as a block of silence before the loop ends.
    while (ok)
    {
        int32 n = reader->readFrames(kPitchBlockFrames, buffer.data());
        if (n < 0) n = 0;
        total += n;
        if (n < kPitchBlockFrames) spreadShortBlock(buffer.data(), channels, n);
        ok = analysis->process(pointers.data(), kPitchBlockFrames) == 0;
        ++blocksAnalyzed;
        // The second condition ends the loop for a reader that keeps delivering full blocks beyond
        // the length the stream reports.
        if (n != kPitchBlockFrames || total > length) break;
    }
    ok = ok && analysis->finish() == 0;

    PPitchMarkList* list = nullptr;
    PitchMarkData* data = nullptr;
    // The component answers its count here, not a code.
    const int32 count = ok ? found->getMarks(&data) : -1;
    if (ok && count >= 0)
    {
        list = new PPitchMarkList;
        // A mark's length is the period held by the next entry, so the last entry only closes the
        // mark before it: 5 entries make 4 marks. With one entry or none the caller gets an empty
        // list, not null.
        for (int32 i = 0; data && i + 1 < count; ++i)
        {
            PitchMark mark;
            mark.position = data[i].position;
            mark.length = data[i + 1].period;
            mark.onsetStrength = data[i].onsetStrength;
            mark.harmonicity = data[i].harmonicity;
            mark.level = data[i].level;
            list->append(mark);
        }
    }
    CPitchMarksIf::DestroyInstance(found);
    if (analysis) CPSOLAAnalysisIf::DestroyInstance(analysis);
    reader->releaseRef();
    return list;
}
