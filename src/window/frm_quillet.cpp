#include "window/frm_quillet.h"

#include <iterator>

#include "editor/tool_selection.h"
#include "editor/tools.h"

namespace window {

namespace {

// Places a control by its layout values in twips.
void Place(rt::Control& c, rt::Control* container, float left, float top, float width, float height,
           int tabIndex = -1) {
  c.Container = container;
  c.Move(left / kLayoutTwipsPerPixel, top / kLayoutTwipsPerPixel, width / kLayoutTwipsPerPixel,
         height / kLayoutTwipsPerPixel);
  c.TabIndex = tabIndex;
}

}  // namespace

frmQuillet::frmQuillet(rt::Platform& platform)
    : rt::Form("frmQuillet"),
      platform_(platform),
      canvasHandlers_({State, Picture1, Label1, Label2, shpArea, Random}),
      zoomView_({canvasHandlers_, Picture1, Image1, shpArea, Text1, Text2, platform_.screen}),
      pictures_({Dialog1, Picture1, zoomView_, File1, Text3}) {
  Layout();
  Wire();
  CountChangesOfControls();
}

std::vector<rt::Control*> frmQuillet::Controls() {
  std::vector<rt::Control*> all = {&Picture2, &Picture1, &PicFrame, &Image1, &shpArea};
  for (rt::CommandButton* b : Command1.Elements()) all.push_back(b);
  for (rt::Control* c :
       std::initializer_list<rt::Control*>{&Text1, &Text2, &Text3, &Text4, &Label1, &Label2,
                                           &Label3, &Label4, &Label5, &File1, &Timer1, &Dialog1})
    all.push_back(c);
  return all;
}

void frmQuillet::Layout() {
  Caption = " Mit  Image1 und Zoom 8 auf PictureBox links unten zeichnen. (70 x 60 Pixel)";
  ClientWidth = 11880 / kLayoutTwipsPerPixel;
  ClientHeight = 7965 / kLayoutTwipsPerPixel;
  ScreenLeft = 30 / kLayoutTwipsPerPixel;
  ScreenTop = 555 / kLayoutTwipsPerPixel;
  Width = ClientWidth;
  Height = ClientHeight;
  MinButton = false;
  MaxButton = false;
  // The containers' ScaleMode (3, pixels) and Image1's Stretch (True) have
  // no effect here: places are in pixels and the zoom view always stretches.

  Place(Text4, nullptr, 5400, 0, 285, 285, 16);
  Text4.Text = "";
  Dialog1.Visible = false;

  // The tool buttons: Command1(code) for each tool, with the caption of its
  // tool, placed by its row here.
  struct ButtonPlace {
    float left, width;
    int tab;
  };
  static constexpr ButtonPlace kButtonPlaces[] = {
      {0, 915, 0}, {900, 870, 1}, {1755, 870, 2}, {2610, 870, 3}, {3465, 870, 5}, {4320, 1050, 15},
  };
  static_assert(std::size(kButtonPlaces) == editor::kToolCount);
  for (const editor::Tool& tool : editor::kTools) {
    const ButtonPlace& place = kButtonPlaces[tool.code];
    rt::CommandButton& b = Command1.Add(tool.code);
    Place(b, nullptr, place.left, 0, place.width, 240, place.tab);
    b.Caption = tool.caption;
  }

  Place(Picture2, nullptr, 450, 6840, 1095, 960, 12);

  Place(Picture1, &Picture2, 0, 0, 1065, 915, 13);
  Picture1.BackColor = rt::kColorWindowBackground;
  Picture1.ForeColor = rt::kColorWindowText;
  Picture1.Enabled = false;
  Picture1.BorderStyle = 0;

  Place(Text3, nullptr, 45, 315, 2175, 285, 11);
  Text3.Text = "Text3";

  Place(PicFrame, nullptr, 2295, 360, 9510, 7530, 10);
  PicFrame.BackColor = 0x808080;

  Place(shpArea, &PicFrame, 0, 45, 210, 210);
  shpArea.BackColor = 0x0000FF;
  shpArea.Visible = false;
  // A rectangle (its ShapeKind 0, the only kind shown). Its DrawMode has no
  // effect on how it is drawn; StartUp sets it again.
  shpArea.DrawMode = rt::kDrawModeInvert;
  shpArea.BorderStyle = 3;

  Place(Image1, &PicFrame, 0, 0, 8205, 6855);

  Timer1.Interval = 80;
  Timer1.Visible = false;
  // Its handler shows the tool code, which only the window's events change,
  // so the idle window's timer need not wake the process.
  Timer1.SleepsWhenIdle = true;

  Place(Text2, nullptr, 7695, 0, 825, 285, 7);
  Text2.Text = "Text2";
  Place(Text1, nullptr, 6570, 0, 825, 285, 6);
  Text1.Text = "Text1";

  Place(File1, nullptr, 45, 675, 2175, 5745, 4);
  File1.SetPattern(pictures::kPicturePattern);
  {
    // The list starts on the process's current directory.
    const std::string cwd = platform_.currentDirectory.Path();
    try {
      if (!cwd.empty()) File1.SetPath(cwd);
    } catch (const std::exception&) {
      // An unreadable start folder leaves the list empty.
    }
  }

  const rt::Font bold{"MS Sans Serif", 9.75f, true};
  Place(Label5, nullptr, 7515, 45, 195, 240, 18);
  Label5.Caption = "Y";
  Label5.font = bold;
  Place(Label4, nullptr, 6390, 45, 150, 285, 17);
  Label4.Caption = "X";
  Label4.font = bold;
  Place(Label3, nullptr, 90, 6615, 2040, 195, 14);
  Label3.Caption = "Bild 70 x 60 Pixel bearbeiten";
  Place(Label2, nullptr, 9945, 45, 960, 285, 9);
  Label2.Caption = "         Fill";
  Label2.BackColor = 0xC00000;
  Label2.ForeColor = 0xFFFFFF;
  Label2.BorderStyle = 1;
  Place(Label1, nullptr, 8955, 45, 960, 285, 8);
  Label1.Caption = "     Draw";
  Label1.BackColor = 0x0000FF;
  Label1.ForeColor = 0xFFFFFF;
  Label1.BorderStyle = 1;

  mnuBearb.Caption = "Datei";
  mnuLeer2.Caption = "-";
  mnuOpen.Caption = "Open";
  mnuLeer1.Caption = "-";
  mnuBearb.Items = {&mnuLeer2, &mnuOpen, &mnuLeer1};
  MenuBar = {&mnuBearb};
}

void frmQuillet::Wire() {
  // Every handler is connected on the platform, whose event sink takes its
  // failures.
  Load.Connect([this] { zoom::StartUp(State, Picture1, shpArea, zoomView_); }, platform_);
  Resize.Connect([this] { zoomView_.Sizing(); }, platform_);
  Command1.Click.Connect(
      [this](short& Index) { editor::ToolButtonClick(State, shpArea, Image1, Index); }, platform_);
  Timer1.Tick.Connect([this] { editor::ShowToolCode(State, Text4); }, platform_);

  Picture1.MouseDown.Connect(
      [this](short& b, short& s, float& x, float& y) { canvasHandlers_.MouseDown(b, s, x, y); },
      platform_);
  Picture1.MouseMove.Connect(
      [this](short& b, short& s, float& x, float& y) { canvasHandlers_.MouseMove(b, s, x, y); },
      platform_);
  Picture1.MouseUp.Connect(
      [this](short& b, short& s, float& x, float& y) { canvasHandlers_.MouseUp(b, s, x, y); },
      platform_);
  // A stroke is one undo step: its starting image is taken at the press that
  // starts it, and the step is made at the release that ends it. Drags take
  // no part, so that a move costs the history nothing.
  Image1.MouseDown.Connect(
      [this](short& b, short& s, float& x, float& y) {
        if (!Picture1.AutoRedraw()) history_.Begin();
        zoomView_.MouseDown(b, s, x, y);
      },
      platform_);
  Image1.MouseMove.Connect(
      [this](short& b, short& s, float& x, float& y) { zoomView_.MouseMove(b, s, x, y); },
      platform_);
  Image1.MouseUp.Connect(
      [this](short& b, short& s, float& x, float& y) {
        zoomView_.MouseUp(b, s, x, y);
        if (!Picture1.AutoRedraw()) history_.End();
      },
      platform_);

  File1.Click.Connect([this] { AsOneStep([this] { pictures::FileListClick(pictures_); }); },
                      platform_);
  Label1.Click.Connect([this] { pictures::SwatchClick(Dialog1, Label1); }, platform_);
  Label2.Click.Connect([this] { pictures::SwatchClick(Dialog1, Label2); }, platform_);
  mnuOpen.Click.Connect([this] { AsOneStep([this] { pictures::OpenCommand(pictures_); }); },
                        platform_);
  FileDropped.Connect(
      [this](std::string& path) {
        AsOneStep([this, &path] {
          // As a confirmed Open dialog does, the current directory moves to the
          // file's folder first, and stays there if the load fails.
          platform_.currentDirectory.MoveToFolderOf(path);
          pictures::OpenFile(pictures_, path);
        });
      },
      platform_);
  PictureBytesPasted.Connect(
      [this](std::span<const std::uint8_t>& bytes) {
        AsOneStep([this, &bytes] {
          pictures::ShowPicture(pictures_, pictures::DecodeForCanvas(bytes, Picture1));
        });
      },
      platform_);
  PicturePasted.Connect(
      [this](rt::PicturePtr& picture) {
        AsOneStep([this, &picture] { pictures::ShowPicture(pictures_, picture); });
      },
      platform_);
}

void frmQuillet::AsOneStep(const std::function<void()>& load) {
  const bool own = !history_.Open();
  if (own) history_.Begin();
  try {
    load();
  } catch (...) {
    // What a failing load changed before it failed stays, and is a step.
    if (own) history_.End();
    throw;
  }
  if (own) history_.End();
}

void frmQuillet::Undo() {
  if (history_.Undo()) zoomView_.Refresh();
}

void frmQuillet::Redo() {
  if (history_.Redo()) zoomView_.Refresh();
}

bool frmQuillet::CancelStroke() {
  // Only a stroke that the zoom view started has the image of its press.
  if (!Picture1.AutoRedraw() || !history_.Open()) return false;
  canvasHandlers_.CancelStroke();
  history_.Cancel();
  zoomView_.Refresh();
  return true;
}

void frmQuillet::Open() {
  mnuOpen.Click();
}

void frmQuillet::Start() {
  Load();
  Resize();
}

}  // namespace window
