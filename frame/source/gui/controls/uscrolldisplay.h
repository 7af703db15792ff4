#pragma once
// A ticker: the display's value text runs horizontally in a loop inside a
// scroll view, a repeat of the text following at a fixed gap so that the
// loop has no seam. A repeating timer moves the scroll position a few pixels
// a tick; once the position reaches the repeat it jumps back to 0, where the
// text stood. Mode 1 runs three steps a tick at a tenth of the interval back
// to the start and stops there. A click stops or restarts the run, a drag
// moves the text by hand.
//
// The text views are made by a definition object, so that skins choose
// between platform-font text (`UScrollDisplayDef`, full text displays that
// never cut their text) and bitmap-font text (`UBitmapScrollDisplayDef`).
// Scrolling only changes the scroll view's position value; the text is
// measured at layout only.

#include "gui/controls/ucontrol.h"
#include "gui/text/utextdisplay.h"

class UBitmapFont;
class UScrollView;
class UTimer;

// A text display that draws its whole text, never shortened.
class UFullTextDisplay : public UTextDisplay
{
public:
    // The class information stays the text display's: it is one to whoever
    // asks.
    using UTextDisplay::UTextDisplay;
    UFullTextDisplay(const UFullTextDisplay& other) = default;
    CmObject* clone() const override { return new UFullTextDisplay(*this); }

    void drawText(UDrawPort& port, const URect& rect) override;
};

class UScrollDisplayDef : public CmObject
{
    CM_DECLARE_CLASS(UScrollDisplayDef, CmObject)

    UScrollDisplayDef() = default;
    UScrollDisplayDef(const UScrollDisplayDef& other) = default;

    // A new view showing `value` (null: its own), the caller takes it over.
    virtual UView* createTextView(const Veltraxon::Rect& rect, UValue* value);
    // The width of the view's text; 0 for a view this definition did not make.
    virtual int32 getTextWidth(UView* view);
};

class UBitmapScrollDisplayDef : public UScrollDisplayDef
{
    CM_DECLARE_CLASS(UBitmapScrollDisplayDef, UScrollDisplayDef)

    // Keeps a reference to the font (null allowed).
    explicit UBitmapScrollDisplayDef(UBitmapFont* font);
    UBitmapScrollDisplayDef();
    UBitmapScrollDisplayDef(const UBitmapScrollDisplayDef& other);
    UBitmapScrollDisplayDef& operator=(const UBitmapScrollDisplayDef&) = delete;
    ~UBitmapScrollDisplayDef() override;

    UView* createTextView(const Veltraxon::Rect& rect, UValue* value) override;
    int32 getTextWidth(UView* view) override;

    UBitmapFont* getBitmapFont() const { return bitmapFont; }

private:
    UBitmapFont* bitmapFont = nullptr;
};

class UScrollDisplay : public UControl
{
    CM_DECLARE_CLASS(UScrollDisplay, UControl)

    // The scroll view's style gets these bits on top of the given ones: a
    // transparent client and content moved by redrawing, not by copying.
    static constexpr uint64 kScrollViewBits = 0x880;

    // Takes over `definition` (null: a plain one); holds `modeValue` (null:
    // its own 0..1). Without a value the display binds a string value of its
    // own while its text views make theirs. Starts running.
    UScrollDisplay(const Veltraxon::Rect& frame, UValue* value, int32 style, UScrollDisplayDef* definition,
                   UValue* modeValue, const char16* title);
    UScrollDisplay();
    // A copy of the settings and the values; it builds its own views and
    // runs with a timer of its own once it is told to.
    UScrollDisplay(const UScrollDisplay& other);
    UScrollDisplay& operator=(const UScrollDisplay&) = delete;
    ~UScrollDisplay() override;

    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    // "Timer" moves the text; nothing else is handled.
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool onMouseDown(const Veltraxon::Point& where) override;

    // Every start makes a new timer; a stop destroys it.
    void setRunning(bool run);
    bool isRunning() const { return running; }
    // A new mode restarts a running timer with the mode's period.
    void setMode(int32 mode);
    int32 getMode() const;
    void setFont(const UFont& font);
    void setBackgroundBrush(const UBrush& brush);
    // Measures the text and places the text, its repeat and the range.
    void layout();

    // The creator sets these and then restarts a running display; the gap
    // takes effect at the next layout.
    void setGap(int32 pixels) { gap = pixels; }
    void setScrollStep(int32 pixels) { scrollStep = pixels; }
    void setInterval(int32 milliseconds) { interval = milliseconds; }
    int32 getGap() const { return gap; }
    int32 getScrollStep() const { return scrollStep; }
    int32 getInterval() const { return interval; }
    // The timer's period now: the interval, a tenth of it in mode 1; never
    // below 1 ms.
    int32 getPeriod() const;

    // Pixels the text has moved to the left.
    UValue* getPositionValue() const { return positionValue; }
    UValue* getModeValue() const { return modeValue; }
    int32 getPosition() const;
    // The left edge of the repeat: where the position wraps.
    int32 getRepeatStart() const;
    UScrollView* getScrollView() const { return scrollView; }
    UView* getTextView() const { return textView; }
    UView* getRepeatView() const { return repeatView; }
    UScrollDisplayDef* getDefinition() const { return definition; }
    UTimer* getTimer() const { return scrollTimer; }

    // A dragged position brought into 0..repeatStart - 1.
    static int32 wrapPosition(int64 position, int32 repeatStart);

private:
    void build(UValue* textValue);
    void startPosition();
    void stopTimer();

    int32 gap = 10;
    int32 scrollStep = 1;
    int32 interval = 150;
    bool running = false;
    UValue* modeValue = nullptr;
    UScrollView* scrollView = nullptr;
    UValue* positionValue = nullptr;
    UView* textView = nullptr;
    UView* repeatView = nullptr;
    UTimer* scrollTimer = nullptr;
    UScrollDisplayDef* definition = nullptr;
    // The value the text views were made with (null: their own).
    UValue* textValue = nullptr;
    UBrush background;
    bool hasBackground = false;
};
