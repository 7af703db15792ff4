/*
 * Holds a scheme's state and fills it from three constant tables whose row order is the slot
 * numbering. A new scheme has table metrics and white brushes; updateColors and updateFonts then
 * lay the theme's answers over the table defaults. A colour theme overwrites slots after that, so
 * a later updateColors wipes its colours. Lookups go by number into the arrays or by name into a
 * separate list of skin entries. Process-wide role pointers decide which scheme getDefault
 * returns.
 */
#include "gui/schemes/uscheme.h"

#include "gui/graphics/ucursor.h"
#include "gui/graphics/ufonttable.h"
#include "gui/translation/ulanguage.h"
#include "platform/theme/theme.h"

#include <cstdlib>
#include <cstring>

CM_IMPLEMENT_CLASS(USkinColorEntry, CmObject, 0);
CM_IMPLEMENT_CLASS(UScheme, CmObject, 0);
CM_IMPLEMENT_CLASS(UGrayScheme, UScheme, 0);

namespace
{

// Where a slot's colour comes from in the theme: a brush, a text colour, or
// nothing (the standard colour stays).
enum Source
{
    kNone,
    kBrush,
    kText,
};

struct ColorRow
{
    const char* name;
    int standard;
    Source source;
    int theme;
};

using Platform::Theme;

// Row number is slot number: row 17, windowback, must stay at kWindowBack. A missing row would
// leave a null name at the end, and the name search would hand that null to strcmp.
const ColorRow colorRows[UScheme::kColorCount] = {
    {"buttonface", 4, kBrush, Theme::kBrushButtonFace},
    {"buttonhilight", 1, kBrush, Theme::kBrushButtonLightHighlight},
    {"buttontop", 1, kBrush, Theme::kBrushButtonDarkHighlight},
    {"buttonbottom", 8, kBrush, Theme::kBrushButtonDarkShadow},
    {"buttontop2", 1, kBrush, Theme::kBrushButtonLightHighlight},
    {"buttonbottom2", 10, kBrush, Theme::kBrushButtonLightShadow},
    {"frame", 0, kNone, 0},
    {"frametop", 1, kNone, 0},
    {"framebottom", 7, kNone, 0},
    {"frame2", 0, kNone, 0},
    {"frametop2", 1, kNone, 0},
    {"framebottom2", 7, kNone, 0},
    {"datafieldback", 1, kBrush, Theme::kBrushAreaFill},
    {"datafieldfore", 0, kNone, 0},
    {"datafieldforeinactive", 7, kNone, 0},
    {"datafieldtop", 10, kNone, 0},
    {"datafieldbottom", 1, kNone, 0},
    {"windowback", 4, kBrush, Theme::kBrushDocumentBackground},
    {"dialogback", 4, kBrush, Theme::kBrushDialogBackground},
    {"panelback", 4, kBrush, Theme::kBrushUtilityBackground},
    {"labelcolor", 0, kText, Theme::kTextDialogActive},
    {"labelcolorinactive", 7, kText, Theme::kTextDialogInactive},
    {"workarea", 3, kBrush, Theme::kBrushAreaFill},
    {"multipane", 3, kBrush, Theme::kBrushDialogBackground},
    {"focus", 9, kBrush, Theme::kBrushFocusHighlight},
    {"select", 12, kNone, 0}, // the highlight colour
    {"text", 0, kNone, 0},
    {"textselect", 0, kNone, 0},
    {"listback", 1, kBrush, Theme::kBrushListBackground},
    {"listfore", 0, kText, Theme::kTextListView},
    {"listselect", 5, kBrush, Theme::kBrushFocusHighlight}, // then the highlight colour
    {"listselecttext", 0, kText, Theme::kTextListView},
    {"tooltipback", 25, kNone, 0},
    {"tooltipfore", 0, kNone, 0},
    {"menuback", 4, kBrush, Theme::kBrushMenuBackground},
    {"hyperlink", 18, kNone, 0},
    {"preferenceheader", 9, kNone, 0},
    {"sortmarker", 7, kNone, 0},
    {"datafieldledback", 0, kNone, 0},
};

struct FontRow
{
    const char* name;
    const char16* face;
    int size;
    int16 style;
};

const FontRow fontRows[UScheme::kFontCount] = {
    {"message", u"Lucida Grande", 13, 0},    {"label", u"Lucida Grande", 11, 0},
    {"smalllabel", u"Lucida Grande", 10, 0}, {"tinylabel", u"Lucida Grande", 9, 0},
    {"data", u"Lucida Grande", 11, 0},       {"smalldata", u"Lucida Grande", 10, 0},
    {"largedata", u"Lucida Grande", 14, 1},  {"monospaced", u"Monaco", 12, 0},
    {"smallmonospaced", u"Monaco", 9, 0},    {"list", u"Lucida Grande", 11, 0},
    {"tab", u"Lucida Grande", 12, 0},        {"column", u"Lucida Grande", 11, 0},
    {"songpos", u"Lucida Grande", 12, 0},    {"smallsongpos", u"Lucida Grande", 10, 0},
};

struct MetricRow
{
    const char* name;
    int32 value;
};

const MetricRow metricRows[UScheme::kMetricCount] = {
    {"margin", 8},
    {"buttonheight", 26},
    {"buttonwidth", 82},
    {"datafieldheight", 20},
    {"datafieldwidth", 80},
    {"datafieldborder", 2},
    {"scrollbarwidth", 15},
    {"listrowheight", 14},
    {"radiobuttonheight", 18},
    {"checkboxheight", 18},
    {"texteditframe", 2},
    {"listboxframe", 2},
    {"tabheight", 23},
    {"tabwidth", 50},
    {"taboverlap", 3},
    {"columnheaderheight", 16},
};

// The template takes the row count from the array itself, so one search serves all three tables.
// In fontRows "label" gives 1 and "Label" gives -1.
template <typename Row, int N>
int32 indexOf(const Row (&rows)[N], const char* name)
{
    if (!name) return -1;
    for (int32 i = 0; i < N; ++i)
        if (std::strcmp(rows[i].name, name) == 0) return i;
    return -1;
}

// Widens each 8-bit part to 16 bits by placing it in the high byte: 0xFF8000 becomes red 0xFF00,
// green 0x8000, blue 0. brightnessOf shifts by the same 8 bits to get the parts back.
UColor fromPacked(uint32 rgb)
{
    return UColor(uint16(((rgb >> 16) & 0xFF) << 8), uint16(((rgb >> 8) & 0xFF) << 8),
                  uint16((rgb & 0xFF) << 8));
}

UScheme* currentScheme = nullptr;
UScheme* applicationScheme = nullptr;
UScheme* dialogScheme = nullptr;
UScheme* systemScheme = nullptr;
UScheme* alternativeDialogScheme = nullptr;

void setRole(UScheme*& role, UScheme* scheme)
{
    // Retain comes before release so that setting the scheme a role already holds cannot drop its
    // last reference in between.
    if (scheme) scheme->retain();
    if (role) role->release();
    role = scheme;
}

// Releases the roles at exit, so that leak checks see them go.
struct RoleRelease
{
    ~RoleRelease() { UScheme::releaseSchemes(); }
};

} // namespace

