// Stand-in editor constructors until the MIDI editors register their own:
// "midi" for MIDI parts and "audio" for the other parts (audio events have
// the sample editor), each making a plain edit unit controller over the
// contexts of its kind. The project window's docked editor builds its "MidiEditor" or
// "AudioEditor" template from them. Registered once, after the registry.
// The MIDI unit offers the step input ("stepInput") into its first part, with
// the transport's position as the cursor and the MIDI setup's grid.

#include "base/containers/cmcontainer.h"
#include "base/object/finitializer.h"
#include "editors/controllers/meditorconstructor.h"
#include "editors/controllers/meditunitcontroller.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"

#include "base/containers/cmarray.h"
#include "midi/setup/pmidisetup.h"
#include "midi/trackservices/pmidistepinput.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

#include <cstring>

namespace
{

bool standInIsMidi(CmObject* object)
{
    return object && object->isA("MMidiPartEvent");
}

bool standInIsAudio(CmObject* object)
{
    return object && !standInIsMidi(object) && !object->isA("MAudioEvent") && object->isA("MPartEvent");
}

class MMidiEditUnitStandIn : public MEditUnitController, public IMidiStepInputInformer
{
public:
    explicit MMidiEditUnitStandIn(const CmContainer& contexts) : MEditUnitController(contexts) {}
    ~MMidiEditUnitStandIn() override
    {
        if (!stepInput) return;
        stepInput->setInformer(nullptr);
        stepInput->releaseRef();
    }

    UValue* findValue(const char8* name) override
    {
        if (!name || std::strcmp(name, "stepInput") != 0) return MEditUnitController::findValue(name);
        if (!stepInput) stepInput = new PMidiStepInput(this);
        return stepInput->findValue("active");
    }

    MEditContext* getEditContext() override { return getFirstContext(); }
    TTime getCursorTime() override
    {
        TGTransport* transport = TGTransport::getGlobal();
        return TTime(TTimeDomain::secondsDomain, transport ? transport->getPositionSeconds() : 0.0);
    }
    void setCursorTime(const TTime& time) override
    {
        if (TransportDevice* transport = TransportDevice::getInstance()) transport->locate(time, 0);
    }
    void stepInputChanged(bool on) override
    {
        if (PMidiSetup* setup = PMidiSetup::instance()) setup->setInputRouting(on, true);
    }

private:
    PMidiStepInput* stepInput = nullptr;
};

template <bool (*Accepts)(CmObject*)>
bool standInCreateUnit(const CmContainer& contexts, CmContainer& out)
{
    CmArray own;
    CmIterator* iterator = contexts.newIterator();
    while (!iterator->done())
        if (CmObject* object = iterator->next();
            object && object->isA("MEditContext") && Accepts(static_cast<MContext*>(object)->getOwner()))
            own.add(object);
    delete iterator;
    if (own.count() == 0) return false;
    if (Accepts == &standInIsMidi)
        out.add(new MMidiEditUnitStandIn(own));
    else
        out.add(new MEditUnitController(own));
    return true;
}

} // namespace

class MEditorConstructorStandIn : public MTimeEditorConstructor
{
public:
    using Accepts = bool (*)(CmObject*);
    MEditorConstructorStandIn(Accepts accepts, CreateFunction create, const char8* category)
        : MTimeEditorConstructor(nullptr, create, nullptr, category), accepts(accepts)
    {
    }
    MEditorConstructorStandIn(const MEditorConstructorStandIn& other) = default;
    CmObject* clone() const override { return new MEditorConstructorStandIn(*this); }
    bool canEdit(CmObject* object) override { return accepts(object); }

private:
    Accepts accepts;
};

namespace
{

void registerEditorConstructorStandIns()
{
    static bool registered = false;
    if (registered) return;
    registered = true;
    MEditorConstructor::registerConstructor(
        new MEditorConstructorStandIn(&standInIsMidi, &standInCreateUnit<&standInIsMidi>, "midi"));
    MEditorConstructor::registerConstructor(
        new MEditorConstructorStandIn(&standInIsAudio, &standInCreateUnit<&standInIsAudio>, "audio"));
}

FInitializer editorConstructorStandInsInitializer(&registerEditorConstructorStandIns,
                                                  "MEditorConstructorStandIns", "MEditorConstructor");

} // namespace
