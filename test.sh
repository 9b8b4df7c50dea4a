#!/usr/bin/env bash
# Installs what is missing, builds host and page, and runs every suite; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
jobs=$(nproc)
logs="$root/build/test-logs"

install_debian_packages() {
  local missing=()
  while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done < tools/debian-packages.txt
  ((${#missing[@]} == 0)) && return 0
  echo "installing Debian packages: ${missing[*]}"
  local sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
}

npm_install() {
  local dir=$1
  [[ -f "$dir/package-lock.json" ]] || return 0
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
}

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

install_debian_packages
mkdir -p build
rm -rf "$logs" && mkdir -p "$logs"

pids=()
for dir in web devserver; do npm_install "$dir" & pids+=($!); done
for pid in "${pids[@]}"; do wait "$pid"; done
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
