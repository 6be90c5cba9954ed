#include "play/play_layout.h"

#include <algorithm>

#include "common/mediahelpers.h"

void SortPorts(const ZRAPI_CARD_INFO& card, std::vector<int>* capture, std::vector<int>* send) {
    capture->clear();
    send->clear();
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
    return {LONG(monitor_width * (wide ? 0.83 : 0.57)), LONG(monitor_height * (wide ? 0.55 : 0.68))};
}

std::vector<RECT> GridCells(int channels, const RECT& area) {
    std::vector<RECT> cells;
    if (channels <= 0) return cells;
    const int columns = channels > 4 ? 4 : 2;
    const int rows = (channels + columns - 1) / columns;
    const int width = (area.right - area.left) / columns;
    const int height = (area.bottom - area.top) / rows;
    for (int i = 0; i < channels; ++i) {
        LONG left = area.left + (i % columns) * width;
        LONG top = area.top + (i / columns) * height;
        cells.push_back({left, top, left + width, top + height});
    }
    return cells;
}

RECT ChannelPictureRect(int client_width, int client_height, int label_height) {
    RECT r;
    FitAspectRect(0, 0, client_width, std::max(client_height - 2 * label_height - 12, 0), 16, 9, &r);
    r.right = std::max(r.left, r.right - (r.right % 4));
    return r;
}
