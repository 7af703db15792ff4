/*
 * Runs the switches and the editor of a hosted plug-in device. A change of the on or edit value
 * arrives in update, which goes on to setActive or editChanged; both paths also write these values
 * themselves, so the flags switching and buildingEditor stop the echo. An editor starts as a frame
 * from createEditorView, which openEditor wraps in a window record; the record is held until edit
 * falls to 0 or closeEditor runs. Installed functions supply template sizes and present the
 * records. Plug-in state is kept as bytes that are not interpreted here.
 */
#include "model/devices/plugins/qebctrleffect.h"

#include "base/object/fseam.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/streams/fstreamer.h"
#include "model/devices/ports/pport.h"
#include "model/devices/ports/pportregistry.h"

#include <cctype>
#include <cstdio>
#include <cstring>

using namespace Veltraxon;

namespace
{

bool gAlwaysOnTop = false;
int32 gFloatingFlag = 0;
int32 gApplicationMode = 0;
QebCtrlEffect::TemplateSizer gTemplateSizer = nullptr;
QebCtrlEffect::EditorPresenter gEditorPresenter = nullptr;

constexpr const char8* kPreferenceGroup = "QebCtrlEffect";
constexpr const char8* kAlwaysOnTopKey = "Plug-ins Always on Top";

void registerCtrlEffectPreferences()
{
    QebCtrlEffect::registerPreferences();
}

FInitializer gCtrlEffectRecord(registerCtrlEffectPreferences, "QebCtrlEffect");

} // namespace

constinit const FUID QebPlugDevice::IQebPlugDevice::iid = FUID::fromHex("6A3F0C5E2B9D4E71A2C48F1B0D7E9A33");
constinit const FUID QebPlugDevice::IQebPlugDevice2::iid = FUID::fromHex("9C1E5B7A44D24F08B3A6E20C5D8F1B47");

CM_IMPLEMENT_CLASS(QebCtrlEffect, PDevice, 1);

QebEditorFrame::~QebEditorFrame()
{
    if (pluginView) pluginView->release();
}

QebEditorWindow::~QebEditorWindow()
{
    if (frame) frame->release();
}

QebCtrlEffect::QebCtrlEffect(int32 kind, const char8* name) : PDevice(name), kind(kind)
{
    bindOwnValue(on, kOnTag);
    bindOwnValue(edit, kEditTag);
    getParameterByTag(kEditTag);
}

QebCtrlEffect::QebCtrlEffect(const QebCtrlEffect& other)
    : PDevice(other), contextTitle(other.contextTitle), loadedClassId(other.loadedClassId), kind(other.kind),
      automationEnabled(other.automationEnabled), slotFlag(other.slotFlag), classIdText(other.classIdText),
      pluginName(other.pluginName), state(other.state)
{
    // Both values are new in the copy and bound to it; active and editorWindow start at false and
    // null, so an open editor stays with the source.
    bindOwnValue(on, kOnTag);
    bindOwnValue(edit, kEditTag);
}

QebCtrlEffect::~QebCtrlEffect()
{
    closeEditor();
    removeAllChildren();
}

tresult QebCtrlEffect::queryInterface(const TUID queried, void** obj)
{
    if (std::memcmp(queried, QebPlugDevice::IQebPlugDevice::iid.toTUID(), 16) == 0 ||
        std::memcmp(queried, QebPlugDevice::IQebPlugDevice2::iid.toTUID(), 16) == 0)
    {
        // One pointer serves both identifiers, because IQebPlugDevice2 extends IQebPlugDevice; the
        // caller gets a reference of its own.
        addRef();
        *obj = static_cast<QebPlugDevice::IQebPlugDevice2*>(this);
        return kResultOk;
    }
    return PDevice::queryInterface(queried, obj);
}

std::intptr_t QebCtrlEffect::getInfo(int32 selector, int32 indexOrTag, const char8* name)
{
    // The number of rows also stands in the kInfoCount answer and the lookupInfo call; a new row
    // must change all three.
    static const PParamInfo rows[2] = {
        {kOnTag, PPARAM_MEMBER(QebCtrlEffect, on), "on", nullptr, nullptr, 0, 0},
        {kEditTag, PPARAM_MEMBER(QebCtrlEffect, edit), "edit", nullptr, nullptr, 0, 0},
    };
    if (selector == kInfoCount) return 2;
    return lookupInfo(this, selector, indexOrTag, name, rows, 2);
}

