#!/usr/bin/env bash
# Every job of tarnwick-cli on one real file system, as old archives meet it: a small image of its
# own, mounted in a directory of its own (a loop device for the kernel's file systems, the image
# file itself for the FUSE ones), and in a trap unmounted and detached again: exactly the mount and
# the device made here, never anything another run may be using.
#
#   tests/fs/matrix.sh CLI FS     FS: ext4 ext4-casefold xfs btrfs ntfs exfat fat tmpfs
#
# Exits 0 when every case holds, 1 when one does not, 77 (with the reason) when this machine cannot
# mount FS: no root, no loop device, no FUSE, or the tools or the kernel's driver are missing.
set -u

cli=$(realpath "$1")
fs=$2
work=
mnt=
device=
mounted=

skip() {
  echo "SKIPPED: $fs: $*"
  exit 77
}

cleanup() {
  if [[ -n $mounted ]]; then
    # A FUSE daemon may still be writing back; retry a moment before leaving it lazily.
    for _ in 1 2 3 4 5; do umount "$mnt" 2>/dev/null && mounted= && break; sleep 0.2; done
    [[ -n $mounted ]] && umount -l "$mnt"
  fi
  [[ -n $device ]] && losetup -d "$device"
  # Removed only when nothing is mounted there any more: never into a file system still in use.
  if [[ -n $work ]] && ! mountpoint -q "$mnt"; then rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

[[ $(id -u) -eq 0 ]] || skip "mounting needs root"
[[ -x $cli ]] || { echo "no $cli" >&2; exit 1; }

need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps)"
  done
}
kernel_fs() {
  grep -qw "$1" /proc/filesystems || modprobe -q "$1" 2>/dev/null || true
  grep -qw "$1" /proc/filesystems || skip "the kernel has no $1 driver"
}
need_fuse() {
  [[ -c /dev/fuse ]] || skip "no /dev/fuse"
  kernel_fs fuse
}
need_loop() {
  [[ -e /dev/loop-control ]] || skip "no loop devices"
}

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-matrix-$fs.XXXXXX") || exit 1
mnt=$work/mnt
image=$work/image
mkdir "$mnt"

# Attaches the image to a free loop device of its own and mounts that.
mount_loop() {
  device=$(losetup -f --show "$image") || skip "no free loop device"
  mount "$@" "$device" "$mnt" || skip "mounting $fs failed"
  mounted=1
}

case $fs in
  ext4 | ext4-casefold)
    need mkfs.ext4 losetup && need_loop && kernel_fs ext4
    if [[ $fs == ext4-casefold && ! -e /sys/fs/ext4/features/casefold ]]; then
      skip "the kernel's ext4 cannot fold case"
    fi
    truncate -s 16M "$image"
    options=()
    [[ $fs == ext4-casefold ]] && options=(-O casefold)
    mkfs.ext4 -q -F "${options[@]}" "$image" || skip "mkfs.ext4 ${options[*]} failed"
    mount_loop -t ext4
    ;;
  xfs)
    # 300 MiB is the least mkfs.xfs accepts; the image is sparse, so it costs next to nothing.
    need mkfs.xfs losetup && need_loop && kernel_fs xfs
    truncate -s 300M "$image"
    mkfs.xfs -q -f "$image" || skip "mkfs.xfs failed"
    mount_loop -t xfs
    ;;
  btrfs)
    need mkfs.btrfs losetup && need_loop && kernel_fs btrfs
    truncate -s 128M "$image"
    mkfs.btrfs -q -f "$image" >/dev/null || skip "mkfs.btrfs failed"
    mount_loop -t btrfs
    ;;
  ntfs)
    need mkntfs ntfs-3g && need_fuse
    truncate -s 16M "$image"
    mkntfs -q -F -f "$image" >/dev/null 2>&1 || skip "mkntfs failed"
    ntfs-3g "$image" "$mnt" || skip "ntfs-3g could not mount the image"
    mounted=1
    ;;
  exfat)
    # exfat-fuse wants a block device: the image goes through a loop device of its own.
    need mkfs.exfat mount.exfat-fuse losetup && need_fuse && need_loop
    truncate -s 16M "$image"
    mkfs.exfat "$image" >/dev/null || skip "mkfs.exfat failed"
    device=$(losetup -f --show "$image") || skip "no free loop device"
    mount.exfat-fuse "$device" "$mnt" >/dev/null || skip "exfat-fuse could not mount the image"
    mounted=1
    ;;
  fat)
    need mkfs.fat fusefat && need_fuse
    truncate -s 16M "$image"
    mkfs.fat -F 16 "$image" >/dev/null || skip "mkfs.fat failed"
    # Its daemon reports on standard output for as long as it runs.
    fusefat -o rw+ "$image" "$mnt" >"$work/fusefat.log" 2>&1 || skip "fusefat could not mount the image"
    mounted=1
    ;;
  tmpfs)
    mount -t tmpfs -o size=16m tarnwick-matrix "$mnt" || skip "mounting tmpfs failed"
    mounted=1
    ;;
  *)
    echo "unknown file system $fs" >&2
    exit 1
    ;;
