/*
 * Gives skin scripts their host objects: the engine makes them through the create functions and
 * then reads, writes and calls them by numeric id. The ids come from static tables collected in
 * one class record per class, and the same numbers select the branch in getProperty(),
 * setProperty() and invoke(), so a table and its handlers must change together. Arguments arrive
 * as variants and pass through the ScriptValues converters, which turn unsuitable values into 0,
 * false or null instead of failing. Objects that wrap host pictures, ports or timers manage those
 * lifetimes themselves, by reference counts or by outright ownership. Running timers are also kept
 * in one shared set, through which a context that goes away can stop its own.
 */
#include "gui/script/uscriptobjects.h"

#include "base/messages/fmessage.h"
#include "base/utilities/fconsole.h"
#include "gui/application/uapplication.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufilmstrip.h"
#include "gui/graphics/upen.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uview.h"
#include "gui/windows/utimer.h"

#include <cmath>
#include <set>

using namespace Veltraxon;

// ---- Values ------------------------------------------------------------------

namespace ScriptValues
{

namespace
{
// Strips the two ownership flags, so a string or number is recognised whoever owns its memory.
uint16 plainKind(const Variant& value)
{
    return static_cast<uint16>(value.type & ~(Variant::kOwner | ScriptTypes::kScriptAllocated));
}
} // namespace

// Truncates toward zero: 2.7 gives 2 and -2.7 gives -2. Text gives 0 even when it spells a number.
int64 number(const Variant& value)
{
    switch (plainKind(value))
    {
    case Variant::kInteger:
        return value.intValue;
    case Variant::kFloat:
        // Tested before the limits, so an infinity becomes 0 and not the largest or smallest
        // integer.
        if (!std::isfinite(value.floatValue)) return 0;
        // Casting a double outside the int64 range is undefined. 9.2e18 lies a little below 2^63,
        // so whatever passes both limits fits.
        if (value.floatValue >= 9.2e18) return INT64_MAX;
        if (value.floatValue <= -9.2e18) return INT64_MIN;
        return static_cast<int64>(value.floatValue);
    default:
        return 0;
    }
}

// Keeps the fraction that number() drops; the width and height of a "Rect" depend on it.
double real(const Variant& value)
{
    switch (plainKind(value))
    {
    case Variant::kInteger:
        return static_cast<double>(value.intValue);
    case Variant::kFloat:
        return value.floatValue;
    default:
        return 0;
    }
}

// Floats get two decimals, so 1.5 becomes "1.50". A string variant with a null pointer counts as
// an empty text and still answers true, so callers that need content must test for that
// themselves. For other kinds the output is left as it was.
bool text(const Variant& value, Veltraxon::String& out)
{
    switch (plainKind(value))
    {
    case Variant::kInteger:
        out.printf(u"%lld", static_cast<long long>(value.intValue));
        return true;
    case Variant::kFloat:
        out.printf(u"%.2lf", value.floatValue);
        return true;
    case Variant::kString8:
        // Bytes that do not convert as UTF-8 are taken over as they stand, so the text is not
        // lost.
        if (!value.string8 || !out.fromUtf8(value.string8)) out.assign(value.string8 ? value.string8 : "");
        return true;
    case Variant::kString16:
        out.assign(value.string16 ? value.string16 : u"");
        return true;
    default:
        return false;
    }
}

// 16-bit text is refused even if it holds plain letters. The pointer is the variant's own, so it
// must not be freed or kept beyond the variant's string.
const char* name(const Variant& value)
{
    if (plainKind(value) != Variant::kString8 || !value.string8 || !*value.string8) return nullptr;
    return value.string8;
}

// The old content is cleared while its type is still in place. The type is then assigned whole,
// which also drops any ownership flag.
void setInteger(Variant& value, int64 number)
{
    value.clear();
    value.type = Variant::kInteger;
    value.intValue = number;
}

// Takes the upper byte of each channel and loses the lower one: red 0xFF00, green 0x8000 and blue
// 0x1200 give 0x1280FF. USDrawDevice::invoke() does the reverse for "setPen".
int32 colorToInteger(uint16 red, uint16 green, uint16 blue)
{
    return int32((red >> 8) | ((green >> 8) << 8) | ((blue >> 8) << 16));
}

} // namespace ScriptValues

