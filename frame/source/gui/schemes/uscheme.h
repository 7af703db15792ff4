#pragma once
// The look of the toolkit in one object: 39 numbered colour slots (each held
// as a pen and as a brush), 14 numbered fonts, 16 numbered metrics, a tint
// colour and a list of further colours a skin names freely. Views ask their
// scheme by slot number; the slot names ("buttonface", "label", "margin")
// are the vocabulary of skins and colour sets.
//
// The colours, two metrics and the drawing of frames, group boxes, bevel
// buttons, tabs and separators come from the theme painter (platform/theme);
// a colour or metric the theme does not answer keeps the table's default.
// The scheme also draws the standard elements with its own pens and brushes
// (check marks, edges, progress bars, menu items) and makes standard
// controls. Every element is virtual, so subclasses (the delegating schemes,
// the application's scheme) replace single ones; pens, brushes and fonts are
// always asked through the virtual getters for the same reason.
//
// Process-wide roles: the current scheme (held by no reference), the
// application, dialog and system schemes and the alternative dialog scheme
// (one reference each). The framework's default start-up makes one plain
// scheme for the first three roles; it runs on the first request of a scheme
// unless the application has set its own roles before.

#include "base/containers/cmlinkedlist.h"
#include "base/strings/fstring.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/upen.h"

class UBitmap;
class UDrawPort;
class UIDescription;
class UValue;
class UView;
class FTagNode;

// What the scheme's theming reads of a colour theme: its items in order,
// each an identifier and a colour.
class USchemeTheme
{
public:
    virtual int32 countThemeColors() const = 0;
    virtual const char* getThemeColorId(int32 index) const = 0;
    virtual UColor getThemeColor(int32 index) const = 0;

protected:
    ~USchemeTheme() = default;
};

// One colour a skin names freely ("rulerback"); names compare exactly.
class USkinColorEntry : public CmObject
{
    CM_DECLARE_CLASS(USkinColorEntry, CmObject)

    USkinColorEntry() = default;
    USkinColorEntry(const char* name, const UColor& color) : name(name ? name : ""), color(color) {}
    USkinColorEntry(const USkinColorEntry& other) = default;

    FString name;
    UColor color;
};

// What the scheme needs of a menu entry to measure and draw it; the menu
// layer fills it from its entry.
struct UMenuItemLook
{
    // "~-~" marks a separator.
    const char16* title = nullptr;
    bool hasSubMenu = false;
    // The text of the entry's key command; null or empty without key and
    // modifiers.
    const char16* keyText = nullptr;
    // Not a reference of the look's own.
    UBitmap* icon = nullptr;

    bool isSeparator() const;
};

class UScheme : public CmObject
{
    CM_DECLARE_CLASS(UScheme, CmObject)

    static constexpr int32 kColorCount = 39;
    static constexpr int32 kFontCount = 14;
    static constexpr int32 kMetricCount = 16;

    // Colour slots.
    static constexpr int32 kButtonFace = 0;
    static constexpr int32 kButtonBottom = 3;
    static constexpr int32 kButtonTop2 = 4;
    static constexpr int32 kFrameTop = 7;
    static constexpr int32 kFrameBottom = 8;
    static constexpr int32 kDataFieldBack = 12;
    static constexpr int32 kDataFieldFore = 13;
    static constexpr int32 kDataFieldTop = 15;
    static constexpr int32 kDataFieldBottom = 16;
    static constexpr int32 kWindowBack = 17;
    static constexpr int32 kDialogBack = 18;
    static constexpr int32 kSelect = 25;
    static constexpr int32 kListBack = 28;
    static constexpr int32 kListSelect = 30;
    static constexpr int32 kListSelectText = 31;
    static constexpr int32 kMenuBack = 34;
    // The colour of links ("hyperlink").
    static constexpr int32 kLinkColor = 35;
    // The band behind a preference page's title ("preferenceheader").
    static constexpr int32 kPreferenceHeader = 36;
    // Fonts.
    static constexpr int32 kMessageFont = 0;
    static constexpr int32 kLabelFont = 1;
    static constexpr int32 kSmallLabelFont = 2;
    static constexpr int32 kDataFont = 4;
    static constexpr int32 kListFont = 9;
    static constexpr int32 kTabFont = 10;
    // Metrics.
    static constexpr int32 kMargin = 0;
    static constexpr int32 kButtonHeight = 1;
    static constexpr int32 kDataFieldHeight = 3;
    static constexpr int32 kScrollBarWidth = 6;
    static constexpr int32 kListRowHeight = 7;
    static constexpr int32 kCheckBoxHeight = 9;
    static constexpr int32 kTabHeight = 12;
    static constexpr int32 kColumnHeaderHeight = 15;

