#!/usr/bin/env bash
# The dependency file in the build tools people use, driven for real: make,
# ninja, and CMake with its Ninja and Unix Makefiles generators, each in the
# form the README shows. Change a cel and the sheet is made again; change
# nothing and nothing runs; change the merge file and it is made again; drop
# a $CEL line and delete its file, and the build still succeeds, once.
#
# Usage: build_tools_test.sh PLENKART make|ninja|cmake-ninja|cmake-make
# Exits 77 (skipped) where the build tool is missing.
set -euo pipefail
tool_binary=$1
kind=$2

need() { command -v "$1" >/dev/null || { echo "no $1 here"; exit 77; }; }
case $kind in
  make) need make ;;
  ninja) need ninja ;;
  cmake-ninja) need cmake; need ninja ;;
  cmake-make) need cmake; need make ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=$work/src
mkdir -p "$src/out" "$work/bin"

# The build calls `plenkart` by name: a wrapper on PATH counts the runs.
cat >"$work/bin/plenkart" <<WRAPPER
#!/usr/bin/env bash
echo run >>"$work/runs"
exec "$tool_binary" "\$@"
WRAPPER
chmod +x "$work/bin/plenkart"
export PATH="$work/bin:$PATH"
touch "$work/runs"

# A 2 x 2 type-2, 24-bit TGA whose pixels are all `byte`.
cel() {
  printf '\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\30\40' >"$1"
  head -c 12 /dev/zero | tr '\0' "\\$(printf '%03o' "$2")" >>"$1"
}
cel "$src/a.tga" 1
cel "$src/b b.tga" 2
cat >"$src/m.mrg" <<'MERGE'
$OUTPUTDIR = out
$STRIP = Sheet
$CEL = a.tga
$CEL = b b.tga
MERGE

case $kind in
  make)
    printf '%s\n' 'out/m.TGA out/m.INC &: m.mrg' \
      $'\tplenkart --depfile out/m.d m.mrg' '-include out/m.d' >"$src/Makefile"
    build() { make -s -C "$src" >/dev/null; }
    ;;
  ninja)
    cat >"$src/build.ninja" <<'NINJA'
rule sheet
  command = plenkart --depfile out/m.d m.mrg
  depfile = out/m.d
  deps = gcc
build out/m.TGA out/m.INC: sheet m.mrg
NINJA
    build() { ninja -C "$src" >/dev/null; }
    ;;
  cmake-*)
    cat >"$src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.21)
project(sheet NONE)
add_custom_command(
  OUTPUT ${CMAKE_SOURCE_DIR}/out/m.TGA ${CMAKE_SOURCE_DIR}/out/m.INC
  COMMAND plenkart --depfile ${CMAKE_BINARY_DIR}/m.d m.mrg
  DEPFILE ${CMAKE_BINARY_DIR}/m.d
  DEPENDS m.mrg
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  VERBATIM)
add_custom_target(sheet ALL DEPENDS ${CMAKE_SOURCE_DIR}/out/m.TGA ${CMAKE_SOURCE_DIR}/out/m.INC)
CMAKE
    generator=Ninja
    [ "$kind" = cmake-make ] && generator="Unix Makefiles"
    cmake -S "$src" -B "$work/build" -G "$generator" >/dev/null
    build() { cmake --build "$work/build" >/dev/null; }
    ;;
esac

runs() { wc -l <"$work/runs"; }
fail() { echo "FAIL ($kind): $*"; exit 1; }
expect_runs() {
  local got
  got=$(runs)
  [ "$got" -eq "$1" ] || fail "$2: $got runs, expected $1"
}
# File times are kept to the system's clock tick: let one pass between a
# build and a change.
later() { sleep 0.05; }

build
expect_runs 1 "the first build"
[ -s "$src/out/m.TGA" ] && [ -s "$src/out/m.INC" ] || fail "no outputs"
build
expect_runs 1 "nothing changed"

later
cel "$src/b b.tga" 3
build
expect_runs 2 "a cel changed"
build
expect_runs 2 "nothing changed after the cel"

later
echo '; a comment' >>"$src/m.mrg"
build
expect_runs 3 "the merge file changed"
build
expect_runs 3 "nothing changed after the merge file"

later
grep -v 'b b.tga' "$src/m.mrg" >"$src/m.tmp" && mv "$src/m.tmp" "$src/m.mrg"
rm "$src/b b.tga"
build || fail "the build after dropping a cel and its file"
expect_runs 4 "a cel dropped"
build || fail "the second build after dropping a cel and its file"
if [ "$kind" = cmake-make ]; then
  # CMake's Makefiles generator keeps the deleted cel among the prerequisites
  # it collects from dependency files, and runs the command at every build
  # until its own files are made anew; the build itself succeeds.
  echo "ok ($kind): $(runs) runs; CMake keeps the deleted cel"
  exit 0
fi
expect_runs 4 "nothing changed after the cel was dropped"
echo "ok ($kind): 4 runs where 4 were due"
