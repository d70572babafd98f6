// The canvas's undo history. A step is one change of the canvas image: a
// stroke from press to release, or a loaded picture. It keeps only the
// rectangle of pixels the change touched; undoing swaps those pixels with
// the canvas's, so that the same record then redoes the step.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "runtime/color.h"
#include "runtime/picture.h"
#include "runtime/picture_box.h"

namespace editor {

// Steps kept; the oldest is dropped when a new one would exceed this.
inline constexpr std::size_t kHistorySteps = 500;

class History {
 public:
  explicit History(rt::PictureBox& canvas, std::size_t capacity = kHistorySteps);

  // A change begins: the canvas image as it is now is where it starts from.
  // Taking the image costs no copy when the canvas picture is the canvas's
  // own committed image, as after every release. While a change is open
  // this does nothing, so a load during a stroke belongs to the stroke.
  void Begin();
  // The open change ends. If it left any pixel different, it becomes the
  // newest step and the steps to redo are dropped; otherwise it is no step.
  void End();
  bool Open() const { return static_cast<bool>(before_); }
  // The open change is taken back and is no step: the canvas picture
  // becomes the image it started from, as a release with nothing drawn
  // would leave it, and the steps to redo stay. Call it once the stroke has
  // ended (persistent drawing off), so that the canvas shows it at once.
  // Whether a change was open; without one nothing happens.
  bool Cancel();

  // Takes back the newest step, or redoes the step taken back last, and
  // shows the result on the canvas. Nothing happens, and the result is
  // false, while a change is open or when there is no such step.
  bool Undo();
  bool Redo();

  std::size_t UndoSteps() const { return undo_.size(); }
  std::size_t RedoSteps() const { return redo_.size(); }
  // Bytes of pixels kept by all steps together.
  std::size_t PixelBytes() const;

 private:
  struct Step {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<rt::Color> pixels;  // the rectangle's other state, row by row
  };
  bool Swap(std::deque<Step>& from, std::deque<Step>& to);
  void Clear();

  rt::PictureBox& canvas_;
  std::size_t capacity_;
  rt::PicturePtr before_;
  std::deque<Step> undo_;
  std::deque<Step> redo_;
};

}  // namespace editor
