/*
 * Runs the panel beside a controller lane, which chooses what the lane shows, names it, and asks
 * for lanes to be added or removed. Most controls work on a value that has this view as its
 * controller, so a choice arrives in update under the value's tag. From there a new type goes to
 * the lane first, and labels and pitch controls are then brought into line with it. The controls
 * come either from a skin template, through getValue, createSubView and verifyView, or from
 * buildLayout; a template may leave some out, so their pointers are tested before use.
 */
#include "editors/midi/pmidicontrollerselectview.h"

#include "base/containers/cmbitset.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "editors/midi/pctrlsetupdialog.h"
#include "editors/midi/pmidicontrollerview.h"
#include "editors/midi/pmidiviewer.h"
#include "editors/midi/imidilanemaster.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/controls/uvaluebox.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/windows/uframe.h"
#include "gui/commands/gcommand.h"
#include "gui/description/fviewnode.h"
#include "gui/editing/geditcontroller.h"
#include "gui/layout/uexpandview.h"
#include "gui/menus/umenu.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/utextdisplay.h"
#include "gui/values/umenuvalue.h"
#include "midi/filters/meventclassfilter.h"
#include "midi/model/mmidievent.h"
#include "midi/setup/pmidisetup.h"
#include "midi/values/pmidinotevalue.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mdatanode.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

const UTranslatedString selectViewVelocity(u"Velocity");
const UTranslatedString selectViewPitchbend(u"Pitchbend");
const UTranslatedString selectViewAftertouch(u"Aftertouch");
const UTranslatedString selectViewPolyPressure(u"Poly Pressure");
const UTranslatedString selectViewProgram(u"Program Change");
const UTranslatedString selectViewSysex(u"System Exclusive");
const UTranslatedString selectViewController(u"Controller");
const UTranslatedString selectViewSetup(u"Setup...");
const UTranslatedString selectViewNewLane(u"Create New Controller Lane");
const UTranslatedString selectViewRemoveLane(u"Remove this Lane");

// MIDI controller numbers run from 0 to 127.
constexpr int32 kSelectViewControllers = 128;
// The key taken when the lane gives none; 60 is middle C in MIDI.
constexpr int32 kSelectViewDefaultPitch = 60;

struct SelectViewKindText
{
    const UTranslatedString* longText;
    const char16* shortText;
};
// Indexed by lane kind, and in the same order as the class names in analyseUsedEvents, where bit n
// stands for kind n. The two lists must change together.
const SelectViewKindText kSelectViewKinds[] = {
    {&selectViewVelocity, u"Velo"},    {&selectViewPitchbend, u"PBnd"}, {&selectViewAftertouch, u"ATch"},
    {&selectViewPolyPressure, u"PPrs"}, {&selectViewProgram, u"PChg"},   {&selectViewSysex, u"SysX"},
};

// A String may have no text at all, and building a u16string from a null pointer is undefined, so
// that case becomes an empty string.
std::u16string selectViewString(const Veltraxon::String& text)
{
    return text.text16() ? std::u16string(text.text16()) : std::u16string();
}

} // namespace

UPolyPressOptionMenu::UPolyPressOptionMenu(const URect& rect, int32 style, UValue* value)
    : UOptionMenu(rect, value, style | kStyleBit)
{
}