esac

if [[ $fs == ext4-casefold ]]; then
  mkdir "$mnt/folded"
  chattr +F "$mnt/folded" 2>/dev/null || skip "the kernel cannot fold case on ext4"
  mnt=$mnt/folded
fi

failures=0
fail() {
  echo "FAIL: $fs: $case_name: $*"
  failures=$((failures + 1))
}

# Shift-JIS bytes: 日本語 and the small katakana A, whose second byte is "@".
sjis=$'\x93\xfa\x96\x7b\x8c\xea'
small_a=$'\x83\x40'

case_dir=
begin() {
  case_name=$1
  case_dir=$mnt/$2
  mkdir "$case_dir"
}
# Runs the CLI in the case's directory; its output goes to the log shown on failure.
run() {
  (cd "$case_dir" && "$cli" "$@") >"$work/out" 2>&1
  status=$?
  if [[ $status -ne 0 ]]; then
    fail "tarnwick-cli $* exited $status: $(tr '\n' ' ' <"$work/out")"
  fi
}
expect_bytes() {  # PATH BYTES
  if [[ ! -f $1 ]]; then
    fail "${1#"$mnt"/} is missing"
  elif ! cmp -s "$1" <(printf '%s' "$2"); then
    fail "${1#"$mnt"/} holds $(od -An -c "$1" | head -3 | tr -s ' \n' ' ')"
  fi
}
expect_absent() {
  [[ -e $1 || -L $1 ]] && fail "${1#"$mnt"/} should not exist"
}
# The names in the case's directory, sorted; hidden working files left behind would show here.
expect_names() {
  local names
  names=$(cd "$case_dir" && LC_ALL=C ls -A | tr '\n' ' ')
  [[ $names == "$* " ]] || fail "the directory holds: $names(expected: $* )"
}

crlf_before="${sjis} one"$'\r'"two"$'\r'"three"
crlf_after="${sjis} one"$'\r\n'"two"$'\r\n'"three"$'\r\n'
wrd_before="@LOCATE(10,5)${sjis}"$'\r'"${small_a}LOCATE(1,2)"$'\n'"@locate(3,4)"
wrd_after="@LOCATE(5;10)${sjis}"$'\r\n'"${small_a}LOCATE(1,2)"$'\n'"@locate(4;3)"$'\r\n'
wrd_clean="@WAIT(1)"$'\r'"@LOCATE(2;1)"$'\n'

# The new bytes come in by rename, never by writing over the file: the path names a new file, and
# where the file system has hard links, the backup is the old file itself.
begin "crlf keeping the backup" crlf
printf '%s' "$crlf_before" >"$case_dir/memo.txt"
old=$(stat -c %i "$case_dir/memo.txt")
ln "$case_dir/memo.txt" "$case_dir/probe" 2>/dev/null && links=1 || links=
rm -f "$case_dir/probe"
run crlf -q memo.txt
expect_bytes "$case_dir/memo.txt" "$crlf_after"
expect_bytes "$case_dir/memo.bak" "$crlf_before"
expect_names memo.bak memo.txt
[[ $(stat -c %i "$case_dir/memo.txt") != "$old" ]] || fail "the file was written over in place"
if [[ -n $links && $(stat -c %i "$case_dir/memo.bak") != "$old" ]]; then
  fail "the backup is a copy although the file system has hard links"
fi

begin "crlf without the backup" crlf-b
printf '%s' "$crlf_before" >"$case_dir/memo.txt"
run crlf -q -B memo.txt
expect_bytes "$case_dir/memo.txt" "$crlf_after"
expect_names memo.txt

begin "wrd keeping the backup" wrd
printf '%s' "$wrd_before" >"$case_dir/song.wrd"
printf '%s' "$wrd_clean" >"$case_dir/clean.wrd"
run wrd -q song.wrd clean.wrd
expect_bytes "$case_dir/song.wrd" "$wrd_after"
expect_bytes "$case_dir/song.bak" "$wrd_before"
expect_bytes "$case_dir/clean.wrd" "$wrd_clean"
expect_names clean.wrd song.bak song.wrd

