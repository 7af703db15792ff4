/*
 * Supplies the settings page with its values and carries out each change the user makes to them.
 * updatePageValue reads a value from the place that really holds it, such as the driver manager,
 * the audio device, the application or the skin, and paramChanged goes the other way after update
 * has recognised an edit. Since a request can be refused, several actions read the result back
 * into the page. The output pair and sample size are also stored at destruction and applied again
 * by the constructor, after the lists are filled. There is one shared instance, made on first
 * request and released by a terminator.
 */
#include "app/settings/pconfigcontroller.h"
#include "base/strings/utf8text.h"

#include "app/mixer/pdevicesetupdialog.h"
#include "app/project/pprojectmanagement.h"
#include "app/ptesselapplication.h"
#include "app/texts/apptexts.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/channels/qebchannel.h"
#include "audio/deck/iaudiodevice.h"
#include "audio/drosk/pdroskdevice.h"
#include "audio/drosk/pdroskdevicevalue.h"
#include "audio/drosk/pdroskmanager.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/plugins/presets/mediadialogs.h"
#include "media/content/contentmanager.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/files/ufileselector.h"
#include "gui/graphics/udibitmap.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/values/ucolorvalue.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "midi/setup/pmidisetup.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"

#include <algorithm>
#include <string>

namespace
{

// Not counted as a reference of its own: it stands for the one getInstance creates, and the
// destructor clears it if it still points to the dying object.
PConfigController* gConfigController = nullptr;

// The studio's first device of this class, without a reference added; whoever keeps it must retain
// it, as the constructor does.
PAudioDevice* configAudioDevice()
{
    PStudio* studio = PStudio::instance();
    PDevice* device = studio ? studio->findDeviceOfClass("PAudioDevice") : nullptr;
    return device ? static_cast<PAudioDevice*>(device) : nullptr;
}

PDroskDevice* configCurrentDriver()
{
    PDroskManager* manager = PDroskManager::instance();
    return manager ? manager->getCurrentDevice() : nullptr;
}

// The driver bus of the mixer's first output bus; null without one.
QebOpDroskBus* configFirstOutputBus()
{
    // Each link of the chain may be missing, and the class check guards the cast, since an output
    // channel may have another kind of bus.
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (!mixer) return nullptr;
    CmArray& outputs = mixer->channelArray(QEBMixerDevice::kOutputArray);
    auto* channel = outputs.count() > 0 ? static_cast<QEBChannel*>(outputs.at(0)) : nullptr;
    QebOpBus* bus = channel ? channel->getOutputBus() : nullptr;
    return bus && bus->isA("QebOpDroskBus") ? static_cast<QebOpDroskBus*>(bus) : nullptr;
}

// The ports of the driver device that feed its hardware outputs.
int32 configOutputPortCount(PDroskDevice& device)
{
    return device.countPorts(Veltraxon::Drosk::kOutputPorts);
}

// A null port gives an empty text. The conversion at the end is needed because callers read the
// name through text16().
void configPortName(PPort* port, Veltraxon::String& out)
{
    out.assign(u"");
    if (port) port->getDisplayName(out);
    out.toWideString();
}

void configNativeText(const FNPath& path, Veltraxon::String& out)
{
    std::string native;
    out.assign(path.toNative(native) ? native.c_str() : "");
    out.toWideString();
}

// Null when there is no pool or it is already closed, so callers must test the result; late in
// shutdown, stored settings are simply skipped. With create false a missing group gives no group
// to read.
FDefaults* configGroup(const char8* name, bool create)
{
    FDefaultPool* pool = FDefaultPool::instance();
    return pool && !pool->isClosed() ? pool->getDefaults(name, 0, create) : nullptr;
}

PTesselApplication* configApplication()
{
    return dynamic_cast<PTesselApplication*>(UController::instance().getApplication());
}

// Stays 0, the first row of the start-up list, when nothing has been stored.
int32 configStartupOption()
{
    int32 option = 0;
    if (FDefaults* group = configGroup(PTesselApplication::kApplicationGroup, false))
        group->getInt(PTesselApplication::kStartupOptionKey, option);
    return option;
}

void configSetStartupOption(int32 option)
{
    if (FDefaults* group = configGroup(PTesselApplication::kApplicationGroup, true))
        group->setInt(PTesselApplication::kStartupOptionKey, option);
}

// A 32-bit copy of the skin's gradient; null when the skin has none or its
// picture has no pixels.
UDIBitmap* configCopyGradient()
{
    UBitmap* skin = UGuiDescription::getBitmap(PConfigController::kGradientBitmap);
    if (!skin || !skin->hasPixels()) return nullptr;
    URect rect;
    skin->getRect(rect);
    if (rect.isEmpty()) return nullptr;
    // The copy exists so that pickGradientColor can read pixels at a fixed four bytes each,
    // whatever format the skin's picture has. The caller owns the returned reference.
    auto* copy = new UDIBitmap(UPoint(rect.getWidth(), rect.getHeight()), 32);
    if (!copy->hasPixels() || !copy->drawBitmapInto(skin, rect, rect, 0))
    {
        copy->release();
        return nullptr;
    }
    return copy;
}

// A value that reports a button press: any edit to a value other than 0.
bool configPressed(UValue* value)
{
    // The value going back to 0 is reported too and must not start the action again.
    return value && value->getValue() != 0;
}

} // namespace

