# shellcheck shell=bash
# Sourced by the Ardour scripts here: Ardour runs headless (its Lua session tool) on its own dummy audio backend,
# in a home of its own that sees only the bundle under test.

ardourScripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ardourScanner=/usr/lib/ardour7/ardour-vst3-scanner

# Exits 77 (skipped) where Ardour is not installed.
requireArdour() {
    command -v ardour7-lua > /dev/null || { echo "ardour7-lua is not installed: skipped"; exit 77; }
    [ -x "$ardourScanner" ] || { echo "$ardourScanner is not installed: skipped"; exit 77; }
}

# Runs a command with HOME as the home of Ardour's settings and caches.
inArdourHome() {
    local home=$1
    shift
    HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache "$@"
}

# Usage: makeArdourHome HOME BUNDLE
makeArdourHome() {
    local home=$1 bundle=$2
    mkdir -p "$home/.vst3"
    # A copy dated a minute back: Ardour offers a plug-in only while its scan is newer than the module, and it
    # dates the scan in whole seconds, so a module linked within the same second would look changed since.
    cp -r "$bundle" "$home/.vst3/Zarnak.vst3"
    find "$home/.vst3/Zarnak.vst3" -exec touch -d '1 minute ago' {} +
    # Ardour's own scanner indexes the bundle first, as Ardour does before it offers a plug-in.
    inArdourHome "$home" env LD_LIBRARY_PATH=/usr/lib/ardour7 "$ardourScanner" --force --quiet \
        "$home/.vst3/Zarnak.vst3"
}

# Usage: startArdourTest BUNDLE WORK-FOLDER
# For a test: skips where Ardour is missing, empties the work folder and makes the home WORK-FOLDER/home in it.
startArdourTest() {
    requireArdour
    rm -rf "$2" && mkdir -p "$2"
    makeArdourHome "$2/home" "$1"
}

# Usage: runArdour HOME SCRIPT SESSION-FOLDER LOG
# The script gets the session folder, the session's name and this folder (for the scripts it loads). Ardour's
# messages go to the log; a Lua error or a failed exit is shown.
runArdour() {
    local home=$1 script=$2 session=$3 log=$4 status=0
    inArdourHome "$home" timeout 120 ardour7-lua "$ardourScripts/$script" "$session" zarnak "$ardourScripts" \
        > "$log" 2>&1 \
        || status=$?
    grep -E 'Error' "$log" || true
    [ "$status" -eq 0 ] || echo "ardour7-lua $script exited with status $status"
}
