/*
 * Supplies macros that give a class its run-time identity: its name, type tests by name, and a
 * static class record linked to its parent's. One macro goes inside the class body and declares
 * the record; the matching implement macro goes in one source file and defines it. Type tests
 * compare name strings and climb through the parents, so both macros must be given the same name,
 * and the same parent, for the tests and the record to agree. The last macro only declares the
 * four storage overrides, which each class then writes itself.
 */
#pragma once
// Class identity for the classes of the Midi::Message and Midi::Device
// namespaces, which archives know by their qualified names.

#include "base/object/cmobject.h"

// For a class body; members written after it are public until the next access label. isTypeOf
// accepts the exact class only, while isA also asks Parent, so Parent has to be the direct base or
// a level is skipped. Used without clone() it suits classes with pure virtual methods, where new
// Class would not compile.
#define MIDI_QUALIFIED_CLASS_IDENTITY(Class, Parent, Name)                                                   \
public:                                                                                                      \
    const char* className() const override                                                                   \
    {                                                                                                        \
        return Name;                                                                                         \
    }                                                                                                        \
    bool isTypeOf(const char* name) const override                                                           \
    {                                                                                                        \
        return name && std::strcmp(name, Name) == 0;                                                         \
    }                                                                                                        \
    bool isA(const char* name) const override                                                                \
    {                                                                                                        \
        return (name && std::strcmp(name, Name) == 0) || Parent::isA(name);                                  \
    }                                                                                                        \
    FClass* classInfo() const override                                                                       \
    {                                                                                                        \
        return &Class::classRecord;                                                                          \
    }                                                                                                        \
    static FClass classRecord;

// A creatable class: copies through its copy constructor.
#define MIDI_QUALIFIED_CLASS(Class, Parent, Name)                                                            \
    MIDI_QUALIFIED_CLASS_IDENTITY(Class, Parent, Name)                                                       \
    CmObject* clone() const override                                                                         \
    {                                                                                                        \
        return new Class(*this);                                                                             \
    }

// Needs a default constructor, because the record's factory calls new Class without arguments. The
// macro leaves out the final semicolon, so each use supplies it.
#define MIDI_IMPLEMENT_QUALIFIED_CLASS(Class, Parent, Name)                                                  \
    FClass Class::classRecord(Name, &Parent::classRecord, []() -> CmObject* { return new Class; },           \
                              sizeof(Class), 0)

// The null in the factory's place lets a class that cannot be instantiated still have a record,
// which derived records need as their parent.
#define MIDI_IMPLEMENT_QUALIFIED_ABSTRACT_CLASS(Class, Parent, Name)                                         \
    FClass Class::classRecord(Name, &Parent::classRecord, nullptr, sizeof(Class), 0)

// The persistent forms of the message classes: a binary part and an attribute
// list of their own, written before the base class's part.
#define MIDI_MESSAGE_STORED                                                                                  \
    bool readBinary(FArchive& archive) override;                                                             \
    bool writeBinary(FArchive& archive) override;                                                            \
    bool storeAttributes(FAttributes& list) override;                                                        \
    bool restoreAttributes(FAttributes& list) override;
