#!/usr/bin/env bash
# Runs the commands of the README's "Installing and removing" as written, in order, in one shell
# in a folder that stands for the source folder (its `build` is the build under test), with the
# build's programs first on the path; fails when any of them fails or the desktop's
# installation on the handheld does not end installed. A person's part, the handheld's licence
# and "Setup Complete", is pressed with the display's mouse whenever they show.
# It runs in namespaces of its own (unshare): a network for the client's port 8000, a /tmp for
# the devices the commands name (/tmp/d, /tmp/desk) with an Xvfb of its own there, and processes
# that all end with it.
#   readme_installing.sh SOURCE BUILD      (exit 77: no namespaces here)
set -uo pipefail
source_dir=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
if [ -z "${README_INSIDE:-}" ]; then
    if ! unshare -rnmpf --mount-proc true 2>/dev/null; then
        echo "readme_installing: cannot make namespaces here" >&2
        exit 77
    fi
    exec unshare -rnmpf --mount-proc env README_INSIDE=1 bash "$0" "$source_dir" "$build"
fi
# A source or build folder inside the system's /tmp (a clone there) stays where it was: held
# under /mnt while a /tmp of this run's own is made, then bound back to its own path, which the
# programs built there name (their libraries' folder).
mount -t tmpfs tmpfs /mnt || exit 1
mkdir /mnt/tmp && mount --rbind /tmp /mnt/tmp || exit 1
mount -t tmpfs tmpfs /tmp || exit 1
for dir in "$source_dir" "$build"; do
    case $dir in
        /tmp/*) mkdir -p "$dir" && mount --rbind "/mnt$dir" "$dir" || exit 1 ;;
    esac
done
# A sanitised build reports the font library's allocations as leaks at every exit.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$source_dir/tests/lsan.supp}
ip link set lo up || exit 1
source "$source_dir/scripts/xvfb.sh"
start_xvfb || { echo "readme_installing: no Xvfb" >&2; exit 1; }

work=$(mktemp -d)
mkdir "$work/source"
ln -s "$build" "$work/source/build"
ln -s "$source_dir/setup" "$work/source/setup"
awk '/^## Installing and removing/ { on = 1; next } /^## / { on = 0 }
     on && /^    / { sub(/^    /, ""); print }' "$source_dir/README.md" >"$work/commands.sh"
if [ ! -s "$work/commands.sh" ]; then
    echo "readme_installing: the section has no commands" >&2
    exit 1
fi

# The person at the handheld: accepts the licence and finishes "Setup Complete" as they show.
hostctl="$build/bin/hostctl"
source "$source_dir/scripts/setup-dialogs.sh"
press() {
    if shows "$1" "$2"; then
        click "$3" "$1"
        for _ in $(seq 1 200); do
            shows "$1" "$2" || return 0
            sleep 0.05
        done
    fi
}
(
    export HOST_DEVICE=/tmp/d
    while :; do
        press 103 'Accept && Install' 'Install Halvoran'
        press 1 'Finish' 'Setup Complete'
        sleep 0.1
    done
) &

cd "$work/source" || exit 1
PATH="$build/bin:$PATH" bash -ex "$work/commands.sh"
status=$?
if [ $status -ne 0 ]; then
    echo "readme_installing: a command failed ($status)" >&2
    exit 1
fi
# hvsetup left the handheld's installation to the Application Manager.
for _ in $(seq 1 600); do
    grep -q '^installed \|^failed ' /tmp/desk/run/ceappmgr.log 2>/dev/null && break
    sleep 0.1
done
if ! grep -qx 'installed Halvoran_PPC.CAB' /tmp/desk/run/ceappmgr.log; then
    echo "readme_installing: the desktop's installation on the handheld did not end:" >&2
    cat /tmp/desk/run/ceappmgr.log /tmp/desk/run/ceappmgr.out >&2
    exit 1
fi
echo "readme_installing: every command ran"
exit 0
