// The format command's argument parsing and dialogue.
#include "format/format_command.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string_view>

#include "fat12/fat12.h"
#include "platform/dos.h"
#include "platform/fat12_file.h"
#include "platform/floppy_slot.h"
#include "platform/stamp_time.h"
#include "platform/tool_process.h"
#include "termcodec/shown_text.h"

namespace format {
namespace {

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

bool IsMediaSize(std::string_view size) {
  const std::string upper = Upper(size);
  return upper == "1.44" || upper == "1440" || upper == "1440K" || upper == "1.44M";
}

// Reads one answer line; false at the end of input. Carriage returns and trailing blanks
// are dropped: the answers may come from a DOS text file.
bool ReadAnswer(std::FILE* answers, std::string& line) {
  line.clear();
  int c = 0;
  while ((c = std::getc(answers)) != EOF && c != '\n') line += static_cast<char>(c);
  if (c == EOF && (line.empty() || std::ferror(answers) != 0)) return false;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.pop_back();
  }
  return true;
}

// A serial number from the date and time of the format, as DOS makes it: two 16-bit
// halves, each a sum of the clock's fields, so that two formats rarely share one.
std::uint32_t MakeSerial() {
  platform::ClockReading now = platform::ClockNow();
  // A reproducible build takes the serial number from its fixed time.
  if (const auto epoch = platform::SourceDateEpoch()) now = {*epoch, 0};
  std::tm tm{};
  // A time the system cannot convert leaves the fields at zero: still a serial number.
  (void)platform::LocalTime(now.seconds, tm);
  const std::uint32_t hundredths = static_cast<std::uint32_t>(now.nanoseconds / 10000000);
  const std::uint32_t high =
      static_cast<std::uint32_t>(((tm.tm_hour << 8) | tm.tm_min) + (tm.tm_year + 1900));
  const std::uint32_t low = static_cast<std::uint32_t>(((tm.tm_mon + 1) << 8 | tm.tm_mday) +
                                                       ((tm.tm_sec << 8) | hundredths));
  return (high & 0xFFFF) << 16 | (low & 0xFFFF);
}

std::string Grouped(std::uint64_t value) {
  std::string digits = std::to_string(value);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
    digits.insert(static_cast<std::size_t>(i), ",");
  }
  return digits;
}

}  // namespace

bool ParseFormatArguments(const std::vector<std::string>& args, FormatCommand& command,
                          std::string& error) {
  command = FormatCommand{};
  for (const std::string& arg : args) {
    if (arg.empty()) continue;  // the caller leaves a switch it does not want empty
    if (arg == "--help" || arg == "/?") {
      command.help = true;
      return true;
    }
    if (arg == "--version") {
      command.version = true;
      return true;
    }
    if (arg.size() == 2 && arg[1] == ':' && std::isalpha(static_cast<unsigned char>(arg[0]))) {
      if (command.drive != 0) {
        error = "Too many parameters - " + arg;
        return false;
      }
      command.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[0])));
      continue;
    }
    if (arg[0] != '/' || arg.size() < 2) {
      error = "Invalid parameter - " + arg;
      return false;
    }
    const std::string upper = Upper(arg);
    if (upper == "/U") {
      command.unconditional = true;
    } else if (upper == "/Q") {
      command.quick = true;
    } else if (upper == "/S") {
      command.system = true;
    } else if (upper.rfind("/F:", 0) == 0) {
      if (!IsMediaSize(upper.substr(3))) {
        error = "Invalid media size - " + arg + " (this drive formats 1.44M only)";
        return false;
      }
    } else if (upper.rfind("/V:", 0) == 0) {
      std::string label = arg.substr(3);
      if (label.size() >= 2 && label.front() == '"' && label.back() == '"') {
        label = label.substr(1, label.size() - 2);
      }
      if (label.size() > 11) {
        // A volume label has 11 characters: the rest cannot be stored. The dialogue says so.
        command.label_given = label;
        label.resize(11);
      }
      while (!label.empty() && label.back() == ' ') label.pop_back();
      if (!fat12::IsValidLabel(label)) {
        error = "Invalid characters in volume label - " + label;
        return false;
      }
      command.label = Upper(label);
    } else {
      error = "Invalid switch - " + arg;
      return false;
    }
  }
  if (command.drive == 0) {
    error = "Required parameter missing - drive letter";
    return false;
  }
  return true;
}

std::string FormatUsage() {
  return "Usage: FORMAT.COM X: [/F:1.44] [/U] [/Q] [/S] [/V:\"LABEL\"]\n"
         "Formats the diskette in floppy drive X: (DERVANTO_DRIVE_X, an image or a drive)"
         " for 1.44 Mb.\n"
         "  /F:1.44  the size (also 1440, 1440K, 1.44M): the only one this drive takes\n"
         "  /U       unconditional format\n"
         "  /Q       quick format: rewrite only the system area\n"
         "  /S       copy the system files of DERVANTO_SYSTEM_FILES\n"
         "  /V:LABEL  the volume label, at most 11 characters\n"
         "Answers come from standard input: ENTER when the diskette is in the drive, then Y or N.\n"
         "Exit status: 0 formatted, 3 aborted, 4 fatal error, 128 + N ended by signal N\n"
         "(a format under way is finished first).\n";
}

