# Sourced: start_xvfb starts an Xvfb on the first free display from :90 and exports DISPLAY;
# xvfb_pid is its process, or empty when none could be started.
xvfb_pid=""
start_xvfb() {
    command -v Xvfb >/dev/null || return 1
    local n
    for n in $(seq 90 189); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        # -r: no key repeat, which would turn a key press slowed by a busy machine into several.
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -r >/dev/null 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 1 100); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.05
        done
        # Another run that started a server on the same display at the same moment may own the
        # socket; its end would take the display from under us. Ours is the one the lock names.
        if [ -e "/tmp/.X11-unix/X$n" ] &&
            [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$xvfb_pid" ]; then
            export DISPLAY=":$n"
            return 0
        fi
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
    done
    return 1
}
