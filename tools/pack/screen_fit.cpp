#include "tools/pack/screen_fit.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <functional>

#include "console/console.h"
#include "screens/screens.h"
#include "screens/texts.h"

namespace pack {
namespace {

// A screen text composed as the console composes it (at most its text limit).
std::string Compose(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Compose(const char* format, ...) {
  char buffer[console::kTextLimit + 1];
  int length = 0;
  const auto compose = [&length](char* out, const char* text_format, va_list args) {
    length = std::vsnprintf(out, console::kTextLimit + 1, text_format, args);
  };
  CONSOLE_FORMAT_ARGS(compose, buffer, format);
  return length < 0 ? std::string() : std::string(buffer);
}

bool InsideFrame(int left, int right) {
  return left > screens::kFrameLeft && right < screens::kFrameRight;
}

// A message window (or dialog, which is sized the same way) of this title and text.
bool WindowFits(std::string_view title, const std::string& text) {
  const console::MessageMeasure m = console::MeasureMessage(title, text);
  return InsideFrame(m.left, m.right);
}

// The longest prefix of `text` with which `fits` holds (0 when none does).
std::size_t LongestFitting(std::string_view text,
                           const std::function<bool(std::string_view)>& fits) {
  for (std::size_t n = text.size(); n > 0; --n)
    if (fits(text.substr(0, n))) return n;
  return 0;
}

std::optional<ScreenFitProblem> Check(std::string_view key, std::string_view text,
                                      const std::string& what,
                                      const std::function<bool(std::string_view)>& fits) {
  if (fits(text)) return std::nullopt;
  return ScreenFitProblem{std::string(key),
                          what +
                              " would not fit inside the screen frame (its lines would wrap); "
                              "at most " +
                              std::to_string(LongestFitting(text, fits)) + " characters fit here"};
}

template <std::size_t N>
std::string Text(const char (&field)[N]) {
  return std::string(records::FieldText(field));
}
std::string Str(std::string_view s) { return std::string(s); }

}  // namespace

bool MessageFits(std::string_view text) {
  return text.size() <= static_cast<std::size_t>(console::kTextLimit) &&
         WindowFits("", std::string(text));
}

std::size_t WidestWindowLine() {
  std::size_t widest = 0;
  while (WindowFits("", std::string(widest + 1, 'x'))) ++widest;
  return widest;
}

std::size_t TitleCopyrightRoom() {
  // The name starts on column 4, the version ends on column 78 (title_bar.cpp).
  constexpr int kNameColumn = 4, kVersionEnd = 78;
  const int version_start =
      kVersionEnd - static_cast<int>(Compose("Version %s", screens::kProgramVersion).size()) + 1;
  const int words_start =
      kNameColumn + static_cast<int>(std::string_view(screens::kProgramTitle).size()) + 2;
  return static_cast<std::size_t>(std::max(0, version_start - 1 - words_start));
}

std::vector<ScreenFitProblem> CheckScreenFit(const records::DescriptionHeader& header,
                                             std::string_view first_sub_dir) {
  const std::string description = Text(header.LongDescription);
  const std::string version = Text(header.Version);
  const std::string language = Text(header.LangCode);
  const std::string exe_name = Text(header.ExeName);
  const std::string readme = Text(header.ReadmeFile);
  const std::string sub_dir(first_sub_dir);
  const int disks = header.NbDisks;
  std::vector<ScreenFitProblem> problems;
  const auto add = [&problems](std::optional<ScreenFitProblem> p) {
    if (p) problems.push_back(std::move(*p));
    return !p;
  };

  // The data set box and the line centred over its first row, which must stay inside
  // the box.
  auto box_fits = [&](std::string_view d, std::string_view v, std::string_view n) {
    const std::string text =
        Compose(screens::kDataSetBoxText, Str(d).c_str(), Str(v).c_str(), "", language.c_str());
    const console::MessageMeasure m = console::MeasureMessage("", text);
    if (!InsideFrame(m.left, m.right)) return false;
    const int width =
        static_cast<int>(Compose(screens::kDataSetBoxTitle, Str(n).c_str(), disks).size());
    const int first = console::CenteredColumn(width);
    return first > m.left && first + width - 1 < m.right;
  };
  // The box is as wide as its longer line: each line is measured with the other one
  // left empty, so that the message names the text that is too long.
  const std::string box = "the data set box";
  bool box_texts_fit = add(Check("LongDescription", description, box,
                                 [&](std::string_view d) { return box_fits(d, "", ""); }));
  box_texts_fit &=
      add(Check("Version", version, box, [&](std::string_view v) { return box_fits("", v, ""); }));
  // The line over the box is measured against the box the texts make: only when they fit.
  if (box_texts_fit)
    add(Check("ExeName", exe_name,
              "the line \"" + exe_name + ".EXE: " + std::to_string(disks) +
                  " diskette(s)\" over the data set box",
              [&](std::string_view n) { return box_fits(description, version, n); }));

  add(Check("ExeName", exe_name, "the notice screen's text", [&](std::string_view n) {
    return WindowFits("", Compose(screens::kNoticeText, Str(n).c_str(), Str(n).c_str()));
  }));

  // The label window of each disk, shown before its diskette is asked for. SubTitle and
  // DiskRef (32 characters at most) always fit; the line of each of the two texts is
  // measured with the other one left empty, as in the data set box.
  if (disks > 0) {
    const std::string copyright = Text(header.CopyrightLine);
    const std::string note = Text(header.LabelNote);
    const std::string date = Text(header.DateCode);
    const std::string title = Compose(screens::kDiskLabelTitle, records::kMaxDisks);
    auto label_fits = [&](std::string_view c, std::string_view n) {
      return WindowFits(title, Compose(screens::kDiskLabelText, "", "", version.c_str(), "",
                                       date.c_str(), "", Str(c).c_str(), Str(n).c_str()));
    };
    const std::string label = "the diskette label window";
    add(Check("CopyrightLine", copyright, label,
              [&](std::string_view c) { return label_fits(c, ""); }));
    add(Check("LabelNote", note, label, [&](std::string_view n) { return label_fits("", n); }));
  }

  if (readme.empty()) return problems;
  if (!add(Check("ReadmeFile", readme, "the message that points to it on disk #1",
                 [&](std::string_view r) {
                   return WindowFits(screens::kProgramTitle,
                                     Compose(screens::kReadmeOnDisk, Str(r).c_str()));
                 })))
    return problems;
  if ((header.Flags & records::kFlagHDDCopy) == 0) return problems;
  const std::string where =
      sub_dir.empty() ? std::string("the destination") : "disk 1's DstSubDir \"" + sub_dir + "\"";
  add(Check(
      "ReadmeFile", readme, "the message that points to it in " + where, [&](std::string_view r) {
        return WindowFits(screens::kProgramTitle,
                          Compose(screens::kReadmeInDirectory, Str(r).c_str(), sub_dir.c_str()));
      }));
  return problems;
}

}  // namespace pack
