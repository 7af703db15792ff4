#pragma once
// The on-screen piano keyboard: up to 128 keys drawn left to right (black
// keys hanging from the top) or bottom to top (black keys on the left). The
// key states live in a bit set that several views and their owner may share;
// the view only draws them and turns clicks and drags into key presses. What
// a pressed key means is the owner's business: it listens to the view (update
// with message 1) or to the set.

#include "gui/graphics/ucolor.h"
#include "gui/views/uview.h"

class CmBitSet;
class UDrawPort;
class UTimer;

class PKeyboardView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PKeyboardView, UView)

    static constexpr uint16 kHorizontal = 0x1;
    static constexpr uint16 kVertical = 0x2;
    static constexpr uint16 kToggle = 0x4;
    static constexpr uint16 kTextNote = 0x8;
    static constexpr uint16 kFlatAppearance = 0x10;
    static constexpr uint16 kBlockForm = 0x20;
    static constexpr uint16 kSendRangeMessages = 0x40;
    static constexpr uint16 kNoBlackOffsets = 0x80;
    static constexpr uint16 kWhitesUnderBlacks = 0x100;
    static constexpr uint16 kDrawWholeKeysOnly = 0x200;
    static constexpr uint16 kUseTopWhiteNote = 0x400;
    // Set by program code only: one more pixel of margin and a frame.
    static constexpr uint16 kFramed = 0x8000;

    // Range timer tags: toward lower keys, toward higher keys, stop.
    static constexpr int32 kRangeLower = 1000;
    static constexpr int32 kRangeHigher = 2000;
    static constexpr int32 kRangeStop = 3000;

    // The style word of a description's flag text (whole words only).
    static uint16 parseStyle(const char* text);

    // 0 for a white key, 1..5 for C#, D#, F#, G#, A#.
    static int32 keyKind(int32 key);

    // A null set makes a 128-bit one of the view's own.
    PKeyboardView(const Veltraxon::Rect& frame, uint16 style, CmBitSet* keyStates = nullptr);
    // Every field; its own reference to the shared set, no range timer.
    PKeyboardView(const PKeyboardView& other);
    PKeyboardView& operator=(const PKeyboardView&) = delete;
    ~PKeyboardView() override;
    CmObject* clone() const override { return new PKeyboardView(*this); }

    // Virtual operations, in slot order.
    virtual int32 getKeyAt(const Veltraxon::Point& where);
    virtual bool getKeyRect(int32 key, Veltraxon::Rect& out);
    virtual void setKeyWidth(double width);
    virtual void drawKeyLabel(int32 key, const Veltraxon::Rect& r, UDrawPort& port);
    virtual void refreshKeys();

    bool draw(const Veltraxon::Rect& update) override;
    bool drawBackground(const Veltraxon::Rect& area) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    void update(CmObject* sender, int32 code) override;
    URect& updateSizeRect(URect& out) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseUp(const Veltraxon::Point&) override { return true; }
    bool onMouseMove(const Veltraxon::Point&) override { return true; }
    bool onMouseEnter(const Veltraxon::Point&) override { return true; }
    bool onMouseLeave(const Veltraxon::Point&) override { return true; }

    // The listener is told (update with this view, 1) of key changes; no
    // reference is held.
    void setListener(CmObject* object, int32 tag)
    {
        listener = object;
        listenerTag = tag;
    }
    CmObject* getListener() const { return listener; }
    int32 getListenerTag() const { return listenerTag; }

    void setKeyState(int32 key, bool on, bool notify);
    void setKeyStateSilently(int32 key, bool on) { setKeyState(key, on, false); }
    bool isKeyPressed(int32 key) const;
    // Tells the listener once, and only when a key was pressed.
    void releaseAllKeys();
    void copyKeyStates(const CmBitSet& states);
    CmBitSet* getKeyStates() const { return keyStates; }

    void setKeyColor(int32 key, const UColor& color);
    void resetKeyColor(int32 key);
    void resetAllKeyColors();
    const UColor& getKeyColor(int32 key) const { return keyColors[key & 127]; }
    void setWhiteKeyColor(const UColor& color);
    void setBlackKeyColor(const UColor& color);
    void setPressedWhiteColor(const UColor& color);
    void setPressedBlackColor(const UColor& color);
    void setPressedColors(const UColor& white, const UColor& black)
    {
        setPressedWhiteColor(white);
        setPressedBlackColor(black);
    }
    const UColor& getWhiteKeyColor() const { return whiteKeyColor; }
    const UColor& getBlackKeyColor() const { return blackKeyColor; }
    const UColor& getPressedWhiteColor() const { return pressedWhiteColor; }
    const UColor& getPressedBlackColor() const { return pressedBlackColor; }

    void fitKeyWidth(int32 count);
    double getKeyWidth() const { return keyWidth; }
    void setLowKey(int32 key) { lowKey = key; }
    int32 getLowKey() const { return lowKey; }
    uint16 getStyle() const { return style; }
    int32 getHoverKey() const { return hoverKey; }
    void invalidateKey(int32 key);

    // 3000 stops; another tag starts a 250 ms timer unless one runs.
    void setRangeTimer(int32 tag);
    UTimer* getRangeTimer() const { return rangeTimer; }

protected:
    bool isHorizontal() const { return (style & kHorizontal) != 0; }
    // The black keys' length.
    int32 blackLength() const;
    // The boundary of the key's left (horizontal) or lower (vertical) edge.
    double keyPosition(int32 key) const;
    bool anyPressed() const;
    // The keys of `update`, into the view or an offscreen of the area.
    virtual void paintKeys(UDrawPort& port, const Veltraxon::Rect& update);
    void drawHorizontal(UDrawPort& port, const Veltraxon::Rect& update, bool pressedShown);
    void drawVertical(UDrawPort& port, const Veltraxon::Rect& update, bool pressedShown);

    uint16 style = 0;
    int16 hoverKey = -1;
    double keyWidth = 10.0;
    CmBitSet* keyStates = nullptr;
    CmObject* listener = nullptr;
    int32 listenerTag = 0;
    uint8 flat = 0;
    uint8 blockForm = 0;
    int32 lowKey = 0;
    UColor keyColors[128];
    UColor whiteKeyColor{UColor::kWhite};
    UColor pressedWhiteColor{UColor::kGray20};
    UColor pressedBlackColor{UColor::kGray20};
    UColor blackKeyColor{UColor::kBlack};
    UTimer* rangeTimer = nullptr;
};
