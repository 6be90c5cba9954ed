// Geometry and port sorting of the main dialog and the channel views, free of windows.
#pragma once

#include <windows.h>

#include <vector>

#include "cardapi/zrapi_records.h"

// Capture ports (capture capability bit 0) and send ports (send bit 0, capture bit clear) of
// the card's first port_count ports, at most 10.
void SortPorts(const ZRAPI_CARD_INFO& card, std::vector<int>* capture, std::vector<int>* send);

// The main window's size on a monitor of width x height for a number of channels.
SIZE MainWindowSize(int channels, int monitor_width, int monitor_height);

// The channel cells in the grid area, row by row: 4 columns for more than 4 channels, else 2.
std::vector<RECT> GridCells(int channels, const RECT& area);

// The main window's bottom bar, its controls in the order they stand from the left.
enum BAR_CONTROL { BAR_SDK, BAR_CARDS, BAR_OPEN, BAR_CLOSE, BAR_OUTPUT_TEST, BAR_CONTROLS };

struct BAR_LAYOUT {
    RECT controls[BAR_CONTROLS];
    int top;  // where the bar begins, below the grid
};

// The bar at the bottom of a client area, every control keeping its size: the SDK line, the
// card list, Open and Close 8 pixels apart from the left, the output test 8 pixels from the
// right, all on one row when they fit with their gaps, else the SDK line on a row of its own
// above the others. A row is 8 pixels higher than its tallest control, which it centres.
BAR_LAYOUT LayoutBottomBar(int client_width, int client_height, const SIZE (&sizes)[BAR_CONTROLS]);
// The smallest client area whose bar keeps its controls inside and apart.
SIZE BottomBarMinimum(const SIZE (&sizes)[BAR_CONTROLS]);

// A channel view's picture: the largest 16:9 rectangle centred above the two labels of height
// label_height, its right edge rounded down to a multiple of 4.
RECT ChannelPictureRect(int client_width, int client_height, int label_height);
