// The construction table's rows for the view and control elements the
// builder makes directly: layout and container views, buttons, text
// displays, labels, scales and the other displays. Switches, check boxes,
// radio groups, sliders, knobs, images, links, custom views, scroll displays
// and matrices have rows of their own elsewhere.
//
// Classes that have not landed yet go through UIConstructionTable::makeClass
// with the arguments their element passes; until their owner builds them the
// program makes no view for those elements.

#include "base/controller/icontroller.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/controls/ubitmapdisplay.h"
#include "gui/controls/ubitmapscale.h"
#include "gui/controls/ubitmapscrollbar.h"
#include "gui/controls/uhoverpad.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/unativeprogressbar.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/controls/utextbutton.h"
#include "gui/controls/uvaluebox.h"
#include "gui/description/fcontainernodes.h"
#include "gui/description/fcontrolnodes.h"
#include "gui/description/fdisplaynodes.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/frangenodes.h"
#include "gui/description/ftextnodes.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/upen.h"
#include "gui/layout/ualternateview.h"
#include "gui/layout/uexpandview.h"
#include "gui/layout/uextensibleview.h"
#include "gui/layout/umultipane.h"
#include "gui/layout/urowcolumn.h"
#include "gui/layout/utabview.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiconstructiontable.h"
#include "gui/skin/uiwizard.h"
#include "gui/skin/uiwizardtext.h"
#include "gui/text/ubitmaptextdisplay.h"
#include "gui/text/utextdisplay.h"
#include "gui/text/utextedit.h"
#include "gui/text/utexteditorview.h"
#include "gui/text/utextview.h"
#include "gui/views/ustringlist.h"
#include "gui/windows/uframe.h"
#include "gui/windows/uwindowmover.h"

#include <string>

