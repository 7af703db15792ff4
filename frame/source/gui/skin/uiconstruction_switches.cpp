// The rows of the construction table whose element chooses its class: the
// switch, check box, radio group, slider, knob, image, link, custom view,
// scroll display and matrix. Each row reads the bitmaps, values and flags its
// element gives and picks the class from them; a missing bitmap or value
// counts as absent, so the element falls through to its next form.
//
// The links and custom views, whose classes have not landed yet, are made
// through the table's class makers (none installed in the program, so those
// forms make no view until their class lands); what the element passes
// beyond the constructor travels in the maker's arguments by name, for the
// class to apply.

#include "base/containers/cmarray.h"
#include "base/controller/icontroller.h"
#include "base/strings/utf8text.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/controls/ubitmapknob.h"
#include "gui/controls/ubitmapslider.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/uiconswitch.h"
#include "gui/controls/uknob.h"
#include "gui/controls/uradiogroup.h"
#include "gui/controls/uribbonslider.h"
#include "gui/controls/uscrolldisplay.h"
#include "gui/controls/uswitch.h"
#include "gui/controls/utextswitch.h"
#include "gui/controls/utransparentbutton.h"
#include "gui/description/fcontrolnodes.h"
#include "gui/description/fdisplaynodes.h"
#include "gui/description/frangenodes.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ufilmstrip.h"
#include "gui/graphics/ufont.h"
#include "gui/values/umatrixvalue.h"
#include "gui/schemes/uscheme.h"
#include "gui/script/uiscript.h"
#include "gui/skin/uiconstructiontable.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/ubitmapfont.h"
#include "gui/views/uanimation.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/uieventcollection.h"
#include "gui/views/uimage.h"
#include "gui/views/umatrixview.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Native control kinds the rows ask the scheme for.
constexpr int32 kNativePush = 0;
constexpr int32 kNativeCheckBox = 2;
constexpr int32 kNativeSlider = 5;
constexpr int32 kNativeKnob = 6;
constexpr int32 kNativeSwitch = 7;

UIClassArguments classArguments(const char* className, const UIBuildContext& context, int32 style)
{
    UIClassArguments arguments;
    arguments.className = className;
    arguments.rect = context.rect;
    arguments.style = style;
    arguments.value = context.value;
    arguments.controller = context.controller;
    return arguments;
}

std::string switchNarrow(const Veltraxon::String& text)
{
    std::string out;
    if (!text.isEmpty()) toUtf8(text, out);
    return out;
}

void setSwitchTitle(UView* view, const UIBuildContext& context)
{
    if (!view) return;
    const Veltraxon::String title = context.substitutedTitle();
    view->setTitle(title.text16());
}

