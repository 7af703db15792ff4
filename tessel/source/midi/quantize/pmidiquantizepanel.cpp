/*
 * Builds and runs the window in which a quantize is edited, through a list of tagged values that
 * sit between the controls and the data. Edits travel from a control to its value, through update
 * to takeEdit, and from there into the quantize or the setup's options. Changes travel back from
 * the quantize through update to showQuantize, which refills the values while the showing flag
 * keeps those writes from being taken for edits. A list of open panels lets open reuse the panel
 * of a quantize, and a factory hands panels to the window manager.
 */
#include "midi/quantize/pmidiquantizepanel.h"

#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/controls/uslider.h"
#include "gui/controls/utextbutton.h"
#include "gui/controls/uvaluebox.h"
#include "gui/text/utextedit.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uframe.h"
#include "gui/windows/uwindowmanager.h"
#include "midi/quantize/mquantizevalues.h"
#include "midi/quantize/pquantizedisplay.h"
#include "midi/setup/pmidisetup.h"
#include "midi/values/pmidinotevalue.h"
#include "model/quantize/mgridquantize.h"
#include "model/quantize/mquantizepattern.h"

#include <algorithm>

namespace
{
// Open panels, front first as they opened; a panel leaves in its destructor.
std::vector<PMidiQuantizePanel*>& quantizePanelsOpen()
{
    // Plain pointers without references: a panel enters at the end of its constructor and must
    // leave in its destructor, or findOpen would return a dead one.
    static std::vector<PMidiQuantizePanel*> panels;
    return panels;
}

// The right edge of the controls.
constexpr int32 kQuantizePanelRight = PMidiQuantizePanel::kWidth - 10;
// A titled group frame of the scheme.
constexpr int32 kQuantizePanelFrameKind = 3;

PMidiQuantizePanelFactory* gQuantizePanelFactory = nullptr;
// Stays true after shutdown, which is how instance tells "not made yet" from "already released".
bool gQuantizePanelFactoryMade = false;

bool quantizePanelOpen(CmObject* quantize)
{
    return PMidiQuantizePanel::open(quantize);
}

FInitializer gQuantizePanelRecord(&PMidiQuantizePanelFactory::startUp, "PMidiQuantizePanel", "PMidiSetup");
FTerminator gQuantizePanelEnd(&PMidiQuantizePanelFactory::shutDown, "PMidiQuantizePanel");

// Without a translator the key itself is shown, so keys are written as readable English.
const char16* quantizePanelText(const char16* key)
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(key) : key;
}

// Null when the setup has no quantize or holds an object of another class; callers have to test
// for it.
MMidiQuantize* quantizePanelCurrent()
{
    return dynamic_cast<MMidiQuantize*>(PMidiSetup::instance()->getQuantize());
}
} // namespace

// The order matters: layOut binds controls to the values and the preset value, so these must exist
// before it, and showQuantize needs both the values and the page lists that layOut fills. The
// panel joins the open list last, when it is complete.
PMidiQuantizePanel::PMidiQuantizePanel(MMidiQuantize* edited)
    : UPanel(URect(0, 0, kWidth, kHeight), 0, UTranslator::global()->translate(u"Quantize Setup")),
      quantize(edited ? edited : quantizePanelCurrent(), this)
{
    // Decided once, since it settles which values and buttons the panel gets. The first test keeps
    // a panel without a quantize from counting as current when both pointers are null.
    current = quantize.get() && quantize.get() == quantizePanelCurrent();
    add(new MQuantizeGridValue, kGrid);
    add(new MQuantizeTypeValue, kType);
    add(new UIntValue(0, 100), kSwing);
    add(new MTupletValue, kTuplet);
    add(new UIntValue(0, 75), kMagnetic);
    add(new UIntValue(0, 240), kNonQuantize);
    add(new UIntValue(0, 48), kRandomQuantize);
    add(new UIntValue(0, 100), kIterativeStrength);
    add(new UIntValue(0, 1), kMoveController);
    if (current)
    {
        add(new UIntValue(0, 1), kApply);
        add(new UIntValue(0, 1), kAuto);
    }
    add(new UIntValue(0, 100), kPosition);
    add(new UIntValue(0, 100), kVelocity);
    add(new UIntValue(0, 100), kLength);
    // The option stores the index into this list, not a note value: "16" is stored as 4.
    // Reordering the texts would change the meaning of stored options. The null ends the list.
    static const char16* const kPreQuantizeTexts[] = {u"OFF", u"32T", u"32", u"16T", u"16", u"8T",
                                                      u"8",   u"4T",  u"4",  u"2T",  u"2",  nullptr};
    add(new UStringListValue(kPreQuantizeTexts), kPreQuantize);
    add(new PTicksValue(2, 1920), kMaxMove);
    add(new UIntValue(0, 1), kOrigPosition);
    add(new UStringValue, kText);

    presetValue = new MQuantDlgPresetValue(quantize.get());

    display = new PQuantizeDisplay(Veltraxon::Rect(10, 10, kWidth - 10, 80), quantize.get());
    addView(display);
    layOut();
    showQuantize();
    quantizePanelsOpen().push_back(this);
}