    // Element codes of drawElement beyond the tabled 0..17.
    static constexpr int32 kElementFrameRect = -3;
    static constexpr int32 kElementRoundRect = -2;
    static constexpr int32 kElementFillRect = -1;

    // Control kinds of createControl.
    static constexpr int32 kTextButton = 0;
    static constexpr int32 kHelpButton = 1;
    static constexpr int32 kCheckBox = 2;
    static constexpr int32 kRadioButton = 3;
    static constexpr int32 kScrollBar = 4;
    static constexpr int32 kSlider = 5;

    // Menu item state flags of drawMenuItem.
    static constexpr int32 kItemChecked = 0x01;
    static constexpr int32 kItemBold = 0x02;
    static constexpr int32 kItemDisabled = 0x04;
    static constexpr int32 kItemGrey = 0x08;
    static constexpr int32 kItemSelected = 0x10;

    // Default pens, brushes, fonts and metrics; updateColors and updateFonts
    // are the owner's to call.
    UScheme();
    UScheme(const UScheme& other);
    UScheme& operator=(const UScheme&) = delete;
    ~UScheme() override;

    // Roles.
    // The current scheme, else the application scheme (the default
    // start-up runs first when no role is set).
    static UScheme* getDefault();
    static UScheme* current() { return getDefault(); }
    // Not held; null returns to the application scheme.
    static void setCurrent(UScheme* scheme);
    // The scheme set with setCurrent; null when none is.
    static UScheme* peekCurrent();
    static UScheme* getApplicationScheme();
    static UScheme* getDialogScheme();
    static UScheme* getSystemScheme();
    static UScheme* getAlternativeDialogScheme();
    // Each takes a reference and releases the scheme held before.
    static void setApplicationScheme(UScheme* scheme);
    static void setDialogScheme(UScheme* scheme);
    static void setSystemScheme(UScheme* scheme);
    static void setAlternativeDialogScheme(UScheme* scheme);
    // The framework's default: one plain scheme as application, dialog and
    // system scheme, made current, its colours and fonts updated.
    static void createDefaultSchemes();
    // Releases every role (at shut-down).
    static void releaseSchemes();

    // Name tables; -1 for names not in them (exact letter case).
    static int32 fontIndexFromName(const char* name);
    static int32 colorIndexFromName(const char* name);
    static int32 metricIndexFromName(const char* name);
    static const char* colorName(int32 index);
    static const char* fontName(int32 index);
    static const char* metricName(int32 index);
    // The table's standard colour of a slot.
    static int32 standardColorOfSlot(int32 index);

    // Virtual operations, in slot order. Indices are not checked.
    virtual const UColor& getColor(int32 index) const;
    virtual const UBrush& getBrush(int32 index) const;
    virtual const UPen& getPen(int32 index) const;
    virtual const UFont& getFont(int32 index) const;
    virtual bool findColor(const char* name, UColor& out) const;
    // A new control (one reference for the caller): 0 UTextButton(rect,
    // style, value, title), 1 UHelpButton(rect, 0, value, title), 2
    // UCheckBox(rect, value, title), 3 URadioButton(rect, value, title), 4
    // UScrollBar(rect, orientation = style (1 vertical), value), 5 USlider(rect, style, value); null
    // for other kinds.
    virtual UView* createControl(int32 kind, const URect& rect, const char16* title, int32 style,
                                 UValue* value) const;
    // The controls live floors above the schemes; they install the maker
    // createControl uses when the library loads (without one it makes none).
    using ControlMaker = UView* (*)(int32 kind, const URect& rect, const char16* title, int32 style,
                                    UValue* value);
    // Answers the maker installed before.
    static ControlMaker setControlMaker(ControlMaker maker);
    // Codes -3..17 (see the element operations); others draw nothing. True.
    virtual bool drawElement(UDrawPort* port, const URect& rect, int32 element, const char16* text);
    virtual int32 getMetric(int32 index) const;
    virtual void setMetric(int32 index, int32 value);

