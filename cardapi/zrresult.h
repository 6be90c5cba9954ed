// Card result codes: the int result of every card API and client library call and of every
// service reply. 0 is success; common/cardtexts gives each code its text.
#pragma once

enum {
    ZR_OK = 0,
    ZR_ERR_NOT_INITIALISED = 1,     // the library has not been initialised
    ZR_ERR_INITIALISED = 2,         // the library is initialised already
    ZR_ERR_DRIVER_NOT_LOADED = 3,
    ZR_ERR_MEMORY = 4,              // out of memory, or a send port without its write-data block
    ZR_ERR_PARAM = 5,               // a bad argument, sender, port, owner or sample depth
    ZR_ERR_PORT_CLOSED = 6,         // the port (or its card) is not open: no block, no thread
    ZR_ERR_PORT_CAPTURING = 7,
    ZR_ERR_PORT_SENDING = 8,
    ZR_ERR_NO_CAPTURE = 9,          // the port cannot capture
    ZR_ERR_NO_SEND = 10,            // the port cannot send
    ZR_ERR_NO_SIMUL = 11,           // the port cannot capture and send at once
    ZR_ERR_IO_CONTROL = 12,
    ZR_ERR_SYNC_STANDARD = 13,      // the standard cannot lock to the reference's
    ZR_ERR_WRITE_EROM = 14,
    ZR_ERR_VIDEO_LENGTH = 15,       // a video buffer too short for the frame
    ZR_ERR_AUDIO_LENGTH = 16,       // an audio buffer too short for the samples
    ZR_ERR_READ_DMA = 17,
    ZR_ERR_WRITE_DMA = 18,
    ZR_ERR_DEVICE_OPEN = 19,
    ZR_ERR_DEVICE_INIT = 20,        // also: a card description that cannot be read
    ZR_ERR_DEVICE_READ_OPEN = 21,
    ZR_ERR_DEVICE_WRITE_OPEN = 22,
    ZR_ERR_PARAM_SIZE = 23,         // a parameter block of the wrong size
    ZR_ERR_NOT_SUPPORTED = 24,      // the port or card does not do this
    ZR_ERR_UNKNOWN_DEVICE = 25,
    ZR_ERR_NO_CACHE = 26,
    ZR_ERR_BB_INTERRUPT = 27,
    ZR_ERR_CARD_OPEN = 28,          // the card is open already
    ZR_ERR_RESERVED = 29,           // never returned; no text of its own
    ZR_ERR_TIME_OUT = 30,           // no answer in time
    ZR_ERR_NO_SERVICE = 31,         // the card management service is not running
    ZR_ERR_SOCKET = 32,
    ZR_ERR_CONTROL_NO_REPLY = 33,
    ZR_ERR_FRAME_DROPPED = 34,      // dropped by the frame counter
    ZR_ERR_DEVICE_REMOVED = 35,     // no card has that serial (any more)
    ZR_ERR_NO_SERIAL = 36,
    ZR_ERR_DMA_INTERRUPT = 37,
    ZR_ERR_UNKNOWN_COMMAND = 38,
    ZR_RESULT_COUNT                 // one past the last code
};
