/*
 * A background thread polls about every 10 ms for visible dialog boxes of one process, records
 * what each shows and closes it with the next prepared answer. The constructor starts the thread;
 * Finish stops it, joins it and only then hands out the boxes, in the order they were answered.
 * The whileOpen callback runs on that thread too, before the answer is posted, so the box is still
 * open and waits for the callback to return.
 */
#include "e2e/dialog_watcher.h"

#include <algorithm>
#include <string>
#include <utility>

namespace e2e {
namespace {

constexpr int kMessageTextId = 0xFFFF;  // the text control of a message box

std::string ClassOf(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

std::string TextOf(HWND window) {
  // The extra byte holds the terminating null: a text of 5 characters needs 6 bytes and is cut
  // back to 5.
  int length = GetWindowTextLengthA(window);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  int n = GetWindowTextA(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(n, 0)));
  return text;
}

struct Search {
  DWORD pid;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectBox(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  // Visible means WM_INITDIALOG has run, so the text and buttons are in place.
  if (owner == search->pid && IsWindowVisible(window) && ClassOf(window) == "#32770")
    search->found.push_back(window);
  return TRUE;
}

std::vector<HWND> BoxesOf(DWORD pid) {
  Search search{pid, {}};
  EnumWindows(CollectBox, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool HasIcon(HWND box) {
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    LONG style = GetWindowLongA(child, GWL_STYLE);
    // The type is a number in the low bits, not a flag: SS_ICON is 3 and shares bits with
    // SS_CENTER (1) and SS_RIGHT (2), hence the mask and the equality.
    if (ClassOf(child) == "Static" && (style & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child))
      return SendMessageA(child, STM_GETICON, 0, 0) != 0;
  }
  return false;
}

bool HasVisibleButton(HWND box, int id) {
  HWND button = GetDlgItem(box, id);
  return button != nullptr && IsWindowVisible(button);
}

// Another program may hold the clipboard open, so this tries for about half a second (50 times 10
// ms). No value means it never opened or held no text.
std::optional<std::string> ClipboardText() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (OpenClipboard(nullptr)) {
      std::optional<std::string> text;
      if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const auto* bytes = static_cast<const char*>(GlobalLock(data))) {
          text = bytes;
          GlobalUnlock(data);
        }
      }
      CloseClipboard();
      return text;
    }
    Sleep(10);
  }
  return std::nullopt;
}

Box Read(HWND box) {
  Box seen;
  seen.caption = TextOf(box);
  seen.text = TextOf(GetDlgItem(box, kMessageTextId));
  seen.hasCancel = HasVisibleButton(box, IDCANCEL);
  seen.hasIcon = HasIcon(box);
  seen.clipboard = ClipboardText();
  return seen;
}

}  // namespace

DialogWatcher::DialogWatcher(DWORD pid, std::vector<int> answers,
                             std::function<void(const Box&)> whileOpen)
    : pid_(pid),
      answers_(std::move(answers)),
      whileOpen_(std::move(whileOpen)),
      thread_([this] { Watch(); }) {}

DialogWatcher::~DialogWatcher() { Finish(); }

// Can be called again, as the destructor does: the second call finds nothing to join.
std::vector<Box> DialogWatcher::Finish() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  return boxes_;
}

void DialogWatcher::Watch() {
  while (!stop_) {
    for (HWND box : BoxesOf(pid_)) {
      if (std::find(answered_.begin(), answered_.end(), box) == answered_.end()) Answer(box);
    }
    Sleep(10);
  }
}

void DialogWatcher::Answer(HWND box) {
  boxes_.push_back(Read(box));
  if (whileOpen_) whileOpen_(boxes_.back());
  const size_t index = boxes_.size() - 1;
  // With one answer given, the first box gets it and a second box, index 1, gets IDCANCEL.
  const int answer = index < answers_.size() ? answers_[index] : IDCANCEL;
  // Remembered by handle, so a box still open after the wait below is not answered twice.
  answered_.push_back(box);
  PostMessageA(box, WM_COMMAND, static_cast<WPARAM>(answer), 0);
  // Let it close before looking for the next one; bounded, the process may be gone.
  for (int i = 0; i < 500 && IsWindow(box) && !stop_; ++i) Sleep(10);
}

}  // namespace e2e
