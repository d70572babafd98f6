#include "pictures/pictures.h"

#include <filesystem>

#include "runtime/errors.h"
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

rt::PicturePtr LoadForCanvas(const std::string& fileName, const rt::PictureBox& canvas) {
  try {
    return rt::LoadPicture(fileName, {canvas.PixelWidth(), canvas.PixelHeight()});
  } catch (const rt::RuntimeError& e) {
    throw rt::RuntimeError("Das Bild \u201E" + fileName + "\u201C kann nicht geladen werden.\n" +
                           e.what());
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
  c.canvas.SetPicture(LoadForCanvas(fileName, c.canvas));
  c.zoomView.Refresh();
  const std::string folder = FolderString(fileName);
  c.fileList.SetPath(folder);
  c.pathBox.Text = folder;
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
  dialog.Flags = 3;
  dialog.Color = swatch.BackColor;
  dialog.ShowColor();
  swatch.BackColor = dialog.Color;
}

}  // namespace pictures
