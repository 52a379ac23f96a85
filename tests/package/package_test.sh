#!/usr/bin/env bash
# Builds the two Debian packages from BUILD_DIR, checks them with lintian,
# installs them with dpkg into a scratch root (the machine's own packages
# are never touched), uses what was installed and removes it again.
#
# usage: package_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1 build_dir=$2

fail() { echo "FAIL: $*" >&2; exit 1; }
if [[ $(id -u) -ne 0 ]]; then
    echo "dpkg needs root to install, even into a scratch root: skipped"
    exit 77
fi

mapfile -t debs < <(BUILD_DIR=$build_dir bash "$source_dir/scripts/package.sh")
((${#debs[@]} == 2)) || fail "package.sh printed ${#debs[@]} packages: ${debs[*]}"
version=$(sed -n 's/^project(kovacli VERSION \([^ ]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
arch=$(dpkg --print-architecture)
for name in kovacli kova-devmanager; do
    [[ " ${debs[*]} " == *"/${name}_${version}_${arch}.deb "* ]] || fail "no ${name}_${version}_${arch}.deb in: ${debs[*]}"
done

# libjq1 with the mended jq_compile_args, whatever dpkg-shlibdeps finds.
kovacli_deb=$(printf '%s\n' "${debs[@]}" | grep '/kovacli_')
depends=$(dpkg-deb -f "$kovacli_deb" Depends)
[[ ", $depends, " == *", libjq1 (>= 1.6-2.1+deb12u3), "* ]] || fail "kovacli does not depend on the mended libjq1: $depends"
# yaml-cpp is linked from its archive (cmake/static_link.cmake).
[[ $depends != *libyaml-cpp* ]] || fail "kovacli depends on the shared yaml-cpp: $depends"

# No errors (E:) from lintian; warnings are listed in packaging/README.md.
report=$(lintian --no-tag-display-limit "${debs[@]}" 2>&1) || true
echo "$report"
! grep -q '^E: ' <<<"$report" || fail "lintian reports errors"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# The scratch root has no libc6 package: what the packages depend on is the
# host's, so the dependency check is skipped there.
dpkg --root="$root" --force-depends -i "${debs[@]}" >/dev/null

out=$("$root/usr/bin/kovacli" version) || fail "kovacli version failed"
[[ $out == *"$version"* ]] || fail "kovacli version does not show $version: $out"
[[ $(man -M "$root/usr/share/man" -w kovacli-network-list) == "$root/usr/share/man/man1/kovacli-network-list.1.gz" ]] ||
    fail "man -w kovacli-network-list does not find the installed page"
"$root/usr/bin/kova-devmanager" --help >/dev/null || fail "kova-devmanager --help failed"
[[ -f $root/usr/share/doc/kovacli/examples/kovacli-audit-log.service ]] || fail "no example systemd unit installed"

# bash-completion's loader finds the installed script by the command's name.
candidates=$(PATH="$root/usr/bin:$PATH" XDG_DATA_DIRS="$root/usr/share" bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion kovacli || exit 3
    [[ $(complete -p kovacli) =~ -F\ ([^ ]+) ]] || exit 3
    COMP_WORDS=(kovacli net) COMP_CWORD=1 COMP_LINE="kovacli net" COMP_POINT=11
    "${BASH_REMATCH[1]}" kovacli net kovacli
    printf "%s\n" "${COMPREPLY[@]}" | sort') || fail "bash did not load the installed completion"
[[ $candidates == $'network\nnetwork-group' ]] || fail "kovacli net<TAB> offers: $candidates"

dpkg --root="$root" --purge kovacli kova-devmanager >/dev/null
left=$(find "$root" -path "$root/var/lib/dpkg" -prune -o ! -type d -print)
[[ -z $left ]] || fail "left after removal: $left"
[[ ! -e $root/usr/bin && ! -e $root/usr/share/man ]] || fail "directories left after removal"
echo "ok: $(basename "${debs[0]}") and $(basename "${debs[1]}") install, work and remove cleanly"
