#pragma once
// Settings of the document windows (application settings; the shell reads
// them at start-up and writes them back at shutdown). Main thread only.

inline constexpr const char* SettingPromptOnClose = "PromptOnClose";
inline constexpr const char* SettingFitOnZoom = "FitOnZoom";

struct TWindowSettings {
    // Closing a modified document asks whether to save it (default true).
    bool PromptOnClose = true;
    // A zoom change resizes the document window to the image (default true).
    bool FitOnZoom = true;
    // Whether undo and redo refit the window is an undo setting
    // (TUndoSettings::UndoFitWindow).
};
// The settings in force.
TWindowSettings& WindowSettings();
