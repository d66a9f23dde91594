#!/usr/bin/env bash
# Ardour saves a session with Zarnak set from one of its host presets and then changed, and reloads it in a new
# process: every parameter must come back as saved. Ardour runs headless (its Lua session tool) on its own dummy
# audio backend, in a home of its own that sees only the bundle under test.
# Usage: session-reload-test.sh BUNDLE WORK-FOLDER     Exits 77 (skipped) where Ardour is not installed.
set -euo pipefail

bundle=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
scanner=/usr/lib/ardour7/ardour-vst3-scanner

command -v ardour7-lua > /dev/null || { echo "ardour7-lua is not installed: skipped"; exit 77; }
[ -x "$scanner" ] || { echo "$scanner is not installed: skipped"; exit 77; }

rm -rf "$work" && mkdir -p "$work/home/.vst3"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
# A copy dated a minute back: Ardour offers a plug-in only while its scan is newer than the module, and it dates
# the scan in whole seconds, so a module linked within the same second would look changed since.
cp -r "$bundle" "$HOME/.vst3/Zarnak.vst3"
find "$HOME/.vst3/Zarnak.vst3" -exec touch -d '1 minute ago' {} +

# Ardour's own scanner indexes the bundle first, as Ardour does before it offers a plug-in.
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" --force --quiet "$HOME/.vst3/Zarnak.vst3"

# Ardour's messages go to a log; a Lua error or a failed exit is shown.
runArdour() {
    local script=$1 log=$2 status=0
    timeout 120 ardour7-lua "$here/$script" "$work/session" zarnak > "$log" 2>&1 || status=$?
    grep -E 'Error' "$log" || true
    [ "$status" -eq 0 ] || echo "ardour7-lua $script exited with status $status"
}

runArdour save-session.lua "$work/save.log"
runArdour reload-session.lua "$work/reload.log"

saved=$(sed -n 's/^saved //p' "$work/save.log")
reloaded=$(sed -n 's/^reloaded //p' "$work/reload.log")

if [ "$(echo "$saved" | wc -l)" -ne 18 ] || ! echo "$saved" | grep -qx '2 0.750000' \
    || ! echo "$saved" | grep -qx '4 0.687500'; then
    echo "FAILED: the session was not saved with the changes (logs in $work):"
    echo "$saved"
    exit 1
fi

if [ "$saved" != "$reloaded" ]; then
    echo "FAILED: the reloaded session differs from the saved one (logs in $work)"
    diff <(echo "$saved") <(echo "$reloaded") || true
    exit 1
fi

echo "every parameter reloaded as saved"
