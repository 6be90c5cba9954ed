/*
 * Feeds CBeatClients_t heartbeats with made-up times, so that ages and the wrap of the 32-bit
 * millisecond counter can be tested without waiting. One test covers the bounds per process and
 * for the whole list, the other expiry; both compare the list through Listed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/beat_clients.h"

namespace {

struct BEAT {
    uint32_t pid;
    uint16_t port;  // of 127.0.0.1
    uint32_t time;
};

// The list as "port/pid port/pid ...", oldest first.
std::string Listed(const CBeatClients_t& clients) {
    std::string out;
    for (const BEAT_HEART_CLIENT& c : clients.Clients())
        out += (out.empty() ? "" : " ") + std::to_string(c.addr.port) + "/" + std::to_string(c.pid);
    return out;
}

TEST(BeatClients, AnEndpointIsListedOnceAndEachBoundGivesUpTheLongestSilent) {
    const uint32_t kLoopback = 0x0100007F;
    const struct {
        const char* what;
        size_t per_process, all;
        std::vector<BEAT> beats;
        const char* listed;
    } cases[] = {
        {"a second heartbeat refreshes its endpoint", 4, 16, {{1, 10, 0}, {1, 11, 5}, {1, 10, 9}}, "10/1 11/1"},
        {"an endpoint bound by another process since is that process's", 1, 16, {{1, 10, 0}, {2, 10, 5}, {1, 11, 9}},
         "10/2 11/1"},
        {"a process past its bound gives up its longest silent endpoint", 2, 16,
         {{1, 10, 0}, {2, 20, 1}, {1, 11, 10}, {1, 10, 20}, {1, 12, 30}}, "10/1 20/2 12/1"},
        {"a full list gives up its longest silent endpoint", 4, 3,
         {{1, 10, 0}, {2, 20, 5}, {3, 30, 10}, {1, 10, 20}, {4, 40, 30}}, "10/1 30/3 40/4"},
        {"ages are counted across the wrap of the counter", 2, 16,
         {{1, 10, 0xFFFFFFF0u}, {1, 11, 2}, {1, 12, 4}}, "11/1 12/1"},
    };
    // In the third case the beat at 20 refreshes port 10, so when port 12 comes at 30, process 1
    // gives up port 11, last heard at 10, though port 10 stands first. In the last case, at time 4
    // port 10 is 20 ms old and port 11 only 2, although 0xFFFFFFF0 is the larger number.
    for (const auto& c : cases) {
        CBeatClients_t clients(c.per_process, c.all);
        for (const BEAT& b : c.beats) clients.Beat(b.pid, NET_PEER{kLoopback, b.port}, b.time);
        EXPECT_EQ(Listed(clients), c.listed) << c.what;
    }
}

TEST(BeatClients, AnEndpointSilentPastTheAgeExpiresAndTheOthersCountAsHeardAtTheCheck) {
    CBeatClients_t clients;
    clients.Beat(1, NET_PEER{1, 10}, 0xFFFF0000u);  // 73,728 ms before the first check, across the wrap
    clients.Beat(2, NET_PEER{1, 20}, 0xFFFFB000u);  // 28,672 ms before it
    clients.Expire(0x2000, 30000);
    EXPECT_EQ(Listed(clients), "20/2");
    // The last heartbeat of process 2 is 57,672 ms old by now, but only 29,000 ms have gone since
    // the first check, which is what counts.
    clients.Expire(0x2000 + 29000, 30000);
    EXPECT_EQ(Listed(clients), "20/2") << "heard at the first check";
    clients.Expire(0x2000 + 29000 + 31000, 30000);
    EXPECT_EQ(Listed(clients), "");
}

}  // namespace
