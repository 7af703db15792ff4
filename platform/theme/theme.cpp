/*
 * Paints controls from plain rectangles, triangles and discs on a `GraphicsContext`, and answers
 * queries for colours, metrics and the font. `drawElement` picks the look from the element alone,
 * while `drawButton` combines kind, state, focus and the default pulse. Both save the context,
 * clear the shadow, draw through the small helpers and restore. Colours are packed as 0xRRGGBB.
 * `Theme::current` returns the installed theme, or the built-in painter when none is installed.
 */
#include "platform/theme/theme.h"

#include "platform/graphics/graphicscontext.h"

#include <algorithm>
#include <cmath>

namespace Platform
{

namespace
{

// The painter's look: a light grey surface with a blue highlight.
constexpr uint32_t kHighlight = 0x3875D7;
constexpr uint32_t kFrameDark = 0x8C8C8C;
constexpr uint32_t kFrameLight = 0xB4B4B4;
constexpr uint32_t kFaceLight = 0xF4F4F4;
constexpr uint32_t kFace = 0xE4E4E4;
constexpr uint32_t kFacePressed = 0xC8C8C8;
constexpr uint32_t kWhite = 0xFFFFFF;

// A rectangle with y growing downwards, so `y` is the top edge.
struct Box
{
    double x, y, w, h;
};

void setFill(GraphicsContext& c, uint32_t rgb, double alpha = 1.0)
{
    // Dividing by 256 makes a full channel 255/256, about 0.996. The focus ring in `drawButton`
    // divides the same way, so its highlight matches the filled ones.
    c.setFillColor(((rgb >> 16) & 0xFF) / 256.0, ((rgb >> 8) & 0xFF) / 256.0, (rgb & 0xFF) / 256.0, alpha);
}

void fill(GraphicsContext& c, const Box& b, uint32_t rgb, double alpha = 1.0)
{
    // Insetting a small box can leave a negative size: 4 wide, inset by 3, gives -2. Skipping it
    // here spares the callers that check.
    if (b.w <= 0 || b.h <= 0) return;
    setFill(c, rgb, alpha);
    c.fillRect(b.x, b.y, b.w, b.h);
}

// Edges as whole-pixel fills, so they stay sharp at every size.
void edges(GraphicsContext& c, const Box& b, uint32_t top, uint32_t left, uint32_t bottom, uint32_t right,
           bool withBottom = true)
{
    // The order decides the corners: the right edge covers the end of the top one, and the bottom
    // edge, drawn last, takes both lower corners.
    fill(c, {b.x, b.y, b.w, 1}, top);
    fill(c, {b.x, b.y, 1, b.h}, left);
    fill(c, {b.x + b.w - 1, b.y, 1, b.h}, right);
    if (withBottom) fill(c, {b.x, b.y + b.h - 1, b.w, 1}, bottom);
}

void frame(GraphicsContext& c, const Box& b, uint32_t rgb)
{
    edges(c, b, rgb, rgb, rgb, rgb);
}

Box inset(const Box& b, double by)
{
    // `by` comes off both sides, so 14 by 14 inset by 3 becomes 8 by 8. The size may turn
    // negative; `fill` and `disc` skip such boxes.
    return {b.x + by, b.y + by, b.w - 2 * by, b.h - 2 * by};
}

void button(GraphicsContext& c, const Box& b, bool pressed)
{
    // Face first, then the frame on the outermost pixels, then the bevel one pixel inside. A
    // pressed button has a darker face and no bevel, which makes it look flat.
    fill(c, b, pressed ? kFacePressed : kFace);
    frame(c, b, pressed ? 0x6E6E6E : kFrameDark);
    Box in = inset(b, 1);
    if (!pressed) edges(c, in, kWhite, kWhite, 0xD0D0D0, 0xD0D0D0);
}

// A filled triangle of `size` whole-pixel rows, pointing up (0), down (1),
// left (2) or right (3), centred in the box.
void triangle(GraphicsContext& c, const Box& b, int direction, double size)
{
    const double cx = b.x + std::floor(b.w / 2);
    const double cy = b.y + std::floor(b.h / 2);
    setFill(c, 0x404040);
    for (int row = 0; row < size; ++row)
    {
        // Row 0 is the tip in all four directions, and each row is two pixels longer than the
        // last. Size 4 pointing up at centre (20, 20) gives rows at y 18 to 21, with widths 2, 4,
        // 6 and 8.
        const double half = row;
        switch (direction)
        {
        case 0:
            c.fillRect(cx - half - 1, cy - size / 2 + row, 2 * half + 2, 1);
            break;
        case 1:
            c.fillRect(cx - half - 1, cy + size / 2 - row - 1, 2 * half + 2, 1);
            break;
        case 2:
            c.fillRect(cx - size / 2 + row, cy - half - 1, 1, 2 * half + 2);
            break;
        default:
            c.fillRect(cx + size / 2 - row - 1, cy - half - 1, 1, 2 * half + 2);
            break;
        }
    }
}

void scrollArrow(GraphicsContext& c, const Box& b, int direction)
{
    // A quarter of the smaller side, but at least 2: a 15-pixel arrow box gets a triangle of 3
    // rows.
    triangle(c, b, direction, std::max(2.0, std::floor(std::min(b.w, b.h) / 4)));
}

// The sort marker fills about half its square.
void sortMarker(GraphicsContext& c, const Box& b, int direction)
{
    triangle(c, b, direction, std::max(2.0, std::floor(std::min(b.w, b.h) / 2)));
}

// The tree's expand mark: the triangle's shape filled white, then the mark
// one pixel inside it, both antialiased (the caller turns it on).
void disclosure(GraphicsContext& c, const Box& b, bool expanded)
{
    // The mark is sized to the smaller side and centred; below three pixels nothing is drawn.
    const double s = std::floor(std::min(b.w, b.h));
    if (s < 3) return;
    const double x = b.x + std::floor((b.w - s) / 2), y = b.y + std::floor((b.h - s) / 2);
    // `in` pulls the corners inwards, the tip by half as much again. For a collapsed mark of size
    // 9 at the origin, 0 gives (1, 0), (8, 4.5), (1, 9) and 1 gives (2, 1), (6.5, 4.5), (2, 8).
    auto shape = [&](double in, uint32_t rgb)
    {
        setFill(c, rgb);
        c.beginPath();
        if (expanded)
        {
            c.moveTo(x + in, y + 1 + in);
            c.lineTo(x + s - in, y + 1 + in);
            c.lineTo(x + s / 2, y + s - 1 - in * 1.5);
        }
        else
        {
            c.moveTo(x + 1 + in, y + in);
            c.lineTo(x + s - 1 - in * 1.5, y + s / 2);
            c.lineTo(x + 1 + in, y + s - in);
        }
        c.closePath();
        c.fillPath();
    };
    // One pixel at size 9, growing in proportion: size 18 gives a rim of 2.
    const double scale = s / 9;
    // White goes first; the dark shape on top leaves it showing as a rim.
    shape(0, kWhite);
    shape(scale, 0x505050);
}

void tab(GraphicsContext& c, const Box& b, bool front, bool north)
{
    fill(c, b, front ? kFaceLight : 0xD8D8D8);
    uint32_t line = front ? kFrameDark : kFrameLight;
    fill(c, {b.x, b.y, 1, b.h}, line);
    fill(c, {b.x + b.w - 1, b.y, 1, b.h}, line);
    // The open side faces the pane; a tab behind keeps it closed.
    if (north)
    {
        fill(c, {b.x, b.y, b.w, 1}, line);
        // The closing line has the colour of the tab pane's own frame, so the pane's border seems
        // to run on beneath the tabs behind.
        if (!front) fill(c, {b.x, b.y + b.h - 1, b.w, 1}, kFrameDark);
    }
    else
    {
        fill(c, {b.x, b.y + b.h - 1, b.w, 1}, line);
        if (!front) fill(c, {b.x, b.y, b.w, 1}, kFrameDark);
    }
}

void disc(GraphicsContext& c, const Box& b, uint32_t rgb)
{
    double r = std::min(b.w, b.h) / 2;
    // Insetting a small square can bring the radius to zero or below; there is then nothing to
    // draw.
    if (r <= 0) return;
    setFill(c, rgb);
    c.beginPath();
    c.addArc(b.x + b.w / 2, b.y + b.h / 2, r, 0, 2 * M_PI, false);
    c.closePath();
    c.fillPath();
}

// A square of the smaller side, centred.
Box square(const Box& b)
{
    // Side and offsets are rounded down, so the square stays on whole pixels when the box does. A
    // box 17 by 14 gives a side of 14, moved 1 to the right.
    double s = std::floor(std::min(b.w, b.h));
    return {b.x + std::floor((b.w - s) / 2), b.y + std::floor((b.h - s) / 2), s, s};
}

// Answers false throughout, leaving the output parameters untouched and drawing nothing. Handed
// out by `Theme::silent`.
class SilentTheme : public Theme
{
public:
    bool getBrushColor(int, uint32_t&) const override { return false; }
    bool getTextColor(int, uint32_t&) const override { return false; }
    bool getMetric(int, int&) const override { return false; }
    bool getHighlightColor(uint32_t&) const override { return false; }
    bool getSystemFont(std::string&, int&) const override { return false; }
    bool drawElement(GraphicsContext&, ThemeElement, double, double, double, double) const override
    {
        return false;
    }
    bool drawButton(GraphicsContext&, const ThemeButton&, double, double, double, double) const override
    {
        return false;
    }
};

// A colour between two, `level` 0 giving the first.
uint32_t mix(uint32_t a, uint32_t b, double level)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        // Each channel is blended on its own and rounded: 0xE4 to 0x8D at level 0.5 is 184.5,
        // giving 185. `level` must stay within 0 to 1, or a channel could spill into its
        // neighbour's bits.
        out |= uint32_t(std::lround(ca + (cb - ca) * level)) << shift;
    }
    return out;
}

