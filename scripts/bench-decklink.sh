#!/usr/bin/env bash
# Scheduled playout through the DeckLink server under Wine: 2160p60 and 1080p60 with two audio
# channels from 8-bit YUV and BGRA frames, with late and dropped frames and the CPU time per
# frame of the host and the service beside memcpy (60 s per run by default; four runs).
exec "$(dirname "$0")/run-x64.sh" dlk_bench.exe "$@"
