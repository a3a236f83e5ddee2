// Bytes sent to the terminal by the terminal backend's diff writer, for screens the user
// really sees:
//  - the distribution program from its notice to its menu (notice, four agreement pages,
//    the acceptance word typed, the menu), against the same screens through the writer
//    without its blank-run erases (the encoder before them) measured in this run, and
//    against the figure recorded before the erases came;
//  - one move of the menu highlight, against the 72 bytes it cost before;
//  - the showcase's first screen drawn in full, against one move of its menu highlight.
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "console/console.h"
#include "datafile/datafile.h"
#include "flow/quenby.h"
#include "flow/screens.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "platform/terminal_writer.h"
#include "tools/showcase/showcase_screen.h"

namespace {

// Recorded before the writer erased blank runs: notice to menu, and one menu move.
constexpr double kNoticeToMenuBefore = 9611;
constexpr double kMenuMoveBefore = 72;

// Presents through the real writer and counts its bytes; keys come from a script.
class CountingDevice final : public platform::ConsoleDevice {
 public:
  CountingDevice(platform::WriterOptions options, std::deque<int> keys)
      : writer_(options), keys_(std::move(keys)) {}

  void Present(const platform::TextScreen& screen) override {
    if (getenv("ONLYREADS") && !in_read_) return;
    std::string out;
    writer_.Update(screen.Cells(),
                   {screen.ScreenRow(), screen.ScreenColumn(), screen.CursorVisible()}, out);
    if (getenv("DUMP")) { std::string e; for (unsigned char ch : out) { if (ch == 0x1b) e += "\\e"; else e += ch; } fprintf(stderr, "[%s]\n", e.c_str()); }
    if (reads_.empty()) reads_.push_back(0);
    reads_.back() += out.size();
  }
  bool in_read_ = false;
  int ReadKey(const platform::TextScreen& screen) override {
    in_read_ = true;
    Present(screen);
    in_read_ = false;
    reads_.push_back(0);  // what follows is presented for the next key read
    if (keys_.empty()) return platform::kKeyEsc;
    const int key = keys_.front();
    keys_.pop_front();
    return key;
  }
  bool KeyWaiting() override { return false; }
  void Bell() override {}
  void Suspend(const platform::TextScreen&) override {}
  void Resume() override {}
  void Shutdown() override {}

  // Bytes presented for each key read (and for the first, everything before it).
  const std::vector<std::size_t>& BytesPerRead() const { return reads_; }
  std::size_t BytesUpTo(std::size_t reads) const {
    std::size_t total = 0;
    for (std::size_t i = 0; i < reads && i < reads_.size(); ++i) total += reads_[i];
    return total;
  }

 private:
  platform::TerminalWriter writer_;
  std::deque<int> keys_;
  std::vector<std::size_t> reads_;
};

// A description like the demonstration set's.
void LoadDescription() {
  auto& header = datafile::Description;
  header = datafile::DescriptionHeader{};
  datafile::SetFieldText(header.ExeName, "dervdemo");
  datafile::SetFieldText(header.Version, "1.0 demo");
  datafile::SetFieldText(header.ProductTitle, "Dervanto Demo Set");
  datafile::SetFieldText(header.LongDescription,
                         "Dervanto demonstration set: three disks of sample texts");
  datafile::SetFieldText(header.CopyrightLine, "Copyright (C) 1995 Brantor");
  datafile::SetFieldText(header.DateCode, "95113");
  datafile::SetFieldText(header.LangCode, "EN");
  header.NbDisks = 3;
  header.Flags = datafile::kFlagUnused0 | datafile::kFlagHDDCopy;
}

struct FlowBytes {
  std::size_t notice_to_menu = 0;  // everything up to the menu's first wait
  std::size_t menu_move = 0;       // the highlight's move after Down
};

// The run from the notice to the menu, the keys a user types, one Down at the menu.
bool RunNoticeToMenu(platform::WriterOptions options, FlowBytes& bytes) {
  using platform::KeyForCharacter;
  std::deque<int> keys = {platform::kKeyEnter,                          // the notice
                          platform::kKeyPgDn, platform::kKeyPgDn, platform::kKeyPgDn};
  for (char c : std::string("accept")) keys.push_back(KeyForCharacter(c));
  keys.push_back(platform::kKeyEnter);
  const std::size_t menu_read = keys.size() + 1;  // reads up to the menu's first wait
  keys.push_back(platform::kKeyDown);
  keys.push_back(platform::kKeyEnter);  // the hard disk copy: the menu returns
  CountingDevice device(options, std::move(keys));
  platform::InstallDevice(&device);
  LoadDescription();
  console::ClearScreen();
  quenby::StartUp();
  quenby::NoticeScreen();
  quenby::AgreementScreen();
  const int choice = quenby::DestinationMenu();
  platform::InstallDevice(nullptr);
  if (choice != 2 || device.BytesPerRead().size() < menu_read + 1) {
    std::fprintf(stderr, "terminal_bytes_bench: the flow did not reach the menu as scripted\n");
    return false;
  }
  for (auto n : device.BytesPerRead()) std::fprintf(stderr, "%zu ", n);
  bytes.notice_to_menu = device.BytesUpTo(menu_read);
  bytes.menu_move = device.BytesPerRead()[menu_read];
  return true;
}

// The showcase's first screen in full, then one move of its highlight.
bool RunShowcase(std::size_t& full, std::size_t& move) {
  CountingDevice device({}, {platform::kKeyDown, platform::kKeyEsc});
  platform::InstallDevice(&device);
  console::SetCursorShape(platform::kCursorHidden);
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

}  // namespace

int main() {
  FlowBytes now, plain;
  platform::WriterOptions without_erases;
  without_erases.erase_blank_runs = false;
  std::size_t full = 0, move = 0;
  if (!RunNoticeToMenu({}, now) || !RunNoticeToMenu(without_erases, plain) ||
      !RunShowcase(full, move)) {
    return 1;
  }
  std::printf("notice to menu: %zu bytes (without blank-run erases %zu, recorded before %.0f)\n",
              now.notice_to_menu, plain.notice_to_menu, kNoticeToMenuBefore);
  std::printf("menu highlight move: %zu bytes (without blank-run erases %zu, before %.0f)\n",
              now.menu_move, plain.menu_move, kMenuMoveBefore);
  std::printf("showcase: full draw %zu bytes, highlight move %zu bytes\n", full, move);

  bench::Targets targets;
  targets.Report("notice to menu bytes / same screens without blank-run erases",
                 static_cast<double>(now.notice_to_menu) / static_cast<double>(plain.notice_to_menu),
                 bench::Better::kLower, 0.65);
  targets.Report("notice to menu bytes / recorded 9611",
                 static_cast<double>(now.notice_to_menu) / kNoticeToMenuBefore,
                 bench::Better::kLower, 0.65);
  targets.Report("menu move bytes / recorded 72", static_cast<double>(now.menu_move) / kMenuMoveBefore,
                 bench::Better::kLower, 1.0);
  targets.Report("showcase highlight move / full draw",
                 static_cast<double>(move) / static_cast<double>(full), bench::Better::kLower, 0.05);
  return targets.Status();
}
