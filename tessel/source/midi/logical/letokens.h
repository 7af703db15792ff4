#pragma once
// The lines of a logical preset: condition targets (what of an event a
// condition tests) and action targets (what an action changes), with the
// logic tokens between conditions, and the event reference through which
// both read and change one event: a raw MIDI message (the input
// transformer's), a MIDI event of a part, or another project object.
//
// This file gives the classes, their fields, construction and copying and
// the default behaviour of their operations; the logical editor core parses,
// prints, evaluates and applies them by overriding these. A line owns its two
// parameter values; a copied line owns copies of them, so editing a copy
// never reaches the source and either line may go first. The owning preset
// outlives its lines, which hold no reference on it.

#include "base/strings/fstring.h"

#include <array>
#include <vector>

class MContext;
class MEvent;
class MMidiEvent;
class logicalPreset;
class PMidiEvent;
class UValue;

// A logic token of a condition list: a code 100 to 105.
class leToken : public CmObject
{
    CM_DECLARE_CLASS(leToken, CmObject)

    leToken() : leToken(100) {}
    explicit leToken(int32 code) : code(code) {}
    leToken(const leToken& other) = default;

    // Appends the keyword (raw) or the display text and one blank; false
    // when the code is none of the logic table.
    virtual bool print(Veltraxon::String& text, bool raw) const;

    int32 getCode() const { return code; }
    void setCode(int32 value) { code = value; }

    // The stream form of stored presets (letokenstream.cpp): the code.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

private:
    int32 code;
};

// What a condition or an action reads and changes: exactly one kind filled.
struct leEventRef
{
    PMidiEvent* message = nullptr;
    MMidiEvent* midiEventTest = nullptr;
    MMidiEvent* midiEvent = nullptr;
    MEvent* otherEvent = nullptr;

    static leEventRef ofMessage(PMidiEvent* message);
    static leEventRef ofMidiEvent(MMidiEvent* event);
    static leEventRef ofOther(MEvent* event);

    double getPosition() const;
    double getLength() const;
    double getValue1() const;
    double getValue2() const;
    double getValue3() const;
    double getChannel() const;
    double getStatus() const;
    // The setters answer true for a raw message (and, but for position and
    // length, for another event, which they leave alone). Data values are
    // bounded to 0..127 and channels to 0..15: a data byte never turns into
    // a status byte.
    bool setPosition(double position) const;
    bool setLength(double length) const;
    bool setValue1(double value) const;
    bool setValue2(double value) const;
    bool setValue3(double value) const;
    bool setChannel(double channel) const;
    // A note off: status 0x80, or 0x90 with value 2 of 0.
    bool isNoteOff() const;
    // The MIDI event (or, without one, the other event) is a track event.
    bool isTrackEvent() const;

private:
    bool setData(int32 which, double value) const;
};

// The run context as the lines read it: a plain view of the preset's block,
// which every condition copies whole (so one run never sees another's
// counters). The preset owns what the pointers name and outlives its lines.
struct leContext
{
    uint8 projectMode = 0;
    // Live input: no Position, Length or "each".
    uint8 realTime = 0;
    uint8 reserved[2] = {};
    // The history condition's event counter, kept per condition.
    int32 matchCount = 0;
    double itemLength = 0.0;
    double itemPosition = 0.0;
    // The history record and the "each" divisor are the preset's.
    logicalPreset* preset = nullptr;
    MContext* editContext = nullptr;
    // The cycle locators in seconds.
    double leftLocator = 0.0;
    double rightLocator = 0.0;

    static leContext read(const uint8* block);
    void write(uint8* block) const;
};

class leConditionTarget : public leToken
{
    CM_DECLARE_CLASS(leConditionTarget, leToken)

    static constexpr int32 kContextSize = 72;
    static constexpr int32 kEndOfCodes = 221;

    leConditionTarget();
    leConditionTarget(const leConditionTarget& other);
    leConditionTarget& operator=(const leConditionTarget&) = delete;
    ~leConditionTarget() override;

