#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when any is missing.
set -euo pipefail

PACKAGES=(
    cmake ninja-build g++ clang clang-format libclang-rt-14-dev
    googletest libgtest-dev libgmock-dev
    libsqlite3-dev
    python3 procps
    # network: WinINet over libcurl; socat and ip for the socket and ICMP tests
    libcurl4-openssl-dev socat iproute2
    # local proxy: curl and python requests as browsers in its tests
    curl python3-requests
    # server discovery: a name server for the device's domain in its test
    dnsmasq-base
    # local proxy: headless Chromium as a real browser in its end-to-end test
    chromium
    # windows and drawing: XCB and its SHAPE and XFIXES (named cursors) extensions, cairo, pango,
    # the test display and its tools, the font
    libxcb1-dev libxcb-shape0-dev libxcb-xfixes0-dev libcairo2-dev libpango1.0-dev xvfb xdotool x11-utils fonts-dejavu-core
    # tray icons: a system tray for their tests
    trayer
    # serial ports and modems: chat (ppp) and modem-cmd talk to the modem simulator; flock holds
    # a port; iaxmodem is a second, real AT interpreter on a pty
    ppp util-linux modem-cmd iaxmodem
    # data protection and the dial-up phonebook's sealed passwords
    libsodium-dev
    # The desktop installers' browser check: a real browser on the profile they rewrite.
    firefox-esr
    # the handheld's installer: cabinets written and read with libgcab (hostctl cab), gcab and
    # cabextract as other makers and readers of cabinets in its tests
    libgcab-dev gcab cabextract
    # BMP fixtures of the dialer's pictures, and comparing screenshots
    imagemagick
)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
