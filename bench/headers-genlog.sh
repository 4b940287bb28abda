#!/usr/bin/env bash
# Writes a generated NIFTY-Serve log in Shift-JIS for the header benchmark.
#   headers-genlog.sh scan OUT MIB     a log of MIB MiB with a description every 4 KiB or so, the
#                                      descriptions naming eight different files in turn
#   headers-genlog.sh same OUT COUNT   COUNT descriptions in a row that all name VIEWER.LZH
#   headers-genlog.sh many OUT COUNT   COUNT descriptions that name COUNT different files, each
#                                      followed by the library's menu: one header file each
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

case $mode in
  scan)
    unit=$(mktemp "$out.XXXXXX")
    trap 'rm -f "$unit" "$unit.next"' EXIT
    for stem in VIEWER SAMPLE TOOLKIT MYPROG GRAPHIC PAINT MUSIC DOCS; do block "$stem"; done |
      iconv -f UTF-8 -t CP932 >"$unit"
    # Doubling the unit reaches the size in a few steps; the last step is cut to size.
    target=$((amount * 1024 * 1024))
    while (($(stat -c %s "$unit") * 2 <= target)); do
      cat "$unit" "$unit" >"$unit.next"
      mv "$unit.next" "$unit"
    done
    cat "$unit" "$unit" >"$out"
    truncate -s "$target" "$out"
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
    echo "usage: $0 scan OUT MIB | same OUT COUNT | many OUT COUNT" >&2
    exit 2
    ;;
esac