begin "wrd without the backup" wrd-b
printf '%s' "$wrd_before" >"$case_dir/song.wrd"
run wrd -q -B song.wrd
expect_bytes "$case_dir/song.wrd" "$wrd_after"
expect_names song.wrd

begin "an agreed backup replaced" agreed
printf '%s' "$crlf_before" >"$case_dir/memo.txt"
printf 'an older backup' >"$case_dir/memo.bak"
run crlf -q --overwrite-backup=yes memo.txt
expect_bytes "$case_dir/memo.txt" "$crlf_after"
expect_bytes "$case_dir/memo.bak" "$crlf_before"
expect_names memo.bak memo.txt

begin "a declined backup kept" declined
printf '%s' "$wrd_before" >"$case_dir/song.wrd"
printf 'an older backup' >"$case_dir/song.bak"
run wrd -q --overwrite-backup=no song.wrd
expect_bytes "$case_dir/song.wrd" "$wrd_before"
expect_bytes "$case_dir/song.bak" "an older backup"
expect_names song.bak song.wrd

begin "an upper-case DOS name" dos
printf '%s' "$crlf_before" >"$case_dir/MEMO.TXT"
run crlf -q MEMO.TXT
expect_bytes "$case_dir/MEMO.TXT" "$crlf_after"
expect_bytes "$case_dir/MEMO.BAK" "$crlf_before"
expect_names MEMO.BAK MEMO.TXT

begin "a DOS backup that differs only in case" dos-case
printf '%s' "$crlf_before" >"$case_dir/Memo.txt"
printf 'an older backup' >"$case_dir/MEMO.BAK"
run crlf -q --overwrite-backup=no Memo.txt
expect_bytes "$case_dir/Memo.txt" "$crlf_before"
expect_bytes "$case_dir/MEMO.BAK" "an older backup"
expect_names MEMO.BAK Memo.txt

# The link stays a link, its target takes the new bytes, and the backup lies beside the link,
# here on the file system of the work directory: a copy, since a link cannot reach across.
begin "a symbolic link from another file system" link
printf '%s' "$crlf_before" >"$case_dir/memo.txt"
mkdir "$work/links"
ln -s "$case_dir/memo.txt" "$work/links/memo.txt"
(cd "$work/links" && "$cli" crlf -q memo.txt) >"$work/out" 2>&1 ||
  fail "tarnwick-cli crlf through a link exited $?: $(tr '\n' ' ' <"$work/out")"
[[ -L $work/links/memo.txt ]] || fail "the link was replaced"
expect_bytes "$case_dir/memo.txt" "$crlf_after"
expect_bytes "$work/links/memo.bak" "$crlf_before"
expect_names memo.txt
beside=$(cd "$work/links" && LC_ALL=C ls -A | tr '\n' ' ')
[[ $beside == "memo.bak memo.txt " ]] || fail "beside the link: $beside"

# Where the file system has symbolic links: the link in the directory the user named, its target
# in another one; the backup beside the link, and no working file left in either directory.
begin "a symbolic link on the same file system" samelink
mkdir "$case_dir/real"
printf '%s' "$wrd_before" >"$case_dir/real/song.wrd"
if ln -s real/song.wrd "$case_dir/song.wrd" 2>/dev/null; then
  run wrd -q song.wrd
  [[ -L $case_dir/song.wrd ]] || fail "the link was replaced"
  expect_bytes "$case_dir/real/song.wrd" "$wrd_after"
  expect_bytes "$case_dir/song.bak" "$wrd_before"
  expect_names real song.bak song.wrd
  case_dir=$case_dir/real
  expect_names song.wrd
fi

# Where the file system has hard links: both names keep sharing the file, which holds the new bytes.
begin "a file of two names" twonames
printf '%s' "$crlf_before" >"$case_dir/memo.txt"
if ln "$case_dir/memo.txt" "$case_dir/other.txt" 2>/dev/null; then
  run crlf -q memo.txt
  expect_bytes "$case_dir/memo.txt" "$crlf_after"
  expect_bytes "$case_dir/other.txt" "$crlf_after"
  expect_bytes "$case_dir/memo.bak" "$crlf_before"
  [[ $(stat -c %h "$case_dir/memo.txt") == 2 ]] || fail "the two names no longer share the file"
  expect_names memo.bak memo.txt other.txt
