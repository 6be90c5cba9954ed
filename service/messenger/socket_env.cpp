/*
 * WSAStartup runs under a mutex, so threads that call together wait for the first one's outcome.
 */
#include "service/messenger/socket_env.h"

#include <winsock2.h>

#include <mutex>

bool InitSocketEnv() {
    static std::mutex s_lock;
    static bool s_bStarted = false;
    std::lock_guard<std::mutex> hold(s_lock);
    if (!s_bStarted) {
        WSADATA data;
        s_bStarted = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    return s_bStarted;
}
