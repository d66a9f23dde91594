#!/usr/bin/env bash
# Zarnak on a mono track in Ardour (strict I/O, as Ardour makes new tracks): a mono region bounced through the track's
# processors must come out of the plug-in as sound, not digital silence. The track's panner then feeds both outputs.
# Usage: mono-track-test.sh BUNDLE WORK-FOLDER     Exits 77 (skipped) where Ardour is not installed.
set -euo pipefail

bundle=$1
work=$2
source "$(dirname "$0")/headless-ardour.sh"
startArdourTest "$bundle" "$work"
runArdour "$work/home" mono-track.lua "$work/session" "$work/mono.log"
grep '^level ' "$work/mono.log" || true

# Each line: level without|zarnak CHANNEL peak DB rms DB; the track's one channel, without and with Zarnak.
levels=$(grep -c '^level \(without\|zarnak\) 1 peak ' "$work/mono.log" || true)
if [ "$levels" -ne 2 ] || grep -q '^level [a-z]* 2 ' "$work/mono.log"; then
    echo "FAILED: Ardour did not bounce the track's one channel without and with Zarnak (log in $work/mono.log)"
    exit 1
fi
if grep -q '^level without .* -inf' "$work/mono.log"; then
    echo "FAILED: the mono region itself bounced as silence (log in $work/mono.log)"
    exit 1
fi
if grep -q '^level zarnak .* -inf' "$work/mono.log"; then
    echo "FAILED: Zarnak on the mono track gave digital silence (log in $work/mono.log)"
    exit 1
fi
echo "Zarnak on a strict-I/O mono track sounds"
