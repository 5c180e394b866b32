#!/usr/bin/env bash
# Checks that every folder includes only its own headers and those of the layers
# it may include, as the layer table in docs/architecture.md says. Reads that
# table (the rows below the "<!-- layers" marker), then every include of the
# program's sources. Prints file:line and the include for each one that
# crosses a layer upward and exits 1; exits 0 when all hold.
# Tests, benchmarks and fuzz targets are not checked: they may include anything.
# The program's entry (app/main.cpp) may include the widgets headers of app.
# Then it runs scripts/check-resource-ids.sh (each resource-string identifier
# declared once).
#
# An include is checked for the file the compiler takes, whatever its spelling:
# a quoted name is looked up beside the including file first, then from the
# top folder; "a/../b" and "./" are resolved; a name in angle brackets is
# checked when it names a file of the program. Before the program's sources,
# the check runs on a small tree of its own with every spelling, so that a
# check that misses one fails instead of passing.
set -euo pipefail
cd "$(dirname "$0")/.."

# ---- the check of one tree (its top folder as the working folder)

declare -A allowed=()   # folder -> space-separated folders or header paths it may include
folders=()
failures=0

read_table() {
  local doc=docs/architecture.md line in_table=0 c_folder c_may folder list rest
  allowed=()
  folders=()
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
}

# owner: the longest folder of the table that Path lies in (empty when none).
owner=""
owner_of() {
  local path=$1 f
  owner=""
  for f in "${folders[@]}"; do
    if [[ $path == "$f"/* && ${#f} -gt ${#owner} ]]; then owner=$f; fi
  done
}

# normal: Path with "." and "name/.." taken out ("../" left at its start
# when it leaves the top folder).
normal=""
normalize() {
  local -a out=()
  local p rest=$1 IFS=/
  while [[ -n $rest ]]; do
    p=${rest%%/*}
    if [[ $rest == */* ]]; then rest=${rest#*/}; else rest=""; fi
    case $p in
      '' | .) ;;
      ..) if [[ ${#out[@]} -gt 0 && ${out[-1]} != .. ]]; then unset 'out[-1]'; else out+=(..); fi ;;
      *) out+=("$p") ;;
    esac
  done
  normal="${out[*]}"
}

is_widgets() { [[ $1 == */widgets/* ]]; }

check_tree() {
  local folder file lineno text inc target reason ok a quoted dir
  failures=0
  read_table
  for folder in "${folders[@]}"; do
    [[ -d $folder ]] || continue
    # every include line of the folder's sources, in file and line order
    while IFS=: read -r file lineno text; do
      owner_of "$file"
      [[ $owner == "$folder" ]] || continue   # belongs to a deeper folder of the table
      dir=${file%/*}
      if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
        quoted=1
      elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
        quoted=0
      else
        continue
      fi
      inc=${BASH_REMATCH[1]}
      # the file the compiler takes: beside the including file (quoted only),
      # else from the top folder
      if [[ $quoted == 1 && -e $dir/$inc ]]; then
        normalize "$dir/$inc"
      else
        normalize "$inc"
        # a system header
        [[ $quoted == 0 && ! -f $normal ]] && continue
      fi
      target=$normal
      owner_of "$target"
      reason=""
      if [[ -z $owner ]]; then
        reason="names no folder of the layer table"
      elif is_widgets "$target" && ! is_widgets "$file" && [[ $file != app/main.cpp ]]; then
        # (the program's entry, app/main.cpp, builds the program from its widgets)
        reason="a widgets header outside a widgets folder"
      elif [[ $owner != "$folder" ]]; then
        ok=0
        for a in ${allowed[$folder]}; do
          if [[ $a == "$owner" || $a == "$target" ]]; then ok=1; break; fi
        done
        [[ $ok == 1 ]] || reason="$folder may not include $owner"
      fi
      if [[ -n $reason ]]; then
        if [[ $quoted == 1 ]]; then
          echo "$file:$lineno: #include \"$inc\": $reason"
        else
          echo "$file:$lineno: #include <$inc>: $reason"
        fi
        failures=$((failures + 1))
      fi
    done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' \
               '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$folder" | LC_ALL=C sort -t: -k1,1 -k2,2n || true)
  done
}

# ---- the check of the check: every spelling of an upward include is seen

self_test() {
  local tmp found expected
  tmp=$(mktemp -d)
  mkdir -p "$tmp/docs" "$tmp/core/widgets" "$tmp/files"
  cat >"$tmp/docs/architecture.md" <<'EOF'
<!-- layers -->
| Folder | Library | Holds | May include |
|---|---|---|---|
| `core` | `core` | values | — |
| `files` | `files` | formats | `core` |
EOF
  : >"$tmp/core/A.h"
  : >"$tmp/core/widgets/W.h"
  : >"$tmp/files/X.h"
  cat >"$tmp/core/A.cpp" <<'EOF'
#include "A.h"
#include "core/A.h"
#include <string>
#include <vector>
#include "files/X.h"
#include "../files/X.h"
#include "./../files/X.h"
#include "core/../files/X.h"
#include <files/X.h>
#  include   <core/../files/X.h>
#include "widgets/W.h"
EOF
  cat >"$tmp/files/B.cpp" <<'EOF'
#include "X.h"
#include "../core/A.h"
#include <core/A.h>
#include "core/../core/A.h"
EOF
  found=$(cd "$tmp" && check_tree | sed 's/:.*//;s/^/ /' | tr -d '\n')
  rm -rf "$tmp"
  expected=$(printf ' core/A.cpp%.0s' 1 2 3 4 5 6 7)
  if [[ $found != "$expected" ]]; then
    echo "check-layers: the check itself misses an include spelling (found:$found)" >&2
    exit 2
  fi
}

self_test
check_tree
doc=docs/architecture.md
if [[ $failures -gt 0 ]]; then
  echo "check-layers: $failures include(s) cross a layer upward (see the layer table in $doc)" >&2
  exit 1
fi
echo "check-layers: every include keeps to the layer table"
# the identifiers of the resource strings key the language files: each once
bash scripts/check-resource-ids.sh
