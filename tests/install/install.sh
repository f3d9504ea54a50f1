#!/usr/bin/env bash
# Usage: install.sh BUILD_DIR
# Installs into a staging folder and checks every file and its validity, then
# builds the Debian package, installs it on this machine and starts the
# installed program.
here=$(dirname "$0")
source "$here/../e2e/lib.sh"
build=$1

stage=$WORK/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
for file in bin/memo share/applications/dev.memo.Memo.desktop share/metainfo/dev.memo.Memo.metainfo.xml \
            share/icons/hicolor/scalable/apps/dev.memo.Memo.svg \
            share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/dev.memo.Memo.png \
            share/man/man1/memo.1.gz share/doc/memo/copyright share/doc/memo/changelog.gz \
            share/doc/memo/README.md.gz; do
    [ -f "$stage/usr/$file" ] || fail "$file was not installed"
done
# Every file the manual page sends the reader to is in the package.
see_also=$(zcat "$stage/usr/share/man/man1/memo.1.gz" | sed -n '/^\.SH SEE ALSO/,/^\.SH/p' | { grep -o '/usr/[^ ,]*' || true; })
[ -n "$see_also" ] || fail "the manual page's SEE ALSO names no file"
for file in $see_also; do
    [ -f "$stage$file" ] || fail "the manual page names $file, which the package does not hold"
done
zcat "$stage/usr/share/doc/memo/README.md.gz" | cmp -s - "$here/../../README.md" || fail "the README in the package is not the source tree's"
[ -x "$stage/usr/bin/memo" ] || fail "memo is not executable"
desktop-file-validate "$stage/usr/share/applications/dev.memo.Memo.desktop" || fail "the desktop entry is not valid"
grep -q '^Exec=memo$' "$stage/usr/share/applications/dev.memo.Memo.desktop" || fail "Exec line"
grep -q '^X-AppVersion=1.0.0.0$' "$stage/usr/share/applications/dev.memo.Memo.desktop" || fail "version in the desktop entry"
appstreamcli validate --no-net "$stage/usr/share/metainfo/dev.memo.Memo.metainfo.xml" >"$WORK/appstream.log" 2>&1 \
    || fail "the metainfo is not valid: $(cat "$WORK/appstream.log")"
grep -q 'release version="1.0.0.0"' "$stage/usr/share/metainfo/dev.memo.Memo.metainfo.xml" || fail "release in the metainfo"

# The package, installed for real: this needs root, as CI and the README's
# set-up have.
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing the package needs root"
    exit 0
fi
(cd "$WORK" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$WORK/package" >/dev/null) || fail "cpack failed"
deb=$(ls "$WORK"/package/memo_1.0.0.0_*.deb) || fail "no memo_1.0.0.0 package was built"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "library dependencies missing: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -f "$deb" Depends | grep -q 'fonts-wine' || fail "font dependencies missing"
# Debian policy, as lintian checks it: no error and no warning.
lintian --allow-root --fail-on error,warning "$deb" >"$WORK/lintian.log" 2>&1 \
    || fail "lintian finds fault with the package: $(cat "$WORK/lintian.log")"
# lintian does not see a version left out of the changelog.
version=$(dpkg-deb -f "$deb" Version)
[ "$(zcat "$stage/usr/share/doc/memo/changelog.gz" | dpkg-parsechangelog -l - -S Version)" = "$version" ] \
    || fail "the changelog's newest entry is not for $version"
was_installed=$(dpkg-query -W -f='${Status}' memo 2>/dev/null | grep -c 'install ok installed' || true)
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$WORK/apt.log" 2>&1 \
    || fail "the package did not install: $(cat "$WORK/apt.log")"
[ "$was_installed" = 1 ] || trap 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq memo >/dev/null 2>&1; cleanup' EXIT
[ "$(command -v memo)" = /usr/bin/memo ] || fail "memo is not on the PATH"
[ "$(man -w memo)" = /usr/share/man/man1/memo.1.gz ] || fail "man does not find memo's page: $(man -w memo 2>&1)"
start_x
start_app memo
window=$(wait_window Form1)
focus "$window"
xdotool key alt+F4
expect_exit 0
