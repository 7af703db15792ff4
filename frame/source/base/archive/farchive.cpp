#include "base/archive/farchive.h"

#include <algorithm>

#include "base/containers/cmtlinkedlist.h"
#include "base/object/cmobject.h"
#include "base/streams/fstream.h"

namespace
{

using ResetHook = void (*)();

// Made on first use, so that a hook registered from any static initialiser
// finds the list; freed at exit.
CmTLinkedList<ResetHook>& resetHooks()
{
    static CmTLinkedList<ResetHook> hooks;
    return hooks;
}

} // namespace

// A writing archive starts the once-per-archive tables afresh: a writer that
// wrote its table into an earlier archive must write it again into this one.
FArchive::FArchive(FStream* stream, bool writing) : stream(stream), writing(writing)
{
    if (writing) runResetHooks();
}

FArchive::~FArchive() = default;

CmObject* FArchive::readObject(const char* className)
{
    return readObject(className, true);
}

bool FArchive::writeObject(CmObject* object)
{
    return writeObject(object, true);
}

int32 FArchive::getVersion()
{
    return version;
}

int32 FArchive::getClassVersion(const char* /*className*/)
{
    return 0;
}

CmObject* FArchive::acceptAs(CmObject* object, const char* className)
{
    if (!className || object->isA(className)) return object;
    object->releaseRef();
    error = kWrongClass;
    return nullptr;
}

bool FArchive::keepObject(CmObject* /*object*/)
{
    return false;
}

int32 FArchive::getError()
{
    if (error == 0 && stream && !stream->isValid()) error = kStreamFailed;
    return error;
}

void FArchive::addResetHook(void (*hook)())
{
    if (hook) resetHooks().add(hook);
}

void FArchive::runResetHooks()
{
    for (auto* node = resetHooks().getHead(); node; node = node->next)
        node->value();
}

bool FArchive::isClosedToReferences(const CmObject* object) const
{
    return std::find(closedObjects.begin(), closedObjects.end(), object) != closedObjects.end();
}

bool FArchive::enterWriting(CmObject* object)
{
    if (std::find(writingObjects.begin(), writingObjects.end(), object) != writingObjects.end())
    {
        error = kBadData;
        return false;
    }
    writingObjects.push_back(object);
    return true;
}
