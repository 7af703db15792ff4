// The editor constructor "audio" for the parts that are neither MIDI parts
// (the key editor's) nor audio events (the sample editor's): a plain edit
// unit controller over the contexts of its kind, from which the project
// window's docked editor builds its "AudioEditor" template. Registered once,
// after the registry.

#include "base/containers/cmcontainer.h"
#include "base/object/finitializer.h"
#include "editors/controllers/meditorconstructor.h"
#include "editors/controllers/meditunitcontroller.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"

#include "base/containers/cmarray.h"

namespace
{

bool audioPartIsMidi(CmObject* object)
{
    return object && object->isA("MMidiPartEvent");
}

bool audioPartAccepts(CmObject* object)
{
    return object && !audioPartIsMidi(object) && !object->isA("MAudioEvent") && object->isA("MPartEvent");
}

bool audioPartCreateUnit(const CmContainer& contexts, CmContainer& out)
{
    CmArray own;
    CmIterator* iterator = contexts.newIterator();
    while (!iterator->done())
        if (CmObject* object = iterator->next();
            object && object->isA("MEditContext") && audioPartAccepts(static_cast<MContext*>(object)->getOwner()))
            own.add(object);
    delete iterator;
    if (own.count() == 0) return false;
    out.add(new MEditUnitController(own));
    return true;
}

} // namespace

class MAudioPartEditorConstructor : public MTimeEditorConstructor
{
public:
    MAudioPartEditorConstructor() : MTimeEditorConstructor(nullptr, &audioPartCreateUnit, nullptr, "audio") {}
    MAudioPartEditorConstructor(const MAudioPartEditorConstructor& other) = default;
    CmObject* clone() const override { return new MAudioPartEditorConstructor(*this); }
    bool canEdit(CmObject* object) override { return audioPartAccepts(object); }
};

namespace
{

void registerAudioPartEditorConstructor()
{
    static bool registered = false;
    if (registered) return;
    registered = true;
    MEditorConstructor::registerConstructor(new MAudioPartEditorConstructor);
}

FInitializer audioPartEditorConstructorInitializer(&registerAudioPartEditorConstructor,
                                                   "MAudioPartEditorConstructor", "MEditorConstructor");

} // namespace
