#!/usr/bin/env bash
# Runs one libFuzzer target as a ctest test of the fuzz tree (see cmake/FuzzTests.cmake):
#
#   scripts/fuzz-target.sh run <binary> <seeds> <regressions> <work> <rss limit in MB>
#       replays the kept crash inputs in <regressions>, each of which must run clean, then fuzzes
#       from <seeds> for VORCELGL_FUZZ_SECONDS (60 by default). New inputs go to a scratch corpus
#       in <work>, so that the committed seeds stay as they are; a crash or slow input is kept in
#       <work>/artifacts and shown in base64. The target's temporary directory must be empty again
#       once it has ended. An input that runs longer than 25 s is a finding.
#   scripts/fuzz-target.sh scratch <binary> <work>
#       checks that what a target keeps in the temporary directory goes with its process on every
#       path: a finding (libFuzzer's exit on a deadly signal, forced with SIGABRT) and a kill.
#
# The sanitizers' options come from the environment: the fuzz test preset sets them.
set -euo pipefail

# The scratch directory is removed just after the process has gone.
emptied() {
	for _ in $(seq 100); do
		[ -z "$(ls -A "$1")" ] && return 0
		sleep 0.1
	done
	return 1
}

run() {
	local binary=$1 seeds=$2 regressions=$3 work=$4 rss_limit_mb=$5
	rm -rf "$work"
	mkdir -p "$work/corpus" "$work/artifacts" "$work/tmp"
	# A temporary directory of the target's own.
	export TMPDIR=$work/tmp
	# The options in force, for whoever reads a report.
	echo "ASAN_OPTIONS=${ASAN_OPTIONS:-}"
	echo "UBSAN_OPTIONS=${UBSAN_OPTIONS:-}"
	local result=0
	local kept=( "$regressions"/* )
	if [ -e "${kept[0]}" ]; then
		"$binary" -runs=1 "${kept[@]}" || result=1
	fi
	if [ "$result" -eq 0 ]; then
		"$binary" "$work/corpus" "$seeds" \
			-max_total_time="${VORCELGL_FUZZ_SECONDS:-60}" -timeout=25 -rss_limit_mb="$rss_limit_mb" \
			-artifact_prefix="$work/artifacts/" -print_final_stats=1 || result=1
	fi
	if ! emptied "$work/tmp"; then
		echo "$(basename "$binary") left files in its temporary directory:" >&2
		ls -A "$work/tmp" >&2
		result=1
	fi
	# A finding has already failed the fuzzer; a slow input is kept too, and shown, but passes.
	local artifact
	for artifact in "$work/artifacts"/*; do
		[ -e "$artifact" ] || continue
		echo "Input kept at $artifact (base64):" >&2
		base64 "$artifact" | head -50 >&2
	done
	return $result
}

scratch() {
	local binary=$1 work=$2
	local signal pid
	for signal in ABRT KILL; do
		rm -rf "$work"
		mkdir -p "$work/tmp" "$work/corpus"
		TMPDIR=$work/tmp "$binary" "$work/corpus" -max_total_time=300 -artifact_prefix="$work/" > "$work-$signal.log" 2>&1 &
		pid=$!
		for _ in $(seq 600); do
			[ -n "$(ls -A "$work/tmp")" ] && break
			sleep 0.1
		done
		if [ -z "$(ls -A "$work/tmp")" ]; then
			echo "$(basename "$binary") made no scratch directory within a minute" >&2
			kill -KILL "$pid" 2>/dev/null || true
			wait "$pid" 2>/dev/null || true
			return 1
		fi
		kill -"$signal" "$pid"
		wait "$pid" 2>/dev/null || true
		if ! emptied "$work/tmp"; then
			echo "$(basename "$binary") left $(ls -A "$work/tmp") after SIG$signal" >&2
			return 1
		fi
		echo "scratch directory removed after SIG$signal"
	done
}

mode=${1:-}
shift || true
case "$mode" in
	run) [ $# -eq 5 ] || { echo "usage: $0 run <binary> <seeds> <regressions> <work> <rss limit in MB>" >&2; exit 2; }; run "$@" ;;
	scratch) [ $# -eq 2 ] || { echo "usage: $0 scratch <binary> <work>" >&2; exit 2; }; scratch "$@" ;;
	*) echo "usage: $0 run|scratch ..." >&2; exit 2 ;;
esac
