/*
 * Turns selections, transfers, clips and media into an XML text of regions, written as 16-bit
 * characters, where a region names a file and a range of samples. Clip ranges from the first three
 * go through writeClipRegion, which writes one file region or a join of segments. The exporter's
 * counter starts at 0 and is shared by its regions: the first one written brings the header, and
 * the exporter adds the footer only if something was written. A medium is written straight from
 * its attributes. The convert function lends the filter found by the converter a memory stream and
 * copies out the bytes.
 */
#include "audio/events/pselectiontoxmlfilter.h"

#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/events/pregionclip.h"
#include "audio/files/audiofile.h"
#include "audio/files/formats/mediainfo.h"
#include "audio/streams/audiocluster.h"
#include "base/containers/cmlinkedlist.h"
#include "base/convert/uconverter.h"
#include "base/convert/utextfilter.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/vstring.h"
#include "gui/editing/gselection.h"
#include "model/contexts/mcontext.h"
#include "model/transfer/mtransfermatrix.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace
{

FPostInitializer gRegionXmlFilters(&PSelectionToXMLFilter::registerFilters, "PSelectionToXMLFilter");

// The identity of an object in memory: equal for the same file or segment
// list within one conversion, which is all the receiver compares.
uint64 regionIdentifier(const void* object)
{
    return static_cast<uint64>(reinterpret_cast<std::uintptr_t>(object));
}

// Both limits are included: 2147483647 passes, 2147483648 does not. At 48000 Hz that is a little
// over 12 hours.
bool fitsRegion(int64 value)
{
    return value >= INT32_MIN && value <= INT32_MAX;
}

// Text of an element around a number or a text.
Veltraxon::String element(const char* open, const std::string& value, const char* close)
{
    // The value is not escaped here, so it must hold no markup; callers pass digits from number(),
    // while file names go through filenameElement.
    Veltraxon::String text;
    text.fromUtf8((std::string(open) + value + close).c_str());
    return text;
}

std::string number(int64 value)
{
    return std::to_string(static_cast<long long>(value));
}

// The folder path followed by the file name, as the path holds them.
bool fullText(FPath* path, Veltraxon::String& text)
{
    // Without a path the text stays untouched, and callers write no file name.
    if (!path) return false;
    path->getFullPath(text);
    text.toWideString();
    return true;
}

// A file name as element text: the characters XML gives a meaning are
// written as references, so that any path reads back as itself.
Veltraxon::String filenameElement(const Veltraxon::String& path)
{
    Veltraxon::String text(u"<filename>");
    // One pass over the source text, so the ampersand of a reference just written is not escaped a
    // second time.
    for (const char16* c = path.text16(); c && *c; ++c)
        switch (*c)
        {
        case u'&':
            text.append(u"&amp;");
            break;
        case u'<':
            text.append(u"&lt;");
            break;
        case u'>':
            text.append(u"&gt;");
            break;
        default:
            text.append(*c);
        }
    text.append(u"</filename>");
    return text;
}

bool isNativePath(FPath* path)
{
    // A null path gives false, so callers can hand over the result of getPath() untested.
    return path && path->isA("FNPath");
}

void writeTextLine(FStream* stream, const Veltraxon::String& text, int32 indent)
{
    PSelectionToXMLFilter::writeLine(stream, text.text16(), indent);
}

// Writes the segments in list order with no position of their own: start is the place in the
// source file, and the place in the joined region follows from the lengths before it.
void writeJoinRegion(FStream* stream, const void* list, const CmContainer& segments)
{
    Veltraxon::String open;
    open.fromUtf8(("<region type = \"join\" id=\"" + std::to_string(regionIdentifier(list)) + "\">").c_str());
    writeTextLine(stream, open, 2);
    CmIterator* walk = segments.newIterator();
    while (CmObject* item = walk->next())
    {
        auto* segment = static_cast<AClusterSegment*>(item);
        AudioStream* source = segment->getStream();
        Veltraxon::String path;
        // A segment whose source is not an audio file on a native path becomes silence of the same
        // length. Leaving it out would pull the segments after it forward in time.
        if (source && source->isA("AudioFile") && isNativePath(source->getPath()) &&
            fullText(source->getPath(), path))
        {
            PSelectionToXMLFilter::writeLine(stream, u"<segment>", 3);
            writeTextLine(stream, filenameElement(path), 4);
            writeTextLine(stream, element("<start>", number(segment->getOffset()), "</start>"), 4);
            writeTextLine(stream, element("<length>", number(segment->getLength()), "</length>"), 4);
            PSelectionToXMLFilter::writeLine(stream, u"</segment>", 3);
        }
        else
        {
            PSelectionToXMLFilter::writeLine(stream, u"<segment type=\"silence\">", 3);
            writeTextLine(stream, element("<length>", number(segment->getLength()), "</length>"), 4);
            PSelectionToXMLFilter::writeLine(stream, u"</segment>", 3);
        }
    }
    delete walk;
    PSelectionToXMLFilter::writeLine(stream, u"</region>", 2);
}

} // namespace