void QebCtrlEffect::update(CmObject* sender, int32 code)
{
    if ((code == UValue::kChanged || code == UValue::kDestroyed) && sender == &on)
    {
        if (code == UValue::kChanged) setActive(on.getValue() > 0);
        return;
    }
    if ((code == UValue::kChanged || code == UValue::kDestroyed) && sender == &edit)
    {
        // While an editor is being built, "edit" follows it and opens nothing.
        if (code == UValue::kChanged && !buildingEditor) editChanged();
        return;
    }
    PDevice::update(sender, code);
}

void QebCtrlEffect::editChanged()
{
    // Mode 1 is not the toggle and sets neither kNoHeader nor kOwnViewOnly, so header and
    // separator are there; the empty title makes openEditor compose one.
    if (edit.getValue() > 0)
        openEditor(u"", 1, QebEditorWindow::kChooseLayer, true);
    else if (editorWindow)
    {
        QebEditorWindow* window = editorWindow;
        // Cleared before the presenter runs: if closing the real window leads back here, no second
        // release happens.
        editorWindow = nullptr;
        if (gEditorPresenter) gEditorPresenter(*this, *window, false);
        window->release();
    }
}

bool QebCtrlEffect::storeAttributes(FAttributes& /*attributes*/)
{
    return true;
}

bool QebCtrlEffect::restoreAttributes(FAttributes& attributes)
{
    return PDevice::restoreAttributes(attributes);
}

tresult QebCtrlEffect::handleMessage(FMessage* message)
{
    const char8* name = message ? message->getName() : nullptr;
    if (name && std::strcmp(name, "Before Close") == 0)
    {
        edit.setValue(0);
        return 1;
    }
    if (name && std::strcmp(name, "Windowized") == 0)
    {
        edit.setValue(1);
        return 1;
    }
    return PDevice::handleMessage(message);
}

bool QebCtrlEffect::isAutomatable(int32 tag)
{
    return isAutomationEnabled() && PDevice::isAutomatable(tag);
}

bool QebCtrlEffect::getClassId(FUID& uid) const
{
    uid = loadedClassId;
    return loadedClassId.isValid();
}

void QebCtrlEffect::setActive(bool state)
{
    // The "on" value reports back at once; that report is this very change.
    if (state == active || switching) return;
    switching = true;
    on.setValue(state ? 1 : 0);
    // Dependents hearing kActivating find the on value already new while isActive still gives the
    // old state; at kActivated both agree and the inputs and operator have been switched.
    changed(kActivating);
    active = state;
    setMidiInputsActive(state);
    enableOperator(state);
    switching = false;
    changed(kActivated);
}

void QebCtrlEffect::setAutomationEnabled(bool state)
{
    automationEnabled = state;
    const uint32 flags = getNodeFlags();
    // Just bits 2 and 4 change: flags 9 become 15 with automation off and 9 again with it on.
    setNodeFlags(state ? (flags & ~kReadWriteDisabled) : (flags | kReadWriteDisabled));
}

void QebCtrlEffect::setFreezeLock(bool lock)
{
    if (((getNodeFlags() & kFreezeLock) != 0) == lock) return;
    PDevice::setFreezeLock(lock);
    on.setEnabled(!lock);
    // Edit drops to 0 before it is disabled, so the window closes by the usual path. Unlocking
    // enables both switches but does not reopen the editor.
    if (lock && edit.getValue() > 0) edit.setValue(0);
    edit.setEnabled(!lock);
}

bool QebCtrlEffect::query(const char8* key)
{
    if (!key) return false;
    if (std::strcmp(key, "automation") == 0) return isAutomationEnabled();
    if (std::strcmp(key, "onOffButton") == 0) return kind != kPanner && kind != kOffline;
    // Kinds are compared as whole numbers, not as bits, so a combination such as 8 + 32 would
    // count as no instrument.
    if (std::strcmp(key, "instrument") == 0) return kind == kSynthSlot || kind == kInstrumentSlot;
    if (std::strcmp(key, "hasSidechain") == 0) return hasSideChainNodes();
    return hasProperty(key);
}

