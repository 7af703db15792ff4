/*
 * Snapshots a plug-in's component state, controller state, program name and current preset when it
 * is built, and puts them back on reset. The applied flag links the methods: apply raises it,
 * reset does nothing while it is down, and the destructor starts with a reset, so a client that
 * goes with the flag up reverts the device. The device is held as a plain reference and must
 * outlive the client.
 */
#include "audio/plugins/presets/effectpresetapplyclient.h"

#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/host/qebaudiocomponent.h"
#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "base/values/uvalue.h"

using namespace Veltraxon;

namespace
{

// A state block as the instance writes it, or null when it writes none.
template <class Instance>
FMemoryStream* saveState(Instance* instance)
{
    if (!instance) return nullptr;
    auto* stream = new FMemoryStream;
    if (instance->getState(static_cast<IBStream*>(stream))) return stream;
    stream->release();
    return nullptr;
}

IBStream* rewound(FMemoryStream* stream)
{
    // The stream was left at the end of its last write or read; the component's block is read
    // twice in one reset, so it starts over each time.
    stream->setByteOrder(0);
    stream->rewind();
    return static_cast<IBStream*>(stream);
}

} // namespace

EffectPresetApplyClient::EffectPresetApplyClient(QebCtrlInternalEffect& device)
    : device(device), component(device.getComponent()), controller(device.getController()),
      programName(device.getProgramNameValue()), componentState(saveState(component)),
      controllerState(saveState(controller))
{
    if (component) component->addRef();
    if (controller) controller->addRef();
    programName->addRef();
    savedName = programName->getString();
    savedPreset = device.getCurrentPreset();
}

EffectPresetApplyClient::~EffectPresetApplyClient()
{
    // Must come before the releases: the reset reads the saved streams and calls the held
    // instances.
    reset();
    if (componentState) componentState->release();
    if (controllerState) controllerState->release();
    if (component) component->release();
    if (controller) controller->release();
    programName->release();
}

void EffectPresetApplyClient::apply(FPath* path)
{
    auto* native = dynamic_cast<FNPath*>(path);
    std::string text;
    if (!native || !native->toNative(text) || text.empty()) return;
    // Raised before the load, whose result is not looked at, so that even a failed load is
    // followed by a revert.
    applied = true;
    selected = text;
    device.loadPreset(text);
}

uint8 EffectPresetApplyClient::reset()
{
    if (!applied) return 0;
    applied = false;
    // The plug-in the browse began with; one loaded since is left alone.
    if (component && component == device.getComponent() && componentState)
    {
        component->setState(rewound(componentState));
        if (controller) controller->setComponentState(rewound(componentState));
    }
    // Last, so that the controller's own state is not overwritten by what it derives from the
    // component's.
    if (controller && controller == device.getController() && controllerState)
        controller->setState(rewound(controllerState));
    programName->setString(savedName.text16());
    // The preset menu and its steps follow the preset the device holds again.
    device.setCurrentPreset(savedPreset);
    device.refreshParameters(true, true);
    return 1;
}
