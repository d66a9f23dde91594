#!/usr/bin/env bash
# Ardour saves a session with Zarnak set from one of its host presets and then changed, and reloads it in a new
# process: every parameter must come back as saved. Ardour marks the preset modified only after the changes. The
# reloaded settings saved as a user preset, another preset chosen and the user preset loaded back come back too.
# Usage: session-reload-test.sh BUNDLE WORK-FOLDER     Exits 77 (skipped) where Ardour is not installed.
set -euo pipefail

bundle=$1
work=$2
source "$(dirname "$0")/headless-ardour.sh"
startArdourTest "$bundle" "$work"

runArdour "$work/home" save-session.lua "$work/session" "$work/save.log"
runArdour "$work/home" reload-session.lua "$work/session" "$work/reload.log"

saved=$(sed -n 's/^saved //p' "$work/save.log")
reloaded=$(sed -n 's/^reloaded //p' "$work/reload.log")

if [ "$(echo "$saved" | wc -l)" -ne 18 ] || ! echo "$saved" | grep -qx '2 0.750000' \
    || ! echo "$saved" | grep -qx '4 0.687500'; then
    echo "FAILED: the session was not saved with the changes (logs in $work):"
    echo "$saved"
    exit 1
fi

failed=0
# Usage: expectSaved VALUES WHAT-FAILED WHAT-PASSED
expectSaved() {
    if [ "$saved" != "$1" ]; then
        echo "FAILED: $2 (logs in $work)"
        diff <(echo "$saved") <(echo "$1") || true
        failed=1
    else
        echo "$3"
    fi
}

expectSaved "$reloaded" "the reloaded session differs from the saved one" "every parameter reloaded as saved"
# reload-session.lua also saved the reloaded settings as a user preset, chose another preset and loaded it back.
expectSaved "$(sed -n 's/^user-preset //p' "$work/reload.log")" "the user preset did not come back as saved" \
    "a user preset saved and loaded back holds every parameter"

# Ardour's "preset modified" mark (a "*" after the preset's name in its window) as a saved session holds it.
presetModified() {
    local flag='parameter-changed-since-last-preset="\([01]\)"'
    sed -n "/<vst3 [^>]*last-preset-label=\"Tight Drums\"/s/.*<vst3 [^>]*$flag.*/\\1/p" "$1" || true
}

# save-session.lua saved the snapshot zarnak-preset after the preset, before its changes.
afterPreset=$(presetModified "$work/session/zarnak-preset.ardour")
afterChanges=$(presetModified "$work/session/zarnak.ardour")

if [ "$afterPreset" != 0 ]; then
    echo "FAILED: Ardour marked the preset modified though nothing changed after it:" \
        "parameter-changed-since-last-preset=\"$afterPreset\" in $work/session/zarnak-preset.ardour"
    failed=1
fi
if [ "$afterChanges" != 1 ]; then
    echo "FAILED: Ardour did not mark the preset modified after the changes:" \
        "parameter-changed-since-last-preset=\"$afterChanges\" in $work/session/zarnak.ardour"
    failed=1
fi
[ "$failed" -eq 0 ] || exit 1
echo "the preset was marked modified only after the changes"