bool UMenuItemLook::isSeparator() const
{
    return title && Veltraxon::String(title) == u"~-~";
}

UScheme::UScheme()
{
    for (int32 i = 0; i < kMetricCount; ++i)
        metrics[i] = metricRows[i].value;
    tintColor.setStandard(UColor::kWhite);
    for (UBrush& brush : brushes)
        brush.setColor(UColor(UColor::kWhite));
    skinColors.ownership = 1;
}

// The arrays and the list are copied by hand, so a member added to the class must be added here
// too, or the copy gets only its default.
UScheme::UScheme(const UScheme& other) : CmObject(other), tintColor(other.tintColor), skinned(other.skinned)
{
    for (int32 i = 0; i < kColorCount; ++i)
    {
        pens[i] = other.pens[i];
        brushes[i] = other.brushes[i];
    }
    for (int32 i = 0; i < kFontCount; ++i)
        fonts[i] = other.fonts[i];
    for (int32 i = 0; i < kMetricCount; ++i)
        metrics[i] = other.metrics[i];
    skinColors.ownership = 1;
    skinColors.copyFrom(other.skinColors);
}

UScheme::~UScheme()
{
    skinColors.removeAll();
}

// Roles.

UScheme* UScheme::getDefault()
{
    if (currentScheme) return currentScheme;
    // Only the application role is tested, and the default start-up fills the dialog and system
    // roles as well. An application with its own schemes must therefore set this role before the
    // first getDefault.
    if (!applicationScheme) createDefaultSchemes();
    return applicationScheme;
}