const FTerminator gConfigControllerShutdown(&PConfigController::releaseInstance, "PConfigController");

PConfigController::PConfigController(PProjectManagement* projects) : projects(projects)
{
    // May be null; every use of the member checks for that. The reference taken here is returned
    // in the destructor.
    audioDevice = configAudioDevice();
    if (audioDevice)
    {
        audioDevice->retain();
        audioDevice->addDependent(this);
    }
    // All values must exist before the first is filled, because filling the theme fader also
    // writes to the sample value created after it.
    createValues();
    // The gradient first: the sample shows its colour under the fader.
    gradient = configCopyGradient();
    for (int32 i = 0; i < countValues(); ++i)
        updatePageValue(getValueAt(i));
    // Comes after the filling because the stored output row is checked against the range of the
    // list as the current driver gives it.
    applyStoredChoices();
    UColorThemeManager::instance().addDependent(static_cast<IColorThemeDependent*>(this), 0);
    UController::instance().addIdleClient(this);
}

PConfigController::~PConfigController()
{
    UController::instance().removeIdleClient(this);
    // While the values still exist; the base class is destroyed only after this body.
    storeChoices();
    if (audioDevice)
    {
        audioDevice->removeDependent(this);
        audioDevice->release();
    }
    if (gradient) gradient->release();
    UColorThemeManager::instance().removeDependent(static_cast<IColorThemeDependent*>(this));
    if (gConfigController == this) gConfigController = nullptr;
}

PConfigController* PConfigController::getInstance()
{
    // The caller gets no reference of its own. This instance has no project management passed in
    // and finds the application's when needed.
    if (!gConfigController) gConfigController = new PConfigController;
    return gConfigController;
}

void PConfigController::releaseInstance()
{
    if (!gConfigController) return;
    PConfigController* going = gConfigController;
    // Cleared before the release, so nobody is handed the instance while it is being destroyed. If
    // others still hold references, the object lives on but is no longer the shared one.
    gConfigController = nullptr;
    going->release();
}

void PConfigController::createValues()
{
    addBoolValue(this, kSetProjectDirTag, "setProjectDir");
    addStringValue(this, kProjectDirTag, "projectDir");
    addBoolValue(this, kSetContentDirTag, "setContentDir");
    addStringValue(this, kContentDirTag, "contentDir");
    addValue(new UStringListValue, this, kStartupOptionsTag, "startupOptions");
    // Names no device: the page chooses the current driver itself.
    addValue(new PDroskDeviceValue(PDroskDeviceValue::kNoDevice), this, kDriverTag, "ubraDriver");
    addBoolValue(this, kSetupDriverTag, "setupUbraDriver");
    addBoolValue(this, kResetDriverTag, "resetUbraDriver");
    addValue(new UStringListValue, this, kOutputTag, "ubraOutput");
    addValue(new UStringListValue, this, kSampleSizeTag, "samplesize");
    addBoolValue(this, kShowTipsTag, "showTips");
    addValue(new UColorValue, this, kColorThemeTag, "colortheme");
    addIntValue(0, kFaderMaximum, this, kColorThemeFaderTag, "colorthemefader");
    addValue(new UColorValue, this, kColorThemeSampleTag, "colorthemesample");
    addBoolValue(this, kTransposeRangeTag, "transposeRange");
    addBoolValue(this, kAutoQuantizeTag, "autoQuantize");
    // Given a name but no tag, so it can't have a case in the switches; updatePageValue recognises
    // it in its default branch by looking it up by name.
    addValue(new UColorValue, "rulerback");
}

