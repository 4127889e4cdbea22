#!/bin/sh
# Installs the Debian packages that building, testing and benchmarking Quillmere need.
# Idempotent: when every package is present it only asks dpkg and returns.
set -eu

packages="
build-essential
cmake
pkg-config
libssl-dev
liblcms2-dev
libcairo2-dev
fonts-dejavu-core
libgtest-dev
libgmock-dev
libbenchmark-dev
imagemagick
libtiff-tools
python3-pil
libjpeg62-turbo-dev
libpng-dev
zlib1g-dev
icc-profiles-free
graphicsmagick
libvips-tools
libraw-dev
libwebp-dev
libheif-dev
libjxl-dev
libjxl-tools
libheif-examples
libavif-bin
qt6-base-dev
qt6-svg-dev
xvfb
x11-utils
xdotool
xclip
wl-clipboard
weston
qt6-wayland
webp
libjpeg-turbo-progs
poppler-utils
ghostscript
qpdf
clang
libclang-rt-14-dev
"

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    echo "setup: installing$missing"
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo_cmd apt-get update -q
    # shellcheck disable=SC2086
    $sudo_cmd apt-get install -y -q --no-install-recommends $missing
fi