UScheme* UScheme::peekCurrent()
{
    return currentScheme;
}

void UScheme::setCurrent(UScheme* scheme)
{
    currentScheme = scheme;
}

UCurrentSchemeScope::UCurrentSchemeScope() : previous(UScheme::peekCurrent())
{
    // If application scheme A is current, null is remembered instead; should A be replaced by B
    // inside the scope, getDefault answers B afterwards and not a pointer to a released A.
    if (previous == UScheme::getApplicationScheme()) previous = nullptr;
}

UCurrentSchemeScope::UCurrentSchemeScope(UScheme* scheme) : UCurrentSchemeScope()
{
    UScheme::setCurrent(scheme);
}

UCurrentSchemeScope::~UCurrentSchemeScope()
{
    UScheme::setCurrent(previous);
}

UScheme* UScheme::getApplicationScheme()
{
    return applicationScheme;
}

UScheme* UScheme::getDialogScheme()
{
    return dialogScheme;
}

UScheme* UScheme::getSystemScheme()
{
    return systemScheme;
}

UScheme* UScheme::getAlternativeDialogScheme()
{
    return alternativeDialogScheme;
}

void UScheme::setApplicationScheme(UScheme* scheme)
{
    // Built once, on the first call, and destroyed at exit, which releases the roles.
    // releaseSchemes uses setRole directly, so it does not come back here during exit.
    static RoleRelease release;
    setRole(applicationScheme, scheme);
}

void UScheme::setDialogScheme(UScheme* scheme)
{
    setRole(dialogScheme, scheme);
}

void UScheme::setSystemScheme(UScheme* scheme)
{
    setRole(systemScheme, scheme);
}

void UScheme::setAlternativeDialogScheme(UScheme* scheme)
{
    setRole(alternativeDialogScheme, scheme);
}

void UScheme::createDefaultSchemes()
{
    auto* scheme = new UScheme;
    scheme->updateColors();
    scheme->updateFonts();
    setApplicationScheme(scheme);
    setDialogScheme(scheme);
    setSystemScheme(scheme);
    // Each of the three roles holds its own reference by now, so the one from new is given back.
    // The current pointer set next adds none.
    scheme->release();
    currentScheme = scheme;
}

void UScheme::releaseSchemes()
{
    // Cleared first, because the releases below may destroy the scheme it points to. A later
    // getDefault would start over with new default schemes.
    currentScheme = nullptr;
    setRole(alternativeDialogScheme, nullptr);
    setRole(systemScheme, nullptr);
    setRole(dialogScheme, nullptr);
    setRole(applicationScheme, nullptr);
}

// Name tables.

int32 UScheme::fontIndexFromName(const char* name)
{
    return indexOf(fontRows, name);
}

int32 UScheme::colorIndexFromName(const char* name)
{
    return indexOf(colorRows, name);
}

int32 UScheme::metricIndexFromName(const char* name)
{
    return indexOf(metricRows, name);
}

const char* UScheme::colorName(int32 index)
{
    // No range check here or in the two below: the -1 of a failed name lookup must be caught
    // before it is used as an index.
    return colorRows[index].name;
}

const char* UScheme::fontName(int32 index)
{
    return fontRows[index].name;
}

const char* UScheme::metricName(int32 index)
{
    return metricRows[index].name;
}

int32 UScheme::standardColorOfSlot(int32 index)
{
    return colorRows[index].standard;
}

