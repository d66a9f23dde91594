#!/usr/bin/env bash
# Measures how often Ardour reloads the session of session-reload-test.sh with other values than it saved: saves
# it once and reopens it RELOADS times, PARALLEL fresh Ardour processes at a time, each on its own copy of the
# session. Not a test: a fault that shows in a few reloads in a hundred passes a single run of the test.
# Usage: reload-stress.sh BUNDLE WORK-FOLDER [RELOADS] [PARALLEL]
set -euo pipefail

bundle=$1
work=$2
reloads=${3:-200}
parallel=${4:-6}
source "$(dirname "$0")/headless-ardour.sh"
requireArdour

rm -rf "$work" && mkdir -p "$work"
makeArdourHome "$work/home" "$bundle"
runArdour "$work/home" save-session.lua "$work/session" "$work/save.log"
saved=$(sed -n 's/^saved //p' "$work/save.log")
if [ "$(echo "$saved" | wc -l)" -ne 18 ]; then
    echo "FAILED: the session was not saved (log in $work/save.log)"
    exit 1
fi

# Ardour rewrites files of its home in place as it starts (its plug-in scan log, its recent sessions), where
# another Ardour may be reading them: each process slot has a home of its own.
reloadInSlot() {
    local slot=$1 n
    makeArdourHome "$work/home-$slot" "$bundle"
    for ((n = slot; n <= reloads; n += parallel)); do
        cp -r "$work/session" "$work/session-$n"
        runArdour "$work/home-$slot" reload-session.lua "$work/session-$n" "$work/reload-$n.log"
        rm -rf "$work/session-$n"
    done
}

for ((slot = 1; slot <= parallel; slot++)); do
    reloadInSlot "$slot" > "$work/slot-$slot.log" 2>&1 &
done
wait

# "INDEX VALUE" of Zarnak's controls as a session file holds them.
controlValues() {
    sed -n 's/.*<Controllable name="[^"]*" .*value="\([^"]*\)" parameter="\([0-9]*\)".*/\2 \1/p' "$1"
}
controlName() {
    sed -n "s/.*<Controllable name=\"\([^\"]*\)\" .*parameter=\"$1\".*/\1/p" "$work/session/zarnak.ardour"
}

differed=0
for ((n = 1; n <= reloads; n++)); do
    reloaded=$(sed -n 's/^reloaded //p' "$work/reload-$n.log")
    [ "$reloaded" != "$saved" ] || continue
    differed=$((differed + 1))
    if [ "$(echo "$reloaded" | wc -l)" -ne 18 ]; then
        echo "reload $n did not finish (log in $work/reload-$n.log)"
        continue
    fi
    paste -d ' ' <(echo "$saved") <(echo "$reloaded") | while read -r index wanted _ value; do
        [ "$value" != "$wanted" ] || continue
        preset=$(controlValues "$work/session/zarnak-preset.ardour" | sed -n "s/^$index //p")
        echo "reload $n: $index \"$(controlName "$index")\" came back $value, saved $wanted (after the preset $preset)"
    done
done

echo "$differed of $reloads reloads differed"
