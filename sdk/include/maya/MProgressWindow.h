// Host progress facility. The headless host has no window: progress is forwarded
// to the listener installed with headless::SetProgressListener.
#pragma once

#include "maya/MStatus.h"
#include "maya/MString.h"

class MProgressWindow {
 public:
  // True when no other progress is in use.
  static bool reserve();
  static MStatus startProgress();
  static MStatus endProgress();
  static MStatus setProgressRange(int minValue, int maxValue);
  static MStatus setProgress(int value);
  static MStatus advanceProgress(int amount);
  static int progress(MStatus* status = nullptr);
  static int progressMin(MStatus* status = nullptr);
  static int progressMax(MStatus* status = nullptr);
  static MStatus setTitle(const MString& title);
  static MStatus setProgressStatus(const MString& text);
  static MStatus setInterruptable(bool value);
  static bool isCancelled(MStatus* status = nullptr);
};