// ---------------------------------------------------------------------------
// The document

PSelectionToXMLFilter::PSelectionToXMLFilter(FStream* stream)
    : UFileFilter(stream, "GSelection", UTextFilter::textFileType())
{
}

void PSelectionToXMLFilter::writeLine(FStream* stream, const char16* text, int32 indent)
{
    // Empty text writes nothing at all, not even tabs or the line feed.
    if (!stream || !text || !*text) return;
    const char16 tab = u'\t';
    for (int32 i = 0; i < indent; ++i)
        stream->writeRaw(&tab, sizeof tab);
    // The stream counts bytes, not characters: a line of 9 characters is 18 bytes.
    stream->writeRaw(text, static_cast<int64>(std::char_traits<char16>::length(text) * sizeof(char16)));
    const char16 feed = u'\n';
    stream->writeRaw(&feed, sizeof feed);
}

// Leaves the root element open, so each header needs one writeFooter after the last region.
void PSelectionToXMLFilter::writeHeader(FStream* stream)
{
    writeLine(stream, u"<?xml version=\"1.0\"?>", 0);
    writeLine(stream, u"<qeb-xml version=\"1.0\">", 1);
}

void PSelectionToXMLFilter::writeFooter(FStream* stream)
{
    if (!stream) return;
    writeLine(stream, u"</qeb-xml>", 1);
    // The array's zero is written too: the text ends with an empty line and a terminating 16-bit
    // zero, which counts in the stream's size and so ends up in the bytes convert() returns.
    const char16 ending[2] = {u'\n', 0};
    stream->writeRaw(ending, sizeof ending);
}

// Writes neither header nor footer; the caller must have written the header. The end is the last
// sample of the range, not the one after it. Without a stream or path it returns false before
// writing anything.
bool PSelectionToXMLFilter::writeFileRegion(FStream* stream, FPath* path, const CmObject* audioFile,
                                            int64 startInFile, int64 end)
{
    Veltraxon::String text;
    if (!stream || !fullText(path, text)) return false;
    Veltraxon::String open;
    open.fromUtf8(("<region id=\"" + std::to_string(regionIdentifier(audioFile)) + "\">").c_str());
    writeTextLine(stream, open, 2);
    writeTextLine(stream, filenameElement(text), 3);
    writeTextLine(stream, element("<start>", number(startInFile), "</start>"), 3);
    writeTextLine(stream, element("<end>", number(end), "</end>"), 3);
    writeLine(stream, u"</region>", 2);
    return true;
}

