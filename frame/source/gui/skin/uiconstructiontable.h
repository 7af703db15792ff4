#pragma once
// The construction table: for every view element kind, the one function that
// makes its view, and the default size the builder fills in first. The
// builder (UIWizard::buildView) looks the element's value up, fills an empty
// width or height from the row's metrics of the current scheme, and hands the
// row's creator a context; the creator makes the view (or none) and applies
// what its element passes on. The builder then applies the settings every
// view shares (font, tip, attachment, size to fit, focus, the controller's
// last word, cursor) and adds the view to its parent.
//
// Rows register from static records (UIConstructionRecord) in the source file
// that owns them, so every program that links the GUI has them from the
// start; a kind has one row, the first registered. The table is a plain
// array of 93 entries indexed by kind, made on first use, so records may
// register from any static initialiser. The default sizes are the table's
// own (a constant per kind), whoever registers the kind's creator.
//
// Toolkit classes that have not landed yet are made through class makers
// found by class name (UIConstructionTable::makeClass). The program installs
// none for them, so those elements make no view; tests install recording
// doubles. A class that lands replaces the makeClass call in its row with a
// direct construction.

#include "base/strings/vstring.h"
#include "gui/graphics/urect.h"

#include <string>
#include <utility>
#include <vector>

class FViewNode;
class IController;
class UBitmap;
class UIDescription;
class UIWizard;
class UScheme;
class UValue;
class UView;

// What a creator receives for one element.
struct UIBuildContext
{
    UIWizard* wizard = nullptr;
    FViewNode* node = nullptr;
    IController* controller = nullptr;
    // The element's value (step 1 of buildView), possibly none; the creator
    // gets no reference of its own.
    UValue* value = nullptr;
    // The view the new one goes into; none for a root.
    UView* parent = nullptr;
    // The element's rectangle with the row's default size filled in.
    URect rect;

    // The wizard's description (made empty when it has none).
    UIDescription* getDescription() const;
    // The scheme building uses: the current one, else the default.
    static UScheme* getScheme();
    // Metric `index` of that scheme.
    static int32 metric(int32 index);
    // The text after the wizard's variables were substituted (a copy).
    std::string substitute(const std::string& text) const;
    // The description's bitmap for the substituted name (include search
    // on); none for an empty name. No reference for the caller.
    UBitmap* bitmap(const std::string& name) const;
    // The element's title, translated as the node holds it.
    const Veltraxon::String& title() const;
    // The element's title after substitution.
    Veltraxon::String substitutedTitle() const;
    // The controller's value of that (unsubstituted) name; none without a
    // controller or a name.
    UValue* controllerValue(const std::string& name) const;
    // The scheme's native control of `kind` with the context's rect and
    // value; the substituted title only when `withTitle`. None when the
    // scheme makes none.
    UView* native(int32 kind, int32 style, bool withTitle) const;
};

using UICreateFunction = UView* (*)(UIBuildContext& context);

struct UIConstructionRow
{
    int32 kind = -1;
    UICreateFunction create = nullptr;
};

// Metric indices filled in for a width or height of 0; -1 for none.
struct UIDefaultSize
{
    int32 widthMetric = -1;
    int32 heightMetric = -1;
};

// The arguments a class maker receives, in the order its class takes them.
struct UIClassArguments
{
    const char* className = nullptr;
    URect rect;
    int32 style = 0;
    UValue* value = nullptr;
    Veltraxon::String title;
    IController* controller = nullptr;
    // Further arguments by the name the element gives them.
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<std::pair<std::string, int64>> numbers;
    std::vector<std::pair<std::string, const void*>> objects;

    const std::string* text(const char* name) const;
    const int64* number(const char* name) const;
    const void* object(const char* name) const;
};

class UIConstructionTable
{
public:
    // Kinds 0 to 92, as the element table numbers them.
    static constexpr int32 kKinds = 93;

    // The first row of a kind holds: a later one, a kind outside the table or
    // a row without a creator answers false and changes nothing.
    static bool registerRow(const UIConstructionRow& row);
    // None for a kind without a row.
    static const UIConstructionRow* findRow(int32 kind);
    // Fills the default size of the context's rect and runs the row's
    // creator; none for a kind without a row.
    static UView* create(UIBuildContext& context);
    static UIDefaultSize getDefaultSize(int32 kind);
    // A width or height of 0 filled from the kind's metrics of the scheme.
    static void applyDefaultSize(int32 kind, URect& rect);

    // Class makers of classes not landed yet. A new view (the caller's
    // reference) or none.
    using ClassMaker = UView* (*)(const UIClassArguments& arguments);
    // Null removes the maker; answers the one before.
    static ClassMaker setClassMaker(const char* className, ClassMaker maker);
    static UView* makeClass(const UIClassArguments& arguments);

    // Tests put another creator in a kind's row for the scope's life.
    class RowOverride
    {
    public:
        RowOverride(int32 kind, UICreateFunction create);
        ~RowOverride();
        RowOverride(const RowOverride&) = delete;
        RowOverride& operator=(const RowOverride&) = delete;

    private:
        UIConstructionRow saved;
    };
};

// A source file that owns a row declares one of these at namespace scope.
class UIConstructionRecord
{
public:
    UIConstructionRecord(int32 kind, UICreateFunction create)
    {
        UIConstructionTable::registerRow({kind, create});
    }
};
