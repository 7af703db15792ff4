#pragma once
// Code outside the program that is not a plug-in module, and the processors
// that run it.
//
// FSharedLibrary opens a library by path, first as a bundle ("<path>.bundle"),
// then as a plain shared library ("<path>.so"): beside the program file that
// holds this code, and then by the path as given (relative to the current
// folder). Extensions are added only when asked. A bundle is closed again by
// the destructor; a plain library stays in the process, as code of its may
// still be referenced after the handle is gone.
//
// FProcessorInfo tells how many processors the machine has online, so that
// the audio engine can decide how many workers to start. Tests set the count
// the engine sees (one processor, or many more than the machine has).

#include "base/object/ftypes.h"

namespace Platform
{
class Bundle;
}
namespace Veltraxon
{
class String;
}

class FSharedLibrary
{
public:
    FSharedLibrary(const char16* path, bool addExtension);
    ~FSharedLibrary();
    FSharedLibrary(const FSharedLibrary&) = delete;
    FSharedLibrary& operator=(const FSharedLibrary&) = delete;

    // Whether a bundle or a library was opened.
    bool isLoaded() const { return loaded; }
    bool isBundleHandle() const { return isBundle; }

    // The address of a function or symbol, exactly as named; null when
    // nothing is open or the name is unknown.
    void* lookup(const char* name) const;

    // The file that holds the running code (the program or the library this
    // class was linked into); false when it cannot be told.
    static bool programFilePath(Veltraxon::String& path);

private:
    bool loaded = false;
    // A Platform::Bundle when `isBundle`, else the library's handle.
    void* handle = nullptr;
    bool isBundle = false;
};

class FProcessorInfo
{
public:
    FProcessorInfo();

    // Counts the processors again: those the process may run on (its
    // affinity), so that under taskset or a cpuset the engine starts no more
    // workers than it has processors.
    void refresh();
    // Every processor may be used, whatever the index.
    bool isAvailable(int32 /*index*/) const { return true; }

    // From now on every count reports `count` processors; 0 or less reports
    // the machine's own count again.
    static void setProcessorCountOverride(int32 count);

    int32 processorCount = 1;
};
