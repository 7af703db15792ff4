#pragma once
// The plain pango and cairo reference of the tree rows benchmark: the same
// titles and a same-sized icon drawn into a cairo image surface.

#include <memory>
#include <string>
#include <vector>

class TreeRowsPlain
{
public:
    TreeRowsPlain(int width, int height, int rows, int rowHeight, int visible);
    // Rows of the given titles.
    TreeRowsPlain(int width, int height, std::vector<std::string> titles, int rowHeight, int visible);
    ~TreeRowsPlain();
    TreeRowsPlain(const TreeRowsPlain&) = delete;
    TreeRowsPlain& operator=(const TreeRowsPlain&) = delete;

    void draw();
    // The widest title in pixels, every title measured once.
    int measure();

private:
    struct State;
    std::unique_ptr<State> state;
};
