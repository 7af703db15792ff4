#include "audio/mixer/pdefaultoutputcontroller.h"

#include "audio/channels/qebchannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "gui/values/uvaluecontainer.h"

#include <algorithm>
#include <vector>

namespace
{
// A device node tells its dependents these when it goes away: 3 while it is
// whole, 2 from its destructor.
constexpr int32 kMixerClosing = 2;
constexpr int32 kMixerDestroyed = 3;

PDefaultOutputController* defaultOutputController = nullptr;
// Every controller alive, the program's one and any other (a clone, one a
// view made): all must let go of a mixer's channels before they go.
std::vector<PDefaultOutputController*> liveControllers;
} // namespace

// ----- PDefaultOutputProxyValue -----

PDefaultOutputProxyValue::PDefaultOutputProxyValue() : own(0, 1)
{
    own.enableNotify(false);
}

PDefaultOutputProxyValue::PDefaultOutputProxyValue(const PDefaultOutputProxyValue& other)
    : UAliasValue(static_cast<UValue*>(nullptr)), own(0, 1)
{
    own.enableNotify(false);
    own.setMin(other.getMin());
    own.setMax(other.getMax());
    own.setValue(other.getValue());
}

PDefaultOutputProxyValue::~PDefaultOutputProxyValue()
{
    forget();
}

void PDefaultOutputProxyValue::forget()
{
    // A linked value that is already gone told the proxy so (code 2) and is
    // no longer linked; one still linked is alive, if about to go, so its
    // reference goes back now. The proxy keeps the number it had.
    if (getTarget()) setTarget(nullptr);
}

void PDefaultOutputProxyValue::link(UValue* value)
{
    UValue* linked = getTarget();
    if (value == linked) return;
    if (linked)
    {
        // Unlinked, the proxy goes on showing the last number it followed.
        const int32 low = linked->getMin();
        const int32 high = linked->getMax();
        own.setMin(INT32_MIN);
        own.setMax(INT32_MAX);
        own.setMin(low);
        own.setMax(high < low ? low : high);
        own.setValue(linked->bound(linked->getValue()));
    }
    setTarget(value);
}

void PDefaultOutputProxyValue::setValue(int32 number)
{
    if (getTarget()) return UAliasValue::setValue(number);
    const int32 before = own.getValue();
    own.setValue(number);
    if (own.getValue() != before) changed(kChanged);
}

int32 PDefaultOutputProxyValue::getValue() const
{
    return getTarget() ? UAliasValue::getValue() : own.getValue();
}

int32 PDefaultOutputProxyValue::getMin() const
{
    return getTarget() ? UAliasValue::getMin() : own.getMin();
}

int32 PDefaultOutputProxyValue::getMax() const
{
    return getTarget() ? UAliasValue::getMax() : own.getMax();
}

bool PDefaultOutputProxyValue::isEnabled() const
{
    return getTarget() ? UAliasValue::isEnabled() : UValue::isEnabled();
}

void PDefaultOutputProxyValue::editValue(int32 number)
{
    if (getTarget())
        UAliasValue::editValue(number);
    else
        UValue::editValue(number);
}

void PDefaultOutputProxyValue::toString(Veltraxon::String& out) const
{
    if (getTarget())
        UAliasValue::toString(out);
    else
        own.toString(out);
}

void PDefaultOutputProxyValue::fromString(const char16* text)
{
    if (getTarget()) return UAliasValue::fromString(text);
    int32 number = 0;
    if (UIntValue::readEntry(text, own.getValue(), number)) editValue(number);
}

void PDefaultOutputProxyValue::increment()
{
    if (getTarget())
        UAliasValue::increment();
    else
        UValue::increment();
}

void PDefaultOutputProxyValue::decrement()
{
    if (getTarget())
        UAliasValue::decrement();
    else
        UValue::decrement();
}

// ----- PDefaultOutputController -----

PDefaultOutputController::PDefaultOutputController(QEBMixerDevice* mixer)
    : mixer(mixer), values(new UValueContainer)
{
    if (mixer) mixer->addDependent(this);
    liveControllers.push_back(this);
}

PDefaultOutputController::PDefaultOutputController(const PDefaultOutputController& other)
    : FController(other), mixer(other.mixer), values(new UValueContainer(*other.values))
{
    if (mixer) mixer->addDependent(this);
    liveControllers.push_back(this);
    // The copied proxies come unlinked; they drive output channel 0 at once.
    if (mixer) relinkAll();
}

PDefaultOutputController::~PDefaultOutputController()
{
    follow(nullptr);
    liveControllers.erase(std::remove(liveControllers.begin(), liveControllers.end(), this),
                          liveControllers.end());
    stopListening();
    // The proxies leave their linked values before the container goes.
    unlinkAll();
    values->releaseRef();
}

PDefaultOutputController* PDefaultOutputController::getInstance()
{
    QEBMixerDevice* current = QEBMixerDevice::getInstance();
    if (!defaultOutputController)
        defaultOutputController = new PDefaultOutputController(current);
    else if (!defaultOutputController->mixer && current)
        // Asked for before there was a mixer: it serves the one there is now.
        defaultOutputController->attach(current);
    return defaultOutputController;
}

