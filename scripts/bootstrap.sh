#!/usr/bin/env bash
# Installs every Debian package needed to build, run and test Tarvio.
# Idempotent: packages already present are not touched; apt runs only when
# something is missing. Must be run as root (or through sudo) on Debian 12.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake pkg-config gettext clang-format ccache
  # libraries
  libwxgtk3.2-dev libgtk-3-dev libatk1.0-dev
  portaudio19-dev libasound2-dev libasound2-plugins
  libsndfile1-dev libsamplerate0-dev libebur128-dev libspdlog-dev libfmt-dev nlohmann-json3-dev
  libsecret-1-dev libglib2.0-dev
  libspeechd-dev libespeak-ng-dev
  juce-modules-source-data
  # tools used at run time
  ffmpeg
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth dbus dbus-x11 at-spi2-core python3-pyatspi python3-gi
  gnome-keyring libsecret-tools
  jackd2 jack-tools
  icecast2
  speech-dispatcher espeak-ng
  xdotool imagemagick
  # the editor test plug-in draws its own X11 window with Xlib
  libx11-dev
  # packaging: the .deb (dpkg-shlibdeps finds its dependencies) and the
  # checkers of the desktop entry, AppStream metadata and manual page
  dpkg-dev desktop-file-utils appstream man-db groff-base
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "bootstrap: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to enable real-time priority; answer no without a prompt.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections || true
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
