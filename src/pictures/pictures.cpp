#include "pictures/pictures.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "runtime/errors.h"
#include "runtime/file_names.h"
#include "runtime/loader/picture_loader.h"

namespace pictures {

const char* const kOpenFilter =
    "Alle Bilddateien |*.bmp;*.wmf;*.ico;*.jpg;*.jpe;*.gif;*.cur;*.dib;*.jpe|"
    "Windows Bitmap                                (*.BMP)| *.bmp|"
    " Windows Metafile                             (*.WMF)| *.wmf|"
    " Windows Icons - Symbole                  (*.ICO)| *.ico|"
    "JPEG File Interchange                        (*.JPG)| *.jpg|"
    "JPEG WebFile                                    (*.JPE)| *.jpe|"
    "CompuServe Gif-File                           (*.GIF)| *.gif|"
    " PC Paint Brush                                  (*.PCX)| *.pcx|"
    " DIB-Bitmap                                        (*.DIB)| *.dib|"
    " Alle Dateien                                        (* . *)| *.*";

const char* const kPicturePattern = "*.bmp;*.wmf;*.ico;*.jpg;*.jpe;*.gif;*.cur;*.dib;*.jpe";

std::string DirName(const std::string& sPath) {
  const auto slash = sPath.rfind('/');
  if (slash == std::string::npos) return {};
  return sPath.substr(0, slash);
}

std::string FolderString(const std::string& fileName) {
  std::string folder = DirName(fileName);
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

namespace {

rt::RuntimeError CannotLoad(const std::string& fileName, const std::string& reason) {
  return rt::RuntimeError("Das Bild \u201E" + rt::ShownName(fileName) +
                          "\u201C kann nicht geladen werden.\n" + reason);
}

// What the canvas can show of a picture, at the screen's resolution.
rt::LoadRegion CanvasRegion(const rt::PictureBox& canvas) {
  const rt::ScreenMetrics& screen = canvas.Platform().screen;
  return {canvas.PixelWidth(), canvas.PixelHeight(), screen.TwipsPerPixelX, screen.TwipsPerPixelY};
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The Open dialog works in text, so the bytes of a name that are no UTF-8
// come back as U+FFFD. Each part of the path that holds one stands for the
// one entry of its folder that reads as the same text; nothing when there is
// no such entry or more than one.
std::optional<std::string> FileNameOfText(const std::string& text) {
  namespace fs = std::filesystem;
  if (text.find(kReplacement) == std::string::npos) return text;
  std::string resolved;
  std::string::size_type start = 0;
  if (text.front() == '/') {
    resolved = "/";
    start = 1;
  }
  while (start <= text.size()) {
    auto end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    if (part.find(kReplacement) != std::string::npos) {
      std::string match;
      int matches = 0;
      std::error_code ec;
      fs::directory_iterator it(resolved.empty() ? fs::path(".") : fs::path(resolved), ec);
      for (const fs::directory_iterator last; !ec && it != last; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (rt::TextWithReplacements(entry) == part && ++matches == 1) match = std::move(entry);
      }
      if (matches != 1) return std::nullopt;
      part = std::move(match);
    }
    resolved += part;
    if (end < text.size()) resolved += '/';
    start = end + 1;
  }
  return resolved;
}

}  // namespace

rt::PicturePtr LoadForCanvas(const std::string& fileName, const rt::PictureBox& canvas) {
  try {
    return rt::LoadPicture(fileName, CanvasRegion(canvas));
  } catch (const rt::RuntimeError& e) {
    throw CannotLoad(fileName, e.what());
  }
}

void OpenCommand(PicturesContext& c) {
  c.dialog.DialogTitle = "Datei öffnen";
  c.dialog.FileName = "";
  c.dialog.Filter = kOpenFilter;
  c.dialog.FilterIndex = 1;
  c.dialog.Flags = 0;
  c.dialog.ShowOpen();
  const std::string fileName = c.dialog.FileName;
  // A cancel, or a confirmed empty name, leaves nothing to open.
  if (fileName.empty()) return;
  OpenChosenFile(c, fileName);
}

void OpenChosenFile(PicturesContext& c, const std::string& fileName) {
  const auto path = FileNameOfText(fileName);
  if (!path) throw CannotLoad(fileName, "Der Dateiname ist ungültig.");
  OpenFile(c, *path);
}

void OpenFile(PicturesContext& c, const std::string& path) {
  ShowPicture(c, LoadForCanvas(path, c.canvas));
  const std::string folder = FolderString(path);
  c.fileList.SetPath(folder);
  c.pathBox.Text = rt::ShownName(folder);
  // The arrow keys step on from the opened picture; it is not loaded again.
  c.fileList.MarkSelected(path.substr(path.rfind('/') + 1));
}

void ShowPicture(PicturesContext& c, rt::PicturePtr picture) {
  c.canvas.SetPicture(std::move(picture));
  c.zoomView.Refresh();
}

rt::PicturePtr DecodeForCanvas(std::span<const std::uint8_t> bytes, const rt::PictureBox& canvas) {
  try {
    return rt::DecodePicture(bytes, CanvasRegion(canvas));
  } catch (const rt::RuntimeError& e) {
    throw rt::RuntimeError(
        std::string("Das Bild aus der Zwischenablage kann nicht geladen werden.\n") + e.what());
  }
}

void FileListClick(PicturesContext& c) {
  const std::string name = c.fileList.FileName();
  if (name.empty()) return;
  // The entry is a file of the listed folder, wherever the current directory is.
  const std::string folder = c.fileList.Path();
  std::string path = name;
  if (!folder.empty()) path = (std::filesystem::path(folder) / name).string();
  c.canvas.SetPicture(LoadForCanvas(path, c.canvas));
  c.zoomView.Sizing();
  c.zoomView.Refresh();
}

void SwatchClick(rt::CommonDialog& dialog, rt::Label& swatch) {
  dialog.CancelError = true;
  dialog.Flags = rt::cdlCCRGBInit | rt::cdlCCFullOpen;
  dialog.Color = swatch.BackColor;
  dialog.ShowColor();
  swatch.BackColor = dialog.Color;
}

}  // namespace pictures
