// qc_probe: a second process for the tests, which opens the kit's named objects and speaks on
// the loopback port as a client would.
//   qc_probe mapping NAME OFFSET VALUE  opens the mapping for reading and writing, maps all of
//                                       it, prints "size=S value=V" (the view's size in whole
//                                       pages, the u32 at OFFSET) and then writes VALUE there
//   qc_probe mapping NAME OFFSET        the same, opened for reading only and writing nothing
//   qc_probe event NAME                 opens the event for waiting and setting, sets it
//   qc_probe udp PORT HEX               sends the bytes to 127.0.0.1:PORT from a new socket and
//                                       prints "reply=HEX" with the first datagram back (empty
//                                       after 3 s)
// Exit code 0 on success, 1 for bad arguments, 2 when the object cannot be opened.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "tests/support/loopback.h"

namespace {

int Fail() {
    printf("error=%lu\n", GetLastError());
    return 2;
}

// value NULL: reads only.
int Mapping(const wchar_t* name, unsigned long offset, const wchar_t* value) {
    const DWORD access = value ? FILE_MAP_READ | FILE_MAP_WRITE : FILE_MAP_READ;
    HANDLE mapping = OpenFileMappingW(access, FALSE, name);
    if (mapping == nullptr) return Fail();
    uint8_t* view = static_cast<uint8_t*>(MapViewOfFile(mapping, access, 0, 0, 0));
    MEMORY_BASIC_INFORMATION region = {};
    if (view == nullptr || VirtualQuery(view, &region, sizeof(region)) == 0) return Fail();
    unsigned long long size = region.RegionSize;
    if (offset + 4 > size) return Fail();
    uint32_t old_value;
    memcpy(&old_value, view + offset, 4);
    if (value) {
        uint32_t new_value = uint32_t(wcstoul(value, nullptr, 10));
        memcpy(view + offset, &new_value, 4);
    }
    printf("size=%llu value=%u\n", size, old_value);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    return 0;
}

int Event(const wchar_t* name) {
    HANDLE event = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name);
    if (event == nullptr || !SetEvent(event)) return Fail();
    printf("set\n");
    CloseHandle(event);
    return 0;
}

int Udp(unsigned long port, const wchar_t* hex) {
    std::string bytes;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        wchar_t pair[3] = {hex[i], hex[i + 1], 0};
        bytes.push_back(char(wcstoul(pair, nullptr, 16)));
    }
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return Fail();
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = qctest::LoopbackAddress(uint16_t(port));
    if (sendto(s, bytes.data(), int(bytes.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) < 0) return Fail();
    DWORD timeout = 3000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
    char reply[65536];
    int n = recv(s, reply, sizeof(reply), 0);
    printf("reply=");
    for (int i = 0; i < n; ++i) printf("%02x", unsigned(uint8_t(reply[i])));
    printf("\n");
    closesocket(s);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if ((argc == 4 || argc == 5) && wcscmp(argv[1], L"mapping") == 0)
        return Mapping(argv[2], wcstoul(argv[3], nullptr, 10), argc == 5 ? argv[4] : nullptr);
    if (argc == 3 && wcscmp(argv[1], L"event") == 0) return Event(argv[2]);
    if (argc == 4 && wcscmp(argv[1], L"udp") == 0) return Udp(wcstoul(argv[2], nullptr, 10), argv[3]);
    fprintf(stderr, "usage: qc_probe mapping NAME OFFSET [VALUE] | event NAME | udp PORT HEX\n");
    return 1;
}
