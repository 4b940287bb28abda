#!/usr/bin/env bash
# One figure of the benchmark table: Tarnwick against its peer, as a ratio from one run. Each
# round times the peer and Tarnwick (and, with --before, a second tarnwick-cli, say the build
# before a change) one right after the other, each round starting with the next of them, so that
# the machine's load falls on all alike;
# the median of ROUNDS rounds of each is reported, and its ratio to the peer's median.
#   headers-disk   headers on a log of 20,000 descriptions naming as many files, in a directory on
#                  the disk the build lives on, against csplit at every start line
#   headers-tmpfs  headers on a 512 MiB log with a description every 4 KiB, each naming its own
#                  file (about 134,000), on tmpfs, against csplit at every start line
#   headers-scan   headers on a 512 MiB log whose start lines are disguised, against grep -c
#   info-text      info on a 256 MiB CR-only Shift-JIS text on tmpfs, against wc -l
#   info-log       info on a 64 MiB log of six-line descriptions between ordinary lines, CR LF,
#                  on tmpfs, against wc -l
#   crlf-B         crlf -B on a 256 MiB CR-only text on tmpfs, against cp over an existing file of
#                  that size
#   crlf-exfat     crlf -B on a 64 MiB CR-only text on exFAT through exfat-fuse (an image on
#                  tmpfs, through a loop device; as root), against cp over an existing file there:
#                  the medium whose times cannot tell a change, where the file is read again
#                  before it is replaced
#   many-files     crlf -B -r over 100,000 files of 18 bytes in one directory on tmpfs (in DIR,
#                  on its file system, when DIR is set): its peak memory, and its time against
#                  the same over 10,000 files (the peer); with MILLION=1 also the peak memory over
#                  1,000,000 files, made once in the same place (4 GB of tmpfs: set DIR); with
#                  --before, the earlier program's ratio is to its own run over 10,000 files
#   bench/ratio-bench.sh [--before CLI] ROW [BUILD_DIR]
#   (environment: ROUNDS=5; DIR= puts the disk rows' files there instead of under BUILD_DIR)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
before=
if [[ ${1:-} == --before ]]; then
  before=$(realpath "$2")
  shift 2
fi
row=${1:?usage: $0 [--before CLI] ROW [BUILD_DIR]}
build=$(realpath "${2:-build}")
cli=$build/bin/tarnwick-cli
gen=$build/bin/tarnwick-bench-gen
[[ -x $cli && -x $gen ]] || { echo "no $cli or $gen; build first (make build)" >&2; exit 1; }
rounds=${ROUNDS:-5}
# crlf-exfat: an image, a loop device and a mount of its own, and on the way out exactly those
# unmounted and detached again, never another run's.
medium= device=
unmount_medium() {
  [[ -n $medium ]] || return 0
  for _ in 1 2 3 4 5; do umount "$medium/mnt" 2>/dev/null && break; sleep 0.2; done
  mountpoint -q "$medium/mnt" && umount -l "$medium/mnt"
  [[ -n $device ]] && losetup -d "$device"
  mountpoint -q "$medium/mnt" || rm -rf "$medium"
}
case $row in
  headers-disk) base=${DIR:-$build} ;;
  crlf-exfat)
    [[ $(id -u) -eq 0 ]] || { echo "crlf-exfat mounts an image: run it as root" >&2; exit 1; }
    medium=$(mktemp -d /dev/shm/tarnwick-exfat.XXXXXX)
    trap unmount_medium EXIT
    mkdir "$medium/mnt"
    truncate -s 512M "$medium/image"
    mkfs.exfat "$medium/image" >/dev/null
    device=$(losetup -f --show "$medium/image")
    mount.exfat-fuse "$device" "$medium/mnt" >/dev/null
    base=$medium/mnt
    ;;
  many-files) base=${DIR:-/dev/shm} ;;
  *) base=/dev/shm ;;
esac
work=$(mktemp -d "$base/tarnwick-ratio.XXXXXX")
trap 'rm -rf "$work"; unmount_medium' EXIT
export LC_ALL=C
source "$here/lib.sh"
bench_out=$work/stdout
start_line=$(printf '補足説明：' | iconv -f UTF-8 -t CP932)

# The commands of a round, each a shell function taking the tarnwick-cli to run (the peer's
# ignores it), and `prepare`, run untimed before each of them.
prepare() { :; }
own_peer=
declare -A times
# Round r starts with the (r mod n)-th command: on a disk, a run leaves work to the one after it
# (the blocks of the files deleted before it, the writeback of its own), so no command always
# comes first or follows the same one.
round() {
  local who i all=(peer after ${before:+before} ${before:+${own_peer:+peer_before}})
  local n=${#all[@]}
  for ((i = 0; i < n; i++)); do
    who=${all[(i + $1) % n]}
    prepare "$who"
    case $who in
      peer) times[peer]+="$(ms peer_run) " ;;
      peer_before) times[peer_before]+="$(ms peer_run "$before") " ;;
      after) times[after]+="$(ms tarnwick_run "$cli") " ;;
      before) times[before]+="$(ms tarnwick_run "$before") " ;;
    esac
  done
}

