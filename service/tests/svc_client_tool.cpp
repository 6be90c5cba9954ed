// A second client process for the service's tests. It runs the commands of its command line in
// order and prints one line "command result" for each:
//   svc_client_tool PORT {CARD} COMMAND...
//   open | close | beat | capture P BITS | stopcap P | frames P N (waits for N video events)
//   | send P STANDARD BITS | stopsend P | setdata P | sleep MS
//   | flood P N (N media-information requests, each given 200 ms; prints how many were answered)
#include <winsock2.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "service/wire/object_names.h"
#include "tests/support/svc_test_client.h"

namespace {

int WaitFrames(const GUID& card, int port, int count) {
    wchar_t name[SHARED_OBJECT_NAME_CHARS];
    BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, SHARED_VIDEO_EVENT, card, uint16_t(port),
                          GetCurrentProcessId());
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name);
    if (!event) return -1;
    int got = 0;
    while (got < count && WaitForSingleObject(event, 5000) == WAIT_OBJECT_0) ++got;
    CloseHandle(event);
    return got;
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    GUID card;
    wchar_t text[64];
    if (argc < 3 || MultiByteToWideChar(CP_ACP, 0, argv[2], -1, text, 64) == 0 || CLSIDFromString(text, &card) != S_OK) {
        printf("usage: svc_client_tool PORT {CARD} COMMAND...\n");
        return 2;
    }
    qctest::CSvcTestClient_t client;
    if (!client.Connect(uint16_t(atoi(argv[1])))) {
        printf("no socket: error %d\n", WSAGetLastError());
        return 3;
    }
    for (int i = 3; i < argc; ++i) {
        const char* c = argv[i];
        auto arg = [&](int k) { return i + k < argc ? atoi(argv[i + k]) : 0; };
        int r;
        if (!strcmp(c, "open")) {
            r = client.Request(NET_COMMAND_OPEN_CARD, card, -1);
        } else if (!strcmp(c, "close")) {
            r = client.Request(NET_COMMAND_CLOSE_CARD, card, -1);
        } else if (!strcmp(c, "beat")) {
            client.Heartbeat();
            r = 0;
        } else if (!strcmp(c, "capture")) {
            r = client.RequestWithParam(NET_COMMAND_BEGIN_CAPTURE, card, arg(1), uint32_t(arg(2)), 0, 0);
            i += 2;
        } else if (!strcmp(c, "stopcap")) {
            r = client.Request(NET_COMMAND_STOP_CAPTURE, card, arg(1));
            i += 1;
        } else if (!strcmp(c, "frames")) {
            r = WaitFrames(card, arg(1), arg(2));
            i += 2;
        } else if (!strcmp(c, "send")) {
            r = client.RequestWithParam(NET_COMMAND_BEGIN_SEND, card, arg(1), uint32_t(arg(2)), uint32_t(arg(3)), 1);
            i += 3;
        } else if (!strcmp(c, "stopsend")) {
            r = client.Request(NET_COMMAND_STOP_SEND, card, arg(1));
            i += 1;
        } else if (!strcmp(c, "setdata")) {
            r = client.Request(NET_COMMAND_SET_DATA, card, arg(1));
            i += 1;
        } else if (!strcmp(c, "flood")) {
            r = 0;
            for (int n = 0; n < arg(2); ++n) r += client.Request(NET_COMMAND_GET_MEDIA_INFO, card, arg(1), 200) >= 0;
            i += 2;
        } else if (!strcmp(c, "sleep")) {
            Sleep(DWORD(arg(1)));
            r = 0;
            i += 1;
        } else {
            printf("%s unknown\n", c);
            return 4;
        }
        printf("%s %d\n", c, r);
    }
    return 0;
}