namespace
{

using namespace ScriptValues;

// The class name must be that of Object, since the static_cast relies on it and the compiler
// cannot check the match. The callers treat the result as borrowed and do not release it.
template <typename Object>
Object* scriptObjectOfClass(const Variant& value, const char* className)
{
    if ((value.type & ~Variant::kOwner) != Variant::kObject || !value.object) return nullptr;
    return static_cast<Object*>(CmObject::castFromUnknown(value.object, className));
}

// A text shown to the user: the first argument's text form, when not empty.
bool scriptFirstText(const ScriptArguments& arguments, Veltraxon::String& out)
{
    return arguments.count >= 1 && arguments.values && text(arguments.values[0], out) && !out.isEmpty();
}

// C++ has no arrays of length zero and the table macro needs an array to measure, so classes
// without properties or methods share these one-row placeholders.
ScriptPropertyInfo scriptNoProperties[] = {{kScriptPlaceholderId, "", 0}};
ScriptMethodInfo scriptNoMethods[] = {{kScriptPlaceholderId, "", 0, 0}};

// ---- Create functions

FScriptContext* scriptCallerContext(ScriptArguments* arguments)
{
    // An object made without a context still works in part: a console then prints nothing, and a
    // timer reports no error and calls no function.
    return arguments ? FScriptContext::fromContext(arguments->context) : nullptr;
}

IScriptObject* createApplicationObject(ScriptArguments*)
{
    return new USApplication;
}

IScriptObject* createConsoleObject(ScriptArguments* arguments)
{
    return new USConsole(scriptCallerContext(arguments));
}

IScriptObject* createAlertObject(ScriptArguments*)
{
    return new USAlert;
}

IScriptObject* createSkinObject(ScriptArguments*)
{
    return new USSkin;
}

IScriptObject* createSchemeObject(ScriptArguments*)
{
    return new USScheme;
}

// Starts unbound: until setView() supplies a view, reading or writing a property answers
// kResultFalse.
IScriptObject* createViewObject(ScriptArguments*)
{
    return new USView;
}

// Starts without a port, and drawing calls answer kResultFalse until setPort() supplies one.
IScriptObject* createPortObject(ScriptArguments*)
{
    return new USDrawDevice;
}

// Takes an optional period and an optional function. Both go through setProperty(), so they obey
// the same limits as later assignments; what is missing or unsuitable leaves the defaults of 100
// and no function.
IScriptObject* createTimerObject(ScriptArguments* arguments)
{
    auto* timer = new USTimer(scriptCallerContext(arguments));
    const int32 count = arguments && arguments->values ? arguments->count : 0;
    if (count >= 1)
    {
        // A borrowed copy of the argument. Its type may carry the owner flag, so it is reset to
        // kEmpty after use; otherwise the local variant could act as the owner of something the
        // argument still holds.
        Variant period;
        period.type = arguments->values[0].type;
        period.intValue = arguments->values[0].intValue;
        timer->setProperty(0, period);
        period.type = Variant::kEmpty;
    }
    if (count >= 2 && (arguments->values[1].type & ~Variant::kOwner) == ScriptTypes::kScriptFunction)
        timer->setProperty(1, arguments->values[1]);
    return timer;
}

// Two arguments are a size at the origin, four are the sides and not a size: (30, 20) gives 0, 0,
// 30, 20, while (10, 10, 40, 30) is 30 wide and 20 high. With any other count the arguments are
// ignored.
IScriptObject* createRectObject(ScriptArguments* arguments)
{
    const int32 count = arguments && arguments->values ? arguments->count : 0;
    auto side = [arguments](int32 i) { return static_cast<int32>(number(arguments->values[i])); };
    if (count == 2) return new USRect(URect(0, 0, side(0), side(1)));
    if (count == 4) return new USRect(URect(side(0), side(1), side(2), side(3)));
    return new USRect;
}

// Larger pictures are refused: a script's size is outside input.
constexpr int64 kScriptBitmapMaxSide = 8192;

// Width and height default to 1 and the depth to 0. A refused size or depth still yields an
// object, but one without a picture: its width and height read 0 and "getSection" fails.
IScriptObject* createBitmapObject(ScriptArguments* arguments)
{
    const int32 count = arguments && arguments->values ? arguments->count : 0;
    const int64 width = count >= 1 ? number(arguments->values[0]) : 1;
    const int64 height = count >= 2 ? number(arguments->values[1]) : 1;
    const int64 depth = count >= 3 ? number(arguments->values[2]) : 0;
    // Checked in 64 bits before the narrowing below; a width of 4294967297 would otherwise wrap to
    // 1 and pass.
    if (width < 1 || height < 1 || width > kScriptBitmapMaxSide || height > kScriptBitmapMaxSide ||
        (depth != 0 && depth != 1 && depth != 8 && depth != 16 && depth != 24 && depth != 32))
        return new USBitmap(nullptr);
    auto* bitmap = new UDIBitmap(UPoint(int32(width), int32(height)), int(depth));
    auto* object = new USBitmap(bitmap);
    // The script object took its own reference in its constructor, so the creator's is dropped
    // here and the picture lives as long as its holders.
    bitmap->releaseRef();
    return object;
}

// ---- Class tables

ScriptPropertyInfo scriptApplicationProperties[] = {{0, "name", 0}, {1, "version", 0}};
// A method row starts with the id that invoke() receives, then the name and the argument count.
// The count here is the full form; USApplication::invoke() also accepts two arguments.
ScriptMethodInfo scriptApplicationMethods[] = {{0, "command", 3, 0}};
ScriptMethodInfo scriptConsoleMethods[] = {{0, "print", 1, 0}};
ScriptMethodInfo scriptAlertMethods[] = {{0, "warn", 1, 0}};
ScriptPropertyInfo scriptTimerProperties[] = {{0, "period", 0}, {1, "onTimer", 0}};
ScriptMethodInfo scriptTimerMethods[] = {{0, "start", 0, 0}, {1, "kill", 0, 0}};
ScriptPropertyInfo scriptRectProperties[] = {{0, "left", 0},   {1, "top", 0},   {2, "right", 0},
                                             {3, "bottom", 0}, {4, "width", 0}, {5, "height", 0}};
ScriptMethodInfo scriptRectMethods[] = {{0, "set", 4, 0}};
ScriptPropertyInfo scriptBitmapProperties[] = {{0, "width", 0}, {1, "height", 0}};
ScriptMethodInfo scriptBitmapMethods[] = {{0, "getSection", 1, 0}};
ScriptMethodInfo scriptSkinMethods[] = {{0, "getBitmap", 1, 0}, {1, "addBitmap", 2, 0}};
// The names come from the scheme's own tables (their first entries).
ScriptPropertyInfo scriptSchemeProperties[] = {{0, UScheme::metricName(0), 0},
                                               {16, UScheme::colorName(0), 0}};
ScriptMethodInfo scriptSchemeMethods[] = {{0, "getColor", 1, 0}};
ScriptPropertyInfo scriptViewProperties[] = {{0, "title", 0}, {1, "width", 0}, {2, "height", 0}};
// USDrawDevice::invoke() uses the id as an index into this table to find the argument count, so
// the rows must stay in id order, starting at 0 and without gaps.
ScriptMethodInfo scriptPortMethods[] = {{0, "lineTo", 2, 0},
                                        {1, "moveTo", 2, 0},
                                        {2, "setPen", 1, 0},
                                        {3, "drawString", 3, 0},
                                        {4, "drawBitmap", 3, 0}};

// The running timers (each holds itself while it runs), so that a context
// that goes stops its own.
std::set<USTimer*>& scriptRunningTimers()
{
    // Allocated once and not deleted, so a timer destroyed while the program's statics are being
    // torn down can still take itself out.
    static auto* timers = new std::set<USTimer*>;
    return *timers;
}

} // namespace