// Offers the keys for which the lane's first context holds poly pressure events, in order of first
// appearance. The way to the lane leads through the value's owner, which has to be the select
// view. The click counts as handled in each case, even when there is nothing to offer and no menu
// opens.
bool UPolyPressOptionMenu::onMouseDown(const Veltraxon::Point&)
{
    UValue* value = getValue();
    if (!value || !value->isEnabled()) return true;
    CmObject* owner = value->getOwner();
    if (!owner || !owner->isA("PMidiControllerSelectView")) return true;
    PMidiControllerView* lane = static_cast<PMidiControllerSelectView*>(owner)->getLane();
    MContext* part = lane ? lane->getFirstContext() : nullptr;
    MDataNode* node = part ? part->getContentNode() : nullptr;
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return true;
    MEventClassFilter filter("MMidiPolyPressure");
    accessor->setFilter(&filter);
    std::vector<int32> pitches;
    accessor->first();
    while (MEvent* event = accessor->next())
    {
        const int32 pitch = static_cast<MMidiEvent*>(event)->getData1();
        // A key has many events but gets one entry. With no more than 128 different keys a linear
        // search will do.
        if (std::find(pitches.begin(), pitches.end(), pitch) == pitches.end()) pitches.push_back(pitch);
    }
    // The filter lives on this stack frame, so the accessor has to let go of it before the
    // function returns.
    accessor->setFilter(nullptr);
    accessor->release();
    if (pitches.empty()) return true;

    auto* menu = new UMenu;
    Veltraxon::String name;
    for (int32 pitch : pitches)
    {
        PMidiNoteValue::noteName(pitch, name);
        // The pitch itself is the tag, so popup hands the chosen key straight back and the entries
        // need no target.
        menu->addCommandItem(name.text16(), pitch, nullptr);
    }
    // The button's lower left corner in global coordinates, so that the menu opens right below it.
    Veltraxon::Point corner(0, getHeight());
    localToGlobal(corner);
    int32 tag = -1;
    const int32 chosen = menu->popup(UPoint(corner.x, corner.y), -1, &tag);
    menu->releaseRef();
    // Both are compared with 0 and not tested for nonzero, since key 0 and the first entry are
    // valid choices.
    if (chosen >= 0 && tag >= 0)
    {
        // The select view is this value's controller: it hears of the change under kPitchTag and
        // sets the lane to the new key.
        value->setValue(tag);
        value->update();
    }
    else
        invalidate();
    return true;
}

PMidiControllerSelectView::PMidiControllerSelectView(const Veltraxon::Rect& frame, PMidiControllerView* laneView,
                                                     int16 kind, int16 number, const char8* templateName,
                                                     bool isCompact)
    : UView(frame), lane(laneView), compact(isCompact)
{
    if (lane) lane->retain();
    // The key value exists when the lane's master viewer is a PMidiViewer that has one. Listening
    // to it lets a poly pressure lane follow the key column.
    if (lane && lane->getMaster())
        if (auto* viewer = dynamic_cast<PMidiViewer*>(lane->getMaster()->getLaneMasterViewer()))
            if ((keyNoteValue = viewer->getPitchNoteValue()))
            {
                keyNoteValue->retain();
                keyNoteValue->addDependent(this);
            }
    // Registered so that a controllers dialog run from another select view can make this one
    // rebuild its menu.
    if (PMidiSetup* setup = PMidiSetup::instance()) setup->addSelectView(this);
    typeMenu = new UMenuValue;
    typeMenu->setController(this, kTypeMenuTag, false);
    buildTypeMenu();
    // The lane gets its type before any control exists, because building them reads it back: the
    // labels take their text from the lane, and the pitch value starts from its number.
    // applyLaneType at the end then runs with all the controls in place.
    if (lane) lane->setLaneType(kind, number);
    if (templateName)
    {
        UIWizard* wizard = UIWizard::instance();
        if (UView* content = wizard ? wizard->createView(templateName, static_cast<IController*>(this)) : nullptr)
        {
            // The template's root is fitted to this view, whatever size the skin gave it.
            content->setFrameRect(URect(0, 0, getFrameRect().getWidth(), getFrameRect().getHeight()), false);
            addView(content);
            // Possible from here on: the patch goes in beside the type label, which has a parent
            // only once the template has been built.
            coverPopupText();
        }
    }
    else
        buildLayout();
    applyLaneType(kind, number);
}

PMidiControllerSelectView::~PMidiControllerSelectView()
{
    if (PMidiSetup* setup = PMidiSetup::instance()) setup->removeSelectView(this);
    if (keyNoteValue)
    {
        // This view holds just one reference to the key value, which may live on, so the
        // dependency has to be ended explicitly.
        keyNoteValue->removeDependent(this);
        keyNoteValue->releaseRef();
    }
    // The child controls hold these values too: none may reach us any more.
    for (UValue* value : {static_cast<UValue*>(typeMenu), static_cast<UValue*>(pitchValue),
                          static_cast<UValue*>(newLaneValue), static_cast<UValue*>(removeLaneValue)})
        if (value)
        {
            value->setController(nullptr, 0, false);
            value->releaseRef();
        }
    // This value never had a controller, so giving up the reference is enough.
    if (mouseValue) mouseValue->releaseRef();
    if (lane) lane->releaseRef();
}