int RunFormat(const FormatCommand& command, std::FILE* answers, std::FILE* messages,
              std::FILE* errors) {
  // The dialogue goes out as it is written; each prompt is flushed before its answer is
  // read, and the dialogue before a message on `errors`.
  const auto put = [](std::FILE* stream, std::initializer_list<std::string_view> parts) {
    for (const std::string_view part : parts) std::fwrite(part.data(), 1, part.size(), stream);
  };
  const char drive[3] = {command.drive, ':', '\0'};
  const std::string_view letter(&command.drive, 1);
  if (platform::KindOfDrive(command.drive) != platform::DriveKind::kFloppySlot) {
    put(errors, {"Invalid drive - ", drive, " is not a floppy drive (DERVANTO_DRIVE_", letter,
                 " names no diskette image or drive)\n"});
    return kExitFatal;
  }
  if (!command.label_given.empty()) {
    put(messages, {"Volume label \"", termcodec::ShownText(command.label_given),
                   "\" cut to 11 characters\n"});
  }
  const std::string slot = platform::DriveHostPath(command.drive);
  fat12::FormatOptions options;
  options.label = command.label;
  options.quick = command.quick;
  if (command.system) {
    const char* system_files = std::getenv("DERVANTO_SYSTEM_FILES");
    if (system_files == nullptr || *system_files == '\0') {
      put(errors, {"Cannot find the system files: /S needs DERVANTO_SYSTEM_FILES, the directory"
                   " that holds them\n"});
      return kExitFatal;
    }
    options.system_files_dir = system_files;
  }
  std::string line;
  bool first = true;
  for (;;) {
    put(messages, {"Insert new diskette for drive ", drive, "\nand press ENTER when ready...\n"});
    std::fflush(messages);
    if (!ReadAnswer(answers, line)) {
      if (first) {
        put(errors, {"Format aborted: no answer on standard input.\n"});
        return kExitAborted;
      }
      return kExitOk;
    }
    first = false;
    // A slot path that does not exist, or a link to nothing, is a drive without a diskette.
    if (platform::floppy::InspectPath(slot).state == platform::floppy::SlotState::kEmpty) {
      std::fflush(messages);
      put(errors, {"Drive ", drive, " not ready: no diskette in the drive (", slot,
                   " does not exist)\nFormat terminated.\n"});
      return kExitFatal;
    }
    put(messages, {command.quick ? "QuickFormatting 1.44M\n" : "Formatting 1.44M\n"});
    std::fflush(messages);
    options.serial = MakeSerial();
    fat12::FormatReport report;
    platform::Result formatted;
    {
      // A signal waits for the end of the format, which is one write of the image: the
      // diskette is then either as it was or a whole formatted volume, never half of one.
      const platform::TerminationHold hold;
      formatted = platform::FormatFat12(slot, options, report);
    }
    if (!formatted.Ok()) {
      std::fflush(messages);
      put(errors, {"Format terminated: ", termcodec::ShownText(formatted.message), "\n"});
      return kExitFatal;
    }
    put(messages, {"Format complete.\n"});
    if (command.system) put(messages, {"System transferred\n"});
    if (!command.label.empty()) {
      put(messages, {"Volume label is ", termcodec::ShownText(command.label), "\n"});
    }
    // The figures come from the image the format wrote, not from reading it back.
    const std::uint64_t total = std::uint64_t{2847} * fat12::kSectorBytes;
    put(messages, {"\n", Grouped(total), " bytes total disk space\n"});
    if (total > report.free_bytes) {
      put(messages, {Grouped(total - report.free_bytes), " bytes used by the system\n"});
    }
    put(messages, {Grouped(report.free_bytes), " bytes available on disk\n"});
    char serial[16];
    std::snprintf(serial, sizeof serial, "%04X-%04X", options.serial >> 16,
                  options.serial & 0xFFFF);
    put(messages, {"\nVolume Serial Number is ", serial, "\n"});
    // Any answer other than Y or N asks again; the end of input counts as N.
    bool again = false;
    for (;;) {
      put(messages, {"\nFormat another (Y/N)?\n"});
      std::fflush(messages);
      if (!ReadAnswer(answers, line)) break;
      const std::string answer = Upper(line);
      if (answer == "Y" || answer == "YES") {
        again = true;
        break;
      }
      if (answer == "N" || answer == "NO") break;
    }
    if (!again) return kExitOk;
  }
}

}  // namespace format