// Expands to two initialisers, the row count and the table, so a new row is counted by itself. It
// works on real arrays; a pointer would give a wrong count.
#define QUIVRA_SCRIPT_TABLE(table) static_cast<int32>(sizeof(table) / sizeof(table[0])), table

// The record holds the class name, the create function, then the counted property and method
// tables. All objects of a class return the same record from getClass().
ScriptClassInfo USApplication::classInfo = {"Application", createApplicationObject,
                                            QUIVRA_SCRIPT_TABLE(scriptApplicationProperties),
                                            QUIVRA_SCRIPT_TABLE(scriptApplicationMethods)};
ScriptClassInfo USConsole::classInfo = {"Console", createConsoleObject,
                                        QUIVRA_SCRIPT_TABLE(scriptNoProperties),
                                        QUIVRA_SCRIPT_TABLE(scriptConsoleMethods)};
ScriptClassInfo USAlert::classInfo = {"Alert", createAlertObject, QUIVRA_SCRIPT_TABLE(scriptNoProperties),
                                      QUIVRA_SCRIPT_TABLE(scriptAlertMethods)};
ScriptClassInfo USTimer::classInfo = {"Timer", createTimerObject, QUIVRA_SCRIPT_TABLE(scriptTimerProperties),
                                      QUIVRA_SCRIPT_TABLE(scriptTimerMethods)};