PLaneTypeLabel::PLaneTypeLabel(const URect& frame) : ULabel(frame, nullptr, kAlignLeft) {}

// Null counts as an empty text, and setting the same text again costs no redraw.
void PLaneTypeLabel::setFullText(const char16* text)
{
    const std::u16string given = text ? text : u"";
    if (given == fullText) return;
    fullText = given;
    invalidate();
}

void PLaneTypeLabel::setShortText(const char16* text)
{
    const std::u16string given = text ? text : u"";
    if (given == shortText) return;
    shortText = given;
    invalidate();
}

// Chosen anew at each draw, so a change of the label's width is enough to switch the text. The
// title stands in for a missing full text, and without a short text the long one is used whatever
// its width. A label 34 pixels wide has room for 32: a word of 40 pixels gives way to the short
// form. The pointer belongs to the label and holds until its texts change.
const char16* PLaneTypeLabel::getShownText() const
{
    const char16* title = getTitle().text16() ? getTitle().text16() : u"";
    const char16* word = fullText.empty() ? title : fullText.c_str();
    if (shortText.empty()) return word;
    UFont font(getFont());
    // The room ULabel draws in: one pixel kept on each side.
    return font.getStringWidth(word) <= getWidth() - 2 ? word : shortText.c_str();
}

bool PLaneTypeLabel::draw(const Veltraxon::Rect&)
{
    UDrawPort port(this);
    // The same one-pixel margins that getShownText subtracts; the two must agree or a word that
    // was found to fit would be cut.
    Veltraxon::Rect r(1, 0, getWidth() - 1, getHeight());
    UFont font(getFont());
    port.setFont(font);
    if (font.getMode() == 1)
        if (UBrush* brush = getBackgroundBrush()) port.setBrush(*brush);
    port.drawString(getShownText(), r, getAlignment(), 0);
    return true;
}

void PMidiControllerSelectView::buildLayout()
{
    // Positions are counted from the right edge, and place attaches the controls there, so they
    // stay put at that edge when the view changes width. The line at the top is attached at both
    // sides and stretches.
    const int32 w = getFrameRect().getWidth();
    const uint32 attach = kAttachTop | kAttachRight;
    auto place = [&](UView* view)
    {
        view->setAttachment(attach);
        addView(view);
        return view;
    };
    auto* top = new UFrame(URect(0, 0, w, 3), 0x11, nullptr);
    top->setAttachment(kAttachLeft | kAttachRight);
    addView(top);
    place(new UOptionMenu(URect(w - 50, 0, w, 15), typeMenu, 0x201));
    // Covers the pop-up's own text, which the label's content replaces.
    place(new UFrame(URect(w - 48, 2, w - 14, 13), -1, UScheme::kDataFieldBack, nullptr));
    // Added after the pop-up and its cover, so that it is drawn over both.
    typeLabel = static_cast<ULabel*>(place(new PLaneTypeLabel(URect(w - 48, 2, w - 14, 13))));
    updateTypeLabel();
    numberLabel = static_cast<ULabel*>(place(new ULabel(URect(w - 50, 18, w, 30), nullptr, ULabel::kAlignRight)));
    updateNumberLabel();

    // The number of a poly pressure lane is its key, so the value starts from it; for other kinds
    // the number means something else and the default key is used.
    pitchValue = new PMidiNoteValue(lane && lane->getLaneKind() == PMidiControllerView::kPolyPressureLane
                                        ? lane->getLaneNumber()
                                        : kSelectViewDefaultPitch);
    pitchValue->setController(this, kPitchTag, false);
    // The menu and the box below share one value, so a key picked in either shows in both.
    polyPressMenu = static_cast<UPolyPressOptionMenu*>(
        place(new UPolyPressOptionMenu(URect(w - 15, 18, w, 33), 1, pitchValue)));
    pitchBox = static_cast<UValueBox*>(place(new UValueBox(URect(w - 50, 18, w - 15, 33), pitchValue, 0x8001)));

    // The lane and the text display get the same value, so whatever the lane puts into it appears
    // here.
    mouseValue = new UIntValue(-100000, 100000);
    mouseValue->setEnabled(false);
    if (lane) lane->setMouseValue(mouseValue);
    place(new UTextDisplay(Veltraxon::Rect(w - 50, 36, w, 51), 9, mouseValue, nullptr, -1));

    // A plain value serves as a push button: update posts the request when it turns nonzero. The
    // remove button further down works the same way.
    newLaneValue = new UValue;
    newLaneValue->setController(this, kNewLaneTag, false);
    auto* newLane = new UExpansionBox(Veltraxon::Rect(w - 49, 54, w - 40, 63), newLaneValue, 0x11, 0x100);
    newLane->setToolTip(selectViewNewLane.getText());
    place(newLane);
    removeLaneValue = new UValue;
    removeLaneValue->setController(this, kRemoveLaneTag, false);
    auto* removeLane = new UExpansionBox(Veltraxon::Rect(w - 10, 54, w - 1, 63), removeLaneValue, 9, 0);
    removeLane->setToolTip(selectViewRemoveLane.getText());
    place(removeLane);
    // Comes last, as it shows or hides the two pitch controls made above.
    showPitchControls();
}

