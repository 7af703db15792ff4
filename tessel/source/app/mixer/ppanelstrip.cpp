#include "app/mixer/ppanelstrip.h"

#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/controls/utextbutton.h"
#include "gui/layout/urowcolumn.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uframe.h"
#include "model/devices/studio/pstudio.h"

#include <algorithm>
#include <vector>

namespace
{

const UTranslatedString kPanelStripTitle(u"Devices");

FInitializer gPanelStripStart(&PPanelStrip::startUp, "PPanelStrip");

} // namespace

URowColumn* PPanelStrip::buildColumn(PStudio* studio)
{
    auto* column = new URowColumn(URect{0, 0, 0, 0}, UViewLayouter::kVertical);
    column->setMargins(0, 0, kButtonSpacing, kButtonSpacing);
    std::vector<UTextButton*> buttons;
    const int32 count = studio ? studio->countDevicePanels() : 0;
    for (int32 i = 0; i < count; ++i)
    {
        const UTranslatedString translated(studio->getDevicePanel(i)->getName().text8());
        auto* value = new UValue;
        // A press reaches the panel at once, not at the next idle pass.
        value->setImmediateNotify(true);
        auto* button = new UTextButton(URect{0, 0, 0, 0}, 1, value, translated.getText());
        value->releaseRef();
        button->sizeToFit(0, 0);
        buttons.push_back(button);
    }
    // Equal in width: the widest title's.
    int32 widest = 0;
    for (UTextButton* button : buttons)
        widest = std::max(widest, button->getWidth());
    for (UTextButton* button : buttons)
    {
        button->setFrameRect(URect{0, 0, widest, button->getHeight()}, false);
        column->addView(button);
    }
    column->sizeToFit(0, 0);
    return column;
}

URect PPanelStrip::placeFor(const URowColumn* column)
{
    // A window of no size gets none on screen: an empty list keeps a sliver.
    const int32 width = std::max<int32>(column->getWidth(), 1);
    const int32 height = std::max<int32>(column->getHeight(), 1);
    const URect area = UDesktop::getMainWorkArea();
    const int32 top = area.top + kTopOffset;
    return URect{area.right - width, top, area.right, top + height};
}

PPanelStrip::PPanelStrip(PStudio* owner) : PPanelStrip(owner, buildColumn(owner)) {}

// Made at its final place and size: the platform window takes the first
// size of a panel as its size for good.
PPanelStrip::PPanelStrip(PStudio* owner, URowColumn* buttons)
    : UPanel(placeFor(buttons), kWindowStyle, kPanelStripTitle.getText()), studio(owner), column(buttons)
{
    for (int32 i = 0; i < column->countSubViews(); ++i)
        if (auto* button = static_cast<UTextButton*>(column->getSubView(i)); button && button->getValue())
            button->getValue()->setFormatter(this, kFirstButtonTag + i, false);
    const URect inside{0, 0, column->getWidth(), column->getHeight()};
    addView(new UFrame(inside, -4, nullptr));
    addView(column);
}

PPanelStrip::~PPanelStrip()
{
    // The buttons' values outlive the panel only while a control holds them.
    if (column)
        for (int32 i = 0; i < column->countSubViews(); ++i)
            if (auto* button = static_cast<UTextButton*>(column->getSubView(i)))
                if (UValue* value = button->getValue()) value->setFormatter(nullptr, 0, false);
}

void PPanelStrip::update(CmObject* sender, int32 code)
{
    if (!sender || !sender->isA("UValue")) return UPanel::update(sender, code);
    auto* value = static_cast<UValue*>(sender);
    const int32 tag = value->getTag();
    if (tag < kFirstButtonTag || value->getValue() == 0) return;
    // Ready for the next press: a press sets the value on.
    value->setValue(0);
    if (PStudio* current = PStudio::instance(); current && current == studio)
        current->toggleDevicePanel(tag - kFirstButtonTag);
}

UWindow* PPanelStrip::make()
{
    PStudio* studio = PStudio::instance();
    return studio ? new PPanelStrip(studio) : nullptr;
}

void PPanelStrip::startUp()
{
    PPanelMaker::setPanelsWindowMaker(&PPanelStrip::make);
}
