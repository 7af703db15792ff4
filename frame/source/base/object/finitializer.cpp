#include "base/object/finitializer.h"

#include <cstring>

// The lists are intrusive and constant-initialised, so records may register
// from any static initialiser in any order.
namespace
{
FInitializer* gInitializers = nullptr;
FInitializer** gInitializersTail = &gInitializers;
bool gInitializersRan = false;
FTerminator* gTerminators = nullptr; // newest first
FPreInitializer* gPreInitializers = nullptr;
bool gPreInitializersRan = false;
FPostInitializer* gPostInitializers = nullptr;
FPostInitializer** gPostInitializersTail = &gPostInitializers;
bool gPostInitializersRan = false;
} // namespace

struct FInitializerList
{
    static FInitializer* find(const char* name)
    {
        for (FInitializer* r = gInitializers; r; r = r->next)
            if (std::strcmp(r->name, name) == 0) return r;
        return nullptr;
    }

    // Runs `record` after the record it names; a missing or circular
    // prerequisite does not stop it from running.
    static void run(FInitializer* record, int depth)
    {
        if (record->done) return;
        record->done = true;
        if (record->after && depth < 64)
            if (FInitializer* first = find(record->after)) run(first, depth + 1);
        if (record->function) record->function();
    }
};

FInitializer::FInitializer(Function function, const char* name, const char* after)
    : function(function), name(name ? name : ""), after(after), next(nullptr), done(false)
{
    *gInitializersTail = this;
    gInitializersTail = &next;
}

void FInitializer::runAll()
{
    if (gInitializersRan) return;
    gInitializersRan = true;
    for (FInitializer* r = gInitializers; r; r = r->next)
        FInitializerList::run(r, 0);
}

bool FInitializer::didRun()
{
    return gInitializersRan;
}

FTerminator::FTerminator(Function function, const char* name)
    : function(function), name(name ? name : ""), next(gTerminators)
{
    gTerminators = this;
}

void FTerminator::runAll()
{
    if (!gInitializersRan) return;
    for (FTerminator* r = gTerminators; r; r = r->next)
        if (r->function) r->function();
}

FPreInitializer::FPreInitializer(Function function, const char* name, int order)
    : function(function), name(name ? name : ""), order(order), next(nullptr)
{
    FPreInitializer** slot = &gPreInitializers;
    while (*slot && (*slot)->order <= order)
        slot = &(*slot)->next;
    next = *slot;
    *slot = this;
}

void FPreInitializer::runAll()
{
    if (gPreInitializersRan) return;
    gPreInitializersRan = true;
    for (FPreInitializer* r = gPreInitializers; r; r = r->next)
        if (r->function) r->function();
}

FPostInitializer::FPostInitializer(Function function, const char* name)
    : function(function), name(name ? name : ""), next(nullptr)
{
    *gPostInitializersTail = this;
    gPostInitializersTail = &next;
}

void FPostInitializer::runAll()
{
    if (gPostInitializersRan) return;
    gPostInitializersRan = true;
    for (FPostInitializer* r = gPostInitializers; r; r = r->next)
        if (r->function) r->function();
}