case $row in
  headers-disk | headers-tmpfs)
    if [[ $row == headers-disk ]]; then
      "$here/headers-genlog.sh" many "$work/log" 20000
    else
      "$here/headers-genlog.sh" own "$work/log" 512
    fi
    peer_name="csplit at every start line"
    prepare() { rm -rf "$work/out"; mkdir "$work/out"; sync -f "$work"; }
    peer_run() { csplit -s -z -f "$work/out/x" -n 7 "$work/log" "/^$start_line/" '{*}'; }
    tarnwick_run() { "$1" headers -q -o "$work/out" "$work/log"; }
    ;;
  headers-scan)
    "$here/headers-genlog.sh" scan "$work/log" 512
    sed -i "s/$start_line/XXXXXXXXXX/" "$work/log"
    mkdir "$work/out"
    peer_name="grep -c of the start line"
    # grep -c exits with 1 when it counts nothing, which is what this log holds.
    peer_run() { grep -c -F -- "$start_line" "$work/log" || true; }
    tarnwick_run() { "$1" headers -q -o "$work/out" "$work/log"; }
    ;;
  info-text | info-log)
    if [[ $row == info-text ]]; then
      "$gen" cr-text 256 "$work/log"
    else
      "$here/headers-genlog.sh" dense "$work/log" 64
    fi
    peer_name="wc -l"
    peer_run() { wc -l "$work/log"; }
    tarnwick_run() { "$1" info "$work/log"; }
    ;;
  crlf-B | crlf-exfat)
    "$gen" cr-text "$([[ $row == crlf-B ]] && echo 256 || echo 64)" "$work/src"
    cp "$work/src" "$work/copy"
    peer_name="cp over an existing file"
    prepare() { [[ $1 == peer ]] || cp "$work/src" "$work/text"; }
    peer_run() { cp "$work/src" "$work/copy"; }
    tarnwick_run() { "$1" crlf -B -q "$work/text"; }
    ;;
  many-files)
    # Two trees of 18-byte CR-only files, made once, copied afresh for every run; with the
    # directory of the run, paths of about 45 bytes.
    for count in 10000 100000; do
      mkdir "$work/src$count"
      for ((i = 1; i <= count; i++)); do
        printf -v name 'f%06d.txt' "$i"
        printf 'eighteen bytes\r\r\r\r' >"$work/src$count/$name"
      done
    done
    peer_name="the same over 10,000 files"
    # The peer is the program itself over fewer files: with --before, the earlier program's
    # ratio is to its own run over 10,000 files, timed in the same rounds.
    own_peer=1
    prepare() {
      rm -rf "$work/tree"
      if [[ $1 == peer* ]]; then cp -r "$work/src10000" "$work/tree"; else cp -r "$work/src100000" "$work/tree"; fi
    }
    peer_run() { "${1:-$cli}" crlf -B -q -r "$work/tree"; }
    tarnwick_run() { "$1" crlf -B -q -r "$work/tree"; }
    ;;
  *)
    echo "unknown row $row" >&2
    exit 2
    ;;
esac

for ((r = 1; r <= rounds; r++)); do round "$r"; done

peer_ms=$(median <<<"${times[peer]}")
after_ms=$(median <<<"${times[after]}")
echo "$row in $work ($(df --output=fstype "$work" | tail -n 1)), median of $rounds rounds"
printf '  %-28s %6d ms   (%s)\n' "$peer_name" "$peer_ms" "${times[peer]}"
printf '  %-28s %6d ms   %s ×   (%s)\n' "tarnwick-cli" "$after_ms" "$(ratio "$after_ms" "$peer_ms")" \
  "${times[after]}"
if [[ -n $before ]]; then
  before_ms=$(median <<<"${times[before]}")
  before_peer_ms=$peer_ms
  if [[ -n $own_peer ]]; then
    before_peer_ms=$(median <<<"${times[peer_before]}")
    printf '  %-28s %6d ms   (%s)\n' "before: $peer_name" "$before_peer_ms" "${times[peer_before]}"
  fi
  printf '  %-28s %6d ms   %s ×   (%s)\n' "before: $(basename "$(dirname "$before")")" \
    "$before_ms" "$(ratio "$before_ms" "$before_peer_ms")" "${times[before]}"
fi
if [[ $row == many-files ]]; then
  # The maximum resident set size of the whole process: what the machine has to give it.
  peak_of() {
    local peak
    peak=$(/usr/bin/time -f %M "$1" crlf -B -q -r "$work/tree" 2>&1 >/dev/null | tail -n 1)
    echo "$((peak / 1024)) MB"
  }
  echo "  peak memory over 100,000 files:"
  prepare after
  echo "    tarnwick-cli: $(peak_of "$cli")"
  if [[ -n $before ]]; then
    prepare before
    echo "    before: $(basename "$(dirname "$before")"): $(peak_of "$before")"
  fi
  if [[ ${MILLION:-0} == 1 ]]; then
    rm -rf "$work/tree" "$work/src10000" "$work/src100000"
    mkdir "$work/tree"
    for ((i = 1; i <= 1000000; i++)); do
      printf -v name 'f%07d.txt' "$i"
      printf 'eighteen bytes\r\r\r\r' >"$work/tree/$name"
    done
    echo "  peak memory over 1,000,000 files, tarnwick-cli: $(peak_of "$cli")"
  fi
fi