    // Writes nothing and answers false; each target prints itself.
    bool print(Veltraxon::String& text, bool raw) const override;
    virtual void title(Veltraxon::String& text) const;
    virtual bool evaluate(const leEventRef& event);
    // The comparison codes the target offers, ended by 221.
    virtual void operators(std::vector<int32>& codes) const;
    // Reads the parameters from the script text after the comparison word;
    // null reads nothing and answers false.
    virtual bool parse(const char16* text);
    virtual int32 firstQuery() const { return 0; }
    // The display text of parameter 1 (index 0) or 2; answers true.
    virtual bool parameterText(int32 index, Veltraxon::String& text) const;
    // The cell editor of a parameter column (3 or 4) over the line's own
    // value, null where the target gives none (leeditors.cpp).
    virtual CmObject* createParameterControl(int32 column);
    virtual void setContext(const uint8* block);
    virtual void updateContext(const uint8* /*block*/) {}
    // Stores the comparison and installs the parameter values it takes for
    // the event kind (1 notes, 2 controllers, other any).
    virtual void setOperator(int32 /*kind*/, int32 /*code*/) {}
    virtual int32 secondQuery() const { return 0; }

    // 1 true, 0 false, -1 not decided here. Each number is rounded to three
    // decimals and truncated to 32 bits first, saturating.
    static int32 compareValues(int32 code, double a, double b, double c);

    int32 getOperator() const { return operatorCode; }
    void setOperatorCode(int32 code) { operatorCode = code; }
    int32 getWord() const { return word; }
    void setWord(int32 value) { word = value; }
    const std::array<uint8, kContextSize>& getContext() const { return context; }
    leContext getRunContext() const { return leContext::read(context.data()); }
    uint8 getFlag() const { return flag; }
    void setFlag(uint8 value) { flag = value; }
    UValue* getParameter1() const { return parameter1; }
    UValue* getParameter2() const { return parameter2; }
    // Takes over the caller's reference (null clears).
    void setParameters(UValue* first, UValue* second);

    // The code, the comparison, the word, then both parameters as objects.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

protected:
    // Parameter `which` (1 or 2) as an integer, 0 when missing.
    int32 parameterInt(int32 which) const;
    std::array<uint8, kContextSize>& contextBlock() { return context; }

private:
    int32 operatorCode = 0;
    int32 word = 0;
    std::array<uint8, kContextSize> context{};
    UValue* parameter1 = nullptr;
    UValue* parameter2 = nullptr;
    uint8 flag = 0;
};

// Every target: its constructor takes the comparison (221 becomes 200;
// Length makes it 202, Property keeps it) and the two parameters' numbers;
// the default constructor is the class registry's, for a stored line.
#define LE_CONDITION_TARGET(Name)                                                                            \
    class Name : public leConditionTarget                                                                    \
    {                                                                                                        \
        CM_DECLARE_CLASS(Name, leConditionTarget)                                                            \
        Name();                                                                                              \
        Name(int32 comparison, double first, double second);                                                 \
        Name(const Name& other) = default;                                                                   \
        bool print(Veltraxon::String& text, bool raw) const override;                                        \
        bool evaluate(const leEventRef& event) override;                                                     \
        void operators(std::vector<int32>& codes) const override;                                            \
        bool parse(const char16* text) override;                                                             \
        void setOperator(int32 kind, int32 code) override;                                                   \
        LE_CONDITION_EXTRA                                                                                   \
    };

#define LE_CONDITION_EXTRA
LE_CONDITION_TARGET(lePositionTarget)
LE_CONDITION_TARGET(leValue1Target)
LE_CONDITION_TARGET(leValue2Target)
LE_CONDITION_TARGET(leValue3Target)
LE_CONDITION_TARGET(leChannelTarget)
LE_CONDITION_TARGET(leLengthTarget)
LE_CONDITION_TARGET(leFlagsTarget)
LE_CONDITION_TARGET(leNameTypeTarget)
LE_CONDITION_TARGET(leVariableTypeTarget)
LE_CONDITION_TARGET(leContainerTypeTarget)
LE_CONDITION_TARGET(leMediaTypeTarget)
#undef LE_CONDITION_EXTRA
// The event counter runs on across the subjects of a run.
#define LE_CONDITION_EXTRA                                                                                   \
    void setContext(const uint8* block) override;                                                            \
    void updateContext(const uint8* block) override;
