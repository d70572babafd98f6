// The X11 clipboard read as ICCCM has a requestor read a selection: a
// window of its own asks the owner for TARGETS, then for the chosen
// target, which arrives in one property or, past the owner's request size,
// as an INCR transfer of chunks, one per deletion of the property. Only the
// owner's answers are awaited on the event loop; the X server's own replies
// (atoms, properties) come at once and are read in place.
#include "desktop/x11_clipboard.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <utility>

namespace desktop {

namespace {

// Replies of xcb, freed with free().
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> Owned(T* reply) {
  return Reply<T>(reply, &std::free);
}

// A clipboard offers a few dozen targets; more are not looked at.
constexpr std::uint32_t kMaxTargets = 4096;

// Whether `connection` reaches the same X server as Qt's own: an atom made
// on it is found on Qt's (atoms are the server's, not a client's).
bool SameServerAsQt(xcb_connection_t* connection) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return false;
  const QByteArray probe =
      "_QUILLET_PASTE_" + QByteArray::number(QCoreApplication::applicationPid());
  const auto length = static_cast<std::uint16_t>(probe.size());
  const auto ours = Owned(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, length, probe.constData()), nullptr));
  const auto qts = Owned(xcb_intern_atom_reply(
      x11->connection(), xcb_intern_atom(x11->connection(), 1, length, probe.constData()),
      nullptr));
  return ours && qts && ours->atom != XCB_ATOM_NONE && ours->atom == qts->atom;
}

}  // namespace

std::unique_ptr<X11ClipboardReader> X11ClipboardReader::Open() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) || !SameServerAsQt(connection)) {
    xcb_disconnect(connection);
    return nullptr;
  }
  const xcb_setup_t* qt =
      xcb_get_setup(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection());
  return std::unique_ptr<X11ClipboardReader>(
      new X11ClipboardReader(connection, qt->resource_id_base, qt->resource_id_mask));
}

X11ClipboardReader::X11ClipboardReader(xcb_connection_t* connection, std::uint32_t qtBase,
                                       std::uint32_t qtMask)
    : connection_(connection),
      notifier_(std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection),
                                                  QSocketNotifier::Read)),
      qtBase_(qtBase),
      qtMask_(qtMask) {
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  InternAll({"CLIPBOARD", "TARGETS", "INCR", "_QUILLET_CLIPBOARD"});
  clipboard_ = atoms_.value("CLIPBOARD");
  targets_ = atoms_.value("TARGETS");
  incr_ = atoms_.value("INCR");
  property_ = atoms_.value("_QUILLET_CLIPBOARD");
  // Awake only while a reading is on its way: the idle window wakes for
  // nothing of it.
  notifier_->setEnabled(false);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Pump(); });
  silence_.setSingleShot(true);
  silence_.setInterval(kSilenceMs);
  connect(&silence_, &QTimer::timeout, this, [this] { Finish(Outcome::NoAnswer); });
}

X11ClipboardReader::~X11ClipboardReader() {
  Cancel();
  notifier_.reset();
  xcb_disconnect(connection_);
}

void X11ClipboardReader::InternAll(const std::vector<QByteArray>& names) {
  // Asked for all at once: one round trip to the server.
  std::vector<std::pair<QByteArray, xcb_intern_atom_cookie_t>> asked;
  for (const QByteArray& name : names)
    if (!atoms_.contains(name))
      asked.emplace_back(name,
                         xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()),
                                         name.constData()));
  for (const auto& [name, cookie] : asked)
    if (const auto reply = Owned(xcb_intern_atom_reply(connection_, cookie, nullptr)))
      atoms_.insert(name, reply->atom);
}

void X11ClipboardReader::Start(std::vector<Wanted> wanted, Done done) {
  Cancel();
  if (xcb_connection_has_error(connection_)) {
    done({Outcome::NoAnswer, {}, {}});
    return;
  }
  std::vector<QByteArray> names;
  for (const Wanted& w : wanted) names.push_back(w.type);
  InternAll(names);

  wanted_ = std::move(wanted);
  done_ = std::move(done);
  window_ = xcb_generate_id(connection_);
  const std::uint32_t events[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, events);
  xcb_convert_selection(connection_, window_, clipboard_, targets_, property_, XCB_CURRENT_TIME);
  xcb_flush(connection_);
  state_ = State::Targets;
  notifier_->setEnabled(true);
  silence_.start();

  // The prompt wait: the owner's answers read here as they come, without
  // the event loop.
  QElapsedTimer waited;
  waited.start();
  const int fd = xcb_get_file_descriptor(connection_);
  for (;;) {
    const bool drained = Drain();
    const qint64 left = kPromptMs - waited.elapsed();
    if (!Pending()) return;
    if (left <= 0) {
      if (!drained) PumpLater();
      return;
    }
    if (drained) {
      pollfd ready{fd, POLLIN, 0};
      poll(&ready, 1, static_cast<int>(left));
    }
  }
}

