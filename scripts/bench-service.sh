#!/usr/bin/env bash
# The card management service's benchmark and reliability runs under Wine: request round trips
# beside a bare loopback echo, the send path at 2160p60 beside memcpy, bursts, handle counts,
# killed clients and restarts (about two minutes).
exec "$(dirname "$0")/run-built.sh" x64 service_bench.exe "$@"
