// The control channel of the simulated cards: a test process changes a card's input signal,
// removes or adds the card, or makes card API calls fail, in whichever process serves it.
//
// Each card with a serial has its own channel, made by the library instance that serves the
// card (simcard_names.h): the control block "Global\QCSIM_CONTROL_<serial>" (4,096 bytes,
// SIMCARD_CONTROL_BLOCK), the mutex "..._MUTEX" and the auto-reset events "..._REQUEST" and
// "..._REPLY". A controller takes the mutex, writes a command line into `command`, stores
// request_seq + 1 into request_seq (release), sets REQUEST and waits on REPLY until reply_seq
// equals its request_seq; `result` and `reply` then hold the answer. SimCardControl does this.
//
// Commands (words separated by blanks; numbers decimal or 0x hex):
//   signal PORT ID                 input signal of a capture port: 0 none, or a video standard
//   signal PORT 4097 W H PROG NUM DEN   a non-standard signal of that size, scan and rate
//   remove                         the card leaves (device-changed callback)
//   add                            the card arrives again (device-changed callback)
//   fail OP CODE [COUNT]           OP open, capture, send or setdata answers CODE instead of
//                                  working, COUNT times (no COUNT: until "fail OP 0"); open
//                                  also refuses IZRMaintance::Open, config makes SetPortConfig
//                                  answer CODE, create makes ZRMaintance_Create give NULL,
//                                  erase and program make the next flash session's erase
//                                  never end or the first word after the erase leave busy set,
//                                  signalcb makes SetSignalChangeCallBack answer CODE and
//                                  switch nothing
//   hold signalcb MS               the next SetSignalChangeCallBack that the card takes returns
//                                  MS ms late (at most 60,000), so that a test can change the
//                                  card meanwhile
//   status                         reply "present=P open=O" and " pN:signal=S,capturing=C,
//                                  sending=D,frames=F,blocks=B,notify=N" for each port (N: a
//                                  signal callback is registered)
// The result is a card result code: 0 done, 5 bad command or argument, 9 no such capture port,
// 35 the card is removed (signal), 38 unknown command.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "cardapi/layout_check.h"

enum : uint32_t {
    SIMCARD_CONTROL_MAGIC = 0x4C435153,  // "SQCL"
    SIMCARD_CONTROL_BYTES = 4096,
    SIMCARD_COMMAND_CHARS = 512,
    SIMCARD_REPLY_CHARS = 1024,
};

struct SIMCARD_CONTROL_BLOCK {
    uint32_t magic;         // SIMCARD_CONTROL_MAGIC once the library serves the card
    uint32_t version;       // 1
    uint32_t request_seq;   // written by the controller
    uint32_t reply_seq;     // written by the library when the answer is complete
    int32_t result;         // card result code of the command
    uint32_t reserved[3];
    char command[SIMCARD_COMMAND_CHARS];  // NUL-terminated
    char reply[SIMCARD_REPLY_CHARS];      // NUL-terminated
};

ZR_ASSERT_SIZE(SIMCARD_CONTROL_BLOCK, 1568, 1568);
ZR_ASSERT_OFFSET(SIMCARD_CONTROL_BLOCK, result, 16, 16);
ZR_ASSERT_OFFSET(SIMCARD_CONTROL_BLOCK, command, 32, 32);
ZR_ASSERT_OFFSET(SIMCARD_CONTROL_BLOCK, reply, 544, 544);

// What SimCardControl tells apart; the command's own answer is in *result.
enum SIMCARD_CONTROL_STATUS {
    SIMCARD_CONTROL_DONE = 0,
    SIMCARD_CONTROL_NO_CARD = 1,   // no process serves a card with that serial
    SIMCARD_CONTROL_TIMEOUT = 2,   // the serving process did not answer in time
    SIMCARD_CONTROL_BAD_ARGS = 3,  // command too long or NULL
};

// Sends one command to the card with this serial and waits up to timeout_ms for the answer.
// reply (reply_size bytes, may be NULL) receives the reply text.
int SimCardControl(const GUID& serial, const char* command, int32_t* result, char* reply, uint32_t reply_size,
                   DWORD timeout_ms);

// The command's card result code, or -1 when no process answered within 10 s; its reply text
// in *reply when given.
int SimCardCommand(const GUID& serial, const char* command, std::string* reply = nullptr);
