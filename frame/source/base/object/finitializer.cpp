/*
 * Keeps four intrusive lists of start-up and shut-down hooks and runs them. Each record's
 * constructor links the record into the list of its kind, and that kind's runAll calls the hooks
 * and then empties the list. Only the pre-initialisers are sorted on entry; the initialisers are
 * ordered at run time by their dependencies. FInitializer::runAll also sets the shared initialised
 * mark, without which FTerminator::runAll drops its records uncalled.
 */
#include "base/object/finitializer.h"

#include <cstring>
#include <vector>

namespace FStartupHooks
{

// One kind's list. It exists from the first registration until it is run or
// removed; the records are static objects and are never released.
template <typename Record>
struct List
{
    Record* head = nullptr;
    Record* tail = nullptr;
    bool exists = false;

    void append(Record* record)
    {
        record->next = nullptr;
        if (tail)
            tail->next = record;
        else
            head = record;
        tail = record;
        exists = true;
    }
    void clear()
    {
        head = tail = nullptr;
        exists = false;
    }
    int countNamed(const char* name) const
    {
        int found = 0;
        for (Record* record = head; record && name; record = record->next)
            if (std::strcmp(record->name, name) == 0) ++found;
        return found;
    }
    // Runs from the head until a hook fails, then drops the list.
    bool runUntilFailure()
    {
        if (!exists) return true;
        bool result = true;
        // The link is read after the call, so a record that a successful hook appends to this list
        // is run too, before clear drops it.
        for (Record* record = head; record && result; record = record->next)
            result = record->call();
        clear();
        return result;
    }
};

} // namespace FStartupHooks

namespace
{
template <typename Record>
using HookList = FStartupHooks::List<Record>;

// Constant-initialised: safe to use from any static initialiser.
constinit HookList<FPreInitializer> preInitializers;
constinit HookList<FInitializer> initializers;
constinit HookList<FPostInitializer> postInitializers;
constinit HookList<FTerminator> terminators;
constinit bool initialized = false;

} // namespace

// Pre-initialisers

FPreInitializer::FPreInitializer(Function function, const char* name, int order)
    : function(function), name(name ? name : ""), order(order)
{
    enlist();
}

FPreInitializer::FPreInitializer(PlainFunction function, const char* name, int order)
    : plain(function), name(name ? name : ""), order(order)
{
    enlist();
}

bool FPreInitializer::call() const
{
    // A constructor sets one of the two pointers and the other stays null; if that one is null as
    // well, the record counts as success.
    if (function) return function();
    if (plain) plain();
    return true;
}

void FPreInitializer::enlist()
{
    HookList<FPreInitializer>& list = preInitializers;
    // Also takes the first record of an empty list. The other two paths insert ahead of the tail,
    // so they need not touch tail or exists.
    if (!list.head || order >= list.tail->order)
    {
        list.append(this);
        return;
    }
    // An order equal to the head's but below the tail's also goes first: with 10 and 20 listed, a
    // second 10 runs before the first.
    if (order <= list.head->order)
    {
        next = list.head;
        list.head = this;
        return;
    }
    FPreInitializer* before = list.head;
    // Stops before the first greater order, so equals in the middle keep registration order: 20
    // joining 10, 20, 30 lands between 20 and 30. The tail's order is greater here, so the walk
    // ends before it.
    while (before->next && before->next->order <= order)
        before = before->next;
    next = before->next;
    before->next = this;
}

bool FPreInitializer::runAll()
{
    return preInitializers.runUntilFailure();
}

void FPreInitializer::removeAll()
{
    preInitializers.clear();
}

// Initialisers

FInitializer::FInitializer(Function function, const char* name, const char* after)
    : function(function), name(name ? name : ""), after(after)
{
    enlist();
}

FInitializer::FInitializer(PlainFunction function, const char* name, const char* after)
    : plain(function), name(name ? name : ""), after(after)
{
    enlist();
}

bool FInitializer::call() const
{
    if (function) return function();
    if (plain) plain();
    return true;
}

void FInitializer::enlist()
{
    initializers.append(this);
}

