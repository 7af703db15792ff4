#pragma once
// The script text of the logical editor's lines: a condition list or an
// action list as one line of words, and the word matching and parameter
// scanning the lines' own readers share.
//
// Words are runs between white space; a word begins with a keyword when its
// characters match the keyword's, case-sensitively (Value1x begins with
// "Value1"), and where several keywords of a table fit the longest wins.
// Positions are indices into the text, -1 for none.
//
// The list readers fill the list they are given and answer false at the
// first word they cannot read, leaving what was read before in it: a caller
// that must not lose its list on a typo reads into a scratch list and swaps
// on success.

#include "base/strings/fstring.h"

#include <functional>
#include <string>

class CmLinkedList;
class leActionBase;
class leConditionTarget;
struct LogicalKeyword;

namespace leScript
{

// The longest word "%s" takes; the name action's words may be longer.
constexpr int32 kWordBytes = 127;
constexpr int32 kNameWordBytes = 255;

bool isSpace(char16 character);
// The start of the word after the one at `at`, or -1.
int32 nextWord(const char16* text, int32 at);
// The code of the longest keyword of the table's first `count` records the
// text at `at` begins with, or -1.
int32 longestKeyword(const LogicalKeyword* table, int32 count, const char16* text, int32 at);

enum class WordKind
{
    kNone,
    kTarget,
    kList,
};
struct WordClass
{
    int32 code = -1;
    WordKind kind = WordKind::kNone;
};
// A target word first, then a list word.
WordClass classifyWord(const char16* text, int32 at);
// The next word after the one at `at` that begins with a target or list
// word, or -1.
int32 nextKeyword(const char16* text, int32 at);

// The factories: a new line of the target owned by the caller, or null.
using ConditionFactory = std::function<leConditionTarget*(int32 target, int32 comparison)>;
using ActionFactory = std::function<leActionBase*(int32 target, int32 operation)>;

// Empties the list, then appends what the text reads; true when all of it
// was read (an empty or blank text reads as an empty list).
bool readConditions(const char16* text, CmLinkedList& into, const ConditionFactory& make);
bool readActions(const char16* text, CmLinkedList& into, const ActionFactory& make);
// Appends a blank, each token's text and a blank, token by token.
void printConditions(const CmLinkedList& list, Veltraxon::String& text, bool raw);
void printActions(const CmLinkedList& list, Veltraxon::String& text, bool raw);

// ----- Parameter scanning, over the text as UTF-8 -----
std::string toUtf8(const char16* text);
// Up to `wanted` (1 or 2) numbers as "%lf %lf" reads them (each at most
// `width` characters when width > 0); answers how many were read.
int32 scanNumbers(const std::string& text, int32 wanted, int32 width, double* numbers);
// The first number readable at any position, passing over what cannot
// begin one.
bool firstNumber(const std::string& text, double& number);
// The first integer at any position, as a saturated 64-bit scan would.
bool firstInteger(const std::string& text, int64& number);
// "%d" at the start (after white space).
bool scanInteger(const std::string& text, int32& number);
// "%s" at the start: false when there is no word or it is longer than
// `limit` bytes. `rest` is what follows the word.
bool scanWord(const std::string& text, int32 limit, std::string& word, std::string* rest = nullptr);

// Whether the text holds anything but white space.
bool hasWord(const std::string& text);
// The number to 32 bits, toward zero; NaN gives 0, the ends saturate.
int32 truncateSaturating(double number);

} // namespace leScript