// Both the colour a default button pulses towards and the face of a lit bevel button.
constexpr uint32_t kDefaultLit = 0x8DB2E3;
constexpr uint32_t kDefaultFrame = 0x3F5F99;
constexpr uint32_t kInactiveMark = 0xA8A8A8;

// Null stands for the built-in painter. The pointer is borrowed: nothing here deletes it, so an
// installed theme must outlive its use.
const Theme* installed = nullptr;

} // namespace

// An unknown brush returns false and leaves `rgb` as it was; the text colours and metrics below
// behave the same way.
bool Theme::getBrushColor(int brush, uint32_t& rgb) const
{
    switch (brush)
    {
    case kBrushDialogBackground:
        rgb = 0xE8E8E8;
        return true;
    case kBrushUtilityBackground:
        rgb = 0xE4E4E4;
        return true;
    case kBrushListBackground:
        rgb = 0xFFFFFF;
        return true;
    case kBrushDocumentBackground:
        rgb = 0xE8E8E8;
        return true;
    case kBrushFocusHighlight:
        rgb = 0x7DA2CE;
        return true;
    case kBrushAreaFill:
        rgb = 0xFFFFFF;
        return true;
    case kBrushButtonFace:
        rgb = kFace;
        return true;
    case kBrushButtonDarkShadow:
        rgb = 0x6E6E6E;
        return true;
    case kBrushButtonDarkHighlight:
        rgb = kFaceLight;
        return true;
    case kBrushButtonLightShadow:
        rgb = 0xA0A0A0;
        return true;
    case kBrushButtonLightHighlight:
        rgb = kWhite;
        return true;
    case kBrushMovableModalBackground:
        rgb = 0xECECEC;
        return true;
    case kBrushMenuBackground:
        rgb = 0xF2F2F2;
        return true;
    default:
        return false;
    }
}

