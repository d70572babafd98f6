/*
 * Keeps canvas changes as rectangles of pixels and swaps them back on request. Begin holds the
 * image before a change; End compares it with the image after and stores the old pixels of the
 * smallest rectangle around the differences. Undo and Redo are one swap with the stacks exchanged:
 * the step trades its pixels with the image's and moves to the other stack. The newest step is at
 * the back of each.
 */
#include "editor/history.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace editor {

History::History(rt::PictureBox& canvas, std::size_t capacity)
    : canvas_(canvas), capacity_(std::max<std::size_t>(capacity, 1)) {}

void History::Begin() {
  if (!before_) before_ = canvas_.Image();
}

void History::End() {
  if (!before_) return;
  // The change is closed before anything is compared, so every return below leaves the history
  // ready for the next Begin.
  const rt::PicturePtr before = std::move(before_);
  before_.reset();
  const rt::PicturePtr after = canvas_.Image();
  if (after == before) return;
  const rt::Bitmap& a = before->region;
  const rt::Bitmap& b = after->region;
  if (a.width != b.width || a.height != b.height) {
    // The canvas never changes its size; if it did, no record could be
    // swapped back into it.
    Clear();
    return;
  }

  // The rectangle of the pixels that differ: first the rows, then within
  // them the columns.
  const int w = a.width;
  const std::size_t rowBytes = static_cast<std::size_t>(w) * sizeof(rt::Color);
  int top = -1, bottom = -1, left = w, right = -1;
  for (int y = 0; y < a.height; ++y) {
    const rt::Color* ra = a.pixels.data() + a.index(0, y);
    const rt::Color* rb = b.pixels.data() + b.index(0, y);
    if (std::memcmp(ra, rb, rowBytes) == 0) continue;
    if (top < 0) top = y;
    bottom = y;
    // The rows are known to differ, so both scans stop inside the row without a bounds check.
    int l = 0;
    while (ra[l] == rb[l]) ++l;
    int r = w - 1;
    while (ra[r] == rb[r]) --r;
    left = std::min(left, l);
    right = std::max(right, r);
  }
  if (top < 0) return;  // every pixel as it was: no step

  Step step;
  step.left = left;
  step.top = top;
  // Both edges are inclusive: differences in columns 3 to 7 give a width of 5.
  step.width = right - left + 1;
  step.height = bottom - top + 1;
  step.pixels.reserve(static_cast<std::size_t>(step.width) * step.height);
  for (int y = top; y <= bottom; ++y) {
    const rt::Color* row = a.pixels.data() + a.index(left, y);
    step.pixels.insert(step.pixels.end(), row, row + step.width);
  }

  // The redo steps hold pixels that fit the image before this change, so they can't be swapped in
  // after it.
  redo_.clear();
  undo_.push_back(std::move(step));
  while (undo_.size() > capacity_) undo_.pop_front();
}

bool History::Cancel() {
  if (!before_) return false;
  rt::PicturePtr before = std::move(before_);
  before_.reset();
  canvas_.SetPicture(std::move(before));
  return true;
}

std::size_t History::PixelBytes() const {
  std::size_t bytes = 0;
  for (const auto* steps : {&undo_, &redo_})
    for (const Step& s : *steps) bytes += s.pixels.size() * sizeof(rt::Color);
  return bytes;
}

bool History::Undo() {
  return Swap(undo_, redo_);
}

bool History::Redo() {
  return Swap(redo_, undo_);
}

bool History::Swap(std::deque<Step>& from, std::deque<Step>& to) {
  if (before_ || from.empty()) return false;
  // Works on a copy, so that the swap leaves the picture now shown untouched until SetPicture
  // replaces it.
  rt::Bitmap image = canvas_.Image()->region;
  Step& step = from.back();
  if (step.left + step.width > image.width || step.top + step.height > image.height) {
    Clear();
    return false;
  }
  for (int y = 0; y < step.height; ++y) {
    rt::Color* row = image.pixels.data() + image.index(step.left, step.top + y);
    rt::Color* kept = step.pixels.data() + static_cast<std::size_t>(y) * step.width;
    // Afterwards the step holds the pixels just replaced, which is what the opposite operation
    // needs.
    std::swap_ranges(kept, kept + step.width, row);
  }
  to.push_back(std::move(step));
  from.pop_back();
  // Outside a stroke the canvas shows a new picture at once.
  canvas_.SetPicture(rt::MakePicture(std::move(image)));
  return true;
}

void History::Clear() {
  undo_.clear();
  redo_.clear();
}

}  // namespace editor
