// The simulated card API: libZRCardApi_x64.dll with the ZRApi_ exports of cardapi/zrapi.h,
// serving cards that a description file lays out. Tests drive it through the control channel
// (simcard_control.h, and the tool simcardctl.exe); client processes read captured frames from
// shared memory (simcard_share.h); sends are written to a record file that tests read.
//
// CONTROL from another process: simcardctl.exe {SERIAL} COMMAND... (commands and exit codes
// in simcard_control.h and simcardctl.cpp), or SimCardControl from qc_simcard_control.
//
// DESCRIPTION FILE
//   Found at the path in the environment variable QCSIM_DESCRIPTION, else "simcard.ini" beside
//   the DLL (a service does not inherit a test's environment: give it its own folder with the
//   service, the DLL and a description). UTF-8 text; whole lines only: "[section]",
//   "key = value", blank lines and comment lines starting with '#' or ';' (a value may hold
//   '#', as device paths do). Numbers are decimal or 0x hex. Sections:
//     [library]  log_level (i32), capture_log, send_log: the fields of ZRAPI_DEBUG_INFO;
//                log_file, send_record: paths, relative ones from the description's folder;
//                send_bench = 1: every send takes each block at once and writes no frame lines
//                (for measuring the path to the card, not the card);
//                flash_time_percent (0 to 1000, default 100): a flash erase takes the model's
//                erase time (cardapi/zrflash.h) scaled by this.
//     [card]     one card, at most 8, in table order:
//                  card_type (u32, required), hw_version (u16), port_config (u8),
//                  sub_version (u8), build = B1 B2 B3 (the bytes at 2061 to 2063),
//                  serial = {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} (required),
//                  device_path (required; holds a "&subsys_" field and ends in the braced
//                  SIMCARD_INTERFACE_CLASS, in any case),
//                  model (ZRApi_GetCardDescription of its card_type),
//                  present = 0|1 (1: in the card set at start; 0: arrives later by "add").
//     [port]     one port of the card above, at most 10: flags (u32), capture and send (the
//                capability bytes), signal = 0 (none) | a video standard id |
//                4097 W H PROGRESSIVE NUM DEN (non-standard).
//   A missing file makes ZRApi_SystemInit answer 3, as does a path that does not fit in
//   MAX_PATH - 1 characters (a variable that long, a DLL folder that deep: no other file is
//   read in its place); a malformed file is answered 20. The log then holds
//   "description PATH line N: what is wrong". A file over 1 MiB or holding a NUL byte is
//   answered 20 as well, never parsed cut short. The log file is "<description>.log" (the
//   description's path with its extension replaced) unless log_file says otherwise, made
//   empty once the cards' serials are claimed. Until then lines are appended to
//   "<description>.log": parse errors, and a serial served by another process (answered 2),
//   leave the serving instance's log and send record as they are.
//
// WHAT IT DOES
//   Handles are table entries checked by kind and generation: a stale, foreign or wrong-kind
//   handle is answered 5 and never dereferenced. A card that leaves makes its handles stale
//   (35), ends its captures and sends, and drops its signal callbacks.
//   Capture: one thread per capture, frame n delivered at start + (n + 1) * den / num seconds,
//   video then audio callback (simcard_share.h gives the content). A port without a signal, or
//   with a non-standard or ASI one, captures nothing. After an input change the capture
//   delivers nothing until it is stopped and begun again.
//   Send: ports send standards 1 up to GetLastSendStandard of the card type at 8 bits, and
//   at 10 bits where the port has flag 0x20000 (simcard_caps.h); others are answered 24, as
//   are rate-0 standards. The card asks for its first block at once and then once a frame
//   period while its queue of 4 blocks has room: need_data_cb with event 1 when given, and
//   always the named auto-reset event "Global\QCSIM_NEED_DATA_<serial>_<port>" (a client
//   library waits on it and calls its own need-data callback). SetData with the queue full
//   answers 26 ("No more cache"); it takes frame_bytes of video of the send's standard
//   (video_len shorter: 15) and at most 16,384 bytes per audio plane (more: 16).
//   Control id 0 (4 bytes) reads a temperature of 45 degrees; other ids store 1 to 2,048 bytes
//   per port and read back only with the same size (else 23); an id never set answers 5.
//   Device changes: the device-changed callback gets (SIMCARD_DEVICE_ARRIVED or _REMOVED,
//   card index in the description; -1 for an arrival of an unknown path of the class). Every
//   ZRApi_OnDeviceArrival of the class is passed on, that of a card present already too.
//   Maintenance: ZRMaintance_GetDeviceCount counts the present cards and ZRMaintance_Create
//   takes an index among them; each object holds a copy of the card's record (release every
//   object before ZRApi_SystemUninit). Open fails while the card is open otherwise; registers
//   answer only while it is open for maintenance. The flash registers follow sim_flash.h:
//   0xAA to control, the first data word starts the erase (busy), the 16 words that follow
//   wait for its end, then each word is programmed at once; done while nothing waits; 0 ends
//   the session. The contents are "<description>_cardN_flash.bin" (N: the card's index in the
//   description), each word as four bytes highest first, so an image written word by word
//   reads back as the image. WriteSerialNumber and SetPortConfig (0 on success) rewrite
//   "<description>_cardN.txt": "serial={...} port_config=0xNN"; the byte is also what
//   GetDeviceinfo and later objects report, the serial only what ReadSerialNumber and later
//   objects report (the control channel keeps the description's).
//
// SEND RECORD
//   "<description>_send.txt" unless send_record says otherwise; made empty at init. One line
//   per event, blank-separated key=value fields:
//     begin send=N serial={...} port=P standard=S bits=B fourcc=0x... pid=PID share=U
//           frame_bytes=F rate=NUM/DEN
//     frame send=N index=I time_us=T video=V video_sum=H audio0=A audio0_sum=H audio1=A
//           audio1_sum=H
//     stop send=N blocks=RECEIVED output=TAKEN_OFF_THE_QUEUE
//   index counts the blocks of the send from 0, time_us is from begin send to SetData, sizes
//   are the bytes taken and the sums are FrameChecksum (common/frame_checksum.h) of them, in 16
//   lower-case hex digits.
//
// RESULT CODES besides those above: 1 not initialised, 2 initialised already or a serial of
// the description is served by another process, 4 out of memory or objects, 7 the port
// captures already, 8 it sends already, 9 it cannot capture, 10 it cannot send, 11 capture
// and send at once on one port, 23 a record size or data size is wrong, 25 an unknown card
// record, 28 the card is open already, 30 a callback did not end within 5 s of switching it
// off, 35 the card is removed.
#pragma once

#include <cstdint>

#include "cardapi/platform_types.h"

#define SIMCARD_DESCRIPTION_VARIABLE L"QCSIM_DESCRIPTION"
#define SIMCARD_DEFAULT_DESCRIPTION L"simcard.ini"
// ZRApi_GetCardDescription of a card type that no card of the description has.
#define SIMCARD_UNKNOWN_MODEL L"QuorinCard"

// The device interface class of the simulated cards: {8C3F2A61-4B7E-4D2A-9E15-3A6C0B7D52F1}.
inline constexpr GUID SIMCARD_INTERFACE_CLASS = {0x8C3F2A61, 0x4B7E, 0x4D2A, {0x9E, 0x15, 0x3A, 0x6C, 0x0B, 0x7D, 0x52, 0xF1}};

// The first value that the device-changed callback receives.
enum : uint64_t { SIMCARD_DEVICE_ARRIVED = 1, SIMCARD_DEVICE_REMOVED = 2 };