bool X11ClipboardReader::OwnedByThisProgram() {
  const auto reply = Owned(xcb_get_selection_owner_reply(
      connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr));
  return reply && reply->owner != XCB_NONE && (reply->owner & ~qtMask_) == qtBase_;
}

void X11ClipboardReader::Cancel() {
  if (!Pending()) return;
  DropWindow();
  done_ = nullptr;
}

void X11ClipboardReader::DropWindow() {
  // Destroying the requestor window ends an INCR transfer for the owner
  // too: its next chunk finds no window.
  xcb_destroy_window(connection_, window_);
  xcb_flush(connection_);
  window_ = 0;
  state_ = State::Idle;
  bytes_ = QByteArray();
  notifier_->setEnabled(false);
  silence_.stop();
}

void X11ClipboardReader::Pump() {
  if (!Drain()) PumpLater();
}

void X11ClipboardReader::PumpLater() {
  if (pumpQueued_) return;
  pumpQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        pumpQueued_ = false;
        Pump();
      },
      Qt::QueuedConnection);
}

bool X11ClipboardReader::Drain() {
  // An owner that sends as fast as the server takes it would keep this loop
  // busy: it hands the rest to the next turn of the event loop after a
  // slice, as the socket does not tell of events xcb has already read.
  QElapsedTimer slice;
  slice.start();
  while (slice.elapsed() < kSliceMs) {
    xcb_generic_event_t* event = xcb_poll_for_event(connection_);
    if (!event) {
      if (xcb_connection_has_error(connection_)) {
        // The server went: nothing more comes from it.
        notifier_->setEnabled(false);
        if (Pending()) Finish(Outcome::NoAnswer);
        return true;
      }
      xcb_flush(connection_);
      return true;
    }
    const auto owned = Owned(event);
    if (Pending()) Handle(event);
  }
  xcb_flush(connection_);
  return false;
}

void X11ClipboardReader::Handle(const void* raw) {
  const auto& event = *static_cast<const xcb_generic_event_t*>(raw);
  switch (event.response_type & 0x7f) {
    case XCB_SELECTION_NOTIFY: {
      const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
      if (notify.requestor != window_ || notify.selection != clipboard_) return;
      if (state_ == State::Targets && notify.target == targets_) {
        TargetsArrived(notify.property);
      } else if (state_ == State::Data && next_ > 0 &&
                 notify.target == atoms_.value(wanted_[offered_[next_ - 1]].type)) {
        DataArrived(notify.property);
      }
      return;
    }
    case XCB_PROPERTY_NOTIFY: {
      const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
      if (state_ == State::Incremental && change.window == window_ && change.atom == property_ &&
          change.state == XCB_PROPERTY_NEW_VALUE)
        ChunkArrived();
      return;
    }
    default:
      return;
  }
}

void X11ClipboardReader::TargetsArrived(std::uint32_t property) {
  Progressed();
  offered_.clear();
  next_ = 0;
  if (property != XCB_ATOM_NONE) {
    const auto reply =
        Owned(xcb_get_property_reply(connection_,
                                     xcb_get_property(connection_, 1, window_, property,
                                                      XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxTargets),
                                     nullptr));
    // Typed ATOM, or TARGETS as some older owners type it.
    if (reply && (reply->type == XCB_ATOM_ATOM || reply->type == targets_) && reply->format == 32) {
      const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
      const auto* end = atoms + xcb_get_property_value_length(reply.get()) / 4;
      for (std::size_t i = 0; i < wanted_.size(); ++i) {
        const std::uint32_t atom = atoms_.value(wanted_[i].type);
        if (atom != XCB_ATOM_NONE && std::find(atoms, end, atom) != end) offered_.push_back(i);
      }
    }
  }
  RequestNext();
}

