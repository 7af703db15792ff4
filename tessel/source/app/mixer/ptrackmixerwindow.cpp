/*
 * Runs a track mixer window made of the control strip at the left, a scrolling row of channel
 * strips and, if switched on, a panel of output strips at the right. View type, display filter,
 * inputs and outputs are values; update() applies a change and stores it in the attributes set
 * under the device. Windows that share the set learn of a new filter through its change notice and
 * read their settings again. Commands and menu choices come in through notify() and act on the
 * strips that the command mode's bits select. Much of it passes through deferred changes and
 * posted messages, so the order of storing, flushing and laying out matters.
 */
#include "app/mixer/ptrackmixerwindow.h"

#include "app/mixer/ptrackmixerchannelstrip.h"
#include "app/mixer/ptrackmixercontrolstrip.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/mixer/trackmixer/ptrackmixerattributesset.h"
#include "audio/mixer/trackmixer/ptrackmixerchannelfilter.h"
#include "audio/mixer/trackmixer/ptrackmixerdevice.h"
#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmarray.h"
#include "base/containers/cmcontainer.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/ubitmap.h"
#include "gui/layout/urowcolumn.h"
#include "gui/menus/umenu.h"
#include "gui/presets/upresetlistvalue.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace
{

const UTranslatedString
    kAskAllText(u"The current Command Target mode does not affect any channels. Maybe you have "
                u"none selected. Should the mode be changed to 'All Channels'?");
const UTranslatedString kAllChannels(u"All Channels");
const UTranslatedString kCancel(u"Cancel");
const UTranslatedString kWindowMenu(u"Window");
const UTranslatedString kTargetMenu(u"Command Target");
const UTranslatedString kSelectedOnly(u"Selected Only");
const UTranslatedString kExcludeOutputs(u"Exclude Outputs");
const UTranslatedString kVisibilityMenu(u"Channel Visibility");
const UTranslatedString kForTargets(u"<<for Command Targets>>");
const UTranslatedString kCanHideSet(u"Can Hide: Set");
const UTranslatedString kCanHideClear(u"Can Hide: Clear");
const UTranslatedString kResetAll(u"Reset All");
const UTranslatedString kLinkChannels(u"Link Channels");
const UTranslatedString kUnlinkChannels(u"Unlink Channels");
const UTranslatedString kAddTrack(u"Add Track");
const UTranslatedString kSaveSelected(u"Save Selected Channels");
const UTranslatedString kLoadSelected(u"Load Selected Channels");
const UTranslatedString kSaveAll(u"Save All Mixer Settings");
const UTranslatedString kLoadAll(u"Load All Mixer Settings");

constexpr const char8* kMixer = "Mixer";
constexpr int32 kOutputPanelHeightMetric = 6;

// The height metric the frame adds below the control strip's height.
int32 schemeMetric()
{
    UScheme* scheme = UScheme::current();
    return scheme ? scheme->getMetric(kOutputPanelHeightMetric) : 0;
}

int32 desktopWidth()
{
    return UDesktop::getWorkArea().getWidth();
}

PMixerChannel* asMixerChannel(PDeviceNode* node)
{
    // Null passes through, so a result of getChannel() can be handed in directly.
    return node && node->isA("PMixerChannel") ? static_cast<PMixerChannel*>(node) : nullptr;
}

bool isSelectedChannel(PMixerChannel* channel)
{
    // The channel's parameter is preferred; isSelected() answers for channels that do not have
    // one.
    UValue* selected = channel->getParameterByTag(PMixerChannel::kSelectedTag);
    return selected ? selected->getValue() != 0 : channel->isSelected();
}

UMenu* subMenu(UMenu& menu, const char16* title)
{
    auto* made = new UMenu(title);
    menu.addItem(made);
    return made;
}

void separator(UMenu& menu)
{
    menu.addCommandItem(UMenu::kSeparatorText, 0, nullptr);
}

} // namespace

// ----- PTrackMixerWindowCommandHandler -----

PTrackMixerWindowCommandHandler::PTrackMixerWindowCommandHandler(PTrackMixerWindow* window) : window(window)
{
    GCommandManager::instance().addHandler(this);
}

PTrackMixerWindowCommandHandler::PTrackMixerWindowCommandHandler(const PTrackMixerWindowCommandHandler& other)
    : CmObject(other), window(other.window)
{
}

PTrackMixerWindowCommandHandler::~PTrackMixerWindowCommandHandler()
{
    // Undoes the registration made in the constructor, so that no command is sent to a handler
    // that is gone.
    GCommandManager::instance().removeHandler(this);
}

bool PTrackMixerWindowCommandHandler::notify(FMessage& message)
{
    const bool asking = message.isMessage("CanInterpret");
    // The same path serves the question and the command. A different category returns false
    // without an answer, while a name in this category that lacks the prefix is answered with -1.
    if (!window || !(asking || message.isMessage("Interpret"))) return false;
    CmObject* object = message.getObject("Action");
    if (!object || !object->isA("GAction")) return GCommandManager::answer(message, -1);
    const auto& action = *static_cast<GAction*>(object);
    if (!(action.getCategory() == kCategory)) return false;
    const std::string name = action.getName().text8();
    if (name.rfind(kShowExtStrip, 0) != 0) return GCommandManager::answer(message, -1);
    if (asking) return GCommandManager::answer(message, 1);
    // "Show Ext Strip <view> ID <path>": the view from index 15 to the first
    // " ID", the path three characters after the first "ID".
    const size_t viewEnd = name.find(" ID");
    // In "Show Ext Strip Sends ID Path" the view starts at 15, " ID" is found at 20 and "ID" at
    // 21, so the view is "Sends" and the path begins at 24.
    const size_t id = name.find("ID");
    // With no view between the prefix and " ID", the latter is found at 14; the test against 15
    // then gives an empty view instead of a negative length.
    const std::string view =
        viewEnd != std::string::npos && viewEnd > 15 ? name.substr(15, viewEnd - 15) : "";
    // A name that ends right after "ID" would put the start beyond the string, where substr()
    // throws; the size test turns that into an empty path.
    const std::string path = id != std::string::npos && id + 3 <= name.size() ? name.substr(id + 3) : "";
    PStudio* studio = PStudio::instance();
    PDeviceNode* node = studio && !path.empty() ? studio->lookupNode(path.c_str()) : nullptr;
    if (node && node->isA("PChannel"))
        if (PTrackMixerChannelStrip* strip = window->findStripOfChannel(node))
            strip->showExtendedView(Veltraxon::String(view.c_str()).text16());
    // The answer is 1 even if the path names no channel or the window has no strip for it.
    return GCommandManager::answer(message, 1);
}

// ----- PTrackMixerWindow -----