ScriptClassInfo USRect::classInfo = {"Rect", createRectObject, QUIVRA_SCRIPT_TABLE(scriptRectProperties),
                                     QUIVRA_SCRIPT_TABLE(scriptRectMethods)};
ScriptClassInfo USBitmap::classInfo = {"Bitmap", createBitmapObject,
                                       QUIVRA_SCRIPT_TABLE(scriptBitmapProperties),
                                       QUIVRA_SCRIPT_TABLE(scriptBitmapMethods)};
ScriptClassInfo USSkin::classInfo = {"Skin", createSkinObject, QUIVRA_SCRIPT_TABLE(scriptNoProperties),
                                     QUIVRA_SCRIPT_TABLE(scriptSkinMethods)};
ScriptClassInfo USScheme::classInfo = {"Scheme", createSchemeObject,
                                       QUIVRA_SCRIPT_TABLE(scriptSchemeProperties),
                                       QUIVRA_SCRIPT_TABLE(scriptSchemeMethods)};
ScriptClassInfo USView::classInfo = {"View", createViewObject, QUIVRA_SCRIPT_TABLE(scriptViewProperties),
                                     QUIVRA_SCRIPT_TABLE(scriptNoMethods)};
ScriptClassInfo USDrawDevice::classInfo = {"Port", createPortObject, QUIVRA_SCRIPT_TABLE(scriptNoProperties),
                                           QUIVRA_SCRIPT_TABLE(scriptPortMethods)};

#undef QUIVRA_SCRIPT_TABLE

// ---- "Application" -----------------------------------------------------------------

ScriptClassInfo* USApplication::getClass()
{
    return &classInfo;
}

// Name and version are read-only: an assignment is ignored without an error.
tresult USApplication::setProperty(uint8, const Variant&)
{
    return kResultOk;
}

// The text is copied into a member because the variant gets just a pointer, without the owner
// flag. That pointer holds until the same property is read again or this object goes. Ids above 1
// leave the value untouched.
tresult USApplication::getProperty(uint8 id, Variant& value)
{
    if (id > 1) return kResultOk;
    UApplication* application = UApplication::current();
    if (!application) return kResultFalse;
    Veltraxon::String& kept = id == 0 ? name : version;
    kept.assign(id == 0 ? application->getName() : application->getVersion());
    value.clear();
    if (kept.isWide())
    {
        value.type = Variant::kString16;
        value.string16 = kept.text16();
    }
    else
    {
        value.type = Variant::kString8;
        value.string8 = kept.text8();
    }
    return kResultOk;
}

// Takes a category, a command and an optional flag. A flag of integer 0 asks whether the command
// could be executed without executing it; a flag of another kind is ignored, so the command is
// performed. A refused command is a result of 0 with kResultOk, while kResultFalse means unusable
// arguments.
tresult USApplication::invoke(uint8 id, const ScriptArguments& arguments, Variant& result)
{
    if (id != 0 || arguments.count < 2 || !arguments.values) return kResultFalse;
    const char* category = ScriptValues::name(arguments.values[0]);
    const char* command = ScriptValues::name(arguments.values[1]);
    if (!category || !command) return kResultFalse;
    bool perform = true;
    if (arguments.count >= 3 && (arguments.values[2].type & ~Variant::kOwner) == Variant::kInteger)
        perform = arguments.values[2].intValue != 0;
    GCommandManager& manager = GCommandManager::instance();
    const tresult answer =
        perform ? manager.executeCommand(category, command) : manager.canExecuteCommand(category, command);
    setInteger(result, answer == kResultOk ? 1 : 0);
    return kResultOk;
}

// ---- "Console" -----------------------------------------------------------------------

ScriptClassInfo* USConsole::getClass()
{
    return &classInfo;
}

tresult USConsole::invoke(uint8 id, const ScriptArguments& arguments, Variant&)
{
    if (id != 0) return kResultOk;
    Veltraxon::String line;
    if (!scriptFirstText(arguments, line)) return kResultOk;
    // Without a context or a console the line is dropped silently.
    if (context && context->getConsole())
    {
        line.toWideString(65001);
        context->getConsole()->writeDeferred(line.text16());
    }
    return kResultOk;
}

// ---- "Alert" -------------------------------------------------------------------------

ScriptClassInfo* USAlert::getClass()
{
    return &classInfo;
}

