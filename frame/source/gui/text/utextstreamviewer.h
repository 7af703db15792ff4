#pragma once
// A view of the 8-bit text held in a stream, read without loading it: one
// pass over the stream records where each line starts (a line ends with CR,
// LF, CR LF or LF CR, and a line is recorded only when a byte follows the
// end), the view sizes itself to the lines, and every redraw seeks to the
// first visible line and reads and draws only the visible ones, word by
// word. Words found in a keyword list are drawn in the list's colour.

#include "base/strings/fstring.h"
#include "gui/graphics/ufont.h"
#include "gui/views/uview.h"

#include <vector>

class CmHashTable;
class FStream;

// A string over a text it does not own: for looking words up in a table of
// strings without copying them.
class CmTmpString : public CmString
{
    CM_DECLARE_CLASS_IDENTITY(CmTmpString, CmString)

    explicit CmTmpString(const char16* text);
    // A temporary string over its own copy of the text would free nothing:
    // the copy is a plain string of the same text.
    CmObject* clone() const override;
    ~CmTmpString() override;
    CmTmpString(const CmTmpString&) = delete;
    CmTmpString& operator=(const CmTmpString&) = delete;
};

class UKeywordList : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UKeywordList, CmObject)

    UKeywordList();
    // Keywords up to a null entry.
    explicit UKeywordList(const char16* const* words);
    UKeywordList(const UKeywordList& other);
    UKeywordList& operator=(const UKeywordList&) = delete;
    CmObject* clone() const override { return new UKeywordList(*this); }
    ~UKeywordList() override;

    void addKeyword(const char16* word);
    void addKeywords(const char16* const* words);
    // Exactly the word (the strings' equality).
    bool contains(const char16* word) const;

    const UColor& getColor() const { return color; }
    void setColor(const UColor& newColor) { color = newColor; }

private:
    UColor color;
    CmHashTable* keywords;
};

class UTextStreamViewer : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UTextStreamViewer, UView)

    static constexpr int32 kMinimumWidth = 2500;
    static constexpr int32 kTabBlanks = 4;
    static constexpr uint32 kReadBlock = 10240;

    // The state of the line scan between blocks of bytes.
    struct LineScan
    {
        int32 state = 0;
        int64 offset = 0;
    };
    // Feeds bytes to the line scan, appending the start of every new line.
    static void scanLines(LineScan& scan, const uint8* bytes, size_t count, std::vector<int64>& starts);

    UTextStreamViewer(const Veltraxon::Rect& frame, FStream* stream);
    UTextStreamViewer(const UTextStreamViewer& other);
    UTextStreamViewer& operator=(const UTextStreamViewer&) = delete;
    CmObject* clone() const override { return new UTextStreamViewer(*this); }
    ~UTextStreamViewer() override;

    void setStream(FStream* newStream);
    FStream* getStream() const { return stream; }
    void setFont(const UFont& newFont);
    const UFont& getFont() const { return font; }
    void setLeftMargin(int32 blanks);
    // Takes a reference on the list (null: none).
    void setKeywords(UKeywordList* list);
    UKeywordList* getKeywords() const { return keywords; }
    const std::vector<int64>& getLineStarts() const { return lineStarts; }
    int32 getLineHeight() const { return font.getSize(); }

    void scrollToLine(int32 line);
    // Scrolls to the first line from `firstLine` on whose bytes contain the
    // text (as 8-bit text in the system encoding); the line, or -1.
    int32 findLine(const char16* text, int32 firstLine);
    void updateSize();

    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool onMouseDown(const Veltraxon::Point&) override { return true; }
    bool attached(UView* parent) override;

private:
    void buildLineIndex();
    bool isShownAndVisible();
    void placeFrame(const Veltraxon::Rect& frame, bool redraw);

    UKeywordList* keywords = nullptr;
    FStream* stream = nullptr;
    UFont font;
    int32 leftMargin = 1;
    std::vector<int64> lineStarts;
};