PTrackMixerWindow::PTrackMixerWindow(PTrackMixerDevice* device, PTrackMixerAttributesSet* attributes,
                                     int32 windowIndex)
    : PMixerWindow(URect(100, 100, 756, 388 + schemeMetric()), kWindowStyle, device, true),
      attributesSet(attributes), windowIndex(windowIndex)
{
    // A click in the window gives it the keys (the arrows move the selection).
    setWantsFocus(true);
    // Stays null without a device or a set. The reads below test it and then keep their defaults.
    PTrackMixerAttributesSet::AttributeList* entry = nullptr;
    if (device)
    {
        if (attributesSet)
        {
            // The window hears through this when another window sharing the set changes the
            // filter, and when the state is about to be saved.
            attributesSet->addDependent(this);
            presetValue = attributesSet->getPresetValue();
            if (presetValue) presetValue->retain();
        }
        setTitle(device->getTitleString().text16());
        setSettingsName(u"mixer");
        device->setMixerView(static_cast<IController*>(this));
        selectedChannel = device->getSelectionValue();
        if (selectedChannel) selectedChannel->addDependent(this);
        if (attributesSet) entry = attributesSet->getAttributes(device, true);
    }
    int64 stored = 0;
    viewType = new UExtendedValue(0, 3);
    viewType->setFormatter(this, kViewTypeTag, false);
    // Of the four view types, a stored 1 or 2 is read as 0, so a window opens with 0 or 3. The
    // same rule stands in readSettings() and restoreViewState().
    if (entry && entry->getInt(kViewTypeCode, stored))
        viewType->setValue(stored == 1 || stored == 2 ? 0 : int32(stored));
    if (PTrackMixerControlStrip::hasTemplate())
    {
        controlStrip = new PTrackMixerControlStrip(device, viewType, presetValue, this);
        // Only the window with index 0 registers a handler, so the further windows do not answer
        // the same command again.
        if (windowIndex == 0) commandHandler = new PTrackMixerWindowCommandHandler(this);
    }
    if (controlStrip)
    {
        // The filter is shared with the strip. Taking a reference here puts both branches on the
        // same footing: the destructor releases the filter once in either case.
        displayFilter = controlStrip->getDisplayFilter();
        displayFilter->retain();
    }
    else
        displayFilter = new UIntValue(0, kAllKinds);
    displayFilter->addDependent(this);
    // A device without a stored filter starts with kDefaultFilter here, whereas readSettings()
    // falls back to kAllKinds.
    int64 filter = kDefaultFilter;
    if (entry) entry->getInt(kFilterCode, filter);
    displayFilter->setValue(static_cast<int32>(filter));
    // Must be in place before rebuildStrips(), or the first row would be built unfiltered. The
    // mask is read back from the value, so filter and switches start from the same number.
    trackFilter = new PTrackMixerChannelFilter(static_cast<uint32>(displayFilter->getValue()), attributesSet);
    setChannelFilter(trackFilter);
    if (controlStrip)
    {
        // The control strip sets the height of the window; the height from the initializer is
        // replaced before the row is placed beside it.
        const URect& own = getFrameRect();
        const int32 height = controlStrip->getHeight();
        setFrameRect(URect(own.left, own.top, own.right, own.top + height), false);
        addView(controlStrip);
        placeRow();
    }
    if (UScheme* scheme = UScheme::current())
    {
        UColor back;
        if (scheme->findColor("deviceWindowBack", back))
        {
            const UBrush brush(back);
            setBackgroundBrush(brush);
            getScrollView()->setContentBrush(&brush);
        }
    }
    rebuildStrips();
    fitToStrips();
    // Inputs and outputs count as shown when nothing is stored.
    stored = 1;
    if (entry) entry->getInt(kMasterCode, stored);
    getOutputsValue()->setValue(static_cast<int32>(stored));
    stored = 1;
    if (entry) entry->getInt(kInputsCode, stored);
    getInputsValue()->setValue(static_cast<int32>(stored));
    stored = 0;
    // Scrolling has to wait until the strips exist and the window has its size.
    if (entry && entry->getInt(kScrollCode, stored)) getScrollView()->scrollTo(static_cast<int32>(stored), 0);
    // The set-up is no change of the window's own.
    for (UValue* value : {static_cast<UValue*>(viewType), static_cast<UValue*>(displayFilter),
                          getInputsValue(), getOutputsValue()})
        FDependencies::instance()->cancelDeferred(value);
    // The waiting change of the outputs value was just cancelled, so the panel is built or dropped
    // directly here.
    refreshOutputPanel();
    // The strip's kind switches show the filter read here.
    if (controlStrip) controlStrip->update(displayFilter, UValue::kChanged);
}

PTrackMixerWindow::~PTrackMixerWindow()
{
    // Another window may have registered itself with the device since, and its entry must not be
    // cleared.
    if (PMixerDevice* device = getDevice();
        device && device->getMixerView() == static_cast<IController*>(this))
        device->setMixerView(nullptr);
    // The command handler goes first, so no command can reach a window that is half taken down.
    if (commandHandler) commandHandler->releaseRef();
    commandHandler = nullptr;
    if (attributesSet) attributesSet->removeDependent(this);
    if (presetValue) presetValue->releaseRef();
    // The scroll position is read from the scroll view, so it has to be saved before the strips
    // are removed.
    storeLayout();
    for (UValue* value : {static_cast<UValue*>(viewType), static_cast<UValue*>(displayFilter)})
        FDependencies::instance()->cancelDeferred(value);
    // The strips and the control strip go before the values they hold.
    getStripRow()->removeAllViews();
    dropOutputPanel();
    if (controlStrip)
    {
        removeView(controlStrip);
        controlStrip->releaseRef();
        controlStrip = nullptr;
    }
    viewType->setFormatter(nullptr, 0, false);
    viewType->releaseRef();
    displayFilter->removeDependent(this);
    displayFilter->releaseRef();
    if (selectedChannel) selectedChannel->removeDependent(this);
    // The base class must forget the filter before it is deleted, since it consults it for the
    // row.
    setChannelFilter(nullptr);
    delete trackFilter;
    // Takes back messages still queued for this window, such as kShowSelectedChannel or a style
    // change from the control strip.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
}

tresult PTrackMixerWindow::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, IController::iid))
    {
        addRef();
        *obj = static_cast<IController*>(this);
        return Veltraxon::kResultOk;
    }
    if (Veltraxon::iidEqual(queried, IViewStorage::iid))
    {
        addRef();
        *obj = static_cast<IViewStorage*>(this);
        return Veltraxon::kResultOk;
    }
    return PMixerWindow::queryInterface(queried, obj);
}

UValue* PTrackMixerWindow::getValue(const char8* path)
{
    if (!path) return nullptr;
    // Inputs and outputs are answered here, so they can be found even without a control strip.
    if (std::strcmp(path, "viewInputs") == 0) return getInputsValue();
    if (std::strcmp(path, "viewOutputs") == 0) return getOutputsValue();
    return controlStrip ? controlStrip->findValue(path) : nullptr;
}

tresult PTrackMixerWindow::handleMessage(FMessage* message)
{
    return message && notify(*message) ? 1 : 0;
}

PTrackMixerDevice* PTrackMixerWindow::getTrackMixer() const
{
    return static_cast<PTrackMixerDevice*>(getDevice());
}

void PTrackMixerWindow::placeRow()
{
    UView* row = getOuterView();
    // The panel gets its present width first, because the row's right edge is computed from it.
    if (outputPanel) outputPanel->sizeToFit(0, 0);
    const int32 left = controlStrip ? controlStrip->getFrameRect().right : 0;
    // In a window 656 wide with a strip of 82 and a panel of 100, the row runs from 82 to 556. If
    // the window is too narrow, the row keeps kMinimumRowWidth and the panel is pushed out past
    // the window's right edge.
    const int32 right = std::max(left + kMinimumRowWidth, getWidth() - outputPanelWidth());
    const int32 height = controlStrip ? controlStrip->getHeight() : getHeight();
    row->setFrameRect(URect(left, 0, right, height), false);
    // The output panel keeps to the window's right edge.
    if (outputPanel)
        outputPanel->setFrameRect(URect(right, 0, right + outputPanel->getWidth(), outputPanel->getHeight()),
                                  false);
}

