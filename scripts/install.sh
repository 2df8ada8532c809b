#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the program needs.
# Idempotent: when everything is present it installs nothing and does not touch apt at all.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config git
  # Qt 5.15
  qtbase5-dev qttools5-dev qttools5-dev-tools qt5-image-formats-plugins libqt5svg5-dev
  # Qt's own texts (message box buttons, file dialogs) in the interface languages
  qttranslations5-l10n
  # image libraries
  libfreeimage-dev libraw-dev liblcms2-dev libpng-dev libtiff-dev
  # the screen's ICC profile from the X server (_ICC_PROFILE atoms)
  libx11-dev
  # metadata: the real ExifTool, run in stay-open mode
  libimage-exiftool-perl
  # fonts embedded into the program
  fonts-freefont-ttf
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # independent readers and fixture makers used by the tests
  xvfb xauth x11-utils imagemagick libjxr-tools libjpeg-turbo-progs libtiff-tools libraw-bin liblcms2-utils
  ffmpeg opencolorio-tools icc-profiles-free
  # an independent JSON reader and MD5; a locale whose decimal separator is a comma
  python3 locales-all
  # the Photoshop jobs' ExtendScript, checked and run against a stand-in by the tests
  nodejs
  # scripts/fuzz.sh: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install.sh: missing packages: ${missing[*]}" >&2
  echo "install.sh: run as root to install them" >&2
  exit 1
fi

echo "install.sh: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