void PMidiControllerSelectView::coverPopupText()
{
    // The pop-up shows its entry's full title, which the narrow label's text
    // would be drawn over: a field's background goes right below the label.
    UView* parent = typeLabel ? typeLabel->getParent() : nullptr;
    if (!parent) return;
    // Counts the siblings in front of the label. Inserting the cover at that index moves the label
    // up by one, which puts the cover right beneath it: with the label third (index 2), the cover
    // becomes third and the label fourth.
    int32 index = 0;
    for (UView* child : parent->subViews())
    {
        if (child == typeLabel) break;
        ++index;
    }
    auto* back = new UFrame(typeLabel->getFrameRect(), -1, UScheme::kDataFieldBack, nullptr);
    back->setAttachment(uint16(typeLabel->getAttachment()));
    // A cover the parent refuses has no other owner and is released here.
    if (!parent->insertView(index, back)) back->releaseRef();
}

// A key can be chosen for a poly pressure lane alone; for other kinds, or with no lane, both
// controls are hidden. It may run while one of them is still missing.
void PMidiControllerSelectView::showPitchControls()
{
    const bool poly = lane && lane->getLaneKind() == PMidiControllerView::kPolyPressureLane;
    for (UView* view : {static_cast<UView*>(pitchBox), static_cast<UView*>(polyPressMenu)})
        if (view) poly ? view->show() : view->hide();
}

UValue* PMidiControllerSelectView::getPitchValue() const
{
    return pitchValue;
}

tresult PMidiControllerSelectView::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    // The added reference belongs to the caller, as is usual for interface queries. The cast
    // matters, since the view has more than one base and the interface's address may differ from
    // the object's.
    if (Veltraxon::iidEqual(queried, IController::iid))
    {
        addRef();
        *obj = static_cast<IController*>(this);
        return Veltraxon::kResultOk;
    }
    return UView::queryInterface(queried, obj);
}

tresult PMidiControllerSelectView::handleMessage(FMessage* message)
{
    return message && notify(*message) ? 1 : 0;
}

