// Finds the message boxes of one process, records them and answers them from
// a scripted list. A box that nobody expects is still answered (with Cancel):
// an open box would block the program forever.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"

namespace e2e {

class DialogWatcher {
 public:
  // `whileOpen`, if set, is called with each box before it is answered.
  DialogWatcher(DWORD pid, std::vector<int> answers,
                std::function<void(const Box&)> whileOpen = nullptr);
  ~DialogWatcher();
  DialogWatcher(const DialogWatcher&) = delete;
  DialogWatcher& operator=(const DialogWatcher&) = delete;

  // Stops watching and returns every box seen, in order.
  std::vector<Box> Finish();

 private:
  void Watch();
  void Answer(HWND box);

  DWORD pid_;
  std::vector<int> answers_;
  std::function<void(const Box&)> whileOpen_;
  std::vector<Box> boxes_;
  std::vector<HWND> answered_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace e2e