LE_CONDITION_TARGET(leHistoryTarget)
#undef LE_CONDITION_EXTRA
#undef LE_CONDITION_TARGET

class leTypesTarget : public leConditionTarget
{
    CM_DECLARE_CLASS(leTypesTarget, leConditionTarget)

    leTypesTarget();
    // `first` is the type index (0 "Note").
    leTypesTarget(int32 comparison, double first, double second);
    leTypesTarget(const leTypesTarget& other) = default;

    bool print(Veltraxon::String& text, bool raw) const override;
    bool evaluate(const leEventRef& event) override;
    void operators(std::vector<int32>& codes) const override;
    bool parse(const char16* text) override;
    void setOperator(int32 kind, int32 code) override;

    // classMode: the first parameter names a project class (getText).
    uint8 getSecondFlag() const { return secondFlag; }
    void setSecondFlag(uint8 value) { secondFlag = value; }
    const FString& getText() const { return text; }
    void setText(const char16* value) { text.assign(value ? value : u""); }

    // The condition's form, then the class name.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

private:
    uint8 secondFlag = 0;
    FString text;
};

class leActionBase : public CmObject
{
    CM_DECLARE_CLASS(leActionBase, CmObject)

    static constexpr int32 kEndOfCodes = 355;

    leActionBase() = default;
    leActionBase(const leActionBase& other);
    leActionBase& operator=(const leActionBase&) = delete;
    ~leActionBase() override;

    // Appends a blank, the target word, a blank, the operation word and the
    // parameters (keywords when raw, else display texts); false when
    // nothing was appended.
    virtual bool print(Veltraxon::String& text, bool raw) const;
    // The operation codes the target offers, ended by 355; the base offers
    // none and answers false.
    virtual bool operations(std::vector<int32>& codes) const;
    virtual int32 apply(const leEventRef& /*event*/) { return 0; }
    virtual int32 parse(const char16* /*text*/) { return 0; }
    virtual int32 firstQuery() const { return 0; }
    virtual int32 secondQuery() const { return 0; }
    virtual bool parameterText(int32 index, Veltraxon::String& text) const;
    // The cell editor of a parameter column (2 or 3) over the action's own
    // value, null where the target gives none (leeditors.cpp).
    virtual CmObject* createParameterControl(int32 column);
    virtual int32 thirdQuery() const { return 0; }
    virtual void setOperation(int32 /*kind*/, int32 /*code*/) {}
    // How many parameters the operation takes.
    virtual int32 parameterCount(int32 operation) const;
    // Before a run; the name action numbers from 0 again.
    virtual void beginRun() {}

    CmObject* getPreset() const { return preset; }
    void setPreset(CmObject* owner) { preset = owner; }
    uint8 getFlag() const { return flag; }
    void setFlag(uint8 value) { flag = value; }
    int32 getTarget() const { return target; }
    int32 getOperation() const { return operation; }
    void setOperationCode(int32 code) { operation = code; }
    UValue* getParameter1() const { return parameter1; }
    UValue* getParameter2() const { return parameter2; }
    // Takes over the caller's reference (null clears).
    void setParameters(UValue* first, UValue* second);

    // The flag (16 bits), the operation, the target code, then both
    // parameters as objects. The class decides the target: a stored code is
    // read over, never taken.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

protected:
    leActionBase(int32 target) : target(target) {}
    // The preset, the operation (unless negative) and the two values.
    void build(CmObject* owner, int32 code, UValue* first, UValue* second);

    CmObject* preset = nullptr;
    uint8 flag = 0;
    int32 target = 0;
    int32 operation = 0;
    UValue* parameter1 = nullptr;
    UValue* parameter2 = nullptr;
};

