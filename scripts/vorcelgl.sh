#!/usr/bin/env bash
# Sets up a Debian 12 machine for VorcelGL, builds it, then runs the example host or every test.
#
#   scripts/vorcelgl.sh example   build and render a frame with the example hosts
#   scripts/vorcelgl.sh test      build and run every test through ctest
#
# Missing packages are installed with apt-get; without a DISPLAY a virtual X server is started.
# VORCELGL_BUILD_DIR names the build directory (build/ by default); VORCELGL_CMAKE_OPTIONS adds
# options to the configure step (CI sets -DVORCELGL_WERROR=ON there).
set -euo pipefail

mode=${1:-}
case "$mode" in
	example|test) ;;
	*) echo "usage: $0 example|test" >&2; exit 2 ;;
esac

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VORCELGL_BUILD_DIR:-$top/build}

packages=(
	cmake g++ make pkg-config
	libboost-dev libboost-filesystem-dev libboost-wave-dev libboost-thread-dev
	libtbb-dev libimath-dev libopenexr-dev libopenimageio-dev
	libglew-dev libglu1-mesa-dev libgl-dev libgl1-mesa-dri libx11-dev
	libfreetype-dev fonts-dejavu-core libxxhash-dev
	xvfb xauth
	libgtest-dev libgmock-dev libbenchmark-dev
)

missing=()
for package in "${packages[@]}"; do
	dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
	echo "Installing: ${missing[*]}"
	sudo=""
	[ "$(id -u)" -eq 0 ] || sudo="sudo"
	$sudo apt-get update -qq
	DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
read -r -a options <<< "${VORCELGL_CMAKE_OPTIONS:-}"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
cmake --build "$build" -j "$jobs"

run() {
	if [ -z "${DISPLAY:-}" ]; then
		xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
	else
		"$@"
	fi
}

case "$mode" in
	example)
		run "$build/examples/vorcelgl-host" "$build/vorcelgl-host.png"
		run "$build/examples/vorcelgl-renderer-host" "$build/vorcelgl-renderer-host.png" "$build/vorcelgl-renderer-host-depth.exr" "$build/vorcelgl-renderer-host-deferred.png"
		;;
	test)
		run ctest --test-dir "$build" --output-on-failure -j "$jobs"
		;;
esac
