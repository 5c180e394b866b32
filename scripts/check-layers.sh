#!/usr/bin/env bash
# Checks that every folder includes only its own headers and those of the layers
# it may include, as the layer table in docs/architecture.md says. Reads that
# table (the rows below the "<!-- layers" marker), then every quoted include of
# the program's sources. Prints file:line and the include for each one that
# crosses a layer upward and exits 1; exits 0 when all hold.
# Tests, benchmarks and fuzz targets are not checked: they may include anything.
set -euo pipefail
cd "$(dirname "$0")/.."

doc=docs/architecture.md
declare -A allowed=()   # folder -> space-separated folders or header paths it may include
folders=()

in_table=0
while IFS= read -r line; do
  if [[ $line == '<!-- layers'* ]]; then in_table=1; continue; fi
  [[ $in_table == 1 ]] || continue
  [[ $line == '|'* ]] || { [[ ${#folders[@]} -gt 0 ]] && break; continue; }
  IFS='|' read -r _ c_folder _ _ c_may _ <<<"$line"
  [[ $c_folder =~ \`([^\`]+)\` ]] || continue
  folder=${BASH_REMATCH[1]%/}
  folders+=("$folder")
  list=""
  rest=$c_may
  while [[ $rest =~ \`([^\`]+)\` ]]; do
    list+=" ${BASH_REMATCH[1]%/}"
    rest=${rest#*\`${BASH_REMATCH[1]}\`}
  done
  allowed[$folder]=$list
done <"$doc"

if [[ ${#folders[@]} -eq 0 ]]; then
  echo "check-layers: no layer table found in $doc" >&2
  exit 2
fi

# The longest folder of the table that Path lies in (empty when none).
owner_of() {
  local path=$1 best="" f
  for f in "${folders[@]}"; do
    if [[ $path == "$f"/* && ${#f} -gt ${#best} ]]; then best=$f; fi
  done
  printf '%s' "$best"
}

is_widgets() { [[ $1 == */widgets/* ]]; }

failures=0
for folder in "${folders[@]}"; do
  [[ -d $folder ]] || continue
  while IFS= read -r -d '' file; do
    own=$(owner_of "$file")
    [[ $own == "$folder" ]] || continue   # belongs to a deeper folder of the table
    while IFS=: read -r lineno text; do
      [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
      inc=${BASH_REMATCH[1]}
      # a name beside the including file is the folder's own
      [[ -e $(dirname "$file")/$inc ]] && [[ $inc != */* || $(owner_of "$inc") == "" ]] && continue
      target=$(owner_of "$inc")
      reason=""
      if [[ -z $target ]]; then
        reason="names no folder of the layer table"
      elif is_widgets "$inc" && ! is_widgets "$file"; then
        reason="a widgets header outside a widgets folder"
      elif [[ $target != "$folder" ]]; then
        ok=0
        for a in ${allowed[$folder]}; do
          if [[ $a == "$target" || $a == "$inc" ]]; then ok=1; break; fi
        done
        [[ $ok == 1 ]] || reason="$folder may not include $target"
      fi
      if [[ -n $reason ]]; then
        echo "$file:$lineno: #include \"$inc\": $reason"
        failures=$((failures + 1))
      fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
  done < <(find "$folder" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' \) -print0 | sort -z)
done

if [[ $failures -gt 0 ]]; then
  echo "check-layers: $failures include(s) cross a layer upward (see the layer table in $doc)" >&2
  exit 1
fi
echo "check-layers: every include keeps to the layer table"
