#!/bin/bash
# Fails when a source folder includes a folder above it: each folder may include only the folders
# of a lower level (folders of one level, such as convert and header, never include each other),
# and the core folders never include a Qt header. Usage: check-layers.sh SOURCE_DIR
set -u
cd "${1:?usage: check-layers.sh SOURCE_DIR}" || exit 2

# Lowest first; the order of the table in docs/layout.md.
declare -A level=([text]=0 [fs]=1 [run]=2 [convert]=3 [header]=3 [jobs]=4 [cli]=5 [ui]=5 [app]=6)
core_top=4

faults=0
for folder in "${!level[@]}"; do
  [ -d "$folder" ] || { echo "missing source folder: $folder/"; faults=1; continue; }
done
for folder in */; do
  folder=${folder%/}
  case $folder in tests | bench | dist | cmake | docs | scripts | build* ) continue ;; esac
  if ! compgen -G "$folder/*.[ch]pp" > /dev/null && ! compgen -G "$folder/*.h" > /dev/null; then
    continue
  fi
  [ -n "${level[$folder]+x}" ] || { echo "$folder/ has no level in tests/check-layers.sh"; faults=1; }
done

while IFS=: read -r file line text; do
  from=${file%%/*}
  [ -n "${level[$from]+x}" ] || continue
  if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([A-Za-z_]+)/ ]]; then
    to=${BASH_REMATCH[1]}
    [ "$to" = "$from" ] && continue
    if [ -z "${level[$to]+x}" ] || [ "${level[$to]}" -ge "${level[$from]}" ]; then
      echo "$file:$line: $from/ includes $to/, which is not below it:$text"
      faults=1
    fi
  elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<Q ]] &&
       [ "${level[$from]}" -le $core_top ]; then
    echo "$file:$line: the core folder $from/ includes a Qt header:$text"
    faults=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' --include='*.h' --include='*.cpp' \
           "${!level[@]}" 2> /dev/null)

[ $faults = 0 ] && echo "every include runs down"
exit $faults
