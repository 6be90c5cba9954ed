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

// A channel view's picture: the largest 16:9 rectangle centred above the two labels of height
// label_height, its right edge rounded down to a multiple of 4.
RECT ChannelPictureRect(int client_width, int client_height, int label_height);
