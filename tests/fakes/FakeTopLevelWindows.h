// The desktop's top-level windows for platform/TopLevelWindows.h: a scripted list, visible or not,
// and a record of the windows minimised.
#pragma once
#include <vector>

#include "platform/Window.h"

namespace fake::desktop {

struct DesktopWindow {
  platform::WindowHandle handle;
  bool visible;
};
void SetWindows(std::vector<DesktopWindow> windows);
std::vector<platform::WindowHandle> Minimized();

void Reset();

}  // namespace fake::desktop
