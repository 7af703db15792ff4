/*
 * Maps between element names, kind numbers and node classes through one constant table indexed by
 * kind. Text coming from a parser goes through elementKind to a number, and that number goes
 * through createNode to a new node or through elementName back to the text. The name lookup uses a
 * hash map built from the same table on first use, so a row added to the table is found by all
 * three functions without further code. Nothing here changes after that first build. A failed
 * lookup gives -1, which the other two functions accept and answer with null.
 */
#include "gui/description/felementtable.h"

#include "gui/description/fcontainernodes.h"
#include "gui/description/fcontrolnodes.h"
#include "gui/description/fdisplaynodes.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/flogicnodes.h"
#include "gui/description/frangenodes.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/fschemenodes.h"
#include "gui/description/ftextnodes.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"

#include <string_view>
#include <unordered_map>

namespace
{

// Gives every node class a creating function of one and the same signature, so that a plain
// function pointer in the table can stand for the class. It compiles only for a class that can be
// built without arguments and converts to FTagNode*.
template <class T>
FTagNode* make()
{
    // The node is handed out as a bare pointer with no owner yet.
    return new T;
}

// One element of the vocabulary. The kind is not stored in the row, since it is the row's index;
// inserting or moving a row therefore renumbers every element after it.
struct Row
{
    // Points to a string literal, which lives as long as the program. The map's keys and the
    // pointers returned by elementName rely on that. It must not be null, because a string_view is
    // built from it.
    const char* name;
    // Null for an element whose name is known but which has no node class, so it has to be tested
    // before the call.
    FTagNode* (*factory)();
};

// The row is the kind: the order binds the compiled cache.
const Row kRows[kElementCount] = {
    {"unknown", make<FTagNode>},                         // 0
    {"comment", make<FCommentNode>},                     // 1
    {"skin", make<FSkinNode>},                           // 2
    {"header", make<FHeaderNode>},                       // 3
    {"info", make<FInfoNode>},                           // 4
    {"include", make<FIncludeNode>},                     // 5
    {"resources", make<FResourcesNode>},                 // 6
    {"res", make<FResNode>},                             // 7
    {"bitmap", make<FBitmapNode>},                       // 8
    {"filmstrip", make<FFilmStripNode>},                 // 9
    {"dbitmap", make<FDynamicBitmapNode>},               // 10
    {"themebitmap", make<FThemeBitmapNode>},             // 11
    {"collection", make<FCollectionNode>},               // 12
    {"section", make<FSectionNode>},                     // 13
    {"cursor", make<FCursorNode>},                       // 14
    {"animation", make<FAnimationNode>},                 // 15
    {"fontresource", nullptr},                           // 16
    {"bitmapfont", make<FBitmapFontNode>},               // 17
    {"shape", make<FShapeNode>},                         // 18
    {"area", make<FAreaNode>},                           // 19
    {"preset", make<FPresetNode>},                       // 20
    {"scheme", make<FSchemeNode>},                       // 21
    {"color", make<FColorNode>},                         // 22
    {"size", make<FSizeNode>},                           // 23
    {"brush", nullptr},                                  // 24
    {"pen", nullptr},                                    // 25
    {"translations", make<FTranslationsNode>},           // 26
    {"scripts", make<FScriptsNode>},                     // 27
    {"script", make<FScriptNode>},                       // 28
    {"definitions", make<FDefinitionsNode>},             // 29
    {"define", make<FDefinitionNode>},                   // 30
    {"customsettings", make<FCustomSettingsNode>},       // 31
    {"customitem", make<FCustomItemNode>},               // 32
    {"templates", make<FTemplatesNode>},                 // 33
    {"frame", make<FFrameNode>},                         // 34
    {"row", make<FFrameRowNode>},                        // 35
    {"col", make<FFrameColNode>},                        // 36
    {"font", make<FFontNode>},                           // 37
    {"variant", make<FVariantNode>},                     // 38
    {"controller", make<FControllerNode>},               // 39
    {"separated", make<FSeparatorViewNode>},             // 40
    {"property", make<FPropertyNode>},                   // 41
    {"for", make<FForLoopNode>},                         // 42
    {"set", make<FConditionNode>},                       // 43
    {"mutable", make<FMutableNode>},                     // 44
    {"view", make<FViewNode>},                           // 45
    {"template", make<FTemplateNode>},                   // 46
    {"control", make<FControlNode>},                     // 47
    {"align", make<FAlignViewNode>},                     // 48
    {"alternative", make<FAlternateViewNode>},           // 49
    {"button", make<FButtonNode>},                       // 50
    {"helpbutton", make<FHelpButtonNode>},               // 51
    {"switch", make<FSwitchNode>},                       // 52
    {"checkbox", make<FCheckBoxNode>},                   // 53
    {"radiobutton", make<FRadioButtonNode>},             // 54
    {"radiogroup", make<FRadioGroupNode>},               // 55
    {"scrollbar", make<FScrollBarNode>},                 // 56
    {"slider", make<FSliderNode>},                       // 57
    {"knob", make<FKnobNode>},                           // 58
    {"text", make<FTextDisplayNode>},                    // 59
    {"edit", make<FEditNode>},                           // 60
    {"valuebox", make<FValueBoxNode>},                   // 61
    {"rationalbox", make<FRationalBoxNode>},             // 62
    {"updownbox", make<FUpDownBoxNode>},                 // 63
    {"optmenu", make<FOptionMenuNode>},                  // 64
    {"opttoggle", make<FOptionToggleNode>},              // 65
    {"bitmaptext", make<FBitmapTextDisplayNode>},        // 66
    {"image", make<FImageNode>},                         // 67
    {"label", make<FLabelNode>},                         // 68
    {"textview", make<FTextViewNode>},                   // 69
    {"expandable", make<FExpandViewNode>},               // 70
    {"rowcol", make<FRowColumnNode>},                    // 71
    {"rack", make<FRackViewNode>},                       // 72
    {"bitmapscale", make<FBitmapScaleNode>},             // 73
    {"bitmapdisplay", make<FBitmapDisplayNode>},         // 74
    {"decor", make<FFrameDecorNode>},                    // 75
    {"multipane", make<FMultiPaneNode>},                 // 76
    {"listbox", make<FListBoxNode>},                     // 77
    {"progressbar", make<FProgressBarNode>},             // 78
    {"bitmapradiobutton", make<FBitmapRadioButtonNode>}, // 79
    {"graphics", make<FGraphicsViewNode>},               // 80
    {"a", make<FLinkViewNode>},                          // 81
    {"customview", make<FCustomViewNode>},               // 82
    {"scrolldisplay", make<FScrollDisplayNode>},         // 83
    {"texteditor", make<FTextEditorNode>},               // 84
    {"pathselector", make<FPathSelectorNode>},           // 85
    {"scrollview", make<FScrollViewNode>},               // 86
    {"matrix", make<FMatrixViewNode>},                   // 87
    {"columns", make<FColumnListNode>},                  // 88
    {"column", make<FColumnNode>},                       // 89
    {"extensible", make<FExtensibleViewNode>},           // 90
    {"sizehandle", make<FSizeHandleNode>},               // 91
    {"hoverpad", make<FHoverPadNode>},                   // 92
};

} // namespace