UView* PTrackMixerWindow::createStrip(PMixerChannel* channel)
{
    const char16* extendedName = nullptr;
    Veltraxon::String text;
    // A new strip starts in the view now chosen in the list. extendedName points into text, which
    // lives until the strip has been constructed.
    if (controlStrip)
        if (UValue* list = controlStrip->findValue("windowExtViewType"))
        {
            list->toString(text);
            extendedName = text.text16();
        }
    return new PTrackMixerChannelStrip(URect(0, 0, 0, 0), channel ? channel->getName().text16() : nullptr,
                                       channel, attributesSet, viewType, extendedName);
}

void PTrackMixerWindow::fitToStrips()
{
    // Without a control strip the base class fits the window to the row, and the panel's width is
    // added to the result.
    if (!controlStrip || !getStripRow())
    {
        PMixerWindow::fitToStrips();
        if (!outputPanel) return;
        const URect& own = getFrameRect();
        setFrameRect(URect(own.left, own.top, own.right + outputPanelWidth(), own.bottom), true);
        placeRow();
        return;
    }
    const int32 bottom = controlStrip->getFrameRect().bottom;
    // Takes at least four strip widths even if the work area reports less, so that the upper limit
    // cannot fall below the lower one.
    const int32 screen = std::max(desktopWidth(), 4 * controlStrip->getWidth());
    // Both heights are the same, so only the width can change. With a strip 82 by 288 and a
    // desktop 1920 wide, the width may lie between 328 and 1920 while the height stays at 288.
    setSizeLimits(URect(4 * controlStrip->getWidth(), bottom, screen, bottom));
    // Inside another window (the project window's mixer page) the page
    // decides the size; the row only follows it.
    if (!isSoleContent())
    {
        placeRow();
        return;
    }
    // With a strip of 82, a row of 600 and a panel of 100 the window becomes 784 wide, unless the
    // screen is narrower.
    const int32 width =
        std::min(screen, controlStrip->getWidth() + getStripRow()->getWidth() + 2 + outputPanelWidth());
    const URect& own = getFrameRect();
    setFrameRect(URect(own.left, own.top, own.left + width, own.top + bottom), true);
    placeRow();
}

int32 PTrackMixerWindow::outputPanelWidth() const
{
    return outputPanel ? outputPanel->getWidth() : 0;
}

void PTrackMixerWindow::showOutputPanel()
{
    // An existing panel is dropped first, so calling this again rebuilds it. The display filter is
    // not asked here. Both callers follow with placeRow() and fitToStrips(), which the new panel
    // needs to get its place.
    dropOutputPanel();
    std::vector<PMixerChannel*> outputs;
    for (PMixerChannel* channel : deviceChannels())
        if (channel->getChannelKind() == PMixerChannel::kOutput) outputs.push_back(channel);
    if (outputs.empty()) return;
    const int32 height = controlStrip ? controlStrip->getHeight() : getHeight();
    auto* panel = new URowColumn(URect(0, 0, 0, height), UViewLayouter::kHorizontal);
    panel->setMargin(0, 0);
    for (PMixerChannel* channel : outputs)
        if (UView* strip = createStrip(channel)) panel->addView(strip);
    // A panel that received no strips is given back at once, and outputPanel stays null.
    if (panel->countSubViews() == 0)
    {
        panel->releaseRef();
        return;
    }
    panel->sizeToFit(0, 0);
    const int32 width = panel->getWidth();
    // At the window's right edge, which it follows when the page resizes.
    panel->setFrameRect(URect(getWidth() - width, 0, getWidth(), std::max(height, panel->getHeight())),
                        false);
    // Held to the top and the right, so that the panel moves with the window's edge.
    panel->setAttachment(static_cast<uint16>(UView::kAttachTop | UView::kAttachRight));
    outputPanel = panel;
    addView(panel);
}

void PTrackMixerWindow::dropOutputPanel()
{
    if (!outputPanel) return;
    URowColumn* panel = outputPanel;
    // The member is cleared before the view is removed, so layout code that runs during the
    // removal finds no panel to measure.
    outputPanel = nullptr;
    removeView(panel);
    panel->releaseRef();
}

void PTrackMixerWindow::refreshOutputPanel()
{
    if (getOutputsValue()->getValue() != 0)
        showOutputPanel();
    else
        dropOutputPanel();
    // The row takes up or gives back the panel's width first, then the window is fitted to the
    // sum.
    placeRow();
    fitToStrips();
}

void PTrackMixerWindow::storeLayout()
{
    if (!attributesSet || !getDevice()) return;
    // The position is kept per device in the shared set. The scroll value may be missing, in which
    // case the stored position stays as it was.
    if (PTrackMixerAttributesSet::AttributeList* entry = attributesSet->getAttributes(getDevice(), true))
        if (UValue* position = getScrollView()->getScrollValue(false))
            entry->setInt(kScrollCode, position->getValue());
}

void PTrackMixerWindow::removePanel(int32 request)
{
    // 3 and 5 take the output panel away and 4 builds it. The requests 0, 1 and 2, which come from
    // the inputs, leave without a new layout.
    if (request == 3 || request == 5)
        dropOutputPanel();
    else if (request == 4)
        showOutputPanel();
    else
        return;
    placeRow();
    fitToStrips();
}

PTrackMixerChannelStrip* PTrackMixerWindow::findStripOfChannel(PDeviceNode* channel)
{
    CmArray strips(0, 16);
    // The array merely lists views that belong to the window, so it must not delete them when it
    // goes out of scope.
    strips.ownership = 0;
    // Searches the whole window, so strips in the output panel are found as well as those in the
    // row.
    findViewsOfClass("PTrackMixerChannelStrip", strips, true);
    for (int32 i = 0; i < strips.count(); ++i)
        if (auto* strip = static_cast<PTrackMixerChannelStrip*>(strips.at(i)); strip->getChannel() == channel)
            return strip;
    return nullptr;
}

std::vector<PMixerChannel*> PTrackMixerWindow::shownMergedChannels() const
{
    std::vector<PMixerChannel*> list;
    // Keeps the order of deviceChannels(), which the arrow, Home and End keys rely on.
    for (PMixerChannel* channel : deviceChannels())
        if (isShown(channel)) list.push_back(channel);
    return list;
}

// ----- Command targets -----

