#pragma once
// Start-up and shut-down records. A source file's static initialiser makes one
// and it joins the list of its kind; the application runs the lists at fixed
// points of its start-up:
//   - pre-initialisers in the first start-up step, by ascending order;
//   - initialisers right after it, in registration order, each held back
//     until the initialiser it names (`after`) has run;
//   - post-initialisers at the start of the second start-up step;
//   - terminators when the platform controller goes, in registration order,
//     and only when the initialisers were started.
// A hook answers true for success. The first three kinds stop at the first
// failure; every terminator runs. A run consumes its list, so a second run
// finds none and answers true; a record registered after the run starts a new
// list, which only removeAll drops. The lists are intrusive and constant-
// initialised, so records may register from any static initialiser.
//
// Hooks that cannot fail may be plain `void` functions: they count as true.

class FStartupHooksTestScope;
namespace FStartupHooks
{
template <typename Record>
struct List;
}

class FPreInitializer
{
public:
    using Function = bool (*)();
    using PlainFunction = void (*)();
    // Lower `order` runs first. A record whose order is not below the last
    // one's is appended; one not above the first one's is put first; any
    // other goes before the first record of greater order.
    FPreInitializer(Function function, const char* name, int order);
    FPreInitializer(PlainFunction function, const char* name, int order);
    FPreInitializer(const FPreInitializer&) = delete;
    FPreInitializer& operator=(const FPreInitializer&) = delete;

    // False when a hook failed: the records after it do not run.
    static bool runAll();
    static void removeAll();

    const char* getName() const { return name; }
    int getOrder() const { return order; }

private:
    bool call() const;
    Function function = nullptr;
    PlainFunction plain = nullptr;
    const char* name;
    int order;
    FPreInitializer* next = nullptr;
    void enlist();
    friend class FStartupHooksTestScope;
    template <typename Record>
    friend struct FStartupHooks::List;
};

class FInitializer
{
public:
    using Function = bool (*)();
    using PlainFunction = void (*)();

    // `after`, when given, names an initialiser that must run first. One that
    // names no initialiser (or two that name each other) runs once a pass
    // runs nothing else, in list order with the other leftovers.
    FInitializer(Function function, const char* name, const char* after = nullptr);
    FInitializer(PlainFunction function, const char* name, const char* after = nullptr);
    FInitializer(const FInitializer&) = delete;
    FInitializer& operator=(const FInitializer&) = delete;

    // Marks the program as initialised, then runs the list; false when a
    // hook failed (no later hook runs).
    static bool runAll();
    static void removeAll();
    // Whether runAll began.
    static bool didRun();
    // The records of that name waiting to run.
    static int countNamed(const char* name);

    const char* getName() const { return name; }
    // The record that must run first; null when none.
    const char* getAfter() const { return after; }

private:
    bool call() const;
    Function function = nullptr;
    PlainFunction plain = nullptr;
    const char* name;
    const char* after;
    FInitializer* next = nullptr;
    void enlist();
    friend class FStartupHooksTestScope;
    template <typename Record>
    friend struct FStartupHooks::List;
};

// Runs after the application's settings and the preset pool have been
// loaded (the conversion of older presets, for one), in registration order.
class FPostInitializer
{
public:
    using Function = bool (*)();
    using PlainFunction = void (*)();
    FPostInitializer(Function function, const char* name);
    FPostInitializer(PlainFunction function, const char* name);
    FPostInitializer(const FPostInitializer&) = delete;
    FPostInitializer& operator=(const FPostInitializer&) = delete;

    static bool runAll();
    static void removeAll();

    const char* getName() const { return name; }

private:
    bool call() const;
    Function function = nullptr;
    PlainFunction plain = nullptr;
    const char* name;
    FPostInitializer* next = nullptr;
    void enlist();
    friend class FStartupHooksTestScope;
    template <typename Record>
    friend struct FStartupHooks::List;
};

class FTerminator
{
public:
    using Function = bool (*)();
    using PlainFunction = void (*)();
    FTerminator(Function function, const char* name);
    FTerminator(PlainFunction function, const char* name);
    FTerminator(const FTerminator&) = delete;
    FTerminator& operator=(const FTerminator&) = delete;

    // Runs every terminator in registration order, whatever the earlier ones
    // answered, and answers the last one's result. Runs nothing and answers
    // false when FInitializer::runAll never began.
    static bool runAll();
    static void removeAll();
    // The records of that name waiting to run.
    static int countNamed(const char* name);

    const char* getName() const { return name; }

private:
    bool call() const;
    Function function = nullptr;
    PlainFunction plain = nullptr;
    const char* name;
    FTerminator* next = nullptr;
    void enlist();
    friend class FStartupHooksTestScope;
    template <typename Record>
    friend struct FStartupHooks::List;
};

// Tests only: sets the program's four lists and its initialised mark aside
// while it lives, so that a test registers and runs records of its own, and
// puts them back afterwards (the records the scope's lists still hold are
// dropped, never run).
class FStartupHooksTestScope
{
public:
    FStartupHooksTestScope();
    ~FStartupHooksTestScope();
    FStartupHooksTestScope(const FStartupHooksTestScope&) = delete;
    FStartupHooksTestScope& operator=(const FStartupHooksTestScope&) = delete;

private:
    struct Saved;
    Saved* saved;
};
