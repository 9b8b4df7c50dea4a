#!/usr/bin/env bash
# Installs what is missing, builds host and page, and runs every suite; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
jobs=$(nproc)
logs="$root/build/test-logs"

configure_and_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCVA_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

# Runs one suite into its own log; the exit status says whether it passed.
run_suite() {
  local name=$1; shift
  if "$@" >"$logs/$name.log" 2>&1; then echo "passed" >"$logs/$name.status"; else echo "failed" >"$logs/$name.status"; fi
}

tools/install-dependencies.sh
mkdir -p build
rm -rf "$logs" && mkdir -p "$logs"

if [[ -f web/package.json ]]; then (cd web && npm run --silent build); fi

configure_and_build build -DCVA_TEST_BUILD=ON
configure_and_build build-asan -DCVA_SANITIZE=ON -DCVA_BUILD_SHELL=OFF

suites=()
run_suite host-unit ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300 & suites+=(host-unit)
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite host-unit-asan ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 300 & suites+=(host-unit-asan)
[[ -f web/package.json ]] && { run_suite web bash -c "cd web && npm test" & suites+=(web); }
[[ -f devserver/package.json ]] && { run_suite devserver bash -c "cd devserver && npm test" & suites+=(devserver); }
wait

passed=0
failed=0
for name in "${suites[@]}"; do
  status=$(cat "$logs/$name.status" 2>/dev/null || echo failed)
  echo "=== $name: $status"
  if [[ $status == passed ]]; then
    tail -n 5 "$logs/$name.log"
    passed=$((passed + 1))
  else
    tail -n 200 "$logs/$name.log"
    failed=$((failed + 1))
  fi
done
echo "suites: $passed passed, $failed failed"
((failed == 0))
