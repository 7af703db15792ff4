// Seeds of the description node records harness: nodes of every family made
// from attribute lists as the parser makes them, each written by its own
// `save` behind the byte that picks its kind.
#include "seeds/seeds.h"

#include "base/containers/cmarray.h"
#include "base/streams/fmemorystream.h"
#include "gui/description/fattributesyntax.h"
#include "gui/description/felementtable.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/ftagnode.h"
#include "gui/graphics/udibitmap.h"

#include <initializer_list>
#include <memory>
#include <utility>

namespace
{

using Seeds::Bytes;
using Seeds::Seed;

// Turns short element descriptions into saved node records. An element name and its text
// attributes become a node, the node saves itself into a memory stream, and the bytes are returned
// with a leading byte that tells which kind of node they hold. The same path serves plain and
// byte-swapped records, the swap being marked in that leading byte. The seed table then combines
// the two steps for one element after another; only the bitmap is prepared separately, because its
// pixels cannot come from text attributes.
std::unique_ptr<FTagNode> made(const char* element,
                               std::initializer_list<std::pair<const char*, const char*>> entries)
{
    // The element name is first mapped to a kind and the kind decides which node class is made, so
    // a changed spelling here can silently give a seed of another kind. The unique pointer owns
    // the node from this point on.
    std::unique_ptr<FTagNode> node(createNode(elementKind(element)));
    CmArray* list = newAttributeList();
    // Values are handed over as text, for example "8" for a frame count or "left+2,top,width,20"
    // for a size. Turning them into numbers, flags or expressions is left to the node, which is
    // what makes these nodes resemble parsed ones.
    for (const auto& entry : entries)
        setAttribute(*list, entry.first, entry.second);
    // The node gets the list only after all pairs are in it, so it sees the complete set of
    // attributes in one call.
    node->setAttributes(*list);
    // Gives up the reference obtained from `newAttributeList`; this function must not use the list
    // after this line.
    list->releaseRef();
    return node;
}

// Takes the node as const and leaves it unchanged from the caller's side, so one node can be
// recorded several times, as the bitmap is in both byte orders.
Bytes recordOf(const FTagNode& node, bool reversed = false)
{
    FMemoryStream stream;
    // The order has to be set before `save`, because it applies to values as they are written.
    // Setting it later would leave a record in the normal order behind a byte that claims the
    // swapped one.
    if (reversed) stream.setByteOrder(1);
    node.save(stream);
    Bytes bytes = Seeds::contentOf(stream);
    // The top bit marks a swapped record and the lower seven bits hold the kind: kind 5 would give
    // 0x05 normally and 0x85 when swapped. Kinds therefore have to stay below 0x80, or the mark
    // could no longer be told from the kind. The byte is added to the finished copy, not to the
    // stream, so the byte order does not affect it.
    bytes.insert(bytes.begin(), static_cast<uint8_t>(node.getKind() | (reversed ? 0x80 : 0)));
    return bytes;
}

} // namespace