// A number is shown in its text form, so 3 appears as "3"; an object, a function or an empty text
// shows no alert.
tresult USAlert::invoke(uint8 id, const ScriptArguments& arguments, Variant&)
{
    if (id != 0) return kResultOk;
    Veltraxon::String message;
    if (!scriptFirstText(arguments, message)) return kResultOk;
    message.toWideString(65001);
    UAlert::showMessage(message.text16());
    return kResultOk;
}

// ---- "Timer" -------------------------------------------------------------------------

USTimer::USTimer(FScriptContext* owner) : context(owner) {}

// A running timer holds a reference to itself, so stop() has normally run before this. If a timer
// is still there, it is destroyed and taken out of the set without the releaseRef() of stop(),
// since the object is already going.
USTimer::~USTimer()
{
    if (timer)
    {
        UTimer::destroy(timer);
        timer = nullptr;
        scriptRunningTimers().erase(this);
    }
}

ScriptClassInfo* USTimer::getClass()
{
    return &classInfo;
}

// Undoes a start. The member is cleared first, so a nested call returns at once and the reference
// is given back once per run. The receiver is cleared before the timer is destroyed, so that no
// tick arrives here in between.
void USTimer::stop()
{
    if (!timer) return;
    UTimer* running = timer;
    timer = nullptr;
    running->clearReceiver();
    UTimer::destroy(running);
    scriptRunningTimers().erase(this);
    releaseRef(); // the hold of the running timer; may be the last
}

void USTimer::contextGoing(FScriptContext* going)
{
    // Collected first, because stop() erases from the set and would invalidate the iterator of a
    // loop over it.
    std::vector<USTimer*> due;
    for (USTimer* timer : scriptRunningTimers())
        if (timer->context == going) due.push_back(timer);
    for (USTimer* timer : due)
    {
        // Must precede stop(), which may release the last reference and delete the object.
        timer->context = nullptr;
        timer->stop();
    }
}

// Counts the timers of all contexts together.
int32 USTimer::countRunning()
{
    return static_cast<int32>(scriptRunningTimers().size());
}

tresult USTimer::setProperty(uint8 id, const Variant& value)
{
    if (id == 0)
    {
        const uint16 kind = static_cast<uint16>(value.type & ~Variant::kOwner);
        if (kind != Variant::kInteger && kind != Variant::kFloat) return kResultOk;
        double wanted = kind == Variant::kInteger ? double(value.intValue) : value.floatValue;
        if (!(wanted > 0)) wanted = 0; // NaN too
        // Limited before the cast, since converting a double beyond the uint32 range is undefined:
        // 5000000000 becomes 4294967295.
        if (wanted > 4294967295.0) wanted = 4294967295.0;
        const auto clamped = static_cast<uint32>(wanted);
        if (clamped != 0) period = clamped;
    }
    else if (id == 1)
        function = (value.type & ~Variant::kOwner) == ScriptTypes::kScriptFunction
                       ? static_cast<int32>(value.intValue & 0xFFFFFFFF)
                       : 0;
    return kResultOk;
}

tresult USTimer::getProperty(uint8 id, Variant& value)
{
    if (id == 0)
        setInteger(value, period);
    else if (id == 1)
    {
        value.clear();
        value.type = ScriptTypes::kScriptFunction;
        // Widened through uint32, so a handle with its top bit set is not sign-extended and
        // matches the low 32 bits that setProperty() takes.
        value.intValue = static_cast<uint32>(function);
    }
    return kResultOk;
}

// Starting a running timer answers 1 and changes nothing, which keeps it to one self-reference and
// one host timer. Starting without a function reports an error and answers 0. Killing answers 1
// even if nothing was running.
tresult USTimer::invoke(uint8 id, const ScriptArguments&, Variant& result)
{
    if (id == 0)
    {
        setInteger(result, 1);
        if (timer) return kResultOk;
        if (!function)
        {
            if (context && context->getContext())
                context->getContext()->reportError("Timer::onTimer not assigned!", 0);
            setInteger(result, 0);
            return kResultOk;
        }
        // Matched by the releaseRef() in stop(). It lets a timer go on ticking after the script
        // has dropped its last reference to it.
        retain(); // held while it runs
        scriptRunningTimers().insert(this);
        timer = new UTimer(this, 0, period);
    }
    else if (id == 1)
    {
        setInteger(result, 1);
        stop();
    }
    return kResultOk;
}

