#!/bin/bash
# LINK.EXE (Quillmere) typed in a shell under Wine, with its output piped and
# sent to files, as a build script runs it: it prints what the stand-in
# linker prints run alone, byte for byte, on both outputs, and ends with its
# exit code (the low 8 bits that a Unix exit status keeps). Without a
# Quillmere.inf and with one that turns Redirect off.
#   typed_output_test.sh WINE-RUN BITS QUILLMERE.EXE STUB.EXE SCRATCH
set -u
wine_run=$1 bits=$2 program=$3 stub=$4 scratch=$5
mkdir -p "$scratch"
dir=$(mktemp -d "$scratch/typed-output.XXXXXX")
trap 'rm -rf "$dir"' EXIT
cp "$program" "$dir/LINK.EXE" && cp "$stub" "$dir/LINK0.EXE" || exit 1
cd "$dir" || exit 1
export QM_STUB_EXIT=42 QM_STUB_PRINT_BYTES=3000000 QUILLMERE_HISTORY=0
failures=0

# Runs one of the two programs both ways; its outputs and exit codes land in
# files named after it.
run() {
  local name=$1
  "$wine_run" "$bits" "$name" /? 2>"$name.pipe.err" | cat >"$name.pipe.out"
  echo "${PIPESTATUS[0]}" >"$name.pipe.code"
  "$wine_run" "$bits" "$name" /? >"$name.file.out" 2>"$name.file.err"
  echo $? >"$name.file.code"
}

check() {
  local what=$1
  run LINK0.EXE
  run LINK.EXE
  for part in pipe.out pipe.err pipe.code file.out file.err file.code; do
    if ! cmp -s "LINK0.EXE.$part" "LINK.EXE.$part"; then
      echo "FAILED ($what): LINK.EXE's $part differs from LINK0.EXE's alone:" \
        "$(wc -c <"LINK.EXE.$part") bytes against $(wc -c <"LINK0.EXE.$part")"
      failures=$((failures + 1))
    fi
  done
  # The stand-in really printed: the comparison is not of two empty files.
  if [ "$(wc -c <LINK0.EXE.pipe.out)" -lt 3000000 ] || [ "$(cat LINK0.EXE.pipe.code)" != 42 ]; then
    echo "FAILED ($what): the stand-in alone printed $(wc -c <LINK0.EXE.pipe.out) bytes," \
      "exit code $(cat LINK0.EXE.pipe.code)"
    failures=$((failures + 1))
  fi
}

check "no Quillmere.inf"
printf '[Options]\r\nRedirect=0\r\n' >Quillmere.inf
check "Redirect=0"
[ "$failures" = 0 ] && echo "passed: the linker's output and exit code reach the shell"
exit $((failures > 0))