// Each refusal comes before the counter is raised and before the first write, so a false result
// leaves the document as it was and the caller can go on with the next clip. The counter must be 0
// at the start of a document and be passed on unchanged between its clips.
bool PSelectionToXMLFilter::writeClipRegion(FStream* stream, PAudioClip* clip, int64 start, int64 length,
                                            int32& counter)
{
    AudioCluster* cluster = clip ? clip->getClusterObject() : nullptr;
    if (!stream || !cluster || !clip->isAvailable()) return false;
    if (!fitsRegion(start) || !fitsRegion(length)) return false;
    if (cluster->countSegments() == 1)
    {
        AClusterSegment* segment = cluster->getSegment(0);
        AudioStream* source = segment ? segment->getStream() : nullptr;
        // With a single segment there is nothing to join, so a source without a native file
        // refuses the whole clip instead of becoming silence.
        if (!source || !source->isA("AudioFile") || !isNativePath(source->getPath())) return false;
        // Moves the start from clip samples to file samples. For start 1000, segment offset 500
        // and length 200 the file range is 1500 to 1699.
        const int64 startInFile = start + segment->getOffset();
        // Checked again after the shift, since a start and a length that fit alone can give a sum
        // that does not.
        if (!fitsRegion(startInFile) || !fitsRegion(startInFile + length - 1)) return false;
        if (++counter == 1) writeHeader(stream);
        return writeFileRegion(stream, source->getPath(), source, startInFile, startInFile + length - 1);
    }
    // Stays null when the range covers the whole cluster, which is then used directly. In a
    // cluster of 48000 frames, start 0 with length 48000 needs no copy, start 0 with length 30000
    // does.
    AudioCluster* part = nullptr;
    if (!(start <= 0 && start + length >= cluster->getFrameCount()))
    {
        part = cluster->copyRange(start, length);
        if (!part) return false;
    }
    AudioCluster* list = part ? part : cluster;
    CmLinkedList segments;
    // The list only refers to the segments; they belong to the cluster or to its copy, so the copy
    // is released after the join has been written.
    segments.ownership = 0;
    // Counts from 0 because a copied part begins where the range does. The removal below runs from
    // the last index down, so that taking one out does not shift those still to be tested.
    list->collectSegments(segments, 0, length);
    // A segment that only touches the range's end lies outside it.
    for (int32 i = segments.count() - 1; i >= 0; --i)
        if (static_cast<AClusterSegment*>(segments.at(i))->getStart() >= length) segments.removeAt(i);
    bool written = false;
    if (!segments.isEmpty())
    {
        if (++counter == 1) writeHeader(stream);
        // The id comes from the clip's cluster, not from the temporary copy, so that two ranges of
        // one cluster carry the same id.
        writeJoinRegion(stream, cluster, segments);
        written = true;
    }
    if (part) part->releaseRef();
    return written;
}

bool PSelectionToXMLFilter::accepts(CmObject* object)
{
    return object && object->isA("GSelection");
}

// Items that cannot be written are skipped, and the others still go out. False means that nothing
// was written to the stream.
bool PSelectionToXMLFilter::exportObject(CmObject* object)
{
    if (!object || !object->isA("GSelection") || !stream) return false;
    auto* selection = static_cast<GSelection*>(object);
    double rangeStart = 0.0, rangeEnd = 0.0;
    // The range cuts events only when more than one item is selected; a single event goes out with
    // its full length.
    const bool rangeMode = selection->getSelectionKind() == GSelection::kRangeSelection &&
                           selection->count() > 1 && selection->getRange(rangeStart, rangeEnd);
    int32 counter = 0;
    const std::unique_ptr<CmIterator> items(selection->newSelectionIterator());
    while (items && !items->done())
    {
        CmObject* item = items->next();
        if (!item) continue;
        if (item->isA("MAudioEvent"))
        {
            auto* event = static_cast<MAudioEvent*>(item);
            PAudioClip* clip = event->getAudioClip();
            if (!clip) continue;
            // Offset and length are cut to whole samples of the clip.
            auto start = static_cast<int64>(std::trunc(event->getOffset()));
            auto length = static_cast<int64>(std::trunc(event->getLength()));
            // Stays null outside range mode or for an event without a parent, and the event is
            // then not cut.
            MContext* context = rangeMode && event->getParentNode()
                                    ? MContext::createContext(event->getParentNode())
                                    : nullptr;
            if (context)
            {
                const double rate = clip->getSampleRate();
                const double s = context->getEventStart(event);
                const double e = context->getEventEnd(event);
                // Event and range times are in seconds here, the region in samples, so the
                // differences are converted at the clip's rate and truncated.
                const auto frames = [rate](double seconds) { return static_cast<int64>(seconds * rate); };
                // For an event from 10 s to 20 s, a range from 12 s to 15 s and 48000 Hz, the
                // start grows by 96000 and the length goes from 480000 to 480000 - 96000 - 240000
                // = 144000, which is 3 s. A range from 5 s to 15 s, or one starting exactly at 10
                // s, takes the other branch, which cuts the end and leaves the start.
                if (rangeStart > s && rangeStart < e)
                {
                    start += frames(rangeStart - s);
                    length -= frames(rangeStart - s);
                    if (e > rangeEnd) length -= frames(e - rangeEnd);
                }
                else if (rangeEnd > s && rangeEnd < e)
                    length -= frames(e - rangeEnd);
                context->releaseRef();
            }
            writeClipRegion(stream, clip, start, length, counter);
        }
        else if (item->isA("PAudioClip"))
        {
            auto* clip = static_cast<PAudioClip*>(item);
            writeClipRegion(stream, clip, 0, clip->getFrameCount(), counter);
        }
        else if (item->isA("PRegionClip"))
        {
            auto* region = static_cast<PRegionClip*>(item);
            if (region->getClip())
                writeClipRegion(stream, region->getClip(), region->getStart(), region->getLength(), counter);
        }
    }
    // The header exists only if a region was written, so the footer depends on the same counter.
    if (counter > 0) writeFooter(stream);
    return counter > 0;
}

