#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Navri needs. Idempotent.
set -euo pipefail

PACKAGES=(
    # toolchain
    cmake ninja-build g++ clang lld pkg-config git ca-certificates python3 ccache
    # the sanitizer and fuzz presets: Clang 16 builds UBSan over coroutines, with its runtimes
    clang-16 libclang-rt-16-dev
    # Qt 6 and its QML modules
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
    qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml
    qml6-module-qtqml-workerscript qml6-module-qtqml-models qml6-module-qtquick-shapes
    qml6-module-qtquick-dialogs qml6-module-qt5compat-graphicaleffects qt6-5compat-dev
    qt6-svg-dev qt6-httpserver-dev qt6-websockets-dev libqt6sql6-sqlite libgl-dev
    # coroutines, credential store, playback, HTML parsing
    qcoro-qt6-dev qtkeychain-qt6-dev libgcrypt20-dev libmpv-dev libgumbo-dev
    # JSON parsing
    libsimdjson-dev
    # benchmarks, media for the demo and tests
    libbenchmark-dev ffmpeg mpv
    # type and icons
    fonts-inter fonts-material-design-icons-iconfont
    # headless display, credential store for tests, screenshots
    xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools imagemagick
    # the accessibility reading over AT-SPI (a screen reader's view of the app), keys sent by xdotool
    at-spi2-core python3-pyatspi gir1.2-atspi-2.0 xdotool
    # the stand-in backend's conformance run
    nodejs
    # the backend's schema on a real PostgreSQL (tests), and the stand-in on PostgreSQL
    postgresql-15 postgresql-client-15 libqt6sql6-psql
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "bootstrap: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update
    $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
else
    echo "bootstrap: every package is installed"
fi

# Debian splits npm from nodejs; other Node.js builds bring it along.
if ! command -v npm >/dev/null 2>&1; then
    $SUDO apt-get install -y --no-install-recommends npm
fi