// Lookups.

const UColor& UScheme::getColor(int32 index) const
{
    return brushes[index].getColor();
}

const UBrush& UScheme::getBrush(int32 index) const
{
    return brushes[index];
}

const UPen& UScheme::getPen(int32 index) const
{
    return pens[index];
}

const UFont& UScheme::getFont(int32 index) const
{
    return fonts[index];
}

USkinColorEntry* UScheme::findEntry(const char* name) const
{
    if (!name) return nullptr;
    for (int32 i = 0, n = skinColors.count(); i < n; ++i)
    {
        auto* entry = static_cast<USkinColorEntry*>(skinColors.at(i));
        if (entry->name == name) return entry;
    }
    return nullptr;
}

bool UScheme::findColor(const char* name, UColor& out) const
{
    USkinColorEntry* entry = findEntry(name);
    if (!entry) return false;
    out = entry->color;
    return true;
}

int32 UScheme::getMetric(int32 index) const
{
    return metrics[index];
}

void UScheme::setMetric(int32 index, int32 value)
{
    metrics[index] = value;
}

void UScheme::setSlotColor(int32 index, const UColor& color)
{
    pens[index].setColor(color);
    brushes[index].setColor(color);
}

namespace
{

// Perceived brightness, 0 to 255 (red, green and blue weighed 299, 587 and
// 114 in a thousand).
int32 brightnessOf(const UColor& color)
{
    // Parts are cut to 8 bits first, so pure green gives 587 * 255 / 1000 = 149.
    return int32(
        (299 * (color.getRed() >> 8) + 587 * (color.getGreen() >> 8) + 114 * (color.getBlue() >> 8)) / 1000);
}

// Text reads on a ground when their brightness differs by half the range:
// a dark grey on black, or a green on amber, does not.
bool readsOn(const UColor& text, const UColor& ground)
{
    return std::abs(brightnessOf(text) - brightnessOf(ground)) >= 125;
}

} // namespace

UColor UScheme::getLedTextColor() const
{
    // Both lookups are virtual, so a delegating scheme judges its delegate's colours. With black
    // on black the difference is 0, and without a gadget entry the last line answers white.
    const UColor& text = getColor(13);
    const UColor& field = getBrush(38).getColor();
    if (readsOn(text, field)) return text;
    // The gadgets' colour is chosen for the up/down boxes' light LED ground
    // and may be as dark as the field itself.
    UColor gadget;
    if (findColor("datafieldledgadget", gadget) && readsOn(gadget, field)) return gadget;
    // This choice always reads: at brightness 127 white is 128 away, and at 128 black is 128 away,
    // both above the 125 that readsOn asks for.
    return UColor(brightnessOf(field) < 128 ? UColor::kWhite : UColor::kBlack);
}

void UScheme::lookupColor(const char* name, int32 index, UColor& out) const
{
    if (!findColor(name, out)) out.setStandard(index);
}

void UScheme::lookupColorRGB(const char* name, uint32 value, UColor& out) const
{
    if (!findColor(name, out)) out = fromPacked(value);
}

void UScheme::lookupColorOrSlot(const char* name, int32 slot, UColor& out) const
{
    // The slot goes through the virtual getter, so a dialog scheme asked for slot 17 falls back to
    // the colour of 18.
    if (!findColor(name, out)) out = getColor(slot);
}

void UScheme::setColorEntry(const char* name, const UColor& color)
{
    if (!name) return;
    if (USkinColorEntry* entry = findEntry(name))
        entry->color = color;
    else
        skinColors.append(new USkinColorEntry(name, color));
}

void UScheme::setNamedColor(const char* name, const UColor* color)
{
    if (!name) return;
    if (color)
    {
        setColorEntry(name, *color);
        return;
    }
    if (USkinColorEntry* entry = findEntry(name)) skinColors.remove(entry);
}