// Compares the whole text and respects case: "view" gives 45, while "View" and an empty text give
// -1. A result of 0 or more does not promise a node, as "brush" gives 24 and that row has no
// factory.
int32 elementKind(const char* name)
{
    // Has to come before the lookup, because building a string_view from a null pointer is
    // undefined.
    if (!name) return -1;
    // Every tag of a description asks: a table made once, not a comparison
    // with each name.
    static const std::unordered_map<std::string_view, int32> kinds = []
    {
        // The keys only refer to the names in kRows and copy no characters.
        std::unordered_map<std::string_view, int32> made;
        // emplace keeps the first entry for a key, so if two rows had the same name, the lower
        // kind would win and the later row could not be reached by name.
        for (int32 kind = 0; kind < kElementCount; ++kind)
            made.emplace(kRows[kind].name, kind);
        // The initializer of a function-local static runs once, even when several threads make the
        // first call together; afterwards the map is only read.
        return made;
    }();
    // The text becomes a temporary string_view for the search, so a lookup allocates no string. It
    // must be null-terminated.
    const auto found = kinds.find(name);
    return found == kinds.end() ? -1 : found->second;
}

// The reverse of elementKind. The pointer refers to the table's literal, so the caller neither
// frees it nor needs to copy it.
const char* elementName(int32 kind)
{
    // The range is tested before the row is touched: 92 gives "hoverpad", 93 gives null, and so
    // does the -1 of a failed elementKind.
    return kind >= 0 && kind < kElementCount ? kRows[kind].name : nullptr;
}

// Null has two causes here, a kind outside the table and a row without a factory, and the caller
// cannot tell them apart from the result alone.
FTagNode* createNode(int32 kind)
{
    // The order of the three tests matters: the row may be indexed only once both bounds have
    // held.
    if (kind < 0 || kind >= kElementCount || !kRows[kind].factory) return nullptr;
    // For kind 45 this runs make<FViewNode>, and the new view node comes back as its base class
    // pointer.
    return kRows[kind].factory();
}
