#pragma once
// The program's icons. A command's picture comes, in this order, from the
// desktop's icon theme under its freedesktop name (then from the theme the
// program falls back on), from the program's own SVG pictures
// (":/icons/<name>.svg", the resources of this library: the command's own
// picture, else our picture drawn under the freedesktop name) and at last
// from a picture drawn in code, so that every command has one whatever the
// desktop lacks. Themed and SVG icons are drawn at the size asked for, crisp at any
// screen scale.

#include <QIcon>
#include <QString>
#include <functional>

// The icon theme the program falls back on when the desktop names none or
// its theme lacks a name; installed with the program's dependencies.
inline constexpr const char* FallbackIconTheme = "breeze";

// Chooses the icon themes (ProgramIcon does so before its first look-up): the
// desktop's theme stays in force when it names one that can be found; else
// the fallback theme becomes the theme. The fallback theme is also the theme
// looked in for names that the desktop's theme lacks. Returns the theme in
// force (empty when none can be found).
QString SetUpIconThemes();

// Whether the program's own SVG pictures can be drawn (the resources are
// linked and Qt's SVG icon engine loads).
bool OwnIconsUsable();

// The picture of a command: the theme's ThemeName (none when empty), else our
// own picture OwnName (none when empty or not drawable), else our own picture
// of the name ThemeName, else Drawn() (a null icon when Drawn is empty).
QIcon ProgramIcon(const char* ThemeName, const char* OwnName, const std::function<QIcon()>& Drawn = {});

// Our own picture OwnName alone (a null icon when it cannot be drawn).
QIcon OwnIcon(const char* OwnName);

// An icon looked up only when it is first drawn or measured: Resolve gives
// the icon then, once. Long lists of pictures of which few show cost nothing
// at start-up. The icon is never null (Resolve must give a picture).
QIcon LazyIcon(std::function<QIcon()> Resolve);

// ProgramIcon(ThemeName, OwnName, Drawn) looked up when the icon is first
// drawn or measured (a LazyIcon): lists of pictures made at start-up cost
// nothing until they show. The names must live as long as the icon (string
// literals); Drawn must give a picture.
QIcon LazyProgramIcon(const char* ThemeName, const char* OwnName, std::function<QIcon()> Drawn);

// The time spent looking icons up so far (themes, files, drawing the
// fallbacks; a lazy icon's when it is resolved), in milliseconds; the
// start-up reports it.
double IconLookupMilliseconds();
