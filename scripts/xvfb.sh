# Sourced: start_xvfb starts an Xvfb on a free display and exports DISPLAY; xvfb_pid is its
# process, or empty when none could be started. Xvfb picks the display itself, so a lock left by a
# server that was killed does not hold its display.
xvfb_pid=""
start_xvfb() {
    command -v Xvfb >/dev/null || return 1
    local dir n=""
    dir=$(mktemp -d) || return 1
    mkfifo "$dir/display"
    # -r: no key repeat, which would turn a key press slowed by a busy machine into several.
    # -noreset: an X server resets when its last client leaves, and the reset closes every
    # connection still waiting for its setup answer; a program starting just as the last one of
    # another test ends would find no display.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -r -noreset \
        3>"$dir/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    read -r -t 30 n <"$dir/display" || true
    rm -rf "$dir"
    if [ -n "$n" ]; then
        export DISPLAY=":$n"
        return 0
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
    return 1
}