// Runs the script function for one tick. The timer goes on if the function returns a non-zero
// integer; a failed call, no result or a float such as 1.0 stops it.
bool USTimer::notify(FMessage& message)
{
    if (!message.isMessage("Timer")) return false;
    if (!timer || !context || !function || !context->getContext()) return true;
    retain(); // the function may kill the timer
    ScriptArguments none{0, nullptr, context->getContext()};
    Variant answer;
    const bool called = context->getContext()->callFunction(0, function, &none, &answer) == kResultOk;
    // Read before the answer is freed on the next line.
    const bool keep = called && (answer.type & ~Variant::kOwner) == Variant::kInteger && answer.intValue != 0;
    scriptFreeAllocated(answer);
    // Does nothing if the function has already killed the timer; a kill therefore holds even when
    // the function then returns 1.
    if (!keep) stop();
    // May delete the object, so no member is touched after it.
    releaseRef();
    return true;
}

// ---- "Rect" --------------------------------------------------------------------------

ScriptClassInfo* USRect::getClass()
{
    return &classInfo;
}

// Setting a side moves that side alone and so changes the size; setting the width or height keeps
// left or top and moves the opposite side.
tresult USRect::setProperty(uint8 id, const Variant& value)
{
    const auto side = static_cast<int32>(number(value));
    switch (id)
    {
    case 0:
        rect.left = side;
        break;
    case 1:
        rect.top = side;
        break;
    case 2:
        rect.right = side;
        break;
    case 3:
        rect.bottom = side;
        break;
    case 4:
        // The sum is truncated, not the width: left -10 with width 5.5 gives -4.5 and so right -4,
        // where truncating the width first would give -5.
        rect.right = static_cast<int32>(std::trunc(double(rect.left) + real(value)));
        break;
    case 5:
        rect.bottom = static_cast<int32>(std::trunc(double(rect.top) + real(value)));
        break;
    default:
        break;
    }
    return kResultOk;
}

tresult USRect::getProperty(uint8 id, Variant& value)
{
    switch (id)
    {
    case 0:
        setInteger(value, rect.left);
        break;
    case 1:
        setInteger(value, rect.top);
        break;
    case 2:
        setInteger(value, rect.right);
        break;
    case 3:
        setInteger(value, rect.bottom);
        break;
    case 4:
        // Subtracted in 64 bits, as sides far apart exceed int32: right 2147483647 and left -1
        // give 2147483648. Reversed sides give a negative width.
        setInteger(value, int64(rect.right) - rect.left);
        break;
    case 5:
        setInteger(value, int64(rect.bottom) - rect.top);
        break;
    default:
        break;
    }
    return kResultOk;
}

// Replaces all four sides at once; with fewer than four arguments the rectangle stays as it was.
tresult USRect::invoke(uint8 id, const ScriptArguments& arguments, Variant&)
{
    if (id != 0 || arguments.count < 4 || !arguments.values) return kResultOk;
    rect = URect(int32(number(arguments.values[0])), int32(number(arguments.values[1])),
                 int32(number(arguments.values[2])), int32(number(arguments.values[3])));
    return kResultOk;
}

// ---- "Bitmap" ------------------------------------------------------------------------

USBitmap::USBitmap(UBitmap* picture) : bitmap(picture)
{
    // This reference is the object's own and is released in the destructor; whoever created the
    // picture still has to release theirs.
    if (bitmap) bitmap->retain();
}

USBitmap::~USBitmap()
{
    if (bitmap) bitmap->releaseRef();
}

ScriptClassInfo* USBitmap::getClass()
{
    return &classInfo;
}

tresult USBitmap::setProperty(uint8, const Variant&)
{
    return kResultOk;
}

tresult USBitmap::getProperty(uint8 id, Variant& value)
{
    if (id == 0)
        setInteger(value, bitmap ? bitmap->getWidth() : 0);
    else if (id == 1)
        setInteger(value, bitmap ? bitmap->getHeight() : 0);
    return kResultOk;
}

// Answers a new "Bitmap" for a part of this one. The argument must be a "Rect" with a positive
// width and height; an empty or reversed one is refused.
tresult USBitmap::invoke(uint8 id, const ScriptArguments& arguments, Variant& result)
{
    if (id != 0 || arguments.count < 1 || !arguments.values || !bitmap) return kResultFalse;
    auto* area = scriptObjectOfClass<USRect>(arguments.values[0], "USRect");
    if (!area || area->rect.right <= area->rect.left || area->rect.bottom <= area->rect.top)
        return kResultFalse;
    UBitmap* section = UBitmapSection::fromDescription(bitmap, area->rect, true);
    if (!section) return kResultFalse;
    auto* object = new USBitmap(section);
    // The new object holds the section now, so the reference from its creation is given back.
    section->releaseRef();
    result.clear();
    // The owner flag passes the new object's reference to the receiver, unlike the cached objects
    // that USSkin::invoke() hands out.
    result.type = Variant::kObject | Variant::kOwner;
    result.object = static_cast<IScriptObject*>(object);
    return kResultOk;
}

