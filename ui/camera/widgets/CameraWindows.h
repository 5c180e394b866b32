#pragma once
// The windows of the camera tools: InstallCameraWindows registers their
// factories with the camera forms holder for the whole process (called by the
// start-up code beside InstallZorvikSystemWidgets); they are shown with
// ShowZorvikForm.

void InstallCameraWindows();