bool Theme::getTextColor(int textColor, uint32_t& rgb) const
{
    switch (textColor)
    {
    case kTextDialogActive:
        rgb = 0x000000;
        return true;
    case kTextDialogInactive:
        rgb = 0x8C8C8C;
        return true;
    case kTextListView:
        rgb = 0x000000;
        return true;
    case kTextPushButtonActive:
        rgb = 0x000000;
        return true;
    case kTextPushButtonInactive:
        rgb = 0x8C8C8C;
        return true;
    default:
        return false;
    }
}

bool Theme::getMetric(int metric, int& value) const
{
    switch (metric)
    {
    case kMetricScrollBarWidth:
        value = 15;
        return true;
    case kMetricLargeTabHeight:
        value = 23;
        return true;
    case kMetricPushButtonHeight:
        value = 20;
        return true;
    case kMetricSmallPushButtonHeight:
        // The same height that `drawButton` gives a small push button; change the two together.
        value = 17;
        return true;
    case kMetricCheckBoxWidth:
    case kMetricCheckBoxHeight:
    case kMetricRadioButtonWidth:
        value = 14;
        return true;
    default:
        return false;
    }
}

bool Theme::getHighlightColor(uint32_t& rgb) const
{
    rgb = kHighlight;
    return true;
}

bool Theme::getSystemFont(std::string& face, int& size) const
{
    face = "DejaVu Sans";
    size = 13;
    return true;
}

