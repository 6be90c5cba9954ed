// simcardctl: drives a simulated card from the command line through its control channel.
//   simcardctl SERIAL COMMAND [ARGS...]     e.g. simcardctl {6B29...} signal 0 25
// Prints the reply; the exit code is the command's card result code (0 done), 100 for wrong
// usage, 101 when no process serves that serial, 102 when it does not answer in time.
#include <cstdio>
#include <cstring>

#include "outside/cardapi_sim/simcard_control.h"
#include "outside/cardapi_sim/simcard_names.h"

int main(int argc, char** argv) {
    GUID serial;
    if (argc < 3 || !SimCardParseSerial(argv[1], &serial)) {
        std::fprintf(stderr,
                     "usage: simcardctl {SERIAL} signal PORT ID [W H PROG NUM DEN] | remove | add |\n"
                     "                  fail OP CODE [COUNT] | hold signalcb MS | status\n");
        return 100;
    }
    char command[SIMCARD_COMMAND_CHARS] = {};
    for (int i = 2; i < argc; ++i) {
        if (std::strlen(command) + std::strlen(argv[i]) + 2 > sizeof(command)) {
            std::fprintf(stderr, "simcardctl: command too long\n");
            return 100;
        }
        if (i > 2) std::strcat(command, " ");
        std::strcat(command, argv[i]);
    }
    int32_t result = 0;
    char reply[SIMCARD_REPLY_CHARS];
    switch (SimCardControl(serial, command, &result, reply, sizeof(reply), 5000)) {
    case SIMCARD_CONTROL_DONE:
        std::printf("%s\n", reply);
        return result;
    case SIMCARD_CONTROL_NO_CARD:
        std::fprintf(stderr, "simcardctl: no process serves the card %s\n", argv[1]);
        return 101;
    default:
        std::fprintf(stderr, "simcardctl: the card %s did not answer\n", argv[1]);
        return 102;
    }
}