// Looked up at each call, and null when there is neither a given one nor this kind of application.
PProjectManagement* PConfigController::projectManagement() const
{
    if (projects) return projects;
    PTesselApplication* application = configApplication();
    return application ? &application->getProjectManagement() : nullptr;
}

// ----- Filling the values -----

void PConfigController::updatePageValue(UValue* value)
{
    if (!value) return;
    switch (value->getTag())
    {
    case kProjectDirTag:
    {
        Veltraxon::String text;
        FNPath folder(FPath::kFolder);
        // Without a project location the text stays empty and the page shows an empty folder.
        if (PProjectManagement* management = projectManagement())
            if (management->getProjectLocation(0, folder)) configNativeText(folder, text);
        value->setText(utf16Of(text).c_str(), false);
        break;
    }
    case kContentDirTag:
    {
        const std::string& folder = WzMedia::ContentManager::instance().userContentFolder;
        Veltraxon::String text(folder.c_str());
        value->setText(utf16Of(text).c_str(), false);
        break;
    }
    case kStartupOptionsTag:
    {
        auto* list = static_cast<UStringListValue*>(value);
        // The rows are added only once, as this method runs again for the same value. Their order
        // is part of the stored format: 0 loads the last project, 1 creates a new one.
        if (list->count() == 0)
        {
            list->appendString(SetupTexts::loadLastProject.getText());
            list->appendString(SetupTexts::createNewProject.getText());
        }
        list->setValue(configStartupOption());
        break;
    }
    case kDriverTag:
        updateDriverValue();
        break;
    case kOutputTag:
        fillOutputList(true);
        break;
    case kSampleSizeTag:
    {
        // Rows and kSampleSizes run in parallel, so a row's index is also the index of its size. A
        // size not in the table, or the 0 used without a device, leaves the selection alone.
        auto* list = static_cast<UStringListValue*>(value);
        if (list->count() == 0)
            for (const char16* row : SetupTexts::kRecordSampleSizeRows)
                list->appendString(row);
        const int32 bits = audioDevice ? audioDevice->getRecordSampleWidth() : 0;
        for (int32 i = 0; i < int32(std::size(kSampleSizes)); ++i)
            if (kSampleSizes[i] == bits) list->setValue(i);
        break;
    }
    case kShowTipsTag:
        if (PTesselApplication* application = configApplication())
            value->setValue(application->getShowTips() ? 1 : 0);
        break;
    case kColorThemeFaderTag:
    {
        FDefaults* group = configGroup(kFaderGroup, false);
        if (!group)
        {
            // A missing group is created with position 0, so later reads find an entry.
            group = configGroup(kFaderGroup, true);
            if (group) group->setInt(kFaderKey, 0);
        }
        int32 stored = 0;
        if (group) group->getInt(kFaderKey, stored);
        value->setValue(stored);
        value->changed(UValue::kChanged);
        UColor sample;
        // Without a readable gradient the sample keeps its colour.
        if (pickGradientColor(value->getNormalized(), sample))
            static_cast<UColorValue*>(findValueByTag(kColorThemeSampleTag))->setColor(sample);
        // Releasing the fader reports it once more: then the theme applies.
        value->setSignalAtEnd(true);
        break;
    }
    case kAutoQuantizeTag:
        if (PMidiSetup* setup = PMidiSetup::instance()) value->setValue(setup->isAutoQuantize() ? 1 : 0);
        break;
    case kColorThemeTag:
    {
        UColor color;
        if (UScheme* scheme = UScheme::current(); scheme && scheme->findColor(kThemeColorName, color))
        {
            static_cast<UColorValue*>(value)->setColor(color);
            // From here on skinChanged may apply the value's colour, as it is no longer the
            // starting one.
            hasThemeColor = true;
        }
        break;
    }
    default:
        if (value == findValue(kRulerBackName))
        {
            UColor color;
            if (UScheme* scheme = UScheme::current(); scheme && scheme->findColor(kRulerBackName, color))
                static_cast<UColorValue*>(value)->setColor(color);
        }
        break;
    }
}