bool PSelectionToXMLFilter::registerFilters()
{
    UConverter* converter = UConverter::instance();
    if (!converter) return false;
    // The last filter added accepts nearly any object, the three before it one class each; keep
    // this in mind when changing the order.
    converter->addFileFilter(new PSelectionToXMLFilter);
    converter->addFileFilter(new PTransferToXMLFilter);
    converter->addFileFilter(new PClipToXMLFilter);
    converter->addFileFilter(new PIMediumToXMLFilter);
    return true;
}

bool PSelectionToXMLFilter::convert(CmObject* object, std::vector<uint8>& bytes)
{
    // Cleared first, so a failed conversion leaves no old bytes behind.
    bytes.clear();
    UConverter* converter = UConverter::instance();
    UFileFilter* filter =
        converter ? converter->findFileFilter(object, &UTextFilter::textFileType()) : nullptr;
    if (!filter) return false;
    FMemoryStream stream;
    // The filter is shared and outlives this call, while the memory stream is local. Its former
    // stream is therefore put back before the result is tested, on failure too.
    FStream* kept = filter->getStream();
    filter->setStream(&stream);
    const bool written = filter->exportObject(object);
    filter->setStream(kept);
    if (!written || stream.getSize() == 0) return false;
    const auto* data = static_cast<const uint8*>(stream.getData());
    bytes.assign(data, data + stream.getSize());
    return true;
}

// ---------------------------------------------------------------------------
// Transfers

PTransferToXMLFilter::PTransferToXMLFilter(FStream* stream)
    : UFileFilter(stream, "MTransferMatrix", UTextFilter::textFileType())
{
}

bool PTransferToXMLFilter::exportObject(CmObject* object)
{
    if (!object || !object->isA("MTransferMatrix") || !stream) return false;
    auto* matrix = static_cast<MTransferMatrix*>(object);
    // One counter serves both passes, the transfer records and then the tracks, so the document
    // gets a single header and footer.
    int32 counter = 0;
    const CmTArray<MTransferEvent*>& records = matrix->getTransferEvents();
    for (int32 i = 0; i < records.count(); ++i)
    {
        MTransferEvent* const* record = records.at(i);
        CmObject* item = record && *record ? (*record)->getObject() : nullptr;
        if (!item) continue;
        if (item->isA("PAudioClip"))
        {
            auto* clip = static_cast<PAudioClip*>(item);
            PSelectionToXMLFilter::writeClipRegion(stream, clip, 0, clip->getFrameCount(), counter);
        }
        else if (item->isA("PRegionClip") && static_cast<PRegionClip*>(item)->getClip())
        {
            auto* region = static_cast<PRegionClip*>(item);
            PSelectionToXMLFilter::writeClipRegion(stream, region->getClip(), region->getStart(),
                                                   region->getLength(), counter);
        }
    }
    CmLinkedList tracks;
    tracks.ownership = 0;
    matrix->collectTracks(tracks);
    for (int32 t = 0; t < tracks.count(); ++t)
    {
        auto* track = static_cast<MTransferTrack*>(tracks.at(t));
        // A track with neither a template nor a source is left out with its events.
        if (!track || (!track->getTrackTemplate() && !track->getSource())) continue;
        CmIterator* walk = track->getEvents().newIterator();
        while (CmObject* item = walk->next())
        {
            if (!item->isA("MAudioEvent")) continue;
            auto* event = static_cast<MAudioEvent*>(item);
            if (!event->getAudioClip()) continue;
            // Events are written with their whole length here; no selection range is applied.
            PSelectionToXMLFilter::writeClipRegion(
                stream, event->getAudioClip(), static_cast<int64>(std::trunc(event->getOffset())),
                static_cast<int64>(std::trunc(event->getLength())), counter);
        }
        delete walk;
    }
    if (counter > 0) PSelectionToXMLFilter::writeFooter(stream);
    return counter > 0;
}

