#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Idempotent: does nothing when everything is present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev clang-format
  libsdl2-dev libcairo2-dev libpango1.0-dev libpulse-dev libsodium-dev libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox x11-utils imagemagick xdotool
  pulseaudio pulseaudio-utils
  pipewire pipewire-pulse wireplumber dbus dbus-daemon
  sox procps psmisc locales
  fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji fontconfig
  dpkg-dev fakeroot file desktop-file-utils appstream lintian debootstrap groff man-db
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

# One test reads and writes numbers under a German numeric locale. Listed in locale.gen as well,
# so that a later reconfiguration of the locales package keeps it.
ensure_locale() {
  if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
    echo "install-deps: generating locale de_DE.UTF-8"
    if [ -f /etc/locale.gen ] && ! grep -qx 'de_DE.UTF-8 UTF-8' /etc/locale.gen; then
      echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    fi
    $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
  fi
}

# A mirror that hiccups once must not fail a CI run.
apt_retry() {
  local i
  for i in 1 2 3; do
    $SUDO "$@" && return 0
    [ $i -eq 3 ] || { echo "install-deps: '$*' failed, retrying in $((i * 10)) s"; sleep $((i * 10)); }
  done
  return 1
}

if [ ${#missing[@]} -eq 0 ]; then
  ensure_locale
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt_retry apt-get update -q
apt_retry env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
ensure_locale
