#!/usr/bin/env bash
# Checks that the window tests reach the program as the user does. In every
# test file that makes windows (one that includes QTest, QWidget,
# QApplication or the click helper, anywhere under tests/), these stand in
# for the user's input, which tests/support/RibbonClicks.h sends through the
# window system:
#   - a signal fired by hand (emit, Q_EMIT) or a call through the meta-object
#     system (QMetaObject::invokeMethod),
#   - a button's click(), trigger() or animateClick(),
#   - a state set from the code on a control: setCurrentIndex/Row/Item/Text/
#     Widget, setChecked, setCheckState, setSelected, setValue, or a value set
#     through a view's model (a check ticked with model()->setData),
#   - a direct call of a window's input handler: a member named like one
#     (...Click, ...DblClick, ...Popup, ...MouseDown/Up/Move, ...KeyDown/Up/
#     Press; not an On... event it names) called on an object.
# and, apart from those, a key sent by QTest straight to a widget instead
# of through the helper's KeysTo, TypeKeys or WindowKey, which send it to the widget that a
# click gave the focus, or to the active window; and a mouse click, double
# click or press sent by QTest straight to a command's widget (a button, check box, swatch, link, menu,
# tab, the widget of an action) instead of through the helper, which
# refuses what the user cannot reach; QTest input stays for the inside of a
# widget that nothing covers (drawing on an image, a list's rows); and a
# combo box clicked through the helper off its arrow, where the user drops
# its list down. Such a click or key passes only with "no input:" or "direct:" and its reason in
# a comment on its line or the line above.
# A stand-in passes only with a comment on it, or in a comment block right
# above the group of lines it belongs to (no blank line between), that starts
# "no input:" and says why no input can reach the case. Prints each other one
# with its place and exits 1; exits 0 when there is none.
# Before the tests, the check runs on a small tree of its own (every kind of
# stand-in above, in and outside widgets/ folders, and the lines it must let
# pass) and fails when it gets that tree wrong.
set -euo pipefail
cd "$(dirname "$0")/.."

HANDLER='(?!On[A-Z])[A-Z][A-Za-z0-9]*(Click|DblClick|Popup|MouseDown|MouseUp|MouseMove|KeyDown|KeyUp|KeyPress)'
PATTERN='(^|[^A-Za-z0-9_])(emit|Q_EMIT)[[:space:](]|invokeMethod[[:space:]]*\(|(->|\.)(click|trigger|animateClick)\(\)'
PATTERN+='|(->|\.)setCurrent(Index|Row|Item|Text|Widget)\(|(->|\.)(setChecked|setCheckState|setSelected|setValue)\('
PATTERN+="|(->|\\.)($HANDLER)\\("
PATTERN+='|(->|\.)[A-Za-z]*[Mm]odel\(\)->setData\('
# a file of window tests includes one of these
WINDOWS='#include *[<"](QTest|QtTest|QWidget|QApplication|support/RibbonClicks\.h|support/QtApplication\.h)[>"]'

