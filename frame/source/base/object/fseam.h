#pragma once
// Seams: where a lower layer calls on a higher one through a settable function,
// maker, runner or interface pointer, the lower layer declares a record of it
// beside the setter (QUIVRA_SEAM), naming the library whose start-up must
// install it, and the setter marks the record with whether it now holds
// something. A test of the program's start-up then lists the seams the program
// leaves empty, so a seam that only tests fill cannot pass for a feature.
//
// A test that swaps a seam and puts the old one back restores the mark with
// it, since the setter marks what it is given. Records are constant-
// initialised and join one intrusive list from their file's static
// initialiser; a setter that runs earlier (from another file's static
// initialiser) enlists the record itself, so the order of files does not
// matter. Marking is a single atomic store and never allocates.
//
// An optional seam is one its own layer answers without: a built-in default
// that tests replace, or a state that is off until something turns it on.
// It is declared all the same, so that every settable slot is on the list.
//
// The same test scans the headers for setters no record declares, knowing a
// seam's setter by what it takes: a set... or install... function, static in
// a class or at namespace scope, whose parameters are callables (a function
// pointer, a std::function, an alias of one), interface pointers (a class of
// virtual functions only), sets of hooks (a struct of callables) or a context
// (void*). A slot kept by another shape is declared all the same.

#include "platform/threads/nonblocking.h"

#include <atomic>

class FSeam
{
public:
    // `name` is the setter as the code spells it ("FAlertHost::setPresenter"),
    // `layer` the library whose start-up installs it (for an optional seam,
    // the one that answers without it), `file` the file that declares it.
    constexpr FSeam(const char* name, const char* layer, const char* file, bool optional = false)
        : name(name), layer(layer), file(file), optional(optional)
    {
    }
    FSeam(const FSeam&) = delete;
    FSeam& operator=(const FSeam&) = delete;

    // Called by the setter: whether the seam now holds something.
    void setInstalled(bool state) QUIVRA_NONBLOCKING;
    bool isInstalled() const { return installed.load(std::memory_order_acquire); }

    const char* getName() const { return name; }
    const char* getLayer() const { return layer; }
    const char* getFile() const { return file; }
    bool isOptional() const { return optional; }

    // Every declared seam once, the latest enlisted first.
    static const FSeam* getFirst();
    const FSeam* getNext() const { return next; }
    // The seam of that name, or null.
    static const FSeam* find(const char* name);

    // Joins the list unless it is in it already; true.
    bool enlist() QUIVRA_NONBLOCKING;

private:
    const char* name;
    const char* layer;
    const char* file;
    bool optional;
    std::atomic<bool> installed{false};
    std::atomic<bool> listed{false};
    FSeam* next = nullptr;
};

// Declares a seam at namespace scope in the file that defines its setter:
//     QUIVRA_SEAM(alertHostPresenterSeam, "FAlertHost::setPresenter", "frame_gui");
// `record` is a file-local name; the setter calls record.setInstalled(...).
#define QUIVRA_SEAM(record, name, layer)                                                                        \
    static constinit FSeam record{name, layer, __FILE__};                                                      \
    [[maybe_unused]] static const bool record##Enlisted = record.enlist()
// The same for a seam its own layer answers without.
#define QUIVRA_OPTIONAL_SEAM(record, name, layer)                                                            \
    static constinit FSeam record{name, layer, __FILE__, true};                                              \
    [[maybe_unused]] static const bool record##Enlisted = record.enlist()