PMidiQuantizePanel::~PMidiQuantizePanel()
{
    auto& panels = quantizePanelsOpen();
    panels.erase(std::remove(panels.begin(), panels.end(), this), panels.end());
    // The dependency goes before the reference, because a value that something else still holds
    // would otherwise go on notifying a destroyed panel.
    for (UValue* value : values)
    {
        value->removeDependent(this);
        value->releaseRef();
    }
    presetValue->releaseRef();
}

// The copy runs the full constructor, so it also joins the open list and builds its own values;
// only the quantize and the frame are carried over. For one quantize, findOpen then answers
// whichever of the two was opened first.
CmObject* PMidiQuantizePanel::clone() const
{
    auto* copy = new PMidiQuantizePanel(quantize.get());
    copy->setFrameRect(getFrameRect(), false);
    return copy;
}

void PMidiQuantizePanel::layOut()
{
    using Veltraxon::Rect;
    constexpr int32 kLabel = 110, kRow = 24, kTop = 96, kRight = kQuantizePanelRight;
    // Rows are 24 apart and start at 96, so row 3 begins at 168. Both pages count from row 0 and
    // thus overlap; visibility alone separates them.
    const auto row = [](int32 index) { return kTop + index * kRow; };
    // Adds the view to the panel and notes it in a page list, through which showQuantize shows or
    // hides it. A null page means the view stays visible on both pages.
    const auto place = [this](UView* view, std::vector<UView*>* page) {
        addView(view);
        if (page) page->push_back(view);
        return view;
    };
    const auto label = [&](int32 index, const char16* key, std::vector<UView*>* page) {
        place(new ULabel(URect(10, row(index), 10 + kLabel, row(index) + 20), quantizePanelText(key)), page);
    };
    const auto unit = [&](int32 index, const char16* key, std::vector<UView*>* page) {
        place(new ULabel(URect(200, row(index), kRight, row(index) + 20), quantizePanelText(key)), page);
    };
    const Rect field(10 + kLabel, 0, kRight, 20);
    // The field column runs from 120 to the right edge at 340; passing 190 leaves room for a
    // second control or a unit from 200 on.
    const auto at = [&](int32 index, int32 right = kQuantizePanelRight) {
        return Rect(field.left, row(index), right, row(index) + 20);
    };

    // The page frames, behind the controls they hold.
    // The frame's title stands above its top edge, below the display.
    const URect pageArea(4, row(0) - 15, kWidth - 4, row(7) + 24);
    gridFrame = new UFrame(pageArea, kQuantizePanelFrameKind, quantizePanelText(u"Grid Quantize"));
    grooveFrame = new UFrame(pageArea, kQuantizePanelFrameKind, quantizePanelText(u"Groove Quantize"));
    place(gridFrame, &gridPage);
    place(grooveFrame, &groovePageViews);

    // The grid page.
    label(0, u"Grid", &gridPage);
    place(new UOptionMenu(URect(at(0, 190)), getValue(kGrid), 0), &gridPage);
    place(new UOptionMenu(URect(200, row(0), kRight, row(0) + 20), getValue(kType), 0), &gridPage);
    label(1, u"Swing", &gridPage);
    place(new USlider(at(1), USlider::kHorizontal, getValue(kSwing)), &gridPage);
    label(2, u"Tuplet", &gridPage);
    place(new UValueBox(URect(at(2, 190)), getValue(kTuplet)), &gridPage);
    label(3, u"Magnetic Area", &gridPage);
    place(new USlider(at(3), USlider::kHorizontal, getValue(kMagnetic)), &gridPage);
    label(4, u"Non Quantize", &gridPage);
    place(new UValueBox(URect(at(4, 190)), getValue(kNonQuantize)), &gridPage);
    unit(4, u"Ticks", &gridPage);
    label(5, u"Random Quantize", &gridPage);
    place(new UValueBox(URect(at(5, 190)), getValue(kRandomQuantize)), &gridPage);
    unit(5, u"Ticks", &gridPage);
    label(6, u"Iterative Strength", &gridPage);
    place(new UValueBox(URect(at(6, 190)), getValue(kIterativeStrength)), &gridPage);
    unit(6, u"%", &gridPage);
    place(new UCheckBox(Rect(10, row(7), kRight, row(7) + 20), getValue(kMoveController),
                        quantizePanelText(u"Move Controller")), &gridPage);

    // The groove page, in the same place.
    label(0, u"Position", &groovePageViews);
    place(new USlider(at(0), USlider::kHorizontal, getValue(kPosition)), &groovePageViews);
    label(1, u"Velocity", &groovePageViews);
    place(new USlider(at(1), USlider::kHorizontal, getValue(kVelocity)), &groovePageViews);
    label(2, u"Length", &groovePageViews);
    place(new USlider(at(2), USlider::kHorizontal, getValue(kLength)), &groovePageViews);
    label(3, u"Pre Quantize", &groovePageViews);
    place(new UOptionMenu(URect(at(3, 190)), getValue(kPreQuantize), 0), &groovePageViews);
    label(4, u"Max. Move", &groovePageViews);
    place(new UValueBox(URect(at(4, 190)), getValue(kMaxMove)), &groovePageViews);
    unit(4, u"Ticks", &groovePageViews);
    place(new UCheckBox(Rect(10, row(5), kRight, row(5) + 20), getValue(kOrigPosition),
                        quantizePanelText(u"Orig. Position")), &groovePageViews);
    place(new UTextEdit(Rect(10, row(6), kRight, row(6) + 20), 0, getValue(kText), nullptr, kRight - 10),
          &groovePageViews);

    // Both pages.
    place(new UOptionMenu(URect(10, row(8) + 2, kRight, row(8) + 22), presetValue, 0), nullptr);
    // Matches the condition in the constructor: on other panels getValue would return null for
    // these two tags.
    if (current)
    {
        place(new UTextButton(Rect(10, row(9), 170, row(9) + 22), 0, getValue(kApply),
                              quantizePanelText(u"Apply Quantize")), nullptr);
        place(new UCheckBox(Rect(190, row(9), kRight, row(9) + 22), getValue(kAuto), quantizePanelText(u"Auto")),
              nullptr);
    }
}