    // Element operations.
    virtual void drawListFrame(UDrawPort* port, const URect& rect, bool active);
    virtual void drawGroupBox(UDrawPort* port, const URect& rect, const char16* text);
    virtual void drawInsetGroupBox(UDrawPort* port, const URect& rect, const char16* text);
    virtual void drawBevelButton(UDrawPort* port, const URect& rect, const char16* text);
    // lit: an on/off switch that is on (element 6), else a button held or on.
    virtual void drawBevelButtonOn(UDrawPort* port, const URect& rect, const char16* text, bool lit);
    virtual void drawButtonFrame(UDrawPort* port, const URect& rect, bool pressed);
    virtual void drawInactiveListFrame(UDrawPort* port, const URect& rect);
    virtual void drawTextFieldFrame(UDrawPort* port, const URect& rect);
    virtual void drawButtonFace(UDrawPort* port, const URect& rect);
    virtual void drawButtonFacePressed(UDrawPort* port, const URect& rect);
    virtual void drawTabPane(UDrawPort* port, const URect& rect, bool north);
    virtual void drawTab(UDrawPort* port, const URect& rect, bool front, bool flag);
    virtual void drawBottomTab(UDrawPort* port, const URect& rect, bool front, bool flag);
    virtual void drawSeparator(UDrawPort* port, const URect& rect);
    virtual void drawDataField(UDrawPort* port, const URect& rect, bool sidesOnly);
    virtual void drawProgress(UDrawPort* port, const URect& rect, float fraction, const char16* text);
    virtual void drawProgressBar(UDrawPort* port, const URect& rect, float fraction, const char16* text,
                                 const UBrush& bar, const UFont& font);
    virtual void drawRaisedFrame(UDrawPort* port, const URect& rect, int32 unused);
    virtual void drawLabel(UDrawPort* port, const URect& rect, const char16* text);
    virtual void drawTriangle(UDrawPort* port, const URect& rect, bool pointsDown);
    virtual void measureMenuItem(const UMenuItemLook& item, UPoint& size);
    virtual void drawMenuItem(const UMenuItemLook& item, UDrawPort* port, const URect& rect, int32 flags);
    virtual void drawFrameLines(UDrawPort* port, const URect& rect, bool raised);
    virtual void drawCross(UDrawPort* port, const URect& rect, const UColor& color);
    virtual void drawCheckBox(UDrawPort* port, const URect& rect, bool checked, const UColor& mark,
                              int32 size);
    virtual void drawCheckMark(UDrawPort* port, const URect& rect, const UColor& color);
    // The small check mark: a fixed seven-pixel glyph centred in the rectangle.
    void drawSmallCheckMark(UDrawPort* port, const URect& rect, const UColor& color);

    // Every colour slot for the present theme; true.
    virtual bool updateColors();
    // Every font and the theme metrics; true.
    virtual bool updateFonts();

    // Column headers, painted by the theme: a cell's background (state 0, or
    // 1 while pressed), its title in the port's font, left aligned and cut at
    // the cell, and the sorting column's marker.
    virtual void drawHeaderBackground(UDrawPort* port, const URect& rect, int32 state);
    virtual void drawHeaderTitle(UDrawPort* port, const URect& rect, const char16* text);
    virtual void drawSortMarker(UDrawPort* port, const URect& rect, bool descending);
    // A frame of a style: 7 the empty box of a check box; other styles draw
    // nothing.
    virtual void drawFrame(UDrawPort* port, const URect& rect, int32 style, int32 state);

    // Draws a theme element by code (0, 2..5, 7, 8, 11..17); other codes
    // draw nothing.
    static void drawThemeElement(UDrawPort* port, const URect& rect, int32 code);
    // The theme's disclosure triangle filling `box` (a tree row's 9 x 9
    // expand box): pointing right collapsed, down expanded. The box goes
    // through the port's transform, so a scaled port scales the mark.
    static void drawDisclosureTriangle(UDrawPort* port, const URect& box, bool expanded);