const UColor& UScheme::setColorEntryHue(const char* name, int32 hue, UScheme* scheme)
{
    // One static serves all callers: the returned reference changes with the next successful call,
    // so copy the colour to keep it. Searching into a local first leaves the static alone when the
    // name is unknown.
    static UColor color;
    UColor found;
    if (!scheme || !scheme->findColor(name, found)) return color;
    color = found;
    color.setHue(hue);
    scheme->setColorEntry(name, color);
    UColor::changeNamedColor(name, color);
    return color;
}

// The look of the theme.

bool UScheme::updateColors()
{
    const Theme& theme = Theme::current();
    for (int32 i = 0; i < kColorCount; ++i)
    {
        const ColorRow& row = colorRows[i];
        UColor color(row.standard);
        uint32_t rgb = 0;
        // The source is tested before the theme is asked, since row.theme is a brush code in some
        // rows and a text code in others.
        bool answered = (row.source == kBrush && theme.getBrushColor(row.theme, rgb)) ||
                        (row.source == kText && theme.getTextColor(row.theme, rgb));
        if (answered) color = fromPacked(rgb);
        setSlotColor(i, color);
    }
    uint32_t highlight = 0;
    if (theme.getHighlightColor(highlight))
    {
        // Runs after the loop so that the highlight colour wins over the focus colour the table
        // gave slot 30. Without an answer, slots 25 and 30 keep what the loop set.
        setSlotColor(kSelect, fromPacked(highlight));
        setSlotColor(kListSelect, fromPacked(highlight));
    }
    return true;
}

// Does not call the base version, so no theme brush gets in. Slot 30 stays at its standard colour
// here, while UScheme gives it the highlight too.
bool UGrayScheme::updateColors()
{
    for (int32 i = 0; i < kColorCount; ++i)
        setSlotColor(i, UColor(standardColorOfSlot(i)));
    uint32_t highlight = 0;
    if (Platform::Theme::current().getHighlightColor(highlight)) setSlotColor(kSelect, fromPacked(highlight));
    return true;
}

bool UScheme::updateFonts()
{
    UFontTable* table = UFontTable::instance();
    bool japanese = ULanguage::instance().getLanguage() == ULanguage::kJapanese;
    for (int32 i = 0; i < kFontCount; ++i)
    {
        const FontRow& row = fontRows[i];
        // In Japanese every row asks for Osaka, the monospaced ones included; Lucida Grande is the
        // second choice.
        UFont* found = table ? table->findFont(japanese ? u"Osaka" : row.face) : nullptr;
        if (!found && table) found = table->findFont(u"Lucida Grande");
        if (found) fonts[i] = *found;
        // If neither face is found the slot keeps its present font, but size and style are still
        // set. They must follow the assignment, which would otherwise overwrite them.
        fonts[i].setSize(row.size);
        fonts[i].setStyle(row.style);
    }
    const Theme& theme = Theme::current();
    int value = 0;
    if (theme.getMetric(Theme::kMetricScrollBarWidth, value)) metrics[kScrollBarWidth] = value;
    if (theme.getMetric(Theme::kMetricLargeTabHeight, value)) metrics[kTabHeight] = value;
    return true;
}

// Skins.

// The exchange with a skin's scheme nodes (applySchemeNode and the store
// functions) is defined beside the nodes, in description/uscheme_nodes.cpp.

bool UScheme::resetSkin()
{
    skinned = false;
    skinColors.removeAll();
    // Both updates are virtual, so a gray scheme returns to its standard colours and not to the
    // theme's.
    updateColors();
    updateFonts();
    return true;
}

bool UScheme::applyColorTheme(const USchemeTheme& theme)
{
    skinned = true;
    static constexpr const char* kPrefix = "scheme.";
    for (int32 i = 0, n = theme.countThemeColors(); i < n; ++i)
    {
        const char* id = theme.getThemeColorId(i);
        // The 7 is the length of the prefix: "scheme.windowback" passes, and id + 7 leaves
        // "windowback", slot 17. Unknown slot names are skipped too; of two items for one slot the
        // later wins.
        if (!id || std::strncmp(id, kPrefix, 7) != 0) continue;
        int32 slot = colorIndexFromName(id + 7);
        if (slot >= 0) setSlotColor(slot, theme.getThemeColor(i));
    }
    return true;
}

