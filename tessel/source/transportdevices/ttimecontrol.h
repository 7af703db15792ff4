#pragma once
// TTimeControl shows a time value as a row of numeric fields in the value's
// time format (TTimeFields) and lets the user edit it field by field: typed
// digits, the arrow keys, vertical dragging or click stepping, the wheel, the
// clipboard and dropped times.
//
// Digits are drawn in cells of one fixed width, so a field keeps its place
// whatever it shows; when the value changes and the row keeps its shape,
// only the fields whose values differ are redrawn. The cell width and the
// separator widths of a font are measured once and kept in TFontSizeCache.
//
// The control keeps a copy of the fields: typing and stepping edit the copy
// and hand it to the value (setFields); leaving the edit commits it, Esc
// reads the value's fields again.

#include "base/object/cmobject.h"
#include "gui/text/utextdisplay.h"
#include "transport/values/ttimefields.h"

#include <memory>

class TTimeValueBase;
class UDrawDevice;
class UTextEditCell;
class UWindow;
class FViewNode;
class IController;

// The width of a digit cell and of each separator character in one font.
struct TDigitMetrics
{
    static constexpr int32 kSeparators = 10;
    double cellWidth = 0.0;
    struct Separator
    {
        char16 character = 0;
        double width = 0.0;
    } separators[kSeparators];

    // The width of the separator, or of the first entry when the character
    // is not measured.
    double separatorWidth(char16 character) const;
};

// One font's digit metrics, in a process-wide cache that lives until exit.
class TFontSizeCache : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(TFontSizeCache, CmObject)

    // The metrics of the font, measured on the first request.
    static const TDigitMetrics& lookup(const UFont& font);
    // Entries held now (tests).
    static int32 countEntries();

    Veltraxon::String fontName;
    int32 fontSize = 0;
    int16 fontStyle = 0;
    TDigitMetrics metrics;
};

class TTimeControl : public UTextDisplay
{
    CM_DECLARE_CLASS_NO_RECORD(TTimeControl, UTextDisplay)

    // Style bits of the view.
    static constexpr int32 kInset = 0x1;
    static constexpr int32 kPlaceholderWhenDisabled = 0x8;
    static constexpr int32 kRedrawThroughWindow = 0x200;
    static constexpr int32 kDisplayOnly = 0x8000;
    static constexpr int32 kCloseWindow = 0x10000;
    static constexpr int32 kShowAuto = 0x20000;

    // State bits.
    static constexpr uint16 kNoZones = 0x01;
    static constexpr uint16 kEditing = 0x02;
    static constexpr uint16 kBeganInFirstField = 0x04;
    static constexpr uint16 kCancelling = 0x08;
    static constexpr uint16 kChosenByMouse = 0x10;

    TTimeControl(const Veltraxon::Rect& rect, int32 style, TTimeValueBase* value, const char16* title,
                 int32 displayWidth);
    TTimeControl(const TTimeControl& other);
    ~TTimeControl() override;

    // The creator of the description's "TimeControl": null without a time value.
    static UView* create(FViewNode* node, IController* controller);
    // Registers the creator under "TimeControl" (the start-up hook "TTimeControl" does).
    static void registerCreator();
    // Draws a value without a control, into the port's font.
    static void drawTime(UDrawDevice& port, const Veltraxon::Rect& rect, TTimeValueBase* value, int32 style);

    // Control and view operations.
    void update(CmObject* subject, int32 message) override;
    using UControl::update;
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseMove(const Veltraxon::Point& where) override;
    bool onKeyDown(const UKeyCode& key) override;
    bool onKeyUp(const UKeyCode& key) override;
    void onFocusIn() override;
    void onFocusOut() override;
    bool onDragEnter(const Veltraxon::Point& where, UDragPack* pack) override;
    int32 onDrop(const Veltraxon::Point& where, UDragPack* pack) override;
    bool removed(UView* parent) override;
    bool attached(UView* parent) override;
    void setValue(UValue* value) override;
    void setFont(const UFont& font) override;
    void getText(Veltraxon::String& out) override;
    void setText(const Veltraxon::String& text) override;
    void drawText(UDrawPort& port, const URect& rect) override;

    // Fields.
    void selectField(int32 index);
    // The editable field whose slot holds the point; the first when none.
    int32 fieldAt(const Veltraxon::Point& where) const;
    void stepField(int32 field, int32 delta, bool notify);
    // The slot of a shown field, in the control's coordinates; empty when
    // it is not shown.
    URect fieldRect(int32 index) const;
    // The widths of a field's slot in whole pixels.
    int32 fieldWidth(int32 index) const;

    static int32 getEditedField();
    // The open pop-up editor's window, or null (at most one is open).
    static UWindow* getOpenPopup();
    const TTimeFields& getFormat() const { return format; }
    uint16 getState() const { return state; }
    void setNoZones(bool on) { state = on ? uint16(state | kNoZones) : uint16(state & ~kNoZones); }
    bool isEditingTime() const { return (state & kEditing) != 0; }
    // The time typed as text in place, opened by a double click.
    bool hasTextEditor() const;
    UTextEditCell* getTextEditor() const { return textEditor.get(); }
    const TDigitMetrics& getDigitMetrics() const { return metrics; }

private:
    TTimeValueBase* timeValue() const;
    bool isDisplayOnly() const { return (style & kDisplayOnly) != 0; }
    bool canEdit() const;
    void readFields();
    void measure();
    void shownRange(int32& first, int32& last) const;
    void editableRange(int32& first, int32& last) const;
    void leaveEditing(bool commit);
    void typeDigit(int32 digit);
    void removeDigit();
    void toggleSign();
    bool signMayChange() const;
    void copyTime();
    void pasteTime();
    void takeTime(const TTime& time);
    void closeIfStyled();
    void openTextEditor();
    void openPopup();
    void dragLoop();
    void repeatLoop(int32 delta, int64 first, int64 second, int64 rest);
    static void drawFields(UDrawDevice& port, const URect& area, const TTimeFields& fields,
                           const TDigitMetrics& metrics, int32 edited, uint32 onlyMask, const UColor* background,
                           const UColor* ink);

    TTimeFields format;
    std::unique_ptr<UTextEditCell> textEditor;
    int8 typedDigits = 0;
    uint16 state = 0;
    TDigitMetrics metrics;
    // Fields to draw while only some are redrawn (bit per field); 0 draws all.
    uint32 redrawMask = 0;
    bool lastEnabled = true;
};