// Shows the driver that is really running, found by comparing names, and kNoDevice when none runs
// or its name isn't in the list. Runs at every idle call too, so a driver changed elsewhere
// appears on the page without any message.
void PConfigController::updateDriverValue()
{
    UValue* value = findValueByTag(kDriverTag);
    if (!value) return;
    // The list is made again only when its length no longer fits the
    // drivers, so that an open menu keeps its items while nothing changed.
    static_cast<PDroskDeviceValue*>(value)->refresh();
    int32 chosen = PDroskDeviceValue::kNoDevice;
    PDroskManager* manager = PDroskManager::instance();
    if (PDroskDevice* current = configCurrentDriver())
    {
        Veltraxon::String name;
        // The manager can't be null here: a current driver is only found through it.
        for (int32 i = 0; i < manager->getDeviceCount(); ++i)
            if (manager->getDeviceName(i, name) && utf16Of(name) == utf16Of(current->getDeviceName()))
            {
                chosen = i;
                break;
            }
    }
    // Written only on a difference, which matters because this is called again and again at idle
    // time.
    if (value->getValue() != chosen) value->setValue(chosen);
}

// Makes one row per stereo pair of the current driver and selects the pair in use. Without a
// driver the list stays as it was, and without force a filled list is kept.
void PConfigController::fillOutputList(bool force)
{
    auto* list = static_cast<UStringListValue*>(findValueByTag(kOutputTag));
    PDroskDevice* device = configCurrentDriver();
    if (!list || !device) return;
    if (list->count() > 0 && !force) return;

    const int32 ports = configOutputPortCount(*device);
    // A last odd port gets no row: five ports make two pairs.
    const int32 pairs = ports / 2;
    list->removeAll();
    if (pairs == 0)
        list->appendString(SetupTexts::noOutput.getText());
    else if (pairs == 1)
        list->appendString(u"Stereo Out");
    else
        for (int32 k = 1; k <= pairs; ++k)
        {
            Veltraxon::String text;
            text.printf(u"Stereo Out %d", k);
            // Rows count from 1 and ports from 0: row text 2 covers ports 2 and 3. If either port
            // is missing, the row has its number but no names.
            PPort* left = device->getPort(Veltraxon::Drosk::kOutputPorts, 2 * k - 2);
            PPort* right = device->getPort(Veltraxon::Drosk::kOutputPorts, 2 * k - 1);
            if (left && right)
            {
                Veltraxon::String leftName, rightName;
                configPortName(left, leftName);
                configPortName(right, rightName);
                text.append(u" (");
                text.append(leftName.text16());
                text.append(u" + ");
                text.append(rightName.text16());
                text.append(u")");
            }
            text.toWideString();
            list->appendString(text.text16());
        }

    // The pair of the port the first pin is connected to; the last
    // connected port of the list counts.
    int32 selected = 0;
    // A first pin on port 5 selects 5 / 2 = 2, the third row. Without a bus, a pin or a connection
    // the first row is selected.
    if (QebOpDroskBus* bus = configFirstOutputBus(); bus && bus->pinCount() > 0)
        if (QebDroskBusPin* pin = bus->pinAt(0))
            for (int32 i = 0; i < 2 * pairs; ++i)
                if (PPort* port = device->getPort(Veltraxon::Drosk::kOutputPorts, i);
                    port && pin->isConnectedTo(port))
                    selected = i / 2;
    list->setValue(selected);
}

// ----- Changes -----

void PConfigController::update(CmObject* subject, int32 code)
{
    // Messages of the device end here whatever their code; only code 102 has an effect, reading
    // the sample size again.
    if (subject && subject == audioDevice)
    {
        if (code == 102) updatePageValue(findValueByTag(kSampleSizeTag));
        return;
    }
    // Values that aren't in this container are ignored, so that a foreign value with the same tag
    // can't trigger an action.
    if (auto* value = dynamic_cast<UValue*>(subject); value && code == 1 && indexOfValue(value) >= 0)
        paramChanged(value);
}

