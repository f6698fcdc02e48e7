#!/usr/bin/env bash
# Builds both Debian packages from the build tree, checks them as Debian and freedesktop tools
# would, unpacks them into a scratch root and runs the programs from there: what an
# administrator gets from `make package`, without installing anything on this machine.
# Usage: package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd); version=$2
work=$(mktemp -d /tmp/zo_pkg_XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
client=$(ls "$work"/out/prodbase-client_"$version"_*.deb) || fail "no prodbase-client package"
server=$(ls "$work"/out/prodbase-server_"$version"_*.deb) || fail "no prodbase-server package"

if command -v lintian >/dev/null; then
  # Errors only: warnings are for a person to weigh.
  if lintian --no-cfg "$client" "$server" 2>/dev/null | grep '^E:'; then fail "lintian errors"; fi
fi

root="$work/root"
for deb in "$client" "$server"; do dpkg -x "$deb" "$root"; done
# Each package ships what it promises, and the two never own the same file.
for f in usr/bin/zo-host usr/bin/zo-lookup usr/bin/zo-packet usr/bin/zo-server usr/bin/zo-admin \
         lib/systemd/system/zo-server.service lib/systemd/system/zo-server-backup.timer \
         etc/prodbase/zo-server.conf etc/prodbase/client.conf \
         usr/share/applications/org.prodbase.client.desktop \
         usr/share/metainfo/org.prodbase.client.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/prodbase.svg \
         usr/share/icons/hicolor/48x48/apps/prodbase.png \
         usr/share/man/man1/zo-host.1.gz usr/share/man/man1/zo-server.1.gz \
         usr/share/prodbase/prodbase-print.otf; do
  [ -e "$root/$f" ] || fail "missing /$f"
done
dups=$( (dpkg-deb -c "$client"; dpkg-deb -c "$server") | awk '$1 !~ /^d/ {print $6}' | sort | uniq -d)
[ -z "$dups" ] || fail "files in both packages: $dups"
# Nothing secret travels in the package.
if find "$root" -name '*.pem' -o -name '*.key' -o -name '*.password' | grep -q .; then
  fail "a key or password file in a package"
fi

# No RUNPATH names a folder of this machine: every one is relative to the file itself.
while IFS= read -r f; do
  paths=$(readelf -d "$f" 2>/dev/null | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p')
  [ -z "$paths" ] && continue
  IFS=: read -ra parts <<<"$paths"
  for p in "${parts[@]}"; do
    case "$p" in
      '$ORIGIN'*) ;;
      *) fail "$f has RUNPATH $p" ;;
    esac
  done
  if readelf -d "$f" | grep -qF "$build"; then fail "$f names the build folder"; fi
done < <(find "$root" -type f \( -name '*.so' -o -path '*/bin/*' \))
# The host libraries come from the unpacked tree, never from the build.
if env -u LD_LIBRARY_PATH ldd "$root/usr/bin/zo-host" | grep 'libzo' | grep -vqF "$root/"; then
  fail "zo-host loads host libraries from outside the unpacked tree"
fi

# --version answers without a display.
for p in zo-host zo-admin zo-lookup zo-packet zo-server; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$root/usr/bin/$p" --version) ||
    fail "$p --version failed"
  grep -qF "$p（prodbase）$version" <<<"$out" || fail "$p --version said: $out"
done

# zo-host draws the color window offscreen from the unpacked tree, on a database the unpacked
# zo-admin made.
db="$work/demo.db"
umask 077
head -c 18 /dev/urandom | base64 | tr '/+' '_-' >"$work/pw"
"$root/usr/bin/zo-admin" init --db "$db" --demo >/dev/null
"$root/usr/bin/zo-admin" user add demo --password-file "$work/pw" --db "$db"
"$root/usr/bin/zo-admin" grant demo --all --db "$db"
HOME="$work" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen \
  "$root/usr/bin/zo-host" --db "$db" --login demo --password-file "$work/pw" \
  --open ProdColorMan --screenshot "$work/colors.png" || fail "zo-host could not draw its window"
[ -s "$work/colors.png" ] || fail "zo-host wrote no picture"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/org.prodbase.client.desktop" ||
    fail "desktop entry invalid"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/org.prodbase.client.metainfo.xml" \
    >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log" >&2; fail "AppStream data invalid"; }
fi
if command -v systemd-analyze >/dev/null; then
  # The units as installed, their programs taken from the scratch root.
  mkdir "$work/units"
  for u in zo-server.service zo-server-backup.service zo-server-backup.timer; do
    sed "s|/usr/bin/|$root/usr/bin/|g" "$root/lib/systemd/system/$u" >"$work/units/$u"
  done
  systemd-analyze verify --man=no "$work"/units/* || fail "systemd-analyze verify failed"
  # The services stay rated OK or better (a hardening line dropped would show here).
  for u in zo-server.service zo-server-backup.service; do
    rating=$(systemd-analyze security --offline=yes --no-pager "$work/units/$u" 2>/dev/null | tail -n 1)
    grep -qE ' (OK|SAFE|PERFECT) ' <<<"$rating" || fail "$u: $rating"
  done
fi
echo "package test: both packages built, unpacked and run"
