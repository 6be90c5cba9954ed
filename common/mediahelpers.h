// Audio cadence, timecode, line alignment and aspect fitting helpers.
#pragma once

#include <windows.h>

#include <cstdint>

// 48 kHz samples of one video frame, keyed on the rate numerator (the 1001 cadences of
// 30000 and 60000 repeat every five frames). A numerator of 0 gives 0.
int GetAudioSamplesPerFrame(uint64_t frame_index, int rate_num, int rate_den);
// Splits a frame count into hours (not wrapped at 24), minutes, seconds and frame; returns 1.
// A rate of 0 or less gives 0:0:0 frame 0.
int FramesToTimecode(uint64_t frames, int* hours, int* minutes, int* seconds, int* frame, double fps);
// v210: down to a multiple of 48 pixels, at least 48; UYVY: even; other FOURCCs unchanged.
void AlignLineWidth(int* width, uint32_t fourcc);
// The largest rectangle of the aspect ratio centred in the outer rectangle. An aspect ratio
// with a zero side gives the outer rectangle.
void FitAspectRect(int left, int top, int right, int bottom, int aspect_width, int aspect_height, RECT* out);
