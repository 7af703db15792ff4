// Stand-in editor constructors until the MIDI editors and the sample editor
// register their own: "midi" for MIDI parts and "audio" for audio events and
// other parts, each making a plain edit unit controller over the contexts of
// its kind. The project window's docked editor builds its "MidiEditor" or
// "AudioEditor" template from them. Registered once, after the registry.

#include "base/containers/cmcontainer.h"
#include "base/object/finitializer.h"
#include "editors/controllers/meditorconstructor.h"
#include "editors/controllers/meditunitcontroller.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"

#include "base/containers/cmarray.h"

namespace
{

bool standInIsMidi(CmObject* object)
{
    return object && object->isA("MMidiPartEvent");
}

bool standInIsAudio(CmObject* object)
{
    return object && !standInIsMidi(object) && (object->isA("MAudioEvent") || object->isA("MPartEvent"));
}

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
    out.add(new MEditUnitController(own));
    return true;
}

template <bool (*Accepts)(CmObject*)>
class StandInEditorConstructor : public MTimeEditorConstructor
{
public:
    explicit StandInEditorConstructor(const char8* category)
        : MTimeEditorConstructor(nullptr, &standInCreateUnit<Accepts>, nullptr, category)
    {
    }
    StandInEditorConstructor(const StandInEditorConstructor& other) = default;
    CmObject* clone() const override { return new StandInEditorConstructor(*this); }
    bool canEdit(CmObject* object) override { return Accepts(object); }
};

void registerEditorConstructorStandIns()
{
    static bool registered = false;
    if (registered) return;
    registered = true;
    MEditorConstructor::registerConstructor(new StandInEditorConstructor<&standInIsMidi>("midi"));
    MEditorConstructor::registerConstructor(new StandInEditorConstructor<&standInIsAudio>("audio"));
}

FInitializer editorConstructorStandInsInitializer(&registerEditorConstructorStandIns,
                                                  "MEditorConstructorStandIns", "MEditorConstructor");

} // namespace