QUIVRA_SEEDS(descriptionnodes)
{
    // Kept in a variable, unlike the other nodes, since it needs pixels after its attributes and
    // is recorded twice below. The doubled backslash puts a single one into the path.
    auto bitmap = made(
        "bitmap", {{"name", "knob"}, {"path", "images\\knob.png"}, {"mask", "#FF00FF"}, {"alpha", "#80"}});
    auto* pixels = new UDIBitmap(UPoint(2, 2), 32);
    // The cast is not checked at run time; it relies on the element name "bitmap" producing an
    // `FBitmapNode`. If that mapping changes, this line has to change with it.
    static_cast<FBitmapNode*>(bitmap.get())->setBitmap(pixels);
    // Releases only the local reference. The pixels are still needed by the two bitmap records
    // made in the table.
    pixels->release();
    // Each temporary node lives until the whole return expression is finished, so dereferencing
    // the result of `made` inside `recordOf` is valid. The first string is only the seed's label
    // and need not be the element name: "plain" is made from "unknown", and "view-texts" from
    // "view". The kind byte comes from the node itself. Elements whose attributes take different
    // shapes appear more than once, such as "decor" with a brush colour and with a mode. Five
    // records are swapped: "col", "rack", "decor-plain", "switch-events" and
    // "bitmap-pixels-swapped".
    return {
        {"plain", recordOf(*made("unknown", {{"name", "n"}, {"data", "d"}}))},
        {"view",
         recordOf(*made("view", {{"name", "v"}, {"size", "left+2,top,width,20"}, {"class", "Meter"}}))},
        {"view-texts", recordOf(*made("view", {{"name", "fader"},
                                               {"size", "1,2,*,40"},
                                               {"attach", "left bottom"},
                                               {"title", "Gain"},
                                               {"tip", "Level"},
                                               {"cursor", "hand"}}))},
        {"frame", recordOf(*made("frame", {{"width", "10"}, {"margin", "2"}, {"style", "vertical clip"}}))},
        {"row", recordOf(*made("row", {{"height", "9"}, {"spacing", "1"}}))},
        {"col", recordOf(*made("col", {{"style", "equalsize"}}), true)},
        {"template", recordOf(*made("template", {{"name", "Main"},
                                                 {"size", "0,0,300,200"},
                                                 {"background", "back"},
                                                 {"shape", "round"},
                                                 {"scheme", "dark"},
                                                 {"buttons", "ok cancel"},
                                                 {"style", "dialogstyle sizable"},
                                                 {"help", "main.html"}}))},
        {"align", recordOf(*made("align", {{"group", "g"}, {"style", "right"}}))},
        {"alternative", recordOf(*made("alternative", {{"style", "resizeToChild limitLast"}}))},
        {"rowcol",
         recordOf(*made("rowcol", {{"style", "vertical"}, {"spacing", "1,2,3,4"}, {"rowheight", "18"}}))},
        {"rack", recordOf(*made("rack", {{"spacing", "5,6,7,8"}, {"colwidth", "20"}}), true)},
        {"expandable",
         recordOf(*made("expandable",
                        {{"style", "title start-expand"}, {"expandtemplate", "More"}, {"id", "more"}}))},
        {"decor-brush", recordOf(*made("decor", {{"style", "groupframe"}, {"bgcolor", "#FF0000"}}))},
        {"decor-plain", recordOf(*made("decor", {{"style", "solidrect"}, {"mode", "refresh-color"}}), true)},
        {"multipane", recordOf(*made("multipane", {{"style", "hideFrame"}, {"tabwidth", "80"}}))},
        {"scrollview", recordOf(*made("scrollview", {{"style", "vscroll border"},
                                                     {"horizontal-value", "h"},
                                                     {"vertical-value", "v"},
                                                     {"child", "More"},
                                                     {"bgcolor", "#102030"}}))},
        {"sizehandle", recordOf(*made("sizehandle", {{"size", "390,290,10,10"}}))},
        {"control", recordOf(*made("control", {{"name", "c"}, {"size", "1,2,3,4"}}))},
        {"bitmap-pixels", recordOf(*bitmap)},
        {"bitmap-pixels-swapped", recordOf(*bitmap, true)},
        {"filmstrip",
         recordOf(
             *made("filmstrip", {{"path", "s.png"}, {"framecount", "8"}, {"framealign", "horizontal"}}))},
        {"dbitmap",
         recordOf(*made("dbitmap", {{"path", "d.png"}, {"style", "hrepeat"}, {"center", "2,2,4,4"}}))},
        {"themebitmap", recordOf(*made("themebitmap", {{"path", "t.png"}, {"group", "tabs"}}))},
        {"section", recordOf(*made("section", {{"path", "s.png"}, {"rect", "0,0,10,10"}}))},
        {"cursor", recordOf(*made("cursor", {{"name", "hand"}, {"path", "hand.cur"}}))},
        {"animation",
         recordOf(*made("animation", {{"name", "a"}, {"bitmap", "strip"}, {"mode", "repeat backward"}}))},
        {"bitmapfont", recordOf(*made("bitmapfont", {{"bitmap", "glyphs"},
                                                     {"chars", "0123"},
                                                     {"charwidth", "a=0.5;"},
                                                     {"fallback", "face:Courier|size:9"}}))},
        {"area", recordOf(*made("area", {{"bitmap", "m"}, {"offset", "3,4"}, {"attach", "all"}}))},
        {"preset", recordOf(*made("preset", {{"path", "p.preset"}, {"flags", "temporary"}}))},
        {"color", recordOf(*made("color", {{"name", "accent"}, {"value", "#12AB9F"}}))},
        {"size", recordOf(*made("size", {{"name", "gap"}, {"value", "7"}}))},
        {"font", recordOf(*made("font", {{"name", "f"}, {"face", "Courier"}, {"style", "bold italic"}}))},
        {"define", recordOf(*made("define", {{"name", "d"}, {"value", "#10"}}))},
        {"info", recordOf(*made("info", {{"name", "Author"}, {"value", "Someone"}}))},
        {"script", recordOf(*made("script", {{"name", "onLoad"}}))},
        {"customsettings",
         recordOf(*made("customsettings", {{"name", "s"}, {"title", "T"}, {"style", "reorder"}}))},
        {"customitem", recordOf(*made("customitem", {{"name", "i"}, {"title", "Item"}, {"group", "2"}}))},
        // Controls, range controls, text entry and display views.
        {"control-kept", recordOf(*made("control", {{"name", "c"}, {"class", "Meter"}, {"count", "12"}}))},
        {"button", recordOf(*made("button", {{"name", "ok"}, {"title", "OK"}, {"size", "0,0,60,20"}}))},
        {"helpbutton", recordOf(*made("helpbutton", {{"locator", "help://mixer"}}))},
        {"switch", recordOf(*made("switch", {{"style", "onoff toggle"}, {"bitmap", "sw"}, {"icon", "i"}}))},
        {"switch-events",
         recordOf(*made("switch", {{"onMousedown", "script:click"}, {"onSwitchoff", "fade"}}), true)},
        {"checkbox", recordOf(*made("checkbox", {{"style", "cross radio"}, {"bitmap", "box"}}))},
        {"radiogroup",
         recordOf(*made("radiogroup", {{"align", "vert"}, {"spacing", "4"}, {"bitmaps", "leds"}}))},
        {"scrollbar", recordOf(*made("scrollbar", {{"style", "vertical"}, {"bitmaps", "bars"}}))},
        {"slider",
         recordOf(*made("slider", {{"style", "vertical ramp"}, {"handle", "h"}, {"stripcolor", "#102030"}}))},
        {"knob", recordOf(*made("knob", {{"handle", "h"}, {"background", "bg"}, {"offset", "2,3"}}))},
        {"bitmapscale",
         recordOf(*made("bitmapscale", {{"bitmap", "leds"}, {"background", "off"}, {"offset", "1,1"}}))},
        {"progressbar", recordOf(*made("progressbar", {{"style", "border"}}))},
        {"scrolldisplay",
         recordOf(*made("scrolldisplay", {{"step", "2"}, {"rate", "75"}, {"modeval", "m"}}))},
        {"text", recordOf(*made("text", {{"bgcolor", "#C01020"}, {"units", "dB"}, {"just", "right"}}))},
        {"optmenu", recordOf(*made("optmenu", {{"style", "nopopdown"}, {"popup-size", "1,2,3,4"}}))},
        {"bitmaptext", recordOf(*made("bitmaptext", {{"style", "rotate-90"}, {"bitmapfont", "lcd"}}))},
        {"updownbox", recordOf(*made("updownbox", {{"style", "updown"}}))},
        {"label", recordOf(*made("label", {{"just", "center"}, {"style", "autowidth"}}))},
        {"textview", recordOf(*made("textview", {{"just", "right"}}))},
        {"texteditor", recordOf(*made("texteditor", {{"style", "border"}, {"bgcolor", "#10C020"}}))},
        {"pathselector", recordOf(*made("pathselector", {{"style", "dirs-only"}}))},
        {"image", recordOf(*made("image", {{"bitmap", "logo"}, {"margins", "1,2,3,4"}}))},
        {"bitmapdisplay", recordOf(*made("bitmapdisplay", {{"bitmap", "led"}}))},
        {"graphics", recordOf(*made("graphics", {{"script", "draw"}}))},
        {"a", recordOf(*made("a", {{"href", "https://example.org/"}}))},
        {"separated", recordOf(*made("separated", {{"style", "vertical"}, {"bitmap", "grip"}}))},
        {"extensible",
         recordOf(*made("extensible", {{"style", "bottom"}, {"base", "b"}, {"extension", "e"}}))},
        {"hoverpad", recordOf(*made("hoverpad", {{"style", "hesitate"}}))},
        {"matrix", recordOf(*made("matrix", {{"style", "vscroll select"}}))},
        {"column", recordOf(*made("column", {{"name", "level"}, {"data", "d"}}))},
    };
}