bool Theme::drawElement(GraphicsContext& c, ThemeElement element, double x, double y, double width,
                        double height) const
{
    const Box b{x, y, width, height};
    // An empty rectangle counts as drawn, because false means that the theme did not handle the
    // element.
    if (width <= 0 || height <= 0) return true;
    // Paired with the `restore` after the switch, so a case must leave by `break`; a `return`
    // would keep the saved state on the context.
    c.save();
    // A shadow left on by the caller would otherwise fall behind each of the small fills.
    c.clearShadow();
    // Only round and slanted shapes are smoothed; the rest are pixel rectangles that must keep
    // hard edges.
    c.setAntialias(element == ThemeElement::RadioButton || element == ThemeElement::RadioButtonOn ||
                   element == ThemeElement::DisclosureCollapsed || element == ThemeElement::DisclosureExpanded);
    switch (element)
    {
    case ThemeElement::ListFrame:
        frame(c, b, kFrameDark);
        break;
    case ThemeElement::ListFrameInactive:
        frame(c, b, kFrameLight);
        break;
    case ThemeElement::TextFieldFrame:
        // The darkest edge on top and the lightest at the bottom make the field look sunken.
        edges(c, b, 0x6E6E6E, kFrameDark, kFrameLight, kFrameDark);
        break;
    case ThemeElement::GroupBox:
        // Black at 5 percent darkens whatever is already behind the box instead of covering it.
        fill(c, inset(b, 1), 0x000000, 0.05);
        frame(c, b, kFrameLight);
        break;
    case ThemeElement::BevelButton:
        button(c, b, false);
        break;
    case ThemeElement::BevelButtonOn:
        button(c, b, true);
        break;
    case ThemeElement::BevelButtonLit:
        // Pressed in and tinted as the default button: a switch that is on
        // reads as on, not as a button being held.
        fill(c, b, kDefaultLit);
        frame(c, b, kDefaultFrame);
        break;
    case ThemeElement::TabPaneNorth:
    case ThemeElement::TabPaneSouth:
        fill(c, b, kFace);
        frame(c, b, kFrameDark);
        break;
    case ThemeElement::TabFrontNorth:
        tab(c, b, true, true);
        break;
    case ThemeElement::TabNorth:
        tab(c, b, false, true);
        break;
    case ThemeElement::TabFrontSouth:
        tab(c, b, true, false);
        break;
    case ThemeElement::TabSouth:
        tab(c, b, false, false);
        break;
    case ThemeElement::Separator:
        // The shape decides the direction, a square counting as horizontal. At 100 by 4 the grey
        // line lies at y + 2 and the white one just below, which reads as a groove.
        if (width >= height)
        {
            double mid = y + std::floor(height / 2);
            fill(c, {x, mid, width, 1}, 0xA0A0A0);
            fill(c, {x, mid + 1, width, 1}, kWhite);
        }
        else
        {
            double mid = x + std::floor(width / 2);
            fill(c, {mid, y, 1, height}, 0xA0A0A0);
            fill(c, {mid + 1, y, 1, height}, kWhite);
        }
        break;
    case ThemeElement::PushButton:
        button(c, b, false);
        break;
    case ThemeElement::PushButtonPressed:
        button(c, b, true);
        break;
    case ThemeElement::CheckBox:
    case ThemeElement::CheckBoxOn:
    {
        Box s = square(b);
        fill(c, s, kWhite);
        frame(c, s, 0x6E6E6E);
        // In a box of 14 the inset leaves a mark of 8 pixels, clear of the frame.
        if (element == ThemeElement::CheckBoxOn) fill(c, inset(s, 3), kHighlight);
        break;
    }
    case ThemeElement::RadioButton:
    case ThemeElement::RadioButtonOn:
    {
        Box s = square(b);
        disc(c, s, 0x6E6E6E);
        disc(c, inset(s, 1), kWhite);
        // A square of 14 is inset by 3, which leaves a dot 8 across.
        if (element == ThemeElement::RadioButtonOn) disc(c, inset(s, std::floor(s.w / 4)), kHighlight);
        break;
    }
    case ThemeElement::ProgressTrack:
        fill(c, b, 0xDCDCDC);
        frame(c, b, 0xA0A0A0);
        break;
    case ThemeElement::ProgressFill:
        fill(c, b, kHighlight);
        break;
    case ThemeElement::ScrollBarTrack:
        fill(c, b, 0xEEEEEE);
        frame(c, b, kFrameLight);
        break;
    case ThemeElement::ScrollBarTrackDisabled:
        fill(c, b, kFaceLight);
        frame(c, b, kFrameLight);
        break;
    case ThemeElement::ScrollBarPagePressed:
        fill(c, b, 0xD0D0D0);
        break;
    case ThemeElement::ScrollBarArrowUp:
    case ThemeElement::ScrollBarArrowUpPressed:
    case ThemeElement::ScrollBarArrowDown:
    case ThemeElement::ScrollBarArrowDownPressed:
    case ThemeElement::ScrollBarArrowLeft:
    case ThemeElement::ScrollBarArrowLeftPressed:
    case ThemeElement::ScrollBarArrowRight:
    case ThemeElement::ScrollBarArrowRightPressed:
    {
        // Relies on the eight arrow elements being numbered in a row, in the order of these cases.
        // The low bit then tells pressed and the half gives the direction for `triangle`: down
        // pressed is index 3, so pressed, and 3 / 2 = 1, down.
        const int index = static_cast<int>(element) - static_cast<int>(ThemeElement::ScrollBarArrowUp);
        button(c, b, (index & 1) != 0);
        scrollArrow(c, b, index / 2);
        break;
    }
    case ThemeElement::ScrollBarThumb:
    case ThemeElement::ScrollBarThumbPressed:
    {
        const bool pressed = element == ThemeElement::ScrollBarThumbPressed;
        // The thumb keeps one pixel free on each side, so it does not cover the track's border.
        Box in = inset(b, 1);
        fill(c, in, pressed ? 0x8C8C8C : 0xB4B4B4);
        frame(c, in, pressed ? 0x6E6E6E : kFrameDark);
        break;
    }
    case ThemeElement::HeaderCell:
    case ThemeElement::HeaderCellPressed:
    {
        // A face with a divider on the right and a line along the bottom, so
        // that cells side by side read as one strip.
        const bool pressed = element == ThemeElement::HeaderCellPressed;
        fill(c, b, pressed ? kFacePressed : kFaceLight);
        fill(c, {b.x, b.y, b.w, 1}, kWhite);
        fill(c, {b.x + b.w - 1, b.y, 1, b.h}, kFrameLight);
        // Drawn last so that the bottom line runs unbroken beneath the dividers of neighbouring
        // cells.
        fill(c, {b.x, b.y + b.h - 1, b.w, 1}, kFrameDark);
        break;
    }
    case ThemeElement::SortMarkerAscending:
        sortMarker(c, b, 0);
        break;
    case ThemeElement::SortMarkerDescending:
        sortMarker(c, b, 1);
        break;
    case ThemeElement::DisclosureCollapsed:
    case ThemeElement::DisclosureExpanded:
        disclosure(c, b, element == ThemeElement::DisclosureExpanded);
        break;
    }
    c.restore();
    return true;
}

