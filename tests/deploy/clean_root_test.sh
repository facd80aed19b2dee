#!/usr/bin/env bash
# The Debian package on a machine that has nothing else: builds the .deb as
# `make package` does, installs it with apt into a fresh Debian 12 root
# (scripts/debian-root: the mirror's packages the .deb depends on, and
# nothing the build machine happens to have) and runs it there as a user
# that is not root, as the container does: --version, then a --batch capture
# of the example directory. A library missing from the package's Depends
# makes it fail. Last, with one library taken out of the root, the program
# must fail to start: proof that the run used the root's libraries.
#
#   tests/deploy/clean_root_test.sh BUILD_DIR SOURCE_DIR
#
# Needs root (or sudo without a password) for chroot and mounts, mmdebstrap
# (scripts/install-deps), and the Debian mirror the first time (the root is
# cached, see scripts/debian-root). Without them it says why and exits 77,
# which CTest reports as skipped.
set -euo pipefail
PATH=$PATH:/usr/sbin:/sbin
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "$(id -u)" -ne 0 ]; then
    sudo -n true 2>/dev/null || skip "needs root or sudo without a password (chroot, mount)"
    exec sudo -n --preserve-env=HARVEXA_ROOT_CACHE,HARVEXA_ROOT_DAYS "$0" "$build" "$source"
fi
for tool in mmdebstrap cpack dpkg-deb unshare chroot zstd; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps installs it)"
done
[ -x "$build/harvexa" ] || fail "$build/harvexa is not built"

# A run killed by CTest's timeout leaves its root behind: go over those first.
find "${TMPDIR:-/tmp}" -maxdepth 1 -name 'harvexa-clean-root.*' -mmin +120 -exec rm -rf {} + 2>/dev/null || true
work=$(mktemp -d "${TMPDIR:-/tmp}/harvexa-clean-root.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/probe"
unshare --mount --propagation private sh -c "mount -t tmpfs probe '$work/probe'" 2>/dev/null \
    || skip "cannot mount in a mount namespace of its own (no CAP_SYS_ADMIN here)"
start=$SECONDS
seconds() { echo "$((SECONDS - start)) s"; }

# The package, as `make package` makes it.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
deb=$(ls "$work"/package/harvexa_*.deb)
depends=$(dpkg-deb --field "$deb" Depends)
echo "Package $(basename "$deb"), Depends: $depends"
# What no scan of the binary finds and this check would not miss either (an
# offscreen capture needs no platform plugin package and no font).
for piece in qt6-qpa-plugins libqt6webenginecore6-bin libqt6webengine6-data fonts-dejavu-core; do
    [[ ", $depends," == *", $piece "* || ", $depends," == *", $piece,"* ]] \
        || fail "the package does not depend on $piece"
done
# harvexa-http's HTML parser, found by the scan of the programs.
[[ ", $depends," == *", libgumbo1 "* || ", $depends," == *", libgumbo1,"* ]] \
    || fail "the package does not depend on libgumbo1"
# The licence, where Debian keeps a package's.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/harvexa/copyright | cmp -s - "$source/LICENSE" \
    || fail "the package's /usr/share/doc/harvexa/copyright is not the LICENSE"

status=0
tarball=$("$source/scripts/debian-root" --deps-of "$deb") || status=$?
[ "$status" -eq 3 ] && skip "no cached Debian root and the mirror cannot be reached"
[ "$status" -eq 0 ] || fail "the Debian root could not be made (scripts/debian-root: $status)"
root="$work/root"
mkdir "$root"
tar --zstd -xf "$tarball" -C "$root"
echo "Root $(basename "$tarball") ready after $(seconds)."

# In the root: a mount and PID namespace of its own, so its /proc and its
# /dev/shm (Chromium's shared memory) go when the command ends; a clean
# environment, as the image's.
in_root() {  # in_root UID:GID HOME COMMAND...
    local user=$1 home=$2
    shift 2
    unshare --mount --pid --fork --propagation private -- /bin/sh -c '
        root=$1 user=$2 home=$3
        shift 3
        mount -t proc proc "$root/proc" &&
        mount -t tmpfs -o mode=1777,size=256m shm "$root/dev/shm" &&
        exec chroot --userspec="$user" "$root" /usr/bin/env -i HOME="$home" \
            PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen "$@"' \
        in_root "$root" "$user" "$home" "$@"
}

cp "$deb" "$root/tmp/"
in_root 0:0 /root apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$deb")" >"$work/apt.log" 2>&1 \
    || { cat "$work/apt.log"; fail "apt could not install the package in a clean root"; }
# Everything the package needs was in the cached root: apt fetched nothing.
grep -q '^Get:[0-9]* http' "$work/apt.log" && fail "apt had to fetch packages: the cached root is not this package's"

home=/home/harvexa
mkdir -p "$root$home/site"
cp "$source/examples/directory.qxt" "$root$home/"
cp "$source"/examples/site/*.html "$root$home/site/"
chroot "$root" chown -R harvexa:harvexa "$home"
as_user() { in_root 10001:10001 "$home" "$@"; }

[ "$(as_user id -u)" = 10001 ] || fail "the program would not run as the user harvexa"
version=$(as_user harvexa --version 2>"$work/version.err") \
    || { cat "$work/version.err"; fail "harvexa --version failed in a clean root"; }
[ "$version" = "$("$build/harvexa" --version)" ] || fail "unexpected version: $version"
echo "$version, installed and run as uid 10001 after $(seconds)."

if ! as_user sh -c "cd $home && exec harvexa --batch directory.qxt --url $home/site/page1.html --output out.csv" \
        >"$work/batch.out" 2>"$work/batch.err"; then
    cat "$work/batch.err"
    fail "the capture failed in a clean root"
fi
rows=$(grep -c $'\r$' "$root$home/out.csv" || true)
[ "$rows" -eq 11 ] || { cat "$work/batch.err"; fail "expected 11 rows, got $rows"; }
echo "The capture wrote $rows rows after $(seconds); besides its progress it said:"
grep -v '^Page [0-9]' "$work/batch.err" | sed 's/^/    /' || true

# The same capture without the browser: harvexa-http and its libraries.
if ! as_user sh -c "cd $home && exec harvexa --engine http --batch directory.qxt --url $home/site/page1.html \
        --output http.csv" >"$work/http.out" 2>"$work/http.err"; then
    cat "$work/http.err"
    fail "the capture with --engine http failed in a clean root"
fi
# (The example's second page runs a script, so its rows are the browser's
# business; the differential tests compare the engines.)
rows=$(grep -c $'\r$' "$root$home/http.csv" || true)
[ "$rows" -eq 11 ] || { cat "$work/http.err"; fail "--engine http: expected 11 rows, got $rows"; }
echo "--engine http wrote $rows rows after $(seconds)."

# The check sees what the root lacks: without one of the program's libraries
# it cannot start.
chroot "$root" dpkg --remove --force-depends libxlsxwriter4 >/dev/null 2>&1
if as_user harvexa --version >"$work/missing.out" 2>&1; then
    fail "harvexa started without libxlsxwriter4: the run does not use the root's libraries"
fi
grep -q 'libxlsxwriter' "$work/missing.out" || { cat "$work/missing.out"; fail "unexpected failure without libxlsxwriter4"; }
echo "Without libxlsxwriter4 it does not start: $(head -n 1 "$work/missing.out")"
echo "ok ($(seconds))"
