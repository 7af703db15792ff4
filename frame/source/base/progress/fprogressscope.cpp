#include "base/progress/fprogressscope.h"

#include "base/notify/fhostclasses.h"
#include "base/progress/iprogress.h"

QUIVRA_DEFINE_IID(Veltraxon::IProgress, "197F1B0A1444477F9365D3C6F0B5ACA2");

FProgressScope::FProgressScope(const char16* title, int32 mode)
{
    Veltraxon::FUnknown* instance = FHostClasses::getInstance(Veltraxon::IProgress::iid);
    if (!instance) return;
    // Asked by interface: a getter answers some face of its object, which
    // need not be the progress one.
    void* face = nullptr;
    if (instance->queryInterface(Veltraxon::IProgress::iid, &face) == Veltraxon::kResultOk && face)
        progress = static_cast<Veltraxon::IProgress*>(face);
    instance->release();
    // A refused start (a quit requested, no GUI thread) leaves nothing shown;
    // the object is still released at the end of the scope.
    if (progress) progress->start(mode, title, nullptr);
}

FProgressScope::~FProgressScope()
{
    if (progress) progress->release();
}
