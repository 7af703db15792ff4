// Stand-in editor constructor "audio" for the parts that are neither MIDI
// parts (the key editor's) nor audio events (the sample editor's): a plain
// edit unit controller over the contexts of its kind, from which the project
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

bool standInIsMidi(CmObject* object)
{
    return object && object->isA("MMidiPartEvent");
}

bool standInIsAudio(CmObject* object)
{
    return object && !standInIsMidi(object) && !object->isA("MAudioEvent") && object->isA("MPartEvent");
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
        new MEditorConstructorStandIn(&standInIsAudio, &standInCreateUnit<&standInIsAudio>, "audio"));
}

FInitializer editorConstructorStandInsInitializer(&registerEditorConstructorStandIns,
                                                  "MEditorConstructorStandIns", "MEditorConstructor");

} // namespace
