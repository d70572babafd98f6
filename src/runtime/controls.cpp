#include "runtime/controls.h"

#include "runtime/errors.h"

namespace rt {

CommandButton& CommandButtonArray::Add(short index) {
  buttons_.push_back(std::make_unique<CommandButton>(name_, index));
  CommandButton& b = *buttons_.back();
  order_.push_back(&b);
  return b;
}

CommandButton& CommandButtonArray::operator()(short index) {
  for (CommandButton* b : order_)
    if (b->Index == index) return *b;
  throw RuntimeError("Ungültiger Index des Steuerelementfelds " + name_ + ".");
}

}  // namespace rt
