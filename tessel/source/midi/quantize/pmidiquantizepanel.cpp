#include "midi/quantize/pmidiquantizepanel.h"

#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uwindowmanager.h"
#include "midi/quantize/mquantizevalues.h"
#include "midi/quantize/pquantizedisplay.h"
#include "midi/setup/pmidisetup.h"
#include "model/quantize/mgridquantize.h"
#include "model/quantize/mquantizepattern.h"

#include <algorithm>

namespace
{
// Open panels, front first as they opened; a panel leaves in its destructor.
std::vector<PMidiQuantizePanel*>& quantizePanelsOpen()
{
    static std::vector<PMidiQuantizePanel*> panels;
    return panels;
}

PMidiQuantizePanelFactory* gQuantizePanelFactory = nullptr;
bool gQuantizePanelFactoryMade = false;

bool quantizePanelOpen(CmObject* quantize)
{
    return PMidiQuantizePanel::open(quantize);
}

FInitializer gQuantizePanelRecord(&PMidiQuantizePanelFactory::startUp, "PMidiQuantizePanel", "PMidiSetup");
FTerminator gQuantizePanelEnd(&PMidiQuantizePanelFactory::shutDown, "PMidiQuantizePanel");

MMidiQuantize* quantizePanelCurrent()
{
    return dynamic_cast<MMidiQuantize*>(PMidiSetup::instance()->getQuantize());
}
} // namespace

PMidiQuantizePanel::PMidiQuantizePanel(MMidiQuantize* edited)
    : UPanel(URect(0, 0, kWidth, kHeight), 0, UTranslator::global()->translate(u"Quantize Setup")),
      quantize(edited ? edited : quantizePanelCurrent(), this)
{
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
    add(new UIntValue(0, 10), kPreQuantize);
    add(new UIntValue(2, 1920), kMaxMove);
    add(new UIntValue(0, 1), kOrigPosition);
    add(new UStringValue, kText);

    display = new PQuantizeDisplay(Veltraxon::Rect(10, 30, kWidth - 10, 90), quantize.get());
    addView(display);
    showQuantize();
    quantizePanelsOpen().push_back(this);
}

PMidiQuantizePanel::~PMidiQuantizePanel()
{
    auto& panels = quantizePanelsOpen();
    panels.erase(std::remove(panels.begin(), panels.end(), this), panels.end());
    for (UValue* value : values)
    {
        value->removeDependent(this);
        value->releaseRef();
    }
}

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

PMidiQuantizePanel* PMidiQuantizePanel::findOpen(const MMidiQuantize* edited)
{
    for (PMidiQuantizePanel* panel : quantizePanelsOpen())
        if (panel->getQuantize() == edited) return panel;
    return nullptr;
}

PMidiQuantizePanel* PMidiQuantizePanel::anyOpen()
{
    auto& panels = quantizePanelsOpen();
    return panels.empty() ? nullptr : panels.back();
}

bool PMidiQuantizePanel::open(CmObject* object)
{
    MMidiQuantize* edited = object ? dynamic_cast<MMidiQuantize*>(object) : quantizePanelCurrent();
    if (!edited) return false;
    if (PMidiQuantizePanel* panel = findOpen(edited))
    {
        panel->bringToFront();
        return true;
    }
    auto* panel = new PMidiQuantizePanel(edited);
    UDesktop::addWindow(panel, UPanel::kPanelPlane);
    panel->show();
    return true;
}

void PMidiQuantizePanel::showQuantize()
{
    showing = true;
    MMidiQuantize* edited = quantize.get();
    auto* grid = dynamic_cast<MGridQuantize*>(edited);
    auto* pattern = dynamic_cast<MQuantizePattern*>(edited);
    const PMidiSetup::QuantizeOptions& options = PMidiSetup::instance()->getQuantizeOptions();
    getValue(kNonQuantize)->setValue(options.nonQuantize);
    getValue(kRandomQuantize)->setValue(options.randomQuantize);
    getValue(kIterativeStrength)->setValue(static_cast<int32>(options.iterativeStrength + 0.5f));
    static_cast<UStringValue*>(getValue(kText))->setString(pattern ? pattern->getText().text16()
                                                                   : UTranslator::global()->translate(u"Empty"));
    groovePage = pattern != nullptr;
    for (int32 tag : {kGrid, kType, kSwing, kTuplet, kMagnetic})
        getValue(tag)->setEnabled(grid != nullptr);
    if (grid)
    {
        getValue(kGrid)->setValue(grid->getGrid());
        getValue(kType)->setValue(grid->getType());
        getValue(kSwing)->setNormalized(static_cast<float>(grid->getSwing()));
        getValue(kMagnetic)->setValue(static_cast<int32>(grid->getMaxDiff() * 100.0 + 0.5));
        getValue(kTuplet)->setValue(grid->getTuplet());
        getValue(kMoveController)->setValue(grid->getMoveCC() ? 1 : 0);
        getValue(kSwing)->setEnabled(grid->getType() == MGridQuantize::kStraight && grid->getTuplet() < 2);
    }
    else if (pattern)
    {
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
    UValue* automatic = getValue(kAuto);
    if (automatic && automatic->getValue() != 0) GCommandManager::instance().executeCommand("MIDI", "Auto Quantize");
}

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
        grid->changed(1);
        return;
    case kNonQuantize:
        options.nonQuantize = number;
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
        GCommandManager::instance().executeCommand("MIDI", "Quantize");
        return;
    case kAuto:
        if (number != 0) GCommandManager::instance().executeCommand("MIDI", "Auto Quantize");
        return;
    case kText:
        if (pattern) pattern->setText(static_cast<UStringValue*>(value)->getString().text16());
        return;
    default:
        break;
    }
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
    pattern->changed(1);
}

void PMidiQuantizePanel::update(CmObject* sender, int32 message)
{
    if (sender && sender == quantize.get())
    {
        quantizeChanged();
        return;
    }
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
    PMidiSetup::setQuantizePanelOpener(nullptr);
    PMidiQuantizePanelFactory* factory = instance();
    gQuantizePanelFactory = nullptr;
    if (!factory) return;
    if (UWindowManager* manager = UWindowManager::peekInstance()) manager->removeFactory(factory);
    factory->releaseRef();
}

bool PMidiQuantizePanelFactory::ownsWindow(UWindow* window)
{
    return window && window->isA("PMidiQuantizePanel");
}

UWindow* PMidiQuantizePanelFactory::createWindow(CmObject*)
{
    if (PMidiQuantizePanel* open = PMidiQuantizePanel::anyOpen()) return open;
    MMidiQuantize* current = quantizePanelCurrent();
    if (!current) return nullptr;
    auto* panel = new PMidiQuantizePanel(current);
    UDesktop::addWindow(panel, UPanel::kPanelPlane);
    return panel;
}
