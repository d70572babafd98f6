// Another program on the X11 clipboard, for the paste tests: it owns the
// CLIPBOARD selection and answers in one of the ways that have held a
// paste's window, until it is ended.
//
//   clipboard_owner stream TYPE BYTES [PAUSE]
//                                        offers TYPE: the PNG signature, then
//                                        zeros, BYTES in all, as an INCR
//                                        transfer made chunk by chunk, each
//                                        PAUSE ms after the last was taken
//   clipboard_owner silent               answers nothing, not even TARGETS
//   clipboard_owner late TYPE FILE MS    offers FILE's bytes as TYPE, and
//                                        answers for them MS ms late
//
// It writes "ready" once it owns the clipboard, and "sent N" when a transfer
// has ended (done, or given up by the other side) with the bytes it handed
// out.
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

xcb_connection_t* conn;

xcb_atom_t Atom(const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(
          conn, xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
          nullptr),
      &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

void Notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.property = property;
  xcb_send_event(conn, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&notify));
  xcb_flush(conn);
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// One INCR transfer on its way to a requestor.
struct Transfer {
  xcb_window_t requestor;
  xcb_atom_t property, type;
  std::uint64_t total, sent = 0;
  bool last = false;  // the closing empty chunk has been written
};

constexpr std::uint64_t kChunk = 256 * 1024;

// The next chunk of the stream: the PNG signature first, zeros after.
std::vector<std::uint8_t> Chunk(std::uint64_t at, std::uint64_t size) {
  static const std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> chunk(size, 0);
  for (std::uint64_t i = at; i < sizeof kSignature && i < at + size; ++i)
    chunk[i - at] = kSignature[i];
  return chunk;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!(mode == "stream" && (argc == 4 || argc == 5)) && !(mode == "silent" && argc == 2) &&
      !(mode == "late" && argc == 5)) {
    std::fprintf(stderr,
                 "usage: clipboard_owner stream TYPE BYTES [PAUSE] | silent | late TYPE FILE MS\n");
    return 2;
  }
  conn = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(conn)) {
    std::fprintf(stderr, "clipboard_owner: no X display\n");
    return 1;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
  const xcb_window_t window = xcb_generate_id(conn);
  xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  const xcb_atom_t clipboard = Atom("CLIPBOARD"), targets = Atom("TARGETS"), incr = Atom("INCR");
  const xcb_atom_t type = mode == "silent" ? xcb_atom_t{XCB_ATOM_NONE} : Atom(argv[2]);
  std::vector<std::uint8_t> file;
  int lateMs = 0;
  if (mode == "late") {
    std::ifstream in(argv[3], std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), {});
    lateMs = std::atoi(argv[4]);
  }
  const std::uint64_t total = mode == "stream" ? std::strtoull(argv[3], nullptr, 10) : 0;
  const auto pause =
      std::chrono::milliseconds(argc == 5 && mode == "stream" ? std::atoi(argv[4]) : 0);

  xcb_set_selection_owner(conn, window, clipboard, XCB_CURRENT_TIME);
  std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
      xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, clipboard), nullptr),
      &std::free);
  if (!owner || owner->owner != window) {
    std::fprintf(stderr, "clipboard_owner: the clipboard was not taken\n");
    return 1;
  }
  Say("ready");

  std::optional<Transfer> transfer;
  // When the next chunk is written, once the last one was taken.
  std::optional<Clock::time_point> nextChunk;
  // Requests for the data answered once their time has come (late).
  std::vector<std::pair<Clock::time_point, xcb_selection_request_event_t>> due;
  auto end = [&] {
    Say("sent " + std::to_string(transfer->sent));
    transfer.reset();
    nextChunk.reset();
  };
  for (;;) {
    std::optional<Clock::time_point> wake = nextChunk;
    if (!due.empty() && (!wake || due.front().first < *wake)) wake = due.front().first;
    int wait = -1;
    if (wake) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - Clock::now());
      wait = static_cast<int>(std::max<std::int64_t>(0, left.count()));
    }
    pollfd fd{xcb_get_file_descriptor(conn), POLLIN, 0};
    poll(&fd, 1, wait);
    while (!due.empty() && due.front().first <= Clock::now()) {
      const xcb_selection_request_event_t request = due.front().second;
      due.erase(due.begin());
      xcb_change_property(conn, XCB_PROP_MODE_REPLACE, request.requestor, request.property, type, 8,
                          static_cast<std::uint32_t>(file.size()), file.data());
      Notify(request, request.property);
      Say("sent " + std::to_string(file.size()));
    }
    if (nextChunk && *nextChunk <= Clock::now()) {
      nextChunk.reset();
      if (transfer) {
        const std::uint64_t size = std::min(kChunk, transfer->total - transfer->sent);
        const std::vector<std::uint8_t> chunk = Chunk(transfer->sent, size);
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, transfer->requestor, transfer->property,
                            transfer->type, 8, static_cast<std::uint32_t>(size), chunk.data());
        transfer->sent += size;
        transfer->last = size == 0;
        xcb_flush(conn);
      }
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
      std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
      switch (event->response_type & 0x7f) {
        case 0: {  // an error: the requestor went away mid-transfer
          const auto* error = reinterpret_cast<xcb_generic_error_t*>(event);
          if (transfer && error->error_code == XCB_WINDOW) end();
          break;
        }
        case XCB_SELECTION_CLEAR:
          return 0;
        case XCB_SELECTION_REQUEST: {
          const auto& request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
          if (mode == "silent") break;
          const xcb_atom_t property =
              request.property == XCB_ATOM_NONE ? request.target : request.property;
          if (request.target == targets) {
            const xcb_atom_t offered[] = {targets, type};
            xcb_change_property(conn, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                XCB_ATOM_ATOM, 32, 2, offered);
            Notify(request, property);
          } else if (request.target != type || (mode == "stream" && transfer)) {
            Notify(request, XCB_ATOM_NONE);
          } else if (mode == "late") {
            due.emplace_back(Clock::now() + std::chrono::milliseconds(lateMs), request);
          } else {
            // INCR: its value a lower bound of the size, then a chunk after
            // each deletion of the property by the requestor.
            transfer = Transfer{request.requestor, property, type, total};
            const std::uint32_t events[] = {XCB_EVENT_MASK_PROPERTY_CHANGE |
                                            XCB_EVENT_MASK_STRUCTURE_NOTIFY};
            xcb_change_window_attributes(conn, request.requestor, XCB_CW_EVENT_MASK, events);
            const auto bound = static_cast<std::uint32_t>(std::min(total, kChunk));
            xcb_change_property(conn, XCB_PROP_MODE_REPLACE, request.requestor, property, incr, 32,
                                1, &bound);
            Notify(request, property);
          }
          break;
        }
        case XCB_PROPERTY_NOTIFY: {
          const auto& change = *reinterpret_cast<xcb_property_notify_event_t*>(event);
          if (!transfer || change.window != transfer->requestor ||
              change.atom != transfer->property || change.state != XCB_PROPERTY_DELETE)
            break;
          if (transfer->last)
            end();
          else
            nextChunk = Clock::now() + pause;
          break;
        }
        case XCB_DESTROY_NOTIFY: {
          const auto& gone = *reinterpret_cast<xcb_destroy_notify_event_t*>(event);
          if (transfer && gone.window == transfer->requestor) end();
          break;
        }
        default:
          break;
      }
    }
    if (xcb_connection_has_error(conn)) return 1;
  }
}
