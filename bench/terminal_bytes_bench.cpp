// Bytes sent to the terminal by the terminal backend's diff writer, for screens the user
// really sees, every flush counted as the real terminal gets it:
//  - the distribution program from its notice to its menu: what goes out after the notice
//    is shown (four agreement pages, the acceptance word typed, the menu waiting for a
//    key), against the same screens through the writer without its blank-run erases (the
//    encoder before them) in this run; also shown against the figure recorded before them
//    and against a plain encoder that redraws every cell at every flush;
//  - one move of a menu highlight: the showcase's, against the 72 bytes recorded before,
//    and the destination menu's, against the encoder before the erases in this run;
//  - the showcase's first screen drawn in full, against one move of its menu highlight.
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "console/console.h"
#include "datafile/datafile.h"
#include "flow/quenby.h"
#include "flow/run_screens.h"
#include "platform/screen.h"
#include "termcodec/keys.h"
#include "termcodec/terminal_writer.h"
#include "tools/showcase/showcase_screen.h"

namespace {

// Recorded before the writer erased blank runs: notice to menu, one showcase menu move.
constexpr double kNoticeToMenuBefore = 9611;
constexpr double kMenuMoveBefore = 72;

enum class Encoder { kWriter, kWithoutErases, kFullRedraw };

// Presents through the real writer and counts its bytes; keys come from a script.
class CountingDevice final : public platform::ConsoleDevice {
 public:
  CountingDevice(Encoder encoder, std::deque<int> keys)
      : encoder_(encoder),
        writer_(termcodec::WriterOptions{.erase_blank_runs = encoder == Encoder::kWriter}),
        keys_(std::move(keys)) {}

  void Present(const termcodec::TextScreen& screen) override {
    if (encoder_ == Encoder::kFullRedraw) writer_.Invalidate();
    std::string out;
    writer_.Update(screen.Cells(),
                   {screen.ScreenRow(), screen.ScreenColumn(), screen.CursorVisible()}, out);
    if (reads_.empty()) reads_.push_back(0);
    reads_.back() += out.size();
  }
  int ReadKey(const termcodec::TextScreen& screen) override {
    Present(screen);
    reads_.push_back(0);  // what follows is presented for the next key read
    if (keys_.empty()) return termcodec::kKeyEsc;
    const int key = keys_.front();
    keys_.pop_front();
    return key;
  }
  bool KeyWaiting() override { return false; }
  void Bell() override {}
  void Suspend(const termcodec::TextScreen&) override {}
  void Resume() override {}
  void Shutdown() override {}

  // Bytes presented for each key read (the first: everything before it).
  const std::vector<std::size_t>& BytesPerRead() const { return reads_; }
  std::size_t BytesOfReads(std::size_t first, std::size_t end) const {
    std::size_t total = 0;
    for (std::size_t i = first; i < end && i < reads_.size(); ++i) total += reads_[i];
    return total;
  }