// Finds a value by the name a template uses for it. The pitch and mouse values are made at the
// first request and kept, so controls that ask for the same name share one value. No reference is
// added for the caller.
UValue* PMidiControllerSelectView::getValue(const char8* name)
{
    if (!name) return nullptr;
    if (std::strcmp(name, "selectController") == 0) return typeMenu;
    if (std::strcmp(name, "polyPressPitch") == 0)
    {
        if (!pitchValue)
        {
            pitchValue = new PMidiNoteValue(lane && lane->getLaneKind() == PMidiControllerView::kPolyPressureLane
                                                ? lane->getLaneNumber()
                                                : kSelectViewDefaultPitch);
            pitchValue->setController(this, kPitchTag, false);
        }
        return pitchValue;
    }
    if (std::strcmp(name, "mouseValue") == 0)
    {
        if (!mouseValue)
        {
            mouseValue = new UIntValue(-100000, 100000);
            mouseValue->setEnabled(false);
            if (lane) lane->setMouseValue(mouseValue);
        }
        return mouseValue;
    }
    return nullptr;
}

CmObject* PMidiControllerSelectView::queryValue(const char8* name)
{
    return getValue(name);
}

UView* PMidiControllerSelectView::createSubView(FViewNode* node)
{
    // Null means the node is not one this view makes itself.
    if (!node || node->getName() != "polyPressMenu") return nullptr;
    // Called for its side effect: it makes pitchValue if no control has asked for it yet, and the
    // menu made next is never handed null.
    getValue("polyPressPitch");
    polyPressMenu = new UPolyPressOptionMenu(node->getRect(), 544, pitchValue);
    showPitchControls();
    return polyPressMenu;
}

UView* PMidiControllerSelectView::verifyView(UView* view, FViewNode* node)
{
    if (!view || !node) return view;
    const std::string& name = node->getName();
    // Name and class must both match before the cast, since a template is free to use the name for
    // another kind of view.
    if (name == "controllerNumber" && view->isA("ULabel"))
    {
        numberLabel = static_cast<ULabel*>(view);
        updateNumberLabel();
    }
    else if (name == "selectedType" && view->isA("ULabel"))
    {
        // The builder releases the label it made for the one kept.
        view = typeLabel = new PLaneTypeLabel(*static_cast<ULabel*>(view));
        updateTypeLabel();
    }
    else if (name == "polyPressPitch" && view->isA("UValueBox"))
    {
        pitchBox = static_cast<UValueBox*>(view);
        // The box and the menu may turn up in either order, so each brings the visibility up to
        // date when it appears.
        showPitchControls();
    }
    return view;
}

// The lane comes first because the three refreshes read kind and number back from it and not from
// the arguments.
void PMidiControllerSelectView::applyLaneType(int32 kind, int32 number)
{
    if (lane) lane->setLaneType(kind, number);
    updateNumberLabel();
    updateTypeLabel();
    showPitchControls();
}

// One pass over the events gives two results: the mask with bit n for kind n, and the controller
// numbers in use. A part with notes and pitch bends gives 1 + 2 = 3. Without a part or an accessor
// the mask is 0 and the set comes back cleared, not left as it was.
int32 PMidiControllerSelectView::analyseUsedEvents(MContext* part, CmBitSet* controllers)
{
    if (controllers) controllers->clearAll();
    MDataNode* node = part ? part->getContentNode() : nullptr;
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return 0;
    static const char* const kinds[] = {"MMidiNote",         "MMidiPitchBend",      "MMidiAfterTouch",
                                        "MMidiPolyPressure", "MMidiProgramChange", "MMidiSysex"};
    int32 mask = 0;
    accessor->first();
    while (MEvent* event = accessor->next())
    {
        for (int32 bit = 0; bit < int32(std::size(kinds)); ++bit)
            if (event->isTypeOf(kinds[bit])) mask |= 1 << bit;
        if (controllers && event->isTypeOf("MMidiController"))
        {
            const int32 number = static_cast<MMidiEvent*>(event)->getData1();
            // The set is the caller's and may be of any size, so numbers beyond it are left out.
            if (number >= 0 && number < controllers->size()) controllers->setBit(number);
        }
    }
    accessor->release();
    return mask;
}

