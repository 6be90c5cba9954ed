#!/usr/bin/env bash
# Checks every #include of the tree against the include map (shared design: architecture) and
# prints each one that the map forbids as FILE:LINE: the line, and why. Exit 1 when any does.
#   scripts/include-check.sh [ROOT]     (default: this checkout)
#
# An include names a file of the tree when its first folder is a top folder of the tree
# ("service/lock.h"), or when it climbs out with "../"; any other name is a file beside the
# includer, or a system or generated header, and is not checked.
#
# What a folder's code may include, besides its own folder and cardapi/ (the unit is the top
# folder, outside/ as a whole, tools/ as a whole):
#   cardapi/                    nothing else
#   common/                     nothing else
#   service/                    common/; its public parts (below) only common/ and the
#                               public parts themselves, so that a client never reaches an
#                               internal through them
#   decklink/ testsignal/ tools/ demo/   common/, the public parts of service/; demo/ also
#                               tests/support/, since it drives the programs as a test does
#   play/                       as those, and the public headers of testsignal/: testsignal.h
#                               (factories, interfaces), media_types.h (buffer, rate, sample)
#   outside/                    common/, the public parts of service/ (never a deliverable's
#                               internals; the system never includes outside/)
#   driverinstall/              nothing of the kit, not even cardapi/
#   tests/support/              common/, the public parts of service/, outside/
# The public parts of service/: lock.h, videostandard.h, servicecontrol.h, service_names.h,
# the headers of wire/ and sharemem/, and messenger/socket_env.h.
#
# Inside decklink/ the output engine reaches the port it serves through an interface of its
# own: decklink/engine/ code never includes decklink/device/ (its tests may).
#
# Test code (files in a tests/, bench/ or fuzz/ folder at any depth) may include, besides what
# its folder's code may: its whole folder, internals too (the code under test), tests/support/,
# and outside/ (the stand-ins a test drives and reads, such as the simulated card's control
# channel). It never includes another deliverable's internals.
#
# An include of the tree from a top folder without a row here fails too, so that a new folder
# gets its row.
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root"
grep -rnE --exclude-dir=build --exclude-dir=.git \
    --include='*.h' --include='*.hpp' --include='*.c' --include='*.cc' --include='*.cpp' --include='*.inl' \
    --include='*.rc' --include='*.idl' \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' . |
    awk '
    BEGIN {
        # folder -> what it may include besides itself and cardapi/ (see the header comment)
        may["cardapi"] = ""
        may["common"] = ""
        may["service"] = "common"
        may["decklink"] = "common service-public"
        may["testsignal"] = "common service-public"
        may["tools"] = "common service-public"
        may["demo"] = "common service-public tests/support"
        may["play"] = "common service-public testsignal-public"
        may["outside"] = "common service-public"
        may["driverinstall"] = "-"
        may["tests/support"] = "common service-public outside"
        tests_may = "tests/support outside"
        service_public = "^service/((lock|videostandard|servicecontrol|service_names)\\.h|(wire|sharemem)/[^/]+\\.h|messenger/socket_env\\.h)$"
        service_public_code = "^service/((lock|videostandard|servicecontrol|service_names)\\.|(wire|sharemem)/[^/]+$|messenger/socket_env\\.)"
        testsignal_public = "^testsignal/(testsignal|media_types)\\.h$"
        split("cardapi common service decklink testsignal play tools demo outside driverinstall tests", t, " ")
        for (i in t) top[t[i]] = 1
        bad = 0
    }
    # The unit a path belongs to: its top folder, tests/support for the shared test helpers.
    function unit(path,    p) {
        split(path, p, "/")
        return p[1] == "tests" ? "tests/" p[2] : p[1]
    }
    function normalise(path,    p, n, i, out, k) {
        n = split(path, p, "/"); k = 0
        for (i = 1; i <= n; ++i) {
            if (p[i] == "." || p[i] == "") continue
            if (p[i] == ".." && k > 0) { --k; continue }
            out[++k] = p[i]
        }
        path = ""
        for (i = 1; i <= k; ++i) path = path (i > 1 ? "/" : "") out[i]
        return path
    }
    function allows(list, target, tu,    w, n, i) {
        n = split(list, w, " ")
        for (i = 1; i <= n; ++i) {
            if (w[i] == tu && tu != "service") return 1
            if (w[i] == "service-public" && target ~ service_public) return 1
            if (w[i] == "testsignal-public" && target ~ testsignal_public) return 1
        }
        return 0
    }
    function refuse(why) {
        printf "%s:%s: %s\n    %s\n", file, line, why, text
        bad = 1
    }
    {
        file = $0; sub(/:.*/, "", file); sub(/^\.\//, "", file)
        line = $0; sub(/^[^:]*:/, "", line); text = line; sub(/:.*/, "", line); sub(/^[^:]*:/, "", text)
        name = text; sub(/^[^<"]*[<"]/, "", name); sub(/[>"].*$/, "", name)
        dir = file; sub(/\/[^\/]*$/, "", dir)
        if (name ~ /^\.\.?\//) target = normalise(dir "/" name)
        else {
            split(name, first, "/")
            if (!(first[1] in top) || name !~ /\//) next
            target = name
        }
        from = unit(file); tu = unit(target)
        public_code = from == "service" && file ~ service_public_code
        if (public_code && tu == "service") {
            if (target !~ service_public) refuse("a public part of service/ may not include its internal " target)
            next
        }
        if (file ~ /^decklink\/engine\// && file !~ /\/tests\// && target ~ /^decklink\/device\//) {
            refuse("the output engine reaches its port through engine/output_port.h, not " target)
            next
        }
        if (from == tu) next
        if (tu == "cardapi" && from != "driverinstall") next
        if (!(from in may)) { refuse("the folder " from "/ has no row in scripts/include-check.sh"); next }
        list = may[from]
        if (file ~ /(^|\/)(tests|bench|fuzz)\//) list = list " " tests_may
        if (allows(list, target, tu)) next
        refuse(from "/ may not include " target)
    }
    END { exit bad }
    '