bool FInitializer::runAll()
{
    // Set before the empty check and before any hook runs, so the terminators will run even if
    // there was no initialiser or one failed.
    initialized = true;
    if (!initializers.exists) return true;

    std::vector<FInitializer*> pending;
    for (FInitializer* record = initializers.head; record; record = record->next)
        pending.push_back(record);
    std::vector<const FInitializer*> done;
    std::vector<FInitializer*> deferred;
    bool force = false;
    bool result = true;
    auto hasRun = [&done](const char* name)
    {
        // Only records that succeeded are in done; when several share a name, the first to run
        // satisfies those waiting for it.
        for (const FInitializer* record : done)
            if (std::strcmp(record->name, name) == 0) return true;
        return false;
    };
    // Each pass runs what it can and defers the rest in order. If A waits for B and the list is A,
    // B, the first pass runs B and the second runs A. If A and B wait for each other, both are
    // deferred, 2 of 2, and force makes the next pass run A, then B.
    while (result)
    {
        for (FInitializer* record : pending)
        {
            if (record->after && !force && !hasRun(record->after))
            {
                deferred.push_back(record);
                continue;
            }
            if (!record->call())
            {
                result = false;
                break;
            }
            done.push_back(record);
        }
        if (!result || deferred.empty()) break;
        // A pass that ran nothing leaves only records waiting for one that
        // never comes: run them as they stand.
        if (deferred.size() == pending.size())
            force = true;
        else
            pending = deferred;
        deferred.clear();
    }
    initializers.clear();
    return result;
}

void FInitializer::removeAll()
{
    initializers.clear();
}

bool FInitializer::didRun()
{
    return initialized;
}

int FInitializer::countNamed(const char* name)
{
    return initializers.countNamed(name);
}

// Post-initialisers

FPostInitializer::FPostInitializer(Function function, const char* name)
    : function(function), name(name ? name : "")
{
    enlist();
}

FPostInitializer::FPostInitializer(PlainFunction function, const char* name)
    : plain(function), name(name ? name : "")
{
    enlist();
}

bool FPostInitializer::call() const
{
    if (function) return function();
    if (plain) plain();
    return true;
}

void FPostInitializer::enlist()
{
    postInitializers.append(this);
}

bool FPostInitializer::runAll()
{
    return postInitializers.runUntilFailure();
}

void FPostInitializer::removeAll()
{
    postInitializers.clear();
}

// Terminators

FTerminator::FTerminator(Function function, const char* name) : function(function), name(name ? name : "")
{
    enlist();
}

FTerminator::FTerminator(PlainFunction function, const char* name) : plain(function), name(name ? name : "")
{
    enlist();
}

bool FTerminator::call() const
{
    if (function) return function();
    if (plain) plain();
    return true;
}

void FTerminator::enlist()
{
    terminators.append(this);
}

bool FTerminator::runAll()
{
    if (!terminators.exists) return true;
    bool result = false;
    if (initialized)
    {
        // Registration order, not reversed: the records' owners are written
        // for it (none uses another subsystem in its shut-down).
        result = true;
        for (FTerminator* record = terminators.head; record; record = record->next)
            result = record->call();
    }
    terminators.clear();
    return result;
}

void FTerminator::removeAll()
{
    terminators.clear();
}

int FTerminator::countNamed(const char* name)
{
    return terminators.countNamed(name);
}

// Test scope

struct FStartupHooksTestScope::Saved
{
    HookList<FPreInitializer> pre;
    HookList<FInitializer> init;
    HookList<FPostInitializer> post;
    HookList<FTerminator> term;
    bool initialized;
};

// The copies are taken before the body clears the lists. They hold just head, tail and flag; the
// links stay in the records, and they survive because nothing is appended behind a saved tail
// while the lists start out empty.
FStartupHooksTestScope::FStartupHooksTestScope()
    : saved(new Saved{preInitializers, initializers, postInitializers, terminators, initialized})
{
    preInitializers.clear();
    initializers.clear();
    postInitializers.clear();
    terminators.clear();
    initialized = false;
}

FStartupHooksTestScope::~FStartupHooksTestScope()
{
    preInitializers = saved->pre;
    initializers = saved->init;
    postInitializers = saved->post;
    terminators = saved->term;
    initialized = saved->initialized;
    delete saved;
}
