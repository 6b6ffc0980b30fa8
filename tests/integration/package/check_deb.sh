#!/usr/bin/env bash
# Builds the .deb of an already built tree with cpack, unpacks it into a temporary root and checks
# that the program, its desktop entry and its icons are where desktop environments look for them.
#   check_deb.sh BUILD_DIR VERSION BUILD_NUMBER
set -euo pipefail
build="$1" version="$2" buildnum="$3"
if ! command -v dpkg-deb >/dev/null; then
    echo "SKIP: dpkg-deb is not installed"
    exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack --config CPackConfig.cmake -B "$work/out" >"$work/cpack.log" 2>&1) \
    || { cat "$work/cpack.log" >&2; fail "cpack did not make a package"; }
deb="$(ls "$work"/out/navri_*.deb 2>/dev/null | head -n1)"
[ -n "$deb" ] || fail "no navri_*.deb in $work/out"
echo "package: $(basename "$deb")"

# Control data: name, version and the run-time libraries, libmpv among them (opened at run time).
[ "$(dpkg-deb -f "$deb" Package)" = navri ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version-$buildnum" ] || fail "version $(dpkg-deb -f "$deb" Version)"
depends="$(dpkg-deb -f "$deb" Depends)"
for dep in libmpv2 libqt6quick6 libqt6keychain1 libgumbo1 qml6-module-qtquick-controls qt6-qpa-plugins libqt6sql6-sqlite; do
    grep -qE "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
[ -x "$root/usr/bin/navri" ] || fail "usr/bin/navri missing or not executable"
out="$(env -u DISPLAY "$root/usr/bin/navri" --version)"
[ "$out" = "Navri movies $version (build $buildnum)" ] || fail "navri --version printed: $out"

desktop="$root/usr/share/applications/navri.desktop"
[ -f "$desktop" ] || fail "desktop entry missing"
for line in "Type=Application" "Name=Navri movies" "Exec=navri -- %u" "Icon=navri" \
            "Categories=AudioVideo;Video;Player;" "MimeType=x-scheme-handler/zorbex;"; do
    grep -qxF "$line" "$desktop" || fail "desktop entry lacks: $line"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate"
fi

# The icon in every hicolor size, each a PNG of that size, and the scalable one.
for size in 16 24 32 48 64 128 256 512; do
    png="$root/usr/share/icons/hicolor/${size}x${size}/apps/navri.png"
    [ -f "$png" ] || fail "icon ${size}x${size} missing"
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "${size}x${size} is not a PNG"
    w=$((16#$(od -An -tx1 -j16 -N4 "$png" | tr -d ' \n')))
    h=$((16#$(od -An -tx1 -j20 -N4 "$png" | tr -d ' \n')))
    [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "icon ${size}x${size} is ${w}x${h}"
done
[ -f "$root/usr/share/icons/hicolor/scalable/apps/navri.svg" ] || fail "scalable icon missing"
echo "PASS: package layout"
