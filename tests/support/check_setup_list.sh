#!/usr/bin/env bash
# Every library the build links comes from a package that the setup script installs or that one of
# those depends on; otherwise the build works only on machines that happen to have the package,
# and a fresh machine fails at the link.
#   check_setup_list.sh <build folder> <setup script>
# Reads the link lines of <build folder>/build.ninja (each -l flag and each library path outside the
# build), finds the package that owns each library (dpkg -S) and fails, naming the package, when it
# is neither on the setup script's list nor among what the listed packages depend on.
set -euo pipefail
build=$(cd "$1" && pwd)
setup=$2

# The list: the words of the setup script's PACKAGES=( ... ).
mapfile -t listed < <(sed -n '/^PACKAGES=(/,/^)/p' "$setup" | sed '1d;$d' | sed 's/#.*//' | tr -s ' \t' '\n' |
  grep -v '^$')
if [ ${#listed[@]} -eq 0 ]; then
  echo "no PACKAGES=( ... ) list in $setup" >&2
  exit 2
fi
# What they bring with them, as installed here: dependencies of any depth, alternatives included.
closure=$(apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances "${listed[@]}" 2>/dev/null | grep -v '^ ' | sed 's/:.*//' | LC_ALL=C sort -u)

# The folders the linker searches for -l, as the compiler that links hands them on.
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
mapfile -t search < <("$compiler" -print-search-dirs | sed -n 's/^libraries: =//p' | tr ':' '\n' | grep -v '^$')

# The file ld takes for -lNAME: the shared library before the static one, folder by folder.
library_for() {
  local name=$1 dir
  for dir in "${search[@]}"; do
    [ -e "$dir/lib$name.so" ] && { realpath -s "$dir/lib$name.so"; return; }
    [ -e "$dir/lib$name.a" ] && { realpath -s "$dir/lib$name.a"; return; }
  done
}

# The package that owns a file; Debian records some under /lib and others under /usr/lib. One query
# answers most files (dpkg reads its whole database each time).
declare -A owners=()
note_owners() {
  local line
  while IFS= read -r line; do
    [[ $line == *": /"* ]] || continue
    owners[${line#*: }]=$(sed 's/, .*//; s/:.*//' <<<"${line%%: *}")
  done < <(dpkg -S "$@" 2>/dev/null || true)
}
owner_of() {
  local path=$1 p
  for p in "$path" "${path#/usr}" "/usr$path" "$(realpath "$path" 2>/dev/null)"; do
    [ -n "$p" ] || continue
    [ -n "${owners[$p]:-}" ] || note_owners "$p"
    if [ -n "${owners[$p]:-}" ]; then
      echo "${owners[$p]}"
      return
    fi
  done
}

mapfile -t linked < <(grep '^  LINK_LIBRARIES = ' "$build/build.ninja" | sed 's/^  LINK_LIBRARIES = //' | tr ' ' '\n' |
  grep -E '^(-l[^ ]+|/[^ ]+)$' | LC_ALL=C sort -u)

failed=0
files=()
labels=()
for item in "${linked[@]}"; do
  case $item in
    -l*)
      file=$(library_for "${item#-l}")
      if [ -z "$file" ]; then
        echo "$item: no such library on the linker's path; its package is missing from $setup"
        failed=1
        continue
      fi
      files+=("$file")
      labels+=("$item ($file)")
      ;;
    "$build"/*) ;;
    *)
      files+=("$item")
      labels+=("$item")
      ;;
  esac
done
checked=${#files[@]}
[ "$checked" -eq 0 ] || note_owners "${files[@]}"
for i in "${!files[@]}"; do
  pkg=$(owner_of "${files[$i]}")
  if [ -z "$pkg" ]; then
    echo "${labels[$i]} belongs to no package: the build must link only what Debian packages bring"
    failed=1
  elif ! grep -qx "$pkg" <<<"$closure"; then
    echo "${labels[$i]} comes from $pkg, which $setup neither installs nor gets with what it installs:" \
      "add $pkg to its list"
    failed=1
  fi
done
if [ "$checked" -eq 0 ]; then
  echo "no library found on the link lines of $build/build.ninja" >&2
  exit 2
fi
[ "$failed" = 0 ] && echo "the $checked libraries the build links all come with the packages of $setup"
exit $failed
