/*
 * Computes sizes and rectangles from plain numbers, so callers pass in measurements and move the
 * windows themselves. The bottom bar is built from row helpers that measure first and place
 * afterwards. LayoutBottomBar and BottomBarMinimum use the same helpers, so the minimum agrees
 * with the layout.
 */
#include "play/play_layout.h"

#include <algorithm>

#include "common/mediahelpers.h"

void SortPorts(const ZRAPI_CARD_INFO& card, std::vector<int>* capture, std::vector<int>* send) {
    capture->clear();
    send->clear();
    // The card's count is limited to the length of its ports array.
    const int count = int(std::min<uint32_t>(card.port_count, ZRAPI_MAX_PORTS));
    for (int i = 0; i < count; ++i) {
        if (card.ports[i].capture_caps & 1) {
            capture->push_back(i);
        } else if (card.ports[i].send_caps & 1) {
            send->push_back(i);
        }
    }
}

SIZE MainWindowSize(int channels, int monitor_width, int monitor_height) {
    const bool wide = channels > 4;
    // The fractions are cut off: up to 4 channels on a 1920 x 1080 monitor give 1094 x 734.
    return {LONG(monitor_width * (wide ? 0.83 : 0.57)), LONG(monitor_height * (wide ? 0.55 : 0.68))};
}

std::vector<RECT> GridCells(int channels, const RECT& area) {
    std::vector<RECT> cells;
    // Zero channels would give zero rows and a division by zero below.
    if (channels <= 0) return cells;
    const int columns = channels > 4 ? 4 : 2;
    // Rounds up: 5 channels in 4 columns need (5 + 3) / 4 = 2 rows.
    const int rows = (channels + columns - 1) / columns;
    // Pixels left over by the divisions stay unused at the right and bottom.
    const int width = (area.right - area.left) / columns;
    const int height = (area.bottom - area.top) / rows;
    for (int i = 0; i < channels; ++i) {
        LONG left = area.left + (i % columns) * width;
        LONG top = area.top + (i / columns) * height;
        cells.push_back({left, top, left + width, top + height});
    }
    return cells;
}

namespace {

const int kBarGap = 8;

// The width of a row of the controls from `first` to the output test with their gaps.
int RowWidth(const SIZE (&sizes)[BAR_CONTROLS], int first) {
    // Starts with one gap, so the sum has a gap at both ends as well as between the controls.
    int width = kBarGap;
    for (int i = first; i < BAR_CONTROLS; ++i) width += sizes[i].cx + kBarGap;
    return width;
}

// The height of a row of the controls from `first` to `last`.
int RowHeight(const SIZE (&sizes)[BAR_CONTROLS], int first, int last) {
    int height = 0;
    for (int i = first; i <= last; ++i) height = std::max(height, int(sizes[i].cy));
    return height + kBarGap;
}

// Places the controls from `first` to `last` left to right from x on the row from `top` down
// `height` pixels.
void PlaceRow(const SIZE (&sizes)[BAR_CONTROLS], int first, int last, int x, int top, int height, BAR_LAYOUT* bar) {
    for (int i = first; i <= last; ++i) {
        const LONG y = top + (height - sizes[i].cy) / 2;
        bar->controls[i] = {x, y, x + sizes[i].cx, y + sizes[i].cy};
        x += sizes[i].cx + kBarGap;
    }
}

}  // namespace

BAR_LAYOUT LayoutBottomBar(int client_width, int client_height, const SIZE (&sizes)[BAR_CONTROLS]) {
    BAR_LAYOUT bar;
    // All five controls are measured here, the SDK line included.
    const bool one_row = RowWidth(sizes, BAR_SDK) <= client_width;
    const int first = one_row ? BAR_SDK : BAR_CARDS;
    const int height = RowHeight(sizes, first, BAR_OUTPUT_TEST);
    bar.top = client_height - height;
    PlaceRow(sizes, first, BAR_CLOSE, kBarGap, bar.top, height, &bar);
    // Placed from the right edge, so spare width collects between Close and the output test.
    const int test_x = client_width - kBarGap - sizes[BAR_OUTPUT_TEST].cx;
    PlaceRow(sizes, BAR_OUTPUT_TEST, BAR_OUTPUT_TEST, test_x, bar.top, height, &bar);
    if (!one_row) {
        const int sdk_height = RowHeight(sizes, BAR_SDK, BAR_SDK);
        // The SDK row is stacked on the finished row, and bar.top moves up to cover both.
        bar.top -= sdk_height;
        PlaceRow(sizes, BAR_SDK, BAR_SDK, kBarGap, bar.top, sdk_height, &bar);
    }
    return bar;
}

// Assumes the two-row form, which is the narrowest: the width must hold the longer of the two rows
// and the height both.
SIZE BottomBarMinimum(const SIZE (&sizes)[BAR_CONTROLS]) {
    return {std::max(RowWidth(sizes, BAR_CARDS), int(sizes[BAR_SDK].cx) + 2 * kBarGap),
            RowHeight(sizes, BAR_CARDS, BAR_OUTPUT_TEST) + RowHeight(sizes, BAR_SDK, BAR_SDK)};
}

RECT ChannelPictureRect(int client_width, int client_height, int label_height) {
    RECT r;
    // Leaves room for two labels and 12 more pixels; the limit of 0 covers a view too low for
    // them.
    FitAspectRect(0, 0, client_width, std::max(client_height - 2 * label_height - 12, 0), 16, 9, &r);
    // Rounds the co-ordinate, not the width: a right edge of 1003 becomes 1000. It may not pass
    // the left edge, so a tiny picture becomes empty rather than negative.
    r.right = std::max(r.left, r.right - (r.right % 4));
    return r;
}
