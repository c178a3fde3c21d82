// Message boxes for platform/MessageBox.h: every box shown is recorded (texts as the agent gave
// them, in code page 1252); boxes can be held on screen until the test dismisses them.
#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

namespace fake::message_box {

struct Box {
  std::string text;
  std::string caption;
  platform::MessageBoxIcon icon;
};
// Boxes in the order they were shown.
std::vector<Box> Boxes();
// Waits (in real time, for the notice threads) until at least `count` boxes were shown.
bool WaitForBoxes(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// While held, a box stays on screen (its thread waits) until DismissAll.
void HoldBoxes(bool hold);
void DismissAll();
// Boxes on screen right now (shown, not yet dismissed).
int OnScreen();
// Waits until at least `count` boxes are on screen at the same time.
bool WaitForOnScreen(int count, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Dismisses every held box and forgets the records.
void Reset();

}  // namespace fake::message_box