int32 QebCtrlEffect::perform(int32 kind, int32 /*a*/, int32 /*b*/)
{
    if (kind == 0) return 2;
    // Here kind is a parameter tag and hides the member of that name: 4098 gives the on value.
    UValue* value = getParameterByTag(kind);
    return value ? value->getValue() : 0;
}

void QebCtrlEffect::getWindowTitle(String& out) const
{
    out = String();
    if (!contextTitle.isEmpty())
    {
        out.append(contextTitle);
        out.append(u" - ");
    }
    out.append(getTitleString());
}

void QebCtrlEffect::setContextTitle(const char16* text)
{
    contextTitle = String(text ? text : u"");
    String full(contextTitle);
    full.append(u" - ");
    full.append(getTitleString());
    if (editorWindow) editorWindow->title = full;
    renameOperator(full);
    renamePorts(full);
}

void QebCtrlEffect::renamePorts(const String& fullTitle)
{
    for (int32 pass = 0; pass < 2; ++pass)
    {
        const bool input = pass == 0;
        const int32 count = input ? countInputPorts("midi") : countOutputPorts("midi");
        for (int32 i = 0; i < count; ++i)
        {
            PPort* port = input ? getInputPort(i, "midi") : getOutputPort(i, "midi");
            if (count == 1)
            {
                port->setUserName(fullTitle.text16());
                continue;
            }
            char8 number[16];
            std::snprintf(number, sizeof(number), " - %d", i + 1);
            String name(fullTitle);
            name.append(number);
            port->setUserName(name.text16());
        }
    }
}

void QebCtrlEffect::unregisterMidiPorts()
{
    PPortRegistry* registry = PPortRegistry::instance();
    if (!registry) return;
    for (int32 i = 0; i < countInputPorts("midi"); ++i)
        registry->removePort(getInputPort(i, "midi"));
    for (int32 i = 0; i < countOutputPorts("midi"); ++i)
        registry->removePort(getOutputPort(i, "midi"));
}

void QebCtrlEffect::closeEditor()
{
    // Setting edit to 0 normally lets editChanged release the window; the block below catches one
    // that is still there, as when edit was 0 already.
    if (edit.getValue() != 0) edit.setValue(0);
    if (editorWindow)
    {
        QebEditorWindow* window = editorWindow;
        editorWindow = nullptr;
        if (gEditorPresenter) gEditorPresenter(*this, *window, false);
        window->release();
    }
}

QebEditorWindow* QebCtrlEffect::openEditor(const char16* title, int32 mode, int32 windowState, bool toFront)
{
    if (editorWindow)
    {
        // An open editor keeps its title and layer; the arguments are ignored and the pointer
        // comes without an added reference.
        ++editorWindow->raised;
        editorWindow->front = true;
        return editorWindow;
    }
    if (!edit.isEnabled())
    {
        if (edit.getValue() != 0) edit.setValue(0);
        return nullptr;
    }
    // createEditorView switches edit to 1 while editorWindow is still null; without this flag that
    // change would enter openEditor again and build a second editor.
    buildingEditor = true;
    CmObject* view = createEditorView(mode);
    buildingEditor = false;
    if (!view || !view->isA("QebEditorFrame"))
    {
        if (view) view->release();
        if (edit.getValue() != 0) edit.setValue(0);
        return nullptr;
    }
    auto* frame = static_cast<QebEditorFrame*>(view);
    frame->name.assign(getID());
    auto* window = new QebEditorWindow(frame);
    if (windowState == QebEditorWindow::kChooseLayer)
        window->layer =
            (applicationFloatingFlag() == 1 || alwaysOnTop()) ? QebEditorWindow::kFloatingLayer : 0;
    else
        window->layer = windowState;
    if (title && *title)
        window->title = String(title);
    else
        getWindowTitle(window->title);
    window->front = toFront;
    // Set before edit and the presenter are touched, so a call that comes back into openEditor
    // finds this window.
    editorWindow = window;
    buildingEditor = true;
    if (edit.getValue() != 1) edit.setValue(1);
    buildingEditor = false;
    if (gEditorPresenter) gEditorPresenter(*this, *window, true);
    return window;
}

