# Sourced: start_xvfb starts an Xvfb on a free display and exports DISPLAY; xvfb_pid is its
# process, or empty when none could be started.
#
# Each server holds its display's lock file (/tmp/.XN-lock): servers started in other network
# namespaces, by other test runs on this machine, see it too. A server left to pick its display
# itself (-displayfd) takes no lock and only looks whether the display's socket name is free in
# its own network namespace: in a namespace of its own it takes display 0 every time, and
# replaces, then at its end removes, the socket file /tmp/.X11-unix/X0 of any other server on
# display 0. That file is the only way to the display for programs in network namespaces of
# their own (the abstract socket is the namespace's), which then found no display. The numbers
# start at 10, clear of such servers. A lock left by a server that was killed does not hold its
# display: the next server on it sees that its process is gone and takes the lock over.
xvfb_pid=""
start_xvfb() {
    command -v Xvfb >/dev/null || return 1
    local dir n pid=""
    dir=$(mktemp -d) || return 1
    mkfifo "$dir/ready"
    for n in $(seq 10 59); do
        # A server started with SIGUSR1 ignored sends it to its parent once it takes
        # connections: the parent is this subshell, which then writes the server's process to
        # the pipe and stays until the server ends. A server that cannot have the display (its
        # lock is held) ends at once, and the pipe closes empty.
        # -r: no key repeat, which would turn a key press slowed by a busy machine into several.
        # -noreset: an X server resets when its last client leaves, and the reset closes every
        # connection still waiting for its setup answer; a program starting just as the last
        # one of another test ends would find no display.
        (
            trap 'echo "$!" >&3' USR1
            (
                trap '' USR1
                exec Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -r -noreset >/dev/null 2>&1
            ) &
            wait "$!" || wait "$!"
        ) 3>"$dir/ready" &
        read -r -t 30 pid <"$dir/ready" || true
        [ -n "$pid" ] && break
    done
    rm -rf "$dir"
    if [ -n "$pid" ]; then
        xvfb_pid=$pid
        export DISPLAY=":$n"
        return 0
    fi
    xvfb_pid=""
    return 1
}
