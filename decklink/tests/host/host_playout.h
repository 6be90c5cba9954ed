// Scheduled and synchronous playout of the test host, which prints what it saw for the tests
// to compare with the simulated card's record.
#pragma once

// dlk_host playout DEVICE MODE CHANNELS BITS FRAMES [stop-in-callback] [late] [ahead=N] [chunk=N]
//                 [video-offset=N]
//   DEVICE: the n-th device that answers IDeckLinkOutput; MODE: a display mode's four letters;
//   ahead: the frames kept scheduled (12); chunk: sample frames per audio buffer (2000);
//   video-offset: frames by which the first frame's display time follows the first audio (0).
int Playout(int argc, char** argv);
// dlk_host sync DEVICE: synchronous display of two alternating pictures with synchronous audio.
int SyncPlayout(int argc, char** argv);
// dlk_host stopfull DEVICE: a stop with the pool full, then a restart.
int StopFull(int argc, char** argv);
// dlk_host release DEVICE main|callback: the host lets go of everything mid-stream.
int ReleaseMidStream(int argc, char** argv);
// dlk_host older-playout DEVICE: about a second of scheduled 1080p25 with stereo audio through each
// older version of the output interface in turn, each block of lines between the version's
// query and release lines.
int OlderPlayout(int argc, char** argv);
