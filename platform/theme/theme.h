#pragma once
// Our theme painter, in place of the platform appearance services: a colour
// for each theme brush and theme text colour the schemes ask for, the two
// theme metrics (scroll-bar width 15, large tab height 23), a highlight
// colour, the system font, and the drawing of the standard elements (frames,
// group boxes, bevel buttons, tabs and tab panes, the separator, push, check
// and radio buttons, progress tracks) with fixed geometry and colours.
//
// Every question answers false when the theme has no answer, and the callers
// keep their own defaults then. The "silent" theme answers nothing and draws
// nothing, so tests can prove every fallback; `setCurrent` installs it.

#include <cstdint>
#include <string>

namespace Platform
{

class GraphicsContext;

// The elements the painter draws, each filling the rectangle it is given.
enum class ThemeElement
{
    ListFrame,         // list-box frame, active
    ListFrameInactive, // list-box frame, inactive
    TextFieldFrame,    // square text-field frame, active
    GroupBox,          // primary group box, active
    BevelButton,       // small bevel button, value off
    BevelButtonOn,     // small bevel button, value on
    BevelButtonLit,    // small bevel button of an on/off switch, lit
    TabPaneNorth,
    TabPaneSouth,
    TabFrontNorth,
    TabNorth,
    TabFrontSouth,
    TabSouth,
    Separator,
    PushButton,
    PushButtonPressed,
    CheckBox,
    CheckBoxOn,
    RadioButton,
    RadioButtonOn,
    ProgressTrack,
    ProgressFill,
    // The scroll bar's parts.
    ScrollBarTrack,
    ScrollBarTrackDisabled,
    ScrollBarPagePressed,
    ScrollBarArrowUp,
    ScrollBarArrowUpPressed,
    ScrollBarArrowDown,
    ScrollBarArrowDownPressed,
    ScrollBarArrowLeft,
    ScrollBarArrowLeftPressed,
    ScrollBarArrowRight,
    ScrollBarArrowRightPressed,
    ScrollBarThumb,
    ScrollBarThumbPressed,
    // A column header cell, and the sort marker inside it.
    HeaderCell,
    HeaderCellPressed,
    SortMarkerAscending,
    SortMarkerDescending,
    // The expand mark of a tree row: a triangle pointing right while the
    // row is collapsed, down while it is expanded, on a white halo so that
    // it shows over lines and highlights.
    DisclosureCollapsed,
    DisclosureExpanded,
};

// A push, check or radio button as a control asks for it: its kind, state,
// value and adornments. The default button's face pulses: its tint is a
// function of the seconds since the pulse began, so that a picture taken at
// a given time is always the same.
enum class ThemeButtonKind
{
    CheckBox,
    RadioButton,
    PushButton,
    SmallPushButton,
    MiniPushButton,
};

enum class ThemeButtonState
{
    Inactive,
    Active,
    Pressed,
};

struct ThemeButton
{
    ThemeButtonKind kind = ThemeButtonKind::PushButton;
    ThemeButtonState state = ThemeButtonState::Active;
    bool on = false;
    bool focused = false;
    bool isDefault = false;
    // Seconds since the default button's pulse began.
    double pulseSeconds = 0;
};

class Theme
{
public:
    // Theme brushes and text colours the schemes ask for.
    static constexpr int kBrushDialogBackground = 1;
    static constexpr int kBrushUtilityBackground = 7;
    static constexpr int kBrushListBackground = 10;
    static constexpr int kBrushDocumentBackground = 15;
    static constexpr int kBrushFocusHighlight = 19;
    static constexpr int kBrushAreaFill = 26;
    static constexpr int kBrushButtonFace = 29;
    static constexpr int kBrushButtonDarkShadow = 32;
    static constexpr int kBrushButtonDarkHighlight = 33;
    static constexpr int kBrushButtonLightShadow = 34;
    static constexpr int kBrushButtonLightHighlight = 35;
    static constexpr int kBrushMovableModalBackground = 49;
    static constexpr int kBrushMenuBackground = 54;
    static constexpr int kTextDialogActive = 1;
    static constexpr int kTextDialogInactive = 2;
    static constexpr int kTextListView = 22;
    static constexpr int kTextPushButtonActive = 12;
    static constexpr int kTextPushButtonInactive = 13;
    // Theme metrics.
    static constexpr int kMetricScrollBarWidth = 0;
    static constexpr int kMetricCheckBoxHeight = 2;
    static constexpr int kMetricPushButtonHeight = 19;
    static constexpr int kMetricSmallPushButtonHeight = 35;
    static constexpr int kMetricCheckBoxWidth = 50;
    static constexpr int kMetricRadioButtonWidth = 52;
    // One cycle of the default button's pulse.
    static constexpr double kPulseSeconds = 1.5;
    static constexpr int kMetricLargeTabHeight = 10;
    // A held scroll-bar arrow or page area repeats after the first delay,
    // then at the interval (milliseconds).
    static constexpr int kScrollFirstRepeatDelay = 300;
    static constexpr int kScrollRepeatInterval = 50;

    virtual ~Theme() = default;

    // Colours are packed 0xRRGGBB.
    virtual bool getBrushColor(int brush, uint32_t& rgb) const;
    virtual bool getTextColor(int textColor, uint32_t& rgb) const;
    virtual bool getMetric(int metric, int& value) const;
    virtual bool getHighlightColor(uint32_t& rgb) const;
    virtual bool getSystemFont(std::string& face, int& size) const;
    // Draws the element into the rectangle (user coordinates of the context,
    // whole pixels); false when the theme draws nothing for it.
    virtual bool drawElement(GraphicsContext& context, ThemeElement element, double x, double y, double width,
                             double height) const;
    // Draws a button filling the rectangle (push buttons of the smaller
    // kinds are centred at their own height); false when the theme draws
    // nothing.
    virtual bool drawButton(GraphicsContext& context, const ThemeButton& button, double x, double y,
                            double width, double height) const;
    // How far the default button's face has moved towards its lit tint
    // (0..1) at a time of the pulse.
    static double pulseLevel(double seconds);

    // The theme in use: the painter, unless another one is installed.
    static const Theme& current();
    // Installs a theme (null: the painter again); answers the one before.
    static const Theme* setCurrent(const Theme* theme);
    // The theme that answers nothing.
    static const Theme& silent();
};

} // namespace Platform