// The panel takes over the creation reference and gives it up in its destructor. The tag is what
// takeEdit later uses to tell the values apart, so it has to be unique within the panel.
UValue* PMidiQuantizePanel::add(UValue* value, int32 tag)
{
    value->setTag(tag);
    // Edits reach the panel at once, so that a refresh can tell them apart.
    value->setImmediateNotify(true);
    value->addDependent(this);
    values.push_back(value);
    return value;
}

UValue* PMidiQuantizePanel::getValue(int32 tag) const
{
    for (UValue* value : values)
        if (value->getTag() == tag) return value;
    return nullptr;
}

// Compares identity, not content: two equal quantizes have separate panels. The search runs from
// the panel opened first.
PMidiQuantizePanel* PMidiQuantizePanel::findOpen(const MMidiQuantize* edited)
{
    for (PMidiQuantizePanel* panel : quantizePanelsOpen())
        if (panel->getQuantize() == edited) return panel;
    return nullptr;
}

// New panels are appended, so the last entry is the one opened latest.
PMidiQuantizePanel* PMidiQuantizePanel::anyOpen()
{
    auto& panels = quantizePanelsOpen();
    return panels.empty() ? nullptr : panels.back();
}

bool PMidiQuantizePanel::open(CmObject* object)
{
    // Null asks for the current quantize, but an object of another class does not fall back to it:
    // the cast gives null and the call fails.
    MMidiQuantize* edited = object ? dynamic_cast<MMidiQuantize*>(object) : quantizePanelCurrent();
    if (!edited) return false;
    if (PMidiQuantizePanel* panel = findOpen(edited))
    {
        panel->bringToFront();
        return true;
    }
    auto* panel = new PMidiQuantizePanel(edited);
    // Made at the screen's corner, where the window manager would put its
    // title bar over the project window's menu bar.
    panel->centerOnScreen();
    UDesktop::addWindow(panel, UPanel::kPanelPlane);
    panel->show();
    return true;
}

