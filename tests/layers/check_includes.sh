#!/usr/bin/env bash
# The layers of the source tree and the includes allowed between them. Every file of a
# layer may include its own layer's headers and those of the layers listed for it, nothing
# else: an include that goes up the graph or sideways fails here, naming the file, the
# include and the rule. Usage: check_includes.sh [source root]
set -euo pipefail
cd "${1:-$(dirname "$0")/../..}"

# layer: the layers below it that it may include. From the bottom: the byte helpers, the
# terminal codec, the platform's interfaces, FAT12 and the data file format (pure), the
# platform's backends (the system's own code, and the memory console of the tests), then
# the program's layers, the payload format, and the tools. The format command (format/)
# sits under the runtime, which carries it. The data file module (datafile/) reads the
# payload format's layout (payload/payload_format.h) to check every payload before
# anything is written. The picture library (preview/) is pure, over the screen image; the
# builder's preview command draws the run flow's screens on the memory console, so the
# builder may include those layers and the memory console's backend.
declare -A allowed=(
  [bytes]=""
  [termcodec]="bytes"
  [preview]="termcodec bytes"
  [platform]="termcodec fat12 bytes"
  [fat12]="platform bytes"
  [records]="bytes"
  [platform/shared]="platform fat12 termcodec bytes"
  [platform/posix]="platform/shared platform fat12 termcodec bytes"
  [platform/windows]="platform/shared platform fat12 termcodec bytes"
  [platform/headless]="platform termcodec bytes"
  [console]="platform termcodec bytes"
  [report]="console platform termcodec bytes"
  [paths]="platform bytes"
  [datafile]="records paths report console platform payload termcodec bytes"
  [screens]="datafile records report console platform termcodec bytes"
  [diskettes]="screens datafile records report console platform fat12 termcodec bytes"
  [harddisk]="screens datafile records paths report console platform termcodec bytes"
  [flow]="unattended diskettes harddisk screens datafile records paths report console platform format termcodec bytes"
  [payload]="platform fat12 termcodec bytes"
  [unattended]="payload records platform fat12 termcodec bytes"
  [tools/sfx]="payload platform fat12 termcodec bytes"
  [format]="platform fat12 termcodec bytes"
  [tools/format]="format platform bytes"
  [tools/pack]="flow diskettes harddisk datafile preview platform/headless unattended payload records screens paths console platform fat12 termcodec bytes"
  [tools/showcase]="console platform termcodec bytes"
)

# The layer of a path inside the tree, or nothing for a path outside the layers (tests/,
# bench/, system headers).
layer_of() {
  case "$1" in
    platform/shared/*) echo platform/shared ;;
    platform/posix/*) echo platform/posix ;;
    platform/windows/*) echo platform/windows ;;
    platform/headless/*) echo platform/headless ;;
    tools/*/*) echo "${1%%/*}/$(cut -d/ -f2 <<<"$1")" ;;
    */*) local top="${1%%/*}"; [[ -n "${allowed[$top]+set}" ]] && echo "$top" || true ;;
  esac
}

status=0
while IFS= read -r file; do
  from=$(layer_of "$file")
  [[ -n "$from" ]] || continue
  while IFS=: read -r line text; do
    header=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$text")
    to=$(layer_of "$header")
    [[ -n "$to" && "$to" != "$from" ]] || continue
    if [[ " ${allowed[$from]} " != *" $to "* ]]; then
      echo "$file:$line: #include \"$header\": layer $from may include only" \
        "[${allowed[$from]:-nothing but itself}], not $to" >&2
      status=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find "${!allowed[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort -u)

# The folders of the layers, each once: tools/ with every tool beneath it, platform/ with
# its backends (which the checks below leave to their own rule).
mapfile -t roots < <(printf '%s\n' "${!allowed[@]}" | cut -d/ -f1 | sort -u)

# The system's own headers belong to its backend folder: anywhere else they would tie the
# neutral code to one system.
system_headers='<(unistd|fcntl|termios|dirent|poll|spawn|pty|signal|pthread|sched|dlfcn|iconv|'
system_headers+='langinfo|pwd|grp|getopt|sys/[a-z_]+|linux/[a-z_]+|windows|winbase|winioctl|'
system_headers+='shellapi|shlobj|io|direct|process|fileapi|processthreadsapi|synchapi)\.h>|<csignal>'
while IFS=: read -r file line text; do
  [[ "$file" == platform/posix/* || "$file" == platform/windows/* ]] && continue
  echo "$file:$line: ${text#"${text%%[![:space:]]*}"}: system headers belong to a backend (platform/posix/, platform/windows/)" >&2
  status=1
done < <(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*($system_headers)" "${roots[@]}" \
           --include='*.cpp' --include='*.h' || true)

# The system's error variable is read and set by its backend alone: everywhere else a
# failure comes as a result with its kind and the system's code (platform/io_status.h).
# Only the identifier counts: comments and the program's own texts ("OPEN: errno=%d.")
# may name it.
while IFS=: read -r file line text; do
  [[ "$file" == platform/posix/* || "$file" == platform/windows/* ]] && continue
  code=$(sed -E 's/"([^"\\]|\\.)*"//g; s://.*$::' <<<"$text")
  grep -qE '(^|[^[:alnum:]_])errno([^[:alnum:]_]|$)' <<<"$code" || continue
  echo "$file:$line: ${text#"${text%%[![:space:]]*}"}: errno belongs to platform/posix/" >&2
  status=1
done < <(grep -rnw errno "${roots[@]}" --include='*.cpp' --include='*.h' || true)

# The programs built against musl (the runtime, the format command, the stub) take
# libstdc++.a's code as it was compiled for glibc: its exception, string and filesystem
# code holds on either library, but its locale and stream code reads glibc's own locale
# data. The layers under those programs keep C++ streams and locales out.
musl_layers=(bytes termcodec platform fat12 records console report paths datafile screens
  diskettes harddisk flow payload format unattended tools/sfx tools/format)
stream_headers='<(iostream|istream|ostream|sstream|fstream|iomanip|locale|regex|syncstream)>'
while IFS=: read -r file line text; do
  [[ "$file" == platform/headless/* ]] && continue
  echo "$file:$line: ${text#"${text%%[![:space:]]*}"}: C++ streams and locales stay out of" \
    "the programs built against musl (printf-style output and the program's own texts)" >&2
  status=1
done < <(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*$stream_headers" \
           "${musl_layers[@]}" --include='*.cpp' --include='*.h' || true)

[[ $status -eq 0 ]] && echo "layers: every include follows the allowed edges"
exit "$status"
