#!/usr/bin/env bash
# A program folder holds only its program: no source of one program's folder includes a file of
# another's, and no program folder's build links a library that another program folder defines.
# What two programs share lives in common/ or platform/.
#   check_program_folders.sh <source root>
set -euo pipefail
cd "$1"
programs=(slip_entry management customer_ledger product_ledger invoice batch_print export menu)
failed=0
for p in "${programs[@]}"; do
  for q in "${programs[@]}"; do
    [ "$p" = "$q" ] && continue
    hits=$(grep -rnE "#include +\"$q/" "$p" --include='*.cpp' --include='*.h' || true)
    if [ -n "$hits" ]; then
      echo "$p includes files of $q:"; echo "$hits"; failed=1
    fi
  done
done
# The shared floors know no program.
for floor in common platform; do
  for q in "${programs[@]}"; do
    hits=$(grep -rnE "#include +\"$q/" "$floor" --include='*.cpp' --include='*.h' || true)
    if [ -n "$hits" ]; then
      echo "$floor includes files of $q:"; echo "$hits"; failed=1
    fi
  done
done
# The libraries each program folder defines, and any use of them from another program folder.
for p in "${programs[@]}"; do
  libs=$(grep -rhoE 'add_library\( *[A-Za-z0-9_]+' "$p" --include=CMakeLists.txt | sed 's/add_library( *//' || true)
  for lib in $libs; do
    for q in "${programs[@]}"; do
      [ "$p" = "$q" ] && continue
      hits=$(grep -rnwE "$lib" "$q" --include=CMakeLists.txt | grep -v 'add_library' || true)
      if [ -n "$hits" ]; then
        echo "$q links $lib of $p:"; echo "$hits"; failed=1
      fi
    done
  done
done
exit $failed