// Carries out an edit by its tag. Folder and driver buttons act only on a press, while the other
// choices are passed on at once with the value as it stands.
void PConfigController::paramChanged(UValue* value)
{
    if (!value) return;
    switch (value->getTag())
    {
    case kSetProjectDirTag:
        if (configPressed(value)) chooseProjectsFolder();
        break;
    case kSetContentDirTag:
        if (configPressed(value)) chooseContentFolder();
        break;
    case kStartupOptionsTag:
        configSetStartupOption(value->getValue());
        break;
    case kDriverTag:
        switchDriver(value->getValue());
        break;
    case kSetupDriverTag:
        // The running device's set-up page, as the Devices menu opens it.
        if (configPressed(value)) PDeviceSetupDialog::run();
        break;
    case kResetDriverTag:
        if (configPressed(value))
            if (PDroskDevice* device = configCurrentDriver()) device->resetPorts();
        break;
    case kOutputTag:
        connectOutput(value->getValue());
        break;
    case kSampleSizeTag:
        applySampleSize(value->getValue());
        break;
    case kShowTipsTag:
        if (PTesselApplication* application = configApplication())
            application->setShowTips(value->getValue() > 0);
        break;
    case kColorThemeTag:
    {
        UColor color;
        static_cast<UColorValue*>(value)->getColor(color);
        applyThemeColor(color);
        break;
    }
    case kColorThemeFaderTag:
    {
        // The position is stored at each report, even during a drag and even if no colour can be
        // read from the gradient.
        if (FDefaults* group = configGroup(kFaderGroup, true)) group->setInt(kFaderKey, value->getValue());
        UColor color;
        if (!pickGradientColor(value->getNormalized(), color)) break;
        auto* sample = static_cast<UColorValue*>(findValueByTag(kColorThemeSampleTag));
        sample->setColor(color);
        sample->changed(UValue::kChanged);
        // While the fader is being dragged only the sample follows. Applying the theme recolours
        // entries and notifies the skin's dependents, so it waits for the report that comes after
        // the release.
        if (value->isEditing()) break;
        auto* theme = static_cast<UColorValue*>(findValueByTag(kColorThemeTag));
        theme->setColor(color);
        applyThemeColor(color);
        theme->changed(UValue::kChanged);
        if (UWindow* front = UDesktop::getFrontWindow(UDesktop::kDocumentPlane))
        {
            // The front document window is drawn right away instead of waiting for its next
            // regular update.
            front->invalidate();
            front->redraw();
        }
        break;
    }
    case kAutoQuantizeTag:
        if (PMidiSetup* setup = PMidiSetup::instance()) setup->setAutoQuantize(value->getValue() != 0);
        break;
    default:
        break;
    }
}

bool PConfigController::notify(FMessage& message)
{
    if (message.isMessage("Idle"))
    {
        // Polled, so the page needs no message when the running driver changes.
        updateDriverValue();
        return true;
    }
    return UValueContainer::notify(message);
}

// Asks before switching and then shows what is really running, whatever the answer was. A negative
// index, or one the manager has no name for, stands for no driver and passes a null name on.
void PConfigController::switchDriver(int32 index)
{
    Veltraxon::String name;
    PDroskManager* manager = PDroskManager::instance();
    const bool named = index >= 0 && manager && manager->getDeviceName(index, name);
    name.toWideString();
    // The question names the driver the user chose.
    Veltraxon::String question;
    // The translated text is used as the format, so each translation must take exactly this one
    // string argument.
    question.printf(SetupTexts::switchDriver.getText(),
                    named ? name.text16() : SetupTexts::noDriver.getText());
    const int32 answer =
        UAlert::ask(question.text16(), SetupTexts::switchButton.getText(), SetupTexts::keepButton.getText());
    if (answer == 1)
    {
        // The device may lack this interface; the pointer then stays null and no switch is tried.
        // A pointer obtained carries a reference, released after use.
        Veltraxon::IAudioDeviceManager* devices = nullptr;
        if (audioDevice)
            audioDevice->queryInterface(Veltraxon::IAudioDeviceManager::iid,
                                        reinterpret_cast<void**>(&devices));
        // Null if the device doesn't offer the interface; no switch is tried then. Otherwise the
        // reference obtained is released after use.
        if (devices)
        {
            devices->selectDriver(named ? name.text16() : nullptr, true);
            devices->release();
        }
    }
    // Puts the list back on the running driver if the user kept it or the switch failed. The
    // outputs come next because they depend on that driver, and only then is the selected pair
    // connected.
    updateDriverValue();
    fillOutputList(true);
    if (UValue* output = findValueByTag(kOutputTag)) connectOutput(output->getValue());
}

