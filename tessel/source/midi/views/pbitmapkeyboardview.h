#pragma once
// The piano keyboard drawn from one skin bitmap: 13 key images along it (C
// to B, then a C without a right neighbour) and 6 state rows across it
// (black, white, black under the mouse, white under the mouse, black
// pressed, white pressed). Key states, listener, style and mouse play are
// the plain keyboard's; geometry, hit test and drawing are the bitmap's,
// and the key under the mouse is highlighted. A vertical bitmap counts its
// images from the bottom and stands its state rows as columns. The keys are
// the indices of the key-state set, the first being a C.

#include "midi/views/pkeyboardview.h"

class FViewNode;
class UBitmap;

class PBitmapKeyboardView : public PKeyboardView
{
public:
    // A view of a description's keyboard element: "bitmap" (a skin bitmap by
    // name), "style", "blacklength" (20), "blackshift" (0), "keyspacing" (0)
    // and the element's rectangle. None without the bitmap, or when it is
    // smaller than 13 by 13 pixels (one a key image and state at least).
    static PBitmapKeyboardView* createFromAttributes(FViewNode* node, CmBitSet* keyStates, CmObject* listener,
                                                     int32 listenerTag);

    // The bitmap gets a reference of the view's own.
    PBitmapKeyboardView(const Veltraxon::Rect& frame, UBitmap* bitmap, uint16 style, CmBitSet* keyStates,
                        const UColor& whiteKeyColor);
    PBitmapKeyboardView(const PBitmapKeyboardView& other);
    PBitmapKeyboardView& operator=(const PBitmapKeyboardView&) = delete;
    ~PBitmapKeyboardView() override;
    CmObject* clone() const override { return new PBitmapKeyboardView(*this); }

    // Virtual operations after the plain keyboard's, in slot order.
    // Also sets the black keys' length to half of it.
    virtual void setFrameSize(int32 size);
    virtual void setBlackLength(int32 length);
    // Moves centred black keys ("noblackoffsets") toward the lower key.
    virtual void setBlackShift(int32 shift);
    virtual void setKeySpacing(int32 spacing);

    int32 getKeyAt(const Veltraxon::Point& where) override;
    // False for an index outside the key-state set.
    bool getKeyRect(int32 key, Veltraxon::Rect& out) override;
    void setKeyWidth(double width) override;
    void refreshKeys() override;
    bool draw(const Veltraxon::Rect& update) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseMove(const Veltraxon::Point& where) override;
    bool onMouseEnter(const Veltraxon::Point& where) override;
    bool onMouseLeave(const Veltraxon::Point& where) override;

    int32 countKeys() const;
    int32 getFrameSize() const { return frameSize; }
    int32 getBlackLength() const { return blackLength; }
    int32 getBlackShift() const { return blackShift; }
    int32 getKeySpacing() const { return keySpacing; }
    double getBlackWidth() const { return blackWidth; }
    // For C#, D#, F#, G#, A# (kinds 1 to 5): how far the black key reaches
    // back from its white-key boundary.
    double getBlackOffset(int32 kind) const { return kind >= 1 && kind <= 5 ? blackOffsets[kind - 1] : 0.0; }
    UBitmap* getBitmap() const { return keyBitmap; }

protected:
    void paintKeys(UDrawPort& port, const Veltraxon::Rect& update) override;
    bool isVerticalImage() const { return !isHorizontal() && (style & kVertical) != 0; }
    bool hasOrientation() const { return (style & (kHorizontal | kVertical)) != 0; }
    // Where the key's white-key boundary lies along the keyboard.
    double positionOf(int32 key) const;
    // The key's area: a white key's whole image, a black key's hit area.
    Veltraxon::Rect spriteRect(double position, int32 kind) const;
    void setHover(int32 key);

    UBitmap* keyBitmap = nullptr;
    double blackOffsets[5] = {};
    double blackWidth = 0;
    int32 blackLength = 0;
    int32 frameSize = 0;
    int32 blackShift = 0;
    int32 keySpacing = 0;
};