bool PTrackMixerWindow::collectTargetChannels(std::vector<PMixerChannel*>& list, int32 mode)
{
    // The mode is a set of bits: 1 for the device's own channels, 2 for inputs, 4 for outputs, and
    // 8 to keep only selected ones. Mode 13 = 1 + 4 + 8 means the selected channels of this device
    // and the selected outputs.
    const bool selectedOnly = (mode & 8) != 0;
    const auto take = [&](PMixerChannel* channel)
    {
        if (channel && (!selectedOnly || isSelectedChannel(channel))) list.push_back(channel);
    };
    if (mode & 1)
        for (PMixerChannel* channel : deviceChannels())
            if (trackFilter->accept(channel)) take(channel);
    if (mode & (2 | 4))
        if (QEBMixerDevice* audio = QEBMixerDevice::getInstance())
            for (int32 i = 0; i < audio->countChannels(); ++i)
                if (PMixerChannel* channel = asMixerChannel(audio->getChannel(i)))
                {
                    const int32 kind = channel->getChannelKind();
                    if (((mode & 2) && kind == PMixerChannel::kInput) ||
                        ((mode & 4) && kind == PMixerChannel::kOutput))
                        take(channel);
                }
    return !list.empty();
}

bool PTrackMixerWindow::collectTargetStrips(std::vector<PTrackMixerChannelStrip*>& list, int32 mode)
{
    std::vector<PMixerChannel*> channels;
    // False means that there was nothing to act on; the setters then ask the user about the target
    // mode.
    if (!collectTargetChannels(channels, mode)) return false;
    CmArray strips(0, 16);
    strips.ownership = 0;
    // Strips are gathered from the row for bit 1 and from the output panel for bit 4. An input
    // channel chosen by bit 2 therefore adds no place to search.
    if (mode & 1) getStripRow()->findViewsOfClass("PTrackMixerChannelStrip", strips, true);
    if ((mode & 4) && outputPanel) outputPanel->findViewsOfClass("PTrackMixerChannelStrip", strips, true);
    for (int32 i = 0; i < strips.count(); ++i)
    {
        auto* strip = static_cast<PTrackMixerChannelStrip*>(strips.at(i));
        // The strips keep the order of the views, so the first target is the first one found in
        // the row.
        if (std::find(channels.begin(), channels.end(), strip->getChannel()) != channels.end())
            list.push_back(strip);
    }
    return !list.empty();
}

int32 PTrackMixerWindow::firstTargetValue(int32 mode, const char8* name)
{
    std::vector<PTrackMixerChannelStrip*> strips;
    collectTargetStrips(strips, mode);
    for (PTrackMixerChannelStrip* strip : strips)
        if (UValue* value = strip->findValue(name)) return value->getValue();
    return 0;
}

void PTrackMixerWindow::setTargetValue(int32 mode, const char8* name, int32 number, bool withUpdate)
{
    std::vector<PTrackMixerChannelStrip*> strips;
    // Without a target the user is asked and nothing is set; the command has to be given again
    // after the mode has changed.
    if (!collectTargetStrips(strips, mode)) return askCommandTargetAll();
    // Values that already have the number are skipped, so no needless update goes out.
    for (PTrackMixerChannelStrip* strip : strips)
        if (UValue* value = strip->findValue(name); value && value->getValue() != number)
        {
            if (withUpdate)
                value->setValueAndUpdate(number);
            else
                value->setValue(number);
        }
}

void PTrackMixerWindow::setTargetText(int32 mode, const char8* name, const char16* text)
{
    std::vector<PTrackMixerChannelStrip*> strips;
    if (!collectTargetStrips(strips, mode)) return askCommandTargetAll();
    for (PTrackMixerChannelStrip* strip : strips)
        if (UValue* value = strip->findValue(name))
        {
            Veltraxon::String now;
            value->toString(now);
            // A null text is compared as empty. Strips that already show the text are left alone.
            if (std::u16string_view(now.text16()) != std::u16string_view(text ? text : u""))
                value->fromString(text);
        }
}

void PTrackMixerWindow::askCommandTargetAll()
{
    const int32 answer = UAlert::ask(kAskAllText.getText(), kAllChannels.getText(), kCancel.getText());
    // Answer 1 is the first button, "All Channels"; any other answer leaves the mode as it is.
    if (answer != 1) return;
    // commandMode() returns a reference, so this changes the mode that the control strips and the
    // menus read too. The strip must then be told, because its switches do not follow by
    // themselves.
    PTrackMixerDevice::commandMode() = PTrackMixerDevice::kAllChannels;
    FMessage changed(PTrackMixerControlStrip::kCommandModeChanged);
    if (controlStrip) controlStrip->notify(changed);
}

// ----- Settings -----

bool PTrackMixerWindow::updatesLocked() const
{
    UWindow* window = const_cast<PTrackMixerWindow*>(this)->getWindow();
    return window && window->isUpdateLocked();
}

void PTrackMixerWindow::setUpdatesLocked(bool locked)
{
    if (UWindow* window = getWindow()) window->setUpdateLocked(locked);
}

void PTrackMixerWindow::applyViewType()
{
    // If someone further out has already locked the updates, that lock must survive this call.
    const bool wasLocked = updatesLocked();
    if (!wasLocked) setUpdatesLocked(true);
    invalidate();
    // The strip is built again first, since fitToStrips() takes the window's height from it.
    if (controlStrip) controlStrip->rebuild();
    const int32 before = getHeight();
    fitToStrips();
    // Waiting changes and messages can still alter the layout, so they are delivered before the
    // new height is measured.
    FDependencies::instance()->flushDeferred();
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    const int32 change = getHeight() - before;
    if (change != 0 && isSoleContent())
    {
        // The bottom edge stays where it was, the top never above 0. The
        // window moves: its content stays at the window's top.
        UWindow* outer = getWindow();
        UPoint where;
        outer->getPosition(where);
        // If the height grows from 288 to 388, the change is 100 and a window at 300 moves up to
        // 200. From 60 it would go to -40 and is held at 0.
        int32 top = std::max(0, where.y - change);
        const int32 screenBottom = UDesktop::getWorkArea().bottom;
        // A window that would start below the work area is pulled up to fit: with a bottom of 1080
        // and a height of 288 its top becomes 792.
        if (screenBottom > 0 && top >= screenBottom) top = std::max(0, screenBottom - getHeight());
        outer->setPosition(Veltraxon::Point(where.x, top));
    }
    if (!wasLocked) setUpdatesLocked(false);
    invalidate();
}

void PTrackMixerWindow::readSettings()
{
    if (!attributesSet || !getDevice()) return;
    // While this is set, update() ignores the filter's change. Otherwise it would store the filter
    // and announce the set as changed, which leads back here.
    readingSettings = true;
    PTrackMixerAttributesSet::AttributeList* entry = attributesSet->getAttributes(getDevice(), false);
    int64 stored = 0;
    int64 filter = kAllKinds;
    if (entry) entry->getInt(kFilterCode, filter);
    const bool notifying = displayFilter->isNotifyEnabled();
    // The filter is set without notification, so the mask of trackFilter and the strip's switches
    // are brought up to date by hand further down.
    displayFilter->enableNotify(false);
    displayFilter->setValue(static_cast<int32>(filter));
    displayFilter->enableNotify(notifying);
    trackFilter->setMask(static_cast<uint32>(displayFilter->getValue()));
    if (entry && entry->getInt(kMasterCode, stored)) getOutputsValue()->setValue(static_cast<int32>(stored));
    if (entry && entry->getInt(kInputsCode, stored)) getInputsValue()->setValue(static_cast<int32>(stored));
    if (entry && entry->getInt(kViewTypeCode, stored))
        viewType->setValueAndUpdate(stored == 1 || stored == 2 ? 0 : static_cast<int32>(stored));
    CmArray strips(0, 16);
    strips.ownership = 0;
    findViewsOfClass("PTrackMixerChannelStrip", strips, true);
    for (int32 i = 0; i < strips.count(); ++i)
    {
        // The strips are asked to check their view against the set that was just read.
        FMessage check(PTrackMixerChannelStrip::kCheckView);
        static_cast<PTrackMixerChannelStrip*>(strips.at(i))->notify(check);
    }
    rebuildStrips();
    refreshOutputPanel();
    // Comes after the rebuild, because the position has a meaning only once the row has its new
    // width.
    if (entry && entry->getInt(kScrollCode, stored)) getScrollView()->scrollTo(static_cast<int32>(stored), 0);
    readingSettings = false;
    // Stands in for the notification suppressed above and sets the kind switches from the new
    // mask.
    if (controlStrip) controlStrip->update(displayFilter, UValue::kChanged);
}