    const UColor& getTintColor() const { return tintColor; }
    void setTintColor(const UColor& color) { tintColor = color; }
    bool isSkinned() const { return skinned; }

    // Sets pen and brush colour of a slot (colour value only).
    void setSlotColor(int32 index, const UColor& color);
    void setFont(int32 index, const UFont& font) { fonts[index] = font; }

    // The colour of a value on the LED field (brush 38): colour 13, as on
    // every field, unless it does not read on the LED field (both are black
    // in the default scheme); then the colour the LED gadgets draw with,
    // "datafieldledgadget", where that reads on the field; else white on a
    // dark field, black on a light one.
    UColor getLedTextColor() const;
    // findColor, else the standard colour of `index`.
    void lookupColor(const char* name, int32 index, UColor& out) const;
    // findColor, else the packed 0xRRGGBB value.
    void lookupColorRGB(const char* name, uint32 value, UColor& out) const;
    // findColor, else the colour of the slot.
    void lookupColorOrSlot(const char* name, int32 slot, UColor& out) const;
    // Sets the entry of that exact name, appending one when missing.
    void setColorEntry(const char* name, const UColor& color);
    // Gives the named entry of `scheme` the hue (0..255) and writes it to the
    // entry and the GUI description; answers a static colour, unchanged for
    // unknown names.
    static const UColor& setColorEntryHue(const char* name, int32 hue, UScheme* scheme);
    int32 countColorEntries() const { return skinColors.count(); }

    // Back to the theme's look: no skin colours, colours and fonts updated.
    bool resetSkin();
    // A skin's scheme node: its colour, size, font and cursor children.
    void applySchemeNode(FTagNode* node);
    // A colour theme: marks the scheme themed and gives every slot named by
    // an item "scheme.<slot name>" (exact case) the item's colour, as pen
    // and as brush; true.
    bool applyColorTheme(const USchemeTheme& theme);
    // The scheme as children of a description node (the inverse of
    // applySchemeNode); `replace` removes children of the kind first.
    void storeColors(FTagNode* node, bool replace) const;
    void storeFonts(FTagNode* node, bool replace) const;
    void storeMetrics(FTagNode* node, bool replace) const;

    // The names its callers use: the colour of an entry by name (findColor), a
    // named colour set or removed (null), the box and the mark of a check
    // box in a cell, and a control made by kind with its title.
    bool getColor(const char* name, UColor& out) const { return findColor(name, out); }
    void setNamedColor(const char* name, const UColor* color);
    void drawCheckBoxFrame(UDrawPort& port, const URect& rect);
    void drawCheckMark(UDrawPort& port, const URect& rect);
    UView* makeControl(int32 kind, const URect& rect, UValue* value, const char16* title) const;

private:
    USkinColorEntry* findEntry(const char* name) const;

    UPen pens[kColorCount];
    UBrush brushes[kColorCount];
    UFont fonts[kFontCount];
    int32 metrics[kMetricCount];
    UColor tintColor;
    bool skinned = false;
    CmLinkedList skinColors;
};

// Puts back the scheme that was current when it was made, on every way out
// of its scope; the second form also makes `scheme` current meanwhile. The
// application scheme comes back as none, so that a later application scheme
// is not pinned.
class UCurrentSchemeScope
{
public:
    UCurrentSchemeScope();
    explicit UCurrentSchemeScope(UScheme* scheme);
    UCurrentSchemeScope(const UCurrentSchemeScope&) = delete;
    UCurrentSchemeScope& operator=(const UCurrentSchemeScope&) = delete;
    ~UCurrentSchemeScope();

private:
    UScheme* previous;
};

// A scheme of the plain standard colours; only "select" follows the user's
// highlight colour.
class UGrayScheme : public UScheme
{
    CM_DECLARE_CLASS(UGrayScheme, UScheme)

    UGrayScheme() = default;
    UGrayScheme(const UGrayScheme& other) = default;
    bool updateColors() override;
};
