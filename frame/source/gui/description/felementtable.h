#pragma once
// The vocabulary of the XML GUI description: each element name with the
// factory of its node class. The row of an element is its node's kind, so
// the parser (by name), the XML writer (by kind) and the compiled cache (by
// kind, through the row's factory) all agree on every element's class.

#include "base/object/ftypes.h"

class FTagNode;

constexpr int32 kElementCount = 93;

// The row whose element name equals the text exactly; -1 when none.
int32 elementKind(const char* name);
// The element name of a row; null outside the table.
const char* elementName(int32 kind);
// A new, empty node of the row's class (the caller owns it); none for the
// rows without a class ("fontresource", "brush", "pen") and outside the table.
FTagNode* createNode(int32 kind);
