#pragma once
// Start-up and shut-down records. A source file's static initialiser makes one;
// the application runs all initialisers once at start-up (after pre-initialisers,
// in order), and the terminators at shut-down in reverse, only when the
// initialisers ran.

class FInitializer
{
public:
    using Function = void (*)();

    // `after`, when given, names a record that must run first.
    FInitializer(Function function, const char* name, const char* after = nullptr);

    // Runs every registered initialiser once; later calls do nothing.
    static void runAll();
    static bool didRun();

    const char* getName() const { return name; }
    // The record that must run first; null when none.
    const char* getAfter() const { return after; }

private:
    Function function;
    const char* name;
    const char* after;
    FInitializer* next;
    bool done;
    friend struct FInitializerList;
};

class FTerminator
{
public:
    using Function = void (*)();
    FTerminator(Function function, const char* name);

    // Runs every terminator, last registered first, when the initialisers ran.
    static void runAll();

private:
    Function function;
    [[maybe_unused]] const char* name; // for the debugger
    FTerminator* next;
};

class FPreInitializer
{
public:
    using Function = void (*)();
    // Lower `order` runs first; equal orders run in registration order.
    FPreInitializer(Function function, const char* name, int order);

    // Runs the pre-initialisers once, in order.
    static void runAll();

private:
    Function function;
    [[maybe_unused]] const char* name; // for the debugger
    int order;
    FPreInitializer* next;
};

// Runs after the application's settings and the preset pool have been
// loaded (the conversion of older presets, for one), in registration order.
class FPostInitializer
{
public:
    using Function = void (*)();
    FPostInitializer(Function function, const char* name);

    // Runs every post-initialiser once; later calls do nothing.
    static void runAll();

    const char* getName() const { return name; }

private:
    Function function;
    const char* name;
    FPostInitializer* next;
};