// Fills the menu anew but chooses no entry. Positions can shift when controllers come or go, which
// is why runSetupDialog and notify follow it with selectCurrentType.
void PMidiControllerSelectView::buildTypeMenu()
{
    CmBitSet used(kSelectViewControllers);
    const int32 mask = analyseUsedEvents(lane ? lane->getFirstContext() : nullptr, &used);
    PMidiSetup* setup = PMidiSetup::instance();
    CmBitSet* offered = setup ? &setup->getMenuControllers() : nullptr;

    // Notices stay off while the menu is empty or half built, because update looks up the chosen
    // entry in it.
    typeMenu->enableNotify(false);
    UMenu* menu = typeMenu->getMenu();
    menu->removeAll();
    const UTranslatedString* fixed[] = {&selectViewVelocity, &selectViewPitchbend, &selectViewAftertouch};
    // Velocity, pitch bend and aftertouch have fixed entries, tagged 0, 1000 and 2000. A star
    // marks those the part has events for.
    for (int32 kind = 0; kind < 3; ++kind)
    {
        std::u16string title = fixed[kind]->getText();
        if (mask & (1 << kind)) title += u" *";
        menu->addCommandItem(title.c_str(), kind * 1000, this);
    }
    Veltraxon::String text;
    for (int32 number = 0; number < kSelectViewControllers; ++number)
    {
        const bool present = used.getBit(number);
        // A controller in use is listed even when the setup does not offer it, so that existing
        // data can be reached; an unused one needs the setup's consent.
        if (!present && !(offered && number < offered->size() && offered->getBit(number))) continue;
        PControllerValue(number).toString(text);
        std::u16string title = selectViewString(text);
        if (present) title += u" *";
        menu->addCommandItem(title.c_str(), kControllerTagBase + number, this);
    }
    // Runs the controllers menu dialog (see update).
    menu->addCommandItem(u"~-~", 0, nullptr);
    menu->addCommandItem(selectViewSetup.getText(), kSetupTag, this);
    typeMenu->enableNotify(true);
    typeMenu->menuChanged();
}

// Goes from the lane's type to a tag and from there to a position, because typeMenu holds
// positions: update reads its value through leafAt. -1 when the menu has no such entry.
int32 PMidiControllerSelectView::findTypeItem(int32 kind, int32 number) const
{
    const int32 tag = kind == PMidiControllerView::kControllerLane ? kControllerTagBase + number : kind * 1000;
    int32 position = -1;
    return typeMenu->findLeaf(tag, &position) ? position : -1;
}

void PMidiControllerSelectView::selectCurrentType()
{
    // A type without an entry of its own makes the menu fall back to its first one.
    const int32 index = lane ? findTypeItem(lane->getLaneKind(), lane->getLaneNumber()) : -1;
    if (index >= 0)
        typeMenu->setValue(index);
    else
        typeMenu->setValueAndUpdate(0);
}

void PMidiControllerSelectView::getTypeTexts(int32 kind, int32 number, Veltraxon::String& longText,
                                             Veltraxon::String& shortText) const
{
    if (kind == PMidiControllerView::kControllerLane)
    {
        PControllerValue value(number);
        Veltraxon::String controllerText;
        value.toString(controllerText);
        longText.assign((std::u16string(selectViewController.getText()) + u": " + selectViewString(controllerText))
                            .c_str());
        value.getControllerName(shortText);
        std::u16string name = selectViewString(shortText);
        // In compact form a name of more than four characters is cut: "Volume" would become
        // "Volu+", while "Pan" stays whole.
        if (compact && name.size() > 4) shortText.assign((name.substr(0, 4) + u"+").c_str());
        return;
    }
    if (kind >= 0 && kind < int32(std::size(kSelectViewKinds)))
    {
        longText.assign(kSelectViewKinds[kind].longText->getText());
        shortText.assign(compact ? kSelectViewKinds[kind].shortText : longText.text16());
        return;
    }
    // Reached by a kind outside the table that is not a controller either, so that the label still
    // shows something.
    longText.assign(u"????");
    shortText.assign(u"????");
}

void PMidiControllerSelectView::updateNumberLabel()
{
    if (!numberLabel) return;
    if (lane && lane->getLaneKind() == PMidiControllerView::kControllerLane)
    {
        // Decimal digits are ASCII, so copying them one by one into 16-bit characters is correct:
        // controller 7 shows "cc7".
        const std::string digits = std::to_string(lane->getLaneNumber());
        numberLabel->setTitle((u"cc" + std::u16string(digits.begin(), digits.end())).c_str());
        numberLabel->show();
    }
    else
        numberLabel->hide();
}

