#!/usr/bin/env bash
# Compiles every source of a configured build folder with clang++ as well (syntax and warnings only,
# no objects), so that the code stays free of what only one compiler accepts or warns about.
#   bash scripts/check_clang.sh [build folder]      (default: build; needs the package clang)
# Each translation unit is checked with the flags of the build's own compile line (compile_commands.json),
# -Wall -Wextra and every warning an error. Prints the failing files with clang's words; exits non-zero
# when one fails.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-${BUILD_DIR:-build}}
CLANG=${CLANG:-clang++}
if ! command -v "$CLANG" >/dev/null 2>&1; then
  echo "check_clang: $CLANG is not installed (apt-get install clang)" >&2
  exit 2
fi
if [ ! -f "$BUILD_DIR/compile_commands.json" ]; then
  echo "check_clang: no $BUILD_DIR/compile_commands.json: configure first (bash scripts/build.sh)" >&2
  exit 2
fi
# Qt's generated sources (moc, resources) are the tool's and not ours to keep warning-free.
python3 - "$BUILD_DIR/compile_commands.json" "$CLANG" "$(nproc)" <<'EOF'
import concurrent.futures, json, shlex, subprocess, sys

entries, clang, jobs = json.load(open(sys.argv[1])), sys.argv[2], int(sys.argv[3])

def args_of(e):
    a = shlex.split(e["command"])
    while a and not (a[0].endswith("c++") or a[0].endswith("g++") or a[0].endswith("cc") or a[0].endswith("gcc")):
        a = a[1:]  # the compiler launcher (ccache)
    cxx = not a[0].endswith("cc")
    if "-o" in a:
        i = a.index("-o")
        del a[i:i + 2]
    return [clang if cxx else clang.replace("clang++", "clang")] + a[1:] + ["-fsyntax-only", "-Werror"]

def check(e):
    if "_autogen/" in e["file"] or "/qrc_" in e["file"]:
        return None
    p = subprocess.run(args_of(e), cwd=e["directory"], capture_output=True, text=True)
    return (e["file"], p.stderr) if p.returncode != 0 or p.stderr.strip() else None

failed = [r for r in concurrent.futures.ThreadPoolExecutor(jobs).map(check, entries) if r]
for f, err in failed:
    print(f"== {f}\n{err}")
print(f"clang++: {len(entries) - len(failed)} of {len(entries)} sources compile warning-free")
sys.exit(1 if failed else 0)
EOF