CmObject* QebCtrlEffect::createEditorView(int32 flags)
{
    if (flags == 0)
    {
        // Flags 0 answer with the window, not a frame: the toggle opens or closes it through
        // editChanged, and null means that no window is open now.
        edit.setValue(edit.getValue() > 0 ? 0 : 1);
        if (editorWindow) editorWindow->addRef();
        return editorWindow;
    }
    if (!edit.isEnabled())
    {
        if (edit.getValue() != 0) edit.setValue(0);
        return nullptr;
    }
    auto* frame = new QebEditorFrame;
    bool forceGeneric = false;
    if ((flags & kOwnViewOnly) == 0)
    {
        const int32 count = editorParameterCount();
        // In mode 7 a plug-in with 1 to 999 parameters gets the generic editor without being asked
        // for its own view; with 0 or 1000 that view is still tried.
        forceGeneric = count >= 1 && count <= 999 && applicationMode() == 7;
    }
    // Without an own view the generic editor follows, even under kOwnViewOnly, which merely skips
    // the count test and the separator.
    FUnknown* own = forceGeneric ? nullptr : createPluginView();
    if (own)
    {
        frame->pluginView = own;
        frame->windowStyle = QebEditorFrame::kPluginViewStyle;
    }
    else
    {
        int32 width = 0;
        int32 height = 0;
        // A failed sizer may have written one of the two, so both go back to 0; the width then
        // becomes 270 and the height stays 0.
        if (!gTemplateSizer || !gTemplateSizer("plugGenericEditor", *this, width, height)) width = height = 0;
        frame->generic = true;
        frame->width = width > 0 ? width : QebEditorFrame::kGenericMinWidth;
        frame->contentHeight = height;
        // A height of 650 shows 400 with a scroll bar; exactly 400 shows whole, without one.
        frame->visibleHeight =
            height > QebEditorFrame::kGenericMaxHeight ? QebEditorFrame::kGenericMaxHeight : height;
        frame->scrollBar = height > frame->visibleHeight;
        frame->windowStyle = QebEditorFrame::kGenericStyle;
    }
    if ((flags & kNoHeader) == 0)
    {
        int32 width = 0;
        int32 height = 0;
        frame->header = true;
        if (gTemplateSizer && gTemplateSizer("QEBFxHeader", *this, width, height))
            frame->headerHeight = height;
    }
    frame->separator = (flags & kOwnViewOnly) == 0;
    frame->name.assign(getID());
    // openEditor may have set the flag already, so the earlier value is put back, not false.
    // Called directly, this builds a frame without opening a window.
    const bool nested = buildingEditor;
    buildingEditor = true;
    if (edit.getValue() != 1) edit.setValue(1);
    buildingEditor = nested;
    return frame;
}

