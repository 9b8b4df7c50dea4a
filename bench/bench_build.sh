# Sourced by the bench scripts: each configures a build folder of its own, with every option it relies on
# given, so that no other script's settings stay behind in a shared cache.
bench_build() {
  local dir=$1 target=$2
  shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCVA_WERROR=OFF -DCVA_SANITIZE=OFF "$@" >/dev/null
  nice -n 10 cmake --build "$dir" --target "$target" -j 6 >/dev/null
}

# Fails unless the Google Benchmark binary has a benchmark that matches the filter.
require_benchmarks() {
  local binary=$1 filter=$2
  if [[ -z $("$binary" --benchmark_list_tests --benchmark_filter="$filter") ]]; then
    echo "no benchmark matches $filter in $binary" >&2
    exit 1
  fi
}
