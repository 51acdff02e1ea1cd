# Sourced: phase_begin NAME ... phase_end prints a phase's wall time and processor time (user plus
# system) as one line "phase: NAME: wall W s, cpu C s, machine M s", also appended to $PHASE_LOG
# when set (bench/ci/run.sh gathers them). "cpu" counts the processes this shell waited for during
# the phase; programs that a test leaves to end on their own are not among them. "machine" is
# the whole machine's busy time over the phase: the figure to read when nothing else runs.
phase_hz=$(getconf CLK_TCK)
phase_pid=$BASHPID
phase_ticks() {
    local stat
    stat=$(cat /proc/$phase_pid/stat)
    stat=${stat##*) }
    # shellcheck disable=SC2086
    set -- $stat
    # After the name: field 3 (state) is $1, so the children's user and system times (fields
    # 16 and 17) are $14 and $15.
    echo $((${14} + ${15}))
}
# The machine's busy ticks: user, nice, system, irq, softirq and steal of /proc/stat's first line.
phase_busy() {
    awk '/^cpu / { print $2 + $3 + $4 + $7 + $8 + $9; exit }' /proc/stat
}
phase_begin() {
    phase_name=$1
    phase_start=$(date +%s.%N)
    phase_cpu=$(phase_ticks)
    phase_machine=$(phase_busy)
}
phase_end() {
    local now cpu machine line
    now=$(date +%s.%N)
    cpu=$(phase_ticks)
    machine=$(phase_busy)
    line=$(awk -v n="$phase_name" -v a="$now" -v b="$phase_start" \
        -v c="$(((cpu - phase_cpu) / phase_hz))" -v m="$(((machine - phase_machine) / phase_hz))" \
        'BEGIN { printf "phase: %s: wall %d s, cpu %d s, machine %d s", n, a - b, c, m }')
    echo "$line"
    [ -z "${PHASE_LOG:-}" ] || echo "$line" >>"$PHASE_LOG"
}
