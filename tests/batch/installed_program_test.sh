#!/usr/bin/env bash
# Installs the build into a scratch prefix, as `cmake --install` does for a
# package, and runs the installed program: --version, then --batch on the
# installed example. The program must find its manual and picture beside it,
# and the licence must be where Debian keeps a package's.
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/harvexa lib/harvexa/harvexa lib/harvexa/harvexa-browser lib/harvexa/harvexa-http lib/harvexa/Harvexa.html lib/harvexa/Installer.jpg \
         share/applications/harvexa.desktop share/icons/hicolor/256x256/apps/harvexa.png \
         share/doc/harvexa/examples/directory.qxt; do
    [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
[ -L "$prefix/bin/harvexa" ] || { echo "bin/harvexa is not a link"; exit 1; }
cmp -s "$source/LICENSE" "$prefix/share/doc/harvexa/copyright" \
    || { echo "share/doc/harvexa/copyright is not the LICENSE"; exit 1; }

version=$("$prefix/bin/harvexa" --version)
[ "$version" = "Harvexa 2.0.6" ] || { echo "unexpected version: $version"; exit 1; }

examples="$prefix/share/doc/harvexa/examples"
QT_QPA_PLATFORM=offscreen "$prefix/bin/harvexa" --batch "$examples/directory.qxt" \
    --url "$examples/site/page1.html" --output "$prefix/out.csv" 2>"$prefix/err.txt" \
    || { cat "$prefix/err.txt"; exit 1; }
rows=$(grep -c $'\r$' "$prefix/out.csv")
[ "$rows" -eq 11 ] || { echo "expected 11 rows, got $rows"; cat "$prefix/err.txt"; exit 1; }
# The launcher finds the program without the browser beside it.
"$prefix/bin/harvexa" --batch "$examples/directory.qxt" --engine http \
    --url "$examples/site/page1.html" --output "$prefix/http.csv" 2>"$prefix/err.txt" \
    || { cat "$prefix/err.txt"; exit 1; }
grep -q "^Engine: the HTTP engine served every page.$" "$prefix/err.txt" || { cat "$prefix/err.txt"; exit 1; }
echo "installed program captured $rows rows"
