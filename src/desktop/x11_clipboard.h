// Reads the X11 clipboard (the CLIPBOARD selection) of another program on a
// connection of its own, driven by the event loop: an owner that answers
// late, never, or with gigabytes holds the window no longer than a prompt
// first wait, and every transfer is bounded in bytes and in time.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace desktop {

class X11ClipboardReader final : public QObject {
 public:
  // A type the reading may take, the most bytes it takes of it.
  struct Wanted {
    QByteArray type;
    std::uint64_t maxBytes;
  };
  enum class Outcome {
    Fetched,   // `type` holds `bytes` (not empty)
    Nothing,   // none of the wanted types is offered, or all are empty
    TooLarge,  // the first offered type went past its bound
    NoAnswer,  // the owner stopped answering for kSilenceMs
  };
  struct Result {
    Outcome outcome;
    QByteArray type;
    QByteArray bytes;
  };
  using Done = std::function<void(Result)>;

  // How long an owner may stay silent before the reading is given up: the
  // time Qt's own clipboard waits for each answer, so that every owner that
  // pastes through Qt pastes here too.
  static constexpr int kSilenceMs = 5000;
  // How long Start waits for the reading to end before it hands it to the
  // event loop: an ordinary paste (a few round trips) ends within it, as
  // the key's handler.
  static constexpr int kPromptMs = 250;
  // The longest the reader handles the owner's events in one go before the
  // window's other events have their turn.
  static constexpr int kSliceMs = 20;

  // A reader of the X display the application's windows are on; nullptr
  // where they are on none (another platform), or it cannot be reached.
  static std::unique_ptr<X11ClipboardReader> Open();
  ~X11ClipboardReader() override;

  // Reads the clipboard: its targets, then the first type of `wanted` (in
  // that order) that it offers and that is not empty. Waits up to
  // kPromptMs, so that `done` may run within this call; otherwise it runs
  // from the event loop once the reading ends. A reading on its way is
  // given up first.
  void Start(std::vector<Wanted> wanted, Done done);
  // Gives up the reading on its way; its `done` never runs.
  void Cancel();
  // Whether a window of this program (of Qt's connection) owns the
  // clipboard now, as the server says: Qt's own record of it may lag.
  bool OwnedByThisProgram();
  bool Pending() const { return state_ != State::Idle; }

 private:
  enum class State { Idle, Targets, Data, Incremental };

  X11ClipboardReader(xcb_connection_t* connection, std::uint32_t qtBase, std::uint32_t qtMask);
  void InternAll(const std::vector<QByteArray>& names);
  void Pump();
  void PumpLater();
  bool Drain();
  void Handle(const void* event);  // an xcb_generic_event_t
  void TargetsArrived(std::uint32_t property);
  void DataArrived(std::uint32_t property);
  void ChunkArrived();
  void RequestNext();
  void Progressed();
  void Finish(Outcome outcome);
  void DropWindow();

  xcb_connection_t* connection_;
  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer silence_;
  bool pumpQueued_ = false;
  QHash<QByteArray, std::uint32_t> atoms_;
  std::uint32_t root_ = 0, clipboard_ = 0, targets_ = 0, incr_ = 0, property_ = 0;
  // The resource ids of Qt's connection: its base and mask.
  std::uint32_t qtBase_, qtMask_;

  State state_ = State::Idle;
  std::uint32_t window_ = 0;  // the requestor window of the reading on its way
  std::vector<Wanted> wanted_;
  std::vector<std::size_t> offered_;  // indexes into wanted_, in order
  std::size_t next_ = 0;              // the next of offered_ to ask for
  QByteArray bytes_;
  Done done_;
};

}  // namespace desktop