// ---- "Skin" --------------------------------------------------------------------------

USSkin::~USSkin()
{
    emptyCache();
}

ScriptClassInfo* USSkin::getClass()
{
    return &classInfo;
}

// Gives back the one reference the cache holds on each object. It expects no null entries, which
// is why a failed lookup must remove its own.
void USSkin::emptyCache()
{
    for (auto& [name, bitmap] : cache)
        bitmap->releaseRef();
    cache.clear();
}

// The cached pictures came from the earlier description, so each name has to be looked up again in
// the new one.
void USSkin::skinChanged()
{
    emptyCache();
}

tresult USSkin::invoke(uint8 id, const ScriptArguments& arguments, Variant& result)
{
    if (!arguments.values) return kResultFalse;
    if (id == 0 && arguments.count >= 1)
    {
        const char* wanted = ScriptValues::name(arguments.values[0]);
        if (!wanted) return kResultFalse;
        // Indexing creates a null entry for a new name, and the reference to it lets the object be
        // stored below without a second search.
        USBitmap*& cached = cache[wanted];
        if (!cached)
        {
            UIDescription* description = UGuiDescription::getDescription();
            UBitmap* bitmap = description ? description->getBitmap(wanted, true) : nullptr;
            if (!bitmap)
            {
                // The null entry must go, or emptyCache() would call through it. The name is
                // looked up afresh next time.
                cache.erase(wanted);
                return kResultFalse;
            }
            cached = new USBitmap(bitmap);
        }
        result.clear();
        // Without the owner flag: the reference stays with the cache, so repeated calls for a name
        // answer the same object until the cache is emptied.
        result.type = Variant::kObject;
        result.object = static_cast<IScriptObject*>(cached);
        return kResultOk;
    }
    if (id == 1 && arguments.count >= 2)
    {
        const char* named = ScriptValues::name(arguments.values[0]);
        auto* given = scriptObjectOfClass<USBitmap>(arguments.values[1], "USBitmap");
        // A "Bitmap" without a picture, such as one made with a refused size, cannot be added.
        if (!named || !given || !given->getBitmap()) return kResultFalse;
        UIDescription* description = UGuiDescription::getDescription();
        if (!description) return kResultFalse;
        auto* node = new FBitmapNode(named, u"");
        node->setBitmap(given->getBitmap());
        // Sorted sections are searched by halving: the element goes in its place.
        description->getRoot()->getResources()->addSorted(node);
        return kResultOk;
    }
    return kResultFalse;
}

// ---- "Scheme" ------------------------------------------------------------------------

ScriptClassInfo* USScheme::getClass()
{
    return &classInfo;
}

// Refuses assignments openly, where "Application" and "Bitmap" accept and ignore them.
tresult USScheme::setProperty(uint8, const Variant&)
{
    return kResultFalse;
}

// Ids below kMetricCount are metrics and the next kColorCount ids are colours. With a metric count
// of 16, for example, id 18 would be colour 2.
tresult USScheme::getProperty(uint8 id, Variant& value)
{
    UScheme* scheme = UScheme::current();
    if (!scheme) return kResultFalse;
    if (id < UScheme::kMetricCount)
    {
        setInteger(value, scheme->getMetric(id));
        return kResultOk;
    }
    if (id >= UScheme::kMetricCount && id < UScheme::kMetricCount + UScheme::kColorCount)
    {
        const UColor& color = scheme->getColor(id - UScheme::kMetricCount);
        setInteger(value, colorToInteger(color.getRed(), color.getGreen(), color.getBlue()));
        return kResultOk;
    }
    return kResultFalse;
}

tresult USScheme::invoke(uint8 id, const ScriptArguments& arguments, Variant& result)
{
    if (id != 0 || arguments.count < 1 || !arguments.values) return kResultFalse;
    const char* wanted = ScriptValues::name(arguments.values[0]);
    if (!wanted) return kResultFalse;
    UColor color(UColor::kBlack);
    UScheme* scheme = UScheme::current();
    // Set to black again because a failed lookup may have changed the colour. The script gets
    // black for an unknown name and cannot tell it from a colour that really is black.
    if (!scheme || !scheme->getColor(wanted, color)) color = UColor(UColor::kBlack);
    setInteger(result, colorToInteger(color.getRed(), color.getGreen(), color.getBlue()));
    return kResultOk;
}

