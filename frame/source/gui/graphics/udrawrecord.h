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
//     window   <window title>  <width> <height>
//     view     <window title>  <left> <top> <right> <bottom>  <class>  <title>
//     focus    <window title>  <left> <top> <right> <bottom>  <class>  <title>
//     menu     <window title>  <left> <top> <right> <bottom>  <menu title>
//     item     <menu title>    <left> <top> <right> <bottom>  enabled | disabled  <title>
//
// Rectangles are in the window's content coordinates, right and bottom
// exclusive. A window notes its content size and every shown control, label
// and scroll view of its view tree whenever it draws, also those that lie
// beyond its edge (inside a scroll view only those wholly in its sight), so
// that a reader can check that the window holds its layout and find a control
// to click by its class and title. A control that moves or changes its title
// gets a further line; the last line of a control is where it is now, as a
// window's last "window" line is its size. A "focus" line names a view Tab or
// Shift+Tab moved the keyboard focus to. A menu bar drawn in a window notes
// each title, an open pop-up menu (a window titled like its menu) each entry.

#include <string>

namespace UDrawRecord
{

bool isOn();
// Appends the line (without its line end) unless it was written before.
void note(const std::string& line);

} // namespace UDrawRecord
