#pragma once
// A record of what the running program draws and asks its skin for by name,
// for a tour of the program to check from outside: a label drawn as a raw
// help or command name, a text field drawn without its frame or its text,
// a template the skin lacks. Off unless the program is started with
// QUIVRA_DRAW_RECORD naming a file; each distinct line is appended to it
// when it first occurs, so that a reader sees it while the program runs.
//
// Lines are tab-separated, the kind first:
//     text     <window title>  <string drawn>
//     field    <window title>  <left> <top> <right> <bottom>  framed | plain  <text>
//     template <name>          found | missing
//     topic    <help topic of a help button shown>

#include <string>

namespace UDrawRecord
{

bool isOn();
// Appends the line (without its line end) unless it was written before.
void note(const std::string& line);

} // namespace UDrawRecord