void QebCtrlEffect::classIdFromText(const char16* text, FUID& uid, String& name)
{
    uid = FUID();
    name = String();
    const String source(text ? text : u"");
    const int32 length = source.length();
    // The name is taken first, so a caller gets it even when the identifier cannot be converted.
    if (length > 34) name = String(source.text16() + 34);
    if (length < 2) return;
    std::string ascii;
    for (int32 i = 0; i < length; ++i)
    {
        const char16 c = source.text16()[i];
        ascii.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    char digits[64] = {};
    // The second character picks the form. Here a hex number from position 2 is byte-reversed,
    // 12345678 becoming 78563412, and follows the fixed digits 514542. The first nine characters
    // of the lower-case name add two digits each, padded with 00, so 14 + 18 gives 32 digits; the
    // name Abc adds 616263 and six times 00.
    if (ascii[1] != '5' && ascii[1] != '3')
    {
        const unsigned long number = std::strtoul(ascii.c_str() + 2, nullptr, 16);
        const uint32 value = static_cast<uint32>(number);
        const uint32 reversed = ((value & 0xFF) << 24) | ((value & 0xFF00) << 8) | ((value >> 8) & 0xFF00) |
                                ((value >> 24) & 0xFF);
        int written = std::snprintf(digits, sizeof(digits), "%06X%08X", 0x514542u, reversed);
        std::string lower;
        const char16* nameText = name.text16();
        for (int32 i = 0; nameText && nameText[i]; ++i)
        {
            const char16 c = nameText[i];
            const char l = c < 0x80 ? static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c) : '?';
            lower.push_back(l);
        }
        for (int32 i = 0; i < 9 && written > 0 && written < static_cast<int>(sizeof(digits)) - 2; ++i)
        {
            const unsigned byte =
                i < static_cast<int32>(lower.size()) ? static_cast<unsigned char>(lower[i]) : 0u;
            written +=
                std::snprintf(digits + written, sizeof(digits) - static_cast<size_t>(written), "%02X", byte);
        }
    }
    else
    {
        if (length < 34) return;
        std::string part = ascii.substr(2, 32);
        // Reverses the bytes within the first group of eight digits and the next two of four, as
        // for a GUID with swapped byte order: 0123456789ABCDEF becomes 67452301AB89EFCD. The last
        // 16 digits stay.
        static const int order[16] = {6, 7, 4, 5, 2, 3, 0, 1, 10, 11, 8, 9, 14, 15, 12, 13};
        for (int i = 0; i < 16; ++i)
            digits[i] = part[static_cast<size_t>(order[i])];
        for (int i = 16; i < 32; ++i)
            digits[i] = part[static_cast<size_t>(i)];
        digits[32] = 0;
    }
    // Until these checks pass uid keeps its zeros, so a malformed text cannot leave half an
    // identifier.
    if (std::strlen(digits) != 32) return;
    for (int i = 0; i < 32; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(digits[i]))) return;
    FUID parsed;
    if (parsed.fromString(digits)) uid = parsed;
}

bool& QebCtrlEffect::alwaysOnTop()
{
    return gAlwaysOnTop;
}

int32& QebCtrlEffect::applicationFloatingFlag()
{
    return gFloatingFlag;
}

int32& QebCtrlEffect::applicationMode()
{
    return gApplicationMode;
}

QUIVRA_SEAM(qebCtrlEffectSetTemplateSizerSeam, "QebCtrlEffect::setTemplateSizer", "tessel_audio");

void QebCtrlEffect::setTemplateSizer(TemplateSizer sizer)
{
    qebCtrlEffectSetTemplateSizerSeam.setInstalled(sizer != nullptr);
    gTemplateSizer = sizer;
}

QUIVRA_SEAM(qebCtrlEffectSetEditorPresenterSeam, "QebCtrlEffect::setEditorPresenter", "tessel_audio");

void QebCtrlEffect::setEditorPresenter(EditorPresenter presenter)
{
    qebCtrlEffectSetEditorPresenterSeam.setInstalled(presenter != nullptr);
    gEditorPresenter = presenter;
}

void QebCtrlEffect::registerPreferences()
{
    // The preference works on the flag's own address, so openEditor sees a loaded value at once.
    // Loading precedes the manager check, so it counts without a manager too.
    auto* preference = new GPrefBoolValue(u"Plug-in Editors \"Always on Top\"", &gAlwaysOnTop);
    preference->setDefaultsLocation(kPreferenceGroup, kAlwaysOnTopKey);
    preference->load();
    GPreferenceManager* manager = GPreferenceManager::instance();
    if (!manager)
    {
        preference->releaseRef();
        return;
    }
    const char16* path[] = {u"QEB", u"Plug-ins", nullptr};
    manager->addPreference(preference, path);
}

bool QebCtrlEffect::restoreState(FStreamer& stream)
{
    std::vector<uint8> bytes;
    uint8 chunk[4096];
    for (;;)
    {
        // A read may bring less than a chunk: 10000 bytes can arrive as 4096, 4096 and 1808. The
        // loop ends when nothing more comes.
        const int64 got = stream.readRaw(chunk, sizeof(chunk));
        if (got <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    if (!acceptsState(bytes)) return false;
    state = std::move(bytes);
    return true;
}
