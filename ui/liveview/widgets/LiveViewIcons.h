#pragma once
// The pictures of the live-view window's ribbon items, found by the items'
// object names (ProgramIcons.h: the theme's name, else our own picture).

class TRibbonFrame;

// Gives the live-view ribbon's items their pictures (an item that has one
// keeps it, and an item that is not there is passed over), and each group
// the picture its button shows when the group collapses.
void ApplyLiveViewIcons(TRibbonFrame& Ribbon);