void PDefaultOutputController::releaseInstance()
{
    PDefaultOutputController* controller = defaultOutputController;
    defaultOutputController = nullptr;
    if (controller) controller->releaseRef();
}

void PDefaultOutputController::mixerDestroyed(QEBMixerDevice* mixer)
{
    if (!mixer) return;
    const bool servedByProgram = defaultOutputController && defaultOutputController->mixer == mixer;
    // Their proxies may follow values of the channels about to go: the
    // mixer's own going-away notice comes only after they are freed.
    for (PDefaultOutputController* controller : liveControllers)
        if (controller->mixer == mixer)
        {
            controller->unlinkAll();
            controller->stopListening();
        }
    if (servedByProgram) releaseInstance();
}

QEBChannel* PDefaultOutputController::outputZero() const
{
    return mixer ? mixer->channelOfKind(PMixerChannel::kOutput, 0) : nullptr;
}

IController* PDefaultOutputController::target() const
{
    QEBChannel* channel = outputZero();
    return channel ? static_cast<IController*>(channel) : nullptr;
}

void PDefaultOutputController::follow(CmObject* channel)
{
    if (channel == followedChannel) return;
    // By address: the channel left may be in its destructor.
    if (followedChannel)
        if (CmDependencyRegistry* registry = CmDependencyRegistry::current())
            registry->removeDependent(followedChannel, this);
    followedChannel = channel;
    if (followedChannel) followedChannel->addDependent(this);
}

tresult PDefaultOutputController::handleMessage(FMessage* message)
{
    IController* controller = target();
    return controller ? controller->handleMessage(message) : 0;
}

UValue* PDefaultOutputController::getValue(const char8* path)
{
    if (!path) return nullptr;
    if (UValue* held = values->findValue(path)) return held;
    IController* controller = target();
    UValue* source = controller ? controller->getValue(path) : nullptr;
    if (!source) return nullptr;
    auto* proxy = new PDefaultOutputProxyValue;
    proxy->link(source);
    follow(outputZero());
    if (!values->addValue(proxy, nullptr, 0, path))
    {
        proxy->releaseRef();
        return nullptr;
    }
    return proxy;
}

bool PDefaultOutputController::hasProperty(const char8* name)
{
    IController* controller = target();
    return controller ? controller->hasProperty(name) : false;
}

CmObject* PDefaultOutputController::queryValue(const char8* name)
{
    IController* controller = target();
    return controller ? controller->queryValue(name) : nullptr;
}

UView* PDefaultOutputController::createSubView(FViewNode* node)
{
    IController* controller = target();
    return controller ? controller->createSubView(node) : nullptr;
}

UView* PDefaultOutputController::verifyView(UView* view, FViewNode* node)
{
    IController* controller = target();
    return controller ? controller->verifyView(view, node) : view;
}

void PDefaultOutputController::reservedControllerSlot()
{
    if (IController* controller = target()) controller->reservedControllerSlot();
}

void PDefaultOutputController::relinkAll()
{
    // Without an output channel the channel the proxies followed is on its
    // way out: they let go of its values rather than keep pointers into it.
    IController* controller = target();
    for (int32 i = 0; i < values->countValues(); ++i)
    {
        auto* proxy = dynamic_cast<PDefaultOutputProxyValue*>(values->getValueAt(i));
        if (!proxy) continue;
        proxy->link(controller ? controller->getValue(values->getValueName(i)) : nullptr);
    }
    follow(controller ? outputZero() : nullptr);
}

void PDefaultOutputController::unlinkAll()
{
    for (int32 i = 0; i < values->countValues(); ++i)
        if (auto* proxy = dynamic_cast<PDefaultOutputProxyValue*>(values->getValueAt(i)))
            proxy->link(nullptr);
    follow(nullptr);
}

void PDefaultOutputController::forgetAll()
{
    for (int32 i = 0; i < values->countValues(); ++i)
        if (auto* proxy = dynamic_cast<PDefaultOutputProxyValue*>(values->getValueAt(i))) proxy->forget();
    follow(nullptr);
}

void PDefaultOutputController::attach(QEBMixerDevice* served)
{
    mixer = served;
    mixer->addDependent(this);
    relinkAll();
}

void PDefaultOutputController::stopListening()
{
    if (mixer) mixer->removeDependent(this);
    mixer = nullptr;
}

void PDefaultOutputController::update(CmObject* sender, int32 code)
{
    // The channel the proxies follow goes before the mixer's deferred notice
    // of it arrives: let go of its values while they exist (3), or without
    // touching them once its destructor runs (2).
    if (sender && sender == followedChannel)
    {
        if (code == kMixerDestroyed)
            unlinkAll();
        else if (code == kMixerClosing)
            forgetAll();
        return;
    }
    if (mixer && sender == mixer)
    {
        if (code == QEBMixerDevice::kDefaultOutputChanged || code == QEBMixerDevice::kOutputBusesChanged)
            relinkAll();
        else if (code == kMixerClosing || code == kMixerDestroyed)
        {
            // The mixer's channels go with it.
            unlinkAll();
            stopListening();
        }
    }
    FController::update(sender, code);
}

int32 PDefaultOutputController::countProxies() const
{
    return values->countValues();
}