void PMidiQuantizePanel::showQuantize()
{
    // The values notify immediately, so each write below comes back through update before the flag
    // is cleared. Without it, filling the controls would write the quantize again and announce
    // further changes.
    showing = true;
    MMidiQuantize* edited = quantize.get();
    auto* grid = dynamic_cast<MGridQuantize*>(edited);
    auto* pattern = dynamic_cast<MQuantizePattern*>(edited);
    const PMidiSetup::QuantizeOptions& options = PMidiSetup::instance()->getQuantizeOptions();
    getValue(kNonQuantize)->setValue(options.nonQuantize);
    getValue(kRandomQuantize)->setValue(options.randomQuantize);
    // Adding a half before the cast rounds to the nearest whole percent: 59.6 shows as 60.
    getValue(kIterativeStrength)->setValue(static_cast<int32>(options.iterativeStrength + 0.5f));
    static_cast<UStringValue*>(getValue(kText))->setString(pattern ? pattern->getText().text16()
                                                                   : UTranslator::global()->translate(u"Empty"));
    // Anything that is not a pattern shows the grid page; if it is no grid either, the grid values
    // are disabled below.
    groovePage = pattern != nullptr;
    for (UView* view : gridPage)
        groovePage ? view->hide() : view->show();
    for (UView* view : groovePageViews)
        groovePage ? view->show() : view->hide();
    for (int32 tag : {kGrid, kType, kSwing, kTuplet, kMagnetic})
        getValue(tag)->setEnabled(grid != nullptr);
    if (grid)
    {
        getValue(kGrid)->setValue(grid->getGrid());
        getValue(kType)->setValue(grid->getType());
        getValue(kSwing)->setNormalized(static_cast<float>(grid->getSwing()));
        // Stored as a fraction and shown in percent: 0.25 becomes 25, and takeEdit divides by 100
        // on the way back.
        getValue(kMagnetic)->setValue(static_cast<int32>(grid->getMaxDiff() * 100.0 + 0.5));
        getValue(kTuplet)->setValue(grid->getTuplet());
        getValue(kMoveController)->setValue(grid->getMoveCC() ? 1 : 0);
        // Swing is available only for a straight grid without a tuplet (below 2). This must follow
        // the loop above, which enables it for every grid.
        getValue(kSwing)->setEnabled(grid->getType() == MGridQuantize::kStraight && grid->getTuplet() < 2);
    }
    else if (pattern)
    {
        // These amounts live in the setup's options rather than in the pattern, so they are the
        // same for whichever pattern is edited.
        getValue(kPreQuantize)->setValue(options.preQuantize);
        getValue(kOrigPosition)->setValue(options.origPosition);
        getValue(kMaxMove)->setValue(options.maxMove);
        getValue(kPosition)->setValue(options.positionAmount);
        getValue(kLength)->setValue(options.lengthAmount);
        getValue(kVelocity)->setValue(options.velocityAmount);
    }
    showing = false;
}

void PMidiQuantizePanel::quantizeChanged()
{
    showQuantize();
    // Null on a panel that does not edit the current quantize, so changes there never start the
    // command.
    UValue* automatic = getValue(kAuto);
    if (automatic && automatic->getValue() != 0) GCommandManager::instance().executeCommand("MIDI", "Auto Quantize");
}