// ---------------------------------------------------------------------------
// Clips

PClipToXMLFilter::PClipToXMLFilter(FStream* stream)
    : UFileFilter(stream, "PAudioClip", UTextFilter::textFileType())
{
}

bool PClipToXMLFilter::exportObject(CmObject* object)
{
    if (!object || !object->isA("PAudioClip") || !stream) return false;
    auto* clip = static_cast<PAudioClip*>(object);
    // Counts a single region: success means the header is written and the footer can follow
    // without a test, failure means nothing was written.
    int32 counter = 0;
    // A clip too long for the region's 32-bit values is refused, not wrapped.
    if (!PSelectionToXMLFilter::writeClipRegion(stream, clip, 0, clip->getFrameCount(), counter))
        return false;
    PSelectionToXMLFilter::writeFooter(stream);
    return true;
}

// ---------------------------------------------------------------------------
// Media

namespace
{

// The medium's attribute list, or null.
WzMedia::IAttributes* mediumInfo(CmObject* object)
{
    void* answer = nullptr;
    if (!object || object->queryInterface(WzMedia::IMedium::iid, &answer) != Veltraxon::kResultOk || !answer)
        return nullptr;
    auto* medium = static_cast<WzMedia::IMedium*>(answer);
    WzMedia::IAttributes* info = medium->getInfo();
    // Gives back the reference queryInterface added. The list is still used after this, so the
    // caller must keep the object alive meanwhile.
    medium->release();
    return info;
}

FPath* mediumPath(WzMedia::IAttributes* info)
{
    // A null list gives a null path, and so does an attribute that holds another kind of object,
    // so callers need to test only the path.
    CmObject* path = info ? MediaInfo::getObject(info, "FilePath") : nullptr;
    return path && path->isA("FPath") ? static_cast<FPath*>(path) : nullptr;
}

} // namespace

PIMediumToXMLFilter::PIMediumToXMLFilter(FStream* stream)
    : UFileFilter(stream, "CmObject", UTextFilter::textFileType())
{
}

bool PIMediumToXMLFilter::accepts(CmObject* object)
{
    if (!object) return false;
    // Turns down only an audio medium without a file path. An object with no attribute list is
    // accepted here and refused by exportObject, which finds no path for it.
    WzMedia::IAttributes* info = mediumInfo(object);
    if (!info) return true;
    std::string type;
    if (MediaInfo::getText(info, "MediaType", type) && type == "Audio") return mediumPath(info) != nullptr;
    return true;
}

bool PIMediumToXMLFilter::exportObject(CmObject* object)
{
    WzMedia::IAttributes* info = mediumInfo(object);
    FPath* path = mediumPath(info);
    // A path can come only from a list, so this test covers info as well.
    if (!path || !stream) return false;
    Variant count;
    // Read before the header is written, so that a medium without a frame count leaves the stream
    // untouched.
    if (info->getAttribute("MediaFrameCount", count) != Veltraxon::kResultOk) return false;
    // The end is the last frame: 48000 frames give 0 to 47999. A count that is not an integer
    // gives -1.
    const int64 end = count.getKind() == Variant::kInteger ? count.intValue - 1 : -1;
    PSelectionToXMLFilter::writeHeader(stream);
    // The id is taken from the medium object itself, where clip regions use their audio file or
    // cluster.
    PSelectionToXMLFilter::writeFileRegion(stream, path, object, 0, end);
    PSelectionToXMLFilter::writeFooter(stream);
    return true;
}