# file:line: text of every such line without its reason in the files given
offenders() {
  perl -ne '
    BEGIN { $pattern = shift @ARGV }
    # a "no input:" comment block speaks for the lines right below it, up to
    # a blank line or the next comment
    if (m{^\s*//}) {
      $block = 0 unless $incomment;
      $block ||= m{//\s*no input:};
      $incomment = 1;
      $covered = 0;
    } elsif (m{^\s*$}) {
      $incomment = 0; $covered = 0; $block = 0;
    } else {
      $covered = 1 if $incomment && $block;
      $incomment = 0;
    }
    $allowed = $covered || m{//\s*no input:};
    (my $code = $_) =~ s{//.*}{};
    print "$ARGV:$.: $_" if $code =~ /$pattern/ && !$allowed && !m{^\s*//};
    if (eof) { close ARGV; $incomment = $covered = $block = 0 }
  ' "$PATTERN" "$@"
}

# a direct QTest click whose target (its first argument) names a command's widget
DIRECT='QTest::mouse(Click|DClick|Press)\(\s*[^,;]*(?i:btn|button|chk|check|box|swatch|link|menu|split|tab|widgetForAction|\bok\b|\broi\b|support|\bhome\b|panel|splash)[^,;]*,'

# file:line: text of every line that matches pattern $1 in the files after
# it without a "direct:" or "no input:" reason on it or on the line above
unexplained() {
  perl -ne '
    BEGIN { $pattern = shift @ARGV }
    $reason = m{//\s*(no input|direct):};
    print "$ARGV:$.: $_" if m{$pattern} && !$reason && !$above && !m{^\s*//};
    $above = m{^\s*//.*(no input|direct):} ? 1 : 0;
    if (eof) { close ARGV; $above = 0 }
  ' "$@"
}

# file:line: text of every direct click on a command without its reason
direct_clicks() { unexplained "$DIRECT" "$@"; }

# a key sent by QTest straight to a widget: the user's key goes to the widget
# that a click (or Tab) gave the focus, through the active window
KEYS='QTest::key(Click|Clicks|Press|Release|Event|Sequence)\('

# file:line: text of every direct key without its reason
direct_keys() { unexplained "$KEYS" "$@"; }

# a combo box clicked through the helper anywhere but on its arrow: the
# user drops a list down with a click on the arrow (PickEntry does so, or
# ComboArrowOf gives the point)
COMBO='MouseClick\((?![^;]*ComboArrowOf)[^;]*(?i:combo)[^;]*\)'

# file:line: text of every click on a combo box off its arrow without its reason
combo_clicks() { unexplained "$COMBO" "$@"; }

# the window tests among tests/
window_tests() {
  find "${1:-tests}" \( -name '*.cpp' -o -name '*.h' \) -not -path '*/support/RibbonClicks.h' -print0 |
    xargs -0 grep -lE "$WINDOWS" | LC_ALL=C sort || true
}

# same <what> <expected places> <check> <files...>: whether the check finds
# those places (file:line) of the self-test's tree in $dir and no other
same() {
  local what=$1 expected=$2 got
  shift 2
  got=$("$@" | sed "s|^$dir/||" | cut -d: -f1,2 | tr '\n' ' ')
  if [ "$got" != "$expected" ]; then
    echo "check-test-input: the check of $what is wrong" >&2
    echo "  found:    $got" >&2
    echo "  expected: $expected" >&2
    return 1
  fi
}

selftest() {
  local dir
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' RETURN
  mkdir -p "$dir/tests/ui/widgets" "$dir/tests/app"
  cat >"$dir/tests/ui/widgets/a.cpp" <<'CASE'
#include <QTest>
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

    emit e->f();
    box->setChecked(true);
    row->setCheckState(0, Qt::Checked);
    item->setSelected(true);
    spin->setValue(4);
    Q_EMIT g->h();
    QMetaObject::invokeMethod(timer, "timeout");
    form->ParamsMenuPopup();
    Helper.TrayDownloadClick();
    form->Rules().HandleLineProfileClick(camera);
    view->ImageMouseDown(ev);
    camera->OnMovieChange()->Add(this, &T::Changed);
    ribbonclicks::Click(ribbon, item);
    tools.Click(&plain);
    grid->GridModel()->setData(at, Qt::Checked, Qt::CheckStateRole);
    mime->setData(type, bytes);
CASE
  # a window test outside the widgets/ folders, and a unit test (no window)
  cat >"$dir/tests/app/b.cpp" <<'CASE'
#include "support/RibbonClicks.h"
    Q_EMIT model->changed();
CASE
  cat >"$dir/tests/app/c.cpp" <<'CASE'
#include <gtest/gtest.h>
    emit model->changed();
CASE
  # direct clicks: on commands (refused) and inside a widget (let pass)
  cat >"$dir/tests/ui/widgets/d.cpp" <<'CASE'
#include <QTest>
    QTest::mouseClick(form.OKBtn, Qt::LeftButton);
    QTest::mouseClick(alerts->Windows()[0]->Button(0), Qt::LeftButton);
    QTest::mouseClick(Menu, Qt::LeftButton, {}, Menu->actionGeometry(a).center());
    QTest::mouseDClick(f.ShowBarChk, Qt::LeftButton);
    QTest::mousePress(gallery->Swatch(1), Qt::LeftButton);
    QTest::mouseClick(bar.widgetForAction(&record), Qt::LeftButton);
    QTest::mouseClick(tabs->viewport(), Qt::LeftButton, {}, at);
    QTest::mousePress(port, Qt::LeftButton, {}, ViewPoint(view, From));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseMove(button, at);
    QTest::mouseClick(okBtn, Qt::LeftButton);  // direct: the dialog's own loop is not running yet
    // no input: the splash takes the click before any window is shown
    QTest::mouseClick(splashBox, Qt::LeftButton);
    ribbonclicks::MouseClick(form.OKBtn);
CASE
  local expected
  expected="tests/ui/widgets/d.cpp:2 tests/ui/widgets/d.cpp:3 tests/ui/widgets/d.cpp:4 tests/ui/widgets/d.cpp:5 "
  expected+="tests/ui/widgets/d.cpp:6 tests/ui/widgets/d.cpp:7 tests/ui/widgets/d.cpp:8 "
  same "direct clicks" "$expected" direct_clicks "$dir/tests/ui/widgets/d.cpp" || return 1
  rm "$dir/tests/ui/widgets/d.cpp"
  # direct keys: refused unless a reason says why the widget has the focus
  cat >"$dir/tests/ui/widgets/k.cpp" <<'CASE'
#include <QTest>
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(prefix, "a/b");
    QTest::keyPress(tree, Qt::Key_Control, keys);
    QTest::keyRelease(port, Qt::Key_Control);
    QTest::keyClick(&w, Qt::Key_Escape);
    QTest::keyEvent(QTest::Press, view, Qt::Key_Delete);
    QTest::keySequence(window, QKeySequence::Copy);
    QTest::keyClick(popup, Qt::Key_Escape);  // direct: the menu grabs the keyboard while open
    // no input: keys before the window is shown
    QTest::keyClick(field, Qt::Key_A);
    ribbonclicks::KeysTo(edit, Qt::Key_Return);
    ribbonclicks::TypeKeys(prefix, QStringLiteral("a/b"));
    ribbonclicks::WindowKey(Qt::Key_F5);
    // QTest::keyClick(edit, Qt::Key_Return); in a comment
CASE
  expected="tests/ui/widgets/k.cpp:2 tests/ui/widgets/k.cpp:3 tests/ui/widgets/k.cpp:4 tests/ui/widgets/k.cpp:5 "
  expected+="tests/ui/widgets/k.cpp:6 tests/ui/widgets/k.cpp:7 tests/ui/widgets/k.cpp:8 "
  same "direct keys" "$expected" direct_keys "$dir/tests/ui/widgets/k.cpp" || return 1
  rm "$dir/tests/ui/widgets/k.cpp"
  # combo boxes: a click off the arrow refused, the arrow and a pick let pass
  cat >"$dir/tests/ui/widgets/c.cpp" <<'CASE'
#include <QTest>
    ASSERT_TRUE(ribbonclicks::MouseClick(combo->ComboBox()));
    ribbonclicks::MouseClick(form.ModeCombo, QPoint(5, 5));
    MouseClick(binning->ComboBox(), ribbonclicks::ComboArrowOf(binning->ComboBox()));
    ribbonclicks::PickEntry(combo, 2);
    ribbonclicks::MouseClick(list->viewport(), list->visualRect(entry).center());
    ribbonclicks::MouseClick(box.Combo);  // direct: the box's field takes the click, not its list
CASE
  expected="tests/ui/widgets/c.cpp:2 tests/ui/widgets/c.cpp:3 "
  same "clicks on combo boxes" "$expected" combo_clicks "$dir/tests/ui/widgets/c.cpp" || return 1
  rm "$dir/tests/ui/widgets/c.cpp"
  mapfile -t files < <(window_tests "$dir/tests")
  expected="tests/app/b.cpp:2 tests/ui/widgets/a.cpp:2 tests/ui/widgets/a.cpp:3 tests/ui/widgets/a.cpp:4 "
  expected+="tests/ui/widgets/a.cpp:15 tests/ui/widgets/a.cpp:16 tests/ui/widgets/a.cpp:17 tests/ui/widgets/a.cpp:18 "
  expected+="tests/ui/widgets/a.cpp:19 tests/ui/widgets/a.cpp:20 tests/ui/widgets/a.cpp:21 tests/ui/widgets/a.cpp:22 "
  expected+="tests/ui/widgets/a.cpp:23 tests/ui/widgets/a.cpp:24 tests/ui/widgets/a.cpp:25 tests/ui/widgets/a.cpp:29 "
  same "stand-ins" "$expected" offenders "${files[@]}"
}

selftest
mapfile -t files < <(window_tests tests)
found=$(offenders "${files[@]}")
direct=$(direct_clicks "${files[@]}")
keys=$(direct_keys "${files[@]}")
combos=$(combo_clicks "${files[@]}")
if [ -n "$found" ]; then
  echo "Window tests that stand in for the user's input (send real input through"
  echo "tests/support/RibbonClicks.h, or say why none can reach it with \"// no input: ...\"):"
  echo "$found"
fi
if [ -n "$direct" ]; then
  echo "Window tests that click a command's widget with QTest directly (click it through"
  echo "tests/support/RibbonClicks.h, which refuses what the user cannot reach, or say why"
  echo "with \"// direct: ...\"):"
  echo "$direct"
fi
if [ -n "$keys" ]; then
  echo "Window tests that send a key with QTest straight to a widget (send it through"
  echo "tests/support/RibbonClicks.h: KeysTo or TypeKeys, which give the widget the focus"
  echo "with a click first, or WindowKey for the active window's own keys; or say why"
  echo "with \"// direct: ...\"):"
  echo "$keys"
fi
if [ -n "$combos" ]; then
  echo "Window tests that click a combo box off its arrow (drop its list down with a click"
  echo "on the arrow: PickEntry, or MouseClick at ComboArrowOf; or say why with \"// direct: ...\"):"
  echo "$combos"
fi
[ -z "$found" ] && [ -z "$direct" ] && [ -z "$keys" ] && [ -z "$combos" ]