double Theme::pulseLevel(double seconds)
{
    // Written as a negation so that NaN ends here too, along with zero and negative times.
    if (!(seconds > 0)) return 0;
    const double phase = std::fmod(seconds, kPulseSeconds) / kPulseSeconds;
    // A smooth wave: 0 at the start of a period, 0.5 at a quarter, 1 at the half and back to 0 at
    // the end, so repeats join without a jump.
    return 0.5 - 0.5 * std::cos(2 * M_PI * phase);
}

bool Theme::drawButton(GraphicsContext& c, const ThemeButton& button, double x, double y, double width,
                       double height) const
{
    if (width <= 0 || height <= 0) return true;
    const bool inactive = button.state == ThemeButtonState::Inactive;
    const bool pressed = button.state == ThemeButtonState::Pressed;
    c.save();
    c.clearShadow();
    const Box b{x, y, width, height};
    switch (button.kind)
    {
    case ThemeButtonKind::CheckBox:
    {
        c.setAntialias(false);
        const Box s = square(b);
        fill(c, s, pressed ? kFacePressed : inactive ? kFaceLight : kWhite);
        frame(c, s, inactive ? kFrameLight : 0x6E6E6E);
        // The mark starts three pixels in. The frame takes the first pixel and the focus ring the
        // second, so one pixel of face stays between ring and mark.
        if (button.on) fill(c, inset(s, 3), inactive ? kInactiveMark : kHighlight);
        if (button.focused && !inactive) frame(c, inset(s, 1), kHighlight);
        break;
    }
    case ThemeButtonKind::RadioButton:
    {
        c.setAntialias(true);
        const Box s = square(b);
        disc(c, s, inactive ? kFrameLight : 0x6E6E6E);
        disc(c, inset(s, 1), pressed ? kFacePressed : inactive ? kFaceLight : kWhite);
        if (button.on) disc(c, inset(s, std::floor(s.w / 4)), inactive ? kInactiveMark : kHighlight);
        if (button.focused && !inactive)
        {
            c.setStrokeColor(((kHighlight >> 16) & 0xFF) / 256.0, ((kHighlight >> 8) & 0xFF) / 256.0,
                             (kHighlight & 0xFF) / 256.0, 1.0);
            c.setLineWidth(1);
            c.beginPath();
            // A line one pixel wide is centred on its path, so this radius places it just inside
            // the rim. For a square of 14 the radius is 5.5 and the ring covers 5 to 6, while the
            // rim covers 6 to 7.
            c.addArc(s.x + s.w / 2, s.y + s.h / 2, s.w / 2 - 1.5, 0, 2 * M_PI, false);
            c.closePath();
            c.strokePath();
        }
        break;
    }
    // Kinds other than check boxes and radio buttons are drawn as push buttons.
    default:
    {
        c.setAntialias(false);
        // The smaller kinds keep their own height, centred in the rectangle.
        const double own = button.kind == ThemeButtonKind::SmallPushButton  ? 17
                           : button.kind == ThemeButtonKind::MiniPushButton ? 14
                                                                            : height;
        Box f = b;
        // A mini button in a height of 20 moves down by 3 and is 14 high. A rectangle lower than
        // the kind's own height is filled whole.
        if (own < height)
        {
            f.y = y + std::floor((height - own) / 2);
            f.h = own;
        }
        uint32_t face = pressed ? kFacePressed : inactive ? kFaceLight : kFace;
        // Only an enabled default button that is not held down pulses. At a `pulseSeconds` of 0
        // the level is 0 and the face stays `kFace`.
        if (button.isDefault && !pressed && !inactive)
            face = mix(kFace, kDefaultLit, pulseLevel(button.pulseSeconds));
        fill(c, f, face);
        frame(c, f, inactive ? kFrameLight : pressed ? 0x6E6E6E : kFrameDark);
        // The bevel belongs to the raised look only. On a default button its top edge takes the
        // face colour, so it pulses along with it.
        if (!pressed && !inactive)
            edges(c, inset(f, 1), button.isDefault ? face : kWhite, kWhite, 0xD0D0D0, 0xD0D0D0);
        // Replaces the frame drawn above, also while pressed, so a default button stays
        // recognisable when held down.
        if (button.isDefault && !inactive) frame(c, f, kDefaultFrame);
        // Shares its pixels with the bevel, so it has to come after it.
        if (button.focused && !inactive) frame(c, inset(f, 1), kHighlight);
        break;
    }
    }
    c.restore();
    return true;
}

const Theme& Theme::current()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid after another theme is installed.
    static const Theme painter;
    return installed ? *installed : painter;
}

const Theme* Theme::setCurrent(const Theme* theme)
{
    // The previous pointer is returned as it was, null included, so a caller can pass it back
    // later to undo the change. Passing null brings back the built-in painter.
    const Theme* before = installed;
    installed = theme;
    return before;
}

const Theme& Theme::silent()
{
    // One shared object for the whole program; a caller may install its address with `setCurrent`
    // without managing its lifetime.
    static const SilentTheme theme;
    return theme;
}

} // namespace Platform