// The action targets. Each but the track operation keeps one word of its own
// (Flags two; Types a text and two words).
class leActionTargetStart : public leActionBase
{
    CM_DECLARE_CLASS(leActionTargetStart, leActionBase)
    leActionTargetStart() : leActionBase(4000) {}
    // Two float values 0 to 2^31.
    leActionTargetStart(CmObject* owner, int32 operation, double first, double second);
    leActionTargetStart(const leActionTargetStart& other);
    ~leActionTargetStart() override;
    bool print(Veltraxon::String& text, bool raw) const override;
    bool operations(std::vector<int32>& codes) const override;
    // Moves the subject in the working domain (seconds in a linear edit
    // context, else project ticks): by an amount, to a time, scaled, rounded
    // to a multiple, at random or to its own end.
    int32 apply(const leEventRef& event) override;
    int32 parse(const char16* text) override;
    void setOperation(int32 kind, int32 code) override;
    // The unit counts as a second parameter for move, add, subtract, set.
    int32 parameterCount(int32 operation) const override;
    // A new unit (parameter 2) puts a time value of 0 in the unit's domain
    // in place of the amount.
    void update(CmObject* sender, int32 message) override;
    // Listens to the unit value the line holds now.
    void watchUnit();
    // After reading: moving by and setting to need a unit and a time value
    // of their own classes; another class gives way to one of the right
    // class with its number.
    void repairParameters();
    int32 word = 0;

private:
    UValue* watched = nullptr;
};

class leActionTargetValue1 : public leActionBase
{
    CM_DECLARE_CLASS(leActionTargetValue1, leActionBase)
    leActionTargetValue1() : leActionBase(4002) {}
    leActionTargetValue1(CmObject* owner, int32 operation, double first, double second);
    leActionTargetValue1(const leActionTargetValue1& other) = default;
    bool print(Veltraxon::String& text, bool raw) const override;
    bool operations(std::vector<int32>& codes) const override;
    int32 apply(const leEventRef& event) override;
    int32 parse(const char16* text) override;
    void setOperation(int32 kind, int32 code) override;
    int32 word = 0;
};

class leActionTargetValue2 : public leActionBase
{
    CM_DECLARE_CLASS(leActionTargetValue2, leActionBase)
    leActionTargetValue2() : leActionBase(4003) {}
    leActionTargetValue2(CmObject* owner, int32 operation, double first, double second);
    leActionTargetValue2(const leActionTargetValue2& other) = default;
    bool print(Veltraxon::String& text, bool raw) const override;
    bool operations(std::vector<int32>& codes) const override;
    int32 apply(const leEventRef& event) override;
    int32 parse(const char16* text) override;
    void setOperation(int32 kind, int32 code) override;
    int32 word = 0;
};

class leActionTargetValue3 : public leActionBase
{
    CM_DECLARE_CLASS(leActionTargetValue3, leActionBase)
    leActionTargetValue3() : leActionBase(4004) {}
    leActionTargetValue3(CmObject* owner, int32 operation, double first, double second);
    leActionTargetValue3(const leActionTargetValue3& other) = default;
    bool print(Veltraxon::String& text, bool raw) const override;
    bool operations(std::vector<int32>& codes) const override;
    int32 apply(const leEventRef& event) override;
    int32 parse(const char16* text) override;
    void setOperation(int32 kind, int32 code) override;
    int32 word = 0;
};

class leActionTargetChannel : public leActionBase
{
    CM_DECLARE_CLASS(leActionTargetChannel, leActionBase)
    leActionTargetChannel() : leActionBase(4005) {}
    leActionTargetChannel(CmObject* owner, int32 operation, double first, double second);
    leActionTargetChannel(const leActionTargetChannel& other) = default;
    bool print(Veltraxon::String& text, bool raw) const override;
    bool operations(std::vector<int32>& codes) const override;
    int32 apply(const leEventRef& event) override;
    int32 parse(const char16* text) override;
    void setOperation(int32 kind, int32 code) override;
    int32 word = 0;
};

class leActionTargetLength : public leActionBase
{
    CM_DECLARE_CLASS(leActionTargetLength, leActionBase)
    leActionTargetLength() : leActionBase(4001) {}
    // Only the first number is taken.
    leActionTargetLength(CmObject* owner, int32 operation, double first, double second);
    leActionTargetLength(const leActionTargetLength& other) = default;
    bool print(Veltraxon::String& text, bool raw) const override;
    bool operations(std::vector<int32>& codes) const override;
    int32 apply(const leEventRef& event) override;
    int32 parse(const char16* text) override;
    void setOperation(int32 kind, int32 code) override;
    int32 word = 0;
};

