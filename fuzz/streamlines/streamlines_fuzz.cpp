// The text stream viewer over a viewed file's bytes: the line index, then
// drawing every line word by word with a keyword list, and a search.
#include "base/streams/fmemorystream.h"
#include "gui/text/utextstreamviewer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* stream = new FMemoryStream;
    stream->writeRaw(data, static_cast<int64>(size));
    stream->rewind();
    auto* viewer = new UTextStreamViewer(Veltraxon::Rect(0, 0, 200, 100), stream);
    stream->releaseRef();
    static const char16* const kStreamLinesKeywords[] = {u"if", u"else", u"\u00e9t\u00e9", nullptr};
    auto* keywords = new UKeywordList(kStreamLinesKeywords);
    viewer->setKeywords(keywords);
    keywords->releaseRef();
    const int32 lines = static_cast<int32>(viewer->getLineStarts().size());
    // Drawing without a window measures and reads every line.
    viewer->draw(Veltraxon::Rect(0, 0, 200, (lines + 1) * viewer->getLineHeight()));
    viewer->findLine(u"if", 0);
    viewer->releaseRef();
    return 0;
}
