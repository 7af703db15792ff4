#pragma once
// Writing a description back as XML. Each node hands its attributes to the
// XML writer through its own writeAttributes and is named by its kind's row
// of the element table; the tree is walked in document order. Comments are
// written as XML comments, a node's text as character data. Text leaves as
// the description keeps it, in the system code page, with every byte above
// 0x7F as a character reference, so that the parser reads the same bytes back;
// a 16-bit value with characters the code page lacks leaves as UTF-8, which
// the parser reads as such in a document without a declaration.
//
// A process-wide write level selects how much structure is written:
//   0  no root element: the skin's sections one after another, and instead
//      of the templates section each template on its own line;
//   1  the same inside a "skin" element;
//   2  the "skin" element, with the templates section as an element too.
//
// Level 0 gives several top-level elements, which is a fragment rather than
// a document; levels 1 and 2 give a document the parser reads back.

#include "base/object/ftypes.h"

#include <string>

class FTagNode;
class FXmlWriter;

int32 getXmlWriteLevel();
void setXmlWriteLevel(int32 level);

// One node and its subtree; false when the writer's stream failed.
bool writeNode(FXmlWriter& writer, const FTagNode& node);

// "<element name="value" .../>" of the attributes the node writes that are
// not empty; for messages naming a node, so nothing is escaped.
void describeStartTag(const FTagNode& node, std::string& out);

// A comment's text as XML allows it: no "--" inside (a blank goes between
// the dashes) and no "-" at the end.
std::string commentForXml(const std::string& text);