class leActionTargetTypes : public leActionBase
{
    CM_DECLARE_CLASS(leActionTargetTypes, leActionBase)
    leActionTargetTypes() : leActionBase(4006) {}
    leActionTargetTypes(const leActionTargetTypes& other) = default;
    // The action's form, then the class name.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    bool print(Veltraxon::String& text, bool raw) const override;
    bool operations(std::vector<int32>& codes) const override;
    int32 apply(const leEventRef& event) override;
    int32 parse(const char16* text) override;
    void setOperation(int32 kind, int32 code) override;
    FString text;
    int32 firstWord = 0;
    int32 secondWord = 0;
};

class leActionTargetFlags : public leActionBase
{
    CM_DECLARE_CLASS(leActionTargetFlags, leActionBase)
    leActionTargetFlags() : leActionBase(4008) {}
    leActionTargetFlags(CmObject* owner, int32 operation, int32 flags);
    leActionTargetFlags(const leActionTargetFlags& other) = default;
    bool print(Veltraxon::String& text, bool raw) const override;
    bool operations(std::vector<int32>& codes) const override;
    int32 apply(const leEventRef& event) override;
    int32 parse(const char16* text) override;
    void setOperation(int32 kind, int32 code) override;
    int32 firstWord = 0;
    int32 secondWord = 0;
};

class leActionTargetTrackOp : public leActionBase
{
    CM_DECLARE_CLASS(leActionTargetTrackOp, leActionBase)
    leActionTargetTrackOp() : leActionBase(4012) {}
    leActionTargetTrackOp(const leActionTargetTrackOp& other) = default;
    // After reading: the operation's own parameters, the first keeping the
    // number that was read.
    void repairParameters();
    bool print(Veltraxon::String& text, bool raw) const override;
    bool operations(std::vector<int32>& codes) const override;
    int32 apply(const leEventRef& event) override;
    int32 parse(const char16* text) override;
    void setOperation(int32 kind, int32 code) override;
};

class leActionTargetName : public leActionBase
{
    CM_DECLARE_CLASS(leActionTargetName, leActionBase)
    leActionTargetName() : leActionBase(4007) {}
    leActionTargetName(const leActionTargetName& other) = default;
    bool print(Veltraxon::String& text, bool raw) const override;
    bool operations(std::vector<int32>& codes) const override;
    int32 apply(const leEventRef& event) override;
    int32 parse(const char16* text) override;
    void setOperation(int32 kind, int32 code) override;
    void beginRun() override { counter = 0; }
    // The name the operation gives a subject named `current`; "Date" stands
    // for `date`. "Generate Name" counts on.
    FString makeName(const char16* current, const char16* date);
    int32 counter = 0;
    int32 word = 0;
};

class leActionTargetTrim : public leActionBase
{
    CM_DECLARE_CLASS(leActionTargetTrim, leActionBase)
    leActionTargetTrim() : leActionBase(4013) {}
    leActionTargetTrim(CmObject* owner, int32 operation, double first, double second);
    leActionTargetTrim(const leActionTargetTrim& other) = default;
    bool print(Veltraxon::String& text, bool raw) const override;
    bool operations(std::vector<int32>& codes) const override;
    int32 apply(const leEventRef& event) override;
    int32 parse(const char16* text) override;
    void setOperation(int32 kind, int32 code) override;
    int32 word = 0;
};

class leActionTargetColor : public leActionBase
{
    CM_DECLARE_CLASS(leActionTargetColor, leActionBase)
    // The operation is always "Set to fixed value" (312).
    leActionTargetColor() : leActionBase(4014) { operation = 312; }
    leActionTargetColor(CmObject* owner, int32 operation, double number);
    leActionTargetColor(const leActionTargetColor& other) = default;
    bool print(Veltraxon::String& text, bool raw) const override;
    bool operations(std::vector<int32>& codes) const override;
    int32 apply(const leEventRef& event) override;
    int32 parse(const char16* text) override;
    void setOperation(int32 kind, int32 code) override;
    int32 word = 0;
};
