#!/usr/bin/env bash
# Checks that every resource-string identifier is declared once in the
# program's sources: the identifiers key the language files, so two texts
# under one identifier would get one translation. Prints each identifier
# declared more than once with its places and exits 1; exits 0 when all are
# unique. Tests, benchmarks and fuzz targets may declare their own.
# Before the sources, the check runs on a small tree of its own (a repeat
# across files, one split over lines, a macro's own definition) and fails
# when it gets that tree wrong.
set -euo pipefail
cd "$(dirname "$0")/.."

# identifier<TAB>file:line of every RESOURCE_STRING( name , ... in the files given
declarations() {
  perl -0777 -ne '
    my $text = $_;
    # comments out, keeping the line count
    $text =~ s{//[^\n]*}{}g;
    $text =~ s{/\*.*?\*/}{ my $c = $&; $c =~ tr/\n//cd; $c }gse;
    while ($text =~ /(?<![A-Za-z0-9_])RESOURCE_STRING\s*\(\s*([A-Za-z_][A-Za-z0-9_]*)\s*,/g) {
      my $line = 1 + (substr($text, 0, $-[0]) =~ tr/\n//);
      print "$1\t$ARGV:$line\n";
    }
  ' "$@"
}

# the identifiers declared twice or more, with their places
repeats() {
  awk -F'\t' '{ places[$1] = places[$1] " " $2; count[$1]++ }
              END { for (id in count) if (count[id] > 1) print id ":" places[id] }' | LC_ALL=C sort
}

self_test() {
  local tmp found
  tmp=$(mktemp -d)
  mkdir -p "$tmp/a" "$tmp/b"
  cat >"$tmp/a/One.cpp" <<'CPP'
#define RESOURCE_STRING(name, text) static const TResourceString name { #name, text }
RESOURCE_STRING(SOnce, "once");
RESOURCE_STRING(STwice, "twice");
// RESOURCE_STRING(SCommented, "x");
CPP
  cat >"$tmp/b/Two.h" <<'CPP'
RESOURCE_STRING(
    STwice,
    "twice again");
/* RESOURCE_STRING(SCommented, "y"); */
RESOURCE_STRING(SCommented, "z");
CPP
  found=$(declarations "$tmp/a/One.cpp" "$tmp/b/Two.h" | repeats | sed "s|$tmp/||g")
  rm -rf "$tmp"
  if [[ $found != "STwice: a/One.cpp:3 b/Two.h:1" ]]; then
    echo "check-resource-ids: the check itself is wrong (found: $found)" >&2
    exit 2
  fi
}

self_test
mapfile -t files < <(find platform core camera display files documents ui app simdriver \
                       \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' \) -type f 2>/dev/null | LC_ALL=C sort)
found=$(declarations "${files[@]}" | repeats)
if [[ -n $found ]]; then
  echo "$found"
  echo "check-resource-ids: resource-string identifiers declared more than once (each keys one text of the language files)" >&2
  exit 1
fi
echo "check-resource-ids: every resource-string identifier is declared once"