void PTrackMixerWindow::update(CmObject* sender, int32 code)
{
    if (!sender) return PMixerWindow::update(sender, code);
    if (attributesSet && sender == static_cast<CmObject*>(attributesSet))
    {
        // The set is about to be saved, so the scroll position and settings not yet stored are
        // written into it now.
        if (code == PTrackMixerDevice::kSaveStateNotice)
        {
            storeLayout();
            storeMissingSettings();
            return;
        }
        if (code == 2)
        {
            // On code 2 the window lets go of the set, and so must the filter, which holds a
            // pointer of its own. From then on settings still take effect but are not stored.
            attributesSet->removeDependent(this);
            attributesSet = nullptr;
            trackFilter->setAttributes(nullptr);
            return;
        }
        // This also arrives when this very window has called changed(1), so a filter change takes
        // the same way in the windows that share the set.
        if (code == 1) readSettings();
        return;
    }
    if (code == UValue::kChanged && sender->isA("UValue"))
    {
        PTrackMixerAttributesSet::AttributeList* entry =
            attributesSet && getDevice() ? attributesSet->getAttributes(getDevice(), true) : nullptr;
        if (sender == static_cast<CmObject*>(viewType))
        {
            applyViewType();
            if (entry) entry->setInt(kViewTypeCode, viewType->getValue());
            return;
        }
        if (sender == static_cast<CmObject*>(displayFilter))
        {
            if (readingSettings) return;
            // The scroll position is saved before anything is rebuilt, since readSettings()
            // scrolls back to the stored one.
            storeLayout();
            trackFilter->setMask(static_cast<uint32>(displayFilter->getValue()));
            // Has to be stored before changed(1) is sent, or readSettings() would fetch the old
            // filter and undo the choice.
            if (entry) entry->setInt(kFilterCode, displayFilter->getValue());
            // With a set the rebuild comes through readSettings(); without one the row is built
            // again directly.
            if (attributesSet)
                attributesSet->changed(1);
            else
                rebuildStrips();
            return;
        }
        if (sender == static_cast<CmObject*>(getOutputsValue()))
        {
            if (entry) entry->setInt(kMasterCode, getOutputsValue()->getValue());
            // Off sends 3, which drops the panel, and on sends 4, which builds it.
            removePanel(getOutputsValue()->getValue() == 0 ? 3 : 4);
            return;
        }
        if (sender == static_cast<CmObject*>(getInputsValue()))
        {
            if (entry) entry->setInt(kInputsCode, getInputsValue()->getValue());
            removePanel(getInputsValue()->getValue() == 0 ? 0 : 1);
            return;
        }
        if (selectedChannel && sender == static_cast<CmObject*>(selectedChannel))
        {
            // Scrolling is posted rather than done here, so the current change is finished and the
            // channel is looked up when the message arrives.
            if (FMessenger* messenger = FMessenger::instance())
                messenger->postMessage(static_cast<CmObject*>(this), new FMessage(kShowSelectedChannel),
                                       true);
            return;
        }
    }
    // The base class brings the row up to date first; the output panel is then rebuilt and the
    // window fitted to both.
    PMixerWindow::update(sender, code);
    // The device's channels changed: the outputs' panel follows the row.
    if (getDevice() && sender == static_cast<CmObject*>(getDevice()) && code != 2) refreshOutputPanel();
}

void PTrackMixerWindow::storeMissingSettings()
{
    if (!attributesSet || !getDevice()) return;
    // Settings never changed here are stored as shown, so that a set read
    // again (0x7FFFFFFF for a missing filter) shows the same channels.
    if (PTrackMixerAttributesSet::AttributeList* entry = attributesSet->getAttributes(getDevice(), false))
    {
        // Only the answer whether the key exists counts; the number read is not used.
        int64 present = 0;
        if (!entry->getInt(kFilterCode, present)) entry->setInt(kFilterCode, displayFilter->getValue());
        if (!entry->getInt(kViewTypeCode, present)) entry->setInt(kViewTypeCode, viewType->getValue());
    }
}

bool PTrackMixerWindow::storeViewState(const char8* /*key*/, FAttributes& attributes)
{
    if (!attributesSet) return false;
    // The current state has to be in the set before the set is written as a whole. The key is not
    // looked at.
    storeLayout();
    storeMissingSettings();
    attributes.storeObject(kChannelDataKey, attributesSet);
    return true;
}

bool PTrackMixerWindow::restoreViewState(const char8* /*key*/, FAttributes& attributes)
{
    if (!attributesSet) return false;
    // There are two ways to read the state: a stored set, whose change notice makes the windows
    // read their settings, or else single numbers for view type, outputs, inputs and position.
    if (attributes.getSubAttributes(kChannelDataKey))
    {
        attributes.restoreObject(kChannelDataKey, attributesSet);
        attributesSet->changed(1);
        return true;
    }
    int32 stored = 0;
    if (attributes.getInt("extended", stored)) viewType->setValue(stored == 1 || stored == 2 ? 0 : stored);
    if (attributes.getInt("master", stored)) getOutputsValue()->setValue(stored);
    if (attributes.getInt("inputs", stored)) getInputsValue()->setValue(stored);
    // The changes made above are delivered first, so that the row has its final layout when it is
    // scrolled.
    FDependencies::instance()->flushDeferred();
    if (attributes.getInt("hPos", stored)) getScrollView()->scrollTo(stored, 0);
    return true;
}

bool PTrackMixerWindow::storeAttributes(FAttributes& attributes)
{
    if (!UBaseView::storeAttributes(attributes)) return false;
    // The result is ignored: without a set there is no view state to store, and the attributes of
    // the base view still count as stored.
    storeViewState(nullptr, attributes);
    return true;
}

bool PTrackMixerWindow::restoreAttributes(FAttributes& attributes)
{
    restoreViewState(nullptr, attributes);
    return UBaseView::restoreAttributes(attributes);
}

// ----- Messages -----