// ---- "View" --------------------------------------------------------------------------

ScriptClassInfo* USView::getClass()
{
    return &classInfo;
}

// The title is the one property that can be set, and a number is accepted in its text form.
// Writing the width or height is ignored but answers kResultOk.
tresult USView::setProperty(uint8 id, const Variant& value)
{
    if (!view) return kResultFalse;
    if (id == 0)
    {
        Veltraxon::String title;
        if (text(value, title))
        {
            title.toWideString(65001);
            view->setTitle(title.text16());
        }
    }
    return kResultOk;
}

// The title goes out without the owner flag, in whichever width it is stored, so the receiver must
// not free it.
tresult USView::getProperty(uint8 id, Variant& value)
{
    if (!view) return kResultFalse;
    switch (id)
    {
    case 0:
        value.clear();
        if (view->getTitle().isWide())
        {
            value.type = Variant::kString16;
            value.string16 = view->getTitle().text16();
        }
        else
        {
            value.type = Variant::kString8;
            value.string8 = view->getTitle().text8();
        }
        break;
    case 1:
        setInteger(value, view->getWidth());
        break;
    case 2:
        setInteger(value, view->getHeight());
        break;
    default:
        break;
    }
    return kResultOk;
}

tresult USView::invoke(uint8, const ScriptArguments&, Variant&)
{
    return kResultFalse;
}

// ---- "Port" --------------------------------------------------------------------------

USDrawDevice::~USDrawDevice()
{
    setPort(nullptr);
}

ScriptClassInfo* USDrawDevice::getClass()
{
    return &classInfo;
}

// Binding the same port again must do nothing, as it would otherwise be deleted and then kept.
// After the call the port belongs to this object, so the caller must not delete it.
void USDrawDevice::setPort(UDrawPort* newPort)
{
    if (port == newPort) return;
    delete port;
    port = newPort;
}

// There are no properties to set; the answer tells whether a port is bound.
tresult USDrawDevice::setProperty(uint8, const Variant&)
{
    return port ? kResultOk : kResultFalse;
}

tresult USDrawDevice::getProperty(uint8, Variant&)
{
    return port ? kResultOk : kResultFalse;
}

// An unknown id or too few arguments draws nothing and still answers kResultOk; kResultFalse is
// kept for the missing port.
tresult USDrawDevice::invoke(uint8 id, const ScriptArguments& arguments, Variant&)
{
    if (!port) return kResultFalse;
    // Must come before the table lookup on the next line, which uses the id as an index.
    if (id >= sizeof(scriptPortMethods) / sizeof(scriptPortMethods[0])) return kResultOk;
    if (arguments.count < scriptPortMethods[id].argumentCount || !arguments.values) return kResultOk;
    const Variant* a = arguments.values;
    // Builds a point from the arguments at two positions, since the coordinates follow the text or
    // picture in some methods.
    auto at = [a](int32 x, int32 y) { return Veltraxon::Point(int32(number(a[x])), int32(number(a[y]))); };
    switch (id)
    {
    case 0:
        port->lineTo(at(0, 1));
        break;
    case 1:
        port->moveTo(at(0, 1));
        break;
    case 2:
    {
        int64 rgb = 0;
        if ((a[0].type & ~Variant::kOwner) == Variant::kInteger) rgb = a[0].intValue;
        // Moves one byte into the upper half of a 16-bit channel: 0x1280FF gives red 0xFF00, green
        // 0x8000 and blue 0x1200. A colour that is not an integer leaves all three at 0.
        const auto channel = [rgb](int shift) { return static_cast<uint16>(((rgb >> shift) & 0xFF) << 8); };
        port->setPen(UPen(UColor(channel(0), channel(8), channel(16))));
        break;
    }
    case 3:
    {
        Veltraxon::String line;
        if (!text(a[0], line)) break;
        line.toWideString(65001);
        port->drawStringAt(line.text16(), at(1, 2));
        break;
    }
    case 4:
        // An argument that is no "Bitmap", or one without a picture, is skipped without an error.
        if (auto* picture = scriptObjectOfClass<USBitmap>(a[0], "USBitmap"); picture && picture->getBitmap())
            port->drawBitmap(picture->getBitmap(), at(1, 2), 3);
        break;
    default:
        break;
    }
    return kResultOk;
}