bool switchIsEmptyRect(const URect& rect)
{
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

// An empty rect takes the strip's frame size, keeping its position.
void fitToFrame(URect& rect, UFilmStrip* strip)
{
    if (!switchIsEmptyRect(rect)) return;
    URect frame;
    strip->getRect(frame);
    rect.right = rect.left + frame.getWidth();
    rect.bottom = rect.top + frame.getHeight();
}

UFilmStrip* asFilmStrip(UBitmap* bitmap)
{
    return bitmap && bitmap->isA("UFilmStrip") ? static_cast<UFilmStrip*>(bitmap) : nullptr;
}

// ---------------------------------------------------------------------------
// Switch

// "script:" and "inline:" are compared over their 7 characters, case-sensitively.
bool hasPrefix(const std::string& text, const char* prefix)
{
    return text.compare(0, 7, prefix, 7) == 0;
}

// Binds the element's event texts to the switch: "script:" names a script
// of the description, "inline:" is script text (both bind nothing while no
// GUI script context compiles them); any other text names an animation of
// the description, bound only when the switch draws an animated bitmap.
void bindEvents(UView* view, FSwitchNode* node, UIBuildContext& context, UAnimatedBitmap* animated)
{
    UIDescription* description = context.getDescription();
    for (int32 event = 0; event < FSwitchNode::kEventCount; ++event)
    {
        const std::string& text = node->getEventScript(event);
        if (text.empty()) continue;
        if (hasPrefix(text, "script:") || hasPrefix(text, "inline:"))
        {
            UIScript* script = nullptr;
            if (hasPrefix(text, "script:"))
            {
                if (description) script = description->getScript(text.c_str() + 7);
                if (script) script->retain();
            }
            else
                script = UIScript::compile(nullptr, text.substr(7));
            if (!script) continue;
            UIEventCollection::instance().setHandler(view, event, new UIScriptExecutor(script, view));
            script->releaseRef();
            continue;
        }
        if (!animated || !description) continue;
        UAnimation* animation = description->createAnimation(text.c_str(), view, animated);
        if (!animation) continue;
        UIEventCollection::instance().setHandler(view, event, new UAnimationExecutor(animation, animated));
        animation->release();
    }
}

// "action": the text before the first "|" (not at the start) is the
// command's category, the rest its name.
void bindAction(UView* view, FSwitchNode* node)
{
    if (!(node->getSwitchStyle() & USwitchBase::kAction) || !view->isA("USwitchBase")) return;
    const char* action = node->getAttribute("action");
    if (!action) return;
    const char* bar = std::strchr(action, '|');
    if (!bar || bar == action) return;
    const std::string category(action, size_t(bar - action));
    static_cast<USwitchBase*>(view)->setAction(category.c_str(), bar + 1);
}

UView* createTitledSwitch(UIBuildContext& context, FSwitchNode* node, int32 style, UBitmap* bitmap,
                          UBitmap* icon)
{
    // A titled switch is a button: metric 2 by metric 1 unless the element sizes it.
    // Saturated: a switch placed at "*" (the largest coordinate) stays there.
    URect& rect = context.rect;
    if (rect.right == rect.left)
        rect.right = Veltraxon::saturatedCoordinate(int64(rect.left) + UIBuildContext::metric(2));
    if (rect.bottom == rect.top)
        rect.bottom = Veltraxon::saturatedCoordinate(int64(rect.top) + UIBuildContext::metric(1));
    if (icon)
    {
        UView* view = new UTransparentButton(rect, context.value, icon, style);
        setSwitchTitle(view, context);
        return view;
    }
    UValue* named = context.controllerValue(switchNarrow(context.title()));
    UTextSwitch* view = nullptr;
    if (named && named->isA("UStringValue"))
        view = new UTextSwitch(rect, bitmap, style, context.value, named);
    else if (!named && rect.getHeight() == UIBuildContext::metric(1) && (style == 0 || style == 4))
        return context.native(kNativePush, 0, true);
    else
    {
        const Veltraxon::String title = context.substitutedTitle();
        view = new UTextSwitch(rect, bitmap, title.text16(), style, context.value);
    }
    view->setTextOffset(node->getOffset());
    view->setTextFlags(node->getJustification());
    UFont font;
    if (node->getFont(font)) view->setTextFont(font);
    return view;
}

UView* createBitmapSwitch(UIBuildContext& context, FSwitchNode* node, int32 style, UBitmap* bitmap,
                          UBitmap* icon)
{
    UValue* blink = node->getBlinkName().empty()
                        ? nullptr
                        : context.controllerValue(context.substitute(node->getBlinkName()));
    if (blink && bitmap) return new UBlinkSwitch(context.rect, bitmap, context.value, blink);
    if (!blink && bitmap && !icon) return new USwitch(context.rect, context.value, bitmap, style);
    if (!blink && bitmap && icon)
    {
        auto* view = new UIconSwitch(context.rect, bitmap, icon, style, context.value);
        view->setIconOffset(node->getOffset());
        return view;
    }
    return new UTransparentButton(context.rect, context.value, icon, style);
}

UView* createSwitch(UIBuildContext& context)
{
    auto* node = static_cast<FSwitchNode*>(context.node);
    const int32 style = node->getSwitchStyle();
    if (int16(style & 0xFFFF) < 0)
        if (UView* view = context.native(kNativeSwitch, style, false)) return view;

    UBitmap* bitmap = context.bitmap(node->getBitmapName());
    UBitmap* icon = context.bitmap(node->getIconName());
    UView* view = nullptr;
    UAnimatedBitmap* animated = nullptr;
    if (!context.title().isEmpty())
        view = createTitledSwitch(context, node, style, bitmap, icon);
    else
    {
        // An animation draws in place of the picture it animates.
        if (node->hasEventScripts() && (icon || bitmap))
        {
            animated = new UAnimatedBitmap(icon ? icon : bitmap);
            (icon ? icon : bitmap) = animated;
        }
        view = createBitmapSwitch(context, node, style, bitmap, icon);
    }
    if (view)
    {
        bindEvents(view, node, context, animated);
        bindAction(view, node);
    }
    // The switch and the executors hold their own references.
    if (animated) animated->release();
    return view;
}

// ---------------------------------------------------------------------------
// Check box

constexpr int32 kCheckCross = 1;
constexpr int32 kCheckRadio = 2;
// "usefont" (4) needs nothing here: every check box takes the element's
// font (UIConstructionTable::create).
constexpr int32 kCheckPush = 8;

UView* createCheckBox(UIBuildContext& context)
{
    auto* node = static_cast<FCheckBoxNode*>(context.node);
    const int32 style = node->getCheckBoxStyle();
    UBitmap* bitmap = context.bitmap(node->getBitmapName());
    UView* view = nullptr;
    if (bitmap)
    {
        const Veltraxon::String title = context.substitutedTitle();
        view = new UBitmapCheckBox(context.rect, context.value, title.text16(), bitmap);
    }
    else if (style & kCheckCross)
    {
        const Veltraxon::String title = context.substitutedTitle();
        view = new UCrossBox(context.rect, context.value, title.text16());
    }
    else
        view = context.native(kNativeCheckBox, 0, true);
    // The scheme's box takes the looks too when it is one of ours.
    if (!view || !view->isA("UCheckBoxBase")) return view;
    auto* box = static_cast<UCheckBoxBase*>(view);
    // The radio look stays on when clicked again; the push look lets go.
    box->setCheckFlag(UCheckBoxBase::kStaysOn, (style & kCheckRadio) != 0);
    box->setCheckFlag(UCheckBoxBase::kMomentary, (style & kCheckPush) != 0);
    return box;
}

// ---------------------------------------------------------------------------
// Radio group

constexpr int16 kRadioControlVertical = 256;
constexpr int16 kRadioControlHorizontal = URadioGroupControl::kRow;

UView* createRadioGroup(UIBuildContext& context)
{
    auto* node = static_cast<FRadioGroupNode*>(context.node);
    const int32 orientation = node->getOrientation();
    if (context.value && context.value->isA("UStringListValue"))
    {
        // Not a URadioGroup: the walk builds the element's children into it.
        UBitmapCollection* bitmaps =
            node->getBitmapsName().empty()
                ? nullptr
                : context.getDescription()->getCollection(context.substitute(node->getBitmapsName()).c_str());
        return new URadioGroupControl(context.rect,
                                      orientation == FRadioGroupNode::kHorizontal ? kRadioControlHorizontal
                                                                                  : kRadioControlVertical,
                                      context.value, bitmaps);
    }

    auto* group = new URadioGroup(context.rect, nullptr, context.value, node->getGroupStyle());
    UIWizard* wizard = context.wizard;
    if (orientation == FRadioGroupNode::kBySubView)
    {
        wizard->buildChildren(group, node, context.controller);
        CmArray controls;
        group->findViewsOfClass("UControl", controls, true);
        for (int32 i = 0; i < controls.count(); ++i)
            group->addControl(static_cast<UView*>(controls.at(i)));
        return group;
    }
    std::vector<FTagNode*> children;
    wizard->collectChildNodes(node, context.controller, children);
    int32 next = 0;
    for (FTagNode* child : children)
    {
        if (child->getKind() < FViewNode::kView) continue;
        UView* button = wizard->buildView(group, static_cast<FViewNode*>(child), context.controller);
        if (!button) continue;
        URect frame = button->getFrameRect();
        if (orientation == FRadioGroupNode::kVertical)
        {
            frame.offset(-frame.left, next - frame.top);
            next += frame.getHeight() + node->getSpacing();
        }
        else if (orientation == FRadioGroupNode::kHorizontal)
        {
            frame.offset(next - frame.left, -frame.top);
            next += frame.getWidth() + node->getSpacing();
        }
        button->setFrameRect(frame, false);
        group->addControl(button);
    }
    return group;
}

// ---------------------------------------------------------------------------
// Slider and knob

UView* createSlider(UIBuildContext& context)
{
    auto* node = static_cast<FSliderNode*>(context.node);
    const int32 style = node->getSliderStyle();
    UBitmap* handle = context.bitmap(node->getHandleName());
    UBitmap* background = context.bitmap(node->getBackgroundName());
    UView* view = nullptr;
    if (UFilmStrip* strip = asFilmStrip(context.bitmap(node->getBitmapName()));
        strip && !handle && !background)
    {
        fitToFrame(context.rect, strip);
        view = new URibbonSlider(context.rect, int16(style), context.value, strip,
                                 node->getRotaryMultiplier(), handle);
    }
    else if (handle || background)
    {
        // The slider drops the no-background bit (to it, 0x4000 means a track
        // drawn only by immediate redraws); the missing background bitmap
        // itself makes it draw no track and redraw through the window.
        auto* slider =
            new UBitmapSlider(context.rect, background ? style : style + FSliderNode::kNoBackground,
                              context.value, handle, background, node->getOffset());
        slider->setLightstripColor(node->getStripColor());
        view = slider;
    }
    else
        view = context.native(kNativeSlider, style, false);
    setSwitchTitle(view, context);
    return view;
}

UView* createKnob(UIBuildContext& context)
{
    auto* node = static_cast<FKnobNode*>(context.node);
    const int32 style = node->getKnobStyle();
    UBitmap* background = context.bitmap(node->getBackgroundName());
    UView* view = nullptr;
    if (UFilmStrip* strip = asFilmStrip(context.bitmap(node->getBitmapName())))
    {
        fitToFrame(context.rect, strip);
        view = new UAnimatedKnob(context.rect, int16(style), context.value, strip);
    }
    else if (background)
        view = new UBitmapKnob(context.rect, int16(style), context.value,
                               context.bitmap(node->getHandleName()), background, node->getOffset());
    else
    {
        view = context.native(kNativeKnob, style, false);
        if (!view) view = new UKnob(context.rect, int16(style), context.value);
    }
    setSwitchTitle(view, context);
    return view;
}

// ---------------------------------------------------------------------------
// Image

// The "animation-mode" words joined by "|"; 0 when none is known.
uint16 animationModeOf(const char* text)
{
    uint16 bits = 0;
    std::string word;
    for (const char* c = text;; ++c)
    {
        if (*c == '|' || *c == '\0')
        {
            bits = uint16(bits | UAnimation::modeBitOf(word.c_str()));
            word.clear();
            if (*c == '\0') break;
        }
        else if (*c != ' ')
            word += *c;
    }
    return bits;
}

UView* createImage(UIBuildContext& context)
{
    auto* node = static_cast<FImageNode*>(context.node);
    UImage* image = UImage::create(context.rect, context.bitmap(node->getBitmapName()), node->getImageStyle(),
                                   node->getMargins());
    if (!image) return nullptr;
    setSwitchTitle(image, context);

    if (const int32 frames = node->countProperties("bitmap"); frames > 0)
    {
        for (int32 i = 0; i < frames; ++i)
            if (const char* name = node->getAttribute("bitmap", i))
                if (UBitmap* frame = context.bitmap(name)) image->addBitmap(frame);
        image->setValue(context.controllerValue(context.substitute(node->getName())));
    }

    if (image->isA("UAnimatedImage"))
    {
        auto* animated = static_cast<UAnimatedImage*>(image);
        if (UAnimation* animation = animated->getAnimation())
        {
            animated->setRunValue(context.value);
            if (context.value) animated->setStartWhenShown(false);
            if (const char* modeText = node->getAttribute("animation-mode"))
                if (const uint16 mode = animationModeOf(modeText))
                    animation->setFlags(uint16((animation->getFlags() & ~0x00F0) | (mode & 0x00F0)));
        }
    }
    return image;
}

// ---------------------------------------------------------------------------
// Link

UView* createLink(UIBuildContext& context)
{
    auto* node = static_cast<FLinkViewNode*>(context.node);
    Veltraxon::String address(node->getHref());
    if (!node->getName().empty())
        if (UValue* value = context.controllerValue(context.substitute(node->getName())))
            value->toString(address);

    UIClassArguments arguments = classArguments("ULinkView", context, 0);
    arguments.texts.emplace_back("address", switchNarrow(address));
    if (!context.title().isEmpty())
    {
        // The factory form: the link's text, "%url" showing the address itself.
        const Veltraxon::String title = context.substitutedTitle();
        arguments.title = title == "%url" ? address : title;
        arguments.numbers.emplace_back("factory", 1);
        if (UView* view = UIConstructionTable::makeClass(arguments)) return view;
        arguments.title = Veltraxon::String();
        arguments.numbers.clear();
    }
    return UIConstructionTable::makeClass(arguments);
}

// ---------------------------------------------------------------------------
// Scroll display

constexpr int32 kScrollFontPresent = 0x880;
constexpr int32 kScrollDisplayColor = 28;

UView* createScrollDisplay(UIBuildContext& context)
{
    auto* node = static_cast<FScrollDisplayNode*>(context.node);
    UValue* mode =
        node->getModeValueName().empty() ? nullptr : context.controllerValue(node->getModeValueName());
    UBitmapFont* font =
        node->getBitmapFontName().empty()
            ? nullptr
            : context.getDescription()->getBitmapFont(context.substitute(node->getBitmapFontName()).c_str());

    const Veltraxon::String title = context.substitutedTitle();
    UScrollDisplay* display = nullptr;
    if (font)
    {
        const bool present = font->getBitmap() && font->getBitmap()->isValid();
        display = new UScrollDisplay(context.rect, context.value, present ? kScrollFontPresent : 0,
                                     new UBitmapScrollDisplayDef(font), mode, title.text16());
        if (!present)
            display->setBackgroundBrush(UBrush(UIBuildContext::getScheme()->getColor(kScrollDisplayColor)));
    }
    else
    {
        display = new UScrollDisplay(context.rect, context.value, 0, nullptr, mode, title.text16());
        UFont elementFont;
        if (node->getFont(elementFont)) display->setFont(elementFont);
    }
    display->setScrollStep(node->getStep());
    display->setGap(node->getDistance());
    display->setInterval(node->getRate());
    display->layout();
    // The running timer takes the element's rate.
    if (display->isRunning())
    {
        display->setRunning(false);
        display->setRunning(true);
    }
    return display;
}

// ---------------------------------------------------------------------------
// Matrix

UView* createMatrix(UIBuildContext& context)
{
    if (!context.value || !context.value->isA("UMatrixValue")) return nullptr;
    auto* value = static_cast<UMatrixValue*>(context.value);
    auto* node = static_cast<FMatrixViewNode*>(context.node);
    const int32 style = node->getListStyle();

    UColumnList* columns = nullptr;
    FColumnListNode* columnsNode = nullptr;
    for (int32 i = 0; i < node->countChildren() && !columnsNode; ++i)
        if (FTagNode* child = node->getChild(i); child->getKind() == FColumnListNode::kKind)
            columnsNode = static_cast<FColumnListNode*>(child);
    if (columnsNode)
    {
        columns = new UColumnList(columnsNode->getColumnListStyle());
        for (int32 i = 0; i < columnsNode->countChildren(); ++i)
        {
            FTagNode* child = columnsNode->getChild(i);
            if (child->getKind() != FColumnNode::kKind) continue;
            auto* column = static_cast<FColumnNode*>(child);
            columns->addColumn(column->getWidth(), column->getTitle().text16(), column->getMinWidth(),
                               column->getDisabled(), column->getTip().text16());
            UBitmap* bitmap = (column->getColumnStyle() & FColumnNode::kBitmapColumn)
                                  ? context.bitmap(column->getData())
                                  : nullptr;
            value->getDefinition()->addColumn(column->getName().c_str(), uint32(column->getColumnStyle()),
                                              column->getJustification(), bitmap);
        }
    }
    // The description's word widened with its sign; its bit 24 asks for
    // several selected rows, which the view has unless told single.
    const uint64 wide = uint64(int64(style));
    const uint64 viewStyle = (wide & ~UMatrixView::kDefinitionSelection) | UMatrixView::kRowSelection |
                             ((wide & UMatrixView::kDefinitionSelection) ? 0 : UMatrixView::kSingleSelection);
    // The value keeps its reference to the definition; the view takes one of its own.
    UPlugMatrixDef* definition = value->getDefinition();
    definition->retain();
    auto* view = new UMatrixView(context.rect, viewStyle, definition, columns, -1, 0);
    view->setRowHeight(16);
    return view;
}

// The rows. A titled switch fills in its default size itself, since its
// other forms keep an empty size.
const UIConstructionRecord switchRow(FSwitchNode::kKind, createSwitch);
const UIConstructionRecord checkBoxRow(FCheckBoxNode::kKind, createCheckBox);
const UIConstructionRecord radioGroupRow(FRadioGroupNode::kKind, createRadioGroup);
const UIConstructionRecord sliderRow(FSliderNode::kKind, createSlider);
const UIConstructionRecord knobRow(FKnobNode::kKind, createKnob);
const UIConstructionRecord imageRow(FImageNode::kKind, createImage);
const UIConstructionRecord linkRow(FLinkViewNode::kKind, createLink);
const UIConstructionRecord scrollDisplayRow(FScrollDisplayNode::kKind, createScrollDisplay);
const UIConstructionRecord matrixRow(FMatrixViewNode::kKind, createMatrix);

} // namespace