namespace
{

// The arguments every class the rows construct takes first.
UIClassArguments argumentsFor(const UIBuildContext& context, const char* className, int32 style)
{
    // className is kept as a bare pointer, so the text must outlive the arguments; the callers
    // here pass string literals. A creator whose class takes no value clears that field
    // afterwards, as createAlign and createGraphics do.
    UIClassArguments arguments;
    arguments.className = className;
    arguments.rect = context.rect;
    arguments.style = style;
    arguments.value = context.value;
    // The title is substituted here, so a class maker receives finished text and needs no wizard.
    arguments.title = context.substitutedTitle();
    arguments.controller = context.controller;
    return arguments;
}

// Sets the title after construction, for classes whose constructor is not given one. The null
// check matters to createScrollBar, which hands over the scheme's control unchecked, and the
// scheme may make none.
void setRowTitle(UView* view, const UIBuildContext& context)
{
    if (!view) return;
    const Veltraxon::String title = context.substitutedTitle();
    view->setTitle(title.text16());
}

// Layout and containers.

UView* createAlign(UIBuildContext& context)
{
    // The cast is unchecked here and in the other creators. It holds because
    // UIConstructionTable::create turns away plain FViewNode objects and picks the row by the
    // node's own kind, so a creator must stay paired with the node class it casts to.
    auto* node = static_cast<FAlignViewNode*>(context.node);
    UIClassArguments arguments = argumentsFor(context, "UAlignView", node->getAlignStyle());
    // Drops the value argumentsFor filled in, so the maker sees none for this class.
    arguments.value = nullptr;
    // The entry is added even when the group is empty, so a maker asking for text("group") gets an
    // empty string and not null.
    arguments.texts.emplace_back("group", node->getGroup());
    return UIConstructionTable::makeClass(arguments);
}

// The alternate view gets the value and the style; the element's title is not passed on.
UView* createAlternative(UIBuildContext& context)
{
    auto* node = static_cast<FAlternateViewNode*>(context.node);
    return new UAlternateView(context.rect, context.value, node->getAlternateStyle());
}

// Takes no value, unlike the rack below, and gets its title through setRowTitle.
UView* createRowColumn(UIBuildContext& context)
{
    auto* node = static_cast<FRowColumnNode*>(context.node);
    auto* view = new URowColumn(context.rect, uint32(node->getLayoutStyle()));
    setRowTitle(view, context);
    const UPoint margins = node->getMargins();
    const UPoint spacings = node->getSpacings();
    // Margins go first, then spacings, x before y in both: margins (4, 2) with spacings (6, 3)
    // give setMargins(4, 2, 6, 3).
    view->setMargins(margins.x, margins.y, spacings.x, spacings.y);
    // A negative cell size means the element fixes no step, and the view keeps its own. 0 is not
    // negative and is passed on like any other size.
    if (node->getCellSize() >= 0) view->setFixedStep(node->getCellSize());
    return view;
}

// Shares the margin order of createRowColumn, but the rack is built on the value and gets neither
// a title nor a fixed step.
UView* createRack(UIBuildContext& context)
{
    auto* node = static_cast<FRackViewNode*>(context.node);
    auto* view = new URackView(context.rect, context.value);
    const UPoint margins = node->getMargins();
    const UPoint spacings = node->getSpacings();
    view->setMargins(margins.x, margins.y, spacings.x, spacings.y);
    return view;
}

UView* createExpandable(UIBuildContext& context)
{
    auto* node = static_cast<FExpandViewNode*>(context.node);
    const Veltraxon::String title = context.substitutedTitle();
    // The title is handed over even when it is empty, where createDecor turns an empty one into
    // null.
    auto* view = new UExpandView(context.rect, node->getExpandStyle(), title.text16(), context.value);
    // The template is named, not built here; the controller goes along with the name. An empty
    // name leaves the view without this call.
    if (!node->getExpandTemplate().empty())
        view->setTemplate(node->getExpandTemplate().c_str(), context.controller);
    // The node holds the id as UTF-8 and the view takes 16-bit text, hence the conversion. Without
    // an id no state name is set.
    if (!node->getExpandId().empty())
        view->setStateName(UIWizardText::fromUtf8(node->getExpandId()).text16());
    return view;
}

UView* createDecor(UIBuildContext& context)
{
    auto* node = static_cast<FFrameDecorNode*>(context.node);
    const Veltraxon::String title = context.substitutedTitle();
    // An empty title becomes null, so the frame is told there is no title instead of being given
    // an empty one.
    auto* frame = new UFrame(context.rect, node->getDecorType(), title.isEmpty() ? nullptr : title.text16());
    UBrush brush;
    // The node's own brush wins. The colour name is parsed only when getBrush answers false, and a
    // name that does not parse leaves the frame with the background it was constructed with.
    if (node->getBrush(brush))
        frame->setBackgroundBrush(brush);
    else
    {
        UColor color;
        if (UColor::parse(node->getBackgroundColorName().c_str(), color))
            frame->setBackgroundBrush(UBrush(color));
    }
    if (!title.isEmpty()) frame->setTitle(title.text16());
    // An attachment of 0 counts as not given and keeps the frame's own.
    if (node->getAttach()) frame->setAttachment(uint16(node->getAttach()));
    return frame;
}

// Makes one of two classes from the same node. Title, value and tab width follow the same rules in
// both branches, so a setting added to one usually belongs in the other too.
UView* createMultiPane(UIBuildContext& context)
{
    auto* node = static_cast<FMultiPaneNode*>(context.node);
    const Veltraxon::String title = context.substitutedTitle();
    if (node->isTabView())
    {
        auto* tabs = new UTabView(context.rect, node->getPaneStyle());
        if (!title.isEmpty()) tabs->setTitle(title.text16());
        // The constructor is not given the value, so it is attached here, and only when the
        // element has one.
        if (context.value) tabs->setValue(context.value);
        // Only a positive width is applied; 0 or less leaves the view's own tab width.
        if (node->getTabWidth() > 0) tabs->setTabWidth(node->getTabWidth());
        return tabs;
    }
    auto* panes = new UMultiPane(context.rect, node->getPaneStyle());
    if (!title.isEmpty()) panes->setTitle(title.text16());
    if (context.value) panes->setValue(context.value);
    if (node->getTabWidth() > 0) panes->setTabWidth(node->getTabWidth());
    return panes;
}

UView* createExtensible(UIBuildContext& context)
{
    auto* node = static_cast<FExtensibleViewNode*>(context.node);
    // The view switches on a value and extends a base view, so without a value or a base name
    // nothing is made.
    if (!context.value || node->getBaseName().empty()) return nullptr;
    // Starts as the element's controller. If the node names data, the controller is asked for that
    // object, and an object that is itself a controller takes over for both the base view and the
    // extensible view. In every other case the element's controller stays.
    IController* controller = context.controller;
    if (!node->getData().empty() && controller)
        if (CmObject* object = controller->queryValue(node->getData().c_str()))
        {
            IController* sub = nullptr;
            if (object->queryInterface(IController::iid, reinterpret_cast<void**>(&sub)) ==
                    Veltraxon::kResultOk &&
                sub)
            {
                sub->release();
                controller = sub;
            }
        }
    // Goes back into the wizard to build the base view by name, with the controller chosen above.
    // This must come before the extensible view is constructed, since that takes the finished
    // base; without a wizard there is no base and so no view.
    UView* base =
        context.wizard ? context.wizard->createView(node->getBaseName().c_str(), controller) : nullptr;
    if (!base) return nullptr;
    return new UExtensibleView(context.rect, context.value, node->getExtensibleStyle(), base, controller,
                               node->getExtensionName().c_str());
}

UView* createSizeHandle(UIBuildContext& context)
{
    return new USizeHandle(context.rect, 1, 1);
}

// Buttons.

UView* createButton(UIBuildContext& context)
{
    // The scheme decides which control this is. It gets the substituted title, the value and style
    // 0, and the result is null when there is no scheme or it makes no such control.
    return context.native(UScheme::kTextButton, 0, true);
}

// The button is given no value. Its title follows createDecor's rule: an empty one is passed as
// null.
UView* createHelpButton(UIBuildContext& context)
{
    auto* node = static_cast<FHelpButtonNode*>(context.node);
    const Veltraxon::String title = context.substitutedTitle();
    auto* button = new UHelpButton(context.rect, 0, nullptr, title.isEmpty() ? nullptr : title.text16());
    // The locator is converted from UTF-8 but not substituted, so variables in it are passed on as
    // written.
    button->setHelpId(UIWizardText::fromUtf8(node->getLocator()).text16());
    return button;
}

// Serves both the plain and the bitmap radio button kinds. That works because the node is never
// cast here; reading a setting of one of the two classes would need separate creators.
UView* createRadioButton(UIBuildContext& context)
{
    return context.native(UScheme::kRadioButton, 0, true);
}

// What a skin's bitmap scroll bar is made with: stretched pieces, a thumb
// middle of at least 2 pixels, drawn in the plain mode.
constexpr int32 kDescriptionThumbMiddle = 2;
constexpr int32 kDescriptionTransferMode = 4;

UView* createScrollBar(UIBuildContext& context)
{
    auto* node = static_cast<FScrollBarNode*>(context.node);
    UView* view = nullptr;
    UIDescription* description = context.getDescription();
    // The collection is looked up by the name as written, whereas context.bitmap substitutes
    // first. An empty name, no description or an unknown collection all give null, and the
    // scheme's native scroll bar is made instead.
    UBitmapCollection* collection = !node->getBitmapsName().empty() && description
                                        ? description->getCollection(node->getBitmapsName().c_str())
                                        : nullptr;
    if (collection)
        view = new UBitmapScrollBar(context.rect, collection, node->getOrientation(), context.value, true,
                                    kDescriptionThumbMiddle, kDescriptionTransferMode);
    else
        view = context.native(UScheme::kScrollBar, node->getOrientation(), false);
    // Covers both branches, which is why native is called without the title. It also accepts the
    // null a scheme may answer.
    setRowTitle(view, context);
    return view;
}

// Text displays.

// "text" passes -1 (the view's own width) on; the others make -1 a 0.
int32 displayWidthOf(const UIBuildContext& context)
{
    // The callers are all text rows, and their nodes are read here as FTextDisplayNode; a new
    // caller's node class must derive from it.
    auto* node = static_cast<FTextDisplayNode*>(context.node);
    const int32 width = node->getDisplayWidth();
    // The kind is compared, not the class, because the other text nodes are read through the same
    // base. With a width of -1 a text element yields -1 and an edit element 0, while a width of 40
    // yields 40 for both.
    if (width == -1 && node->getKind() != FTextDisplayNode::kKind) return 0;
    return width;
}

// What every text element applies after creation.
UView* applyTextSettings(UView* view, const UIBuildContext& context)
{
    // The class name is tested before the static cast below. createOptionToggle passes in whatever
    // a class maker returned, which may be null or some other view; both go back untouched.
    if (!view || !view->isA("UTextDisplay")) return view;
    auto* node = static_cast<FTextDisplayNode*>(context.node);
    auto* display = static_cast<UTextDisplay*>(view);
    // A negative justification means none was given; 0 is a real setting and is applied.
    if (node->getJustification() >= 0) display->setAlignment(uint8(node->getJustification()));
    // Substitution works on the node's UTF-8 text, so it comes before the conversion to wide text.
    if (!node->getUnits().empty())
        display->setUnitText(UIWizardText::fromUtf8(context.substitute(node->getUnits())));
    return view;
}

// Gives the style as the node holds it. The rows using it share the base class that displayWidthOf
// relies on.
int32 textStyleOf(const UIBuildContext& context)
{
    return static_cast<FTextDisplayNode*>(context.node)->getTextStyle();
}

UView* createText(UIBuildContext& context)
{
    const Veltraxon::String title = context.substitutedTitle();
    // The title goes in whether or not there is a value, and the text settings follow once the
    // view exists.
    auto* view = new UTextDisplay(context.rect, textStyleOf(context), context.value, title.text16(),
                                  displayWidthOf(context));
    return applyTextSettings(view, context);
}

UView* createEdit(UIBuildContext& context)
{
    const Veltraxon::String title = context.substitutedTitle();
    auto* view = new UTextEdit(context.rect, textStyleOf(context), context.value, title.text16(),
                               displayWidthOf(context));
    return applyTextSettings(view, context);
}

// The value box takes neither title nor display width from the element; only justification and
// units are added afterwards.
UView* createValueBox(UIBuildContext& context)
{
    return applyTextSettings(new UValueBox(context.rect, context.value, textStyleOf(context)), context);
}

UView* createRationalBox(UIBuildContext& context)
{
    const Veltraxon::String title = context.substitutedTitle();
    // A null title stands for an empty one, unlike in the text and edit rows, which pass the empty
    // string.
    auto* box = new URationalValueBox(context.rect, textStyleOf(context),
                                      title.isEmpty() ? nullptr : title.text16(), context.value);
    return applyTextSettings(box, context);
}

UView* createOptionMenu(UIBuildContext& context)
{
    const Veltraxon::String title = context.substitutedTitle();
    auto* menu = new UOptionMenu(context.rect, context.value, textStyleOf(context), title.text16());
    // The popup rectangle belongs to the option menu's own node class, so it is set here and not
    // in applyTextSettings, which sees only the common base.
    menu->setPopupRect(static_cast<FOptionMenuNode*>(context.node)->getPopupRect());
    return applyTextSettings(menu, context);
}

UView* createOptionToggle(UIBuildContext& context)
{
    UIClassArguments arguments = argumentsFor(context, "UOptionToggle", textStyleOf(context));
    arguments.title = context.substitutedTitle();
    // The width travels as a named 64-bit number, which a maker reads back with
    // number("displaywidth"); the name must match exactly.
    arguments.numbers.emplace_back("displaywidth", displayWidthOf(context));
    // With no maker installed this is null, and applyTextSettings returns it as null.
    return applyTextSettings(UIConstructionTable::makeClass(arguments), context);
}

UView* createBitmapText(UIBuildContext& context)
{
    auto* node = static_cast<FBitmapTextDisplayNode*>(context.node);
    const Veltraxon::String title = context.substitutedTitle();
    UIDescription* description = context.getDescription();
    // The font name is substituted before the lookup, so a variable can choose the font.
    const std::string fontName = context.substitute(node->getBitmapFontName());
    UBitmapFont* font =
        !fontName.empty() && description ? description->getBitmapFont(fontName.c_str()) : nullptr;
    UView* view = nullptr;
    const int32 style = node->getTextStyle();
    // A missing font does not cost the element its view: it falls back to an ordinary text display
    // with the same style, value, title and width.
    if (!font)
        view = new UTextDisplay(context.rect, style, context.value, title.text16(), displayWidthOf(context));
    else if (style & FBitmapTextDisplayNode::kRotationBits)
        view = new UBitmapRotateTextDisplay(context.rect, style, context.value, font, title.text16(),
                                            displayWidthOf(context));
    else
        view = new UBitmapTextDisplay(context.rect, style, context.value, font, title.text16(),
                                      displayWidthOf(context));
    return applyTextSettings(view, context);
}

UView* createUpDownBox(UIBuildContext& context)
{
    auto* node = static_cast<FUpDownBoxNode*>(context.node);
    // The value, title and controller are passed as argumentsFor fills them in; only the style
    // comes from this node.
    return UIConstructionTable::makeClass(argumentsFor(context, "UUpDownBox", node->getBoxStyle()));
}

UView* createLabel(UIBuildContext& context)
{
    auto* node = static_cast<FLabelNode*>(context.node);
    Veltraxon::String text = context.substitutedTitle();
    // A value writes its own text into the label.
    if (context.value)
    {
        // The value's text replaces the title. The label's constructor gets this text and not the
        // value itself, so what is taken here is the value's text at the time of building.
        context.value->toString(text);
        // toString may leave the text narrow, and text16 is read next, so the string is made wide
        // first.
        text.toWideString();
    }
    return new ULabel(context.rect, text.text16(), node->getJustification(), node->getLabelStyle());
}

UView* createTextView(UIBuildContext& context)
{
    auto* node = static_cast<FTextViewNode*>(context.node);
    const Veltraxon::String title = context.substitutedTitle();
    auto* view = new UTextView(context.rect, title.text16(), node->getJustification(), context.value);
    UFont font;
    // getFont answers whether the node names a font; if not, the view keeps the one it was
    // constructed with.
    if (node->getFont(font)) view->setFont(font);
    return view;
}

// Displays and scales.

UView* createBitmapScale(UIBuildContext& context)
{
    auto* node = static_cast<FBitmapScaleNode*>(context.node);
    UBitmap* bitmap = context.bitmap(node->getBitmapName());
    UBitmap* background = context.bitmap(node->getBackgroundName());
    // Both bitmaps are needed. Either one missing, through an empty name or a failed lookup, means
    // no view, and the test comes before anything is allocated.
    if (!bitmap || !background) return nullptr;
    // The maximum is a second value, fetched from the controller by name. It is null without a
    // controller or a name, and the scale is still made.
    auto* view =
        new UBitmapScale(context.rect, context.value, context.controllerValue(node->getMaximumName()),
                         node->getScaleStyle(), bitmap, background, node->getOffset());
    view->setSegmentSize(node->getSegmentSize());
    setRowTitle(view, context);
    return view;
}

UView* createBitmapDisplay(UIBuildContext& context)
{
    auto* node = static_cast<FBitmapDisplayNode*>(context.node);
    UBitmap* bitmap = context.bitmap(node->getBitmapName());
    // Without its bitmap the element makes no view; there is no plain display to fall back on as
    // in createBitmapText.
    if (!bitmap) return nullptr;
    UView* view = new UBitmapDisplay(context.rect, context.value, bitmap, node->getDisplayStyle());
    setRowTitle(view, context);
    return view;
}

UView* createListBox(UIBuildContext& context)
{
    auto* node = static_cast<FListBoxNode*>(context.node);
    // The controller is asked first and receives the whole node. A view it makes is returned as it
    // is, without title, style or value from here; the standard list box is made only when it
    // answers none.
    if (context.controller)
        if (UView* view = context.controller->createSubView(node)) return view;
    const Veltraxon::String title = context.substitutedTitle();
    return new UListBox(context.rect, node->getListStyle(), title.text16(), context.value);
}

UView* createProgressBar(UIBuildContext& context)
{
    auto* node = static_cast<FProgressBarNode*>(context.node);
    auto* bar = new UProgressBar(context.rect, context.value, node->getProgressStyle());
    const Veltraxon::String title = context.substitutedTitle();
    // The title is shown as the bar's text, and is set even when empty.
    bar->setText(title.text16());
    return bar;
}

UView* createGraphics(UIBuildContext& context)
{
    auto* node = static_cast<FGraphicsViewNode*>(context.node);
    UIDescription* description = context.getDescription();
    UIScript* script = !node->getScript().empty() && description
                           ? description->getScript(node->getScript().c_str())
                           : nullptr;
    // The script is the view's content, so an element without one, or whose name the description
    // does not know, makes no view.
    if (!script) return nullptr;
    UIClassArguments arguments = argumentsFor(context, "UGraphicsView", 0);
    arguments.value = nullptr;
    // The script loses its type in the objects list, which holds const void pointers. A maker has
    // to cast object("script") back to UIScript itself.
    arguments.objects.emplace_back("script", script);
    return UIConstructionTable::makeClass(arguments);
}

UView* createTextEditor(UIBuildContext& context)
{
    auto* node = static_cast<FTextEditorNode*>(context.node);
    auto* view = new UTextEditorView(context.rect, context.value, node->getEditorStyle());
    // The colour comes as a pointer, null when the element gives none; the view then keeps its
    // own.
    if (const UColor* color = node->getBackgroundColor()) view->setColor(*color);
    UFont font;
    if (node->getFont(font)) view->setFont(font);
    return view;
}

UView* createPathSelector(UIBuildContext& context)
{
    auto* node = static_cast<FPathSelectorNode*>(context.node);
    UIClassArguments arguments = argumentsFor(context, "UPathSelectorView", node->getEditorStyle());
    // Constructed once, on the first path selector built, while getText is asked anew for each
    // element.
    static const UTranslatedString browse(u"Browse...");
    // The texts list holds UTF-8 strings, so the wide caption is converted back before it is
    // stored.
    arguments.texts.emplace_back("button", UIWizardText::utf8(Veltraxon::String(browse.getText())));
    return UIConstructionTable::makeClass(arguments);
}

UView* createHoverPad(UIBuildContext& context)
{
    auto* node = static_cast<FHoverPadNode*>(context.node);
    // The pad is constructed directly from the value and style; the title is not used.
    return new UHoverPad(context.rect, context.value, node->getPadStyle());
}

// Constructing each record registers its row during static initialisation, so the array does its
// work without being read again. Order matters only if a kind appears twice, when the first entry
// holds. Each kind must stand beside a creator that casts to that kind's node class, since the
// compiler cannot check the pairing.
const UIConstructionRecord kConstructionRows[] = {
    {FAlignViewNode::kKind, &createAlign},
    {FAlternateViewNode::kKind, &createAlternative},
    {FButtonNode::kKind, &createButton},
    {FHelpButtonNode::kKind, &createHelpButton},
    {FRadioButtonNode::kKind, &createRadioButton},
    {FBitmapRadioButtonNode::kKind, &createRadioButton},
    {FScrollBarNode::kKind, &createScrollBar},
    {FTextDisplayNode::kKind, &createText},
    {FEditNode::kKind, &createEdit},
    {FValueBoxNode::kKind, &createValueBox},
    {FRationalBoxNode::kKind, &createRationalBox},
    {FUpDownBoxNode::kKind, &createUpDownBox},
    {FOptionMenuNode::kKind, &createOptionMenu},
    {FOptionToggleNode::kKind, &createOptionToggle},
    {FBitmapTextDisplayNode::kKind, &createBitmapText},
    {FLabelNode::kKind, &createLabel},
    {FTextViewNode::kKind, &createTextView},
    {FExpandViewNode::kKind, &createExpandable},
    {FRowColumnNode::kKind, &createRowColumn},
    {FRackViewNode::kKind, &createRack},
    {FBitmapScaleNode::kKind, &createBitmapScale},
    {FBitmapDisplayNode::kKind, &createBitmapDisplay},
    {FFrameDecorNode::kKind, &createDecor},
    {FMultiPaneNode::kKind, &createMultiPane},
    {FListBoxNode::kKind, &createListBox},
    {FProgressBarNode::kKind, &createProgressBar},
    {FGraphicsViewNode::kKind, &createGraphics},
    {FTextEditorNode::kKind, &createTextEditor},
    {FPathSelectorNode::kKind, &createPathSelector},
    {FExtensibleViewNode::kKind, &createExtensible},
    {FSizeHandleNode::kKind, &createSizeHandle},
    {FHoverPadNode::kKind, &createHoverPad},
};

} // namespace
