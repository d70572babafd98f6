// The common dialog control: one instance serves the Open and the Color
// dialog, and every property keeps its last value between uses. The dialogs
// themselves are shown by the platform's DialogHost: the front end's real
// dialogs, or a scripted host in tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/color.h"
#include "runtime/controls.h"
#include "runtime/platform.h"

namespace rt {

struct FilterPair {
  std::string description;
  std::string pattern;  // patterns separated by ";", as given
};

// Splits a "description|pattern|description|pattern" filter string.
std::vector<FilterPair> ParseFilter(const std::string& filter);

struct OpenRequest {
  std::string title;
  std::string fileName;  // the file name box's start text
  std::vector<FilterPair> filters;
  int filterIndex = 1;  // 1-based
  std::int32_t flags = 0;
  std::string folder;  // where the dialog starts: the current directory
};

struct OpenResult {
  std::string fileName;  // the full path chosen
  int filterIndex = 1;
};

class DialogHost {
 public:
  virtual ~DialogHost() = default;
  // Shows the Open dialog modally; nothing when the user cancelled.
  virtual std::optional<OpenResult> ShowOpen(const OpenRequest& request) = 0;
  // Shows the Color dialog modally on `start`; nothing when cancelled.
  virtual std::optional<Color> ShowColor(Color start, std::int32_t flags) = 0;
};

// Flags of the Open dialog.
inline constexpr std::int32_t cdlOFNNoChangeDir = 0x8;       // the current directory stays
inline constexpr std::int32_t cdlOFNFileMustExist = 0x1000;  // only existing files
// Flags of the Color dialog.
inline constexpr std::int32_t cdlCCRGBInit = 0x1;   // starts on Color
inline constexpr std::int32_t cdlCCFullOpen = 0x2;  // with the custom colour part open

class CommonDialog : public Control {
 public:
  CommonDialog(std::string name, Platform& platform)
      : Control(std::move(name)), platform_(platform) {}
  ControlKind Kind() const override { return ControlKind::CommonDialog; }

  std::string DialogTitle;
  std::string FileName;
  std::string Filter;
  short FilterIndex = 0;
  std::int32_t Flags = 0;
  bool CancelError = false;
  rt::Color Color = 0;

  // Confirmed: FileName holds the chosen path and, unless Flags asks to keep
  // it, the current directory is the file's folder. Cancelled: nothing
  // changes, and CancelError turns the cancel into a CancelError.
  void ShowOpen();
  // Confirmed: Color holds the chosen colour. Cancelled: as ShowOpen.
  void ShowColor();

 private:
  Platform& platform_;
};

}  // namespace rt