// Connects the pins of the first output bus to consecutive ports starting at index * 2. With four
// ports and two pins, row 1 uses ports 2 and 3 (2 + 2 is not above 4), while row 2 would need 6
// and is turned down before any pin is touched.
void PConfigController::connectOutput(int32 index)
{
    PDroskDevice* device = configCurrentDriver();
    QebOpDroskBus* bus = configFirstOutputBus();
    if (!device || !bus || index < 0) return;
    const int32 pins = bus->pinCount();
    // Only ports the driver has: a pair the driver lacks (no outputs, an
    // index left from another driver) leaves the bus as it is.
    if (pins == 0 || index * 2 + pins > configOutputPortCount(*device)) return;
    for (int32 i = 0; i < pins; ++i)
    {
        QebDroskBusPin* pin = bus->pinAt(i);
        PPort* port = device->getPort(Veltraxon::Drosk::kOutputPorts, index * 2 + i);
        // A pin already on its port isn't taken off and connected again, so choosing the current
        // pair changes nothing.
        if (!pin || !port || pin->isConnectedTo(port)) continue;
        // Comes before connect, so the pin ends up on the new port alone.
        pin->disconnectAll();
        pin->connect(port);
    }
}

void PConfigController::applySampleSize(int32 index)
{
    if (index < 0 || index >= int32(std::size(kSampleSizes)) || !audioDevice) return;
    const int32 bits = kSampleSizes[index];
    // An unchanged size isn't sent to the device again.
    if (bits == audioDevice->getRecordSampleWidth()) return;
    audioDevice->setRecordSampleWidth(bits);
    // Refused: the list shows the device's size again.
    if (audioDevice->getRecordSampleWidth() != bits) updatePageValue(findValueByTag(kSampleSizeTag));
}

// Enters the colour in the scheme and the skin, then gives its hue to the entries named in
// kHuedColors, whose own colours are otherwise looked after by the scheme. The page has to be off
// the list of skin dependents during the notification: its skinChanged calls this method, which
// would notify again without end.
void PConfigController::applyThemeColor(const UColor& color)
{
    UScheme* scheme = UScheme::current();
    if (!scheme) return;
    hasThemeColor = true;
    scheme->setColorEntry(kThemeColorName, color);
    UGuiDescription::setColor(kThemeColorName, color);
    int hue = 0, lightness = 0, saturation = 0;
    color.getHSL(hue, lightness, saturation);
    for (const char8* name : kHuedColors)
        UScheme::setColorEntryHue(name, hue, scheme);
    // Read after the hues are set, so the page shows the ruler colour as the scheme now has it.
    UColor ruler;
    if (scheme->findColor(kRulerBackName, ruler))
    {
        auto* value = static_cast<UColorValue*>(findValue(kRulerBackName));
        value->setColor(ruler);
        value->changed(UValue::kChanged);
    }
    // Every other dependent of the skin hears of the new colours; the page
    // itself would only apply them again.
    UGuiDescription::removeSkinDependent(this);
    UGuiDescription::notifySkinChanged();
    UGuiDescription::addSkinDependent(this);
}

// Reads the colour at a position along the gradient, 0 being its left end and 1 its right. In a
// picture 101 pixels wide, 0.5 gives column 50. On false, `out` is untouched, so callers must not
// use it.
bool PConfigController::pickGradientColor(float normalized, UColor& out) const
{
    if (!gradient || !gradient->hasPixels()) return false;
    const int32 width = gradient->getWidth();
    const int32 height = gradient->getHeight();
    if (width <= 0 || height <= 0) return false;
    int32 rowBytes = 0;
    const uint8* pixels = gradient->getPixelMemory(rowBytes);
    if (!pixels) return false;
    // Both the position and the column are limited, so a value outside 0 to 1 can't reach outside
    // the row.
    const float position = std::clamp(normalized, 0.0f, 1.0f);
    const int32 x = std::clamp(int32(float(width - 1) * position), 0, width - 1);
    // The third row, or the last one in a lower picture.
    const int32 y = std::min(2, height - 1);
    // Rows are rowBytes apart, which need not be width * 4.
    const uint8* pixel = pixels + size_t(y) * size_t(rowBytes) + size_t(x) * 4;
    // Byte 0 of the pixel is skipped. The channels are 16 bits wide, so each byte moves to the
    // upper half: 0x80 becomes 0x8000.
    out.setChannels(uint16(pixel[1] << 8), uint16(pixel[2] << 8), uint16(pixel[3] << 8));
    return true;
}