void PMidiControllerSelectView::updateTypeLabel()
{
    if (!typeLabel || !lane) return;
    Veltraxon::String longText;
    Veltraxon::String shortText;
    getTypeTexts(lane->getLaneKind(), lane->getLaneNumber(), longText, shortText);
    // The view's own label gets both forms and chooses between them by width when drawn. Any other
    // label has to make do with the title set below.
    if (auto* own = dynamic_cast<PLaneTypeLabel*>(typeLabel))
    {
        // The full word where the label holds it, the compact form where not.
        Veltraxon::String variantLong;
        Veltraxon::String fullText;
        Veltraxon::String compactShort;
        // getTypeTexts reads the compact flag, so it is switched for two calls and then put back.
        // For a poly pressure lane this gives "Poly Pressure" and "PPrs", whichever form the view
        // itself uses.
        const bool wasCompact = compact;
        compact = false;
        getTypeTexts(lane->getLaneKind(), lane->getLaneNumber(), variantLong, fullText);
        compact = true;
        getTypeTexts(lane->getLaneKind(), lane->getLaneNumber(), variantLong, compactShort);
        compact = wasCompact;
        own->setFullText(fullText.text16());
        own->setShortText(compactShort.text16());
    }
    // Set for the view's own label too, which falls back on the title when its full text is empty.
    typeLabel->setTitle(shortText.text16());
    typeLabel->setToolTip(longText.text16());
}

// Posts the request instead of acting on it, so the button's update has returned before the
// controller deals with it. That matters most for a removal, which concerns the very lane this
// view belongs to. Without a controller or a messenger the request is dropped.
void PMidiControllerSelectView::postLaneMessage(const char8* name)
{
    GEditController* controller = lane ? lane->getEditController() : nullptr;
    FMessenger* messenger = FMessenger::instance();
    if (!controller || !messenger) return;
    auto* message = new FMessage(name);
    // A removal has to say which lane is meant; an insertion carries no lane.
    if (std::strcmp(name, kRemoveLaneMessage) == 0) message->setObject(kLaneAttribute, lane, 2);
    messenger->postMessage(static_cast<CmObject*>(controller), message, false);
}

void PMidiControllerSelectView::runSetupDialog()
{
    // Picking "Setup..." has moved the menu's value to that entry, so the lane's type is chosen
    // again before the dialog opens. It stays right if the dialog changes nothing.
    selectCurrentType();
    PMidiSetup* setup = PMidiSetup::instance();
    if (!setup) return;
    auto* dialog = new PCtrlSetupDialog(&setup->getMenuControllers());
    dialog->runModal();
    // Read before the dialog is released, which may delete it.
    const bool modified = dialog->isModified();
    dialog->releaseRef();
    if (!modified) return;
    buildTypeMenu();
    selectCurrentType();
    // The dialog edits the setup's own list, which the other select views build their menus from
    // as well.
    setup->notifySelectViews(this);
}