// Sorts an edit by its tag into three groups: grid fields, options that apply to either page, and
// groove options, which are handled after the first switch. Edits for a class the quantize does
// not have are dropped.
void PMidiQuantizePanel::takeEdit(UValue* value)
{
    MMidiQuantize* edited = quantize.get();
    auto* grid = dynamic_cast<MGridQuantize*>(edited);
    auto* pattern = dynamic_cast<MQuantizePattern*>(edited);
    PMidiSetup::QuantizeOptions& options = PMidiSetup::instance()->getQuantizeOptions();
    const int32 number = value->getValue();
    switch (value->getTag())
    {
    case kGrid:
    case kType:
    case kSwing:
    case kTuplet:
    case kMagnetic:
    case kMoveController:
        if (!grid) return;
        switch (value->getTag())
        {
        case kGrid: grid->setGrid(static_cast<int16>(number)); break;
        case kType: grid->setType(static_cast<int16>(number)); break;
        case kSwing: grid->setSwing(value->getNormalized()); break;
        case kTuplet: grid->setTuplet(static_cast<int16>(number)); break;
        case kMagnetic: grid->setMaxDiff(number / 100.0); break;
        default: grid->setMoveCC(number != 0); break;
        }
        // One announcement serves all grid fields. It returns through update, which refreshes the
        // dependent controls: choosing triplet, for instance, disables Swing.
        grid->changed(1);
        return;
    case kNonQuantize:
        options.nonQuantize = number;
        // The number goes into the options and the quantize announces nothing, so the refresh, the
        // "Auto" command and the redraw of the display are started here directly.
        quantizeChanged();
        if (display) display->invalidate();
        return;
    case kRandomQuantize:
        options.randomQuantize = number;
        return;
    case kIterativeStrength:
        // The quantize functions read it in percent.
        options.iterativeStrength = static_cast<float>(number);
        return;
    case kApply:
        // The button goes back to 0 when released: that is no second press.
        if (number != 0) GCommandManager::instance().executeCommand("MIDI", "Quantize");
        return;
    case kAuto:
        // Switching on quantizes at once; later runs come from quantizeChanged. Switching off
        // needs no action, as the value itself is the state that is read there.
        if (number != 0) GCommandManager::instance().executeCommand("MIDI", "Auto Quantize");
        return;
    case kText:
        if (pattern) pattern->setText(static_cast<UStringValue*>(value)->getString().text16());
        return;
    default:
        break;
    }
    // Only groove tags get this far, and they need a pattern to announce the change on.
    if (!pattern) return;
    switch (value->getTag())
    {
    case kPosition: options.positionAmount = number; break;
    case kVelocity: options.velocityAmount = number; break;
    case kLength: options.lengthAmount = number; break;
    case kPreQuantize: options.preQuantize = number; break;
    case kMaxMove: options.maxMove = number; break;
    case kOrigPosition: options.origPosition = number; break;
    default: return;
    }
    // The options have no announcement of their own here, so the pattern stands in as sender and
    // brings the change back through update.
    pattern->changed(1);
}

void PMidiQuantizePanel::update(CmObject* sender, int32 message)
{
    // Any message from the quantize counts as a change. The null test keeps a message without a
    // sender from matching an empty quantize pointer.
    if (sender && sender == quantize.get())
    {
        quantizeChanged();
        return;
    }
    // While showQuantize is filling the values, their messages skip takeEdit and go to the base
    // class, as do those from unknown senders.
    if (!showing && message == UValue::kChanged)
        for (UValue* value : values)
            if (value == sender)
            {
                takeEdit(value);
                return;
            }
    UPanel::update(sender, message);
}

// ---------------------------------------------------------------------------

PMidiQuantizePanelFactory* PMidiQuantizePanelFactory::instance()
{
    // Made once: after exit released it, nothing makes it again.
    if (!gQuantizePanelFactoryMade)
    {
        gQuantizePanelFactoryMade = true;
        gQuantizePanelFactory = new PMidiQuantizePanelFactory;
    }
    return gQuantizePanelFactory;
}

void PMidiQuantizePanelFactory::startUp()
{
    instance();
    PMidiSetup::setQuantizePanelOpener(&quantizePanelOpen);
}

void PMidiQuantizePanelFactory::shutDown()
{
    // The opener goes first, so that the setup can no longer ask for a panel while the factory is
    // being taken down.
    PMidiSetup::setQuantizePanelOpener(nullptr);
    PMidiQuantizePanelFactory* factory = instance();
    // Cleared before the release, so instance returns null from here on rather than a pointer to a
    // released factory.
    gQuantizePanelFactory = nullptr;
    if (!factory) return;
    // The factory leaves the manager before its reference is dropped. No manager means there is
    // nothing to remove it from.
    if (UWindowManager* manager = UWindowManager::peekInstance()) manager->removeFactory(factory);
    factory->releaseRef();
}

bool PMidiQuantizePanelFactory::ownsWindow(UWindow* window)
{
    return window && window->isA("PMidiQuantizePanel");
}

// Any open panel will do, whichever quantize it edits; the context is ignored. Unlike open, this
// neither centres the panel nor calls show or bringToFront. Null when there is no current quantize
// to edit.
UWindow* PMidiQuantizePanelFactory::createWindow(CmObject*)
{
    if (PMidiQuantizePanel* open = PMidiQuantizePanel::anyOpen()) return open;
    MMidiQuantize* current = quantizePanelCurrent();
    if (!current) return nullptr;
    auto* panel = new PMidiQuantizePanel(current);
    UDesktop::addWindow(panel, UPanel::kPanelPlane);
    return panel;
}
