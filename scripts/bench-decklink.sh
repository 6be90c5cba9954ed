#!/usr/bin/env bash
# Scheduled playout through the DeckLink server under Wine: 2160p60 and 1080p60 with two audio
# channels from 8-bit YUV and BGRA frames, a host with a slow screen preview and one whose audio
# comes only from its audio callback, with late and dropped frames, the audio requests, the CPU
# time per frame of the host and the service beside memcpy and the host's peak memory (60 s per
# run by default).
#   scripts/bench-decklink.sh [--arch x64|x86] [seconds] [runs]
# --arch x86 runs the host as a 32-bit program (the x86 server in it) against the x64 service.
arch=x64
if [ "${1:-}" = --arch ]; then
    arch=${2:?--arch takes x64 or x86}
    shift 2
fi
exec "$(dirname "$0")/run-built.sh" "$arch" dlk_bench.exe "$@"
