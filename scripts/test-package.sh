#!/usr/bin/env bash
# The package test. Checks the installed files with the desktop's own validators and lintian,
# then installs the Debian package into a clean Debian 12 root (debootstrap, minimal variant)
# with apt, runs the program there (one listing against a private PulseAudio of the project's
# rig, reached through a bind mount) and purges it again.
#   scripts/test-package.sh [RELEASE_BUILD_DIR]      (make test-package builds the package first)
# The debootstrapped base is kept in build/package-test/ so that later runs only copy it;
# delete that folder to start from a fresh download. Logs of the last run stay there too.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$(cd "${1:-$ROOT/build/release}" 2>/dev/null && pwd) || {
  echo "test-package: no build directory ${1:-$ROOT/build/release}"
  exit 1
}
CACHE_DIR=${ORVL_PACKAGE_CACHE:-$ROOT/build/package-test}
MIRROR=${ORVL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
SECURITY_MIRROR=${ORVL_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
SUITE=bookworm
BASE=$CACHE_DIR/base-$SUITE
LOGS=$CACHE_DIR/logs
SUMMARY_FILE=$CACHE_DIR/summary.txt
START=$SECONDS

[ "$(id -u)" -eq 0 ] || {
  echo "test-package: needs root (debootstrap, chroot, mount)"
  exit 1
}
for tool in debootstrap chroot dpkg-deb lintian desktop-file-validate appstreamcli groff man \
  readelf identify convert compare; do
  command -v "$tool" >/dev/null || {
    echo "test-package: $tool is missing; run scripts/install-deps.sh"
    exit 1
  }
done

mkdir -p "$CACHE_DIR"
rm -rf "$LOGS" "$SUMMARY_FILE"
mkdir -p "$LOGS"
WORK=$(mktemp -d "$CACHE_DIR/run.XXXXXX")
ROOTFS=$WORK/root
STAGE=$WORK/stage
EXTRACT=$WORK/extract
# Short, because the server socket inside must fit a socket address.
RIG=$(mktemp -d /tmp/orvl-pkg-XXXXXX)
RIG_STARTED=""
BASE_TMP=""

# Mount points at or below a directory, deepest first.
mounts_under() {
  awk -v d="$1" '{ mp = $5; gsub(/\\040/, " ", mp); if (mp == d || index(mp, d "/") == 1) print mp }' \
    /proc/self/mountinfo | sort -r
}

unmount_under() {
  local m
  while read -r m; do
    [ -n "$m" ] || continue
    umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || echo "test-package: cannot unmount $m"
  done < <(mounts_under "$1")
}

# Processes whose root directory is at or below a directory: only what this test started in
# its roots.
root_processes() {
  local dir=$1 p r
  for p in /proc/[0-9]*; do
    r=$(readlink "$p/root" 2>/dev/null) || continue
    [ "$r" = "$dir" ] || [ "${r#"$dir"/}" != "$r" ] && echo "${p#/proc/}"
  done
}

end_root_processes() {
  local dir=$1 pids deadline
  mapfile -t pids < <(root_processes "$dir")
  [ ${#pids[@]} -gt 0 ] || return 0
  echo "test-package: ending processes left in the test root: ${pids[*]}"
  kill -TERM "${pids[@]}" 2>/dev/null
  deadline=$((SECONDS + 3))
  while [ $SECONDS -lt $deadline ]; do
    kill -0 "${pids[@]}" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "${pids[@]}" 2>/dev/null
}

# Never deletes through a mount: a bind mount of the same file system would not stop
# rm --one-file-system.
remove_tree() {
  local dir=$1
  [ -e "$dir" ] || return 0
  end_root_processes "$dir"
  unmount_under "$dir"
  if [ -n "$(mounts_under "$dir")" ]; then
    echo "test-package: $dir still has mounts, not deleting it"
    return 1
  fi
  rm -rf --one-file-system "$dir"
}

cleanup() {
  trap '' INT TERM
  [ -n "$BASE_TMP" ] && remove_tree "$BASE_TMP"
  remove_tree "$WORK"
  [ -n "$RIG_STARTED" ] && "$ROOT/scripts/rig/pulse.sh" stop "$RIG" >/dev/null 2>&1
  rm -rf "$RIG"
}
trap cleanup EXIT
trap 'echo; echo "test-package: interrupted"; exit 130' INT TERM

passed=0
failed=0
failed_names=()
ok() {
  passed=$((passed + 1))
  echo "  ok    $1"
}
# fail NAME [DETAIL LINE...]
fail() {
  failed=$((failed + 1))
  failed_names+=("$1")
  echo "  FAIL  $1"
  shift
  local line
  for line in "$@"; do echo "        $line"; done
}
# The last lines of a log, indented, for a failure report.
tail_of() { tail -n "${2:-15}" "$1" 2>/dev/null | sed 's/^/        | /'; }

finish() {
  echo
  [ $failed -eq 0 ] || echo "failed checks: ${failed_names[*]}"
  echo "logs: $LOGS; took $((SECONDS - START)) s"
  echo "package: ${passed} passed, ${failed} failed" | tee "$SUMMARY_FILE"
  [ $failed -eq 0 ]
  exit
}

shopt -s nullglob
debs=("$BUILD_DIR"/package/orvalune_*.deb)
shopt -u nullglob
if [ ${#debs[@]} -ne 1 ]; then
  fail "one package in $BUILD_DIR/package" "found ${#debs[@]}; make deb builds it"
  finish
fi
DEB=${debs[0]}
echo "package test of $(basename "$DEB")"
VERSION=$(dpkg-deb -f "$DEB" Version)

# --- The installed files, checked outside the test root -------------------------------------
echo "== installed files"
cmake --install "$BUILD_DIR" --prefix "$STAGE" >"$LOGS/cmake-install.log" 2>&1 ||
  fail "cmake --install" "$(tail_of "$LOGS/cmake-install.log")"
dpkg-deb -x "$DEB" "$EXTRACT"

# The same files under any prefix and in the package.
expected_files() {
  local s
  echo bin/Orvalune
  echo share/applications/orvalune.desktop
  echo share/doc/orvalune/changelog.gz
  echo share/doc/orvalune/copyright
  for s in 16 24 32 48 64 128 256 512; do echo "share/icons/hicolor/${s}x${s}/apps/orvalune.png"; done
  echo share/man/man1/Orvalune.1.gz
  basename "$(ls "$EXTRACT"/usr/share/metainfo/*.metainfo.xml 2>/dev/null | head -n 1)" |
    sed 's|^|share/metainfo/|'
}
expected_files | sort >"$LOGS/expected-files.txt"
(cd "$STAGE" && find . -type f -o -type l) | sed 's|^\./||' | sort >"$LOGS/stage-files.txt"
(cd "$EXTRACT/usr" && find . -type f -o -type l) | sed 's|^\./||' | sort >"$LOGS/deb-files.txt"
if ! grep -q '^share/metainfo/.' "$LOGS/expected-files.txt"; then
  fail "file lists" "the package has no AppStream file in usr/share/metainfo"
elif ! diff -u "$LOGS/expected-files.txt" "$LOGS/stage-files.txt" >"$LOGS/stage-files.diff"; then
  fail "file lists: cmake --install" "$(sed 's/^/| /' "$LOGS/stage-files.diff")"
elif ! diff -u "$LOGS/expected-files.txt" "$LOGS/deb-files.txt" >"$LOGS/deb-files.diff"; then
  fail "file lists: package" "$(sed 's/^/| /' "$LOGS/deb-files.diff")"
else
  ok "the install and the package hold the same $(wc -l <"$LOGS/expected-files.txt") files"
fi

DESKTOP=$EXTRACT/usr/share/applications/orvalune.desktop
METAINFO=$(ls "$EXTRACT"/usr/share/metainfo/*.metainfo.xml 2>/dev/null | head -n 1)
MANPAGE=$EXTRACT/usr/share/man/man1/Orvalune.1.gz

# A validator passes when it exits 0 and prints no error and no warning.
if out=$(desktop-file-validate "$DESKTOP" 2>&1) && [ -z "$out" ]; then
  ok "desktop-file-validate: no error, no warning"
else
  fail "desktop-file-validate" "$out"
fi
if ! grep -qx 'Icon=orvalune' "$DESKTOP" || ! grep -qx 'Exec=Orvalune' "$DESKTOP" ||
  ! grep -q '^Comment\[de\]=' "$DESKTOP"; then
  fail "desktop entry" "wants Icon=orvalune, Exec=Orvalune and translated comments"
else
  ok "desktop entry: Icon=orvalune, Exec=Orvalune, $(grep -c '^Comment\[' "$DESKTOP") translated comments"
fi

appstreamcli validate --no-net "$METAINFO" >"$LOGS/appstream.log" 2>&1
rc=$?
appstreamcli validate-tree --no-net "$EXTRACT" >"$LOGS/appstream-tree.log" 2>&1
rc_tree=$?
if [ $rc -ne 0 ] || [ $rc_tree -ne 0 ] || grep -qE '^[EW]: ' "$LOGS/appstream.log" "$LOGS/appstream-tree.log"; then
  fail "appstreamcli validate" "$(tail_of "$LOGS/appstream.log")" "$(tail_of "$LOGS/appstream-tree.log")"
else
  ok "appstreamcli validate --no-net, also of the tree: no error, no warning"
fi

# The manual page: rendered by groff with every warning on and by man, both silent; it names
# every option that the program's help lists, and carries the package's version.
zcat "$MANPAGE" >"$WORK/Orvalune.1"
groff_err=$(LC_ALL=C.UTF-8 groff -ww -man -Tutf8 -z "$WORK/Orvalune.1" 2>&1)
man_err=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$MANPAGE" 2>&1 >"$LOGS/man.txt")
man_rc=$?
if [ -n "$groff_err" ] || [ -n "$man_err" ] || [ $man_rc -ne 0 ] || [ ! -s "$LOGS/man.txt" ]; then
  fail "manual page renders" "$groff_err" "$man_err"
else
  ok "manual page: groff -ww and man -l render it without a warning"
fi
"$EXTRACT/usr/bin/Orvalune" --help >"$LOGS/help.txt" 2>&1
missing=()
for opt in $(grep -oE '(^|[[:space:]])--?[a-z][a-z-]*' "$LOGS/help.txt" | tr -d ' \t' | sort -u) -h --help; do
  grep -qE "^ {7}(.*, )?$opt( |,|$)" "$LOGS/man.txt" || missing+=("$opt")
done
th_version=$(sed -n 's/^\.TH [^"]*"[^"]*" "Orvalune \([^"]*\)".*/\1/p' "$WORK/Orvalune.1")
if [ ${#missing[@]} -gt 0 ] || [ "$th_version" != "$VERSION" ]; then
  fail "manual page content" "options of --help without an entry: ${missing[*]:-none}" \
    "version in the page: '$th_version', package: '$VERSION'"
else
  ok "manual page: an entry for every option of --help, version $VERSION"
fi

# Icons: PNG of the stated size with an alpha channel (8-bit RGBA), partly transparent, mostly
# drawn, not one flat colour, and the same picture as the largest one scaled down.
bad_icons=()
for s in 16 24 32 48 64 128 256 512; do
  f=$EXTRACT/usr/share/icons/hicolor/${s}x${s}/apps/orvalune.png
  read -r -a h < <(od -An -tu1 -N26 -v "$f" 2>/dev/null | tr -s ' \n' ' ')
  if [ ${#h[@]} -ne 26 ] || [ "${h[*]:0:8}" != "137 80 78 71 13 10 26 10" ] ||
    [ "${h[*]:12:4}" != "73 72 68 82" ]; then
    bad_icons+=("${s}px: not a PNG")
    continue
  fi
  w=$(((h[16] << 24) | (h[17] << 16) | (h[18] << 8) | h[19]))
  ht=$(((h[20] << 24) | (h[21] << 16) | (h[22] << 8) | h[23]))
  if [ "$w" -ne "$s" ] || [ "$ht" -ne "$s" ] || [ "${h[24]}" -ne 8 ] || [ "${h[25]}" -ne 6 ]; then
    bad_icons+=("${s}px: ${w}x${ht}, depth ${h[24]}, colour type ${h[25]} (want 8-bit RGBA)")
    continue
  fi
  read -r amin amean amax < <(convert "$f" -alpha extract -format '%[fx:minima] %[fx:mean] %[fx:maxima]' info:)
  sd=$(convert "$f" -alpha off -colorspace gray -format '%[fx:standard_deviation]' info:)
  like=1
  if [ "$s" -ne 512 ]; then
    like=$(convert "$EXTRACT/usr/share/icons/hicolor/512x512/apps/orvalune.png" -resize "${s}x${s}" \
      "$WORK/scaled.png" && compare -metric RMSE "$WORK/scaled.png" "$f" null: 2>&1 |
      sed -n 's/.*(\([0-9.e-]*\)).*/\1/p')
    like=$(awk -v e="${like:-1}" 'BEGIN { print (e < 0.06) ? 1 : 0 }')
  fi
  if ! awk -v a="$amin" -v m="$amean" -v x="$amax" -v d="$sd" \
    'BEGIN { exit !(a < 0.05 && x > 0.95 && m > 0.3 && m < 0.99 && d > 0.05) }'; then
    bad_icons+=("${s}px: alpha min $amin mean $amean max $amax, grey spread $sd")
  elif [ "$like" != 1 ]; then
    bad_icons+=("${s}px: not the picture of the 512 px icon scaled down")
  fi
done
if [ ${#bad_icons[@]} -gt 0 ]; then
  fail "icons" "${bad_icons[@]}"
else
  ok "icons: 16 to 512 px, each RGBA of its size, drawn, the same picture at every size"
fi

lintian --fail-on error --display-info "$DEB" >"$LOGS/lintian.log" 2>&1
rc=$?
if [ $rc -ne 0 ] || grep -q '^E: ' "$LOGS/lintian.log"; then
  fail "lintian" "$(grep -v 'running with root privileges' "$LOGS/lintian.log" | sed 's/^/| /')"
else
  ok "lintian: no error ($(grep -c '^W: ' "$LOGS/lintian.log") warnings, $(grep -c '^I: ' "$LOGS/lintian.log") infos)"
  grep -E '^[WI]: ' "$LOGS/lintian.log" | sed 's/^/        /'
fi

# --- A clean Debian 12 root ------------------------------------------------------------------
echo "== clean $SUITE root"
STAMP="$SUITE minbase $MIRROR"
if [ ! -d "$BASE" ] || [ "$(cat "$BASE.stamp" 2>/dev/null)" != "$STAMP" ]; then
  echo "  debootstrap of $SUITE from $MIRROR (kept for later runs)"
  remove_tree "$BASE" || finish
  BASE_TMP=$CACHE_DIR/base.tmp.$$
  # A second try, so that one hiccup of the archive does not fail the run.
  for try in 1 2; do
    timeout 900 debootstrap --variant=minbase "$SUITE" "$BASE_TMP" "$MIRROR" \
      >"$LOGS/debootstrap.log" 2>&1 && break
    remove_tree "$BASE_TMP"
    if [ $try -eq 2 ]; then
      fail "debootstrap" "$(tail_of "$LOGS/debootstrap.log")"
      finish
    fi
    echo "  debootstrap failed, trying once more"
  done
  unmount_under "$BASE_TMP"
  mv "$BASE_TMP" "$BASE" && BASE_TMP=""
  echo "$STAMP" >"$BASE.stamp"
fi
# A copy of the base with the archive and the resolver of the host; no service starts inside.
# Packages fetched by an earlier run are put in apt's cache, which checks them against the index
# before it uses one.
prepare_root() {
  local dir=$1
  cp -a "$BASE" "$dir" || return 1
  printf 'deb %s %s main\ndeb %s %s-updates main\ndeb %s %s-security main\n' \
    "$MIRROR" "$SUITE" "$MIRROR" "$SUITE" "$SECURITY_MIRROR" "$SUITE" >"$dir/etc/apt/sources.list"
  cp -L /etc/resolv.conf "$dir/etc/resolv.conf"
  echo 'Acquire::Retries "3";' >"$dir/etc/apt/apt.conf.d/80retries"
  printf '#!/bin/sh\nexit 101\n' >"$dir/usr/sbin/policy-rc.d"
  chmod 0755 "$dir/usr/sbin/policy-rc.d"
  cp "$CACHE_DIR"/archives/*.deb "$dir/var/cache/apt/archives/" 2>/dev/null
  mount -t proc proc "$dir/proc"
}
mkdir -p "$CACHE_DIR/archives"
prepare_root "$ROOTFS" || {
  fail "preparing the test root"
  finish
}

in_dir() {
  local dir=$1 limit=$2
  shift 2
  timeout -k 5 "$limit" chroot "$dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}
in_root() { in_dir "$ROOTFS" "$@"; }

# Every path of a root except the kernel's and the scratch space, and the records and caches of
# dpkg and apt; one path per line.
snapshot() {
  (cd "$1" && find . -xdev \( -path ./proc -o -path ./tmp -o -path ./dev \) -prune -o -print) |
    sed 's|^\.||' | grep -vE '^/var/(log|cache|lib/apt|lib/dpkg)(/|$)' | sort >"$2"
}

in_root 600 apt-get update -q >"$LOGS/apt-update.log" 2>&1 || {
  fail "apt-get update in the test root" "$(tail_of "$LOGS/apt-update.log")"
  finish
}
in_root 60 dpkg-query -W -f '${Package}\n' | sort >"$LOGS/packages-before.txt"
cp "$DEB" "$ROOTFS/tmp/"
DEB_IN_ROOT=/tmp/$(basename "$DEB")
if in_root 900 apt-get install -y -q "$DEB_IN_ROOT" >"$LOGS/apt-install.log" 2>&1 &&
  in_root 60 dpkg-query -W -f '${Status}' orvalune 2>/dev/null | grep -q 'install ok installed'; then
  in_root 60 dpkg-query -W -f '${Package}\n' | sort >"$LOGS/packages-after.txt"
  comm -13 "$LOGS/packages-before.txt" "$LOGS/packages-after.txt" >"$LOGS/packages-pulled.txt"
  ok "apt-get install ./$(basename "$DEB"): $(($(wc -l <"$LOGS/packages-pulled.txt") - 1)) packages pulled in"
else
  fail "apt-get install of the package" "$(tail_of "$LOGS/apt-install.log")"
  finish
fi
cp -n "$ROOTFS"/var/cache/apt/archives/*.deb "$CACHE_DIR/archives/" 2>/dev/null

# Exactly what the program needs: every library it links resolves, each through a package that
# the package depends on directly, and no dependency stands there without a library behind it.
in_root 60 ldd /usr/bin/Orvalune >"$LOGS/ldd.txt" 2>&1
readelf -d "$EXTRACT/usr/bin/Orvalune" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' >"$LOGS/needed.txt"
owner_of() {
  local p out
  for p in "$1" "/usr$1" "${1#/usr}" "$(in_root 10 readlink -f "$1")"; do
    out=$(in_root 10 dpkg-query -S "$p" 2>/dev/null | grep -v '^diversion' | sed -n '1s/:.*//p')
    [ -n "$out" ] && echo "$out" && return 0
  done
  return 1
}
problems=()
: >"$LOGS/needed-packages.txt"
while read -r soname; do
  path=$(awk -v s="$soname" '$1 == s && $2 == "=>" { print $3 }' "$LOGS/ldd.txt")
  if [ -z "$path" ] || [ "$path" = "not" ]; then
    problems+=("$soname does not resolve")
    continue
  fi
  pkg=$(owner_of "$path") || pkg=""
  [ -n "$pkg" ] || problems+=("$soname ($path) belongs to no package")
  echo "$pkg" >>"$LOGS/needed-packages.txt"
done <"$LOGS/needed.txt"
grep -q 'not found' "$LOGS/ldd.txt" && problems+=("ldd: $(grep 'not found' "$LOGS/ldd.txt" | tr '\n' ' ')")
dpkg-deb -f "$DEB" Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/:any//; s/[[:space:]]//g' |
  grep -v '^$' | sort -u >"$LOGS/depends.txt"
sort -u -o "$LOGS/needed-packages.txt" "$LOGS/needed-packages.txt"
sed -i '/^$/d' "$LOGS/needed-packages.txt"
for p in $(comm -13 "$LOGS/depends.txt" "$LOGS/needed-packages.txt"); do
  problems+=("linked through $p, which Depends does not name")
done
for p in $(comm -23 "$LOGS/depends.txt" "$LOGS/needed-packages.txt"); do
  problems+=("Depends names $p, whose libraries the program does not link")
done
if [ ! -s "$LOGS/needed.txt" ] || [ ${#problems[@]} -gt 0 ]; then
  fail "dependencies" "${problems[@]:-the program links no library}"
else
  ok "dependencies: $(wc -l <"$LOGS/needed.txt") linked libraries from exactly the $(wc -l <"$LOGS/depends.txt") packages of Depends"
fi

# The program as a user runs it: each run with a fresh home.
run_program() {
  local limit=$1 home=$2
  shift 2
  mkdir -p "$ROOTFS$home"
  chmod 0700 "$ROOTFS$home"
  in_root "$limit" env HOME="$home" "$@"
}
want="Orvalune $VERSION (Build "
out=$(run_program 30 /tmp/home-version Orvalune --version 2>&1)
rc=$?
if [ $rc -eq 0 ] && [[ "$out" == "$want"*")" ]] && [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ]; then
  ok "Orvalune --version: $out"
else
  fail "Orvalune --version" "exit $rc, output: $out" "want: $want...)"
fi

run_program 300 /tmp/home-selftest Orvalune --selftest >"$LOGS/selftest.txt" 2>&1
rc=$?
if [ $rc -eq 0 ] && [ "$(tail -n 1 "$LOGS/selftest.txt")" = "Alles in Ordnung." ]; then
  ok "Orvalune --selftest: $(grep -c '  OK$' "$LOGS/selftest.txt") checks passed"
else
  fail "Orvalune --selftest" "exit $rc" "$(tail_of "$LOGS/selftest.txt")"
fi

if "$ROOT/scripts/rig/pulse.sh" start "$RIG" >"$LOGS/pulse.log" 2>&1; then
  RIG_STARTED=1
  mkdir -p "$ROOTFS$RIG"
  mount --bind "$RIG" "$ROOTFS$RIG"
  # shellcheck disable=SC1091
  server=$(. "$RIG/env" && echo "$PULSE_SERVER")
  run_program 60 /tmp/home-devices PULSE_SERVER="$server" PULSE_COOKIE="$RIG/cookie" \
    PULSE_CLIENTCONFIG="$RIG/client.conf" Orvalune --devices >"$LOGS/devices.txt" 2>&1
  rc=$?
  default=$(. "$RIG/env" && LC_ALL=C timeout 5 pactl get-default-sink 2>&1)
  # The listing ends its watchdog too: nothing of it may outlive the run.
  deadline=$((SECONDS + 5))
  while left_running=$(root_processes "$ROOTFS") && [ -n "$left_running" ] && [ $SECONDS -lt $deadline ]; do
    sleep 0.1
  done
  if [ $rc -eq 0 ] && [ "$(wc -l <"$LOGS/devices.txt")" -eq 2 ] &&
    grep -qE '^\* speakers +Speakers$' "$LOGS/devices.txt" &&
    grep -qE '^  headphones +Headphones$' "$LOGS/devices.txt" && [ "$default" = speakers ] &&
    [ -z "$left_running" ]; then
    ok "Orvalune --devices against the private PulseAudio: speakers (followed) and headphones"
  else
    fail "Orvalune --devices" "exit $rc, default sink afterwards: $default" \
      "still running: ${left_running:-nothing}" "$(sed 's/^/| /' "$LOGS/devices.txt")"
  fi
  umount "$ROOTFS$RIG"
  "$ROOT/scripts/rig/pulse.sh" stop "$RIG" >>"$LOGS/pulse.log" 2>&1
  RIG_STARTED=""
else
  fail "the private PulseAudio" "$(tail_of "$LOGS/pulse.log")"
fi

# Every file the program wrote in its configuration directory is named in the manual page.
undocumented=()
written=0
for f in "$ROOTFS"/tmp/home-*/.config/Orvalune/*; do
  [ -e "$f" ] || continue
  written=$((written + 1))
  grep -qF "$(basename "$f")" "$LOGS/man.txt" || undocumented+=("$(basename "$f")")
done
if [ $written -eq 0 ] || [ ${#undocumented[@]} -gt 0 ]; then
  fail "files of the program in the manual page" "written: $written, not in the page: ${undocumented[*]:-}"
else
  ok "the manual page names the $written files the runs wrote"
fi

# Purge: nothing of the package stays. The file list of the purged root must equal that of a
# second clean root into which only the packages pulled in above were installed, so that a file
# the package's scripts made or removed shows up as well as one of its own.
in_root 60 dpkg-query -L orvalune | sort >"$LOGS/package-files.txt"
if in_root 300 apt-get remove --purge -y -q orvalune >"$LOGS/apt-purge.log" 2>&1; then
  status=$(in_root 60 dpkg-query -W -f '${Status}' orvalune 2>/dev/null)
  snapshot "$ROOTFS" "$LOGS/files-purged.txt"
  left=()
  while read -r p; do
    [ -n "$p" ] && [ "$p" != "/." ] || continue
    if [ -L "$ROOTFS$p" ] || [ -f "$ROOTFS$p" ]; then
      left+=("$p")
    elif [ -d "$ROOTFS$p" ] && ! in_root 10 dpkg-query -S "$p" >/dev/null 2>&1; then
      left+=("$p/ (a directory of no other package)")
    fi
  done <"$LOGS/package-files.txt"
  if [ -n "$status" ] && [ "$status" != "unknown ok not-installed" ]; then
    left+=("dpkg still knows the package: $status")
  fi
  REFERENCE=$WORK/reference
  mapfile -t pulled < <(grep -vx orvalune "$LOGS/packages-pulled.txt")
  if prepare_root "$REFERENCE" &&
    cp -a "$ROOTFS/var/lib/apt/lists/." "$REFERENCE/var/lib/apt/lists/" &&
    { cp "$ROOTFS"/var/cache/apt/archives/*.deb "$REFERENCE/var/cache/apt/archives/" 2>/dev/null; true; } &&
    in_dir "$REFERENCE" 900 apt-get install -y -q "${pulled[@]}" >"$LOGS/apt-reference.log" 2>&1; then
    snapshot "$REFERENCE" "$LOGS/files-reference.txt"
    while read -r p; do left+=("$p (not in a root that never had the package)"); done < <(
      comm -23 "$LOGS/files-purged.txt" "$LOGS/files-reference.txt")
    while read -r p; do left+=("$p (gone, though no file of the package)"); done < <(
      comm -13 "$LOGS/files-purged.txt" "$LOGS/files-reference.txt")
  else
    left+=("the reference root could not be made:" "$(tail_of "$LOGS/apt-reference.log")")
  fi
  if [ ! -s "$LOGS/package-files.txt" ] || [ ${#left[@]} -gt 0 ]; then
    fail "apt-get remove --purge" "${left[@]:-no file list before the removal}"
  else
    ok "apt-get remove --purge: none of the $(grep -c . "$LOGS/package-files.txt") paths of the package left; the same files as a root that never had it"
  fi
else
  fail "apt-get remove --purge" "$(tail_of "$LOGS/apt-purge.log")"
fi

finish