fi

# Header files into a directory of this file system: named, numbered, nothing left behind.
begin "header creation" headers
mkdir "$case_dir/out"
sjis_lines() { printf '%s\r\n' "$@" | iconv -f UTF-8 -t CP932; }
{
  sjis_lines '補足説明：' '【ファイル名】VIEWER.LZH' '日本語' '処理 (1:ダウンロード  E:終了)'
  sjis_lines '補足説明：' 'no name here' '処理 (1:ダウンロード  E:終了)'
} >"$case_dir/session.log"
run headers -q -o out session.log
viewer=$(sjis_lines '【ファイル名】VIEWER.LZH' '日本語' && printf x)  # x keeps the last line end
expect_bytes "$case_dir/out/VIEWER.doc" "${viewer%x}"
expect_bytes "$case_dir/out/1.doc" $'no name here\r\n'
case_dir=$case_dir/out
expect_names 1.doc VIEWER.doc

# Metadata the file system holds must be what the rewritten file holds: whatever the mount shows
# for the original, it shows for the new file too.
begin "metadata carried" meta
printf '%s' "$crlf_before" >"$case_dir/memo.txt"
chmod 0751 "$case_dir/memo.txt" 2>/dev/null
setfattr -n user.tarnwick -v kept "$case_dir/memo.txt" 2>/dev/null
setfacl -m u:nobody:r "$case_dir/memo.txt" 2>/dev/null
describe() {
  stat -c '%a %u %g' "$1"
  getfattr -d -m - --absolute-names "$1" 2>/dev/null | grep -v '^#'
}
before=$(describe "$case_dir/memo.txt")
run crlf -q memo.txt
expect_bytes "$case_dir/memo.txt" "$crlf_after"
after=$(describe "$case_dir/memo.txt")
[[ $before == "$after" ]] || fail "metadata before: $before; after: $after"
expect_names memo.bak memo.txt

# A new file appears whole under its name or not at all: where the file system has no files
# without names (FAT, FUSE), under its name from the start. Nothing else is left in the
# directory, and the converted file stays as it was.
begin "crlf into a new file" new
printf '%s' "$crlf_before" >"$case_dir/memo.txt"
run crlf -q -n memo.txt new.txt
expect_bytes "$case_dir/new.txt" "$crlf_after"
expect_bytes "$case_dir/memo.txt" "$crlf_before"
printf 'kept' >"$case_dir/taken.txt"
(cd "$case_dir" && "$cli" wrd -n memo.txt taken.txt) >"$work/out" 2>&1 && fail "an existing OUT was not refused"
expect_bytes "$case_dir/taken.txt" "kept"
expect_names memo.txt new.txt taken.txt

# -k: the rewritten file keeps the modification time the mount shows for the original.
begin "crlf keeping the date" keep-date
printf '%s' "$crlf_before" >"$case_dir/memo.txt"
touch -m -d '1996-04-01 12:00:00' "$case_dir/memo.txt"
before=$(stat -c %Y "$case_dir/memo.txt")
run crlf -q -k memo.txt
expect_bytes "$case_dir/memo.txt" "$crlf_after"
[[ $(stat -c %Y "$case_dir/memo.txt") == "$before" ]] ||
  fail "the date was $before, the rewritten file's is $(stat -c %Y "$case_dir/memo.txt")"

# The inode number a hidden name records for the file at $1, in base 36.
identity() {
  local n digits=0123456789abcdefghijklmnopqrstuvwxyz out=
  n=$(stat -c %i "$1")
  while :; do
    out=${digits:$((n % 36)):1}$out
    n=$((n / 36))
    [[ $n -eq 0 ]] && break
  done
  printf '%s' "$out"
}

# A kill between a batch's backup and its rename: the file's new contents wait under their hidden
# name, and the backup (the original's second name, or where there are no links a copy) is made.
# The same command finishes the file: nothing is refused, nothing is left behind.
begin "a batch stopped between its backup and its rename" stopped
printf '%s' "$crlf_before" >"$case_dir/memo.txt"
ln "$case_dir/memo.txt" "$case_dir/memo.bak" 2>/dev/null || cp "$case_dir/memo.txt" "$case_dir/memo.bak"
printf '%s' "$crlf_after" >"$case_dir/.memo.txt.tarnwick-new-$(identity "$case_dir/memo.txt")-AbCdEf"
run crlf -q memo.txt
expect_bytes "$case_dir/memo.txt" "$crlf_after"
expect_bytes "$case_dir/memo.bak" "$crlf_before"
expect_names memo.bak memo.txt

