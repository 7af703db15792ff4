#pragma once
// Forms built in code. UFormLayouter keeps a writing cursor in a rectangle
// of a target view and places labels, buttons, text edits, group frames,
// string lists and separators one after another, line by line, with the
// spacing and heights of the scheme, adding each new control to the target.
//
// ULineBatch collects horizontal and vertical segments (a grid), joins a
// segment with the one before when both lie on one line and overlap, and
// draws them through a draw port in batches, one call for many segments.

#include "base/containers/cmcontainer.h"
#include "gui/graphics/upen.h"
#include "gui/graphics/urect.h"

#include <vector>

class UDrawPort;
class UFrame;
class ULabel;
class USeparator;
class UStringList;
class UTextButton;
class UTextEdit;
class UValue;
class UView;

class UFormLayouter : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UFormLayouter, CmObject)

    enum Alignment : int16
    {
        kCenter = 0,
        kLeft = 1,
        kRight = 2,
        kSpread = 3,
    };

    // Over the whole of the view (not held).
    explicit UFormLayouter(UView* target);
    CmObject* clone() const override { return new UFormLayouter(*this); }

    // The scheme's spacing and line height, the cursor at the top-left, left
    // alignment.
    void reset();
    // 1 left, 2 right, 0 centre, 3 spread; other values change nothing.
    void setAlignment(int16 mode);
    void newLine();
    void halfLine();
    void previousLine();
    // The cursor to the bottom line of that height (-1: the line height);
    // the line it was on is remembered.
    void moveToBottom(int32 height);
    void moveToTop();
    // Without a remembered line: from the cursor to the bottom; with one:
    // between it and the cursor's line.
    URect getRemainingRect() const;
    // The next item of the line.
    URect placeItem(int32 width);
    // One item in each rectangle, in the line.
    void placeRow(int32 width, std::vector<URect>& rects);

    ULabel* addLabel(int32 width, const char16* text, uint16 attachment);
    // As wide as the text in the scheme's label font.
    ULabel* addLabel(const char16* text, uint16 attachment);
    UTextButton* addButton(int32 width, int32 tag, uint16 attachment, const char16* title);
    // The scheme's button width.
    UTextButton* addButton(int32 tag, uint16 attachment, const char16* title);
    // The edit's value, title and field width are its constructor's; then a
    // new line.
    UTextEdit* addTextEdit(int32 width, UValue* value, const char16* title, int32 fieldWidth,
                           uint16 attachment);
    UTextEdit* addTextEdit(UValue* value, const char16* title, int32 fieldWidth, uint16 attachment);
    // A group frame of `kind` (the frame's constructor) `height` high.
    UFrame* addFrame(int32 width, int32 height, int32 kind, const char16* title);
    UFrame* addFrame(int32 height, int32 kind, const char16* title);
    UStringList* addStringList(int32 width, int32 height);
    UStringList* addStringList(int32 height);
    // A separator over the whole width, half a spacing high.
    USeparator* addSeparator();
    // Every view of the iterator takes the widest one's width; with a target
    // each is also added to it (which takes over the caller's reference). The
    // largest right edge afterwards, 0 without views.
    static int32 equalizeWidths(CmIterator& views, UView* target);

    const URect& getArea() const { return area; }
    int32 getCursorX() const { return cursorX; }
    int32 getCursorY() const { return cursorY; }
    int32 getLineHeight() const { return lineHeight; }
    void setLineHeight(int32 height) { lineHeight = height; }
    int32 getSpacing() const { return spacing; }
    void setSpacing(int32 value) { spacing = value; }
    int16 getAlignment() const { return alignment; }
    bool isAtTop() const { return atTop != 0; }

private:
    // The cursor back to the start of the line for the alignment.
    void lineStart();
    void addToTarget(UView* view, uint16 attachment);

    URect area;
    int32 cursorX = 0;
    int32 cursorY = 0;
    int32 lineHeight = 0;
    int32 spacing = 0;
    int32 mark = -1;
    int16 alignment = kLeft;
    int16 atTop = 1;
    UView* target = nullptr;
};

class ULineBatch
{
public:
    // No buffer and no port: nothing is queued.
    ULineBatch();
    // Room for `capacity` segments (at least one), drawn through `port` (not
    // owned) with the pen the port has now.
    ULineBatch(UDrawPort* port, int32 capacity);
    ULineBatch(const ULineBatch&) = delete;
    ULineBatch& operator=(const ULineBatch&) = delete;
    // Draws what is queued.
    ~ULineBatch();

    // The pen of the next flush and later ones.
    void setPen(const UPen& pen);
    void addLine(int32 x1, int32 y1, int32 x2, int32 y2);
    // Draws the queued segments in one call and empties the queue.
    void flush();

    // Integers queued (four per segment).
    int32 getCount() const { return count; }
    int32 getCapacity() const { return capacity; }
    const int32* getBuffer() const { return buffer.data(); }
    // How often segments were drawn.
    int32 getFlushCount() const { return flushes; }

private:
    std::vector<int32> buffer;
    UDrawPort* port = nullptr;
    int32 count = 0;
    int32 capacity = 0;
    UPen pen;
    bool penSet = false;
    int32 flushes = 0;
};
