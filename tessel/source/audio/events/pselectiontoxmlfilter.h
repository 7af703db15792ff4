#pragma once
// The region XML of audio material leaving the program (dragged out, or
// copied to the system clipboard): for every piece of audio the file and the
// frame range it uses. Four file filters convert, one per source class
// (selection, transfer, clip, medium), all to the plain-text file type; the
// converter writes through them into a memory stream whose bytes become the
// text of the drag or the clipboard.
//
// The text is UTF-16 in host order without a byte-order mark, one element per
// line with tab indents, and ends in a zero code unit. A document starts with
// its header at the first region and ends with the footer only when a region
// was written: no region, no bytes. Region values are 32-bit: a region that
// does not fit (past 2^31 frames, about 12 hours at 48 kHz) is not written,
// like any other region that cannot be.

#include "base/convert/ufilefilter.h"

#include <vector>

class FPath;
class FStream;
class PAudioClip;

class PSelectionToXMLFilter : public UFileFilter
{
    CM_DECLARE_CLASS_NO_RECORD(PSelectionToXMLFilter, UFileFilter)

    explicit PSelectionToXMLFilter(FStream* stream = nullptr);
    PSelectionToXMLFilter(const PSelectionToXMLFilter& other) = default;
    ~PSelectionToXMLFilter() override = default;

    // A selection (or an object derived from it).
    bool accepts(CmObject* object) override;
    bool canExport() override { return true; }
    bool exportObject(CmObject* object) override;

    // The start-up step: one filter of each kind for the converter.
    static bool registerFilters();

    // One region of a clip, counted; false (nothing written) when it cannot
    // be written.
    static bool writeClipRegion(FStream* stream, PAudioClip* clip, int64 start, int64 length, int32& counter);
    static bool writeFileRegion(FStream* stream, FPath* path, const CmObject* audioFile, int64 startInFile,
                                int64 end);
    // Nothing for an empty text; else the tabs, the text and a line feed.
    static void writeLine(FStream* stream, const char16* text, int32 indent);
    static void writeHeader(FStream* stream);
    static void writeFooter(FStream* stream);

    // The region XML of an object as the converter writes it for a drag or
    // the clipboard; false, no bytes, when no filter takes the object or it
    // writes nothing.
    static bool convert(CmObject* object, std::vector<uint8>& bytes);
};

class PTransferToXMLFilter : public UFileFilter
{
    CM_DECLARE_CLASS_NO_RECORD(PTransferToXMLFilter, UFileFilter)

    explicit PTransferToXMLFilter(FStream* stream = nullptr);
    PTransferToXMLFilter(const PTransferToXMLFilter& other) = default;
    ~PTransferToXMLFilter() override = default;

    bool canExport() override { return true; }
    bool exportObject(CmObject* object) override;
};

class PClipToXMLFilter : public UFileFilter
{
    CM_DECLARE_CLASS_NO_RECORD(PClipToXMLFilter, UFileFilter)

    explicit PClipToXMLFilter(FStream* stream = nullptr);
    PClipToXMLFilter(const PClipToXMLFilter& other) = default;
    ~PClipToXMLFilter() override = default;

    bool canExport() override { return true; }
    // The whole clip as one region, then the footer.
    bool exportObject(CmObject* object) override;
};

class PIMediumToXMLFilter : public UFileFilter
{
    CM_DECLARE_CLASS_NO_RECORD(PIMediumToXMLFilter, UFileFilter)

    explicit PIMediumToXMLFilter(FStream* stream = nullptr);
    PIMediumToXMLFilter(const PIMediumToXMLFilter& other) = default;
    ~PIMediumToXMLFilter() override = default;

    // Anything but an audio medium without a file path.
    bool accepts(CmObject* object) override;
    bool canExport() override { return true; }
    // The medium's file from its start to "MediaFrameCount" - 1 (-1 when the
    // count is not an integer); false without a count.
    bool exportObject(CmObject* object) override;
};