 private:
  Encoder encoder_;
  termcodec::TerminalWriter writer_;
  std::deque<int> keys_;
  std::vector<std::size_t> reads_;
};

// A description like the demonstration set's.
void LoadDescription() {
  auto& header = datafile::Description;
  header = records::DescriptionHeader{};
  records::SetFieldText(header.ExeName, "dervdemo");
  records::SetFieldText(header.Version, "1.0 demo");
  records::SetFieldText(header.ProductTitle, "Dervanto Demo Set");
  records::SetFieldText(header.LongDescription,
                        "Dervanto demonstration set: three disks of sample texts");
  records::SetFieldText(header.CopyrightLine, "Copyright (C) 1995 Brantor");
  records::SetFieldText(header.DateCode, "95113");
  records::SetFieldText(header.LangCode, "EN");
  header.NbDisks = 3;
  header.Flags = records::kFlagUnused0 | records::kFlagHDDCopy;
}

struct FlowBytes {
  std::size_t notice_to_menu = 0;  // after the notice is shown, up to the menu's first wait
  std::size_t menu_move = 0;       // the highlight's move after Down
};

// The run from the notice to the menu with the keys a user types, one Down at the menu.
bool RunNoticeToMenu(Encoder encoder, FlowBytes& bytes) {
  std::deque<int> keys = {termcodec::kKeyEnter,  // the notice
                          termcodec::kKeyPgDn, termcodec::kKeyPgDn, termcodec::kKeyPgDn};
  for (char c : std::string("accept")) keys.push_back(termcodec::KeyForCharacter(c));
  keys.push_back(termcodec::kKeyEnter);
  const std::size_t menu_read = keys.size();  // the read at which the menu first waits
  keys.push_back(termcodec::kKeyDown);
  keys.push_back(termcodec::kKeyEnter);  // the hard disk copy: the menu returns
  CountingDevice device(encoder, std::move(keys));
  platform::InstallDevice(&device);
  LoadDescription();
  console::ClearScreen();
  quenby::StartUp();
  quenby::NoticeScreen();
  quenby::AgreementScreen();
  const int choice = quenby::DestinationMenu();
  platform::InstallDevice(nullptr);
  if (choice != 2 || device.BytesPerRead().size() < menu_read + 2) {
    std::fprintf(stderr, "terminal_bytes_bench: the flow did not reach the menu as scripted\n");
    return false;
  }
  bytes.notice_to_menu = device.BytesOfReads(1, menu_read + 1);
  bytes.menu_move = device.BytesPerRead()[menu_read + 1];
  return true;
}

// The showcase's first screen in full, then one move of its highlight.
bool RunShowcase(std::size_t& full, std::size_t& move) {
  CountingDevice device(Encoder::kWriter, {termcodec::kKeyDown, termcodec::kKeyEsc});
  platform::InstallDevice(&device);
  console::SetCursorShape(termcodec::kCursorHidden);
  showcase::DrawMainScreen();
  int selection = 0;
  console::MenuSelect(showcase::kMenuRow, selection, showcase::kMenuItems, showcase::kMenuCount);
  platform::InstallDevice(nullptr);
  const std::vector<std::size_t>& reads = device.BytesPerRead();
  if (reads.size() < 2 || reads[0] == 0) {
    std::fprintf(stderr, "terminal_bytes_bench: the menu did not wait for two keys\n");
    return false;
  }
  full = reads[0];
  move = reads[1];
  return true;
}

double Ratio(double value, double base) { return value / base; }

}  // namespace

int main() {
  FlowBytes now, before, full_redraw;
  std::size_t showcase_full = 0, showcase_move = 0;
  if (!RunNoticeToMenu(Encoder::kWriter, now) ||
      !RunNoticeToMenu(Encoder::kWithoutErases, before) ||
      !RunNoticeToMenu(Encoder::kFullRedraw, full_redraw) ||
      !RunShowcase(showcase_full, showcase_move)) {
    return 1;
  }
  std::printf(
      "notice to menu: %zu bytes; without blank-run erases %zu; recorded before %.0f; "
      "full redraw at every flush %zu\n",
      now.notice_to_menu, before.notice_to_menu, kNoticeToMenuBefore, full_redraw.notice_to_menu);
  std::printf("notice to menu / recorded before: %.3f; / full redraw: %.3f\n",
              Ratio(now.notice_to_menu, kNoticeToMenuBefore),
              Ratio(now.notice_to_menu, full_redraw.notice_to_menu));
  std::printf("destination menu move: %zu bytes (without blank-run erases %zu)\n", now.menu_move,
              before.menu_move);
  std::printf("showcase: full draw %zu bytes, highlight move %zu bytes (recorded before %.0f)\n",
              showcase_full, showcase_move, kMenuMoveBefore);

  bench::Targets targets;
  // The figure of the round before: its encoder and its flushes (a message window was
  // sent half-drawn before the rest of its screen), both changed since.
  targets.Report("notice to menu bytes / 9611 recorded before",
                 Ratio(now.notice_to_menu, kNoticeToMenuBefore), bench::Better::kLower, 0.65);
  targets.Report("showcase menu move bytes / 72 recorded before",
                 Ratio(showcase_move, kMenuMoveBefore), bench::Better::kLower, 1.0);
  targets.Report("destination menu move bytes / without blank-run erases",
                 Ratio(now.menu_move, before.menu_move), bench::Better::kLower, 1.0);
  targets.Report("showcase highlight move / full draw", Ratio(showcase_move, showcase_full),
                 bench::Better::kLower, 0.05);
  return targets.Status();
}