# A copy of old bytes named for the file but recording another file's identity proves nothing:
# it is never put back, the file is left alone, and the run says so with exit status 1.
begin "a copy not made for the file" foreign
printf '%s' "$crlf_before" >"$case_dir/memo.txt"
printf 'other' >"$case_dir/other.txt"
foreign=.memo.txt.tarnwick-old-$(identity "$case_dir/other.txt")-AbCdEf
printf 'not the old bytes' >"$case_dir/$foreign"
(cd "$case_dir" && "$cli" crlf -q -B memo.txt) >"$work/out" 2>&1
[[ $? -eq 1 ]] || fail "a run over a foreign copy did not exit 1: $(tr '\n' ' ' <"$work/out")"
expect_bytes "$case_dir/memo.txt" "$crlf_before"
expect_bytes "$case_dir/$foreign" 'not the old bytes'
expect_names "$foreign" memo.txt other.txt

# Another program writes as many bytes over the file while the run is stopped between reading it
# and replacing it (by strace, at its first sync: of the new contents, or of the whole file
# system), and puts the modification time back, as a medium that keeps coarse times shows no
# change. The file keeps the other program's bytes, the run says so with exit status 1, and
# nothing is left behind.
begin "a write of the same size meanwhile" same-size
if command -v strace >/dev/null; then
  printf '%s' "$crlf_before" >"$case_dir/memo.txt"
  theirs="${sjis} ONE"$'\r'"TWO"$'\r'"THREE"
  modified=$(stat -c %.9Y "$case_dir/memo.txt")
  (cd "$case_dir" && exec strace -f -qq -o "$work/trace" -e trace=fsync,syncfs \
    -e inject=fsync,syncfs:signal=SIGSTOP:when=1 "$cli" crlf -q -B memo.txt) >"$work/out" 2>&1 &
  tracer=$!
  for _ in $(seq 500); do
    grep -q 'stopped by SIGSTOP' "$work/trace" 2>/dev/null && break
    kill -0 "$tracer" 2>/dev/null || break
    sleep 0.02
  done
  if grep -q 'stopped by SIGSTOP' "$work/trace" 2>/dev/null; then
    printf '%s' "$theirs" | dd of="$case_dir/memo.txt" conv=notrunc status=none
    touch -m -d "@$modified" "$case_dir/memo.txt"
    # Every later stop of the run is let go too.
    traced=$(pgrep -P "$tracer")
    while kill -0 "$tracer" 2>/dev/null; do
      [[ -n $traced ]] && kill -CONT "$traced" 2>/dev/null
      sleep 0.05
    done
    wait "$tracer"
    status=$?
    [[ $status -eq 1 ]] || fail "the run exited $status: $(tr '\n' ' ' <"$work/out")"
    expect_bytes "$case_dir/memo.txt" "$theirs"
    expect_names memo.txt
  else
    kill "$tracer" 2>/dev/null
    wait "$tracer" 2>/dev/null
    echo "$fs: $case_name: not run: strace could not stop the run"
  fi
fi

# Nothing is renamed onto a file the run holds open: the high-level FUSE layer (ntfs-3g,
# exfat-fuse, fusefat) would first move that file to ".fuse_hidden…", and a power cut between its
# two steps would leave the name missing. Each rename is held back a moment (strace) while the
# directory is listed: no such name may show. Where strace cannot trace here, the case is left out.
if strace -f -o /dev/null true 2>/dev/null; then
  begin "no rename onto a file held open" held-open
  for n in 1 2 3; do printf '%s' "$crlf_before" >"$case_dir/f$n.txt"; done
  (for _ in $(seq 1 25); do ls -A "$case_dir"; sleep 0.04; done) >"$work/listed" 2>&1 &
  lister=$!
  (cd "$case_dir" &&
    strace -f -o /dev/null -e inject=renameat:delay_exit=150000 "$cli" crlf -q f1.txt f2.txt f3.txt) \
    >"$work/out" 2>&1 || fail "tarnwick-cli crlf exited $?: $(tr '\n' ' ' <"$work/out")"
  wait "$lister"
  grep -q '^\.fuse_hidden' "$work/listed" && fail "renamed onto a file held open: .fuse_hidden… showed"
  for n in 1 2 3; do expect_bytes "$case_dir/f$n.txt" "$crlf_after"; done
fi

if [[ $failures -gt 0 ]]; then
  echo "$fs: $failures failed"
  exit 1
fi
echo "$fs: every case holds"