void PMidiControllerSelectView::update(CmObject* sender, int32 message)
{
    // Tested before the general case: the key value is a UValue too, but its tag is not one of
    // this view's.
    if (sender && sender == keyNoteValue)
    {
        if (!lane || lane->getLaneKind() != PMidiControllerView::kPolyPressureLane) return;
        auto* viewer = dynamic_cast<PMidiViewer*>(lane->getMaster()->getLaneMasterViewer());
        if (!viewer) return;
        // Only the first poly-pressure lane follows the key column.
        for (IMidiViewerLane* each : viewer->getLanes())
            if (each && each->getLaneKind() == PMidiControllerView::kPolyPressureLane)
            {
                if (each != static_cast<IMidiViewerLane*>(lane)) return;
                break;
            }
        const int32 pitch = keyNoteValue->getValue();
        // This change can come back here under kPitchTag and set the lane by itself. The direct
        // call below is still needed, since a template without pitch controls leaves pitchValue
        // null.
        if (pitchValue) pitchValue->setValue(pitch);
        lane->setLaneType(PMidiControllerView::kPolyPressureLane, pitch);
        return;
    }
    if (!sender || !sender->isA("UValue") || message != UValue::kChanged)
    {
        UView::update(sender, message);
        return;
    }
    auto* value = static_cast<UValue*>(sender);
    switch (value->getTag())
    {
    case kTypeMenuTag:
    {
        UCommandMenuItem* item = typeMenu->leafAt(typeMenu->getValue());
        // The separator can be the chosen position but stands for no type.
        if (!item || item->isSeparator()) return;
        const int32 tag = item->getTag();
        if (tag == kSetupTag)
        {
            runSetupDialog();
            return;
        }
        // The reverse of the tags given in buildTypeMenu: 2000 is kind 2, number 0. For
        // controllers it relies on kControllerTagBase being the controller kind times 1000, so
        // that the remainder is the controller number.
        const int32 kind = tag / 1000;
        int32 number = tag % 1000;
        // The tag of this kind carries no key, so the key comes from the pitch value, or is 60
        // where the panel has no pitch box.
        if (kind == PMidiControllerView::kPolyPressureLane)
            number = pitchBox && pitchValue ? pitchValue->getValue() : kSelectViewDefaultPitch;
        applyLaneType(kind, number);
        return;
    }
    case kPitchTag:
        if (lane && lane->getLaneKind() == PMidiControllerView::kPolyPressureLane)
            lane->setLaneType(PMidiControllerView::kPolyPressureLane, value->getValue());
        return;
    case kNewLaneTag:
        // A value going back to 0 must not ask for a second lane.
        if (value->getValue() != 0) postLaneMessage(kInsertLaneMessage);
        return;
    case kRemoveLaneTag:
        if (value->getValue() != 0) postLaneMessage(kRemoveLaneMessage);
        return;
    default:
        UView::update(sender, message);
        return;
    }
}

bool PMidiControllerSelectView::notify(FMessage& message)
{
    // Another select view has changed the list of offered controllers. The rebuild can move
    // entries, so the lane's type is looked up again afterwards.
    if (message.isMessage(kSetupChangedMessage))
    {
        buildTypeMenu();
        selectCurrentType();
        return true;
    }
    if (message.isMessage("ContextMenu"))
    {
        CmObject* object = message.getObject("Menu");
        if (!object || !object->isA("UMenu")) return UView::notify(message);
        auto* menu = static_cast<UMenu*>(object);
        // Both entries name this view as their target, so a pick comes back to the "MenuSelect"
        // branch below with the same tag.
        menu->addCommandItem(selectViewNewLane.getText(), kInsertLaneMenuTag, this);
        menu->addCommandItem(selectViewRemoveLane.getText(), kRemoveLaneMenuTag, this);
        return true;
    }
    if (message.isMessage("MenuSelect"))
    {
        const int64 tag = message.getInt("Tag");
        if (tag == kInsertLaneMenuTag)
            postLaneMessage(kInsertLaneMessage);
        else if (tag == kRemoveLaneMenuTag)
            postLaneMessage(kRemoveLaneMessage);
        else
            return false;
        return true;
    }
    return UView::notify(message);
}

// Adds a single entry for a new lane to the context menu. It holds no lane and no edit controller
// to post to, so the pick runs the "Insert New ControllerLane" command of the "MIDI" category
// instead.
bool PCLSetupView::notify(FMessage& message)
{
    if (message.isMessage("ContextMenu"))
    {
        CmObject* object = message.getObject("Menu");
        if (!object || !object->isA("UMenu")) return UView::notify(message);
        static_cast<UMenu*>(object)->addCommandItem(selectViewNewLane.getText(), kInsertLaneMenuTag, this);
        return true;
    }
    if (message.isMessage("MenuSelect"))
    {
        if (message.getInt("Tag") != kInsertLaneMenuTag) return false;
        auto* command = new GCommand("MIDI", "Insert New ControllerLane");
        command->execute();
        command->releaseRef();
        return true;
    }
    return UView::notify(message);
}