void X11ClipboardReader::RequestNext() {
  if (next_ >= offered_.size()) {
    Finish(Outcome::Nothing);
    return;
  }
  const Wanted& w = wanted_[offered_[next_++]];
  bytes_ = QByteArray();
  state_ = State::Data;
  xcb_convert_selection(connection_, window_, clipboard_, atoms_.value(w.type), property_,
                        XCB_CURRENT_TIME);
  xcb_flush(connection_);
}

void X11ClipboardReader::DataArrived(std::uint32_t property) {
  Progressed();
  if (property == XCB_ATOM_NONE) {  // refused: the next type
    RequestNext();
    return;
  }
  const std::uint64_t bound = wanted_[offered_[next_ - 1]].maxBytes;
  // Its type and size first, and the lower bound of an INCR transfer.
  const auto head = Owned(xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
      nullptr));
  if (!head) {
    RequestNext();
    return;
  }
  if (head->type == incr_) {
    std::uint64_t atLeast = 0;
    if (head->format == 32 && xcb_get_property_value_length(head.get()) >= 4)
      atLeast = *static_cast<const std::uint32_t*>(xcb_get_property_value(head.get()));
    if (atLeast > bound) {
      Finish(Outcome::TooLarge);
      return;
    }
    bytes_.reserve(static_cast<qsizetype>(atLeast));
    state_ = State::Incremental;
    // The deletion asks for the first chunk.
    xcb_delete_property(connection_, window_, property);
    xcb_flush(connection_);
    return;
  }
  const std::uint64_t size =
      std::uint64_t{head->bytes_after} + std::uint64_t(xcb_get_property_value_length(head.get()));
  if (size > bound) {
    xcb_delete_property(connection_, window_, property);
    Finish(Outcome::TooLarge);
    return;
  }
  const auto whole = Owned(xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 1, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                       static_cast<std::uint32_t>((size + 3) / 4)),
      nullptr));
  if (whole && whole->bytes_after == 0 && xcb_get_property_value_length(whole.get()) > 0) {
    bytes_ = QByteArray(static_cast<const char*>(xcb_get_property_value(whole.get())),
                        xcb_get_property_value_length(whole.get()));
    Finish(Outcome::Fetched);
    return;
  }
  RequestNext();  // empty: the next type, as Qt's clipboard does
}

void X11ClipboardReader::ChunkArrived() {
  Progressed();
  const std::uint64_t bound = wanted_[offered_[next_ - 1]].maxBytes;
  const std::uint64_t left = bound - std::uint64_t(bytes_.size());
  // At most what is left of the bound, and one word more to see it passed;
  // read whole, the chunk is deleted, which asks for the next.
  const auto chunk = Owned(xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0,
                       static_cast<std::uint32_t>(std::min<std::uint64_t>(left / 4 + 1, 1u << 30))),
      nullptr));
  if (!chunk) {
    Finish(Outcome::NoAnswer);
    return;
  }
  const auto length = std::uint64_t(xcb_get_property_value_length(chunk.get()));
  if (chunk->bytes_after > 0 || length > left) {
    Finish(Outcome::TooLarge);
    return;
  }
  xcb_flush(connection_);
  if (length == 0) {  // the end of the transfer
    if (bytes_.isEmpty())
      RequestNext();
    else
      Finish(Outcome::Fetched);
    return;
  }
  // The buffer doubles, up to the bound: a copy holds twice what has come
  // for a moment, never more than the bound.
  const auto size = std::uint64_t(bytes_.size());
  if (size + length > std::uint64_t(bytes_.capacity()))
    bytes_.reserve(static_cast<qsizetype>(std::min(
        bound,
        std::max({size + length, 2 * std::uint64_t(bytes_.capacity()), std::uint64_t{1} << 20}))));
  bytes_.append(static_cast<const char*>(xcb_get_property_value(chunk.get())),
                static_cast<qsizetype>(length));
}

void X11ClipboardReader::Progressed() {
  silence_.start();
}

void X11ClipboardReader::Finish(Outcome outcome) {
  Result result{outcome, {}, {}};
  if (outcome == Outcome::Fetched) {
    result.type = wanted_[offered_[next_ - 1]].type;
    result.bytes = std::move(bytes_);
  }
  Done done = std::exchange(done_, nullptr);
  DropWindow();
  if (done) done(std::move(result));
}

}  // namespace desktop
