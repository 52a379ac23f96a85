#!/usr/bin/env bash
# Installs the Debian packages kovacli needs, without recommends:
#   --build  what building and running kovacli and the development Manager
#            needs (the demo);
#   --test   that, and what the test suite, its fuzzing step and the
#            benchmarks need (the default);
#   --fuzz   --build's, and clang with its libFuzzer (scripts/fuzz.sh).
# Idempotent: packages already present are left alone.
set -euo pipefail

build_packages=(
  build-essential cmake ninja-build pkg-config
  libgrpc++-dev protobuf-compiler-grpc libprotobuf-dev protobuf-compiler
  libre2-dev nlohmann-json3-dev libfmt-dev libqrencode-dev libssl-dev zlib1g-dev libjq-dev
  libyaml-cpp-dev
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-format
  zbar-tools bash-completion zsh fish
  man-db groff-base
  lintian file
  python3-yaml
)
fuzz_packages=(clang libclang-rt-14-dev)

case "${*:---test}" in
  --build) packages=("${build_packages[@]}") ;;
  --test) packages=("${build_packages[@]}" "${test_packages[@]}" "${fuzz_packages[@]}") ;;
  --fuzz) packages=("${build_packages[@]}" "${fuzz_packages[@]}") ;;
  *)
    echo "usage: $0 [--build | --test | --fuzz]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; else SUDO=; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
