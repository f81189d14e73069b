#!/usr/bin/env bash
# The setup list's check (check_setup_list.sh) notices a list that lacks a package the link needs:
# on a copy of the setup script with each named package taken out, it must fail and name it.
#   check_setup_list_catches.sh <build folder> <setup script> <package>...
set -uo pipefail
build=$1
setup=$2
shift 2
work=$(mktemp -d "$build/setup-list-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
for pkg in "$@"; do
  copy="$work/setup-without-$pkg.sh"
  sed -E "/^PACKAGES=\(/,/^\)/ s/(^|[[:space:]])$pkg([[:space:]]|$)/\1\2/" "$setup" >"$copy"
  if ! grep -qw -- "$pkg" "$setup" || sed -n '/^PACKAGES=(/,/^)/p' "$copy" | grep -qw -- "$pkg"; then
    echo "$pkg is not on the list of $setup, or could not be taken out of the copy"
    failed=1
    continue
  fi
  out=$(bash "$(dirname "$0")/check_setup_list.sh" "$build" "$copy")
  rc=$?
  if [ $rc -ne 1 ] || ! grep -q "comes from $pkg," <<<"$out"; then
    echo "without $pkg on the list the check gave $rc and did not name it:"
    echo "$out" | sed 's/^/  /'
    failed=1
  else
    echo "without $pkg: $out"
  fi
done
exit $failed
