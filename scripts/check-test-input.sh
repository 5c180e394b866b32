#!/usr/bin/env bash
# Checks that the window tests reach the program as the user does: a signal
# fired by hand (`emit`), a button's `click()` or `trigger()`, or a current
# index or item set from the code in a test under a widgets/ folder stands in
# for the user's input, which tests/support/RibbonClicks.h sends through the
# window. Such a line passes only with a comment on it, or in the comment
# block right above it, that starts "no input:" and says why no input can
# reach the case. Prints each other one with its place and exits 1; exits 0
# when there is none.
# Before the tests, the check runs on a small tree of its own and fails when
# it gets that tree wrong.
set -euo pipefail
cd "$(dirname "$0")/.."

PATTERN='(^|[^A-Za-z0-9_])emit[[:space:]]|(->|\.)(click|trigger|animateClick)\(\)|(->|\.)setCurrent(Index|Row|Item|Text|Widget)\('

# file:line: text of every such line without its comment in the files given
offenders() {
  perl -ne '
    BEGIN { $pattern = shift @ARGV }
    $allowed = ($above || m{//\s*no input:});
    (my $code = $_) =~ s{//.*}{};
    print "$ARGV:$.: $_" if $code =~ /$pattern/ && !$allowed;
    # a comment block right above a line speaks for it
    if (m{^\s*//}) { $above ||= m{//\s*no input:} } else { $above = m{//\s*no input:} }
    if (eof) { close ARGV; $above = 0 }
  ' "$PATTERN" "$@"
}

selftest() {
  local dir
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' RETURN
  cat >"$dir/a.cpp" <<'CASE'
    emit combo->activated(1);
    button->click();
    list->setCurrentRow(2);
    // no input: the tray icon's double click comes from the desktop
    Form->TrayIconDblClick(); emit x->y();
    menu.trigger(); // no input: a menu whose panel went with the camera
    ClickIn(&window, item);  // says emit in a comment only
    const int emitted = 3;
    // no input: a comment block
    // of two lines
    emit a->b();
    emit c->d();
CASE
  local got
  got=$(offenders "$dir/a.cpp" | sed 's/^[^:]*://' | cut -d: -f1 | tr '\n' ' ')
  if [ "$got" != "1 2 3 12 " ]; then
    echo "check-test-input: the check itself is wrong (found lines: $got, expected 1 2 3 12)" >&2
    return 1
  fi
}

selftest
mapfile -t files < <(find tests -path '*/widgets/*' \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)
found=$(offenders "${files[@]}")
if [ -n "$found" ]; then
  echo "Window tests that stand in for the user's input (send real input through"
  echo "tests/support/RibbonClicks.h, or say why none can reach it with \"// no input: ...\"):"
  echo "$found"
  exit 1
fi