void PConfigController::skinChanged()
{
    // The old copy belongs to the previous skin. The new one may be null, and pickGradientColor
    // then returns false until a later skin brings a gradient.
    if (gradient) gradient->release();
    // May be null with the new skin; pickGradientColor then returns false.
    gradient = configCopyGradient();
    // Only a theme colour the scheme or the user gave: the value's black
    // start would otherwise darken every window at the next skin change.
    if (!hasThemeColor) return;
    UColor color;
    static_cast<UColorValue*>(findValueByTag(kColorThemeTag))->getColor(color);
    applyThemeColor(color);
}

void PConfigController::themeChanged(UColorTheme*, UColorThemeItem*)
{
    // The ruler background is the only value read again here; the page's theme colour stays as
    // chosen.
    updatePageValue(findValue(kRulerBackName));
}

// ----- Folders -----

void PConfigController::chooseProjectsFolder()
{
    PProjectManagement* management = projectManagement();
    if (!management) return;
    FNPath start(FPath::kFolder);
    // If there is no location yet, the selector is opened without a starting folder.
    const bool hasStart = management->getProjectLocation(0, start);
    UFileSelector selector(UFileSelector::kChooseFolder, SetupTexts::setProjectsFolder.getText(),
                           hasStart ? &start : nullptr);
    if (selector.run() < 1) return;
    FNPath* chosen = selector.getResult(0);
    if (!chosen) return;
    management->setProjectsFolder(*chosen);
    // Read back from the project management instead of taken from the selector, so the page shows
    // the folder now in force.
    updatePageValue(findValueByTag(kProjectDirTag));
}

void PConfigController::chooseContentFolder()
{
    WzMedia::ContentManager& content = WzMedia::ContentManager::instance();
    FNPath start = FNPath::fromNative(content.userContentFolder, FPath::kFolder);
    const bool hasStart = !content.userContentFolder.empty();
    UFileSelector selector(UFileSelector::kChooseFolder, SetupTexts::setContentFolder.getText(),
                           hasStart ? &start : nullptr);
    if (selector.run() < 1) return;
    FNPath* chosen = selector.getResult(0);
    std::string native;
    // A cancelled dialog, or a folder that has no native text, leaves the old setting in place.
    if (!chosen || !chosen->toNative(native) || native.empty()) return;
    content.setUserContentFolder(native);
    updatePageValue(findValueByTag(kContentDirTag));
}

// ----- Stored choices -----

void PConfigController::applyStoredChoices()
{
    FDefaults* group = configGroup(kGroup, false);
    if (!group) return;
    int32 stored = 0;
    // A row saved with a driver that had more pairs may not exist now: a stored 3 is ignored when
    // the list has two rows. A valid row is selected and then connected, as setting the value here
    // isn't relied on to do that.
    if (UValue* output = findValueByTag(kOutputTag); output && group->getInt(kOutputBusKey, stored))
        if (stored != output->getValue() && stored >= output->getMin() && stored <= output->getMax())
        {
            output->setValue(stored);
            connectOutput(stored);
        }
    if (UValue* size = findValueByTag(kSampleSizeTag); size && group->getInt(kSampleSizeKey, stored))
        if (stored != size->getValue())
        {
            size->setValue(stored);
            // Needs no range check of its own, because applySampleSize turns down an index outside
            // its table.
            applySampleSize(size->getValue());
        }
}

// Saves row numbers, not names or bit widths, so changing the order of the rows would change what
// a stored choice means. If the pool is already closed, nothing is saved.
void PConfigController::storeChoices()
{
    FDefaults* group = configGroup(kGroup, true);
    if (!group) return;
    if (UValue* output = findValueByTag(kOutputTag)) group->setInt(kOutputBusKey, output->getValue());
    if (UValue* size = findValueByTag(kSampleSizeTag)) group->setInt(kSampleSizeKey, size->getValue());
}