void PTrackMixerWindow::addContextMenuItems(FMessage& message)
{
    auto* menu = dynamic_cast<UMenu*>(message.getObject("Menu"));
    if (!menu) return;
    // The check marks below follow the same bits as the switches of the control strip: 8 for
    // selected only, and a missing 4 for outputs excluded.
    const int32 mode = PTrackMixerDevice::commandMode();
    separator(*menu);
    UMenu* window = subMenu(*menu, kWindowMenu.getText());
    separator(*window);
    separator(*window);
    UMenu* target = subMenu(*menu, kTargetMenu.getText());
    if (UCommandMenuItem* item =
            target->addCommand(kMixer, "Command Target: All Channels", kAllChannels.getText()))
        item->setChecked(mode == PTrackMixerDevice::kAllChannels);
    separator(*target);
    if (UCommandMenuItem* item =
            target->addCommand(kMixer, "Command Target: Selected Only", kSelectedOnly.getText()))
        item->setChecked((mode & 8) != 0);
    if (UCommandMenuItem* item =
            target->addCommand(kMixer, "Command Target: Exclude Outputs", kExcludeOutputs.getText()))
        item->setChecked((mode & 4) == 0);
    if (menu->getItemCount() > 0) separator(*menu);
    UMenu* visibility = subMenu(*menu, kVisibilityMenu.getText());
    // A disabled line that serves as a heading: the marks below it apply to the command targets.
    if (UCommandMenuItem* item = visibility->addCommandItem(kForTargets.getText(), 0, nullptr))
        item->setEnabled(false);
    visibility->addCommand(kMixer, "Channels: Can Hide: Set", kCanHideSet.getText());
    visibility->addCommand(kMixer, "Channels: Can Hide: Clear", kCanHideClear.getText());
    separator(*visibility);
    visibility->addCommand(kMixer, "Channels: Can Hide: Reset All", kResetAll.getText());
    if (menu->getItemCount() > 0) separator(*menu);
    menu->addCommand(kMixer, "Link Channels", kLinkChannels.getText());
    menu->addCommand(kMixer, "Unlink Channels", kUnlinkChannels.getText());
    separator(*menu);
    UMenu* tracks = subMenu(*menu, kAddTrack.getText());
    FComponentRegistry* registry = FComponentRegistry::instance();
    // The track types come from the component registry, so a newly registered class appears in the
    // menu without a change here.
    const int32 count = registry ? registry->countComponents("Track Class") : 0;
    int32 front = 0;
    for (int32 i = 0; i < count; ++i)
    {
        const char* name = registry->getComponentName("Track Class", i);
        if (!name) continue;
        const UTranslatedString translated(name);
        // The bitmap's name is made from the class name without its spaces: "Audio" gives
        // "bmAudioIcon".
        std::string bitmap = "bm";
        for (const char* c = name; *c; ++c)
            if (*c != ' ') bitmap += *c;
        bitmap += "Icon";
        const bool first =
            !std::strcmp(name, "Audio") || !std::strcmp(name, "Instrument") || !std::strcmp(name, "MIDI");
        // The bitmap is looked up in the skin's description before it is requested; a class
        // without one gets a null icon.
        UIDescription* description = UIWizard::instance()->peekDescription();
        UBitmap* icon = description && description->findBitmapNode(bitmap.c_str())
                            ? UBitmap::getBitmap(bitmap.c_str())
                            : nullptr;
        // Audio, Instrument and MIDI get the positions 0, 1 and 2 in the order in which the
        // registry lists them. The others pass -1 instead of a position.
        tracks->addCommand("AddTrack", name, translated.getText(), first ? front++ : -1, 0, icon);
    }
    // Goes right behind the leading types: with all three registered, front is 3 and the separator
    // takes that position.
    if (front > 0) tracks->insertCommandItem(front, UMenu::kSeparatorText, 0, nullptr);
    separator(*menu);
    // The tag given with the four file commands comes back in "MenuSelect", where notify() hands
    // it to mixerSettingsFile().
    menu->addCommand(kMixer, "File: Save Selected Channels", kSaveSelected.getText(), -1,
                     QEBMixerDevice::kSaveSelectedChannels);
    menu->addCommand(kMixer, "File: Load Selected Channels", kLoadSelected.getText(), -1,
                     QEBMixerDevice::kLoadSelectedChannels);
    separator(*menu);
    menu->addCommand(kMixer, "File: Save All Mixer Settings", kSaveAll.getText(), -1,
                     QEBMixerDevice::kSaveAllMixerSettings);
    menu->addCommand(kMixer, "File: Load All Mixer Settings", kLoadAll.getText(), -1,
                     QEBMixerDevice::kLoadAllMixerSettings);
    separator(*menu);
}

void PTrackMixerWindow::changeCommandMode(const Veltraxon::String& name)
{
    // A reference to the shared mode, so the assignments below take effect at once.
    int32& mode = PTrackMixerDevice::commandMode();
    // "All Channels" sets the whole mode, while the others flip one bit: "Selected Only" turns
    // mode 13 into 5, and the next time back into 13. The exclusions clear the bit of their
    // channels, so a set bit means included.
    if (name == "Command Target: All Channels")
        mode = PTrackMixerDevice::kAllChannels;
    else if (name == "Command Target: Selected Only")
        mode ^= 8;
    else if (name == "Command Target: Exclude Inputs")
        mode ^= 2;
    else if (name == "Command Target: Exclude Outputs")
        mode ^= 4;
    if (controlStrip)
    {
        FMessage changed(PTrackMixerControlStrip::kCommandModeChanged);
        controlStrip->notify(changed);
    }
    // The mode is also written to the defaults, besides being changed in memory.
    if (FDefaultPool* pool = FDefaultPool::instance())
        if (FDefaults* group = pool->getDefaults(PTrackMixerDevice::kDefaultsGroup, 0, true))
            group->setInt(PTrackMixerDevice::kCommandModeKey, mode);
}

int32 PTrackMixerWindow::interpretStarred(FMessage& message, const Veltraxon::String& name, bool asking)
{
    if (asking) return 1;
    // The control strip gets the command first and toggles the switch bound to it. The width and
    // view names handled below are bound there too, so those branches serve a window without a
    // strip.
    if (controlStrip && controlStrip->notify(message)) return 1;
    const int32 mode = PTrackMixerDevice::commandMode();
    // One decision for all targets: if the first has the value at 0, all are set to 1, and
    // otherwise all to 0. Mixed states thus become equal instead of being flipped one by one.
    const auto toggleFirst = [&](const char8* value)
    { setTargetValue(mode, value, firstTargetValue(mode, value) == 0 ? 1 : 0, true); };
    if (name == "Width: Narrow" || name == "Width: Wide")
    {
        setTargetValue(mode, "viewWidth", name == "Width: Wide" ? 1 : 0, true);
        return 1;
    }
    if (std::strncmp(name.text8(), "Views: ", 7) == 0)
    {
        // Skips the seven characters of the prefix: "Views: Sends 1-4" sets the text "Sends 1-4".
        const Veltraxon::String view(name.text8() + 7);
        setTargetText(mode, "viewType2", view.text16());
        return 1;
    }
    if (name == "Bypass: Inserts") return toggleFirst("inserts:bypass"), 1;
    if (name == "Bypass: EQs") return toggleFirst("eqs:bypass"), 1;
    if (name == "Bypass: Sends") return toggleFirst("sends:bypass"), 1;
    if (name == "Settings: Open/Close Selected")
    {
        UController& controller = UController::instance();
        // The values are set as though Option were held down; the real modifiers are put back
        // afterwards.
        const int32 keys = controller.getModifiers();
        controller.setModifiers(UKeyCode::kOption);
        // Bit 8 is added for this call, so the command keeps to selected channels even if the mode
        // is set to all.
        const int32 selectedMode = mode | 8;
        setTargetValue(selectedMode, "editSetting",
                       firstTargetValue(selectedMode, "editSetting") == 0 ? 1 : 0, true);
        controller.setModifiers(keys);
        return 1;
    }
    return PMixerWindow::notify(message) ? 1 : 0;
}

