/*
 * Finds the transposition that applies to a note during playback and cuts a long note wherever
 * that transposition changes. Both lookups empty the caller's point array before filling it from
 * the context, so nothing carries over between notes. A context got from acquireContext goes back
 * through releaseContext.
 */
#include "midi/player/mmiditransposition.h"

#include "base/notify/fhostclasses.h"
#include "midi/model/mmidipartevent.h"
#include "midi/pmidievent.h"

namespace MMidiTransposition
{

ITransposeContext* acquireContext()
{
    Veltraxon::FUnknown* unknown = FHostClasses::getInstance(ITransposeContext::iid);
    if (!unknown) return nullptr;
    void* found = nullptr;
    if (unknown->queryInterface(ITransposeContext::iid, &found) != Veltraxon::kResultOk) return nullptr;
    return static_cast<ITransposeContext*>(found);
}

void releaseContext(ITransposeContext* context)
{
    if (context) context->release();
}

uint8 playedPitch(ITransposeContext* context, const MMidiPartEvent* part, int32 pitch, double time,
                  CmTArray<TransposePoint>& points)
{
    const int32 transpose = part ? part->getTranspose() : 0;
    int32 played = pitch + transpose;
    if (context && !(part && part->isTransposeLocked()))
    {
        points.removeAll();
        const int16 rootKey = int16(part ? part->getRootKey() : -1);
        // The first point holds the shift in force at the start, the part's
        // own transposition included.
        if (context->getTranspositions(TTimeDomain::secondsDomain, time, time + kStartSpan, int16(transpose),
                                       rootKey, points))
            played = pitch + (points.count() > 0 ? points.at(0)->value : 0);
    }
    // The mask wraps instead of clamping: 125 raised by 5 is 130 and plays as 2, while -1 plays as
    // 127.
    return uint8(played & 127);
}

bool splitNote(ITransposeContext* context, const MMidiPartEvent* part, PMidiEvent& note, double offset,
               CmTArray<TransposePoint>& points, std::vector<PMidiEvent*>& pieces)
{
    if (!context || !part || part->isTransposeLocked() || !note.isNoteOn()) return false;
    const double start = note.getTime() - offset;
    const double end = note.getEnd() - offset;
    const double limit = end - kSplitMargin;
    // A note of 0.4 seconds starting at 10 has its limit at 9.9, before its own start, and so
    // stays whole.
    if (!(start < limit)) return false;
    points.removeAll();
    if (!context->getTranspositions(TTimeDomain::secondsDomain, start, limit, int16(part->getTranspose()),
                                    int16(part->getRootKey()), points) ||
        points.count() < 2)
        return false;
    // The note arrives already shifted by the first point, so that shift is taken off again: pitch
    // 62 with a first shift of 2 gives base 60, and a following shift of 5 plays 65.
    const int32 base = int32(note.getData1()) - points.at(0)->value;
    // Read before the loop, because the first piece is the note itself and setLength moves its
    // end.
    const double noteEnd = note.getEnd();
    note.retain();
    PMidiEvent* piece = &note;
    for (int32 i = 1; i < points.count(); ++i)
    {
        // Points are in project time and pieces in transport time: a change at 11 with an offset
        // of 2 falls at 13.
        const double at = points.at(i)->position + offset;
        piece->setLength(at - piece->getTime());
        piece->setData1(uint8((base + points.at(i - 1)->value) & 127));
        pieces.push_back(piece);
        // The copy is taken from the note after it was shortened, so start, length and pitch are
        // all set anew for the later piece.
        piece = new PMidiEvent(note);
        piece->setTime(at);
        piece->setLength(noteEnd - at);
    }
    piece->setData1(uint8((base + points.at(points.count() - 1)->value) & 127));
    pieces.push_back(piece);
    return true;
}

} // namespace MMidiTransposition
