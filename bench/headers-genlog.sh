#!/usr/bin/env bash
# Writes a generated NIFTY-Serve log in Shift-JIS for the header benchmark.
#   headers-genlog.sh scan OUT MIB     a log of MIB MiB with a description every 4 KiB or so, the
#                                      descriptions naming eight different files in turn
#   headers-genlog.sh same OUT COUNT   COUNT descriptions in a row that all name VIEWER.LZH
#   headers-genlog.sh many OUT COUNT   COUNT descriptions that name COUNT different files, each
#                                      followed by the library's menu: one header file each
#   headers-genlog.sh own OUT MIB      the blocks of scan, each description naming a file of its
#                                      own: one header file a block (about 3.6 KiB)
#   headers-genlog.sh dense OUT MIB    descriptions of six lines, each after two ordinary lines
set -euo pipefail

mode=$1 out=$2 amount=$3

# One block: a page of a file library's listing, then one description and its menu.
block() {
  local stem=$1 i
  printf '番号 (改行で次頁)\r\n＞12\r\n'
  for ((i = 1; i <= 52; i++)); do
    printf ' %3d  %-12s  %6d  %s\r\n' "$i" "PROG$i.LZH" $((i * 1234)) \
      'グラフィック関連ツール集  NIFTY 1995/03/14'
  done
  printf '補足説明：\r\n'
  printf '【ソフト名】サンプル表示 %s\r\n' "$stem"
  printf '【ファイル名】%s.LZH\r\n' "$stem"
  printf '【動作機種】PC-9801シリーズ\r\n'
  printf '  画像を表示します。ﾃﾞｨｽﾌﾟﾚｲは640x400ﾄﾞｯﾄ以上\r\n'
  printf 'more>\r\n\r\n'
  printf '  転載はご自由にどうぞ\r\n'
  printf '処理 (1:ダウンロード  S:次データ  E:終了)\r\n＞S\r\n'
}

# $unit doubled into $out until it reaches $amount MiB, in a few steps; the last is cut to size.
grow_to_size() {
  local target=$((amount * 1024 * 1024))
  while (($(stat -c %s "$unit") * 2 <= target)); do
    cat "$unit" "$unit" >"$unit.next"
    mv "$unit.next" "$unit"
  done
  cat "$unit" "$unit" >"$out"
  truncate -s "$target" "$out"
}

case $mode in
  scan)
    unit=$(mktemp "$out.XXXXXX")
    trap 'rm -f "$unit" "$unit.next"' EXIT
    for stem in VIEWER SAMPLE TOOLKIT MYPROG GRAPHIC PAINT MUSIC DOCS; do block "$stem"; done |
      iconv -f UTF-8 -t CP932 >"$unit"
    grow_to_size
    ;;
  own)
    # One block measured in Shift-JIS tells how many make the size; the last is cut.
    unit=$(block P0000000 | iconv -f UTF-8 -t CP932 | wc -c)
    count=$((amount * 1024 * 1024 / unit + 1))
    block QQQQQQQQ | awk -v count="$count" '
      { lines[NR] = $0 }
      END {
        for (i = 1; i <= count; i++) {
          stem = sprintf("P%07d", i)
          for (n = 1; n <= NR; n++) {
            line = lines[n]
            sub(/QQQQQQQQ/, stem, line)
            printf "%s\n", line
          }
        }
      }' | iconv -f UTF-8 -t CP932 >"$out"
    truncate -s "$((amount * 1024 * 1024))" "$out"
    ;;
  dense)
    unit=$(mktemp "$out.XXXXXX")
    trap 'rm -f "$unit" "$unit.next"' EXIT
    for stem in VIEWER SAMPLE TOOLKIT MYPROG; do
      printf ' 12  %s.LZH   4321  グラフィック関連ツール集\r\n＞S\r\n' "$stem"
      printf '補足説明：\r\n【ソフト名】サンプル表示 %s\r\n【ファイル名】%s.LZH\r\n' "$stem" "$stem"
      printf '【動作機種】PC-9801シリーズ\r\n  画像を表示します。\r\n－ダウンロード開始－\r\n'
    done | iconv -f UTF-8 -t CP932 >"$unit"
    grow_to_size
    ;;
  same)
    for ((i = 0; i < amount; i++)); do
      printf '補足説明：\r\n【ファイル名】VIEWER.LZH\r\n  画像を表示します。\r\n－ダウンロード開始－\r\n'
    done | iconv -f UTF-8 -t CP932 >"$out"
    ;;
  many)
    # awk, not a shell loop: tens of thousands of blocks.
    awk -v count="$amount" 'BEGIN {
      for (i = 1; i <= count; i++) {
        printf "補足説明：\r\n【ソフト名】サンプル表示 %d\r\n【ファイル名】P%07d.LZH\r\n", i, i
        printf "【動作機種】PC-9801シリーズ\r\n  画像を表示します。ﾃﾞｨｽﾌﾟﾚｲは640x400ﾄﾞｯﾄ以上\r\n"
        printf "処理 (1:ダウンロード  S:次データ  E:終了)\r\n＞S\r\n"
      }
    }' | iconv -f UTF-8 -t CP932 >"$out"
    ;;
  *)
    echo "usage: $0 scan|own|dense OUT MIB | same|many OUT COUNT" >&2
    exit 2
    ;;
esac