std::vector<PMixerChannel*> PTrackMixerWindow::selectedChannels() const
{
    std::vector<PMixerChannel*> list;
    // The filter is not asked, so a selected channel counts even while it is hidden.
    for (PMixerChannel* channel : deviceChannels())
        if (isSelectedChannel(channel)) list.push_back(channel);
    return list;
}

int32 PTrackMixerWindow::interpretEdit(FMessage& message, const Veltraxon::String& name, bool asking)
{
    const std::vector<PMixerChannel*> selected = selectedChannels();
    const bool solo = name == "Solo";
    const bool mute = name == "Mute";
    const bool record = name == "Record Enable";
    // These three are answered with 1 even when no channel is selected; the loops then have
    // nothing to do.
    if (solo || mute || record)
    {
        if (asking) return 1;
        const int32 tag = solo ? kSoloTag : mute ? kMuteTag : kRecordEnableTag;
        // Every new state is decided before the first is set: a linked
        // channel that an earlier change brought along is not set again.
        std::vector<int32> states;
        for (PMixerChannel* channel : selected)
        {
            UValue* value = channel->getParameterByTag(tag);
            // A value below 1 is to become 1, and one of 1 or more is to become 0. Two linked
            // channels that are both off get the states 1 and 1. Setting the first may switch on
            // the second, which is then skipped; read only at that moment, it would have been
            // switched off again.
            states.push_back(value && value->getValue() < 1 ? 1 : 0);
        }
        // Arming several channels is one batch for the audio device; only a
        // batch begun here is ended here.
        PAudioDevice* audio = nullptr;
        if (record)
            if (PStudio* studio = PStudio::instance())
                if (PDevice* found = studio->findDeviceOfClass("PAudioDevice"))
                    audio = static_cast<PAudioDevice*>(found);
        // The answer tells whether this call opened the batch. If one was already open, it is left
        // for its owner to close.
        const bool batch = audio && audio->recordEnableGroup(true);
        for (size_t i = 0; i < selected.size(); ++i)
            if (UValue* value = selected[i]->getParameterByTag(tag); value && value->getValue() != states[i])
                value->setValueAndUpdate(states[i]);
        if (batch) audio->recordEnableGroup(false);
        return 1;
    }
    // The commands that follow need a selection; without one the base class decides.
    if (selected.empty()) return PMixerWindow::notify(message) ? 1 : 0;
    if (name == "Solo Defeat")
    {
        if (asking) return 1;
        for (PMixerChannel* channel : selected)
            if (UValue* value = channel->getParameterByTag(kSoloDefeatTag))
                value->setValueAndUpdate(value->getValue() < 1 ? 1 : 0);
        return 1;
    }
    if (name == "Edit Channel Settings" || name == "Open Device Panel")
    {
        const char8* valueName = name == "Open Device Panel" ? "panels" : "editSetting";
        // Only the first selected channel with an enabled value is used, and the question is
        // answered with 1 only if there is one.
        for (PMixerChannel* channel : selected)
            if (UValue* value = channel->findValueByPath(valueName); value && value->isEnabled())
            {
                if (asking) return 1;
                UController& controller = UController::instance();
                const int32 keys = controller.getModifiers();
                // The modifiers are cleared for the change, so keys held for the shortcut do not
                // affect it, and are restored right after.
                controller.setModifiers(0);
                // Opening the panel sets the value to its maximum, while the settings switch is
                // flipped between 0 and 1.
                if (name == "Open Device Panel")
                    value->setValueAndUpdate(value->getMax());
                else
                    value->setValueAndUpdate(value->getValue() != 0 ? 0 : 1);
                controller.setModifiers(keys);
                return 1;
            }
        return PMixerWindow::notify(message) ? 1 : 0;
    }
    return PMixerWindow::notify(message) ? 1 : 0;
}

int32 PTrackMixerWindow::interpretCommand(FMessage& message, bool asking)
{
    CmObject* object = message.getObject("Action");
    if (!object || !object->isA("GAction")) return 1;
    const auto& action = *static_cast<GAction*>(object);
    const Veltraxon::String name(action.getName().text16());
    // The starred category, the target commands and "Edit" are handled here; whatever remains goes
    // to the base class. The target test looks for the words anywhere in the name.
    if (action.getCategory() == "Mixer*") return interpretStarred(message, name, asking);
    if (action.getCategory() == kMixer && std::strstr(name.text8(), "Command Target"))
    {
        if (!asking) changeCommandMode(name);
        return 1;
    }
    if (action.getCategory() == "Edit") return interpretEdit(message, name, asking);
    return PMixerWindow::notify(message) ? 1 : 0;
}

