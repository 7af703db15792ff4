#pragma once
// The value kinds as host classes (see uvaluehostclasses.cpp), and the way
// lower layers make a string list through them, as plug-in code would.

namespace Veltraxon
{
class IStringList;
}
class UStringListValue;

// A new, empty string-list value made by its host class: its list face with
// the caller's only reference; null when no host class answers.
Veltraxon::IStringList* newHostStringList();
// The value behind a list face made so; the reference goes along.
UStringListValue* hostStringListValue(Veltraxon::IStringList* list);