bool PTrackMixerWindow::notify(FMessage& message)
{
    if (message.isMessage("ContextMenu"))
    {
        // The modifiers are read before the base class handles the message, as they may have
        // changed by the time it returns. With Option held, the menu gets no additions from this
        // window.
        const bool optionHeld = (UController::instance().getModifiers() & UKeyCode::kOption) != 0;
        const bool handled = PMixerWindow::notify(message);
        if (optionHeld) return handled;
        addContextMenuItems(message);
        return true;
    }
    if (message.isMessage("MenuSelect"))
    {
        // The base class goes first. If it gives no answer, the choice is taken to be one of the
        // file commands and its tag goes to the audio mixer.
        if (const int32 answer =
                GCommandManager::askThrough(message, [&] { return PMixerWindow::notify(message); }))
            return GCommandManager::answer(message, answer);
        if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance())
            mixer->mixerSettingsFile(static_cast<int32>(message.getInt("Tag")));
        return GCommandManager::answer(message, 1);
    }
    if (message.isMessage("GetToolTip")) return controlStrip && controlStrip->notify(message);
    const bool asking = message.isMessage("CanInterpret");
    // Question and command share one function, so what the window says it can do stays close to
    // what it does.
    if (asking || message.isMessage("Interpret"))
        return GCommandManager::answer(message, interpretCommand(message, asking));
    if (message.isMessage("Change Channel Hide") && controlStrip)
    {
        UValue* hideType = controlStrip->findValue("windowHideType");
        // Types 0 and 1 set and clear the mark on the current targets. Type 2 clears it with
        // kAllChannels, whatever the command mode is. Other numbers, including the -1 for a
        // missing value, go to the base class.
        const int32 type = hideType ? hideType->getValue() : -1;
        const int32 mode = PTrackMixerDevice::commandMode();
        if (type == 0)
            setTargetValue(mode, "viewCanHide", 1, true);
        else if (type == 1)
            setTargetValue(mode, "viewCanHide", 0, true);
        else if (type == 2)
            setTargetValue(PTrackMixerDevice::kAllChannels, "viewCanHide", 0, true);
        else
            return PMixerWindow::notify(message);
        return true;
    }
    if (message.isMessage("Change Channel Style") && controlStrip)
    {
        Veltraxon::String text;
        if (UValue* list = controlStrip->findValue("windowExtViewType")) list->toString(text);
        const int32 mode = PTrackMixerDevice::commandMode();
        // The first two names are the widths, the others the extended views.
        const std::u16string_view chosen(text.text16());
        // Compared with the list's own strings, because the names are translated texts and not
        // fixed words.
        const char16* narrow = controlStrip->getExtendedViewList()->getString(0);
        const char16* wide = controlStrip->getExtendedViewList()->getString(1);
        if (narrow && chosen == narrow)
            setTargetValue(mode, "viewWidth", 0, true);
        else if (wide && chosen == wide)
            setTargetValue(mode, "viewWidth", 1, true);
        else
            setTargetText(mode, "viewType2", text.text16());
        return true;
    }
    if (message.isMessage(kRemoveChannel))
    {
        CmObject* object = message.getObject("Channel");
        // A strip is taken out here only if the filter no longer accepts its channel. The
        // remaining strips are then laid out and numbered again, and the base class still gets the
        // message.
        if (object && object->isA("PMixerChannel") &&
            !trackFilter->accept(static_cast<PMixerChannel*>(object)))
        {
            removeStrip(static_cast<PMixerChannel*>(object));
            getStripRow()->sizeToFit(0, 0);
            fitToStrips();
            numberStrips();
        }
        return PMixerWindow::notify(message);
    }
    if (message.isMessage(kShowSelectedChannel))
    {
        PTrackMixerDevice* device = getTrackMixer();
        // The selection value holds the channel's number. It is read now and not when the message
        // was posted, so the latest selection is shown.
        PDeviceNode* channel = device && device->getSelectionValue()
                                   ? device->getChannel(device->getSelectionValue()->getValue())
                                   : nullptr;
        if (channel)
            if (PChannelStrip* strip = findRowStrip(asMixerChannel(channel)))
            {
                const URect& frame = strip->getFrameRect();
                UScrollView* scroll = getScrollView();
                const int32 visible = scroll->getClientRect().getWidth();
                int32 position =
                    scroll->getScrollValue(false) ? scroll->getScrollValue(false)->getValue() : 0;
                // Half a strip is added on the right, so that part of the neighbour stays in view.
                // For a strip from 500 to 600 and a visible width of 400 at position 0, right is
                // 650 and the new position 250. A strip cut off at the left is brought to the left
                // edge instead.
                const int32 right = frame.right + frame.getWidth() / 2;
                if (frame.left < position)
                    position = frame.left;
                else if (right > position + visible)
                    position = right - visible;
                scroll->scrollTo(std::max(0, position), 0);
            }
        return true;
    }
    if (message.isMessage("Inputs Change") || message.isMessage("Outputs Change"))
    {
        // The number 5 drops the output panel, while 2 has no effect in removePanel().
        removePanel(message.isMessage("Inputs Change") ? 2 : 5);
        return true;
    }
    if (message.isMessage("ModelCompare"))
    {
        CmObject* device = getDevice();
        // A single model is compared directly. Without one, a container of models is searched, and
        // the answer is 1 if this window's device is among them.
        if (CmObject* model = message.getObject("Model"))
            return GCommandManager::answer(message, device && model == device ? 1 : 0);
        CmObject* models = message.getObject("Models");
        bool found = false;
        if (device && models && models->isA("CmContainer"))
        {
            CmIterator* iterator = static_cast<CmContainer*>(models)->newIterator();
            while (!found && !iterator->done())
                found = iterator->next() == device;
            // The iterator was made for this search and belongs to it.
            delete iterator;
        }
        return GCommandManager::answer(message, found ? 1 : 0);
    }
    if (message.isMessage(kEndScreenUpdate))
    {
        // A strip of the output panel built again may have a new width.
        if (outputPanel) placeRow();
        // Ends a lock that was put on the window for a longer change; the content is then drawn
        // anew in one go.
        if (updatesLocked())
        {
            setUpdatesLocked(false);
            invalidate();
        }
        return true;
    }
    return PMixerWindow::notify(message);
}

void PTrackMixerWindow::selectByKey(PMixerChannel* target, uint8 modifiers)
{
    PTrackMixerDevice* device = getTrackMixer();
    if (!target || !device) return;
    // Shift is tested before Command, so it wins when both are held. Without either the mode is 1.
    const int32 mode = (modifiers & UKeyCode::kShift) ? 2 : (modifiers & UKeyCode::kCommand) ? 3 : 1;
    device->selectChannel(target, true, mode);
    // The selection has changed by now; bringing the strip into view follows as a posted message.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(static_cast<CmObject*>(this), new FMessage(kShowSelectedChannel), true);
}

bool PTrackMixerWindow::onKeyDown(const UKeyCode& key)
{
    const std::vector<PMixerChannel*> shownList = shownMergedChannels();
    switch (key.virtualKey)
    {
    case UKeyCode::kRight:
    case UKeyCode::kLeft:
    {
        // The key counts as used even when there is nothing to select.
        if (shownList.empty()) return true;
        const bool right = key.virtualKey == UKeyCode::kRight;
        // Going right starts from the last selected channel and going left from the first. With
        // channels 2 and 4 selected, right goes to 5 and left to 1.
        int32 edge = -1;
        for (int32 i = 0; i < static_cast<int32>(shownList.size()); ++i)
            if (isSelectedChannel(shownList[size_t(i)]))
            {
                if (right || edge < 0) edge = i;
                if (!right) break;
            }
        int32 target = 0;
        // With nothing selected, right begins at the first channel and left at the last. Otherwise
        // the target is held inside the row, so the arrows stop at its ends.
        if (edge < 0)
            target = right ? 0 : static_cast<int32>(shownList.size()) - 1;
        else
            target = std::clamp(edge + (right ? 1 : -1), 0, static_cast<int32>(shownList.size()) - 1);
        selectByKey(shownList[size_t(target)], key.modifiers);
        return true;
    }
    case UKeyCode::kEnd:
    case UKeyCode::kHome:
    {
        if (shownList.empty()) return true;
        PMixerChannel* target = key.virtualKey == UKeyCode::kEnd ? shownList.back() : shownList.front();
        // A target that is already selected is left alone, so the rest of the selection stays as
        // it is.
        if (!isSelectedChannel(target)) selectByKey(target, key.modifiers);
        return true;
    }
    case UKeyCode::kUp:
    case UKeyCode::kDown:
    {
        UController& controller = UController::instance();
        const int32 keys = controller.getModifiers();
        // Option is added to the keys already held while the volumes change, and the former
        // modifiers are restored after the loop.
        controller.setModifiers(keys | UKeyCode::kOption);
        for (PMixerChannel* channel : selectedChannels())
            if (UValue* volume = channel->getParameterByTag(kVolumeTag))
            {
                // One key press moves the volume by 1/128 of its range: a range of 1024 gives
                // steps of 8. The division is in whole numbers, so the remainder is dropped.
                const int32 step = (volume->getMax() - volume->getMin()) / 128;
                volume->setValueAndUpdate(volume->getValue() +
                                          (key.virtualKey == UKeyCode::kUp ? step : -step));
            }
        controller.setModifiers(keys);
        return true;
    }
    default:
        return PMixerWindow::onKeyDown(key);
    }
}
